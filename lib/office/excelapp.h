// The library's own spreadsheet application (Linux): the object that
// CRIAOBJETO("Excel.Application") gives, answering the automation calls the
// spreadsheet routines make, over workbooks held in memory (workbook.h).
//
// Application: Workbooks, ActiveWorkbook, ActiveSheet, Sheets(name),
// Visible, DisplayAlerts, Version, Name, Path, International(1), Quit;
// Workbooks: Add, Open(file, links, read only), Count, Item(n);
// Workbook: ActiveSheet, Sheets/Worksheets(n or name), SaveAs(file,
// format), Save, Close(save), Parent, Name, FullName;
// Worksheet: Cells(row, col), Cells, Range(text), Columns(x), Rows(x),
// UsedRange, Name, Select, Activate, Paste, Sort, ListObjects;
// Range: Value, Text, Formula, AddComment, NumberFormat, Font, Interior,
// Borders(index), EntireColumn, EntireRow, AutoFit, ColumnWidth,
// RowHeight, Columns, Rows, Count, End(direction), Row, Column, Select,
// Address.
#pragma once

#include <memory>

#include "office/workbook.h"
#include "values/value.h"

namespace kor::office {

// A new application object with no workbook.
Value makeSpreadsheetApplication();
// The workbook behind a workbook or sheet object of that application
// (tests, the clipboard's paste); null for anything else.
std::shared_ptr<Workbook> workbookOf(const Value& object);
std::shared_ptr<Sheet> sheetOf(const Value& object);

// Writes a value into a cell as the Value property does: a text beginning
// with "=" is a formula; any other text stays text (leading zeros and all);
// a date gets the date format when the cell has none.
void putCellValue(Sheet& sheet, Workbook& wb, int row, int col, const Value& v);

// The country code of the application's language setting: 55 when the
// user's locale is Portuguese (LC_ALL, LC_MESSAGES or LANG "pt..."), else 1.
int applicationCountry();

}  // namespace kor::office
