// Reading workbook files into the in-memory workbook: .xlsx (Office Open
// XML) and .ods (OpenDocument) by their own XML parts, .xls through the
// platform's BIFF reader. Told apart by their content, not their names.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <cstdlib>

#include "office/workbook.h"
#include "office/xmlscan.h"
#include "platform/platform.h"
#include "platform/xls.h"
#include "platform/zip.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

// This limit is the largest inflated size zipMember may produce for one part. Above it, part()
// reports "grande demais".
constexpr uint64_t kMaxPart = 1ull << 31;  // 2 GB inflated per part

// UTF-8 text of a file to the Windows-1252 the workbook holds.
std::string ansi(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII reads the same in both encodings, so it is returned without conversion. If
  // convertCodePage fails, the UTF-8 bytes are kept as they are.
  if (ascii) return std::string(utf8);
  std::string out;
  if (!plat::convertCodePage(utf8, plat::kCpUtf8, plat::kCp1252, out)) return std::string(utf8);
  return out;
}

std::string text(std::string_view raw) {
  // Entities are unescaped before the code-page conversion, and only when an '&' is present.
  return raw.find('&') == std::string_view::npos ? ansi(raw) : ansi(xmlUnescape(raw));
}

// Leading blanks or '+' make from_chars fail, which gives the fallback. For example, toInt("", -1)
// is -1.
long long toInt(std::string_view s, long long fallback = 0) {
  long long v = fallback;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : fallback;
}

std::optional<double> toDouble(std::string_view s) {
  // The plain numbers of a cell are read in place; anything else (leading
  // blanks or sign, hexadecimal) goes the long way below.
  double quick = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), quick);
  // The quick path counts only when every character was consumed and the value is finite.
  if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(quick)) return quick;
  std::string t(s);
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // Empty text, trailing characters, infinity and NaN all give nullopt. So " 3" comes out as 3,
  // but "3x" comes out as nullopt.
  if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "B12" -> column 2, row 12; false when not a reference.
bool splitRef(std::string_view ref, int& col, int& row) {
  size_t i = 0;
  long long c = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) c = c * 26 + (ref[i++] - 'A' + 1);
  // A reference with no letters, or with nothing after its letters, is refused.
  if (!i || i == ref.size()) return false;
  long long r = toInt(ref.substr(i), -1);
  if (c > kMaxColumns || r < 1 || r > kMaxRows) return false;
  col = static_cast<int>(c);
  row = static_cast<int>(r);
  return true;
}

// These are number-format ids that styles.xml uses without a numFmt entry of their own. Any other
// id gives "", which formatFor treats as no format.
std::string builtinFormat(long long id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "dd/mm/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "dd/mm/yyyy hh:mm";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 49: return "@";
    default: return "";
  }
}

// This holds the package bytes and the first error message. readXlsx calls sheetParts,
// sharedStrings and styles, then readSheet once per sheet. The widest and formatOfStyle members
// keep their state across all sheets.
struct Xlsx {
  std::string_view bytes;
  std::string error;

  bool part(const std::string& name, std::string& out, bool required) {
    plat::ZipMemberFault f = plat::zipMember(bytes, name, out, kMaxPart);
    if (f == plat::ZipMemberFault::None) return true;
    // Only a missing optional part is silent. Any other fault sets error even for an optional
    // part, which is why readXlsx checks error after reading strings and styles.
    if (f == plat::ZipMemberFault::Missing && !required) return false;
    if (f == plat::ZipMemberFault::TooLarge) error = "Planilha grande demais (" + name + ")";
    else if (f == plat::ZipMemberFault::Encrypted) error = std::string("Planilha protegida por senha"_cp);
    else error = std::string("Planilha danificada ou incompleta ("_cp) + name + ")";
    return false;
  }

