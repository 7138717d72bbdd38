// clasupd-scripted: the whole update run (start-up, MAIN, shut-down) in this
// process on a headless console, answered by scripted keys, with the clock
// fixed, so that runs on different systems can be compared byte for byte
// (scripts/compare-sample-run.sh runs it on Linux and under Wine).
//
//   clasupd-scripted [--windir FOLDER] [--at MILLIS] [--answer TEXT=KEY]... [source]
//     --windir FOLDER    the Windows folder (where KORVO.INI is) for this run
//     --at MILLIS        the run's wall clock starts at this instant (ms since
//                        1970 UTC) and moves only when the run waits
//                        (default 1714990830000, 2024-05-06 10:20:30 UTC)
//     --answer TEXT=KEY  press key code KEY once the screen shows TEXT, in
//                        the order given (default: Enter at "Confirme a
//                        pasta", then Enter at "Atualizado!")
// Runs in the current folder; without --windir the Windows folder is the
// environment's, as for clasupd.
// A wait that no answer is due for gets the close request, so the run ends
// instead of hanging. Prints the screen the run left; the exit code is the
// run's.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "app/update.h"
#include "app/writers.h"
#include "console/headless.h"
#include "console/keys.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "startup/program.h"

namespace {

using namespace kor;

// Presses each answer's key once the screen shows its text.
class ScriptedOperator : public con::HeadlessBackend {
 public:
  struct Answer {
    std::string text;
    int key;
  };
  explicit ScriptedOperator(std::deque<Answer> answers)
      : HeadlessBackend(WhenDone::CloseRequest), answers_(std::move(answers)) {}

  std::optional<con::InputEvent> readEvent(int64_t waitMs) override {
    if (!answers_.empty() && text().find(answers_.front().text) != std::string::npos) {
      con::InputEvent e;
      e.key = answers_.front().key;
      answers_.pop_front();
      return e;
    }
    return HeadlessBackend::readEvent(waitMs);
  }
  size_t left() const { return answers_.size(); }

 private:
  std::deque<Answer> answers_;
};

int usage() {
  std::fprintf(stderr, "usage: clasupd-scripted [--windir FOLDER] [--at MILLIS] [--answer TEXT=KEY]... [source]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t at = 1714990830000;
  std::deque<ScriptedOperator::Answer> answers;
  std::string source;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--windir" && i + 1 < argc) {
      plat::setEnv("WINDIR", argv[++i]);
    } else if (a == "--at" && i + 1 < argc) {
      at = std::atoll(argv[++i]);
    } else if (a == "--answer" && i + 1 < argc) {
      std::string s = argv[++i];
      size_t eq = s.rfind('=');
      if (eq == std::string::npos) return usage();
      answers.push_back({s.substr(0, eq), std::atoi(s.c_str() + eq + 1)});
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      source = a;
    }
  }
  if (answers.empty()) answers = {{"Confirme a pasta", con::key::Enter}, {"Atualizado!", con::key::Enter}};

  plat::VirtualClock clock(at);
  auto op = std::make_unique<ScriptedOperator>(std::move(answers));
  ScriptedOperator* oper = op.get();
  con::setBackend(std::move(op));
  startup::installProgram({&app::module()});
  int code = startup::runApplication([&] { app::MAIN(source); });
  std::printf("%s\n", oper->text().c_str());
  if (oper->left() > 0) std::fprintf(stderr, "clasupd-scripted: %zu answers were not given\n", oper->left());
  return code;
}
