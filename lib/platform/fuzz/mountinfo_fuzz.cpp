// Fuzzing of the mount-table reader: any text read as /proc/self/mountinfo
// gives entries without crashing, every entry has a mount point, and the
// mount holding a path is one of them and holds it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/mountinfo.h"

using namespace kor::plat::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<MountEntry> mounts = parseMountInfo(text);
  for (const MountEntry& m : mounts) {
    if (m.mountPoint.empty()) std::abort();
    networkFsType(m.fsType);
  }
  for (const std::string path : {"/", "/srv/dados/VELTAR", "/a b"}) {
    const MountEntry* m = mountHolding(mounts, path);
    if (!m) continue;
    const std::string& mp = m->mountPoint;
    bool holds = mp == "/" || path == mp || (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 &&
                                             path[mp.size()] == '/');
    if (!holds) std::abort();
  }
  return 0;
}
