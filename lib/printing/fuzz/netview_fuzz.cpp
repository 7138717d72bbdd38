// Fuzzing of the "NET VIEW" readers: any output gives computer names that
// begin with "\\" and printer share names that are trimmed and not empty,
// without crashing; and the queue lookup of a port takes any share text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printing/capture.h"
#include "printing/device.h"

using namespace kor::printing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& c : netViewComputers(text))
    if (c.compare(0, 2, "\\\\") != 0 || c.size() > 23) std::abort();
  for (const std::string& s : netViewPrinterShares(text))
    if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.size() > 12) std::abort();
  std::vector<kor::plat::PrintQueue> queues = {{"EPSON", "smb://srv/epson", true, false}, {"lpt1", "", true, true}};
  auto q = queueForPort(queues, text.substr(0, 8), text);
  if (!q) std::abort();
  return 0;
}
