/*
 * Exercises the host's file routines, each test in its own scratch folder: extensions, a
 * remembered existence check, folder renames, file dates, temporary and short names, drives and
 * the special folders. The last test calls two routines by name through the installed module.
 * EnvScope lets a test change environment variables and undoes every change when it goes out of
 * scope, so later tests see the environment as it was. Several expectations branch on
 * plat::separator(): '/' selects the POSIX answer and '\\' the Windows one.
 */
#include "host/module.h"
#include "host/files.h"

#include <gtest/gtest.h>

#include "host/paths.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "runtime/runtime.h"
#include "testing/child.h"

namespace kor::os {
namespace {

using kor::testing::ScratchDir;

// Sets environment variables for one test and puts the old values back.
class EnvScope {
 public:
  // Records the variable's current value before changing it, then sets it or, for nullopt, removes
  // it. Setting one name twice records two entries, and the second holds the value the first call
  // set.
  void set(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, plat::getEnv(name));
    if (value) plat::setEnv(name, *value);
    else plat::unsetEnv(name);
  }
  // Walks the saved entries newest first, so a name set twice ends with its value from before the
  // first set. For example, with A=x, set(A,"1") then set(A,"2") pushes (A,x) then (A,"1"); in
  // reverse, A becomes "1" and then x.
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) plat::setEnv(it->first, *it->second);
      else plat::unsetEnv(it->first);
    }
  }

 private:
  // Name and prior value; nullopt where the variable was absent, so the destructor unsets it
  // instead of setting it.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The extension runs from the first dot of the last name component, and the surrounding spaces are
// not part of it. "ARQ.TAR.GZ" gives ".TAR.GZ", a dot only in a folder ("C:\\A.B\\ARQ") gives "",
// and a trailing dot gives ".".
TEST(Files, ExtensionFromTheFirstDotOfTheName) {
  struct Case {
    const char *name, *ext;
  } cases[] = {
      {"RICLAS.DBF", ".DBF"},        {"ARQ.TAR.GZ", ".TAR.GZ"},   {"SEMEXT", ""},
      {"C:\\A.B\\ARQ", ""},          {"dados\\x.ntx", ".ntx"},
      {"  relatorio.htm ", ".htm"},  {"", ""},                     {"ARQ.", "."},
  };
  // The name is streamed on failure so the failing case can be identified.
  for (auto& c : cases) EXPECT_EQ(EXTENSAOARQ(c.name), c.ext) << c.name;
  // "/" separates folders on POSIX only; on Windows it is part of the name.
  EXPECT_EQ(EXTENSAOARQ("/dados.x/ARQ.txt"), plat::separator() == '/' ? ".txt" : ".x/ARQ.txt");
}

// EXISTFILE keeps its first answer per name. A file created after a "no" still reads as missing,
// and one removed after a "yes" still reads as present, until forgetExistFile() clears what was
// remembered.
TEST(Files, ExistenceIsRememberedPerName) {
  ScratchDir dir("existfile");
  // Clears answers left by earlier tests in the same process, so the first answer for f comes from
  // this test.
  forgetExistFile();
  std::string f = dir.file("novo.txt");
  EXPECT_FALSE(EXISTFILE(f));
  plat::writeWholeFile(f, "x");
  EXPECT_FALSE(EXISTFILE(f));  // the first answer stands for the run
  std::string g = dir.file("velho.txt");
  plat::writeWholeFile(g, "x");
  EXPECT_TRUE(EXISTFILE(g));
  plat::removeFile(g);
  EXPECT_TRUE(EXISTFILE(g));
  forgetExistFile();
  // Once forgotten, f is looked up again and now exists.
  EXPECT_TRUE(EXISTFILE(f));
}

