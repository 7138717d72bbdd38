// Fuzzing of the browser's layout files (TB<alias>.SYS): any bytes read as
// a layout. Checks that every column read has a name and an expression, and
// that writing the columns and reading them back gives the same columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "tables/dbedit.h"

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = "MEM:TBFUZZ.SYS";
  plat::writeWholeFile(file, std::string(reinterpret_cast<const char*>(data), size));
  std::vector<tables::LayoutColumn> cols = tables::readLayout(file);
  for (const auto& c : cols)
    if (c.name.empty() || c.expr.empty()) std::abort();
  // Names with a line feed or a "]", expressions with a line feed, cannot
  // be written back as they were read; the reader never gives them.
  for (const auto& c : cols)
    if (c.name.find_first_of("\n]") != std::string::npos || c.expr.find('\n') != std::string::npos) std::abort();
  tables::writeLayout(file, cols);
  std::vector<tables::LayoutColumn> again = tables::readLayout(file);
  if (again.size() != cols.size()) std::abort();
  for (size_t i = 0; i < cols.size(); ++i)
    if (again[i].name != cols[i].name || again[i].expr != cols[i].expr || again[i].order != cols[i].order)
      std::abort();
  plat::removeFile(file);
  return 0;
}
