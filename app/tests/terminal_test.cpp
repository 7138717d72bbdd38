// The real program in a real terminal: clasupd started in a tmux pane on
// the sample, driven with keys, its screens captured; then the tables read
// back and compared with the model of the rules.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/tests/fixture.h"
#include "app/tests/model.h"
#include "testing/tmux.h"

namespace kor::app::testing {
namespace {

namespace fs = std::filesystem;

class Terminal : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    if (!term.available()) GTEST_SKIP() << "tmux is not installed";
    term.newSession("t", "'env TERM=tmux-256color PS1=\"$ \" sh'");
    ASSERT_TRUE(waitFor("$", 5000));
  }
  std::string tmux(const std::string& args) { return term.run(args); }
  std::string pane() { return term.pane("t"); }
  bool waitFor(const std::string& text, int ms) {
    if (term.waitFor("t", text, ms)) return true;
    ADD_FAILURE() << "the pane never showed \"" << text << "\":\n" << pane();
    return false;
  }
  // Starts clasupd in the pane, in the scratch folder, with the Windows
  // folder pointed at the sample's; the shell prints its exit code after.
  // `runAs` goes before the program (a command that runs it as another user).
  void start(const std::string& argument = "", const std::string& runAs = "") {
    tmux("send-keys -t t 'cd " + dir + " && WINDIR=" + file("WINDOWS") + " " + runAs + CLASUPD_EXE + " " +
         argument + "; echo EXIT=$?' Enter");
  }
  kor::testing::Tmux term{"korapp"};
};

