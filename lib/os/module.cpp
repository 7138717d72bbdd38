// The operating-system services' module table.
#include "os/module.h"

#include "os/paths.h"
#include "os/shell.h"

namespace kor::os {

const rt::Module& module() {
  static const rt::Module m{
      "os",
      rt::routinesOf(declarePathRoutines, declareShellRoutines),
      {},
      {},
      {},
  };
  return m;
}

}  // namespace kor::os
