// Standard functions on texts: Chr, Asc, Len, Substr, Left, Right, Upper,
// Lower, the trims, Space, Replicate, the pads, At, Rat, Stuff, StrTran,
// Str, StrZero, Val, the Is... tests and Descend.
#include <cmath>
#include <string>

#include "expr/stdlib.h"
#include "values/textform.h"

namespace kor::expr::stdlib {

namespace {

// The text a pad function works on: texts as they are, numbers in their
// standard text form, dates in the date format, logicals as T/F.
std::string padSource(const Value& v) {
  // Values of any other type, such as nil or arrays, give "", so the result is all fill.
  if (v.isText()) return std::string(v.str());
  if (v.isNumber()) return numberText(v.num(), v.decimals());
  if (v.isDate()) return dtoc(v.dateTime());
  if (v.isLogical()) return v.log() ? "T" : "F";
  return "";
}

enum class Pad { Right, Left, Center };

// Width must be a number and the fill, if given, a text. A width of 0 or below gives "". Only the
// first byte of the fill is used, and an empty fill means a space. A longer source keeps its
// leftmost n bytes. Center puts the smaller half on the left: PadC("ab", 5) has extra 3, so left 1
// and right 2 give " ab  ".
Value pad(Args& a, Pad how, std::string_view fn) {
  if (!a[1].isNumber() || (a.has(2) && !a[2].isText())) return bad(fn, a);
  double want = a[1].num();
  if (want <= 0) return Value("");
  Value answer;
  if (!textFits(want, fn, &answer)) return answer;
  // Fractional widths are truncated.
  size_t n = static_cast<size_t>(want);
  char fill = a.has(2) && !a[2].str().empty() ? a[2].str()[0] : ' ';
  std::string s = padSource(a[0]);
  if (s.size() >= n) return Value(std::string_view(s).substr(0, n));
  size_t extra = n - s.size();
  size_t left = how == Pad::Left ? extra : how == Pad::Center ? extra / 2 : 0;
  std::string out(left, fill);
  out += s;
  out.append(extra - left, fill);
  return Value(out);
}

// A negative start counts from the end: "hello" with start -2 gives 5 - 2 + 1 = 4, so "lo". A
// start of 0 acts as 1, and a start past the end or a count of 0 or below gives "". Counts past
// the end are clamped by substr.
Value substr(Args& a) {
  if (!a[0].isText() || !a[1].isNumber() || (a.has(2) && !a[2].isNumber())) return bad("SUBSTR", a);
  std::string_view s = a[0].str();
  long long n = static_cast<long long>(s.size());
  long long st = a[1].integer();
  if (st < 0) st = n + st + 1;
  if (st < 1) st = 1;
  if (st > n) return Value("");
  long long count = a.has(2) ? a[2].integer() : n - st + 1;
  if (count <= 0) return Value("");
  return Value(s.substr(static_cast<size_t>(st - 1), static_cast<size_t>(count)));
}

// Start is clamped to 1..n+1, and the delete count to what remains after it. Stuff("abcdef", 3, 2,
// "XY") keeps "ab", inserts "XY" and skips "cd", giving "abXYef".
Value stuff(Args& a) {
  if (!a[0].isText() || !a[1].isNumber() || !a[2].isNumber() || (a.has(3) && !a[3].isText()))
    return bad("STUFF", a);
  std::string_view s = a[0].str();
  long long n = static_cast<long long>(s.size());
  long long st = a[1].integer();
  if (st < 1) st = 1;
  if (st > n + 1) st = n + 1;
  long long del = a[2].integer();
  if (del < 0) del = 0;
  if (del > n - st + 1) del = n - st + 1;
  Value answer;
  // The final size is checked before the result is built.
  if (!textFits(static_cast<double>(n - del) + static_cast<double>(a[3].str().size()), "STUFF", &answer))
    return answer;
  std::string out(s.substr(0, static_cast<size_t>(st - 1)));
  out += a[3].str();
  out += s.substr(static_cast<size_t>(st - 1 + del));
  return Value(out);
}

// StrTran(text, search, [replacement], [first occurrence], [count])
Value strtran(Args& a) {
  // Occurrences are found left to right without overlap. Replacing begins at the first-th one and
  // stops after count replacements; an empty search text or a given count of 0 or below returns
  // the text unchanged. StrTran("aaaa", "a", "b", 2, 2) gives "abba".
  if (!a[0].isText() || !a[1].isText() || (a.has(2) && !a[2].isText()) || (a.has(3) && !a[3].isNumber()) ||
      (a.has(4) && !a[4].isNumber()))
    return bad("STRTRAN", a);
  std::string_view s = a[0].str(), find = a[1].str(), repl = a[2].str();
  if (find.empty()) return a[0].asText();
  long long first = a.has(3) ? a[3].integer() : 1;
  long long count = a.has(4) ? a[4].integer() : -1;
  if (first < 1) first = 1;
  if (a.has(4) && count <= 0) return a[0].asText();
  std::string out;
  size_t pos = 0;
  long long seen = 0, done = 0;
  for (;;) {
    size_t hit = s.find(find, pos);
    if (hit == std::string_view::npos) break;
    ++seen;
    out.append(s.substr(pos, hit - pos));
    if (seen >= first && (count < 0 || done < count)) {
      out.append(repl);
      ++done;
    } else {
      out.append(find);
    }
    pos = hit + find.size();
    Value answer;
    // The size is checked after each occurrence, so a growing result is stopped before the whole
    // text is scanned.
    if (!textFits(static_cast<double>(out.size()), "STRTRAN", &answer)) return answer;
  }
  out.append(s.substr(pos));
  return Value(out);
}

// Width is capped at 1000 and decimals are clamped to 0..255; -1 tells strNumber that the argument
// was not given. A given width of 0 or below gives "".
Value str(Args& a) {
  if (!a[0].isNumber() || (a.has(1) && !a[1].isNumber()) || (a.has(2) && !a[2].isNumber())) return bad("STR", a);
  int w = a.has(1) ? static_cast<int>(std::min<long long>(a[1].integer(), 1000)) : -1;
  int d = a.has(2) ? static_cast<int>(std::min<long long>(std::max<long long>(a[2].integer(), 0), 255)) : -1;
  if (a.has(1) && w <= 0) return Value("");
  return Value(strNumber(a[0], w, d));
}

// Builds on Str: a non-text result (from the error handler) and a '*' overflow result are returned
// as they are. The minus sign moves to the front after the blanks become zeros: "  -5" becomes "
// 5", then "0005", then "-005".
Value strzero(Args& a) {
  Value s = str(a);
  if (!s.isText()) return s;
  std::string t(s.str());
  if (t.find('*') != std::string::npos) return s;
  size_t minus = t.find('-');
  if (minus != std::string::npos) t[minus] = ' ';
  for (char& c : t)
    if (c == ' ') c = '0';
  if (minus != std::string::npos && !t.empty()) t[0] = '-';
  return Value(t);
}

Value descend(Args& a) {
  const Value& v = a[0];
  if (v.isText()) {
    std::string t(v.str());
    // Each byte c becomes (256 - c) mod 256, so 'A' (65) gives 191 and byte 0 stays 0.
    for (char& c : t) c = static_cast<char>((256 - static_cast<unsigned char>(c)) & 0xFF);
    return Value(t);
  }
  if (v.isNumber()) return Value::number(-v.num(), v.decimals());
  // Dates become the negated Julian day number with 0 decimals; logicals are inverted, and other
  // types give nil.
  if (v.isDate()) return Value::number(-static_cast<double>(v.julian()), 0);
  if (v.isLogical()) return Value::logical(!v.log());
  return Value();
}

// A letter is an ASCII letter or any byte that upperByte or lowerByte changes.
bool isLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || upperByte(c) != c || lowerByte(c) != c;
}

}  // namespace