// DIRRENAME returns -1 when the source is missing or the target name is taken by a folder or a
// file. It returns 0 on success, after which the source folder is gone and its contents sit under
// the new name.
TEST(Files, FolderRename) {
  ScratchDir dir("dirrename");
  std::string a = dir.file("A"), b = dir.file("B"), c = dir.file("C");
  plat::makeDir(a);
  plat::writeWholeFile(a + "/dentro.txt", "1");
  plat::makeDir(b);
  EXPECT_EQ(DIRRENAME(a, b), -1);  // onto an existing folder: nothing moves
  // The failed rename left the source folder and its file in place.
  EXPECT_TRUE(plat::fileExists(a + "/dentro.txt"));
  EXPECT_EQ(DIRRENAME(dir.file("nada"), c), -1);
  EXPECT_EQ(DIRRENAME(a, c), 0);
  EXPECT_FALSE(plat::dirExists(a));
  EXPECT_TRUE(plat::fileExists(c + "/dentro.txt"));
  plat::writeWholeFile(dir.file("arquivo"), "");
  EXPECT_EQ(DIRRENAME(c, dir.file("arquivo")), -1);  // a file of that name counts too
}

// DATEFILE is expected to return the day of the file time as its julian and the time of day in
// millis, counting hours, minutes and seconds only: (14*60+3)*60+27 = 50607 s, so 50607000 ms.
TEST(Files, FileDateWithTime) {
  ScratchDir dir("datefile");
  std::string f = dir.file("a.txt");
  plat::writeWholeFile(f, "x");
  plat::LocalTime t{2021, 12, 9, 14, 3, 27, 500, 0};
  plat::setFileTime(f, plat::fromLocalTime(t));
  Value d = DATEFILE(f);
  ASSERT_TRUE(d.isDate());
  EXPECT_EQ(d.julian(), julianFromYmd(2021, 12, 9));
  EXPECT_EQ(d.dateTime().millis, ((14 * 60 + 3) * 60 + 27) * 1000);
  // For a missing file the result is still a date value, empty but with a time part.
  Value none = DATEFILE(dir.file("nao.txt"));
  ASSERT_TRUE(none.isDate());
  EXPECT_TRUE(none.dateTime().empty());
  EXPECT_TRUE(none.dateTime().hasTime());
}

// WINTEMPFILE creates a new file in the given folder on each call, so two calls give two names.
// The name starts with the first three characters of the prefix, and a folder that does not exist
// yields "".
TEST(Files, TemporaryFileIsMadeAndKept) {
  ScratchDir dir("wintemp");
  std::string a = WINTEMPFILE(dir.path(), "ABCDEF");
  std::string b = WINTEMPFILE(dir.path(), "ABCDEF");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(plat::fileExists(a));
  EXPECT_EQ(NOMEDIR(a, false), dir.path());
  std::string name = NOMEARQ(a);
  EXPECT_EQ(name.substr(0, 3), "ABC");
  // The service's extension: ".TMP" on POSIX, ".tmp" as Windows writes it.
  EXPECT_EQ(name.substr(name.size() - 4), plat::separator() == '\\' ? ".tmp" : ".TMP");
  EXPECT_EQ(WINTEMPFILE(dir.file("nao/existe"), "X"), "");
}

// NOMECURTO gives a non-empty name for an existing file, the path unchanged on POSIX, and "" for a
// missing one. FGETDRIVENAME is checked against the current folder and shared by a file and its
// folder.
TEST(Files, ShortNamesAndDrives) {
  ScratchDir dir("shortname");
  std::string f = dir.file("um nome comprido.texto");
  plat::writeWholeFile(f, "");
  EXPECT_FALSE(NOMECURTO(f).empty());
  if (plat::separator() == '/') EXPECT_EQ(NOMECURTO(f), f);
  EXPECT_EQ(NOMECURTO(dir.file("nada")), "");
  std::string drive = FGETDRIVENAME();
  ASSERT_FALSE(drive.empty());
  // rfind(drive, 0) == 0 means the current folder starts with the drive name.
  EXPECT_EQ(DIRETORIO().rfind(drive, 0), 0u);  // the current folder lies on it
  EXPECT_EQ(FGETDRIVENAME(f), FGETDRIVENAME(dir.path()));
}

