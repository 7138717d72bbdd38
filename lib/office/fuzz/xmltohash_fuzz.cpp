// Fuzz target for XMLTOHASH's reading: any bytes are read without a crash,
// with and without attributes and CDATA; a failure carries the parser's
// message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "office/xml.h"
#include "platform/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kor::plat::XmlParse doc = kor::plat::parseXml(text);
  if (!doc.ok) {
    if (doc.message.empty()) __builtin_trap();
    return 0;
  }
  for (bool attributes : {false, true})
    for (bool cdata : {false, true}) (void)kor::office::nodeRunToHash(doc.top, attributes, cdata);
  return 0;
}
