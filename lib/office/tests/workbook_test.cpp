// The spreadsheet application over in-memory workbooks: the calls the
// spreadsheet routines make, files written and read back, by our reader and
// by LibreOffice when it is installed.
#include "office/workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "office/automation.h"
#include "office/excelapp.h"
#include "office/formula.h"
#include "office/tests/fixture.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/zip.h"
#include "testing/libreoffice.h"

namespace kor::office {
namespace {

// Builds a fresh application, adds one workbook through its Workbooks collection and returns the
// sheet that becomes active; app and book are filled in for the caller so a test can later call
// SaveAs on the book.
Value newSheet(Value& app, Value& book) {
  app = makeSpreadsheetApplication();
  book = autoGet(autoGet(app, "Workbooks"), "Add");
  return autoGet(app, "ActiveSheet");
}

// Cells takes the row, then the column, both counted from 1, so cell(sheet, 2, 3) is C2.
Value cell(const Value& sheet, int r, int c) { return autoGet(sheet, "Cells", {Value(r), Value(c)}); }

TEST(Serials, ExcelDaySerials) {
  struct Case {
    int y, m, d;
    double serial;
  } cases[] = {{1900, 1, 1, 1}, {1900, 2, 28, 59}, {1900, 3, 1, 61}, {2024, 2, 29, 45351}, {1899, 12, 31, 0}};
  for (const Case& c : cases) {
    DateTime d{julianFromYmd(c.y, c.m, c.d), -1};
    EXPECT_EQ(serialOfDate(d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    // Only serials from 1 up are converted back, so the case with serial 0 is checked in one
    // direction only.
    if (c.serial >= 1) EXPECT_EQ(dateOfSerial(c.serial)->julian, d.julian);
  }
  EXPECT_FALSE(dateOfSerial(60));  // Excel's 29/02/1900 is no day
  EXPECT_FALSE(dateOfSerial(0.5));
  // No date has serial 60, yet formatting it as a date still shows the day the serial count places
  // there.
  EXPECT_EQ(displayText(Value::number(60, 0), "dd/mm/yyyy"), "29/02/1900");
}

// General's text against printf's 10 decimals with the trailing zeros
// dropped, over numbers of every size the short way and the long way take.
TEST(ShownText, GeneralIsTenDecimalsTrimmed) {
  auto reference = [](double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.10f", std::fabs(v));
    std::string s = buf;
    // The minus sign is kept only if some digit other than zero remains, so -0.0 prints as "0";
    // -0.1 goes "0.1000000000", "0,1000000000", "0,1" and ends as "-0,1".
    bool negative = v < 0 && s.find_first_not_of("0.") != std::string::npos;
    for (char& c : s)
      if (c == '.') c = ',';
    while (s.back() == '0') s.pop_back();
    // A whole number loses its zeros and then the comma: 126 goes "126,0000000000", "126," and
    // ends as "126".
    if (s.back() == ',') s.pop_back();
    return (negative ? "-" : "") + s;
  };
  // The fixed seed gives the same 40000 generated values on every run.
  std::mt19937_64 rng(7);
  std::vector<double> values = {0, -0.0, 0.1, -0.1, 1.25, 126.25, 1e-9, 2.5e-9, 0.30000000000000004, 524287.9999999999,
                                524288.1, 99999999999.99, 1.0 / 3, -2.0 / 3, 12345.678901234567};
  for (int i = 0; i < 20000; ++i) {
    // The exponent runs from -8 to 11, so scale spans 1e-8 to 1e11; with mantissas up to
    // 99999.999, many values fall outside the range kept below.
    double scale = std::pow(10.0, static_cast<int>(rng() % 20) - 8);
    double v = static_cast<double>(rng() % 100000000) / 1000.0 * scale;
    values.push_back(rng() % 2 ? -v : v);
    // Values with two decimals, such as 1234.56, cannot be held exactly in binary doubles.
    values.push_back(static_cast<double>(rng() % 10000000) * 0.01);  // cents, as sheets hold them
  }
  for (double v : values) {
    // Nonzero values below 1e-9 and values from 1e11 up are skipped, since General shows those in
    // exponent form; 1e-9 itself is kept.
    if (v != 0 && (std::fabs(v) < 1e-9 || std::fabs(v) >= 1e11)) continue;  // the exponent form
    // ASSERT stops at the first mismatch instead of reporting thousands of failures.
    ASSERT_EQ(displayText(Value::number(v, 2), ""), reference(v)) << v;
  }
}

TEST(ShownText, NumberFormatsInEitherNotation) {
  struct Case {
    double v;
    const char* format;
    const char* shown;
  } cases[] = {{1234.5, "", "1234,5"},         {1234.5, "#.##0,00", "1.234,50"}, {1234.5, "#,##0.00", "1.234,50"},
               {0.125, "0,0%", "12,5%"},       {-3, "#.##0", "-3"},            {45351, "dd/mm/yyyy", "29/02/2024"},
               {1e12, "", "1,00000E+12"},      {7, "@", "7"}};
  // Both notations of the thousands format show "1.234,50", and 1e12 makes General switch to the
  // exponent form with five decimals.
  for (const Case& c : cases) EXPECT_EQ(displayText(Value::number(c.v, 2), c.format), c.shown) << c.format;
  // The comma-decimal notation has its two separators swapped; a format already in dot-decimal
  // notation comes back unchanged.
  EXPECT_EQ(englishNotation("#.##0,000"), "#,##0.000");
  EXPECT_EQ(englishNotation("#,##0.00"), "#,##0.00");
}

TEST(Formulas, ComputedForTheFile) {
  Sheet s;
  s.cellAt(1, 1).value = Value::number(1.5, 1);
  s.cellAt(2, 1).value = Value::number(2, 0);
  s.cellAt(3, 1).value = Value("texto");
  s.extraOf(s.cellAt(4, 1)).formula = "=SOMA(A1:A3)";
  // The text in A3 is left out of the sum: 1.5 + 2 = 3.5.
  EXPECT_EQ(evaluateFormula(s, "=SOMA(A1:A3)"), 3.5);
  // A4 is computed through its own formula: 3.5 * 2 - (1.5 + 1) / 5 = 7 - 0.5 = 6.5.
  EXPECT_EQ(evaluateFormula(s, "=A4*2-(A1+1)/5"), 6.5);
  // Semicolon and comma both separate arguments, and $A$2 reads the same cell as A2: 1.5 + 2 + 2 =
  // 5.5.
  EXPECT_EQ(evaluateFormula(s, "=SUM(A1;A2,$A$2)"), 5.5);
  EXPECT_FALSE(evaluateFormula(s, "=A1/0"));
  EXPECT_FALSE(evaluateFormula(s, "=PROCV(A1)"));
  s.extraOf(s.cellAt(5, 1)).formula = "=A5+1";  // refers to itself
  // A formula that depends on itself yields no value instead of recursing without end.
  EXPECT_FALSE(evaluateFormula(s, "=A5"));
  // SOMA and SE become SUM and IF, and the semicolons between arguments become commas.
  EXPECT_EQ(fileFormula("=SOMA(A1:A3;B1)+SE(A1>0;1;2)"), "=SUM(A1:A3,B1)+IF(A1>0,1,2)");
  // A semicolon inside a string literal is left as it is.
  EXPECT_EQ(fileFormula("=\"a;b\""), "=\"a;b\"");
}

TEST_F(OfficeTest, CellsValuesCommentsFormatsAndCounts) {
  KOR_SKIP_ON_WINDOWS();
  Value app, book;
  Value sheet = newSheet(app, book);
  autoSet(cell(sheet, 2, 3), "Value", Value("Nome"));
  autoSet(cell(sheet, 3, 3), "Value", Value::number(1.5, 2));
  // Text that starts with "=" is taken as a formula.
  autoSet(cell(sheet, 4, 3), "Value", Value("=SOMA(C3:C3)"));
  autoGet(cell(sheet, 2, 3), "AddComment", {Value("nota")});
  autoSet(autoGet(sheet, "Range", {Value("C3:C4")}), "NumberFormat", Value("#.##0,000"));
  // Both cells show 1,500: C4's formula sums only C3, and the range format covers both cells.
  EXPECT_EQ(autoGet(cell(sheet, 3, 3), "Text").string(), "1,500");
  EXPECT_EQ(autoGet(cell(sheet, 4, 3), "Text").string(), "1,500");
  // Formula returns the text as it was entered, with SOMA, and not the SUM form used in the file.
  EXPECT_EQ(autoGet(cell(sheet, 4, 3), "Formula").string(), "=SOMA(C3:C3)");
  EXPECT_EQ(autoPath(sheet, {"UsedRange", "Columns", "Count"}).integer(), 1);
  // The used range is C2:C4, the cells written, so it has 1 column and 3 rows.
  EXPECT_EQ(autoPath(sheet, {"UsedRange", "Rows", "Count"}).integer(), 3);
  Value up = autoGet(cell(sheet, 65536, 3), "End", {Value(-4162)});
  // The search starts at row 65536 of column C, goes in the direction given by that constant, and
  // stops at row 4, the last filled cell.
  EXPECT_EQ(autoGet(up, "Row").integer(), 4);
  // A member the application does not have is an automation failure.
  bool failed = !rt::guard([&] { autoGet(sheet, "NaoExiste"); }, [](rt::ErrorRecord& e) {
    EXPECT_EQ(e.subsystem, "WINOLE");
  });
  EXPECT_TRUE(failed);
  // A row past the sheet's last row is refused as well.
  EXPECT_FALSE(rt::guard([&] { cell(sheet, 1048577, 1); }, [](rt::ErrorRecord&) {}));
}

TEST_F(OfficeTest, BordersFollowTheAutomationIndexes) {
  KOR_SKIP_ON_WINDOWS();
  Value app, book;
  Value sheet = newSheet(app, book);
  Value range = autoGet(sheet, "Range", {Value("B2:C3")});
  // Indexes 7 to 10 give the outline of B2:C3 the weight -4138.
  for (int i : {7, 8, 9, 10}) autoSet(autoGet(range, "Borders", {Value(i)}), "Weight", Value(-4138));
  // Index 11 sets weight 2 on the edge between the two columns, as the checks on B2's right and
  // C3's left show.
  autoSet(autoGet(range, "Borders", {Value(11)}), "Weight", Value(2));
  std::shared_ptr<Workbook> wb = workbookOf(sheet);
  std::shared_ptr<Sheet> s = sheetOf(sheet);
  // Each cell holds an index into the workbook's format table, so these checks read the format the
  // cell ended up with.
  auto fmt = [&](int r, int c) { return wb->formats[s->cell(r, c)->format]; };
  EXPECT_EQ(fmt(2, 2).borders[kLeft].weight, -4138);
  EXPECT_EQ(fmt(2, 2).borders[kTop].weight, -4138);
  EXPECT_EQ(fmt(2, 2).borders[kRight].weight, 2);  // inside vertical
  EXPECT_EQ(fmt(2, 2).borders[kBottom].lineStyle, -4142);  // no inside horizontal asked
  EXPECT_EQ(fmt(3, 3).borders[kRight].weight, -4138);
  EXPECT_EQ(fmt(3, 3).borders[kBottom].weight, -4138);
  EXPECT_EQ(fmt(3, 3).borders[kLeft].weight, 2);
}

TEST_F(OfficeTest, SortingTablesAndSizes) {
  KOR_SKIP_ON_WINDOWS();
  Value app, book;
  Value sheet = newSheet(app, book);
  const char* names[] = {"Carlos", "ana", "Bruno"};
  int ages[] = {30, 25, 30};
  for (int i = 0; i < 3; ++i) {
    autoSet(cell(sheet, i + 1, 1), "Value", Value(ages[i]));
    autoSet(cell(sheet, i + 1, 2), "Value", Value(names[i]));
  }
  Value sort = autoGet(sheet, "Sort");
  autoGet(autoGet(sort, "SortFields"), "Clear");
  // Each key is added as a one-cell range that names its column: A first, then B.
  autoGet(autoGet(sort, "SortFields"), "Add", {autoGet(sheet, "Range", {Value("A1")})});
  autoGet(autoGet(sheet, "Sort"), "SortFields");
  // The second key is added through a Sort object fetched again, yet Apply on the first object
  // still sorts by both keys; the tie between Bruno and Carlos, both 30, needs the second key.
  autoGet(autoGet(autoGet(sheet, "Sort"), "SortFields"), "Add", {autoGet(sheet, "Range", {Value("B1")})});
  autoGet(sort, "SetRange", {autoGet(sheet, "Range", {Value("A1:B3")})});
  // Row 1 takes part in the sort: "ana", aged 25, ends up there, so no header row was kept out.
  autoSet(sort, "Header", Value(2));
  autoGet(sort, "Apply");
  EXPECT_EQ(autoGet(cell(sheet, 1, 2), "Value").string(), "ana");
  EXPECT_EQ(autoGet(cell(sheet, 2, 2), "Value").string(), "Bruno");
  EXPECT_EQ(autoGet(cell(sheet, 3, 2), "Value").string(), "Carlos");

  Value list = autoGet(autoGet(sheet, "ListObjects"), "Add",
                       {Value(1), autoGet(sheet, "Range", {Value("A1:B3")}), Value(), Value(1)});
  autoSet(list, "Name", Value("Dados1"));
  autoSet(autoGet(sheet, "ListObjects", {Value("Dados1")}), "TableStyle", Value("TableStyleLight9"));
  // The table is looked up by the name just given, and the style lands on the sheet's first table.
  EXPECT_EQ(sheetOf(sheet)->tables.at(0).style, "TableStyleLight9");

  autoSet(autoGet(sheet, "Columns", {Value("A:B")}), "ColumnWidth", Value::number(20, 0));
  autoGet(autoGet(autoGet(sheet, "Columns", {Value("B")}), "EntireColumn"), "AutoFit");
  // columnWidths is indexed by column number; A keeps the width of 20, and AutoFit resizes only B.
  EXPECT_EQ(sheetOf(sheet)->columnWidths.at(1), 20);
  EXPECT_NEAR(sheetOf(sheet)->columnWidths.at(2), 7.5, 0.01);  // "Carlos" + margin
}

// Saved by the application and read back by the library's own reader.
TEST_F(OfficeTest, SavedWorkbookReadsBack) {
  KOR_SKIP_ON_WINDOWS();
  Value app, book;
  Value sheet = newSheet(app, book);
  autoSet(cell(sheet, 1, 1), "Value", Value("Descri\xE7\xE3o"));  // Windows-1252
  autoSet(cell(sheet, 2, 1), "Value", Value::number(98765.4321, 4));
  autoSet(cell(sheet, 3, 1), "Value", Value::ymd(2024, 2, 29));
  autoSet(cell(sheet, 4, 1), "Value", Value::ymd(1890, 5, 1));  // before the format's first day
  autoSet(cell(sheet, 5, 1), "Value", Value("=A2*2"));
  // "0012" must stay text and not turn into the number 12.
  autoSet(cell(sheet, 6, 1), "Value", Value("0012"));
  autoGet(book, "SaveAs", {Value("saida.xlsx")});
  ASSERT_TRUE(plat::fileExists("saida.xlsx"));

  ReadResult r = readWorkbookFile("saida.xlsx");
  ASSERT_TRUE(r.workbook) << r.error;
  const Sheet& s = *r.workbook->sheets.at(0);
  EXPECT_EQ(s.cell(1, 1)->value.string(), "Descri\xE7\xE3o");
  EXPECT_DOUBLE_EQ(s.cell(2, 1)->value.num(), 98765.4321);
  // The date is stored as a number with a date format, so its text comes back only through that
  // format.
  EXPECT_EQ(displayText(s.cell(3, 1)->value, r.workbook->formats[s.cell(3, 1)->format].numberFormat), "29/02/2024");
  // The date before the format's first day comes back as dd/mm/yyyy text.
  EXPECT_EQ(s.cell(4, 1)->value.string(), "01/05/1890");
  EXPECT_DOUBLE_EQ(s.cell(5, 1)->value.num(), 98765.4321 * 2);  // the formula's value is in the file
  EXPECT_EQ(s.extraOf(*s.cell(5, 1))->formula, "=A2*2");
  EXPECT_EQ(s.cell(6, 1)->value.string(), "0012");
}

// LibreOffice, when installed, opens what the library writes and shows the
// same values.
TEST_F(OfficeTest, LibreOfficeReadsTheWrittenWorkbook) {
  KOR_SKIP_ON_WINDOWS();
  std::string soffice = kor::testing::findLibreOffice();
  // The test is skipped, not failed, when no soffice is found.
  if (soffice.empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed: the workbook is not read back by LibreOffice";
  Value app, book;
  Value sheet = newSheet(app, book);
  autoSet(cell(sheet, 1, 1), "Value", Value("Pre\xE7o"));
  autoSet(cell(sheet, 1, 2), "Value", Value::number(1.5, 2));
  autoSet(cell(sheet, 2, 2), "Value", Value::number(2.25, 2));
  autoSet(cell(sheet, 3, 2), "Value", Value("=SOMA(B1:B2)"));
  autoGet(book, "SaveAs", {Value(dir() + "/lo.xlsx")});
  kor::testing::LibreOfficeText r = kor::testing::libreOfficeToCsv(soffice, dir() + "/lo.xlsx", dir() + "/lo");
  ASSERT_TRUE(r.ok()) << r.error;
  // LibreOffice's CSV uses semicolons and a decimal dot; 3.75 is its result for 1.5 + 2.25, and
  // rows 2 and 3 begin with an empty column A.
  EXPECT_EQ(r.csv, "Pre\xC3\xA7o;1.5\n;2.25\n;3.75\n");
}

// An OpenDocument sheet: repeated cells and rows, several paragraphs, the
// value types, and the empty rows repeated to the sheet's end.
TEST_F(OfficeTest, OpenDocumentSheetsRead) {
  write("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
  write("content.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content><office:body><office:spreadsheet>"
        "<table:table table:name=\"Dados\">"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>A&amp;B</text:p>"
        "<text:p>ação</text:p></table:table-cell><table:table-cell table:number-columns-repeated=\"2\" "
        "office:value-type=\"float\" office:value=\"2.5\"><text:p>2,5</text:p></table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-02-29\"/><table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048571\"><table:table-cell/></table:table-row>"
        "</table:table></office:spreadsheet></office:body></office:document-content>");
  ASSERT_TRUE(plat::writeZip("p.ods", {{"mimetype", "mimetype"}, {"content.xml", "content.xml"}}).ok());
  ReadResult r = readWorkbookFile("p.ods");
  ASSERT_TRUE(r.workbook) << r.error;
  const Sheet& s = *r.workbook->sheets.at(0);
  EXPECT_EQ(s.name, "Dados");
  // The cell's two paragraphs are joined with a newline, and &amp; is decoded.
  EXPECT_EQ(s.cell(1, 1)->value.string(), "A&B\na\xE7\xE3o");
  // The float cell is repeated twice, so it fills B1 and C1, and column 3 holds 2.5.
  EXPECT_EQ(s.cell(1, 3)->value.num(), 2.5);
  // Row 3 is the second copy of the row repeated twice.
  EXPECT_EQ(s.cell(3, 1)->value.julian(), julianFromYmd(2024, 2, 29));
  EXPECT_TRUE(s.cell(3, 2)->value.log());
  // The repeated rows at the end hold only empty cells, so the used range still ends at row 3.
  EXPECT_EQ(s.used().row2, 3);
}

TEST_F(OfficeTest, DamagedFilesAreRefusedWithAReason) {
  KOR_SKIP_ON_WINDOWS();
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"not a spreadsheet at all", "Arquivo n"},
      {"PK\x03\x04 truncated", "danificada"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e", 31),
       "senha"},
  };
  for (const Case& c : cases) {
    ReadResult r = readWorkbookBytes(c.bytes, "x.xlsx");
    EXPECT_FALSE(r.workbook);
    // Each case must be refused, with an error text containing its fragment.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
  // A real workbook cut short.
  Value app, book;
  Value sheet = newSheet(app, book);
  autoSet(cell(sheet, 1, 1), "Value", Value("x"));
  autoGet(book, "SaveAs", {Value("inteira.xlsx")});
  std::string whole = read("inteira.xlsx");
  // Half of a real saved file is refused too, with any nonempty reason.
  ReadResult cut = readWorkbookBytes(whole.substr(0, whole.size() / 2), "x.xlsx");
  EXPECT_FALSE(cut.workbook);
  EXPECT_FALSE(cut.error.empty());
}

}  // namespace
}  // namespace kor::office
