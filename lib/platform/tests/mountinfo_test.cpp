// The mount-table reader on lines as the kernel writes them.
#include <gtest/gtest.h>

#include "platform/mountinfo.h"

namespace kor::plat::detail {
namespace {

// Six lines carry a mount point; the two-word line and the empty line give no entry, and "\040" in
// a field stands for a blank.
const char* kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:35 / /srv/dados rw,relatime shared:20 - cifs //servidor/dados rw,vers=3.0\n"
    "41 40 0:36 / /srv/dados/com\\040blank rw master:3 shared:21 - nfs4 nas:/export/a\\040b rw\n"
    "42 22 0:37 / /mnt/bk rw - tmpfs tmpfs rw\n"
    "43 22 0:38 / /mnt/bk rw - smb3 //outro/bk rw\n"
    "44 22 0:39 / /sem/separador rw\n"
    "curta linha\n"
    "\n";

TEST(MountInfo, FieldsEscapesAndOptionalFields) {
  std::vector<MountEntry> m = parseMountInfo(kTable);
  // The line without a "-" separator still gives an entry, with an empty type.
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0].mountPoint, "/");
  EXPECT_EQ(m[0].fsType, "ext4");
  EXPECT_EQ(m[1].source, "//servidor/dados");
  EXPECT_EQ(m[2].mountPoint, "/srv/dados/com blank");  // two optional fields before "-"
  EXPECT_EQ(m[2].fsType, "nfs4");
  EXPECT_EQ(m[2].source, "nas:/export/a b");
  EXPECT_EQ(m[5].mountPoint, "/sem/separador");
  EXPECT_EQ(m[5].fsType, "");
}

TEST(MountInfo, TheMountHoldingAPath) {
  std::vector<MountEntry> m = parseMountInfo(kTable);
  struct Case {
    const char* path;
    const char* mount;
  } cases[] = {
      {"/srv/dados/VELTAR/RICLAS.DBF", "/srv/dados"},
      {"/srv/dados", "/srv/dados"},
      {"/srv/dadosx", "/"},  // a longer name is not inside
      {"/srv/dados/com blank/x", "/srv/dados/com blank"},
      {"/mnt/bk/a", "/mnt/bk"},
      {"/", "/"},
  };
  // Each path maps to the deepest mount point that is it or a folder above it, so "/srv/dados/com
  // blank/x" gets the nested mount rather than "/srv/dados".
  for (const Case& c : cases) {
    const MountEntry* e = mountHolding(m, c.path);
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_EQ(e->mountPoint, c.mount) << c.path;
  }
  // Mounted twice on one point: the later mount is the one seen.
  EXPECT_EQ(mountHolding(m, "/mnt/bk/a")->fsType, "smb3");
  // An empty table holds nothing, so the answer is a null pointer rather than a root entry.
  EXPECT_EQ(mountHolding({}, "/x"), nullptr);
}

TEST(MountInfo, NetworkTypes) {
  // The names must match whole: the prefix "nf" and a FUSE type do not count as network file
  // systems.
  for (const char* t : {"cifs", "smb3", "smbfs", "nfs", "nfs4"}) EXPECT_TRUE(networkFsType(t)) << t;
  for (const char* t : {"ext4", "tmpfs", "", "fuse.sshfs", "nf"}) EXPECT_FALSE(networkFsType(t)) << t;
}

}  // namespace
}  // namespace kor::plat::detail
