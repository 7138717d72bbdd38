// Reading the text of /proc/self/mountinfo: fields, escapes, and the mount
// that holds a path.
#include "platform/mountinfo.h"

#include "platform/ascii.h"

namespace kor::plat::detail {

namespace {

// mountinfo writes blanks, tabs, new lines and backslashes as octal escapes.
std::string unescape(std::string_view s) {
  // Only a backslash followed by three octal digits is decoded; other backslashes stay. For
  // example, "/a\040b" gives "/a b".
  std::string out;
  out.reserve(s.size());
  auto octal = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '7'; };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The prefix must end at a "/": "/srv" holds "/srv/x" but not "/srvx". "/" holds every path.
bool holds(const std::string& mount, const std::string& path) {
  if (mount == "/" || path == mount) return true;
  return path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 && path[mount.size()] == '/';
}

}  // namespace

// Fields are split on blanks, and the fifth is the mount point. The "-" separator is searched for
// from the seventh field, and it is followed by the type and the source. Lines with fewer than
// five fields are skipped. Without "-", the type and source stay empty.
std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> out;
  for (std::string_view line : splitOn(text, '\n')) {
    std::vector<std::string_view> f = splitOn(line, ' ');
    if (f.size() < 5 || f[4].empty()) continue;
    MountEntry e;
    e.mountPoint = unescape(f[4]);
    for (size_t k = 6; k < f.size(); ++k) {
      if (f[k] != "-") continue;
      if (k + 1 < f.size()) e.fsType = std::string(f[k + 1]);
      if (k + 2 < f.size()) e.source = unescape(f[k + 2]);
      break;
    }
    out.push_back(std::move(e));
  }
  return out;
}

bool networkFsType(std::string_view type) {
  // The "nfs" prefix covers names such as "nfs4".
  return type == "cifs" || type == "smb3" || type == "smbfs" || type.substr(0, 3) == "nfs";
}

// The longest holding mount point wins. With ">=", a later entry of the same length replaces an
// earlier one.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path) {
  const MountEntry* best = nullptr;
  for (const MountEntry& m : mounts)
    if (holds(m.mountPoint, path) && (!best || m.mountPoint.size() >= best->mountPoint.size())) best = &m;
  return best;
}

}  // namespace kor::plat::detail
