// Saving the in-memory workbook as .xlsx with libxlsxwriter: values, each
// formula with its computed value, comments, number formats, fonts, fills,
// borders, column widths, row heights and table styles. The file is
// written under a temporary name beside the target and renamed over it
// only when complete, so a failure never leaves half a workbook.
#include <xlsxwriter.h>

#include <cmath>
#include <map>
#include <set>

#include "office/formula.h"
#include "office/workbook.h"
#include "platform/platform.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

// The data of a file the writer library wrote through its own stream, on
// disk: the file opened again and synced.
int syncWritten(const std::string& path) {
  // The library wrote the file through its own stream, so no handle is left to sync. The file is
  // opened again read-write and synced. The result is the open's error if the open fails,
  // otherwise the sync's code.
  plat::OpenResult r =
      plat::openFile(path, plat::Access::ReadWrite, plat::Share::DenyNone, plat::Disposition::OpenExisting);
  if (!r.ok()) return r.error;
  int rc = plat::syncFile(r.handle);
  plat::closeFile(r.handle);
  return rc;
}

constexpr size_t kMaxCellText = 32767;  // the format's limit per cell

std::string utf8(std::string_view ansi) {
  // Text that is all ASCII skips the code-page conversion. If the conversion fails, the bytes pass
  // through unchanged.
  bool ascii = true;
  for (char c : ansi) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  if (ascii || !plat::convertCodePage(ansi, plat::kCp1252, plat::kCpUtf8, out)) out = std::string(ansi);
  // Control characters other than tab and line feed are not allowed in XML.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n') c = ' ';
  // The cut backs off over UTF-8 continuation bytes (10xxxxxx) so that no character is split. If
  // the byte at 32767 is the second byte of a two-byte character, the cut moves back one place and
  // that whole character is dropped.
  if (out.size() > kMaxCellText) {
    size_t cut = kMaxCellText;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

uint8_t borderStyle(const Border& b) {
  // "None" (-4142) and 0 give no border whatever the weight. Any other line style is mapped by
  // weight alone, and an unknown weight becomes thin.
  if (b.lineStyle == -4142 || b.lineStyle == 0) return LXW_BORDER_NONE;
  switch (b.weight) {
    case 1: return LXW_BORDER_HAIR;
    case -4138: return LXW_BORDER_MEDIUM;
    case 4: return LXW_BORDER_THICK;
    default: return LXW_BORDER_THIN;
  }
}

// The automation's colour number is 0xBBGGRR; the file's 0xRRGGBB.
lxw_color_t rgb(long bgr) {
  // The red and blue bytes swap places. For example, 0x0000FF (red in the automation's order)
  // becomes 0xFF0000.
  return static_cast<lxw_color_t>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

lxw_format* makeFormat(lxw_workbook* wb, const Format& f) {
  lxw_format* x = workbook_add_format(wb);
  // The file takes the English notation, so "#.##0,00" is written as "#,##0.00".
  if (!f.numberFormat.empty()) format_set_num_format(x, utf8(englishNotation(f.numberFormat)).c_str());
  if (f.fontColor >= 0) format_set_font_color(x, rgb(f.fontColor));
  // A fill colour of -1 (automatic) sets no pattern, so the cell keeps no fill.
  if (f.fillColor >= 0) {
    format_set_pattern(x, LXW_PATTERN_SOLID);
    format_set_bg_color(x, rgb(f.fillColor));
  }
  if (f.bold) format_set_bold(x);
  format_set_left(x, borderStyle(f.borders[kLeft]));
  format_set_top(x, borderStyle(f.borders[kTop]));
  format_set_bottom(x, borderStyle(f.borders[kBottom]));
  format_set_right(x, borderStyle(f.borders[kRight]));
  // The file has a single diagonal line style. When both diagonals are set, the down diagonal's
  // style is used for both.
  bool down = borderStyle(f.borders[kDiagonalDown]) != LXW_BORDER_NONE;
  bool up = borderStyle(f.borders[kDiagonalUp]) != LXW_BORDER_NONE;
  if (down || up) {
    format_set_diag_type(x, down && up ? LXW_DIAGONAL_BORDER_UP_DOWN : down ? LXW_DIAGONAL_BORDER_DOWN
                                                                              : LXW_DIAGONAL_BORDER_UP);
    format_set_diag_border(x, borderStyle(f.borders[down ? kDiagonalDown : kDiagonalUp]));
  }
  return x;
}

// "TableStyleMedium2" -> medium, 2; anything else the default style.
void tableStyle(const std::string& name, lxw_table_options& o) {
  // A prefix match followed by a positive number sets the type and number; "TableStyleMedium2"
  // gives medium, 2. atoi gives 0 when no digits follow, so a name like "TableStyleMedium" or any
  // unknown name leaves the options at their default.
  struct {
    const char* prefix;
    uint8_t type;
  } kinds[] = {{"TableStyleLight", LXW_TABLE_STYLE_TYPE_LIGHT},
               {"TableStyleMedium", LXW_TABLE_STYLE_TYPE_MEDIUM},
               {"TableStyleDark", LXW_TABLE_STYLE_TYPE_DARK}};
  for (auto& k : kinds) {
    std::string p = k.prefix;
    if (name.compare(0, p.size(), p) == 0) {
      int n = std::atoi(name.c_str() + p.size());
      if (n > 0) {
        o.style_type = k.type;
        o.style_type_number = static_cast<uint8_t>(n);
      }
    }
  }
}

lxw_error writeCell(lxw_worksheet* ws, const Sheet& sheet, const Cell& c, int r, int col, lxw_format* fmt,
                    bool dateFormat) {
  auto row = static_cast<lxw_row_t>(r - 1);
  auto cl = static_cast<lxw_col_t>(col - 1);
  const CellExtra* x = sheet.extraOf(c);
  // A formula takes precedence over the stored value. The cached result written beside it comes
  // from evaluateFormula, or 0 when that gives nothing.
  if (x && !x->formula.empty()) {
    std::string f = utf8(fileFormula(x->formula));
    double v = evaluateFormula(sheet, x->formula).value_or(0);
    return worksheet_write_formula_num(ws, row, cl, f.c_str(), fmt, v);
  }
  const Value& v = c.value;
  if (v.isNumber()) return worksheet_write_number(ws, row, cl, v.num(), fmt);
  if (v.isLogical()) return worksheet_write_boolean(ws, row, cl, v.log(), fmt);
  if (v.isDate()) {
    if (v.dateTime().empty()) return worksheet_write_blank(ws, row, cl, fmt);
    double serial = serialOfDate(v.dateTime());
    // Serials below 1 have no place in the file's date system, so such dates are written as
    // "dd/mm/yyyy" text instead.
    if (serial >= 1) return worksheet_write_number(ws, row, cl, serial, fmt);
    // Before 1900 the format has no serial: the date goes as its text.
    return worksheet_write_string(ws, row, cl, displayText(v, "dd/mm/yyyy").c_str(), fmt);
  }
  (void)dateFormat;
  if (v.isText()) {
    // An empty text is written as a blank only when the cell has a format to carry. Otherwise
    // nothing is written for it.
    if (v.str().empty()) return fmt ? worksheet_write_blank(ws, row, cl, fmt) : LXW_NO_ERROR;
    return worksheet_write_string(ws, row, cl, utf8(v.str()).c_str(), fmt);
  }
  return fmt ? worksheet_write_blank(ws, row, cl, fmt) : LXW_NO_ERROR;
}

std::string writeSheet(lxw_workbook* wb, const Workbook& book, const Sheet& sheet,
                       std::map<uint16_t, lxw_format*>& formats, std::set<std::string>& names) {
  // Names that are empty, longer than 31 bytes after UTF-8 conversion, or already used are
  // replaced by "Plan" plus the count of names so far plus one. For example, a third sheet
  // repeating an earlier name becomes "Plan3".
  std::string name = utf8(sheet.name);
  if (name.empty() || name.size() > 31 || names.count(name)) name = "Plan" + std::to_string(names.size() + 1);
  names.insert(name);
  lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
  if (!ws) return "planilha " + name;
  Format dateFmt;
  dateFmt.numberFormat = "dd/mm/yyyy";
  for (size_t r = 0; r < sheet.rows.size(); ++r) {
    const auto& row = sheet.rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      const Cell& cell = row[c];
      // Cells are skipped by the same test Sheet::used applies, so only cells with a value,
      // formula, comment or format reach the file.
      if (cell.value.isNil() && !cell.extra && !cell.format) continue;
      uint16_t fi = cell.format;
      lxw_format* fmt = nullptr;
      // The library formats are cached by workbook format index across all sheets, so each format
      // is made only once. A date cell with no format gets "dd/mm/yyyy", so that its serial shows
      // as a date rather than as a number.
      if (fi) {
        auto it = formats.find(fi);
        fmt = it != formats.end() ? it->second : (formats[fi] = makeFormat(wb, book.formats[fi]));
      } else if (cell.value.isDate()) {
        fmt = makeFormat(wb, dateFmt);
        formats[0xFFFF] = fmt;
      }
      if (writeCell(ws, sheet, cell, static_cast<int>(r + 1), static_cast<int>(c + 1), fmt, false) != LXW_NO_ERROR)
        return std::string("célula"_cp);
      // The comment goes in after the cell's value, at the same zero-based row and column.
      if (const CellExtra* x = sheet.extraOf(cell); x && !x->comment.empty())
        worksheet_write_comment(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), utf8(x->comment).c_str());
    }
  }
  // columnWidths and rowHeights are keyed from 1, while the library counts from 0.
  for (auto& [col, width] : sheet.columnWidths)
    worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width, nullptr);
  for (auto& [row, height] : sheet.rowHeights) worksheet_set_row(ws, static_cast<lxw_row_t>(row - 1), height, nullptr);
  for (const TableStyle& t : sheet.tables) {
    lxw_table_options o{};
    std::string tname = utf8(t.name);
    o.name = tname.data();
    tableStyle(t.style, o);
    // The header row keeps the sheet's own texts (unique, as tables need).
    std::vector<std::string> headers;
    std::set<std::string> seen;
    // The headers are the texts shown in the table's first row. An empty header becomes "ColunaN",
    // with N the column's position in the table. A repeated text gets 2, 3 and so on appended; two
    // "Valor" headers become "Valor" and "Valor2".
    for (int c = t.col1; c <= t.col2; ++c) {
      const Cell* h = sheet.cell(t.row1, c);
      std::string text = h ? utf8(displayText(h->value, "")) : "";
      if (text.empty()) text = "Coluna" + std::to_string(c - t.col1 + 1);
      std::string unique = text;
      for (int n = 2; seen.count(unique); ++n) unique = text + std::to_string(n);
      seen.insert(unique);
      headers.push_back(unique);
    }
    // The options point into tname, headers and cols, so these stay alive until
    // worksheet_add_table has run. The pointer list ends with nullptr.
    std::vector<lxw_table_column> cols(headers.size());
    std::vector<lxw_table_column*> colPtrs;
    for (size_t i = 0; i < headers.size(); ++i) {
      cols[i] = lxw_table_column{};
      cols[i].header = headers[i].data();
      colPtrs.push_back(&cols[i]);
    }
    colPtrs.push_back(nullptr);
    o.columns = colPtrs.data();
    worksheet_add_table(ws, static_cast<lxw_row_t>(t.row1 - 1), static_cast<lxw_col_t>(t.col1 - 1),
                        static_cast<lxw_row_t>(t.row2 - 1), static_cast<lxw_col_t>(t.col2 - 1), &o);
  }
  return "";
}

}  // namespace

