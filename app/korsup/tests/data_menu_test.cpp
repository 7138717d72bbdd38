// The support console's "Dados" menu through a headless console: a small
// table exported to delimited text and to a spreadsheet and each file read
// back into a new table, the table copied to the clipboard, the product
// folder compressed and copied to the desktop (Alt+F5 and the menu), and a
// company looked up at a stand-in registry on loopback.
#include "app/korsup/data_menu.h"
#include "app/korsup/support.h"

#include <algorithm>
#include <filesystem>

#include "app/korsup/tests/fixture.h"
#include "app/tests/fixture.h"
#include "console/keys.h"
#include "os/compress.h"
#include "os/picker.h"
#include "platform/clipboard.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/zip.h"
#include "tables/tables.h"
#include "testing/child.h"
#include "testing/tmux.h"
#include "values/textform.h"

namespace kor::korsup {
namespace {

using app::testing::Operator;
using app::testing::readTable;
using con::key::Down;
using con::key::Enter;
using con::key::Esc;
using con::key::Right;

struct Person {
  std::string code, name;
  double value;
};
const std::vector<Person> kPeople = {{"A1", "ANA", 1.5}, {"B2", "BRUNO", 10}, {"C3", "CAIO", 200.25}};

class KorsupData : public testing::KorsupTest {
 protected:
  void SetUp() override {
    KorsupTest::SetUp();
    makeFixtureTable();
    os::useSystemDialogs(false);  // the console's pickers, also on Windows
  }
  void TearDown() override {
    os::useSystemDialogs(true);
    AppTest::TearDown();
  }
  // KSFIXT.DBF in the product folder: three people.
  void makeFixtureTable() {
    std::string path = product("KSFIXT.DBF");
    ASSERT_TRUE(tables::createTable(path, {{"CODIGO", 'C', 4, 0}, {"NOME", 'C', 12, 0}, {"VALOR", 'N', 8, 2}}));
    tables::OpenSpec s;
    s.file = path;
    s.alias = "KSFIXT";
    int n = tables::openTable(s);
    ASSERT_NE(n, 0);
    tables::WorkArea* a = tables::area(n);
    for (const Person& p : kPeople) {
      a->append();
      a->putField(1, Value(p.code));
      a->putField(2, Value(p.name));
      a->putField(3, Value::number(p.value, 2));
    }
    tables::closeArea(n);
  }
  int runConsole(std::vector<Operator::Answer> answers) { return runConsoleToTheEnd(std::move(answers)); }
  // From the folder's confirmation to "Dados" opened and one item chosen
  // by its hot letter.
  static std::vector<Operator::Answer> dataItem(int letter) {
    std::vector<Operator::Answer> a = {{"Confirme a pasta", Enter}};
    std::vector<BarMenu> menus = supportMenus();
    for (const BarMenu& m : menus) {
      if (m.title == "Dados") break;
      a.push_back({"Tabelas", Right});
    }
    a.push_back({"Dados", Enter});
    a.push_back({"Exportar tabela para CSV", letter});
    return a;
  }
  static void leave(std::vector<Operator::Answer>& a) {
    a.push_back({"Dados", Esc});
    a.push_back({"Encerrar o console", Enter});
  }
  // The open-file list's keys to the file `name` shown for `pattern`:
  // "..", the folders, then the matching files, each sorted.
  void pickFile(std::vector<Operator::Answer>& a, const std::string& title, const std::string& pattern,
                const std::string& name) {
    std::vector<std::string> folders, files;
    for (const plat::DirEntry& e : plat::listDir(product()))
      if (e.info.isDir && e.name[0] != '.') folders.push_back(e.name);
      else if (!e.info.isDir && plat::wildMatch(pattern, e.name)) files.push_back(e.name);
    if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);  // written by the run
    std::sort(files.begin(), files.end());
    size_t at = 1 + folders.size() + static_cast<size_t>(std::find(files.begin(), files.end(), name) - files.begin());
    for (size_t i = 0; i < at; ++i) a.push_back({title, Down});
    a.push_back({title, Enter});
  }
  // The Save As form's name replaced by `name`, then saved.
  static void saveAs(std::vector<Operator::Answer>& a, const std::string& name) {
    a.push_back({"Salvar como", con::key::ctrl('Y')});
    for (char c : name) a.push_back({"Salvar como", c});
    a.push_back({"Salvar como", Enter});
  }
  // The table's records as trimmed texts, field by field.
  static std::vector<std::vector<std::string>> textsOf(const std::string& file, const std::vector<std::string>& fields) {
    std::vector<std::vector<std::string>> out;
    for (auto& row : readTable(file).rows) {
      std::vector<std::string> r;
      for (const std::string& f : fields) r.push_back(std::string(alltrim(row.at(f).str())));
      out.push_back(r);
    }
    return out;
  }
};

// Exportar tabela para CSV, then Importar CSV para tabela: the text file
// written under the name typed, and a new table of the same records made
// from it.
TEST_F(KorsupData, ExportsATableToCsvAndReadsItBackIntoANewTable) {
  std::vector<Operator::Answer> a = dataItem('E');
  pickFile(a, "Tabela a exportar", "*.dbf", "KSFIXT.DBF");
  saveAs(a, "LISTA");
  a.push_back({"Tabela exportada para", Enter});
  a.push_back({"Dados", Enter});
  a.push_back({"Exportar tabela para CSV", 'I'});
  pickFile(a, "Arquivo a importar", "*.csv", "LISTA.csv");
  a.push_back({"Tabela criada:", Enter});
  leave(a);
  EXPECT_EQ(runConsole(a), 0);

  std::string csv = plat::readWholeFile(product("LISTA.csv")).value_or("<missing>");
  EXPECT_EQ(csv, "CODIGO;NOME;VALOR\r\nA1;ANA;1,50\r\nB2;BRUNO;10,00\r\nC3;CAIO;200,25\r\n");
  ASSERT_TRUE(plat::fileExists(product("LISTA.dbf")));
  std::vector<std::vector<std::string>> back = textsOf(product("LISTA.dbf"), {"CODIGO", "NOME", "VALOR"});
  ASSERT_EQ(back.size(), kPeople.size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i][0], kPeople[i].code);
    EXPECT_EQ(back[i][1], kPeople[i].name);
  }
}

