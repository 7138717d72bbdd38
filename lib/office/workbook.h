// A workbook held in memory: sheets of cells with values, formulas,
// comments and formats, column widths, row heights and table styles. The
// Linux spreadsheet application works on it; the readers fill it and the
// writer saves it.
//
// Texts are Windows-1252, as an automation client sees a spreadsheet's
// texts (the callers convert from and to code page 850, as they do with
// Excel). Rows and columns count from 1; a sheet has at most 1,048,576 rows
// and 16,384 columns.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "values/value.h"

namespace kor::office {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

struct Border {
  int lineStyle = -4142;  // 1 continuous, -4142 none
  int weight = 2;         // 1 hairline, 2 thin, -4138 medium, 4 thick
  int colorIndex = -4105; // automatic
  bool operator==(const Border&) const = default;
};

// Border sides of a cell, by the automation's border index - 5.
enum Side { kDiagonalDown = 0, kDiagonalUp, kLeft, kTop, kBottom, kRight, kSides };

struct Format {
  std::string numberFormat;  // "" General
  long fontColor = -1;       // RGB as the automation writes it (0xBBGGRR), -1 automatic
  long fillColor = -1;
  bool bold = false;
  std::array<Border, kSides> borders{};
  bool operator==(const Format&) const = default;
};

struct Cell {
  Value value;          // nil for an empty cell; numbers, texts, dates, logicals
  uint32_t extra = 0;   // index + 1 into the sheet's formulas/comments, 0 none
  uint16_t format = 0;  // index into the workbook's formats, 0 the default
};

struct CellExtra {
  std::string formula;  // "=..." as written
  std::string comment;
};

struct TableStyle {
  std::string name;   // "Dados1"
  std::string style;  // "TableStyleMedium2"
  int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
};

struct Sheet {
  std::string name;
  std::vector<std::vector<Cell>> rows;  // rows[r - 1][c - 1]
  std::vector<CellExtra> extras;
  std::map<int, double> columnWidths;   // characters
  std::map<int, double> rowHeights;     // points
  std::vector<TableStyle> tables;

  const Cell* cell(int row, int col) const;
  Cell& cellAt(int row, int col);  // made when missing
  CellExtra& extraOf(Cell& c);
  const CellExtra* extraOf(const Cell& c) const;
  // The used range: first and last row and column holding anything; all 0
  // for an empty sheet.
  struct Bounds {
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  };
  Bounds used() const;
};

struct Workbook {
  std::vector<std::shared_ptr<Sheet>> sheets;
  std::vector<Format> formats{Format{}};
  size_t active = 0;
  std::string path;  // the file it was opened from or saved as, "" for a new one
  std::string name;  // "Pasta1" for a new one, else the file name

  Sheet& activeSheet() { return *sheets[active]; }
  uint16_t formatIndex(const Format& f);  // the index of an equal format, added when new
  std::shared_ptr<Sheet> addSheet(const std::string& name);
};

// Reading a workbook file (.xlsx, .ods, .xls by the content, not the name).
struct ReadResult {
  std::shared_ptr<Workbook> workbook;  // null when it could not be read
  std::string error;                   // why (code page 850)
};
ReadResult readWorkbookBytes(const std::string& bytes, const std::string& name);
ReadResult readWorkbookFile(const std::string& path);

// Writing: .xlsx (97-2003 .xls through the converter when there is one).
// "" on success, else why (code page 850).
std::string writeXlsx(const Workbook& wb, const std::string& path);

// Excel's day serial of a date (1900 system, with its 29/02/1900 at 60) and
// back; the serial 60 and serials below 1 have no date (nullopt).
double serialOfDate(const DateTime& d);
std::optional<DateTime> dateOfSerial(double serial);

// The text a cell shows: the value in its number format, decimal comma and
// dot thousands, dates as dd/mm/yyyy.
std::string displayText(const Value& v, const std::string& numberFormat);
bool isDateFormat(const std::string& numberFormat);
// Number formats are taken in either notation; the files hold the English
// one ("#,##0.00").
bool localNotation(const std::string& numberFormat);
std::string englishNotation(const std::string& numberFormat);

}  // namespace kor::office
