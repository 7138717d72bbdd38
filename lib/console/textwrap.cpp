// Breaking message texts into screen lines.
#include "console/textwrap.h"

#include "values/textform.h"

namespace kor::con {

// Each '\n' ends a hard line, and a trailing '\r' is dropped. A hard line longer than width breaks
// at its last space within the first width+1 characters, and that space is consumed. For example,
// "ab cd" at width 3 gives "ab" and then "cd". Empty text still yields one empty line.
std::vector<std::string> wrapText(std::string_view text, int width) {
  if (width < 1) width = 1;
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string_view hard = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!hard.empty() && hard.back() == '\r') hard.remove_suffix(1);
    do {
      if (static_cast<int>(hard.size()) <= width) {
        out.emplace_back(hard);
        break;
      }
      // Looking at width+1 characters lets a space just after a full-width word count as a break
      // point.
      size_t cut = hard.substr(0, static_cast<size_t>(width) + 1).find_last_of(' ');
      // Without a space past position 0, the line is cut hard at width, so every pass shortens it.
      if (cut == std::string_view::npos || cut == 0) {
        out.emplace_back(hard.substr(0, static_cast<size_t>(width)));
        hard.remove_prefix(static_cast<size_t>(width));
      } else {
        out.emplace_back(hard.substr(0, cut));
        hard.remove_prefix(cut + 1);
      }
    } while (!hard.empty());
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Each ';' becomes "\r\n", so "a;b" gives "a\r\nb".
std::string semicolonLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == ';')
      out += "\r\n";
    else
      out.push_back(c);
  }
  return out;
}

unsigned char upperKey(int code) {
  // Codes outside 0..255 give 0.
  if (code < 0 || code > 255) return 0;
  return upperByte(static_cast<unsigned char>(code));
}

}  // namespace kor::con
