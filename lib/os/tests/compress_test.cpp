/*
 * Tests the compression module: building a file list from masks, making password-protected
 * archives with their logs, and giving up cleanly on missing files or write faults. It also covers
 * offering to make a missing target folder, renaming with retries, and handing archives to the
 * desktop mail program. A ScriptedUser answers prompts in order, and platform faults are injected
 * through FaultScope objects that hold only within their block. The Mail fixture puts a script
 * named xdg-email first on the search path. That script writes each argument it receives on its
 * own line of mail.args and exits with the code the test chooses.
 */
#include "os/compress.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "errors/tests/fixture.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/zip.h"
#include "values/cp850.h"

namespace kor::os {
namespace {

using kor::testing::FolderTest;
using kor::testing::ScriptedUser;

class Compress : public FolderTest {
 protected:
  bool posix() const { return plat::separator() == '/'; }
  // Collects the list's entries as strings, keeping their order.
  static std::vector<std::string> texts(const Value& list) {
    std::vector<std::string> out;
    for (const Value& v : list.items()) out.push_back(v.string());
    return out;
  }
};

TEST_F(Compress, MasksMakeAListWithoutRepeats) {
  plat::makeDir("DADOS");
  write("DADOS/RICLAS.DBF", "12345");
  write("DADOS/RICLA9.DBF", "123");
  write("DADOS/NOTAS.TXT", "1");
  Value list = Value::array();
  std::string sep(1, plat::separator());
  // The result is the total size of the files added: RICLAS.DBF (5 bytes) plus RICLA9.DBF (3
  // bytes) gives 8; a name already listed adds nothing and gives 0, and NOTAS.TXT later adds 1.
  EXPECT_EQ(INCLUILISTA(list, "DADOS" + sep + "*.DBF"), 8);
  EXPECT_EQ(list.size(), 2u);
  for (const std::string& n : texts(list)) EXPECT_EQ(n.rfind("DADOS" + sep, 0), 0u) << n;  // the mask's folder stays
  EXPECT_EQ(INCLUILISTA(list, "DADOS" + sep + "RICLAS.DBF"), 0);  // already listed
  EXPECT_EQ(INCLUILISTA(list, "DADOS" + sep + "*.XYZ"), 0);       // matches nothing
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(INCLUILISTA(list, "DADOS" + sep + "*.TXT"), 1);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(COMPEXISTE(), "PKZIP.EXE");
  EXPECT_EQ(standardMasks().front(), "??????.db?");
}

TEST_F(Compress, QuietArchiveWithThePasswordAndItsLog) {
  plat::makeDir("DADOS");
  write("DADOS/RICLAS.DBF", std::string(5000, 'r'));
  write("KORVO.INI", "[x]\r\n");
  std::string out = dir() + "/out";
  plat::makeDir(out);
  std::string sep(1, plat::separator());
  // The second argument is the archive's name without its ending, to which .zip is appended; the
  // last argument keeps the call quiet, and the list mixes a plain path with a mask.
  std::string made = _COMPACTA(Value::array({Value("DADOS" + sep + "RICLAS.DBF"), Value("*.INI")}), out + sep + "pack",
                               out, "20261213", true);
  ASSERT_EQ(made, out + sep + "pack.zip");
  // Entries keep the list's order, and the password encrypts them.
  auto entries = plat::listZip(made);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "RICLAS.DBF");  // without the folder
  EXPECT_EQ(entries[1].name, "KORVO.INI");
  EXPECT_TRUE(entries[0].encrypted);
  std::string log = read("COMPACTA.LOG");
  EXPECT_NE(log.find("Executado compactacao"), std::string::npos);
  EXPECT_NE(log.find("1/2 DADOS" + sep + "RICLAS.DBF"), std::string::npos) << log;
  EXPECT_NE(log.find("2/2 KORVO.INI"), std::string::npos) << log;
  // Where an unzip program exists, the archive is also opened with the same password by that
  // separate reader, waiting up to 60,000 ms for it to finish.
  if (posix() && !plat::findProgram("unzip").empty()) {
    int64_t pid = plat::startProcess("unzip", {"-qq", "-P", "20261213", made, "-d", dir() + "/x"});
    ASSERT_EQ(plat::waitProcess(pid, 60000).value_or(-1), 0);
    EXPECT_EQ(read(dir() + "/x/RICLAS.DBF"), std::string(5000, 'r'));
  }
}

TEST_F(Compress, FailuresGiveNoArchiveAndAreLogged) {
  write("A.DBF", std::string(100000, 'a'));
  std::string sep(1, plat::separator());
  // One missing file among the names split by ";" fails the whole call: no archive is made and the
  // missing name goes to ERRO.LOG.
  EXPECT_EQ(_COMPACTA(Value("A.DBF;GONE.DBF"), dir() + sep + "p", dir(), "pw", true), "");
  EXPECT_FALSE(plat::fileExists("p.zip"));
  EXPECT_NE(read("ERRO.LOG").find("GONE.DBF"), std::string::npos);
  {
    plat::FaultScope scope;
    // Writes to the temporary file ending ".~zp" fail with a full disk once the allowed count is
    // used; afterwards neither the archive nor its temporary file may remain.
    plat::failWritesTo(scope, ".~zp", plat::kDiskFull, 100);
    EXPECT_EQ(_COMPACTA(Value("A.DBF"), dir() + sep + "p", dir(), "pw", true), "");
  }
  EXPECT_FALSE(plat::fileExists("p.zip"));
  EXPECT_FALSE(plat::fileExists("p.zip.~zp"));
}

TEST_F(Compress, MissingTargetFolderIsOfferedAndMade) {
  ScriptedUser user;
  write("A.TXT", "a");
  std::string sep(1, plat::separator());
  std::string target = dir() + sep + "NOVA";
  // With no archive name given, the missing folder is offered first; answering "Não" gives an
  // empty result and makes nothing.
  user.answers = {2};  // "Não"
  EXPECT_EQ(_COMPACTA(Value("A.TXT"), "", target, "pw", false), "");
  ASSERT_FALSE(user.alerts.empty());
  EXPECT_NE(user.alerts[0].message.find(std::string("Atenção !A pasta \""_cp) + target + "\""), std::string::npos);
  // Answering 1 makes the folder, and the archive gets a temporary name inside it with a .ZIP
  // ending.
  user.answers = {1};
  std::string made = _COMPACTA(Value("A.TXT"), "", target, "pw", false);
  EXPECT_FALSE(made.empty());
  EXPECT_TRUE(plat::fileExists(made));
  auto upper = [](std::string t) {  // TEMPFILE upper-cases the name on Windows
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  EXPECT_EQ(upper(made).rfind(upper(target), 0), 0u) << made;
  EXPECT_NE(made.find(".ZIP"), std::string::npos);
  EXPECT_EQ(user.boxes.front(), "Verificando arquivos, aguarde...");
}

TEST_F(Compress, RenameReplacesAndAsksOnFailure) {
  write("OLD.TXT", "new content");
  write("NEW.TXT", "old content");
  // The rename replaces a NEW.TXT already there, which then holds the old file's contents.
  EXPECT_TRUE(RENFILE("OLD.TXT", "NEW.TXT"));
  EXPECT_EQ(read("NEW.TXT"), "new content");
  EXPECT_FALSE(plat::fileExists("OLD.TXT"));

  write("OLD.TXT", "x");
  plat::FaultScope scope;
  int calls = 0;
  // Every rename now fails with a sharing violation and counts its calls; without the third
  // argument RENFILE tries ten times silently and gives false.
  plat::ops().rename = [&calls](const std::string&, const std::string&) { return ++calls, int(plat::kSharingViolation); };
  EXPECT_FALSE(RENFILE("OLD.TXT", "NEW.TXT"));
  EXPECT_EQ(calls, 10);  // ten tries without the alert
  ScriptedUser user;
  user.answers = {1, 2};  // "Tentar novamente", then "Cancelar"
  calls = 0;
  // With the third argument each failure shows an alert that closes by itself after 3000 ms;
  // answering retry and then cancel makes exactly two attempts.
  EXPECT_FALSE(RENFILE("OLD.TXT", "NEW.TXT", true));
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(user.alerts.size(), 2u);
  EXPECT_EQ(user.alerts[0].message.rfind("DOS Erro 32 !;;", 0), 0u) << user.alerts[0].message;
  EXPECT_EQ(user.alerts[0].timeoutMs, 3000);
}

// A rename whose folder cannot be synced is a failed rename; the tries after
// it sync again and never rename (nor remove) the file under its new name.
TEST_F(Compress, RenameCountsOnlyOnceItsFolderIsSynced) {
  write("OLD.TXT", "new content");
  write("NEW.TXT", "old content");
  {
    plat::FaultScope scope;
    // The first two folder syncs fail; each retry only syncs again, so the log holds a single
    // rename and the file ends renamed once.
    auto log = plat::watchFolderSyncs(scope, plat::kWriteFault, 2);
    ScriptedUser user;
    user.answers = {1, 1};  // "Tentar novamente" after each failed sync
    EXPECT_TRUE(RENFILE("OLD.TXT", "NEW.TXT", true));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"rename OLD.TXT -> NEW.TXT", "sync .", "sync .", "sync .", "sync ."}));
    ASSERT_EQ(user.alerts.size(), 2u);
    EXPECT_EQ(user.alerts[0].message.rfind("DOS Erro 29 !;;", 0), 0u) << user.alerts[0].message;
  }
  EXPECT_EQ(read("NEW.TXT"), "new content");
  EXPECT_FALSE(plat::fileExists("OLD.TXT"));
  write("OLD.TXT", "newer");
  {
    plat::FaultScope scope;
    // Every sync fails now: ten tries, each failing its sync, give false, yet the first try
    // already renamed the file and it stays under its new name.
    auto log = plat::watchFolderSyncs(scope, plat::kWriteFault);
    EXPECT_FALSE(RENFILE("OLD.TXT", "NEW.TXT"));  // ten tries, the last one's sync failing still
    EXPECT_EQ(log->failed, 10);
  }
  EXPECT_EQ(read("NEW.TXT"), "newer");  // renamed once, never removed by a later try
}

