// Text, list and hash helpers shared by the library: TIRACHAR, PRIMMAIU,
// STRMERGE, COMPARASTR, HGETVALUE, HHASKEYS, AADDNEW and ASCAN2.
#include "values/textutil.h"

#include <algorithm>
#include <string>

#include "runtime/compare.h"
#include "values/charset.h"
#include "values/routines.h"
#include "values/textform.h"

namespace kor {

namespace {

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  // An empty pattern would match everywhere without end, so it changes nothing.
  if (what.empty()) return;
  // The search resumes after the inserted text, so a replacement is never rescanned: "a" to "aa"
  // in "aaa" gives "aaaaaa".
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
    s.replace(p, what.size(), with);
}

// Non-logical arguments, including omitted ones that read as nil, take the routine's default.
bool logicalOr(const Value& v, bool fallback) { return v.isLogical() ? v.log() : fallback; }

std::string looseForm(std::string_view s) {
  std::string out;
  for (char c : s)
    if (std::string_view(" .,()&/-").find(c) == std::string_view::npos) out += c;
  // Example: "S.A. (Lda)" becomes "SALDA" before accents are replaced.
  return values::replaceAccents(upper(out), 1);
}

}  // namespace

Value TIRACHAR(const Value& text, const Value& characters, const Value& replacement) {
  // Non-text and empty texts come back as they are.
  if (!text.isText() || text.str().empty()) return text.deref();
  std::string s = text.string();
  std::string with = replacement.isText() ? replacement.string() : std::string();
  // A list replaces each text element as a whole substring; otherwise each character is replaced
  // alone. Replacements run in order, so an earlier one can create or remove matches for a later
  // one.
  if (characters.isArray()) {
    for (const Value& c : characters.items())
      if (c.isText()) replaceAll(s, c.str(), with);
  } else {
    for (char c : characters.str()) replaceAll(s, std::string_view(&c, 1), with);
  }
  return Value(s);
}

Value PRIMMAIU(const Value& text) {
  // Leading blanks are removed and the lost length is padded at the end: "  ana.rita " (11
  // characters) becomes "Ana.Rita" plus three blanks.
  std::string s = lower(alltrim(text.str()));
  bool startWord = true;
  for (char& c : s) {
    if (startWord && c != ' ' && c != '.') c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
    startWord = c == ' ' || c == '.';
  }
  if (s.size() < text.str().size()) s.resize(text.str().size(), ' ');
  return Value(s);
}

Value STRMERGE(const Args& texts) {
  std::string out = texts[0].string();
  for (size_t i = 1; i < texts.size(); ++i) {
    std::string_view t = texts[i].str();
    // A longer later text first extends the result with blanks. Example: "AB  " then "  CD" gives
    // "ABCD".
    if (t.size() > out.size()) out.resize(t.size(), ' ');
    for (size_t p = 0; p < t.size(); ++p)
      if (t[p] != ' ') out[p] = t[p];
  }
  return Value(out);
}

Value COMPARASTR(const Value& a, const Value& b, const Value& contained) {
  std::string x = looseForm(a.str()), y = looseForm(b.str());
  // In containment mode a must lie inside b. An a that is empty after the loose form lies inside
  // anything.
  if (logicalOr(contained, false)) return Value::logical(y.find(x) != std::string::npos);
  return Value::logical(x == y);
}

Value HGETVALUE(const Value& hash, const Value& key, const Value& fallback, const Value& nilDefault,
                const Value& caseSensitive) {
  if (!hash.isHash()) return fallback.deref();
  Value wanted = key.deref();
  // Case is ignored only when caseSensitive is logical false. The first text key equal in upper
  // case becomes the key looked up, so later keys differing only in case are never reached.
  if (!logicalOr(caseSensitive, true) && wanted.isText()) {
    std::string up = upper(wanted.str());
    for (const auto& [k, v] : hash.hashRep()->pairs)
      if (k.isText() && upper(k.str()) == up) {
        wanted = k;
        break;
      }
  }
  const Value* found = hash.find(wanted);
  if (!found) return fallback.deref();
  // A stored nil is returned as nil unless nilDefault is true.
  if (found->isNil() && logicalOr(nilDefault, false)) return fallback.deref();
  return *found;
}

