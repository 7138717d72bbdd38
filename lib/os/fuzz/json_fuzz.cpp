// Fuzz target for the JSON reader: any bytes are read without a crash, and a
// document that reads is written by HASHTOJSON without one; a fault names
// its place inside the text and says what was wrong.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool ignoreCase : {false, true}) {
    kor::os::JsonResult r = kor::os::parseJson(text, ignoreCase);
    if (r.ok) {
      std::string out = kor::os::HASHTOJSON(r.value);
      (void)out;
    } else if (r.errorAt > size || r.message.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
