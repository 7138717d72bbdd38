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
  // korsup's MAIN answered by `answers` (the keyboard's shift state held
  // at `shiftState` throughout); its exit code.
  int runConsole(std::vector<Answer> answers, int shiftState = 0) {
    auto op = std::make_unique<app::testing::Operator>(std::move(answers));
    op->setShiftState(shiftState);
    oper = op.get();
    con::setBackend(std::move(op));
    return startup::runApplication([] { MAIN(); });
  }
  // The same, where a run that throws or leaves answers unused fails the
  // test (-1 for a run that threw).
  int runConsoleToTheEnd(std::vector<Answer> answers, int shiftState = 0) {
    int code = -1;
    try {
      code = runConsole(std::move(answers), shiftState);
    } catch (...) {
      ADD_FAILURE() << oper->stuck() << "\nanswers left " << oper->answersLeft();
    }
    EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
    return code;
  }

  // A shell in a session of a real terminal ("t" unless named), ready for
  // commands.
  static bool openShell(kor::testing::Tmux& term, const std::string& session = "t") {
    term.newSession(session, "'env TERM=tmux-256color PS1=\"$ \" sh'");
    return term.waitFor(session, "$", 10000);
  }
#ifdef KORSUP_EXE
  // The real korsup started in that shell on the product folder, the
  // folder confirmed, and `shown` (a title of the bar) on the screen.
  bool startKorsup(kor::testing::Tmux& term, const std::string& shown, const std::string& session = "t") {
    term.run("send-keys -t " + session + " 'cd " + dir + " && WINDIR=" + file("WINDOWS") + " " + KORSUP_EXE +
             "; echo EXIT=$?' Enter");
    if (!term.waitFor(session, "Confirme a pasta", 20000)) return false;
    term.keys(session, "Enter");
    return term.waitFor(session, shown, 20000);
  }
#endif
};

}  // namespace kor::korsup::testing
