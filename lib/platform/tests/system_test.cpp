#include "platform/system.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/platform.h"
#include "platform/processes.h"
#include "testing/child.h"

namespace kor::plat {
namespace {

using kor::testing::ScratchDir;

TEST(System, TemporaryFilesAreNewAndNamedLikeTheService) {
  ScratchDir dir("plat_temp");
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string f = makeTempFile(dir.path(), "KORVO");
    ASSERT_FALSE(f.empty());
    EXPECT_TRUE(names.insert(f).second) << f;
    EXPECT_TRUE(fileExists(f));
    std::string name = f.substr(f.find_last_of("/\\") + 1);
    EXPECT_EQ(name.substr(0, 3), "KOR");
    // The service's extension: ".TMP" on POSIX, ".tmp" as Windows writes it.
    EXPECT_EQ(name.substr(name.size() - 4), separator() == '\\' ? ".tmp" : ".TMP");
    for (char c : name.substr(3, name.size() - 7)) EXPECT_TRUE(isxdigit(static_cast<unsigned char>(c))) << name;
  }
  int error = 0;
  EXPECT_EQ(makeTempFile(dir.file("nao/ha"), "X", &error), "");
  EXPECT_NE(error, 0);
}

#ifndef _WIN32
// The background start: each argument arrives as given (no shell reads
// it), the program runs in a session of its own with its standard input on
// the null device, and the call does not wait for it.
TEST(System, AHiddenStartPassesArgumentsAsTheyAreAndDetaches) {
  ScratchDir dir("plat_hidden");
  const std::string odd = "a b'c\"$(touch PWNED);*";
  const std::string out = dir.file("out");
  const std::string script =
      "cd \"$3\" && printf '%s\\n' \"$1\" > part && readlink /proc/self/fd/0 >> part && "
      "cut -d' ' -f6 /proc/$$/stat >> part && mv part \"$2\"";
  int64_t pid = startHiddenProcess("/bin/sh", {"-c", script, "sh", odd, out, dir.path()});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(kor::testing::waitForFile(out, 30000));
  std::string self = readWholeFile("/proc/self/stat").value_or("");
  std::string ourSession;
  size_t close = self.rfind(')');
  if (close != std::string::npos) {
    // After the name: state, parent, group, session.
    size_t at = close + 2;
    for (int field = 0; field < 3; ++field) at = self.find(' ', at) + 1;
    ourSession = self.substr(at, self.find(' ', at) - at);
  }
  EXPECT_EQ(readWholeFile(out).value_or(""), odd + "\n/dev/null\n" + std::to_string(pid) + "\n");
  EXPECT_NE(std::to_string(pid), ourSession);
  EXPECT_FALSE(fileExists(dir.file("PWNED")));
  EXPECT_EQ(startHiddenProcess(dir.file("nao-ha"), {}), -1);
}
#endif

TEST(System, FolderReadingTellsWhy) {
  ScratchDir dir("plat_readfolder");
  writeWholeFile(dir.file("a.txt"), "1");
  makeDir(dir.file("sub"));
  std::vector<DirEntry> e;
  ASSERT_EQ(readFolder(dir.path(), e), kOk);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(readFolder(dir.file("nada"), e), kPathNotFound);
  EXPECT_TRUE(e.empty());
  EXPECT_EQ(readFolder(dir.file("a.txt"), e), kPathNotFound);
}

TEST(System, NamesOfTheSystem) {
  OsInfo os = osInfo();
  EXPECT_FALSE(os.name.empty());
  EXPECT_EQ(os.windows, separator() == '\\');
  EXPECT_GT(fileHandleLimit(), 0);
  EXPECT_EQ(specialFolder("NaoExiste"), std::nullopt);
  ASSERT_TRUE(specialFolder("Desktop").has_value());
  ScratchDir dir("plat_short");
  writeWholeFile(dir.file("nome comprido demais.texto"), "");
  EXPECT_FALSE(shortPath(dir.file("nome comprido demais.texto")).empty());
  EXPECT_EQ(shortPath(dir.file("nada")), "");
  EXPECT_EQ(networkConnection(dir.path()), "");
  EXPECT_FALSE(driveOf(dir.path()).empty());
  if (separator() == '/') {
    EXPECT_FALSE(findProgram("sh").empty());
    EXPECT_EQ(findProgram("nao-ha-programa-assim"), "");
    EXPECT_EQ(shellBrowseForFolder("x", "", false), std::nullopt);  // the console draws its own
    EXPECT_EQ(shellSaveAs({}, "", "x", "csv"), std::nullopt);
    EXPECT_EQ(printerOnPort("LPT1:"), "");
  } else {
    // The command interpreter on the search path, found with PATHEXT's
    // extensions.
    std::string cmd = findProgram("cmd");
    EXPECT_FALSE(cmd.empty());
    EXPECT_EQ(cmd.substr(cmd.size() - 4), ".exe") << cmd;
    EXPECT_EQ(findProgram("nao-ha-programa-assim"), "");
    EXPECT_EQ(networkConnection("C:"), "");  // a local disk
  }
}

}  // namespace
}  // namespace kor::plat