void declareText(rt::RoutineTable& t) {
  t.add("CHR", [](Args& a) {
    if (!a[0].isNumber()) return bad("CHR", a);
    // Wraps into 0..255: -1 gives 255 and 256 gives 0.
    long long n = a[0].integer() % 256;
    if (n < 0) n += 256;
    char c = static_cast<char>(n);
    return Value(std::string_view(&c, 1));
  }, rt::kPure);
  t.add("ASC", [](Args& a) {
    if (!a[0].isText()) return bad("ASC", a);
    std::string_view s = a[0].str();
    // An empty text gives 0; the first byte is read unsigned.
    return Value(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
  }, rt::kPure);
  t.add("LEN", [](Args& a) {
    const Value& v = a[0];
    // Texts, arrays and hashes all report their size; any other type raises the argument error.
    if (v.isText() || v.isArray() || v.isHash()) return Value(static_cast<unsigned long long>(v.size()));
    return bad("LEN", a);
  }, rt::kPure);
  t.add("SUBSTR", substr, rt::kPure);
  t.add("LEFT", [](Args& a) {
    if (!a[0].isText() || !a[1].isNumber()) return bad("LEFT", a);
    long long n = a[1].integer();
    // Counts beyond the length are clamped by substr, so the whole text comes back.
    return n <= 0 ? Value("") : Value(a[0].str().substr(0, static_cast<size_t>(n)));
  }, rt::kPure);
  t.add("RIGHT", [](Args& a) {
    if (!a[0].isText() || !a[1].isNumber()) return bad("RIGHT", a);
    std::string_view s = a[0].str();
    long long n = a[1].integer();
    if (n <= 0) return Value("");
    // A count at or past the length returns the whole text.
    if (static_cast<size_t>(n) >= s.size()) return a[0].asText();
    return Value(s.substr(s.size() - static_cast<size_t>(n)));
  }, rt::kPure);
  t.add("UPPER", [](Args& a) { return a[0].isText() ? Value(upper(a[0].str())) : bad("UPPER", a); }, rt::kPure);
  t.add("LOWER", [](Args& a) { return a[0].isText() ? Value(lower(a[0].str())) : bad("LOWER", a); }, rt::kPure);
  auto rtrimFn = [](Args& a) { return a[0].isText() ? Value(rtrim(a[0].str())) : bad("TRIM", a); };
  t.add("TRIM", rtrimFn, rt::kPure);
  t.add("RTRIM", rtrimFn, rt::kPure);
  t.add("LTRIM", [](Args& a) { return a[0].isText() ? Value(ltrim(a[0].str())) : bad("LTRIM", a); }, rt::kPure);
  t.add("ALLTRIM", [](Args& a) { return a[0].isText() ? Value(alltrim(a[0].str())) : bad("ALLTRIM", a); }, rt::kPure);
  t.add("SPACE", [](Args& a) {
    if (!a[0].isNumber()) return bad("SPACE", a);
    double n = a[0].num();
    if (n <= 0) return Value("");
    Value answer;
    if (!textFits(n, "SPACE", &answer)) return answer;
    return Value(std::string(static_cast<size_t>(n), ' '));
  }, rt::kPure);
  t.add("REPLICATE", [](Args& a) {
    if (!a[0].isText() || !a[1].isNumber()) return bad("REPLICATE", a);
    double n = a[1].num();
    std::string_view s = a[0].str();
    // An empty text or a count of 0 or below gives "". Both the size check and the loop use the
    // truncated count, so Replicate("ab", 2.9) gives "abab".
    if (n <= 0 || s.empty()) return Value("");
    Value answer;
    if (!textFits(std::floor(n) * static_cast<double>(s.size()), "REPLICATE", &answer)) return answer;
    std::string out;
    out.reserve(static_cast<size_t>(n) * s.size());
    for (long long i = 0; i < static_cast<long long>(n); ++i) out.append(s);
    return Value(out);
  }, rt::kPure);
  t.add("PADR", [](Args& a) { return pad(a, Pad::Right, "PADR"); }, rt::kPure);
  t.add("PAD", [](Args& a) { return pad(a, Pad::Right, "PAD"); }, rt::kPure);
  t.add("PADL", [](Args& a) { return pad(a, Pad::Left, "PADL"); }, rt::kPure);
  t.add("PADC", [](Args& a) { return pad(a, Pad::Center, "PADC"); }, rt::kPure);
  t.add("AT", [](Args& a) {
    if (!a[0].isText() || !a[1].isText()) return bad("AT", a);
    std::string_view n = a[0].str(), h = a[1].str();
    // The first argument is searched for in the second; an empty search text gives 0, and a match
    // gives its 1-based position.
    size_t p = n.empty() ? std::string_view::npos : h.find(n);
    return Value(p == std::string_view::npos ? 0ull : static_cast<unsigned long long>(p + 1));
  }, rt::kPure);
  t.add("RAT", [](Args& a) {
    if (!a[0].isText() || !a[1].isText()) return bad("RAT", a);
    std::string_view n = a[0].str(), h = a[1].str();
    // Same as AT but finds the last occurrence.
    size_t p = n.empty() ? std::string_view::npos : h.rfind(n);
    return Value(p == std::string_view::npos ? 0ull : static_cast<unsigned long long>(p + 1));
  }, rt::kPure);
  t.add("STUFF", stuff, rt::kPure);
  t.add("STRTRAN", strtran, rt::kPure);
  t.add("STR", str, rt::kPure);
  t.add("STRZERO", strzero, rt::kPure);
  t.add("VAL", [](Args& a) { return a[0].isText() ? valNumber(a[0].str()) : bad("VAL", a); }, rt::kPure);
  // Only the first byte is tested, and an empty text gives false.
  auto firstByte = [](const Args& a, auto test) {
    std::string_view s = a[0].str();
    return Value::logical(!s.empty() && test(static_cast<unsigned char>(s[0])));
  };
  t.add("ISDIGIT", [firstByte](Args& a) { return firstByte(a, [](unsigned char c) { return c >= '0' && c <= '9'; }); }, rt::kPure);
  t.add("ISALPHA", [firstByte](Args& a) { return firstByte(a, isLetter); }, rt::kPure);
  // Upper case means a letter that lowerByte changes.
  t.add("ISUPPER", [firstByte](Args& a) {
    return firstByte(a, [](unsigned char c) { return isLetter(c) && lowerByte(c) != c; });
  }, rt::kPure);
  // Lower case means a letter that upperByte changes.
  t.add("ISLOWER", [firstByte](Args& a) {
    return firstByte(a, [](unsigned char c) { return isLetter(c) && upperByte(c) != c; });
  }, rt::kPure);
  t.add("DESCEND", descend, rt::kPure);
}

}  // namespace kor::expr::stdlib
