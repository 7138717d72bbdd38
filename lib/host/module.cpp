// The host services' module table.
#include "host/module.h"

#include "host/identity.h"
#include "host/memofile.h"
#include "host/paths.h"
#include "host/ui.h"

namespace kor::host {

// The table is built on the first call and the same one is returned after it; each hook is a
// function, so it reports the state when asked, not when the table was built.
const rt::Module& module() {
  static const rt::Module m{
      "host",
      rt::routinesOf(os::declarePathRoutines, startup::declareRoutines),
      {
          {"failureLog", cfg::failureLogSet},
          {"dialogues", [] { return err::ui::ops().onConsole; }},
      },
      {},
      {},
  };
  return m;
}

}  // namespace kor::host
