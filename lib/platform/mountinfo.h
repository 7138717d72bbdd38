// The mount table of a Linux process (/proc/self/mountinfo) read into its
// mount points, file-system types and sources. Internal to the platform
// layer: the POSIX side finds network folders and the mount that holds a
// path with it; the parser itself is plain text work, so it is built and
// tested everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kor::plat::detail {

struct MountEntry {
  std::string mountPoint;  // octal escapes (\040 for a blank ...) undone
  std::string fsType;      // "" when the line has no "-" separator
  std::string source;
};

// One entry per line that has at least a mount point:
//   id parent major:minor root mountpoint options [optional...] - fstype source superoptions
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Whether the file-system type is a network one (SMB or NFS).
bool networkFsType(std::string_view type);

// The entry whose mount point holds the absolute path, the longest one (a
// later line wins over an earlier one of the same mount point, as the later
// mount covers it); nullptr when none does.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path);

}  // namespace kor::plat::detail
