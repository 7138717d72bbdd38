// The support console on the sample data, driven through a headless
// console by an operator: the folder confirmed, the menu bar, the audit
// history of a code in its grid, the field value and structure tools (by
// menu, Alt+B and Ctrl+B, and in a real terminal), the desktop notes, and
// leaving.
#include "app/korsup/support.h"

#include "app/korsup/report_menu.h"
#include "tables/tables.h"
#include "values/textform.h"

#include <algorithm>

#include "app/korsup/tests/fixture.h"
#include "app/tests/fixture.h"
#include "console/desktopnotes.h"
#include "console/menu.h"
#include "testing/tmux.h"
#include "values/textform.h"

namespace kor::korsup {
namespace {

using app::testing::Operator;
using app::testing::readTable;

class Korsup : public testing::KorsupTest {
 protected:
  // The code of the first audit record and how many records it has.
  std::pair<std::string, size_t> auditedCode() {
    app::testing::TableRows audit = readTable(product("RICLA9.DBF"));
    std::string code = audit.rows.at(0).at("NCM").string();
    size_t n = 0;
    for (auto& r : audit.rows) n += r.at("NCM").string() == code;
    return {code, n};
  }
};

TEST_F(Korsup, ShowsTheAuditHistoryOfACodeFromTheMenuBar) {
  auto [code, records] = auditedCode();
  std::vector<Operator::Answer> answers = {{"Confirme a pasta", con::key::Enter},
                                           {"Auditoria", con::key::Right},
                                           {"Auditoria", con::key::Enter},
                                           {"Histórico de um NCM"_cp.data(), con::key::Enter}};
  for (char c : code) answers.push_back({"Código NCM:"_cp.data(), c});
  // The grid (its heading row) is read-only: Del and Enter change nothing.
  for (int k : {con::key::Del, con::key::Enter, con::key::Esc}) answers.push_back({"\xB3 CAMPO", k});
  answers.push_back({"Tabelas", con::key::Esc});
  answers.push_back({"Encerrar o console", con::key::Enter});
  EXPECT_EQ(runConsoleToTheEnd(answers), 0) << oper->stuck();

  std::vector<std::string> lines = auditHistory(code);
  EXPECT_EQ(lines.size(), records);
  app::testing::TableRows after = readTable(product("RICLA9.DBF"));
  EXPECT_EQ(std::count(after.deleted.begin(), after.deleted.end(), true), 0);
  // The grid under the code's window, on the code's first audit record.
  std::string grid = oper->seen().at(4 + code.size());
  EXPECT_NE(grid.find(std::string("Histórico do NCM "_cp) + code), std::string::npos) << grid;
  app::testing::TableRows audit = readTable(product("RICLA9.DBF"));
  for (auto& r : audit.rows)
    if (r.at("NCM").string() == code) {
      EXPECT_NE(grid.find(std::string(rtrim(r.at("USUARIO").str()))), std::string::npos) << grid;
      break;
    }
}

TEST_F(Korsup, ItemsOfRoutinesTheProgramLacksAreDisabledAndTheMainScreenIsTheLibrarys) {
  std::vector<BarMenu> menus = supportMenus();
  bool browseOn = rt::routineExists("DB_EDIT");
  EXPECT_EQ(con::itemEnabled(menus[0].items.at(0)), browseOn);
  EXPECT_TRUE(con::itemEnabled(menus[1].items.at(0)));
  EXPECT_EQ(con::itemEnabled(menus[2].items.at(0)), rt::routineExists("CAMPOVALOR"));

  EXPECT_EQ(runConsole({{"Confirme a pasta", con::key::Enter},
                        {"Tabelas", con::key::Esc},
                        {"Encerrar o console", con::key::Enter}}),
            0);
  std::string main = oper->seen().at(1);
  EXPECT_NE(main.find(" Korvo - Console de Suporte "), std::string::npos);
  EXPECT_NE(main.find("Korvo Informática"_cp.data()), std::string::npos);
}

// Tabelas > Navegar e editar tabela: RICLAS in the order of its index, a
// cell edited in the grid and written to the table.
TEST_F(Korsup, BrowsesRiclasInItsIndexOrderAndEditsACell) {
  std::vector<std::string> tablesHere, indexesHere;
  for (const plat::DirEntry& e : plat::listDir(product(), "*.dbf")) tablesHere.push_back(e.name);
  for (const plat::DirEntry& e : plat::listDir(product(), "*.ntx")) indexesHere.push_back(e.name);
  std::sort(tablesHere.begin(), tablesHere.end());
  std::sort(indexesHere.begin(), indexesHere.end());
  auto table = std::find(tablesHere.begin(), tablesHere.end(), "RICLAS.DBF");
  auto index = std::find(indexesHere.begin(), indexesHere.end(), "RICLAS.ntx");
  ASSERT_NE(table, tablesHere.end());
  ASSERT_NE(index, indexesHere.end());

  std::vector<Operator::Answer> answers = {{"Confirme a pasta", con::key::Enter},
                                           {"Tabelas", con::key::Enter},
                                           {"Navegar e editar tabela", con::key::Enter}};
  for (auto i = tablesHere.begin(); i != table; ++i) answers.push_back({"RICLAS.DBF", con::key::Down});
  answers.push_back({"RICLAS.DBF", con::key::Enter});
  for (auto i = indexesHere.begin(); i <= index; ++i) answers.push_back({"(ordem natural)", con::key::Down});
  answers.push_back({"(ordem natural)", con::key::Enter});
  const std::string grid = "\xB3 EX ";  // the grid's heading row
  answers.push_back({grid, con::key::Right});
  answers.push_back({grid, con::key::Enter});
  answers.push_back({grid, '9'});
  answers.push_back({grid, '7'});
  answers.push_back({grid, con::key::Enter});
  answers.push_back({grid, con::key::Esc});
  answers.push_back({"Tabelas", con::key::Esc});
  answers.push_back({"Encerrar o console", con::key::Enter});
  EXPECT_EQ(runConsoleToTheEnd(answers), 0) << oper->stuck();

  app::testing::TableRows riclas = readTable(product("RICLAS.DBF"));
  const auto* first = &riclas.rows.at(0);
  for (const auto& r : riclas.rows)
    if (r.at("NCM").string() < first->at("NCM").string()) first = &r;
  EXPECT_EQ(first->at("EX").string().substr(0, 2), "97");
}

#ifdef KORSUP_EXE
// The same in a real terminal: korsup in a tmux pane on the sample, RICLAS
// browsed in its index order, a cell edited, the program left.
TEST_F(Korsup, TerminalBrowsesRiclasAndEditsACell) {
  kor::testing::Tmux term{"korsup"};
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(openShell(term));
  std::vector<std::string> tablesHere, indexesHere;
  for (const plat::DirEntry& e : plat::listDir(product(), "*.dbf")) tablesHere.push_back(e.name);
  for (const plat::DirEntry& e : plat::listDir(product(), "*.ntx")) indexesHere.push_back(e.name);
  std::sort(tablesHere.begin(), tablesHere.end());
  std::sort(indexesHere.begin(), indexesHere.end());
  long tableAt = std::find(tablesHere.begin(), tablesHere.end(), "RICLAS.DBF") - tablesHere.begin();
  long indexAt = std::find(indexesHere.begin(), indexesHere.end(), "RICLAS.ntx") - indexesHere.begin();
  ASSERT_LT(tableAt, static_cast<long>(tablesHere.size()));
  ASSERT_LT(indexAt, static_cast<long>(indexesHere.size()));

  ASSERT_TRUE(startKorsup(term, "Tabelas")) << term.pane("t");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "Navegar e editar tabela", 10000)) << term.pane("t");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "RICLAS.DBF", 10000)) << term.pane("t");
  for (long i = 0; i < tableAt; ++i) term.keys("t", "Down");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "(ordem natural)", 10000)) << term.pane("t");
  for (long i = 0; i <= indexAt; ++i) term.keys("t", "Down");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "\u2502 EX", 10000)) << term.pane("t");
  std::string grid = term.pane("t");
  term.keys("t", "Right");
  term.keys("t", "Enter");
  term.keys("t", "'97'");
  term.keys("t", "Enter");
  // Enter leaves the cell for the next one: the grid pans to DESCRICAO.
  ASSERT_TRUE(term.waitFor("t", "\u2502DESCRICAO", 10000)) << term.pane("t");
  term.keys("t", "Escape");
  ASSERT_TRUE(kor::testing::Tmux::waitUntil([&] { return term.pane("t").find("\u2502 EX") == std::string::npos; }, 10000))
      << term.pane("t");
  term.keys("t", "Escape");
  ASSERT_TRUE(term.waitFor("t", "Encerrar o console", 10000)) << term.pane("t");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 10000)) << term.pane("t");

  // The grid showed the codes in their index order; the first one got the value.
  app::testing::TableRows riclas = readTable(product("RICLAS.DBF"));
  const auto* first = &riclas.rows.at(0);
  for (const auto& r : riclas.rows)
    if (r.at("NCM").string() < first->at("NCM").string()) first = &r;
  EXPECT_NE(grid.find(first->at("NCM").string()), std::string::npos) << grid;
  EXPECT_EQ(first->at("EX").string().substr(0, 2), "97");
}
#endif

