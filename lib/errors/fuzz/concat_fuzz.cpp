// libFuzzer target: any text as a CONCAT template, in text and value mode,
// with and without the type check, and as the value of a variable the
// template may name (so templates can expand themselves). Every outcome
// must be a value; crashes, sanitizer reports and hangs are failures.
//
// Alerts answer at once; the error log goes to a scratch folder. Leak
// detection is off for the reason the expression fuzz target gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "errors/concat.h"
#include "errors/handler.h"
#include "host/ui.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/routines.h"

extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace kor;

void setUp() {
  rt::installModules({&values::module(), &expr::module(), &err::module()});
  expr::Limits& l = expr::limits();
  l.maxText = 64 * 1024;
  l.maxArray = 4096;
  l.maxCalls = 20000;
  l.maxNested = 32;
  rt::setErrorHandler([](rt::ErrorRecord&) { return rt::ErrorAnswer::byDefault(); });
  err::ui::ops().alert = [](std::string_view, const std::vector<std::string>& b, int64_t, bool, bool) {
    return static_cast<int>(b.size());  // "Mostrar string" too
  };
  std::string dir = plat::tempDir() + "/kor_concat_fuzz_" + std::to_string(plat::processId());
  plat::makeDirs(dir);
  plat::changeDir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  if (size == 0) return 0;
  uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  rt::resetVars();
  rt::publicVar("CTPL", Value(text));
  rt::publicVar("NUM", Value(7));
  if (mode & 1) rt::publicVar("MSG_CONCAT", Value::logical(false));
  if (mode & 2) rt::publicVar("CHKCONCAT", Value());
  err::CONCAT(Value(text), Value::logical(!(mode & 4)), (mode & 8) ? Value("-") : Value(),
              Value::logical(!(mode & 16)));
  return 0;
}
