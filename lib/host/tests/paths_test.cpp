/*
 * Checks the path helpers: joining folder and file, taking a file or folder name out of a path,
 * resolving names against the current folder, drives and network paths, cleaning file names,
 * long-name detection, disk space and the 64-bit test. The pure helpers take a PathStyle, so one
 * table checks both kWindowsPaths and kPosixPaths on any platform. The other tests use the real
 * file system and current folder and change back to the starting folder before they end.
 */
#include "host/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "platform/system.h"

namespace kor::os {
namespace {

// dirFile trims spaces and joins with one separator of the style; an empty file leaves a trailing
// separator unless the folder is empty too. The Windows style treats only '\\' as a separator, so
// "/data/" + "/RICLAS.DBF" keeps both slashes and adds '\\'. The POSIX style rewrites '\\' as '/',
// turning "\\\\SRV\\DADOS" into "//SRV/DADOS".
TEST(Paths, JoinWithOneSeparator) {
  struct Case {
    const char *folder, *file, *win, *posix;
  } cases[] = {
      {"C:\\WINDOWS", "KORVO.INI", "C:\\WINDOWS\\KORVO.INI", "C:/WINDOWS/KORVO.INI"},
      {"C:\\A\\", "\\B", "C:\\A\\B", "C:/A/B"},
      {"", "X", "X", "X"},
      {"  /etc ", " KORVO.INI ", "/etc\\KORVO.INI", "/etc/KORVO.INI"},
      {"/data/", "/RICLAS.DBF", "/data/\\/RICLAS.DBF", "/data/RICLAS.DBF"},
      {"D:", "", "D:\\", "D:/"},
      {"C:\\", "BK\\RICLAS.X", "C:\\BK\\RICLAS.X", "C:/BK/RICLAS.X"},
      {"\\\\SRV\\DADOS", "RICLAS.DBF", "\\\\SRV\\DADOS\\RICLAS.DBF", "//SRV/DADOS/RICLAS.DBF"},
      {"C:\\A", "", "C:\\A\\", "C:/A/"},
      {"", "", "", ""},
      {"", "\\X", "X", "X"},
      {"/", "etc", "/\\etc", "/etc"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(dirFile(c.folder, c.file, kWindowsPaths), c.win) << c.folder << "+" << c.file;
    EXPECT_EQ(dirFile(c.folder, c.file, kPosixPaths), c.posix) << c.folder << "+" << c.file;
  }
}

// fileNameOf returns the last component, cut at its first dot unless keepExt ("A.B.C" gives "A").
// The Windows style splits at '\\' and after a drive's ':' but not at '/', so a '/'-separated path
// comes back whole. The POSIX style splits at both slashes but treats ':' as ordinary, so
// "A:ARQ.TXT" stays whole.
TEST(Paths, FileNames) {
  struct Case {
    const char* path;
    bool keepExt;
    const char *win, *posix;
  } cases[] = {
      {"C:\\DADOS\\RICLAS.DBF", false, "RICLAS", "RICLAS"},
      {"C:\\DADOS\\RICLAS.DBF", true, "RICLAS.DBF", "RICLAS.DBF"},
      {"A:ARQ.TXT", true, "ARQ.TXT", "A:ARQ.TXT"},
      {" /tmp/ARQ.TAR.GZ ", false, "/tmp/ARQ", "ARQ"},
      {"dados\\x.dbf", true, "x.dbf", "x.dbf"},
      {"", true, "", ""},
      {"\\\\SRV\\SHARE\\A.B.C", false, "A", "A"},
      {"C:ARQ", true, "ARQ", "C:ARQ"},
      {"/home/ana/relatorio.htm", true, "/home/ana/relatorio.htm", "relatorio.htm"},
      {"C:\\DADOS\\", true, "", ""},
  };
  for (auto& c : cases) {
    EXPECT_EQ(fileNameOf(c.path, c.keepExt, kWindowsPaths), c.win) << c.path;
    EXPECT_EQ(fileNameOf(c.path, c.keepExt, kPosixPaths), c.posix) << c.path;
  }
}

// folderOf drops the last component and its separator but keeps a root's separator: "C:\\a.txt"
// gives "C:\\" and "/a" gives "/". A trailing separator alone is removed, and with quote set a
// folder containing a space is wrapped in double quotes.
TEST(Paths, FolderOfAFullPath) {
  struct Case {
    const char* full;
    bool quote;
    const PathStyle* st;
    const char* folder;
  } cases[] = {
      {"C:\\DADOS\\DADOS", true, &kWindowsPaths, "C:\\DADOS"},
      {"C:\\Meus Dados\\a.txt", true, &kWindowsPaths, "\"C:\\Meus Dados\""},
      {"C:\\Meus Dados\\a.txt", false, &kWindowsPaths, "C:\\Meus Dados"},
      {"C:\\a.txt", true, &kWindowsPaths, "C:\\"},
      {"/a.txt", true, &kPosixPaths, "/"},
      {"/home/x/Meus Dados/a.txt", true, &kPosixPaths, "\"/home/x/Meus Dados\""},
      {"/data/RICLAS/RICLAS", true, &kPosixPaths, "/data/RICLAS"},
      {"C:\\A\\B\\", true, &kWindowsPaths, "C:\\A\\B"},
      {"\\\\SRV\\DADOS\\X.DBF", true, &kWindowsPaths, "\\\\SRV\\DADOS"},
      {"\\\\SRV\\DADOS\\X.DBF", true, &kPosixPaths, "//SRV/DADOS"},
      {"C:\\Meus Dados\\a.txt", true, &kPosixPaths, "\"C:/Meus Dados\""},
      {"/a/b/c.txt", false, &kPosixPaths, "/a/b"},
      {"/a", false, &kPosixPaths, "/"},
  };
  for (auto& c : cases) EXPECT_EQ(folderOf(c.full, c.quote, *c.st), c.folder) << c.full;
}

// In a scratch folder, CHANGEDIR returns the folder it left. _TRUENAME resolves a relative name
// against the new one, reads '\\' as a separator on either platform, collapses ".." and leaves an
// empty name empty.
TEST(Paths, TrueNameAndCurrentFolder) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "kor_paths_test";
  fs::create_directories(dir / "sub");
  const std::string sep(1, plat::separator());
  std::string before = DIRETORIO();
  std::string prev = CHANGEDIR(dir.string());
  EXPECT_EQ(prev, before);
  EXPECT_EQ(DIRETORIO(), dir.string());
  EXPECT_EQ(_TRUENAME("tabela.DBF"), dir.string() + sep + "tabela.DBF");
  EXPECT_EQ(_TRUENAME("sub\\..\\x.dbf"), dir.string() + sep + "x.dbf");
  EXPECT_EQ(_TRUENAME(""), "");
  EXPECT_EQ(NOMEDIR("sub/file.txt"), (dir / "sub").string());
  // With a name, DIRETORIO tells whether that folder exists, here relative to the current one.
  EXPECT_TRUE(DIRETORIO(std::string_view("sub")));
  EXPECT_FALSE(DIRETORIO(std::string_view("nope")));
  // The root of the current drive (just "/" on POSIX), with its separator.
  std::string root = sep == "/" ? "/" : DIRETORIO().substr(0, 2) + sep;
  // The separator alone leads to the root of the current drive.
  CHANGEDIR(sep);
  EXPECT_EQ(DIRETORIO(), root);
  CHANGEDIR(before);
  fs::remove_all(dir);
}

TEST(Paths, DriveLettersAndNetworkPaths) {
  const std::vector<std::string> drives = plat::driveRoots();
  // Only where drive roots exist.
  if (drives.empty()) GTEST_SKIP() << "one root holds every file system here: no drive letters";
  const std::string before = DIRETORIO();
  const std::string home = before.substr(0, 3);  // "C:\\"
  // A drive's root keeps its "\\"; a name there gets exactly one.
  EXPECT_EQ(CHANGEDIR(home), before);
  EXPECT_EQ(DIRETORIO(), home);
  EXPECT_EQ(_TRUENAME("RICLAS.DBF"), home + "RICLAS.DBF");
  EXPECT_EQ(DIRFILE(DIRETORIO(), "RICLAS.DBF"), home + "RICLAS.DBF");
  // A drive letter alone: that drive's root.
  CHANGEDIR(before);
  // A drive letter without a separator lands on that drive's root.
  CHANGEDIR(home.substr(0, 2));
  EXPECT_EQ(DIRETORIO(), home);
  // Another drive becomes current; the one before is given back.
  for (const std::string& other : drives) {
    if (other == home || !plat::dirExists(other)) continue;
    EXPECT_EQ(CHANGEDIR(other), home);
    EXPECT_EQ(DIRETORIO(), other);
    EXPECT_EQ(_TRUENAME("X.TXT"), other + "X.TXT");
    break;
  }
  CHANGEDIR(before);
  EXPECT_EQ(DIRETORIO(), before);
  // A network path: its share is its drive, its full name is normalised in
  // place (nothing on the network is asked).
  EXPECT_EQ(_TRUENAME("\\\\SRV\\DADOS\\A\\..\\RICLAS.DBF"), "\\\\SRV\\DADOS\\RICLAS.DBF");
  EXPECT_EQ(plat::driveOf("\\\\SRV\\DADOS\\VELTAR\\RICLAS.DBF"), "\\\\SRV\\DADOS");
  EXPECT_EQ(NOMEDIR("\\\\SRV\\DADOS\\VELTAR\\RICLAS.DBF", false), "\\\\SRV\\DADOS\\VELTAR");
}

// NOMEARQUIVOVALIDO drops each character listed in the first case, dots and spaces included, and
// keeps letters outside ASCII.
TEST(Paths, ValidFileNames) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a\"b.c/d\\e*f>g<h|i:j,k&l m", "abcdefghijklm"},
      {"Relatório 12/2021", "Relatório122021"},
      {"", ""},
      {"ARQ.DBF", "ARQDBF"},
      {"C:\\DADOS\\X", "CDADOSX"},
  };
  for (auto& c : cases) EXPECT_EQ(NOMEARQUIVOVALIDO(c.in), c.out) << c.in;
}

