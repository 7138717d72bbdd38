// clasupd's command line read into a CommandLine.
#include "app/options.h"

#include <cctype>

#include "values/cp850.h"

namespace kor::app {

namespace {

// A count of seconds: digits only, at most a day.
bool secondsOf(const std::string& text, int64_t& millis) {
  // Five digits at most keeps std::stoll far from overflow; "86400" gives 86400000 ms, while
  // "86401" or "100000" is refused.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  int64_t s = std::stoll(text);
  if (s > 86400) return false;
  millis = s * 1000;
  return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  bool tariffSeen = false;
  // The loop stops at the first error, so later arguments are not read once one is wrong.
  for (size_t i = 0; i < args.size() && c.error.empty(); ++i) {
    const std::string& a = args[i];
    // A value-taking option as the last argument has no value and becomes an error.
    const bool hasValue = i + 1 < args.size();
    if (a == "--verificar") {
      c.action = CommandLine::Action::Verify;
    } else if (a == "--previa") {
      c.action = CommandLine::Action::Preview;
    } else if (a == "--sim") {
      c.yes = true;
    } else if (a == "--pasta") {
      if (!hasValue || args[i + 1].empty()) c.error = "--pasta pede o nome de uma pasta";
      else c.folder = args[++i];
    } else if (a == "--espera") {
      if (!hasValue || !secondsOf(args[i + 1], c.waitMillis))
        c.error = "--espera pede um número de segundos (0 a 86400)"_cp;
      else ++i;
    } else if (!tariffSeen) {
      // Only the first unmatched argument is kept as the tariff; any later one, even an unknown
      // "--x", is ignored.
      c.tariff = a;
      tariffSeen = true;
    }
  }
  // Checked after the loop, so "--sim --previa" and "--previa --sim" are refused alike.
  if (c.error.empty() && c.action != CommandLine::Action::Update && c.yes)
    c.error = "--sim vale só para a atualização"_cp;
  return c;
}

}  // namespace kor::app
