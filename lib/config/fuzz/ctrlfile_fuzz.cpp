// libFuzzer target: any bytes as a control file. Every line must end as an
// assignment, a skipped line or a failure offered to the user (answered
// here by the headless console's close request, which counts as
// "Abortar" and ends the reading with ProgramExit); crashes, sanitizer
// reports and hangs are failures.
//
// The clock is virtual, so the waits of the reader take no time. Only the
// value and expression modules are installed, so a line cannot
// reach files or the screen beyond the alert; the expression limits are
// lowered so one input cannot take long or much memory. The failures'
// error log (ERRO.LOG) is written in a scratch folder, never in the folder
// the target was started from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/ctrlfile.h"
#include "console/headless.h"
#include "console/screen.h"
#include "expr/expr.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/routines.h"

extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace kor;

void setUp() {
  rt::install(values::module());
  rt::install(expr::module());
  expr::Limits& l = expr::limits();
  l.maxText = 64 * 1024;
  l.maxArray = 4096;
  l.maxCalls = 20000;
  l.maxNested = 64;
  con::setBackend(std::make_unique<con::HeadlessBackend>(con::HeadlessBackend::WhenDone::CloseRequest));
  // The second waited after an aborted reading passes at once.
  static plat::VirtualClock clock;
  std::string dir = plat::tempDir() + "/kor_ctrlfile_fuzz_" + std::to_string(plat::processId());
  plat::makeDirs(dir);
  plat::changeDir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  rt::resetVars();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view line : cfg::ctrlLines(text)) (void)cfg::parseCtrlLine(line);
  try {
    cfg::runCtrlText(text, "FUZZ.INI");
  } catch (const rt::ProgramExit&) {
  }
  return 0;
}