// The RICLAS record with the lowest code (the first in its index).
Value fieldOfFirst(const app::testing::TableRows& t, const std::string& field) {
  const auto* first = &t.rows.at(0);
  for (const auto& r : t.rows)
    if (r.at("NCM").string() < first->at("NCM").string()) first = &r;
  return first->at(field);
}

// Ferramentas > Valor de campo: UNIDADE of the first code set to "KG",
// ALTB.LOG written in the product folder.
TEST_F(Korsup, FieldValueToolFromTheToolsMenu) {
  std::string code = fieldOfFirst(readTable(product("RICLAS.DBF")), "NCM").string();
  const std::string window = " Arquivo.\xC4";
  std::vector<Operator::Answer> answers = {{"Confirme a pasta", con::key::Enter},
                                           {"Ferramentas", con::key::Right},
                                           {"Ferramentas", con::key::Right},
                                           {"Ferramentas", con::key::Enter},
                                           {"Valor de campo", con::key::Enter}};
  for (char c : std::string("RICLAS\r") + code + "UNIDADE\rKG") answers.push_back({window, c});
  answers.push_back({window, con::key::ctrl('Y')});  // the rest of the old value
  answers.push_back({window, con::key::Enter});
  answers.push_back({window, con::key::Esc});  // ends the pause after the write
  answers.push_back({"Tabelas", con::key::Esc});
  answers.push_back({"Encerrar o console", con::key::Enter});
  EXPECT_EQ(runConsoleToTheEnd(answers), 0) << oper->stuck();
  EXPECT_EQ(fieldOfFirst(readTable(product("RICLAS.DBF")), "UNIDADE").string(), "KG  ");
  std::string log = plat::readWholeFile(product("ALTB.LOG")).value_or("");
  EXPECT_NE(log.find("Registro: " + code + "\r\nCampo   : UNIDADE\r\nValor   : KG  \r\n"), std::string::npos) << log;
}