  // Each <si> becomes one entry, so the indices match the values of "s" cells. The entry joins its
  // <t> runs but leaves out the phonetic ones inside <rPh>, since text is captured only while inT
  // holds and inPhonetic does not.
  std::vector<std::string> sharedStrings() {
    std::vector<std::string> out;
    std::string xml;
    if (!part("xl/sharedStrings.xml", xml, false)) return out;
    XmlScan scan(xml);
    XmlTag t;
    std::string acc, raw;
    bool inSi = false, inT = false, inPhonetic = false;
    while (scan.next(t, inT && !inPhonetic ? &raw : nullptr)) {
      std::string_view n = t.local();
      if (n == "sst" && !t.end) {
        // Room for the strings it announces (within what the part can hold).
        long long count = toInt(t.attr("uniqueCount").value_or("0"));
        // The reservation is capped at the part size / 8, so a large uniqueCount in a small part
        // cannot force a large allocation.
        if (count > 0) out.reserve(static_cast<size_t>(std::min<long long>(count, static_cast<long long>(xml.size() / 8))));
      } else if (n == "si") {
        // A self-closing <si/> still adds an empty entry, keeping the following indices in place.
        if (t.end || t.selfClosing) {
          out.push_back(text(acc));
          acc.clear();
          inSi = false;
        } else {
          inSi = true;
        }
      } else if (n == "rPh") {
        inPhonetic = !t.end && !t.selfClosing;
      } else if (n == "t" && inSi) {
        if (t.end) {
          acc += raw;
          raw.clear();
          inT = false;
        } else if (!t.selfClosing) {
          inT = true;
        }
      }
    }
    return out;
  }

  // The number format of each cell style.
  std::vector<std::string> styles() {
    std::vector<std::string> out;
    std::string xml;
    if (!part("xl/styles.xml", xml, false)) return out;
    std::map<long long, std::string> custom;
    XmlScan scan(xml);
    XmlTag t;
    bool inXfs = false;
    while (scan.next(t)) {
      std::string_view n = t.local();
      // Custom codes are collected by id. A later numFmt with the same id replaces the earlier
      // one.
      if (n == "numFmt" && !t.end) {
        custom[toInt(t.attr("numFmtId").value_or(""))] = text(t.attr("formatCode").value_or(""));
      } else if (n == "cellXfs") {
        // Only <xf> elements inside <cellXfs> are counted, so the index into out equals a cell's
        // "s" attribute.
        inXfs = !t.end && !t.selfClosing;
      } else if (n == "xf" && inXfs && !t.end) {
        long long id = toInt(t.attr("numFmtId").value_or("0"));
        auto c = custom.find(id);
        out.push_back(c != custom.end() ? c->second : builtinFormat(id));
      }
    }
    return out;
  }