TEST(Files, SpecialFoldersOfTheShell) {
  // On Windows the names match in any case, and with LOCALAPPDATA unset or an unknown name the
  // answer is "".
  if (plat::separator() == '/') GTEST_SKIP() << "the shell's folders are Windows'; the XDG folders are tested below";
  // The shell's own folders by name, any case; Downloads is the documents
  // folder's subfolder; the environment's folders as given.
  std::string desktop = GETSPECIALFOLDER();
  EXPECT_FALSE(desktop.empty());
  EXPECT_EQ(GETSPECIALFOLDER("desktop"), desktop);
  EXPECT_EQ(desktop, plat::specialFolder("Desktop").value_or("?"));
  std::string documents = plat::specialFolder("MyDocuments").value_or("");
  EXPECT_FALSE(documents.empty());
  EXPECT_EQ(GETSPECIALFOLDER("Downloads"), documents + "\\Downloads");
  // Declared before the first set so every variable changed below is restored when the test ends.
  EnvScope env;
  env.set("LOCALAPPDATA", "C:\\Local");
  EXPECT_EQ(GETSPECIALFOLDER("localappdata"), "C:\\Local");
  EXPECT_EQ(GETSPECIALFOLDER("VirtualStore"), "C:\\Local\\VirtualStore");
  env.set("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(GETSPECIALFOLDER("LocalAppData"), "");
  env.set("PROGRAMFILES", "D:\\Programas");
  EXPECT_EQ(GETSPECIALFOLDER("ProgramFiles"), "D:\\Programas");
  EXPECT_EQ(GETSPECIALFOLDER("NoSuchFolder"), "");
}

// With XDG_CONFIG_HOME and HOME both at the scratch folder, the desktop and documents folders come
// from its user-dirs.dirs, with $HOME replaced by HOME's value.
TEST(Files, SpecialFolders) {
  if (plat::separator() != '/') GTEST_SKIP() << "the XDG folders are the POSIX side; the shell's are tested above";
  ScratchDir dir("special");
  EnvScope env;
  env.set("XDG_CONFIG_HOME", dir.path());
  env.set("HOME", dir.path());
  plat::writeWholeFile(dir.file("user-dirs.dirs"),
                       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
  EXPECT_EQ(GETSPECIALFOLDER(), dir.path() + "/Área de trabalho");
  EXPECT_EQ(GETSPECIALFOLDER("desktop"), dir.path() + "/Área de trabalho");
  // Downloads is the documents folder's subfolder, in any case.
  EXPECT_EQ(GETSPECIALFOLDER("Downloads"), dir.path() + "/Documentos/Downloads");
  EXPECT_EQ(GETSPECIALFOLDER("DOWNLOADS"), dir.path() + "/Documentos/Downloads");
  env.set("LOCALAPPDATA", "/srv/local");
  EXPECT_EQ(GETSPECIALFOLDER("VirtualStore"), "/srv/local/VirtualStore");
  EXPECT_EQ(GETSPECIALFOLDER("localappdata"), "/srv/local");
  env.set("LOCALAPPDATA", std::nullopt);
  // Without LOCALAPPDATA the answer falls back to HOME plus "/.local/share".
  EXPECT_EQ(GETSPECIALFOLDER("LocalAppData"), dir.path() + "/.local/share");
  env.set("PROGRAMFILES", "/opt");
  EXPECT_EQ(GETSPECIALFOLDER("ProgramFiles"), "/opt");
  EXPECT_EQ(GETSPECIALFOLDER("NoSuchFolder"), "");
  // Without user-dirs.dirs the folders default to HOME plus their English names.
  plat::removeFile(dir.file("user-dirs.dirs"));
  EXPECT_EQ(GETSPECIALFOLDER("Desktop"), dir.path() + "/Desktop");
  EXPECT_EQ(GETSPECIALFOLDER("Downloads"), dir.path() + "/Downloads");
}

// Installs the host module and calls two routines by name, expecting the same results as the
// direct calls.
TEST(Files, RoutinesByName) {
  rt::install(host::module());
  EXPECT_EQ(rt::callRoutine("EXTENSAOARQ", {Value("A.DBF")}).string(), ".DBF");
  EXPECT_EQ(rt::callRoutine("DIRRENAME", {Value("/nao/existe"), Value("/x")}).integer(), -1);
}

}  // namespace
}  // namespace kor::os