// Alt+B, bound by the main screen: the field value tool; Esc at its first
// question leaves it with nothing written.
TEST_F(Korsup, AltBOpensTheFieldValueTool) {
  std::vector<Operator::Answer> answers = {{"Confirme a pasta", con::key::Enter},
                                           {"Ferramentas", con::key::alt('B')},
                                           {" Arquivo.\xC4", con::key::Esc},
                                           {"Tabelas", con::key::Esc},
                                           {"Encerrar o console", con::key::Enter}};
  EXPECT_EQ(runConsoleToTheEnd(answers), 0) << oper->stuck();
  EXPECT_FALSE(plat::fileExists(product("ALTB.LOG")));
}

// Ctrl+B on the menu bar: the structure tool adds a field to RICLAS after
// the confirmation; the records and EDTCAMPO.LOG tell it.
TEST_F(Korsup, StructureToolByCtrlB) {
  size_t records = readTable(product("RICLAS.DBF")).rows.size();
  const std::string window = "Altera estrutura";
  std::vector<Operator::Answer> answers = {{"Confirme a pasta", con::key::Enter}, {"Ferramentas", con::key::ctrl('B')}};
  for (char c : std::string("RICLAS\rNOVO\rC12\r")) answers.push_back({window, c});
  answers.push_back({"Voce confirma a criação deste campo nesta tabela?"_cp.data(), con::key::Enter});
  answers.push_back({"Tabelas", con::key::Esc});
  answers.push_back({"Encerrar o console", con::key::Enter});
  EXPECT_EQ(runConsoleToTheEnd(answers), 0) << oper->stuck();
  app::testing::TableRows riclas = readTable(product("RICLAS.DBF"));
  EXPECT_EQ(riclas.rows.size(), records);
  ASSERT_TRUE(riclas.rows.at(0).count("NOVO"));
  EXPECT_EQ(riclas.rows.at(0).at("NOVO").string(), std::string(12, ' '));
  std::string log = plat::readWholeFile(product("EDTCAMPO.LOG")).value_or("");
  EXPECT_NE(log.find("RICLAS ==> C, 12, 0\r\n"), std::string::npos) << log;
}

