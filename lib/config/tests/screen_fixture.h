// The configuration screens' tests: a scratch folder (errors/tests/
// fixture.h), the virtual clock, and a headless console watched by an
// operator who presses each answer's key once the screen shows its trigger
// text, when the program waits for a key. A read without limit that no
// answer is due for fails the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/headless.h"
#include "console/screen.h"
#include "errors/tests/fixture.h"
#include "platform/clock.h"

namespace kor::cfg::test {

class Operator : public con::HeadlessBackend {
 public:
  // The key pressed once the trigger shows; with an action, the action
  // runs instead (the program is then waiting for input) and the next
  // answer is looked at.
  struct Answer {
    std::string trigger;
    int key = 0;
    std::function<void()> action = nullptr;
  };
  void answer(std::vector<Answer> more) { answers_.insert(answers_.end(), more.begin(), more.end()); }

  std::optional<con::InputEvent> readEvent(int64_t waitMs) override {
    while (!answers_.empty() && answers_.front().action &&
           text().find(answers_.front().trigger) != std::string::npos) {
      std::function<void()> act = std::move(answers_.front().action);
      answers_.pop_front();
      act();
    }
    // Keys come only to reads that wait: a program dropping its typeahead
    // (a peek or a drain) must not swallow the answers meant for later.
    if (waitMs != 0 && !answers_.empty() && text().find(answers_.front().trigger) != std::string::npos) {
      con::InputEvent ev;
      ev.key = answers_.front().key;
      answers_.pop_front();
      seen_.push_back(text());
      return ev;
    }
    if (waitMs < 0) {
      stuck_ = text();
      throw con::ScriptExhausted();
    }
    return HeadlessBackend::readEvent(waitMs);
  }
  size_t answersLeft() const { return answers_.size(); }
  // The screens the operator answered, in order.
  const std::vector<std::string>& seen() const { return seen_; }
  bool sawText(const std::string& t) const {
    for (const std::string& s : seen_)
      if (s.find(t) != std::string::npos) return true;
    return false;
  }
  const std::string& stuck() const { return stuck_; }

 private:
  std::deque<Answer> answers_;
  std::vector<std::string> seen_;
  std::string stuck_;
};

class ScreenTest : public kor::testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    auto op = std::make_unique<Operator>();
    oper = op.get();
    con::setBackend(std::move(op));
  }
  void TearDown() override {
    con::setBackend(nullptr);
    FolderTest::TearDown();
  }
  // Fails with the screen the program was left waiting on.
  void expectAllAnswered() {
    EXPECT_EQ(oper->answersLeft(), 0u) << "stuck on:\n" << oper->stuck();
  }
  plat::VirtualClock clock;
  Operator* oper = nullptr;
};

}  // namespace kor::cfg::test
