// The support console's tests: the sample product folder, korsup's module
// installed, and the console run on the headless backend with a scripted
// operator answering its screens.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/korsup/support.h"
#include "app/tests/fixture.h"
#include "testing/tmux.h"

namespace kor::korsup::testing {

class KorsupTest : public app::testing::AppTest {
 protected:
  using Answer = app::testing::Operator::Answer;

  void SetUp() override {
    AppTest::SetUp();
    startup::installProgram({&module()});
    makeSampleHere();
  }
  // korsup's MAIN answered by `answers`; its exit code.
  int runConsole(std::vector<Answer> answers) {
    auto op = std::make_unique<app::testing::Operator>(std::move(answers));
    oper = op.get();
    con::setBackend(std::move(op));
    return startup::runApplication([] { MAIN(); });
  }
  // The same, where a run that throws or leaves answers unused fails the
  // test (-1 for a run that threw).
  int runConsoleToTheEnd(std::vector<Answer> answers) {
    int code = -1;
    try {
      code = runConsole(std::move(answers));
    } catch (...) {
      ADD_FAILURE() << oper->stuck() << "\nanswers left " << oper->answersLeft();
    }
    EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
    return code;
  }

  // A shell in session "t" of a real terminal, ready for commands.
  static bool openShell(kor::testing::Tmux& term) {
    term.newSession("t", "'env TERM=tmux-256color PS1=\"$ \" sh'");
    return term.waitFor("t", "$", 10000);
  }
#ifdef KORSUP_EXE
  // The real korsup started in that shell on the product folder, the
  // folder confirmed, and `shown` (a title of the bar) on the screen.
  bool startKorsup(kor::testing::Tmux& term, const std::string& shown) {
    term.run("send-keys -t t 'cd " + dir + " && WINDIR=" + file("WINDOWS") + " " + KORSUP_EXE + "; echo EXIT=$?' Enter");
    if (!term.waitFor("t", "Confirme a pasta", 20000)) return false;
    term.keys("t", "Enter");
    return term.waitFor("t", shown, 20000);
  }
#endif
};

}  // namespace kor::korsup::testing
