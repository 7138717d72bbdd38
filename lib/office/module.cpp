// The office module's table: its routines, the spreadsheet application it
// offers to CRIAOBJETO, and its reset.
#include "office/module.h"

#include "office/clipboard.h"
#include "office/excelapp.h"
#include "office/filedialog.h"
#include "office/refs.h"
#include "office/spreadsheet.h"
#include "office/xml.h"
#include "os/automation.h"

namespace kor::office {

namespace {

// Linux: the library's own application. Windows: Excel itself, which
// CRIAOBJETO finds among the system's COM classes before any maker; where
// Excel is not installed the ProgID gives no object and the routines take
// their "not available" path.
void connectSpreadsheetApplication() {
#ifdef _WIN32
  os::addObjectMaker("Excel.Application", [] { return Value(); });
#else
  os::addObjectMaker("Excel.Application", makeSpreadsheetApplication);
#endif
}

}  // namespace

const rt::Module& module() {
  static const rt::Module m{
      "office",
      rt::routinesOf(declareRefRoutines, declareSpreadsheetRoutines, declareXmlRoutines, declareClipboardRoutines,
                     declareFileDialogRoutines),
      {},
      {{"os.objectMakers", connectSpreadsheetApplication}},
      resetSpreadsheets,
  };
  return m;
}

}  // namespace kor::office
