#include "os/sysobjects.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "errors/tests/fixture.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/zip.h"

namespace kor::os {
namespace {

using kor::testing::FolderTest;
using kor::testing::ScriptedUser;

class SysObjects : public FolderTest {};

// A program with a name no other process on the machine has: a copy of
// sleep named after this test process.
std::string uniqueSleeper(const std::string& dir) {
  std::string name = "korsleep" + std::to_string(plat::processId());
  std::filesystem::copy_file("/bin/sleep", dir + "/" + name);
  return name;
}

TEST_F(SysObjects, ProcessesListedStartedAndEnded) {
  if (plat::separator() != '/') GTEST_SKIP() << "a POSIX program is started";
  std::string name = uniqueSleeper(dir());
  EXPECT_FALSE(PROCESS_WIN32_RUN(name).log());
  EXPECT_FALSE(PROCESS_WIN32_KILL(Value(name)).log());  // not running: false
  int64_t a = plat::startProcess(dir() + "/" + name, {"30"});
  int64_t b = plat::startProcess(dir() + "/" + name, {"31"});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  Value list;
  for (int i = 0; i < 500 && (list = PROCESS_WIN32_LISTA(name)).size() < 2; ++i) plat::sleepMillis(10);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(0).objectRep()->field("NAME")->string(), name);
  EXPECT_NE(list.at(0).objectRep()->field("COMMANDLINE")->string().find(name), std::string::npos);
  EXPECT_TRUE(PROCESS_WIN32_RUN(name).log());
  EXPECT_TRUE(PROCESS_WIN32_RUN(std::string("KORSLEEP") + std::to_string(plat::processId())).log());  // any case
  EXPECT_TRUE(PROCESS_WIN32_KILL(Value(name)).log());
  EXPECT_TRUE(plat::waitProcess(a, 10000).has_value());
  EXPECT_TRUE(plat::waitProcess(b, 10000).has_value());
  EXPECT_FALSE(PROCESS_WIN32_RUN(name).log());
  EXPECT_TRUE(PROCESS_WIN32_KILL(Value()).isNil());
}

TEST_F(SysObjects, AnotherUsersProcessIsNotEnded) {
  plat::ProcessOps saved = plat::processOps();
  plat::processOps().list = [] {
    plat::ProcessInfo p;
    p.pid = 4242;
    p.name = "EXCEL.EXE";
    return std::vector<plat::ProcessInfo>{p};
  };
  int64_t asked = 0;
  plat::processOps().terminate = [&asked](int64_t pid) { return asked = pid, int(plat::kAccessDenied); };
  Value r = PROCESS_WIN32_KILL(Value("excel.exe"));
  plat::processOps() = saved;
  EXPECT_EQ(asked, 4242);
  ASSERT_TRUE(r.isLogical());
  EXPECT_FALSE(r.log());
}

TEST_F(SysObjects, TheSystemDescribesItself) {
  Value info = INFOWINDOWS();
  EXPECT_EQ(info.size(), 66u);  // every property asked for, in order
  EXPECT_EQ(info.hashRep()->pairs.front().first.string(), "BOOTDEVICE");
  EXPECT_TRUE(info.get(Value("ForegroundApplicationBoost = 2")).isNil());
  EXPECT_FALSE(info.get(Value("caption")).str().empty());
  EXPECT_EQ(info.get(Value("CSNAME")).string(), plat::hostName());
  std::string v = VERSAOWINDOWS();
  EXPECT_NE(v.find(" ("), std::string::npos) << v;
  EXPECT_EQ(v.back(), ')');
}

TEST_F(SysObjects, ServiceFromTheServiceManager) {
  if (plat::separator() != '/') GTEST_SKIP() << "a stand-in systemctl";
  auto savedPath = plat::getEnv("PATH");
  plat::makeDir("bin");
  write("bin/systemctl",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + dir() + "/args\n"
        "[ \"$2\" = nada ] && { echo Id=nada.service; echo LoadState=not-found; exit 0; }\n"
        "echo Id=cron.service\necho 'Description=Regular background program processing daemon'\n"
        "echo LoadState=loaded\necho ActiveState=active\necho ExecMainStatus=0\n"
        "echo 'ExecStart={ path=/usr/sbin/cron ; argv[]=/usr/sbin/cron -f ; }'\n");
  std::filesystem::permissions("bin/systemctl", std::filesystem::perms::owner_all);
  plat::setEnv("PATH", dir() + "/bin");
  Value s = INFOSERVICO("cron");
  Value none = INFOSERVICO("nada");
  plat::setEnv("PATH", "/nonexistent");
  Value broken = INFOSERVICO("cron");
  if (savedPath) plat::setEnv("PATH", *savedPath);
  EXPECT_EQ(read("args").substr(0, 10), "show\nnada\n");
  EXPECT_EQ(s.get(Value("NAME")).string(), "cron.service");
  EXPECT_EQ(s.get(Value("DISPLAYNAME")).string(), "Regular background program processing daemon");
  EXPECT_EQ(s.get(Value("PATHNAME")).string(), "/usr/sbin/cron");
  EXPECT_EQ(s.get(Value("STATE")).string(), "Running");
  EXPECT_TRUE(s.get(Value("STARTED")).log());
  EXPECT_EQ(s.get(Value("EXITCODE")).integer(), 0);
  EXPECT_EQ(none.size(), 9u);
  EXPECT_EQ(none.get(Value("NAME")).string(), "");
  EXPECT_EQ(broken.get(Value("STATE")).string(), "N/D");
}

TEST_F(SysObjects, WaitsEndOnTheChangeOrOnEsc) {
  plat::VirtualClock clock;
  ScriptedUser user;
  write("A.TXT", "a");
  int waits = 0;
  err::ui::ops().waitKey = [&](int64_t) {
    if (++waits == 3) write("B.TXT", "b");
    return 0;
  };
  EXPECT_EQ(NOVOSARQUIVOS(dir()), 2);
  err::ui::ops().waitKey = [](int64_t) { return 27; };
  EXPECT_EQ(NOVOSARQUIVOS(dir()), 2);  // Esc: the old number
  EXPECT_EQ(ARQUIVOMODIFICADO("NONE.TXT"), "");
  EXPECT_FALSE(ARQUIVOMODIFICADO("A.TXT").empty());
  EXPECT_TRUE(PASTAMODIFICADA(dir(), true).isDate());  // returns at once after Esc
}

TEST_F(SysObjects, ShellCopyAndZipFolder) {
  write("SRC.TXT", "conteudo");
  plat::setFileTime("SRC.TXT", 1600000000000);
  plat::makeDir("DEST");
  EXPECT_TRUE(FILECOPY32("SRC.TXT", "DEST"));
  EXPECT_EQ(read("DEST/SRC.TXT"), "conteudo");
  EXPECT_EQ(plat::statPath("DEST/SRC.TXT").mtimeMillis / 1000, 1600000000);
  EXPECT_FALSE(FILECOPY32("MISSING.TXT", "DEST"));
  write("B.TXT", "b");
  EXPECT_TRUE(WINDOWS_ZIP("pack.zip", Value("SRC.TXT;B.TXT")));
  auto e = plat::listZip("pack.zip");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_FALSE(e[0].encrypted);
  EXPECT_FALSE(WINDOWS_ZIP("bad.zip", Value("MISSING.TXT")));

  Value list;
  EXPECT_TRUE(WINDOWS_UNZIP("pack.zip", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(read("PACK/SRC.TXT"), "conteudo");  // the zip's name upper-cased without ".ZIP"
  EXPECT_FALSE(WINDOWS_UNZIP("none.zip", list));
}

}  // namespace
}  // namespace kor::os