TEST_F(Terminal, AWholeRunOnTheSample) {
  rt::set(rt::Set::DateFormat, Value("dd/mm/yy"));
  makeSampleHere({.codes = 3000, .tariff = 3200, .audit = 100});
  TableRows riclasBefore = readTable(product("RICLAS.DBF"));
  TableRows tariff = readTable(file("GECEX269.DBF"));
  start();
  ASSERT_TRUE(waitFor("Confirme a pasta do VELTAR que deseja atualizar", 10000));
  std::string confirm = pane();
  EXPECT_NE(confirm.find("Ok    Selecionar outra    Cancelar"), std::string::npos) << confirm;
  EXPECT_NE(term.title("t").find("Utilitário de atualização"), std::string::npos);
  tmux("send-keys -t t Enter");
  // The bar: its caption names the code being read.
  bool sawBar = false;
  for (int waited = 0; waited < 20000 && !sawBar; waited += 10) {
    std::string p = pane();
    if (p.find("Lendo ") != std::string::npos) sawBar = true;
    if (p.find("Atualizado!") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(sawBar) << "the progress bar was never seen";
  ASSERT_TRUE(waitFor("Atualizado!", 30000));
  tmux("send-keys -t t Enter");
  ASSERT_TRUE(waitFor("EXIT=0", 10000));
  // The run's lines stay below the shell's screen.
  std::string after = pane();
  EXPECT_NE(after.find("Fazendo backup do RICLAS.DBF...\nAbrindo tabelas...\nImportando dados..."),
            std::string::npos)
      << after;

  std::string day = dtoc(DateTime{julianToday()});
  Expected e = model(riclasBefore, tariff, day);
  expectRiclas(readTable(product("RICLAS.DBF")), e);
  expectAudit(readTable(product("RICLA9.DBF")), 100, e, day);
  expectSound(product());
  ASSERT_TRUE(fs::exists(product("BK")));
  EXPECT_EQ(std::distance(fs::directory_iterator(product("BK")), fs::directory_iterator()), 1);
}

TEST_F(Terminal, EscAtTheConfirmationLeavesEverythingAsItWas) {
  makeSampleHere();
  std::string before = plat::readWholeFile(product("RICLAS.DBF")).value_or("");
  start();
  ASSERT_TRUE(waitFor("Confirme a pasta", 10000));
  tmux("send-keys -t t Escape");
  ASSERT_TRUE(waitFor("EXIT=0", 10000));
  EXPECT_EQ(plat::readWholeFile(product("RICLAS.DBF")).value_or(""), before);
  EXPECT_FALSE(fs::exists(product("BK")));
}

TEST_F(Terminal, WithoutTheSourceTheProgramSaysSoAndEnds) {
  makeSampleHere();
  start("nada");
  ASSERT_TRUE(waitFor("EXIT=0", 10000));
  std::string p = pane();
  std::erase(p, '\n');
  EXPECT_NE(p.find("Arquivo " + plat::absolutePath(file("NADA.DBF")) + " nao encontrado!"), std::string::npos)
      << pane();
}

TEST_F(Terminal, WithoutRiclasTheAlertNamesTheFolder) {
  makeSampleHere();
  fs::remove(product("RICLAS.DBF"));
  start();
  ASSERT_TRUE(waitFor("Confirme a pasta", 10000));
  tmux("send-keys -t t Enter");
  ASSERT_TRUE(waitFor("Arquivo de classificacao nao encontrado na pasta", 10000));
  tmux("send-keys -t t Enter");
  ASSERT_TRUE(waitFor("EXIT=0", 10000));
  EXPECT_FALSE(fs::exists(product("BK")));
}

// A product folder the user may only read (a share mounted read-only): the
// backup is skipped without a word, the first table cannot be opened for
// writing, the error handler names it and the access refused, the program
// ends with exit code 1 and nothing in the folder changes.
TEST_F(Terminal, AReadOnlyProductFolderEndsInTheErrorHandler) {
  makeSampleHere();
  std::string runAs;
  if (geteuid() == 0) {
    // The superuser writes anywhere: the program runs as nobody instead.
    if (!kor::testing::haveCommand("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    runAs = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  }
  std::vector<std::pair<std::string, std::string>> before;
  for (const auto& e : fs::directory_iterator(product())) {
    before.emplace_back(e.path().string(), plat::readWholeFile(e.path().string()).value_or(""));
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const auto readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(product(), readOnlyFolder);
  // The scratch and Windows folders stay writable: the program keeps its
  // presence file and its logs there.
  for (const std::string& d : {dir, file("WINDOWS")}) fs::permissions(d, fs::perms::all);
  start("", runAs);
  ASSERT_TRUE(waitFor("Confirme a pasta", 10000));
  tmux("send-keys -t t Enter");
  ASSERT_TRUE(waitFor("Erro de abertura", 10000));
  std::string alert = pane();
  EXPECT_NE(alert.find("RICLA9.DBF"), std::string::npos) << alert;
  EXPECT_NE(alert.find("Acesso negado"), std::string::npos) << alert;
  tmux("send-keys -t t Enter");
  ASSERT_TRUE(waitFor("Pressione qualquer tecla", 10000));
  tmux("send-keys -t t Enter");
  ASSERT_TRUE(waitFor("EXIT=1", 10000));
  fs::permissions(product(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_FALSE(fs::exists(product("BK")));
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(product())) {
    ++files;
    auto was = std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == e.path().string(); });
    ASSERT_NE(was, before.end()) << "a file appeared: " << e.path();
    EXPECT_EQ(plat::readWholeFile(e.path().string()).value_or(""), was->second) << e.path();
  }
  EXPECT_EQ(files, before.size());
  EXPECT_NE(plat::readWholeFile(file("ERRO.LOG")).value_or("").find("RICLA9.DBF"), std::string::npos);
}

// Without an operator, in a pipe: the real program with its standard output
// and error going into a pipe (no terminal on either), the folder and the
// confirmation given on the command line. It asks nothing, writes its
// progress as lines and a one-line summary, and ends with exit code 0.
class Pipe : public AppTest {};

TEST_F(Pipe, AnUnattendedRunWritesItsProgressAsLines) {
  makeSampleHere();
  const std::string script = file("run.sh");
  ASSERT_EQ(plat::writeWholeFile(script, "cd '" + dir + "' && { WINDIR='" + file("WINDOWS") + "' '" + CLASUPD_EXE +
                                               "' --pasta '" + product() + "' --sim --espera 30 2>&1 </dev/null; " +
                                               "echo CODE=$?; } | cat > '" + file("out.txt") + "'\n"),
            0);
  ASSERT_EQ(plat::runShell("sh '" + script + "'"), 0);
  std::string out = plat::readWholeFile(file("out.txt")).value_or("");
  std::vector<std::string> lines;
  for (size_t at = 0, next; at < out.size(); at = next + 1) {
    next = out.find('\n', at);
    if (next == std::string::npos) next = out.size();
    lines.push_back(out.substr(at, next - at));
  }
  ASSERT_GE(lines.size(), 6u) << out;
  EXPECT_EQ(lines[0], "Fazendo backup do RICLAS.DBF...") << out;
  EXPECT_EQ(lines[1], "Abrindo tabelas...");
  EXPECT_EQ(lines[2], "Importando dados...");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Importando: 32 de 320 (10%)"), lines.end()) << out;
  EXPECT_EQ(lines[lines.size() - 2].rfind("Atualizado: 320 registros lidos, ", 0), 0u) << out;
  EXPECT_NE(lines[lines.size() - 2].find("alterações auditadas"), std::string::npos) << out;  // UTF-8 on the way out
  EXPECT_EQ(lines.back(), "CODE=0");
  EXPECT_GT(readTable(product("RICLA9.DBF")).rows.size(), static_cast<size_t>(sample.audit));
}

// The preview in a pipe: no screen, the summary and the changes as lines,
// nothing written.
TEST_F(Pipe, APreviewWithoutATerminalWritesLines) {
  makeSampleHere();
  const std::string riclas = plat::readWholeFile(product("RICLAS.DBF")).value_or("");
  const std::string script = file("preview.sh");
  ASSERT_EQ(plat::writeWholeFile(script, "cd '" + dir + "' && { WINDIR='" + file("WINDOWS") + "' '" + CLASUPD_EXE +
                                             "' --previa --pasta '" + product() + "' </dev/null; echo CODE=$?; } | cat > '" +
                                             file("out.txt") + "'\n"),
            0);
  ASSERT_EQ(plat::runShell("sh '" + script + "'"), 0);
  std::string out = plat::readWholeFile(file("out.txt")).value_or("");
  EXPECT_EQ(out.rfind("NCM na tabela de origem: ", 0), 0u) << out;
  EXPECT_NE(out.find("\nCODE=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find(";S\n"), std::string::npos) << out;  // an audited change
  EXPECT_EQ(plat::readWholeFile(product("RICLAS.DBF")).value_or("x"), riclas);
}

}  // namespace
}  // namespace kor::app::testing
