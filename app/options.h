// clasupd's command line: the tariff table and the options of the runs
// without an operator (--pasta, --sim, --espera), of the audit-trail check
// (--verificar) and of the preview (--previa). Without options the run is
// the attended update, the first argument naming the tariff.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kor::app {

struct CommandLine {
  enum class Action { Update, Verify, Preview };
  Action action = Action::Update;
  std::string tariff;       // "" for the default
  std::string folder;       // --pasta FOLDER; "" for KORVO.INI's
  bool yes = false;         // --sim: no dialogue, the confirmation answered yes
  int64_t waitMillis = -1;  // --espera SECONDS; -1 for no limit
  std::string error;        // what is wrong with the line ("" when nothing)
};

// The arguments after the program's name. Only the options named above are
// options; any other argument is the tariff (the first one) as before.
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace kor::app