// A stand-in mail program on the search path that writes down each of its
// arguments on a line of its own.
class Mail : public Compress {
 protected:
  void SetUp() override {
    Compress::SetUp();
    if (!posix()) GTEST_SKIP() << "the stand-in mail program is a shell script";
    bin_ = dir() + "/bin";
    plat::makeDir(bin_);
    // The search path is replaced so that the script in bin_ is the xdg-email found; TearDown puts
    // the saved value back.
    savedPath_ = plat::getEnv("PATH");
    plat::setEnv("PATH", bin_ + ":/usr/bin:/bin");
  }
  void TearDown() override {
    if (savedPath_) plat::setEnv("PATH", *savedPath_);
    Compress::TearDown();
  }
  void standIn(int code) {
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + dir() + "/mail.args\nexit " +
                         std::to_string(code) + "\n";
    write(bin_ + "/xdg-email", script);
    // The owner's read, write and execute bits let the script run.
    std::filesystem::permissions(bin_ + "/xdg-email", std::filesystem::perms::owner_all);
  }
  std::string bin_;
  std::optional<std::string> savedPath_;
};

TEST_F(Mail, FilesReachTheMailProgramAsArguments) {
  standIn(0);
  ScriptedUser user;
  // The file name holds a space, quotes, a semicolon and a command in $(...); it must reach the
  // program as one absolute path, and the command inside it must not run.
  std::string odd = "a b'c\"$(touch PWNED);.zip";
  write(odd, "z");
  write("b.zip", "z");
  ATTACHMAIL(Value::array({Value(odd), Value("b.zip")}), true);
  EXPECT_EQ(read("mail.args"), "--attach\n" + dir() + "/" + odd + "\n--attach\n" + dir() + "/b.zip\n");
  EXPECT_FALSE(plat::fileExists("PWNED"));
  EXPECT_TRUE(plat::fileExists("b.zip"));  // the mail program reads it later
  EXPECT_EQ(user.boxes.front(), std::string("Carregando e-mail padrão..."_cp));
}