  // Sheet names and their part names, in workbook order, and the active one.
  std::vector<std::pair<std::string, std::string>> sheetParts(size_t& active) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string wb, rels;
    if (!part("xl/workbook.xml", wb, true)) return out;
    std::map<std::string, std::string> targets;
    if (part("xl/_rels/workbook.xml.rels", rels, false)) {
      XmlScan scan(rels);
      XmlTag t;
      while (scan.next(t))
        if (t.local() == "Relationship" && !t.end) {
          std::string target(t.attr("Target").value_or(""));
          // Targets are relative to xl/ unless they start with '/'. "worksheets/sheet1.xml"
          // becomes "xl/worksheets/sheet1.xml".
          if (!target.empty() && target[0] == '/') target = target.substr(1);
          else target = "xl/" + target;
          targets[std::string(t.attr("Id").value_or(""))] = target;
        }
    }
    XmlScan scan(wb);
    XmlTag t;
    active = 0;
    while (scan.next(t)) {
      if (t.local() == "workbookView" && !t.end) active = static_cast<size_t>(toInt(t.attr("activeTab").value_or("0")));
      if (t.local() != "sheet" || t.end) continue;
      // The attribute is looked up by its literal name "r:id", prefix included.
      std::string id(t.attr("r:id").value_or(""));
      auto it = targets.find(id);
      // Without a matching relationship, the part is guessed from the sheet's position: the second
      // sheet gets "xl/worksheets/sheet2.xml".
      std::string target = it != targets.end() ? it->second : "xl/worksheets/sheet" + std::to_string(out.size() + 1) + ".xml";
      out.emplace_back(text(t.attr("name").value_or("")), target);
    }
    if (out.empty() && error.empty()) error = "Pasta de trabalho sem planilhas";
    return out;
  }

  // The row and col counters let a <row> without "r" follow the previous row, and a <c> without
  // "r" take the next column. Raw text is captured only inside <v>, <f> or <is>.
  bool readSheet(const std::string& name, Sheet& sheet, Workbook& wb, const std::vector<std::string>& strings,
                 const std::vector<std::string>& formats) {
    std::string xml;
    if (!part(name, xml, true)) return false;
    XmlScan scan(xml);
    XmlTag t;
    int row = 0, col = 0;
    std::string type, raw, formula;
    long long style = 0;
    bool inV = false, inF = false, inIs = false, inCell = false;
    std::string isText;
    while (scan.next(t, (inV || inF || inIs) ? &raw : nullptr)) {
      std::string_view n = t.local();
      if (n == "row" && !t.end) {
        long long r = toInt(t.attr("r").value_or(""), row + 1);
        if (r < 1 || r > kMaxRows) return fail("Linha fora dos limites da planilha");
        row = static_cast<int>(r);
        col = 0;
      } else if (n == "c") {
        if (!t.end) {
          // The cell's reference, type and style, read in one pass.
          std::optional<std::string_view> ref, typeAttr, styleAttr;
          size_t at = 0;
          std::string_view an, av;
          while (t.nextAttr(at, an, av)) {
            // The first occurrence of each attribute wins.
            if (an == "r" && !ref) ref = av;
            else if (an == "t" && !typeAttr) typeAttr = av;
            else if (an == "s" && !styleAttr) styleAttr = av;
          }
          // A cell before any <row> is placed on row 1.
          int c = col + 1, r = row ? row : 1;
          if (ref && !splitRef(*ref, c, r)) return fail("Referência de célula inválida"_cp);
          if (c > kMaxColumns) return fail("Coluna fora dos limites da planilha");
          row = r;
          col = c;
          type = typeAttr.value_or("n");
          style = toInt(styleAttr.value_or("0"));
          raw.clear();
          formula.clear();
          isText.clear();
          inCell = !t.selfClosing;
          // A self-closing cell carries no value, so only its style is placed.
          if (t.selfClosing) placeStyle(sheet, wb, row, col, style, formats);
        }
        if (t.end && inCell) {
          store(sheet, wb, row, col, type, style, isText, raw, formula, strings, formats);
          inCell = false;
        }
      } else if (n == "v" && inCell) {
        if (!t.end) raw.clear();
        inV = !t.end && !t.selfClosing;
      } else if (n == "f" && inCell) {
        if (t.end) {
          // The formula text is taken at </f>, so a self-closing <f/> leaves formula empty.
          formula = raw;
          raw.clear();
        } else {
          raw.clear();
        }
        inF = !t.end && !t.selfClosing;
      } else if (n == "is" && inCell) {
        inIs = !t.end && !t.selfClosing;
      } else if (n == "t" && inIs) {
        if (t.end) {
          isText += raw;
          raw.clear();
        } else {
          raw.clear();
        }
      } else if (n == "col" && !t.end) {
        long long c1 = toInt(t.attr("min").value_or("0")), c2 = toInt(t.attr("max").value_or("0"));
        auto w = toDouble(t.attr("width").value_or(""));
        // Width ranges must start at column 1 or later and span fewer than 64 columns. min=1,
        // max=3 sets columns 1 to 3.
        if (w && c1 >= 1 && c2 >= c1 && c2 - c1 < 64)
          for (long long c = c1; c <= c2; ++c) sheet.columnWidths[static_cast<int>(c)] = *w;
      }
    }
    // A scanner failure refuses the whole file even after some cells have been read.
    if (scan.failed()) return fail("Planilha danificada ou incompleta"_cp);
    return true;
  }

  bool fail(std::string_view why) {
    error = std::string(why);
    return false;
  }

  // The cell, its row given room for as many cells as the widest row so
  // far (a row would otherwise grow a cell at a time).
  int widest = 0;
  Cell& cellAt(Sheet& sheet, int row, int col) {
    widest = std::max(widest, col);
    // Rows are created up to this row number, since cells are indexed by 1-based row.
    if (static_cast<size_t>(row) > sheet.rows.size()) sheet.rows.resize(static_cast<size_t>(row));
    auto& cells = sheet.rows[static_cast<size_t>(row - 1)];
    // If the first row reaches column 20, later rows reserve 20 slots on their first cell.
    if (cells.capacity() < static_cast<size_t>(widest)) cells.reserve(static_cast<size_t>(widest));
    return sheet.cellAt(row, col);
  }

  // The workbook's format of each cell style, found once per style.
  std::vector<int> formatOfStyle;  // index + 1, 0 not found yet

  uint16_t formatFor(Workbook& wb, long long style, const std::vector<std::string>& formats) {
    // Style 0, a style out of range or one with an empty code gives format 0, meaning none.
    if (style <= 0 || static_cast<size_t>(style) >= formats.size() || formats[static_cast<size_t>(style)].empty())
      return 0;
    // The cache stores index + 1, so 0 means not looked up yet. It is cleared when the style list
    // changes size. If formatIndex returns 5, the cache holds 6 and the method returns 5.
    if (formatOfStyle.size() != formats.size()) formatOfStyle.assign(formats.size(), 0);
    int& known = formatOfStyle[static_cast<size_t>(style)];
    if (!known) {
      Format f;
      f.numberFormat = formats[static_cast<size_t>(style)];
      known = wb.formatIndex(f) + 1;
    }
    return static_cast<uint16_t>(known - 1);
  }

  void placeStyle(Sheet& sheet, Workbook& wb, int row, int col, long long style,
                         const std::vector<std::string>& formats) {
    // A cell is created only when its style maps to a nonzero format.
    if (uint16_t f = formatFor(wb, style, formats)) cellAt(sheet, row, col).format = f;
  }

  void store(Sheet& sheet, Workbook& wb, int row, int col, const std::string& type, long long style,
                    const std::string& isText, const std::string& raw, const std::string& formula,
                    const std::vector<std::string>& strings, const std::vector<std::string>& formats) {
    Value v;
    if (type == "s") {
      // A shared-string index that is missing or out of range leaves the value nil.
      long long i = toInt(raw, -1);
      if (i >= 0 && static_cast<size_t>(i) < strings.size()) v = Value(strings[static_cast<size_t>(i)]);
    } else if (type == "inlineStr") {
      v = Value(text(isText));
    } else if (type == "str" || type == "e") {
      v = Value(text(raw));
    } else if (type == "b") {
      v = Value::logical(raw == "1");
    } else if (auto d = toDouble(raw)) {
      v = Value::number(*d, 2);
    }
    uint16_t f = formatFor(wb, style, formats);
    // Cells with no value, no formula and no format are not created, which keeps rows short.
    if (v.isNil() && formula.empty() && !f) return;
    Cell& c = cellAt(sheet, row, col);
    c.value = v;
    c.format = f;
    // The stored formula gets the leading '=' that evaluateFormula requires.
    if (!formula.empty()) sheet.extraOf(c).formula = "=" + text(formula);
  }
};

