// The in-memory workbook: cells, formats, the used range, day serials and
// the text a cell shows.
#include "office/workbook.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kor::office {

const Cell* Sheet::cell(int row, int col) const {
  if (row < 1 || col < 1 || static_cast<size_t>(row) > rows.size()) return nullptr;
  const auto& r = rows[static_cast<size_t>(row - 1)];
  if (static_cast<size_t>(col) > r.size()) return nullptr;
  return &r[static_cast<size_t>(col - 1)];
}

Cell& Sheet::cellAt(int row, int col) {
  if (static_cast<size_t>(row) > rows.size()) rows.resize(static_cast<size_t>(row));
  auto& r = rows[static_cast<size_t>(row - 1)];
  if (static_cast<size_t>(col) > r.size()) r.resize(static_cast<size_t>(col));
  return r[static_cast<size_t>(col - 1)];
}

CellExtra& Sheet::extraOf(Cell& c) {
  if (!c.extra) {
    extras.emplace_back();
    c.extra = static_cast<uint32_t>(extras.size());
  }
  return extras[c.extra - 1];
}

const CellExtra* Sheet::extraOf(const Cell& c) const { return c.extra ? &extras[c.extra - 1] : nullptr; }

Sheet::Bounds Sheet::used() const {
  Bounds b;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      const Cell& x = row[c];
      if (x.value.isNil() && !x.extra && !x.format) continue;
      int ri = static_cast<int>(r + 1), ci = static_cast<int>(c + 1);
      if (!b.row1 || ri < b.row1) b.row1 = ri;
      if (!b.col1 || ci < b.col1) b.col1 = ci;
      if (ri > b.row2) b.row2 = ri;
      if (ci > b.col2) b.col2 = ci;
    }
  }
  return b;
}

uint16_t Workbook::formatIndex(const Format& f) {
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i] == f) return static_cast<uint16_t>(i);
  if (formats.size() >= 65535) return 0;  // the file formats' own limit is lower still
  formats.push_back(f);
  return static_cast<uint16_t>(formats.size() - 1);
}

std::shared_ptr<Sheet> Workbook::addSheet(const std::string& sheetName) {
  auto s = std::make_shared<Sheet>();
  s->name = sheetName;
  sheets.push_back(s);
  return s;
}

// --- dates ----------------------------------------------------------------------

namespace {

int32_t julianBase() {  // 30/12/1899: serial 0 for dates after 28/02/1900
  static const int32_t j = julianFromYmd(1899, 12, 30);
  return j;
}

}  // namespace

double serialOfDate(const DateTime& d) {
  double s = d.julian - julianBase();
  if (s < 61) s -= 1;  // before 01/03/1900 the serials skip Excel's 29/02/1900
  if (d.hasTime()) s += d.millis / 86400000.0;
  return s;
}

std::optional<DateTime> dateOfSerial(double serial) {
  if (!(serial >= 1) || serial >= 2958466 || std::floor(serial) == 60) return std::nullopt;
  double day = std::floor(serial);
  int32_t j = static_cast<int32_t>(day) + julianBase() + (day < 60 ? 1 : 0);
  DateTime d{j, -1};
  double frac = serial - day;
  if (frac > 0) d.millis = static_cast<int32_t>(std::lround(frac * 86400000.0)) % 86400000;
  return d;
}

// --- shown text ----------------------------------------------------------------

bool isDateFormat(const std::string& f) {
  bool quoted = false;
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '[') {  // [Red], [$-416]: not date letters
      size_t e = f.find(']', i);
      if (e == std::string::npos) break;
      i = e;
      continue;
    }
    char l = static_cast<char>(c | 0x20);
    if (l == 'd' || l == 'y' || l == 'm' || l == 'h' || l == 's') return f != "General";
  }
  return false;
}

namespace {

// Digits with a dot between each group of three, appended to `out`.
void groupThousands(std::string_view digits, std::string& out) {
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i && (n - i) % 3 == 0) out += '.';
    out += digits[static_cast<size_t>(i)];
  }
}

