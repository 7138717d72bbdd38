// The value routines' screen hooks and their defaults.
#include "values/hooks.h"

#include <cstdio>

namespace kor::values {

// A function-local static gives one hook set, built on first use; every routine here, the tests
// and the module's probes read this same object.
ConsoleHooks& consoleHooks() {
  static ConsoleHooks h;
  return h;
}

void resetConsoleHooks() { consoleHooks() = ConsoleHooks{}; }

void writeLine(std::string_view line) {
  auto& h = consoleHooks();
  if (h.writeLine) {
    h.writeLine(line);
    return;
  }
  // With no writeLine hook, the newline goes before the text, and the flush makes it appear at
  // once.
  std::fputc('\n', stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void writeAt(int row, int col, std::string_view text) {
  auto& h = consoleHooks();
  // Without its hook, writeAt does nothing, and so does progress.
  if (h.writeAt) h.writeAt(row, col, text);
}

void progress(int64_t done, int64_t total) {
  auto& h = consoleHooks();
  if (h.progress) h.progress(done, total);
}

}  // namespace kor::values
