// The spreadsheet routines over the library's own application: a worksheet
// read into a temporary table, cells written and formatted, the failure
// paths when the application is not available.
#include "office/spreadsheet.h"

#include <gtest/gtest.h>

#include "office/automation.h"
#include "office/excelapp.h"
#include "office/tests/fixture.h"
#include "os/automation.h"
#include "platform/zip.h"
#include "expr/expr.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "testing/libreoffice.h"
#include "values/cp850.h"

namespace kor::office {
namespace {

using kor::testing::ScriptedUser;

class Spreadsheet : public OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    // Skips after the base setup, so TearDown still finds installed modules.
    KOR_SKIP_ON_WINDOWS();
  }
  // A workbook written through the routines: rows of texts from row 1.
  void writeBook(const std::string& file, const std::vector<std::vector<Value>>& rows, int firstColumn = 1) {
    Value app, book, sheet;
    ASSERT_TRUE(NOVAPLANILHA(app, book, sheet));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].isNil())
          ASSERT_TRUE(XLSPUT(sheet, Value(static_cast<long long>(c) + firstColumn), static_cast<long long>(r + 1),
                             rows[r][c], Value()));
    ASSERT_TRUE(XLSSALVARCOMO(book, file));
  }
  std::vector<std::string> fieldNames() {
    std::vector<std::string> out;
    tables::WorkArea* a = tables::area();
    for (int i = 1; i <= a->fieldCount(); ++i) out.push_back(a->field(i)->name);
    return out;
  }
};

TEST_F(Spreadsheet, WorksheetIntoATemporaryTable) {
  ScriptedUser user;
  // Names come from the headers: a repeated "Nome" gets a digit, an empty header becomes COLUNA
  // plus its column number, and a long accented header loses accents and spaces and is cut to 10
  // characters.
  writeBook("lista.xlsx", {{Value("Nome"), Value("Nome"), Value(), Value(std::string("Descrição do produto"_cp))},
                           {Value("Ana"), Value("x"), Value("Nil"), Value::number(1.5, 2)},
                           {Value("Bia"), Value(std::string("ação"_cp)), Value("z"), Value::ymd(2024, 2, 29)}});
  Value alias = _XLSDBF("lista.xlsx", {}, {}, nullptr, 1, {});
  ASSERT_TRUE(alias.isText());
  ASSERT_FALSE(alias.str().empty());
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"NOME", "NOME1", "COLUNA3", "DESCRICAOD"}));
  Value cabec = rt::getVar("_CABECCSV");
  ASSERT_EQ(cabec.size(), 4u);
  // _CABECCSV keeps the full header as written, not the shortened field name.
  EXPECT_EQ(cabec.at(3).string(), std::string("Descrição do produto"_cp));
  tables::WorkArea* a = tables::area();
  // The header row is not a record, and the table is left on record 1.
  EXPECT_EQ(a->recCount(), 2u);
  EXPECT_EQ(a->recNo(), 1u);
  EXPECT_EQ(a->getField(1).string().substr(0, 3), "Ana");
  EXPECT_EQ(a->getField(3).string(), std::string(10, ' '));  // "Nil" is stored empty
  // A General number is stored as the sheet shows it, with a decimal comma.
  EXPECT_EQ(a->getField(4).string().substr(0, 4), "1,5 ");  // General: as the sheet shows it
  a->skip(1);
  EXPECT_EQ(a->getField(2).string().substr(0, 4), std::string("ação"_cp));
  // Dates come out as dd/mm/yyyy.
  EXPECT_EQ(a->getField(4).string().substr(0, 10), "29/02/2024");
}

