// The printing module's table: its routines, the hooks it connects and its
// reset. Each piece of the module declares its routines in its own file and
// is added to the list below.
#include "printing/module.h"

#include "errors/handler.h"
#include "printing/browser.h"
#include "printing/capture.h"
#include "printing/chooser.h"
#include "printing/definitions.h"
#include "printing/editform.h"
#include "printing/html.h"
#include "printing/pdf.h"
#include "printing/relgeral.h"

namespace kor::printing {

namespace {

// "Conectar agora" of the printer error redirects the port to its share;
// the handler names the share a port prints to.
void connectPrinterPorts() {
  err::setConnectPort(connectPortNow);
  err::handlerEnv().portNetworkName = portNetworkName;
}

}  // namespace

const rt::Module& module() {
  static const rt::Module m{
      "printing",
      rt::routinesOf(declareDefinitionRoutines, declareCaptureRoutines, declareChooserRoutines,
                     declareEditFormRoutines, declareHtmlRoutines, declarePdfRoutines, declareBrowserRoutines,
                     declareRelgeralRoutines),
      {},
      {{"errors.connectPort", connectPrinterPorts}},
      [] {
        resetConverter();
        setFrameCharacters(false);
      },
  };
  return m;
}

}  // namespace kor::printing
