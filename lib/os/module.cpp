// The operating-system services' module table.
#include "os/module.h"

#include "os/shell.h"

namespace kor::os {

const rt::Module& module() {
  static const rt::Module m{
      "os",
      rt::routinesOf(declareShellRoutines),
      {},
      {},
      {},
  };
  return m;
}

}  // namespace kor::os