// A workbook a program writes through the routines from its code page 850
// texts, opened by LibreOffice (when installed): every accent shows, and
// a text with the separator and quotes stays one cell.
TEST_F(Spreadsheet, LibreOfficeShowsTheAccentsOfASavedWorkbook) {
  ScriptedUser user;
  writeBook("acentos.xlsx", {{Value(std::string("Descrição"_cp)), Value(std::string("Ação; \"citação\""_cp))},
                             {Value(std::string("Preço à vista"_cp)), Value(std::string("ÇÃÕÉÊÍÓÚ"_cp))}});
  // Without LibreOffice: the package holds the texts in UTF-8, as its XML
  // says, for any reader.
  std::string package = read("acentos.xlsx"), strings;
  // Reads the shared strings from the package, up to 1 << 20 bytes.
  ASSERT_EQ(plat::zipMember(package, "xl/sharedStrings.xml", strings, 1 << 20), plat::ZipMemberFault::None);
  // These literals carry no _cp, so they are UTF-8 and match the package's XML.
  for (const char* t : {"Descrição", "Ação; ", "citação", "Preço à vista", "ÇÃÕÉÊÍÓÚ"})
    EXPECT_NE(strings.find(t), std::string::npos) << t << " not in " << strings;
  std::string soffice = kor::testing::findLibreOffice();
  if (soffice.empty())
    GTEST_SKIP() << "LibreOffice (soffice) is not installed: the workbook is not read back by LibreOffice";
  // The CSV conversion writes under dir()/lo.
  kor::testing::LibreOfficeText r = kor::testing::libreOfficeToCsv(soffice, dir() + "/acentos.xlsx", dir() + "/lo");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(kor::testing::csvRows(r.csv), (std::vector<std::vector<std::string>>{
                                              {"Descrição", "Ação; \"citação\""}, {"Preço à vista", "ÇÃÕÉÊÍÓÚ"}}))
      << r.csv;
}

TEST_F(Spreadsheet, ColumnsCountFromAAndLongHeadersMakeRoom) {
  ScriptedUser user;
  // The sheet is written from column C. Empty columns A and B still become COLUNA1 and COLUNA2.
  // The repeated 10-letter header swaps its last letter for the digit, and "x,y" loses the comma.
  writeBook("c.xlsx", {{Value("ABCDEFGHIJ"), Value("ABCDEFGHIJ"), Value("x,y")}, {Value("1"), Value("2"), Value("3")}},
            3);
  ASSERT_TRUE(_XLSDBF("c.xlsx", {}, {}, nullptr, 1, {}).isText());
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"COLUNA1", "COLUNA2", "ABCDEFGHIJ", "ABCDEFGHI1", "XY"}));
  Value rows;
  // Given a rows array, _XLSDBF fills it instead of a table and returns nil. Only the data row
  // goes in, indexed from 0, so at(2) is column C.
  EXPECT_TRUE(_XLSDBF("c.xlsx", {}, {}, &rows, 1, {}).isNil());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at(0).at(2).string(), "1");
}

// The bar is drawn every few hundred rows of the library's own sheets: a
// count that is no multiple of that still brings every row.
TEST_F(Spreadsheet, LongSheetReadWhole) {
  ScriptedUser user;
  std::vector<std::vector<Value>> rows{{Value("Codigo"), Value("Valor")}};
  // Values are r*0.5, so row 600 holds 300, stored without decimals.
  for (int r = 1; r <= 600; ++r) rows.push_back({Value("c" + std::to_string(r)), Value::number(r * 0.5, 1)});
  writeBook("longa.xlsx", rows);
  ASSERT_TRUE(_XLSDBF("longa.xlsx", {}, {}, nullptr, 1, {}).isText());
  tables::WorkArea* a = tables::area();
  ASSERT_EQ(a->recCount(), 600u);
  a->goTo(600);
  EXPECT_EQ(a->getField(1).string().substr(0, 5), "c600 ");
  EXPECT_EQ(a->getField(2).string().substr(0, 4), "300 ");
}

TEST_F(Spreadsheet, ApplicationNotAvailable) {
  ScriptedUser user;
  // The ProgID is read from EXCELAPPLICATION, so an unknown class takes the failure path.
  rt::assignVar("EXCELAPPLICATION", Value("Nada.Disso"));
  EXPECT_TRUE(EXCELNEW().isNil());
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].message.rfind(std::string("Erro! Excel não disponível ["_cp), 0), 0u);
  Value app, book, sheet;
  EXPECT_FALSE(NOVAPLANILHA(app, book, sheet));
  EXPECT_TRUE(_XLSDBF("x.xlsx", {}, {}, nullptr, 1, {}).isNil());
  // ABREMODELOEXCEL asks instead of repeating without end: Cancelar ends it.
  write("modelo.xlsx", "x");
  user.alerts.clear();
  user.answers = {0, 1, 0, 2};  // EXCELNEW's alert, Tentar novamente, EXCELNEW's alert, Cancelar
  EXPECT_FALSE(ABREMODELOEXCEL("modelo.xlsx", "", app, book, sheet));
  EXPECT_EQ(user.alerts.size(), 4u);
}

