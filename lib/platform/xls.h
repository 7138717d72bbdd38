// Reading Excel 97-2003 workbooks (.xls, BIFF) by their file name: every
// sheet's cells. Linux reads them with libfreexl; on Windows Excel itself
// opens them, so there is no reader of the library's own (kNotAvailable).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kor::plat {

struct XlsCellValue {
  uint32_t row = 0, col = 0;  // from 0
  enum Kind { Number, Text, Date } kind = Number;
  double number = 0;
  std::string text;  // Text: Windows-1252; Date: "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"
};

struct XlsSheetData {
  std::string name;  // Windows-1252
  std::vector<XlsCellValue> cells;
};

enum class XlsFault { None, NotXls, Encrypted, NotAvailable, ReadFailed };

XlsFault readXls(const std::string& path, std::vector<XlsSheetData>& sheets);

}  // namespace kor::plat
