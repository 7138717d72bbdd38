// .xls on Linux: libfreexl reads the BIFF records; texts come as UTF-8 and
// are handed on as Windows-1252.
#include "platform/xls.h"

#include <freexl.h>

#include "platform/platform.h"

namespace kor::plat {

namespace {

// Null gives an empty text; when conversion fails, the UTF-8 bytes are passed on unchanged.
std::string ansi(const char* utf8) {
  std::string out;
  if (!utf8) return out;
  if (!convertCodePage(utf8, kCpUtf8, kCp1252, out)) out = utf8;
  return out;
}

}  // namespace

XlsFault readXls(const std::string& path, std::vector<XlsSheetData>& sheets) {
  const void* h = nullptr;
  // A file that exists but does not open counts as not being .xls; a missing one counts as a read
  // failure.
  if (freexl_open(path.c_str(), &h) != FREEXL_OK) {
    if (h) freexl_close(h);
    return fileExists(path) ? XlsFault::NotXls : XlsFault::ReadFailed;
  }
  unsigned int info = 0;
  // A password-protected workbook returns before any sheet is read.
  if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
    freexl_close(h);
    return XlsFault::Encrypted;
  }
  unsigned int count = 0;
  freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
  for (unsigned short s = 0; s < count; ++s) {
    XlsSheetData sheet;
    const char* name = nullptr;
    if (freexl_get_worksheet_name(h, s, &name) == FREEXL_OK) sheet.name = ansi(name);
    unsigned int rows = 0;
    unsigned short cols = 0;
    // A sheet that cannot be selected or measured is left out entirely, not added empty.
    if (freexl_select_active_worksheet(h, s) != FREEXL_OK || freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
      continue;
    for (unsigned int r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        // Unreadable cells are skipped, and the default case skips empty and other cells, so
        // `cells` holds only cells with values.
        if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
        XlsCellValue cell;
        cell.row = r;
        cell.col = c;
        switch (v.type) {
          case FREEXL_CELL_INT: cell.number = v.value.int_value; break;
          case FREEXL_CELL_DOUBLE: cell.number = v.value.double_value; break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            cell.kind = XlsCellValue::Text;
            cell.text = ansi(v.value.text_value);
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            cell.kind = XlsCellValue::Date;
            // Dates and times stay in the text form libfreexl gives, without code-page conversion.
            cell.text = v.value.text_value ? v.value.text_value : "";
            break;
          default: continue;
        }
        sheet.cells.push_back(std::move(cell));
      }
    // Sheets are appended to whatever `sheets` already held.
    sheets.push_back(std::move(sheet));
  }
  freexl_close(h);
  return XlsFault::None;
}

}  // namespace kor::plat