// Reading stops at the first failure with no workbook: a missing workbook.xml, faulty strings or
// styles, or any failing sheet.
ReadResult readXlsx(std::string_view bytes, const std::string& name) {
  ReadResult r;
  Xlsx x{bytes, {}, 0, {}};
  auto wb = std::make_shared<Workbook>();
  size_t active = 0;
  auto parts = x.sheetParts(active);
  if (parts.empty()) {
    r.error = x.error.empty() ? std::string("Arquivo não é uma planilha"_cp) : x.error;
    return r;
  }
  std::vector<std::string> strings = x.sharedStrings(), formats = x.styles();
  if (!x.error.empty()) {
    r.error = x.error;
    return r;
  }
  for (auto& [sheetName, part] : parts) {
    auto sheet = wb->addSheet(sheetName);
    if (!x.readSheet(part, *sheet, *wb, strings, formats)) {
      r.error = x.error;
      return r;
    }
  }
  // An activeTab past the last sheet falls back to the first sheet.
  wb->active = active < wb->sheets.size() ? active : 0;
  wb->name = name;
  r.workbook = wb;
  return r;
}

// --- OpenDocument -------------------------------------------------------------------

ReadResult readOds(std::string_view bytes, const std::string& name) {
  ReadResult r;
  std::string xml;
  plat::ZipMemberFault f = plat::zipMember(bytes, "content.xml", xml, kMaxPart);
  if (f != plat::ZipMemberFault::None) {
    r.error = f == plat::ZipMemberFault::Encrypted ? std::string("Planilha protegida por senha"_cp)
                                                   : std::string("Planilha danificada ou incompleta"_cp);
    return r;
  }
  auto wb = std::make_shared<Workbook>();
  std::shared_ptr<Sheet> sheet;
  XmlScan scan(xml);
  XmlTag t;
  long long row = 0, col = 0, rowRepeat = 1, colRepeat = 1;
  bool inCell = false, inP = false, rowHasData = false;
  std::string raw, cellText;
  Value v;
  while (scan.next(t, inP ? &raw : nullptr)) {
    std::string_view n = t.name;
    if (n == "table:table" && !t.end) {
      sheet = wb->addSheet(text(t.attr("table:name").value_or("")));
      row = 0;
    } else if (n == "table:table-row" && sheet) {
      if (!t.end) {
        ++row;
        col = 0;
        rowRepeat = std::max(1LL, toInt(t.attr("table:number-rows-repeated").value_or("1"), 1));
        rowHasData = false;
        // A self-closing repeated row holds nothing, so it only advances the row counter.
        if (t.selfClosing) row += rowRepeat - 1;
      } else {
        // A repeated row with data is copied; empty repeats only move on.
        if (rowHasData && row <= kMaxRows)
          for (long long k = 1; k < rowRepeat && row + k <= kMaxRows; ++k)
            sheet->rows.push_back(sheet->rows[static_cast<size_t>(row - 1)]);
        // Row 3 with data and a repeat of 4 gives three copies as rows 4 to 6, and the counter
        // then stands at 6.
        row += rowRepeat - 1;
      }
      // The counter is held at kMaxRows + 1, so rows past the limit are dropped without the count
      // growing further.
      if (row > kMaxRows + 1) row = kMaxRows + 1;
    } else if ((n == "table:table-cell" || n == "table:covered-table-cell") && sheet) {
      if (!t.end) {
        colRepeat = std::max(1LL, toInt(t.attr("table:number-columns-repeated").value_or("1"), 1));
        std::string_view type = t.attr("office:value-type").value_or("");
        v = Value();
        cellText.clear();
        if (type == "float" || type == "percentage" || type == "currency") {
          if (auto d = toDouble(t.attr("office:value").value_or(""))) v = Value::number(*d, 2);
        } else if (type == "date") {
          std::string_view d = t.attr("office:date-value").value_or("");
          // The date is read from the fixed positions of "YYYY-MM-DD", and any time part after it
          // is ignored. Invalid dates stay nil and may fall back to the cell's text.
          int y = static_cast<int>(toInt(d.substr(0, 4))), m = static_cast<int>(toInt(d.substr(5, 2)));
          int dd = static_cast<int>(toInt(d.substr(8, 2)));
          if (validYmd(y, m, dd)) v = Value::ymd(y, m, dd);
        } else if (type == "boolean") {
          v = Value::logical(t.attr("office:boolean-value").value_or("") == "true");
        }
        inCell = !t.selfClosing;
      }
      if (t.end || t.selfClosing) {
        // Text counts only when no typed value was read. Several paragraphs are joined by "\n".
        if (v.isNil() && !cellText.empty()) v = Value(text(cellText));
        if (!v.isNil() && row <= kMaxRows) {
          // At most 1024 copies are written per cell, within the column limit. The column still
          // advances by the full repeat.
          for (long long k = 0; k < colRepeat && col + k < kMaxColumns && k < 1024; ++k)
            sheet->cellAt(static_cast<int>(row), static_cast<int>(col + k + 1)).value = v;
          rowHasData = true;
        }
        col += colRepeat;
        inCell = false;
        v = Value();
      }
    } else if (n == "text:p" && inCell) {
      if (!t.end && !t.selfClosing) {
        if (!cellText.empty()) cellText += "\n";
        raw.clear();
        inP = true;
      } else if (t.end) {
        cellText += raw;
        raw.clear();
        inP = false;
      }
    } else if (n == "text:s" && inP) {
      // <text:s> stands for c spaces, clamped to between 1 and 1024.
      raw.append(static_cast<size_t>(std::clamp(toInt(t.attr("text:c").value_or("1"), 1), 1LL, 1024LL)), ' ');
    }
  }
  if (scan.failed() || wb->sheets.empty()) {
    r.error = std::string("Planilha danificada ou incompleta"_cp);
    return r;
  }
  wb->name = name;
  r.workbook = wb;
  return r;
}