std::string writeXlsx(const Workbook& book, const std::string& path) {
  // The temporary file sits beside the target, so the final rename stays within one directory.
  std::string temp = path + ".~gravando";
  lxw_workbook_options options{};
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(temp.c_str(), &options);
  if (!wb) return std::string("Não foi possível criar "_cp) + path;
  std::map<uint16_t, lxw_format*> formats;
  std::set<std::string> names;
  std::string failed;
  for (const auto& sheet : book.sheets) {
    failed = writeSheet(wb, book, *sheet, formats, names);
    if (!failed.empty()) break;
  }
  // A workbook with no sheets still gets one sheet, named by the library.
  if (book.sheets.empty()) workbook_add_worksheet(wb, nullptr);
  // workbook_close writes the file even after a sheet has failed. The temporary file is then
  // removed on any failure.
  lxw_error rc = workbook_close(wb);
  if (!failed.empty() || rc != LXW_NO_ERROR) {
    plat::removeFile(temp);
    return std::string("Erro gravando "_cp) + path + (rc != LXW_NO_ERROR ? std::string(": ") + lxw_strerror(rc) : "");
  }
  bool renamed = false;
  // The data is synced before the rename, so the target name only ever points at a complete file.
  // The renamed flag tells whether the temporary name still exists to be removed.
  int e = syncWritten(temp);
  if (e == plat::kOk) e = plat::renameDurably(temp, path, &renamed);
  if (e != plat::kOk) {
    if (!renamed) plat::removeFile(temp);
    return "Erro " + std::to_string(e) + " gravando " + path;
  }
  return "";
}

}  // namespace kor::office
