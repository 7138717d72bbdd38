// The operating-system services' module table.
#include "os/module.h"

#include "errors/errorlog.h"
#include "os/automation.h"
#include "os/bridge.h"
#include "os/compress.h"
#include "os/filedetails.h"
#include "os/json.h"
#include "os/proxy.h"
#include "os/shell.h"
#include "os/shortcut.h"
#include "os/sysobjects.h"
#include "os/web.h"

namespace kor::os {

const rt::Module& module() {
  // The table is built once, on the first call, as a function-local static, and every later call
  // returns that same object. It names the module "os" and gathers the routines of nine declare
  // functions. It registers objectMakersConnected under "objectMakers", points the error log's
  // automation error source at lastAutomationError, and passes resetAutomationError as the last
  // entry.
  static const rt::Module m{
      "os",
      rt::routinesOf(declareShellRoutines, declareJsonRoutines, declareProxyRoutines, declareWebRoutines,
                     declareCompressRoutines, declareShortcutRoutines, declareSysObjectRoutines,
                     declareAutomationRoutines, declareFileDetailRoutines),
      {{"objectMakers", objectMakersConnected}},
      {{"errors.automationErrorSource", [] { err::setAutomationErrorSource(lastAutomationError); }}},
      resetAutomationError,
  };
  return m;
}

}  // namespace kor::os
