// The printing module's table: its routines, the hooks it connects and its
// reset. Each piece of the module declares its routines in its own file and
// is added to the list below.
#include "printing/module.h"

#include "printing/browser.h"
#include "printing/html.h"
#include "printing/pdf.h"
#include "printing/relgeral.h"

namespace kor::printing {

const rt::Module& module() {
  static const rt::Module m{
      "printing",
      rt::routinesOf(declareHtmlRoutines, declarePdfRoutines, declareBrowserRoutines, declareRelgeralRoutines),
      {},
      {},
      [] {
        resetConverter();
        setFrameCharacters(false);
      },
  };
  return m;
}

}  // namespace kor::printing