Value HHASKEYS(const Args& a) {
  if (a.size() < 2 || !a[0].isHash()) return Value::logical(false);
  Value current = a[0];
  for (size_t i = 1; i < a.size(); ++i) {
    // Array arguments in the chain are skipped. Every other argument must be a key of the current
    // hash, and the last value found may be of any type.
    if (a[i].isArray()) continue;
    if (!current.isHash()) return Value::logical(false);
    const Value* v = current.find(a[i]);
    if (!v) return Value::logical(false);
    current = *v;
  }
  return Value::logical(true);
}

Value AADDNEW(const Value& list, const Value& value, const Value& exact, const Value& addEmpty) {
  if (!list.isArray()) return list.deref();
  // Empty follows Value::empty: nil, blank text, zero, false, date zero, or an empty array or
  // hash.
  if (value.empty() && !logicalOr(addEmpty, false)) return list.deref();
  bool exactEq = logicalOr(exact, false);
  for (const Value& item : list.items())
    if (rt::valuesEqual(item, value, exactEq)) return list.deref();
  Value out = list.deref();
  out.push(value.deref());
  return out;
}

Value ASCAN2(const Value& rows, const Value& value, const Value& column, const Value& exact) {
  if (!rows.isArray()) return Value(0);
  // A column that is not a number or is below 1 means the first column. Rows that are not arrays
  // or are too short are skipped.
  size_t col = column.isNumber() && column.integer() >= 1 ? static_cast<size_t>(column.integer()) : 1;
  bool exactEq = logicalOr(exact, true);
  std::string wanted = value.isText() ? upper(alltrim(value.str())) : std::string();
  const std::vector<Value>& items = rows.items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].isArray() || items[i].size() < col) continue;
    const Value& cell = items[i].at(col - 1);
    bool match = false;
    if (exactEq) {
      match = cell.type() == value.type() && rt::valuesEqual(cell, value, true);
    } else if (value.isText()) {
      // Inexact text search is a trimmed, case-folded prefix match: "SIL" finds " Silva", and a
      // blank value finds the first text cell.
      match = cell.isText() && upper(alltrim(cell.str())).starts_with(wanted);
    } else {
      match = rt::valuesEqual(cell, value, true);
    }
    // Row numbers start at 1, leaving 0 for no match.
    if (match) return Value(static_cast<int>(i + 1));
  }
  return Value(0);
}

}  // namespace kor

namespace kor::values {

void declareTextUtilRoutines(rt::RoutineTable& t) {
  // Arguments a call leaves out read as nil through Args, so the routines' defaults apply.
  t.add("TIRACHAR", [](Args& a) { return TIRACHAR(a[0], a[1], a[2]); }, rt::kPure);
  t.add("PRIMMAIU", [](Args& a) { return PRIMMAIU(a[0]); }, rt::kPure);
  t.add("STRMERGE", [](Args& a) { return STRMERGE(a); }, rt::kPure);
  t.add("COMPARASTR", [](Args& a) { return COMPARASTR(a[0], a[1], a[2]); }, rt::kPure);
  t.add("HGETVALUE", [](Args& a) { return HGETVALUE(a[0], a[1], a[2], a[3], a[4]); }, rt::kPure);
  t.add("HHASKEYS", [](Args& a) { return HHASKEYS(a); }, rt::kPure);
  // Appends to the list it is given.
  t.add("AADDNEW", [](Args& a) { return AADDNEW(a[0], a[1], a[2], a[3]); }, rt::kEffects);
  t.add("ASCAN2", [](Args& a) { return ASCAN2(a[0], a[1], a[2], a[3]); }, rt::kPure);
}

}  // namespace kor::values