#ifdef KORSUP_EXE
// The field value tool in a real terminal: chosen in the tools menu, a
// value typed, the table changed.
TEST_F(Korsup, TerminalFieldValueTool) {
  kor::testing::Tmux term{"korsup"};
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  std::string code = fieldOfFirst(readTable(product("RICLAS.DBF")), "NCM").string();
  ASSERT_TRUE(openShell(term));
  ASSERT_TRUE(startKorsup(term, "Ferramentas")) << term.pane("t");
  term.keys("t", "Right");
  term.keys("t", "Right");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "Valor de campo", 10000)) << term.pane("t");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "Arquivo.", 10000)) << term.pane("t");
  term.keys("t", "'RICLAS'");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "NCM", 10000)) << term.pane("t");  // the index's key
  term.keys("t", "'" + code + "'");  // fills the key field
  term.keys("t", "'UNIDADE'");
  term.keys("t", "Enter");
  term.keys("t", "'KG'");
  term.keys("t", "C-y");
  term.keys("t", "Enter");
  ASSERT_TRUE(kor::testing::Tmux::waitUntil([&] { return term.pane("t").find("Arquivo.") == std::string::npos; }, 10000))
      << term.pane("t");
  term.keys("t", "Escape");
  ASSERT_TRUE(term.waitFor("t", "Encerrar o console", 10000)) << term.pane("t");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 10000)) << term.pane("t");
  EXPECT_EQ(fieldOfFirst(readTable(product("RICLAS.DBF")), "UNIDADE").string(), "KG  ");
}
#endif

TEST_F(Korsup, CancellingTheFolderEndsAtOnce) {
  EXPECT_EQ(runConsole({{"Confirme a pasta", con::key::Esc}}), 0);
}

#ifdef KORSUP_EXE
// The real program in a tmux pane: the bar by a mouse click, the history by
// keys, leaving with the terminal given back.
TEST_F(Korsup, InARealTerminal) {
  kor::testing::Tmux term("korsup");
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  auto [code, records] = auditedCode();
  rt::set(rt::Set::Default, Value(product()));
  std::vector<std::string> lines = auditHistory(code);
  tables::closeAll();
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(openShell(term));
  term.run("send-keys -t t 'cd " + dir + " && WINDIR=" + file("WINDOWS") + " " + KORSUP_EXE + "; echo EXIT=$?' Enter");
  ASSERT_TRUE(term.waitFor("t", "Confirme a pasta", 20000)) << term.pane("t");
  term.run("send-keys -t t Enter");
  ASSERT_TRUE(term.waitFor("t", "Ferramentas", 20000)) << term.pane("t");
  // A left click on "Auditoria" (row 1, column 13), press and release.
  term.run("send-keys -t t -H 1b 5b 3c 30 3b 31 34 3b 32 4d 1b 5b 3c 30 3b 31 34 3b 32 6d");
  ASSERT_TRUE(term.waitFor("t", "Histórico de um NCM", 20000)) << term.pane("t");
  term.run("send-keys -t t Enter");
  ASSERT_TRUE(term.waitFor("t", "Código NCM:", 20000)) << term.pane("t");
  // The eighth digit fills the field and ends the form: no Enter after it.
  term.run("send-keys -t t '" + code + "'");
  ASSERT_TRUE(term.waitFor("t", "\u2502 CAMPO", 20000)) << term.pane("t");
  std::string shown = term.pane("t");
  EXPECT_NE(shown.find(code), std::string::npos) << shown;
  term.run("send-keys -t t Escape");
  term.run("send-keys -t t Escape");
  ASSERT_TRUE(term.waitFor("t", "Encerrar o console", 20000)) << term.pane("t");
  term.run("send-keys -t t Enter");
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 20000)) << term.pane("t");
  EXPECT_EQ(term.pane("t").find("Ferramentas"), std::string::npos);  // the shell's screen is back
}
// The printer chooser from the tools menu in a real terminal: a first run
// makes CONFIMP.DBF with the built-in definition, the chooser shows it, Esc
// chooses it and the program is left.
TEST_F(Korsup, TerminalOpensThePrinterChooser) {
  kor::testing::Tmux term("korsup");
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(openShell(term));
  ASSERT_TRUE(startKorsup(term, "Ferramentas")) << term.pane("t");
  term.keys("t", "Enter");
  term.keys("t", "Right");
  term.keys("t", "Right");
  ASSERT_TRUE(term.waitFor("t", "Impressoras...", 20000)) << term.pane("t");
  term.keys("t", "i");
  ASSERT_TRUE(term.waitFor("t", "PADRAO", 20000)) << term.pane("t");
  EXPECT_NE(term.pane("t").find("Impressoras"), std::string::npos);
  term.keys("t", "Escape");
  ASSERT_TRUE(term.waitFor("t", "Impressora definida : PADRAO em LPT1", 20000)) << term.pane("t");
  term.keys("t", "Escape");
  term.keys("t", "Escape");
  ASSERT_TRUE(term.waitFor("t", "Encerrar o console", 20000)) << term.pane("t");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 20000)) << term.pane("t");
  EXPECT_TRUE(plat::fileExists(product("CONFIMP.DBF")) || plat::fileExists(dir + "/CONFIMP.DBF"));
}
#endif

}  // namespace
}  // namespace kor::korsup

