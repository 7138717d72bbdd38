// korsup, the support console: the library's run around its MAIN; with the
// argument "/COMPACTA" (as _ZIPMAIL's quiet "#TUDO" starts it, hidden) the
// standard set of the current folder compressed without a screen instead.
#include <string>
#include <vector>

#include "app/korsup/support.h"
#include "os/compress.h"
#include "startup/program.h"

int main(int argc, char** argv) {
  using namespace kor;
  startup::installProgram({&korsup::module()});
  os::setTakesCompressArgument(true);
  if (korsup::compressRequested(std::vector<std::string>(argv + 1, argv + argc))) {
    int code = 1;
    // No console is taken: the copy runs unseen, nobody answers it.
    int exit = startup::runApplication([&code] { code = korsup::compressAndEnd(); }, false);
    return exit != 0 ? exit : code;
  }
  return startup::runApplication([] { korsup::MAIN(); });
}
