// korexpr as support staff use it: expressions on the command line and on
// the standard input, a folder to run in, and widgets on a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "testing/child.h"
#include "testing/tmux.h"

namespace {

using kor::testing::commandOutput;
using kor::testing::ScratchDir;

// Runs a shell command line of the test's own around korexpr and gives its
// output and errors with the exit code on a last line "EXIT=n".
std::string korexpr(const std::string& args) {
  return commandOutput(std::string(KOREXPR_EXE) + " " + args + " 2>&1; echo EXIT=$?");
}

struct Case {
  const char* args;
  const char* output;  // what the output holds
};

TEST(Korexpr, PrintsTheResultOrTheError) {
  const Case cases[] = {
      {"-e '1+1'", "2\nEXIT=0\n"},
      {"-e 'UPPER(\"ação\") + \"!\"'", "AÇÃO!\nEXIT=0\n"},
      {"-e 'X_TO_C(12.5)'", "12,5\nEXIT=0\n"},
      {"-e 'DTOC(CTOD(\"13/12/2026\"))'", "13/12/26\nEXIT=0\n"},
      {"-e 'NAOEXISTE(1)'", "Operação: NAOEXISTE\nSubsistema: BASE/1001\nCódigo: 12\nEXIT=1\n"},
      {"-e '1 +'", "Subsistema: BASE/1449\nCódigo: 7\nEXIT=1\n"},
      {"-e '\"a\" - 1'", "Código: 1\nEXIT=1\n"},
      {"-x", "uso: korexpr"},
  };
  for (const Case& c : cases) {
    std::string out = korexpr(c.args);
    EXPECT_NE(out.find(c.output), std::string::npos) << c.args << " gave:\n" << out;
  }
}

TEST(Korexpr, ReadsOneExpressionPerLineAndFailsWhenOneFailed) {
  std::string out = commandOutput(std::string("printf '1+1\\n\\n\"a\"+\"b\"\\nNADA()\\n3*3\\n' | ") + KOREXPR_EXE +
                                  " 2>&1; echo EXIT=$?");
  EXPECT_EQ(out.substr(0, 5), "2\nab\n") << out;
  EXPECT_NE(out.find("Operação: NADA"), std::string::npos) << out;
  EXPECT_NE(out.find("9\nEXIT=1\n"), std::string::npos) << out;
}

TEST(Korexpr, RunsInTheFolderItIsGiven) {
  ScratchDir dir("korexpr_folder");
  kor::plat::writeWholeFile(dir.file("A.TXT"), "x");
  EXPECT_EQ(korexpr("-C " + dir.path() + " -e 'EXISTFILE(\"A.TXT\")'"), "Verdadeiro\nEXIT=0\n");
  EXPECT_NE(korexpr("-C " + dir.path() + "/nada -e '1'").find("EXIT=2"), std::string::npos);
}

// On a terminal a widget called from the text draws there and reads its
// keys; the result is printed once the terminal is given back, on the
// terminal or into the file the output goes to.
TEST(Korexpr, AWidgetDrawsOnTheTerminal) {
  kor::testing::Tmux term("korexpr");
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir("korexpr_term");
  term.newSession("t", "'env TERM=tmux-256color PS1=\"$ \" sh'");
  ASSERT_TRUE(term.waitFor("t", "$", 30000));
  term.keys("t", "'cd " + dir.path() + " && " + KOREXPR_EXE + "; echo EXIT=$?' Enter");
  ASSERT_TRUE(term.waitFor("t", "\n>", 30000)) << term.pane("t");
  term.keys("t", "'ALERT(\"Continuar?\", {\"Sim\", \"Nao\"})' Enter");
  ASSERT_TRUE(term.waitFor("t", "Continuar?", 30000)) << term.pane("t");
  term.keys("t", "Right Enter");
  ASSERT_TRUE(term.waitFor("t", "\n2\n", 30000)) << term.pane("t");
  term.keys("t", "C-d");
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 30000)) << term.pane("t");

  term.keys("t", std::string("'") + KOREXPR_EXE + " -e \"ALERT(\\\"Gravar?\\\", {\\\"Sim\\\"})\" > out.txt; echo WRITTEN=$?' Enter");
  ASSERT_TRUE(term.waitFor("t", "Gravar?", 30000)) << term.pane("t");
  term.keys("t", "Enter");
  // A marker of its own: the first run's "EXIT=0" is still on the pane.
  ASSERT_TRUE(term.waitFor("t", "WRITTEN=0", 30000)) << term.pane("t");
  EXPECT_EQ(kor::plat::readWholeFile(dir.file("out.txt")).value_or(""), "1\n");
}

}  // namespace
