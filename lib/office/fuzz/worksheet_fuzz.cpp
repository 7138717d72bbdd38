// Fuzz target for the worksheet reader: any bytes, taken as a whole file
// (ZIP container or not) or as the XML parts inside one, are read without a
// crash; a refused file says why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "office/workbook.h"
#include "office/xmlscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  kor::office::ReadResult r = kor::office::readWorkbookBytes(bytes, "fuzz.xlsx");
  if (!r.workbook && r.error.empty()) __builtin_trap();
  // The scanner on its own, over the bytes as XML text.
  kor::office::XmlScan scan(bytes);
  kor::office::XmlTag t;
  std::string text;
  while (scan.next(t, &text)) (void)t.attr("r");
  (void)kor::office::xmlUnescape(text);
  return 0;
}
