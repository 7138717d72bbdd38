// Typed lines on the Windows console: the console's own line input already
// edits the line and keeps its history, so the line is read as typed; the
// console window is drawn through its own handle whatever the standard
// output is, so nothing needs pointing at it.
#include "platform/lineedit.h"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace kor::plat {

bool inputIsInteractive() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  return in != INVALID_HANDLE_VALUE && in != nullptr && GetFileType(in) == FILE_TYPE_CHAR;
}

bool readEditedLine(std::string_view prompt, std::string& line) {
  std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  std::fflush(stdout);
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int standardOutputToTerminal() { return -1; }
void restoreStandardOutput(int) {}

}  // namespace kor::plat