// --- Excel 97-2003 --------------------------------------------------------------

ReadResult readXls(const std::string& path, const std::string& name) {
  ReadResult r;
  std::vector<plat::XlsSheetData> sheets;
  switch (plat::readXls(path, sheets)) {
    case plat::XlsFault::None: break;
    case plat::XlsFault::Encrypted: r.error = std::string("Planilha protegida por senha"_cp); return r;
    case plat::XlsFault::NotAvailable: r.error = std::string("Leitura de .xls indisponível"_cp); return r;
    case plat::XlsFault::ReadFailed: r.error = "Erro lendo " + path; return r;
    default: r.error = std::string("Planilha danificada ou em formato não reconhecido"_cp); return r;
  }
  auto wb = std::make_shared<Workbook>();
  Format dateFormat;
  dateFormat.numberFormat = "dd/mm/yyyy";
  uint16_t dateIndex = wb->formatIndex(dateFormat);
  for (const plat::XlsSheetData& data : sheets) {
    auto sheet = wb->addSheet(data.name);
    for (const plat::XlsCellValue& c : data.cells) {
      // Positions are 0-based here and become 1-based, and cells past the limits are skipped.
      if (c.row >= static_cast<uint32_t>(kMaxRows) || c.col >= static_cast<uint32_t>(kMaxColumns)) continue;
      Cell& cell = sheet->cellAt(static_cast<int>(c.row + 1), static_cast<int>(c.col + 1));
      if (c.kind == plat::XlsCellValue::Number) {
        cell.value = Value::number(c.number, 2);
      } else if (c.kind == plat::XlsCellValue::Text) {
        cell.value = Value(c.text);
      } else {
        // Date text is read as "YYYY-MM-DD" by position. A valid date becomes a serial number with
        // the day/month/year format, and an invalid one stays text.
        int y = std::atoi(c.text.substr(0, 4).c_str()), m = c.text.size() >= 7 ? std::atoi(c.text.substr(5, 2).c_str()) : 0;
        int d = c.text.size() >= 10 ? std::atoi(c.text.substr(8, 2).c_str()) : 0;
        if (validYmd(y, m, d)) {
          cell.value = Value::number(serialOfDate(DateTime{julianFromYmd(y, m, d), -1}), 0);
          cell.format = dateIndex;
        } else {
          cell.value = Value(c.text);
        }
      }
    }
  }
  // A file with no sheets still gets one sheet.
  if (wb->sheets.empty()) wb->addSheet("Plan1");
  wb->name = name;
  r.workbook = wb;
  return r;
}