namespace kor::korsup {
namespace {

// Tabelas > Relatório de tabela...: the operator picks RICLAS, confirms the
// printer prompt, and the table's records reach the printer's file.
TEST_F(Korsup, PrintsATableFromTheMenuBar) {
  std::string out = file("rel.txt");
  rt::publicVar("DISPOSITIVO", Value(out));
  EXPECT_EQ(runConsoleToTheEnd({{"Confirme a pasta", con::key::Enter},
                                {"Tabelas", con::key::Enter},
                                {"Relatório de tabela"_cp.data(), con::key::Down},
                                {"Relatório de tabela"_cp.data(), con::key::Enter},
                                {"RICLA9.DBF", con::key::Down},
                                {"RICLAS.DBF", con::key::Enter},
                                {"Prepare a Impressora", con::key::Enter},
                                {"Tabelas", con::key::Esc},
                                {"Encerrar o console", con::key::Enter}}), 0) << oper->stuck();
  std::string printed = plat::readWholeFile(out).value_or("");
  EXPECT_NE(printed.find("Tabela RICLAS.DBF"), std::string::npos) << printed.substr(0, 400);
  EXPECT_NE(printed.find(" Korvo Informatica --"), std::string::npos);
  app::testing::TableRows riclas = readTable(product("RICLAS.DBF"));
  ASSERT_FALSE(riclas.rows.empty());
  std::string firstCode(alltrim(riclas.rows.front().begin()->second.str()));
  EXPECT_NE(printed.find(firstCode), std::string::npos) << firstCode;
}

// The list report's columns: one per field, side by side, the last one
// ending the line; 132 columns when 80 are too narrow; memo fields left out.
TEST_F(Korsup, ListReportColumnsOfATable) {
  ASSERT_TRUE(tables::createTable("COLS.DBF", {{"NOME", 'C', 30, 0}, {"OBS", 'M', 10, 0}, {"VALOR", 'N', 12, 2}}));
  int n = tables::ABREARQ(Value("COLS"));
  Value heading, detail;
  EXPECT_EQ(reportColumns(heading, detail), 80);
  ASSERT_EQ(detail.items().size(), 2u);
  EXPECT_EQ(detail.items()[0].items()[0].str(), "NOME");
  EXPECT_EQ(detail.items()[1].items()[1].integer(), 31);
  EXPECT_EQ(detail.items()[1].items()[2].integer(), 1);
  EXPECT_EQ(heading.items()[1].items()[0].str(), "VALOR");
  tables::closeArea(n);
  ASSERT_TRUE(tables::createTable("WIDE.DBF", {{"A", 'C', 60, 0}, {"B", 'C', 60, 0}, {"C", 'C', 60, 0}}));
  n = tables::ABREARQ(Value("WIDE"));
  EXPECT_EQ(reportColumns(heading, detail), 132);
  EXPECT_EQ(detail.items().size(), 2u) << "the third column does not fit";
  tables::closeArea(n);
}

}  // namespace
}  // namespace kor::korsup
