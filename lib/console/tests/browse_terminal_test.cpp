// The browse grid and the memo editor in a real terminal (tmux): a table of
// 100,000 records paged with keys and clicked with the mouse, the terminal
// shrunk to 60 x 20 and grown back while the grid is open, and the shell's
// screen and modes given back at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/tmux.h"

namespace kor::con {
namespace {

using kor::testing::commandOutput;

class BrowseTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!term.available()) GTEST_SKIP() << "tmux is not installed";
    dir = ::testing::TempDir() + "/korbrowse" + std::to_string(getpid());
    commandOutput("mkdir -p " + dir);
    term.newSession("t", "'env TERM=tmux-256color PS1=\"$ \" sh'");
    waitFor("$", 5000);
  }
  void TearDown() override { commandOutput("rm -rf " + dir); }
  std::string tmux(const std::string& args) { return term.run(args); }
  std::string pane() { return term.pane("t"); }
  bool waitFor(const std::string& text, int ms) { return term.waitFor("t", text, ms); }
  std::string file(const std::string& name) {
    std::ifstream f(dir + "/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  kor::testing::Tmux term{"korbrowse"};
  std::string dir;
};

TEST_F(BrowseTmuxTest, PagesClicksSurvivesAResizeAndGivesTheTerminalBack) {
  tmux("send-keys -t t 'stty -g > " + dir + "/stty.before; echo ANTES' Enter");
  ASSERT_TRUE(waitFor("ANTES", 5000));
  tmux(std::string("send-keys -t t '") + KOR_BROWSE_DEMO + " " + dir + " " + dir + "/answer 100000; stty -g > " + dir +
       "/stty.after; echo FIM$((1+1))' Enter");
  // The demo first writes and indexes its 100,000 records: minutes in a
  // sanitizer build on a loaded machine.
  ASSERT_TRUE(waitFor("00000017", 300000)) << pane();
  std::string shown = pane();
  EXPECT_NE(shown.find(" CODE     │ NAME"), std::string::npos) << shown;
  EXPECT_NE(shown.find("│ Dobro"), std::string::npos) << shown;
  EXPECT_NE(shown.find("─────┬─────"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" 00000001 │ Registro 1 "), std::string::npos) << shown;
  EXPECT_NE(shown.find("1.50 │         3,00"), std::string::npos) << shown;

  tmux("send-keys -t t PageDown");
  ASSERT_TRUE(waitFor("00000034", 10000)) << pane();
  EXPECT_EQ(pane().find("00000017"), std::string::npos);
  // A left click on the third data row (screen row 7, 0-based), as an SGR
  // mouse report: press and release.
  tmux("send-keys -t t -H 1b 5b 3c 30 3b 32 31 3b 38 4d 1b 5b 3c 30 3b 32 31 3b 38 6d");
  // (No wait: the keys that follow are read after it, in order.)

  // Shrunk while the grid is open, then grown back.
  tmux("resize-window -t t -x 60 -y 20");
  ASSERT_TRUE(kor::testing::Tmux::waitUntil(
      [&] { return tmux("display -p -t t '#{window_width}x#{window_height}'") == "60x20\n"; }, 5000));
  tmux("send-keys -t t Down");
  tmux("resize-window -t t -x 80 -y 25");
  ASSERT_TRUE(waitFor("00000034", 10000)) << pane();
  ASSERT_TRUE(kor::testing::Tmux::waitUntil([&] { return pane().find("31.50 │        63,00") != std::string::npos; }, 10000))
      << pane();
  shown = pane();
  EXPECT_NE(shown.find(" Consulta de registros"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" 00000018 │ Registro 18 "), std::string::npos) << shown;
  EXPECT_NE(shown.find("27.00 │        54,00"), std::string::npos) << shown;

  tmux("send-keys -t t Escape");
  ASSERT_TRUE(waitFor("FIM2", 10000)) << pane();
  EXPECT_EQ(file("answer"), "21\n");
  std::string after = pane();
  EXPECT_NE(after.find("ANTES"), std::string::npos) << after;
  EXPECT_EQ(after.find("Registro"), std::string::npos) << after;
  EXPECT_FALSE(file("stty.before").empty());
  EXPECT_EQ(file("stty.after"), file("stty.before"));
}

TEST_F(BrowseTmuxTest, TheMemoEditorWrapsTypingAndSavesWithCtrlW) {
  tmux(std::string("send-keys -t t '") + KOR_BROWSE_DEMO + " " + dir + " " + dir +
       "/answer 0 memo; echo FIM$((1+1))' Enter");
  ASSERT_TRUE(waitFor("Texto inicial do memorando", 10000)) << pane();
  tmux("send-keys -t t End ' com uma frase longa que passa da largura'");
  ASSERT_TRUE(waitFor("passa da largura", 10000)) << pane();
  tmux("send-keys -t t C-w");
  ASSERT_TRUE(waitFor("FIM2", 10000)) << pane();
  EXPECT_EQ(file("answer"), "saved:Texto inicial do memorando com uma frase longa que passa da largura\n");
}

}  // namespace
}  // namespace kor::con