std::string fixed(double v, int decimals, bool thousands) {
  // to_chars writes what printf's "%.*f" writes, without its cost per call;
  // the text is then made in one string (this runs for every cell shown).
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::fixed, decimals);
  if (r.ec == std::errc()) *r.ptr = '\0';
  else std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string_view s(buf);
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot), frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  bool negative = v < 0 && s.find_first_not_of("0.") != std::string_view::npos;
  std::string out;
  out.reserve(s.size() + s.size() / 3 + 2);
  if (negative) out += '-';
  if (thousands) groupThousands(whole, out);
  else out += whole;
  if (!frac.empty()) {
    out += ',';
    out += frac;
  }
  return out;
}

// General's text the short way. Below 2^19 a double lies within half a
// unit of the 10th decimal of its shortest form, so when that form has at
// most 10 decimals it is exactly what rounding to 10 decimals and dropping
// the trailing zeros gives; false when the long way is needed.
bool generalQuick(double v, std::string& out) {
  double a = std::fabs(v);
  if (!(a < 524288.0)) return false;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed);
  if (r.ec != std::errc()) return false;
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t dot = s.find('.');
  if (dot != std::string_view::npos && s.size() - dot - 1 > 10) return false;
  if (v < 0 && s.find_first_not_of("0.") != std::string_view::npos) out += '-';
  out += s;
  for (char& c : out)
    if (c == '.') c = ',';
  return true;
}

// General: up to 10 decimals, trailing zeros dropped; big numbers whole.
std::string general(double v) {
  if (std::fabs(v) >= 1e11 || (v != 0 && std::fabs(v) < 1e-9)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5E", v);
    std::string s = buf;
    for (char& c : s)
      if (c == '.') c = ',';
    return s;
  }
  if (std::string quick; generalQuick(v, quick)) return quick;
  std::string s = fixed(v, 10, false);
  if (s.find(',') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == ',') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

std::string dateText(const DateTime& d) {
  int y, m, dd;
  ymdFromJulian(d.julian, y, m, dd);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", dd, m, y);
  return buf;
}

}  // namespace

// A number format written the Brazilian way ("#.##0,00", "0,00%"): a dot
// groups thousands, a comma marks the decimals.
bool localNotation(const std::string& f) {
  if (f.find("#.##") != std::string::npos) return true;
  if (f.find('.') != std::string::npos || f.find("#,##") != std::string::npos) return false;
  return f.find(",0") != std::string::npos;
}

std::string englishNotation(const std::string& f) {
  if (!localNotation(f)) return f;
  std::string out = f;
  for (char& c : out) c = c == '.' ? ',' : c == ',' ? '.' : c;
  return out;
}

std::string displayText(const Value& v, const std::string& f) {
  if (v.isNil()) return "";
  if (v.isText()) return v.string();
  if (v.isLogical()) return v.log() ? "VERDADEIRO" : "FALSO";
  if (v.isDate()) return v.dateTime().empty() ? "" : dateText(v.dateTime());
  if (!v.isNumber()) return "";
  double n = v.num();
  if (isDateFormat(f)) {
    if (std::floor(n) == 60) return "29/02/1900";
    if (auto d = dateOfSerial(n)) return dateText(*d);
    return general(n);
  }
  if (f.empty() || f == "General" || f == "@") return general(n);
  bool percent = f.find('%') != std::string::npos;
  bool thousands = f.find("#,##") != std::string::npos || f.find("#.##") != std::string::npos;
  // The decimals are the zeros after the decimal mark, in either notation.
  size_t mark = f.find_last_of(localNotation(f) ? ',' : '.');
  int decimals = 0;
  if (mark != std::string::npos)
    for (size_t i = mark + 1; i < f.size() && (f[i] == '0' || f[i] == '#'); ++i) ++decimals;
  return fixed(percent ? n * 100 : n, decimals, thousands) + (percent ? "%" : "");
}

}  // namespace kor::office