// Exportar tabela para planilha, then Importar planilha para tabela: the
// workbook written, and read back into a table of the same texts.
TEST_F(KorsupData, ExportsATableToASpreadsheetAndReadsItBack) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows writes workbooks through Excel, which is not reached yet";
#endif
  std::vector<Operator::Answer> a = dataItem('P');
  pickFile(a, "Tabela a exportar", "*.dbf", "KSFIXT.DBF");
  saveAs(a, "PLANO");
  a.push_back({"Planilha gravada em", Enter});
  a.push_back({"Dados", Enter});
  a.push_back({"Exportar tabela para CSV", 'L'});
  pickFile(a, "Planilha a importar", "*.xlsx", "PLANO.xlsx");
  a.push_back({"Tabela criada:", Enter});
  leave(a);
  EXPECT_EQ(runConsole(a), 0);

  ASSERT_TRUE(plat::fileExists(product("PLANO.xlsx")));
  ASSERT_TRUE(plat::fileExists(product("PLANO.dbf")));
  std::vector<std::vector<std::string>> back = textsOf(product("PLANO.dbf"), {"CODIGO", "NOME", "VALOR"});
  ASSERT_EQ(back.size(), kPeople.size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i][0], kPeople[i].code);
    EXPECT_EQ(back[i][1], kPeople[i].name);
    EXPECT_EQ(back[i][2], (std::vector<std::string>{"1,5", "10", "200,25"}[i]));  // the cells' number texts
  }
}

// An import over a table of the same name asks first; "Não" keeps it.
TEST_F(KorsupData, ImportDoesNotReplaceATableWithoutAsking) {
  ASSERT_EQ(plat::writeWholeFile(product("KSFIXT.csv"), "CODIGO;NOME\r\nZ9;OUTRO\r\n"), 0);
  std::vector<Operator::Answer> a = dataItem('I');
  pickFile(a, "Arquivo a importar", "*.csv", "KSFIXT.csv");
  a.push_back({"existe. Substituir?", Right});
  a.push_back({"existe. Substituir?", Enter});
  leave(a);
  EXPECT_EQ(runConsole(a), 0);
  EXPECT_EQ(readTable(product("KSFIXT.DBF")).rows.size(), kPeople.size());
}

