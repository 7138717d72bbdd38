// Cell references, formula texts and cell text cleaning.
#include "office/refs.h"

#include "office/automation.h"
#include "platform/ascii.h"
#include "runtime/runtime.h"

namespace kor::office {

namespace {

// The row's integer as decimal text, so a row of 5 gives "5" and a fractional row loses its
// fraction.
std::string rowText(const Value& row) { return std::to_string(row.integer()); }

// A formula operand: {column, row} its reference, a column number its
// reference in row NROW, a text as it is.
std::string operand(const Value& v) {
  // A list is taken as {column, row}, and the reference is never absolute: {2, 5} gives "B5".
  if (v.isArray()) return XLSREFCOL(v.at(0), v.at(1));
  // NROW is read from the runtime at each call, so a bare column of 3 with NROW at 7 gives "C7".
  if (v.isNumber()) return XLSREFCOL(v, rt::getVar("NROW"));
  return v.string();
}

}  // namespace

std::string columnLetters(long long column) {
  // Out-of-range columns give "", so XLSREFCOL then yields only the "$" and the row, or nothing at
  // all.
  if (column < 1 || column > 16384) return "";
  std::string s;
  // Bijective base 26 built from the right. For 28: (27 % 26) is 1, giving 'B', and c becomes 27 /
  // 26 = 1; then (0 % 26) is 0, giving 'A', which makes "AB". For 703 the same steps give 'A',
  // then c = 27 gives 'A', then c = 1 gives 'A', which makes "AAA".
  for (long long c = column; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

long long columnNumber(std::string_view letters) {
  // Three letters already reach past 16384, so longer texts cannot name a column.
  if (letters.empty() || letters.size() > 3) return 0;
  long long n = 0;
  for (char ch : letters) {
    // ASCII lowercase is raised by subtracting 32, so "ab" and "AB" both give 28.
    char c = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    if (c < 'A' || c > 'Z') return 0;
    // "AB" runs n = 1, then 1 * 26 + 2 = 28.
    n = n * 26 + (c - 'A' + 1);
  }
  // Three letters can still overflow: "XFE" is 24 * 676 + 6 * 26 + 5 = 16385, which gives 0.
  return n <= 16384 ? n : 0;
}

// Numbers beyond "ZZ" get their three-letter names (the sheet has 16,384
// columns); a text column is taken as written and takes the place of the
// column's "$".
std::string XLSREFCOL(const Value& column, const Value& row, bool absolute) {
  std::string s;
  // A text column gets no "$" even when absolute is set.
  if (column.isText()) s = column.string();
  else s = (absolute ? "$" : "") + columnLetters(column.integer());
  // A row that is not a number, such as nil, leaves a bare column like "C" or "$C".
  if (row.isNumber()) s += (absolute ? "$" : "") + rowText(row);
  return s;
}

long long XLSNCOLUNA(std::string_view letters) { return columnNumber(letters); }

std::string XLSRANGE(const Value& col1, const Value& row1, const Value& col2, const Value& row2, bool absolute) {
  // Omitted second corners repeat the first, so XLSRANGE(1, 1) gives "A1:A1".
  const Value& c2 = col2.isNil() ? col1 : col2;
  const Value& r2 = row2.isNil() ? row1 : row2;
  return XLSREFCOL(col1, row1, absolute) + ":" + XLSREFCOL(c2, r2, absolute);
}

std::string XLSFORMULA(const Value& first, std::string_view op, const Value& second, std::string_view wrapper,
                       bool leadingEquals) {
  std::string w(wrapper);
  return (leadingEquals ? "=" : "") + w + operand(first) + std::string(op) + operand(second) + w;
}

std::string XLSTRANSLATE(const Value& application, std::string_view name) {
  // The uppercased copy is used only for matching; any name that is not translated is returned in
  // its original case.
  std::string n = plat::asciiUpper(name);
  if (!application.isObject()) return std::string(name);
  Value country = autoGetOr(application, "International", {Value(1)});
  // Only an International value of 55 leads to a translation.
  if (country.integer() != 55) return std::string(name);
  // IF and SUM are the only names translated; any other name, "SOMA" included, comes back as
  // given.
  if (n == "IF") return "SE";
  if (n == "SUM") return "SOMA";
  return std::string(name);
}

std::string XLSSOMARANGE(const Value& range, const Value& application) {
  // The range is the list {col1, row1, col2, row2}: {1, 2, 3, 9} gives "=SOMA(A2:C9)".
  return "=" + XLSTRANSLATE(application, "SOMA") + "(" + XLSREFCOL(range.at(0), range.at(1)) + ":" +
         XLSREFCOL(range.at(2), range.at(3)) + ")";
}

// Single columns alone are joined by "+" (a sum of cells); a list holding a
// pair {first, last} gives each piece as an argument of its own, separated
// by ";" as the Brazilian function names expect: {1, {2, 4}, 6} in row 5 is
// =SOMA(A5;B5:D5;F5). The parentheses always balance.
std::string XLSSOMA(const Value& columns, const Value& row, const Value& application) {
  std::string s = "=" + XLSTRANSLATE(application, "SOMA") + "(";
  bool anyPair = false;
  // A single non-list column is treated as a one-item list: column 3 in row 5 gives "=SOMA(C5)".
  std::vector<Value> items = columns.isArray() ? columns.items() : std::vector<Value>{columns};
  // The whole list is scanned first, because one pair anywhere switches every separator to ";".
  // {1, 3} in row 5 stays "=SOMA(A5+C5)".
  for (const Value& v : items) anyPair = anyPair || v.isArray();
  std::string sep = anyPair ? ";" : "+";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += sep;
    const Value& v = items[i];
    if (v.isArray()) s += XLSREFCOL(v.at(0), row) + ":" + XLSREFCOL(v.at(1), row);
    else s += XLSREFCOL(v, row);
  }
  // An empty list still closes the call and gives "=SOMA()".
  return s + ")";
}

std::string LIMPASTRING(std::string_view text) {
  std::string s;
  // Each byte maps to one byte, so the result has the input's length.
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Only byte 141 directly followed by a line feed is copied as a pair. A lone 141 falls to the
    // switch below and becomes a space.
    if (c == 141 && i + 1 < text.size() && text[i + 1] == '\n') {
      s += text.substr(i, 2);  // a soft line break stays
      ++i;
      continue;
    }
    switch (c) {
      case 1: case 28: case 29: case 30: case 31: case 141: case 143: case 157: case 255: s += ' '; break;
      default: s += static_cast<char>(c);
    }
  }
  return s;
}

std::string XLSMEMO(std::string_view memo) {
  // Only trailing spaces are dropped. An empty or all-space memo gives npos and an empty text.
  size_t end = memo.find_last_not_of(' ');
  // Cleaning runs first; it keeps 141 + LF pairs intact for the loop below to collapse.
  std::string s = LIMPASTRING(memo.substr(0, end == std::string_view::npos ? 0 : end + 1));
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    bool pair = i + 1 < s.size() && s[i + 1] == '\n';
    // Both CR LF and 141 LF become a single LF: "a\r\nb" gives "a\nb". A CR without a following LF
    // is kept.
    if (pair && (s[i] == '\r' || static_cast<unsigned char>(s[i]) == 141)) {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

void declareRefRoutines(rt::RoutineTable& t) {
  t.add("XLSREFCOL", [](Args& a) { return Value(XLSREFCOL(a[0], a[1], a[2].log())); }, rt::kPure);
  t.add("XLSNCOLUNA", [](Args& a) { return Value(XLSNCOLUNA(a[0].str())); }, rt::kPure);
  t.add("XLSRANGE", [](Args& a) { return Value(XLSRANGE(a[0], a[1], a[2], a[3], a[4].log())); }, rt::kPure);
  t.add("XLSFORMULA", [](Args& a) {
    // a[3] is not read, and the wrapper comes from a[4]. The leading "=" is dropped only when a[5]
    // is logical false; nil keeps it.
    return Value(XLSFORMULA(a[0], a[1].str(), a[2], a[4].str(), !(a[5].isLogical() && !a[5].log())));
  }, rt::kPure);
  // Marked with effects because it queries the application object.
  t.add("XLSTRANSLATE", [](Args& a) { return Value(XLSTRANSLATE(a[0], a[1].str())); }, rt::kEffects);
  t.add("XLSSOMARANGE", [](Args& a) {
    // Without a second argument the application is taken from the runtime variable OEXCEL.
    return Value(XLSSOMARANGE(a[0], a.has(1) ? a[1] : rt::getVar("OEXCEL")));
  }, rt::kEffects);
  t.add("XLSSOMA", [](Args& a) {
    // The row and the application fall back to the NROW and OEXCEL runtime variables when the
    // arguments are absent.
    return Value(XLSSOMA(a[0], a.has(1) ? a[1] : rt::getVar("NROW"), a.has(2) ? a[2] : rt::getVar("OEXCEL")));
  }, rt::kEffects);
  t.add("LIMPASTRING", [](Args& a) { return Value(LIMPASTRING(a[0].str())); }, rt::kPure);
  t.add("XLSMEMO", [](Args& a) { return Value(XLSMEMO(a[0].str())); }, rt::kPure);
}

}  // namespace kor::office
