// The selection widgets on a real terminal through korexpr: a terminal made
// smaller than the screen (60 x 20) while a widget is open shows what fits,
// and the widget goes on reading its keys and gives its result.
#include <gtest/gtest.h>

#include <string>

#include "testing/child.h"
#include "testing/tmux.h"

namespace {

using kor::testing::ScratchDir;

TEST(KorexprWidgets, AScreenResizedWhileAWidgetIsOpenDoesNotStopIt) {
  kor::testing::Tmux term("korwidg");
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir("korexpr_widgets");
  term.newSession("t", "'env TERM=tmux-256color PS1=\"$ \" sh'");
  ASSERT_TRUE(term.waitFor("t", "$", 30000));
  term.keys("t", "'cd " + dir.path() + " && " + KOREXPR_EXE + "; echo EXIT=$?' Enter");
  ASSERT_TRUE(term.waitFor("t", "\n>", 30000)) << term.pane("t");

  // Radio buttons: shrink the terminal, move, choose.
  term.keys("t", "'RADIO_BUTTON(5, 10, {\"Um\", \"Dois\", \"Tres\"})' Enter");
  ASSERT_TRUE(term.waitFor("t", "( ) Tres", 30000)) << term.pane("t");
  term.run("resize-window -t t -x 60 -y 20");
  term.keys("t", "Down Enter");
  ASSERT_TRUE(term.waitFor("t", "\n2\n", 30000)) << term.pane("t");

  // A drop-down list whose window lies below the smaller terminal's last row.
  term.keys("t", "'LIST_BOX({\"Alfa\", \"Beta\", \"Gama\"}, 22, 10)' Enter");
  // Its hint on the screen's last row lies beyond the terminal's 20 rows.
  ASSERT_TRUE(term.waitFor("t", "Alfa", 30000)) << term.pane("t");
  term.run("resize-window -t t -x 50 -y 12");
  term.keys("t", "Down Enter");
  ASSERT_TRUE(term.waitFor("t", "\nVerdadeiro\n", 30000)) << term.pane("t");

  // An input window, the terminal given its size back while it is open.
  term.keys("t", "'GET_WINDOW(\"Procura\", Space(20))' Enter");
  ASSERT_TRUE(term.waitFor("t", "Procura", 30000)) << term.pane("t");
  term.run("resize-window -t t -x 80 -y 25");
  term.keys("t", "'abc' Enter");
  ASSERT_TRUE(term.waitFor("t", "\nABC\n", 30000)) << term.pane("t");
  term.keys("t", "C-d");
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 30000)) << term.pane("t");
}

}  // namespace