// True when any component between '/' or '\\' has more than eight characters, dot and extension
// counted: "RICLAS.DB" (9) is long, "RICLA.DB" (8) is not.
TEST(Paths, LongFolderNames) {
  struct Case {
    const char* path;
    bool longName;
  } cases[] = {
      {"C:\\PASTALONGA\\X", true},    {"/pastalonga/x", true},
      {"/tmp/nomecomprido.txt", true},   {"C:\\DADOS\\RICLAS", false},
      {"/dados/riclas", false},          {"C:\\DADOS\\RICLAS.DB", true},  // the extension counts
      {"C:\\DADOS\\RICLA.DB", false}, {"12345678/12345678", false},
      {"123456789", true},               {"", false},
      {"a\\b/c", false},
  };
  for (auto& c : cases) EXPECT_EQ(PASTANOMELONGO(c.path), c.longName) << c.path;
}

// _DISKSPACE is expected positive with 3, no larger with 1, and -1 for a missing folder. OSIS64 is
// false with both variables unset and true when PROCESSOR_ARCHITEW6432 is AMD64; both variables
// are put back afterwards.
TEST(Paths, SmallRules) {
  std::string here = DIRETORIO();
  EXPECT_GT(_DISKSPACE(here, 3), 0);
  EXPECT_LE(_DISKSPACE(here, 1), _DISKSPACE(here, 3));
  EXPECT_EQ(_DISKSPACE("/no/such/folder", 1), -1);
  auto a = plat::getEnv("PROCESSOR_ARCHITECTURE"), b = plat::getEnv("PROCESSOR_ARCHITEW6432");
  plat::unsetEnv("PROCESSOR_ARCHITECTURE");
  plat::unsetEnv("PROCESSOR_ARCHITEW6432");
  EXPECT_FALSE(OSIS64());
  plat::setEnv("PROCESSOR_ARCHITEW6432", "AMD64");
  EXPECT_TRUE(OSIS64());
  if (a) plat::setEnv("PROCESSOR_ARCHITECTURE", *a);
  if (b) plat::setEnv("PROCESSOR_ARCHITEW6432", *b);
  else plat::unsetEnv("PROCESSOR_ARCHITEW6432");
}

}  // namespace
}  // namespace kor::os
