// The support console's tests: the sample product folder, korsup's module
// installed, and the console run on the headless backend with a scripted
// operator answering its screens.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/korsup/support.h"
#include "app/tests/fixture.h"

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
};

}  // namespace kor::korsup::testing