// Copiar tabela para a área de transferência: tab-separated lines.
TEST_F(KorsupData, CopiesATableToTheClipboard) {
  plat::ClipboardScope scope;
  std::string put;
  plat::clipboardOps().setText = [&](const std::string& t) {
    put = t;
    return plat::ClipboardResult{true, {}, {}};
  };
  std::vector<Operator::Answer> a = dataItem('T');
  pickFile(a, "Tabela a copiar", "*.dbf", "KSFIXT.DBF");
  a.push_back({"Tabela copiada", Enter});
  leave(a);
  EXPECT_EQ(runConsole(a), 0);
  EXPECT_EQ(put, "CODIGO\tNOME\tVALOR\t\r\nA1  \tANA         \t1,50\r\nB2  \tBRUNO       \t10,00\r\n"
                 "C3  \tCAIO        \t200,25\r\n");
}

// Compactar e enviar (Alt+F5 on the bar, as the control file binds it, and
// the menu item): the confirmation, the archive made and copied to the
// desktop.
class KorsupZip : public KorsupData {
 protected:
  void SetUp() override {
    KorsupData::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "the desktop folder is pointed at through the XDG settings";
#endif
    desktop = file("Mesa");
    plat::makeDirs(desktop);
    plat::makeDirs(file("cfg"));
    ASSERT_EQ(plat::writeWholeFile(file("cfg/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + desktop + "\"\n"), 0);
    saved = plat::getEnv("XDG_CONFIG_HOME");
    plat::setEnv("XDG_CONFIG_HOME", file("cfg"));
  }
  void TearDown() override {
    if (saved) plat::setEnv("XDG_CONFIG_HOME", *saved);
    else plat::unsetEnv("XDG_CONFIG_HOME");
    KorsupData::TearDown();
  }
  // The masks typed in the window "Compactar e enviar", Esc, the
  // confirmation and the desktop copy; the names in the archive.
  std::vector<std::string> compress(std::vector<Operator::Answer> a, const std::string& masks) {
    for (char c : masks) a.push_back({"Compactar e enviar", c});
    a.push_back({"arquivo(s) na lista", Esc});
    a.push_back({"Confirma a compactação dos arquivos ?"_cp.data(), Enter});
    a.push_back({"Copiar para area de trabalho", Enter});
    leave(a);
    EXPECT_EQ(runConsole(a), 0);
    std::string copy = "COMP" + os::datePassword() + ".zip";
    EXPECT_TRUE(plat::fileExists(desktop + "/" + copy));
    std::vector<std::string> names;
    for (auto& e : plat::listZip(desktop + "/" + copy)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string desktop;
  std::optional<std::string> saved;
};

// Alt+F5 on the bar, "#TUDO": the standard set (tables of six-letter
// names, .INI, .SYS, .LOG) with the fixture table among them.
TEST_F(KorsupZip, AltF5CompressesTheStandardSetAndCopiesItToTheDesktop) {
  std::vector<std::string> names =
      compress({{"Confirme a pasta", Enter}, {"Tabelas", con::key::altFn(5)}}, "#tudo\r");
  EXPECT_NE(std::find(names.begin(), names.end(), "KSFIXT.DBF"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "RICLAS.DBF"), names.end());
  std::string window;
  for (const std::string& s : oper->seen())
    if (s.find("arquivo(s) na lista") != std::string::npos) window = s;
  EXPECT_NE(window.find(std::to_string(names.size()) + " arquivo(s) na lista, "), std::string::npos) << window;
}

// The menu item, two masks typed (upper-cased as typed): only their files.
TEST_F(KorsupZip, TheMenuItemCompressesTheMasksTyped) {
  ASSERT_EQ(plat::writeWholeFile(product("NOTA.TXT"), "nota"), 0);
  EXPECT_EQ(compress(dataItem('N'), "ksfixt.dbf\rnota.txt\r"), (std::vector<std::string>{"KSFIXT.DBF", "NOTA.TXT"}));
}

// Ctrl held with Alt+F5 (the quiet mode), "#TUDO" typed: korsup's own
// executable is started again, hidden, with "/COMPACTA" (seen at the
// platform's process start) and the action ends here, nothing compressed;
// a start that fails is written to ERRO.LOG and said.
class KorsupQuietZip : public KorsupZip {
 protected:
  void SetUp() override {
    KorsupZip::SetUp();
    os::setTakesCompressArgument(true);
    saved = plat::processOps();
    plat::processOps().startHidden = [this](const std::string& program, const std::vector<std::string>& args) {
      started.emplace_back(program, args);
      return startAnswer;
    };
  }
  void TearDown() override {
    plat::processOps() = saved;
    os::setTakesCompressArgument(false);
    KorsupZip::TearDown();
  }
  std::vector<Operator::Answer> quietTudo() {
    std::vector<Operator::Answer> a = {{"Confirme a pasta", Enter}, {"Tabelas", con::key::altFn(5)}};
    for (char c : std::string("#tudo\r")) a.push_back({"Arquivo.:", c});
    return a;
  }
  plat::ProcessOps saved;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  int64_t startAnswer = 4242;
};

TEST_F(KorsupQuietZip, TudoStartsTheProgramAgainWithTheCompressArgument) {
  std::vector<Operator::Answer> a = quietTudo();
  leave(a);
  EXPECT_EQ(runConsoleToTheEnd(a, 4), 0);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, plat::executablePath());
  EXPECT_EQ(started[0].second, std::vector<std::string>{"/COMPACTA"});
  EXPECT_FALSE(plat::fileExists(product("COMPACTA.LOG")));
  EXPECT_TRUE(plat::listDir(desktop).empty());
  EXPECT_FALSE(plat::fileExists(product("ERRO.LOG")));
}

TEST_F(KorsupQuietZip, AStartThatFailsIsLoggedAndSaid) {
  startAnswer = -1;
  std::vector<Operator::Answer> a = quietTudo();
  a.push_back({"insuficiente", Enter});
  leave(a);
  EXPECT_EQ(runConsoleToTheEnd(a, 4), 0);
  ASSERT_EQ(started.size(), 1u);
  std::string log = plat::readWholeFile(product("ERRO.LOG")).value_or("");
  EXPECT_NE(log.find("Erro 8-"), std::string::npos) << log;
  EXPECT_NE(log.find("Executando: " + plat::executablePath() + " acao: 1 window: 0"), std::string::npos) << log;
  EXPECT_FALSE(plat::fileExists(product("COMPACTA.LOG")));
}

#ifdef KORSUP_EXE
// The real korsup started with /COMPACTA in the product folder, as the
// restart starts it: no screen, the standard set in a ZIP with the day's
// password (opened by unzip), COMPACTA.LOG's lines, the Desktop copy.
TEST_F(KorsupZip, KorsupWithTheCompressArgumentMakesTheArchiveAndEnds) {
  if (plat::findProgram("unzip").empty()) GTEST_SKIP() << "unzip is not installed";
  plat::makeDirs(file("tmp"));
  plat::changeDir(product());
  int64_t pid = plat::startProcess(KORSUP_EXE, {"/compacta"}, {{"TEMP", file("tmp")}});
  plat::changeDir(dir);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(plat::waitProcess(pid, 120000).value_or(-1), 0);

  // A temporary name's extension: ".ZIP", kept by the copies.
  std::string copy = desktop + "/COMP" + os::datePassword() + ".ZIP";
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_TRUE(std::filesystem::exists(product("COMP" + os::datePassword() + ".ZIP")));
  std::string log = plat::readWholeFile(product("COMPACTA.LOG")).value_or("");
  EXPECT_NE(log.find("Executado compactacao"), std::string::npos) << log;
  size_t entries = plat::listZip(copy).size();
  EXPECT_NE(log.find("1/" + std::to_string(entries) + " "), std::string::npos) << log;
  EXPECT_NE(log.find("RICLAS.DBF"), std::string::npos) << log;
  int64_t unzip = plat::startProcess("unzip", {"-qq", "-P", os::datePassword(), copy, "-d", file("x")});
  ASSERT_EQ(plat::waitProcess(unzip, 60000).value_or(-1), 0);
  EXPECT_EQ(plat::readWholeFile(file("x/RICLAS.DBF")), plat::readWholeFile(product("RICLAS.DBF")));
  EXPECT_EQ(plat::readWholeFile(file("x/RICLA9.DBF")), plat::readWholeFile(product("RICLA9.DBF")));
}
#endif

// Consultar CNPJ against a stand-in registry on loopback (the web tests'
// server, stopped by its pid): the answer's keys and values in a list.
class KorsupCnpj : public KorsupData {
 protected:
  void SetUp() override {
    KorsupData::SetUp();
    std::string portFile = file("web.port");
    pid = plat::startProcess("/usr/bin/python3", {KOR_OS_TEST_DIR "/webserver.py", portFile});
    if (pid <= 0 || !kor::testing::waitForFile(portFile, 30000)) GTEST_SKIP() << "python3 did not start the server";
    port = plat::readWholeFile(portFile).value_or("");
  }
  void TearDown() override {
    if (pid > 0) {
      plat::killProcess(pid);
      plat::waitProcess(pid, 10000);
    }
    KorsupData::TearDown();
  }
  int64_t pid = 0;
  std::string port;
};

TEST_F(KorsupCnpj, ShowsTheRegistrysAnswer) {
  ASSERT_EQ(plat::writeWholeFile(product("WSKORVO.SYS"), "PROXY=2\r\nCNPJ_SERVICO=http://127.0.0.1:" + port + "\r\n"), 0);
  std::vector<Operator::Answer> a = dataItem('C');
  for (char c : std::string("12345678000195")) a.push_back({"CNPJ:", c});
  a.push_back({"EMPRESA EXEMPLO LTDA", Esc});
  leave(a);
  EXPECT_EQ(runConsole(a), 0);
  std::string shown;
  for (const std::string& s : oper->seen())
    if (s.find("EMPRESA EXEMPLO LTDA") != std::string::npos) shown = s;
  EXPECT_NE(shown.find(" CNPJ 12345678000195 "), std::string::npos) << shown;
  EXPECT_NE(shown.find("nome: EMPRESA EXEMPLO LTDA"), std::string::npos) << shown;
  EXPECT_NE(shown.find("atividade_principal: 62.01-5-01 - Desenvolvimento de programas"), std::string::npos) << shown;
}

// A registry that does not answer is said, not shown as an empty company.
TEST_F(KorsupCnpj, NoAnswerIsSaid) {
  ASSERT_EQ(plat::writeWholeFile(product("WSKORVO.SYS"),
                                 "PROXY=2\r\nCNPJ_SERVICO=http://127.0.0.1:" + port + "/missing\r\n"), 0);
  std::vector<Operator::Answer> a = dataItem('C');
  for (char c : std::string("12345678000195")) a.push_back({"CNPJ:", c});
  a.push_back({"Sem resposta da consulta do CNPJ 12345678000195", Enter});
  leave(a);
  EXPECT_EQ(runConsole(a), 0);
}

// A CNPJ cut short is said and nothing is asked of the registry.
TEST_F(KorsupCnpj, AShortCnpjIsRefused) {
  ASSERT_EQ(plat::writeWholeFile(product("WSKORVO.SYS"), "PROXY=2\r\nCNPJ_SERVICO=http://127.0.0.1:1\r\n"), 0);
  std::vector<Operator::Answer> a = dataItem('C');
  for (char c : std::string("1234567800\r")) a.push_back({"CNPJ:", c});
  a.push_back({"O CNPJ tem 14 dígitos."_cp.data(), Enter});
  leave(a);
  EXPECT_EQ(runConsole(a), 0);
}

#ifdef KORSUP_EXE
// The delimited-text export in a real terminal: korsup in a tmux pane, the
// fixture table chosen in the open-file list, the file named in Save As.
TEST_F(KorsupData, TerminalExportsATableToCsv) {
  kor::testing::Tmux term{"korsup"};
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  std::vector<Operator::Answer> keys;
  pickFile(keys, "", "*.dbf", "KSFIXT.DBF");
  size_t downs = keys.size() - 1;
  size_t rights = 0;
  for (const BarMenu& m : supportMenus()) {
    if (m.title == "Dados") break;
    ++rights;
  }
  ASSERT_TRUE(openShell(term));
  ASSERT_TRUE(startKorsup(term, "Tabelas")) << term.pane("t");
  for (size_t i = 0; i < rights; ++i) term.keys("t", "Right");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "Exportar tabela para CSV", 10000)) << term.pane("t");
  term.keys("t", "e");
  ASSERT_TRUE(term.waitFor("t", "Tabela a exportar", 10000)) << term.pane("t");
  for (size_t i = 0; i < downs; ++i) term.keys("t", "Down");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "Salvar como", 10000)) << term.pane("t");
  term.keys("t", "C-y");
  term.keys("t", "'TERMINAL'");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "Tabela exportada para", 10000)) << term.pane("t");
  term.keys("t", "Enter");
  term.keys("t", "Escape");
  ASSERT_TRUE(term.waitFor("t", "Encerrar o console", 10000)) << term.pane("t");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 10000)) << term.pane("t");
  std::string csv = plat::readWholeFile(product("TERMINAL.csv")).value_or("<missing>");
  EXPECT_EQ(csv, "CODIGO;NOME;VALOR\r\nA1;ANA;1,50\r\nB2;BRUNO;10,00\r\nC3;CAIO;200,25\r\n");
}
#endif

}  // namespace
}  // namespace kor::korsup
