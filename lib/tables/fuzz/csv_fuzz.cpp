// Fuzz target for the delimited-text reader: lines of every line-end kind
// out of a byte stream read in small pieces, values out of each line, the
// code page probe. The first input byte chooses the line limit and the
// piece size, so long lines and pieces that split a CR LF both come up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tables/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kor::tables;
  if (size < 1) return 0;
  size_t maxLine = 1 + (data[0] & 0x3F) * 16;
  int64_t piece = 1 + (data[0] >> 6) * 7;
  data += 1;
  size -= 1;
  size_t at = 0;
  csv::LineReader r(
      [&](char* buf, int64_t n) -> int64_t {
        int64_t k = std::min<int64_t>({n, piece, static_cast<int64_t>(size - at)});
        std::copy(data + at, data + at + k, buf);
        at += static_cast<size_t>(k);
        return k;
      },
      maxLine);
  std::string line;
  std::vector<std::string> values;
  csv::CharsetProbe probe;
  uint64_t lines = 0;
  while (r.next(line)) {
    ++lines;
    if (line.size() > maxLine) __builtin_trap();
    if (line.find('\0') != std::string::npos) __builtin_trap();
    probe.see(line);
    if (csv::splitValues(line, ';', values)) {
      // No value carries a separator: quoted ones are turned into blanks.
      for (const std::string& v : values)
        if (v.find(';') != std::string::npos) __builtin_trap();
    }
    (void)csv::onlySeparators(line, ';');
    (void)csv::utf8Length(line);
  }
  if (r.consumed() > size) __builtin_trap();
  if (r.fault() == csv::Fault::None && r.consumed() != size) __builtin_trap();
  return 0;
}
