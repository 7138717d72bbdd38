// The printing module's table: its routines, the hooks it connects and its
// reset. Each piece of the module declares its routines in its own file and
// is added to the list below.
#include "printing/module.h"

namespace kor::printing {

const rt::Module& module() {
  static const rt::Module m{
      "printing",
      {},
      {},
      {},
      {},
  };
  return m;
}

}  // namespace kor::printing
