// Runs without an operator (clasupd --pasta FOLDER --sim): the state such a
// run keeps, its progress lines, and the ways it ends where an attended run
// would wait for someone: an error, a missing file, a wait for a lock that
// outlasts --espera. Each of those writes its entry in ERRO.LOG and a line
// on standard error and ends the run with its exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kor::app {

// Exit codes of runs without an operator (0 is a run that completed).
inline constexpr int kExitError = 1;        // an error, a missing folder or table
inline constexpr int kExitWaitTimeout = 3;  // a wait for a lock outlasted --espera

struct Unattended {
  bool on = false;
  std::string folder;       // the product folder; "" takes KORVO.INI's
  int64_t waitMillis = -1;  // the longest wait for one lock; -1: no limit
  // Writes one progress line (CP850 text); empty: the run writes none.
  std::function<void(const std::string&)> line;
};
Unattended& unattended();
// Back to an attended run (the module's reset).
void resetUnattended();

// A progress line, when the run writes them.
void progressLine(const std::string& text);
// The line writer for standard error (UTF-8 text, one line each).
std::function<void(const std::string&)> standardErrorLines();

// Ends the run: `message` into ERRO.LOG and as a line, the tables closed,
// exit code `code`.
[[noreturn]] void endUnattended(const std::string& message, int code = kExitError);

// A round of a wait for a lock (every 3 s), `waited` milliseconds in: a
// line, or past waitMillis the end of the run (exit code 3). Nothing in an
// attended run.
void reportWait(const std::string& alias, int64_t waited);

// Makes the run answer for its operator: errors end it (their entry in
// ERRO.LOG, their message as a line, exit code 1) instead of asking; waits
// for locks write a line every round and end the run past waitMillis.
void takeOperatorsPlace();

}  // namespace kor::app
