// kor_args_probe: a program that only tells how it was started. It writes its
// arguments, joined by "|" and ended by a line break, into a file named like
// itself with the extension ".args" ("explorer.exe" writes "explorer.args"
// beside it). Tests copy it under the name of a program the code under test
// starts (a tool, the file manager) and read what it was given.
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace kor;
  std::string self = plat::executablePath();
  size_t dot = self.find_last_of('.');
  size_t sep = self.find_last_of("/\\");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) self.resize(dot);
  std::string text;
  for (int i = 1; i < argc; ++i) text += (i > 1 ? "|" : "") + std::string(argv[i]);
  // Written whole at once (a temporary and a rename), so a reader never
  // sees half of it.
  return plat::writeWholeFile(self + ".args", text + "\n") == plat::kOk ? 0 : 1;
}