// An OLE container holding the stream "EncryptedPackage" (its name in
// UTF-16): an Office Open XML document protected by a password.
bool encryptedPackage(const std::string& bytes) {
  // The explicit length is needed because the literal contains NUL bytes, and a string built from
  // a char pointer would stop at the first one.
  static const std::string name("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e", 31);
  return bytes.find(name) != std::string::npos;
}

}  // namespace

// The format is chosen by content. A ZIP whose mimetype member names an OpenDocument spreadsheet
// is read as .ods, and any other ZIP as .xlsx. OLE bytes cannot be read here, because readXls
// needs a path.
ReadResult readWorkbookBytes(const std::string& bytes, const std::string& name) {
  ReadResult r;
  if (bytes.compare(0, 2, "PK") == 0) {
    std::string mime;
    if (plat::zipMember(bytes, "mimetype", mime, 256) == plat::ZipMemberFault::None &&
        mime.find("opendocument.spreadsheet") != std::string::npos)
      return readOds(bytes, name);
    return readXlsx(bytes, name);
  }
  if (bytes.compare(0, 4, "\xD0\xCF\x11\xE0") == 0) {
    // An OLE container: a 97-2003 workbook, read by its file name, or an
    // Office Open XML package encrypted with a password.
    r.error = encryptedPackage(bytes) ? std::string("Planilha protegida por senha"_cp)
                  : std::string("Planilha do Excel 97-2003: abra pelo arquivo"_cp);
    return r;
  }
  r.error = std::string("Arquivo não é uma planilha"_cp);
  return r;
}

ReadResult readWorkbookFile(const std::string& path) {
  int err = 0;
  auto bytes = plat::readWholeFile(path, &err);
  if (!bytes) {
    ReadResult r;
    r.error = "Erro " + std::to_string(err) + " lendo " + path;
    return r;
  }
  size_t cut = path.find_last_of("/\\");
  // The name is the last component after '/' or '\'.
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  // An unencrypted OLE file goes to readXls by its path. An encrypted one falls through to
  // readWorkbookBytes, which gives the password message.
  if (bytes->compare(0, 4, "\xD0\xCF\x11\xE0") == 0 && !encryptedPackage(*bytes))
    return readXls(path, name);
  return readWorkbookBytes(*bytes, name);
}

}  // namespace kor::office