TEST_F(Spreadsheet, TemplateSavedUnderTheDestination) {
  ScriptedUser user;
  writeBook("modelo.xlsx", {{Value("Total")}});
  plat::makeDir("saida");
  // The destination already exists with other contents, and the template's save replaces it.
  write("saida/antiga.xlsx", "velha");
  Value app, book, sheet;
  ASSERT_TRUE(ABREMODELOEXCEL("modelo.xlsx", "saida/antiga.xlsx", app, book, sheet));
  ASSERT_TRUE(XLSPUT(sheet, Value("B"), 1, Value::number(3, 0), Value("calculado")));
  EXPECT_TRUE(XLSSALVARCOMO(book, "saida/antiga"));  // no extension: the application's (.xlsx)
  // Row 1, column B holds the 3 written above.
  ReadResult r = readWorkbookFile("saida/antiga.xlsx");
  ASSERT_TRUE(r.workbook) << r.error;
  EXPECT_EQ(r.workbook->sheets[0]->cell(1, 2)->value.num(), 3);
  EXPECT_TRUE(user.alerts.empty());
}

TEST_F(Spreadsheet, FormattingRoutinesByName) {
  ScriptedUser user;
  Value app, book, sheet;
  ASSERT_TRUE(NOVAPLANILHA(app, book, sheet));
  rt::assignVar("OAS", sheet);
  expr::evalText("XLSPUT(OAS, 1, 1, 1234.5)");
  // "numero" with 3 decimals gives the format "#.##0,000", and 1234.5 then reads "1.234,500".
  rt::callRoutine("XLSFORMATARCELULA", {sheet, Value("A1"), Value("numero"), Value(3)});
  EXPECT_EQ(autoGet(autoGet(sheet, "Range", {Value("A1")}), "NumberFormat").string(), "#.##0,000");
  EXPECT_EQ(autoGet(autoGet(sheet, "Range", {Value("A1")}), "Text").string(), "1.234,500");
  rt::callRoutine("XLSCOLORIR", {sheet, Value("A1"), Value(255), Value::logical(true)});
  // The colour is kept in the fill of the cell's format.
  EXPECT_EQ(workbookOf(sheet)->formats[sheetOf(sheet)->cell(1, 1)->format].fillColor, 255);
  rt::callRoutine("PLANDRAWBOX", {Value("A1:B2")});
  EXPECT_EQ(workbookOf(sheet)->formats[sheetOf(sheet)->cell(2, 2)->format].borders[kBottom].lineStyle, 1);
  // A1 holds the only value, yet both counts are 2 after the box over A1:B2.
  EXPECT_EQ(rt::callRoutine("TOTALCOLUNAS", {sheet}).integer(), 2);
  EXPECT_EQ(rt::callRoutine("TOTALLINHAS", {sheet}).integer(), 2);
  // The range can also be given as {column, row, column, row}. The first table on the sheet is
  // named Dados1.
  rt::callRoutine("XLSAPLICAESTILO", {sheet, Value::array({Value(1), Value(1), Value(2), Value(2)})});
  EXPECT_EQ(sheetOf(sheet)->tables.at(0).name, "Dados1");
  EXPECT_EQ(sheetOf(sheet)->tables.at(0).style, "TableStyleMedium2");
}

TEST_F(Spreadsheet, ExtensionByVersion) {
  struct Case {
    const char* version;
    const char* ext;
  } cases[] = {{"11.0", ".xls"}, {"16.0", ".xlsx"}, {"9.0", ".xls"}, {"", ".xlsx"}};
  for (const Case& c : cases) {
    // The version read is remembered across calls, so each case starts from a reset.
    resetSpreadsheets();
    auto cls = std::make_shared<ClassDef>();
    cls->name = "APP";
    // An object of class APP whose VERSION member is the case's text. Versions 9.0 and 11.0 give
    // ".xls", while 16.0 and an empty version give ".xlsx". forceOld always gives ".xls".
    Value app = makeObject(cls, {{"VERSION", Value(c.version)}});
    EXPECT_EQ(EXTENSAOPLAN(app), c.ext) << c.version;
    EXPECT_EQ(EXTENSAOPLAN(app, true), ".xls");
  }
}

}  // namespace
}  // namespace kor::office
