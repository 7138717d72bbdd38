// Small text helpers on plain ASCII that every layer may use: upper case of
// names (bytes past 127 left alone, whatever the C locale), trimming, and a
// split on one separator byte. Code page 850 case rules live in the values
// library; these are for names, keywords and the output of system tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kor::plat {

// In place, without allocating (frames name their routine on every call).
inline void makeAsciiUpper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

inline std::string asciiUpper(std::string_view s) {
  std::string out(s);
  makeAsciiUpper(out);
  return out;
}

// s without the leading and trailing bytes found in `blanks`.
inline std::string_view trimmed(std::string_view s, std::string_view blanks = " ") {
  size_t a = s.find_first_not_of(blanks);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// The pieces of s between separators; empty pieces inside are kept, a
// separator at the very end makes no last empty piece (text lines ended by
// "\n" give one piece per line).
inline std::vector<std::string_view> splitOn(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(sep, i);
    if (j == std::string_view::npos) j = s.size();
    out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace kor::plat