TEST_F(Mail, NoMailProgramIsSaidClearly) {
  plat::VirtualClock clock;
  ScriptedUser user;
  // With only the empty bin folder on the path no mail program is found, and the one box shown
  // names xdg-email.
  plat::setEnv("PATH", bin_);
  ATTACHMAIL(Value("x.zip"));
  ASSERT_EQ(user.boxes.size(), 1u);
  EXPECT_NE(user.boxes[0].find("xdg-email"), std::string::npos);

  plat::setEnv("PATH", bin_ + ":/usr/bin:/bin");
  standIn(3);  // xdg-email: no method available
  ATTACHMAIL(Value("x.zip"));
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_NE(user.alerts[0].message.find("e-mail"), std::string::npos);
}

TEST_F(Mail, QuietCompressAndSendCopiesToTheDesktop) {
  plat::VirtualClock clock;
  std::string desktop = dir() + "/Mesa";
  plat::makeDir(desktop);
  plat::makeDir(dir() + "/cfg");
  // A user-dirs.dirs file under XDG_CONFIG_HOME names the desktop folder that receives the
  // archive's copy.
  write(dir() + "/cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
  auto savedCfg = plat::getEnv("XDG_CONFIG_HOME");
  plat::setEnv("XDG_CONFIG_HOME", dir() + "/cfg");
  write("A.INI", "a");
  _ZIPMAIL(Value::array({Value("A.INI")}), dir() + "/pack", dir(), Value::logical(true));
  // The variable is restored before any check, so a failing assertion cannot leave it changed for
  // later tests.
  if (savedCfg) plat::setEnv("XDG_CONFIG_HOME", *savedCfg);
  else plat::unsetEnv("XDG_CONFIG_HOME");
  // The archive's copy is named COMP plus the eight-character date password, and it appears both
  // in the current folder and on the desktop.
  std::string copy = "COMP" + datePassword() + ".zip";
  EXPECT_TRUE(plat::fileExists(copy));
  ASSERT_TRUE(plat::fileExists(desktop + "/" + copy));
  auto e = plat::listZip(desktop + "/" + copy);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "A.INI");
  EXPECT_EQ(datePassword().size(), 8u);
}

}  // namespace
}  // namespace kor::os
