// Typed lines on a Linux terminal: editline for the editing and history, and
// the controlling terminal (/dev/tty) put on the standard output while a
// program draws there.
#include "platform/lineedit.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kor::plat {

bool inputIsInteractive() { return ::isatty(0) == 1; }

bool readEditedLine(std::string_view prompt, std::string& line) {
  std::string p(prompt);
  char* got = ::readline(p.c_str());
  if (!got) return false;
  line = got;
  std::free(got);
  if (!line.empty()) ::add_history(line.c_str());
  return true;
}

int standardOutputToTerminal() {
  if (::isatty(1)) return -1;
  int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return -1;
  int saved = ::dup(1);
  if (saved < 0 || ::dup2(tty, 1) < 0) {
    if (saved >= 0) ::close(saved);
    ::close(tty);
    return -1;
  }
  ::close(tty);
  return saved;
}

void restoreStandardOutput(int token) {
  if (token < 0) return;
  ::dup2(token, 1);
  ::close(token);
}

}  // namespace kor::plat
