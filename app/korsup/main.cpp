// korsup, the support console: the library's run around its MAIN.
#include "app/korsup/support.h"
#include "startup/program.h"

int main() {
  using namespace kor;
  startup::installProgram({&korsup::module()});
  return startup::runApplication([] { korsup::MAIN(); });
}
