/*
 * Tests the lookup and start of remote-access tools: where a tool is searched for, what boxes the
 * user sees, and how a tool that is found or downloaded gets run. The fixture points HOME,
 * XDG_CONFIG_HOME and PATH into the test folder and clears COMSPEC. TearDown restores those
 * variables and the remote-tool list, so each test may call setRemoteTools freely. Each tool is
 * placed as a program that leaves a mark file when it starts. Each test then waits for that mark,
 * because the tool runs as a separate process.
 */
#include "startup/remote.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "errors/tests/fixture.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "startup/program.h"
#include "testing/child.h"

namespace kor::startup {
namespace {

using kor::testing::FolderTest;
using kor::testing::ScriptedUser;

class Remote : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    installProgram({});
    // The old values are taken before any change, so TearDown can restore them. An empty optional
    // means the variable was unset, and TearDown unsets it again.
    for (const char* v : {"PATH", "HOME", "XDG_CONFIG_HOME", "COMSPEC"}) saved_.emplace_back(v, plat::getEnv(v));
    plat::setEnv("HOME", dir() + "/home");
    plat::setEnv("XDG_CONFIG_HOME", dir() + "/home/.config");
    plat::unsetEnv("COMSPEC");
    plat::makeDir("home");
    plat::makeDir("home/Desktop");
    plat::makeDir("bin");
    // The first PATH entry is a folder that is never created, so the search must skip a missing
    // entry before it reaches bin. Entries are joined with ':' on POSIX and ';' on Windows.
    plat::setEnv("PATH", dir() + "/vazio" + (posix() ? ":" : ";") + dir() + "/bin");
    // Kept so TearDown can restore the tool list after tests that replace it.
    tools_ = remoteTools();
  }
  void TearDown() override {
    setRemoteTools(tools_);
    for (auto& [k, v] : saved_) {
      if (v) plat::setEnv(k, *v);
      else plat::unsetEnv(k);
    }
    FolderTest::TearDown();
  }
  // The platform is judged by its path separator, with '/' meaning POSIX.
  bool posix() const { return plat::separator() == '/'; }
  // A tool that leaves a mark when it starts: on POSIX a script, on Windows
  // the program that writes down its arguments (beside itself).
  void placeTool(const std::string& path) const {
    if (posix()) {
      // The script writes started.txt into the test folder. Its exec bit is added just after,
      // because the file is written as plain data.
      ASSERT_EQ(plat::writeWholeFile(path, "#!/bin/sh\necho started > " + dir() + "/started.txt\n"), 0);
      namespace fs = std::filesystem;
      fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    } else {
      ASSERT_EQ(plat::copyFile(kor::testing::programBeside("kor_args_probe"), path), plat::kOk);
    }
  }
  // The mark the tool at `path` leaves.
  std::string startedMark(const std::string& path) const {
    // On Windows the probe writes its arguments next to itself, with the extension swapped. For
    // example, dir\bin\Suporte.EXE gives dir\bin\Suporte.args.
    return posix() ? dir() + "/started.txt" : path.substr(0, path.find_last_of('.')) + ".args";
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::vector<RemoteTool> tools_;
};

// Each write puts a copy in a place searched earlier than the last one, and the result moves to
// that copy. The order is the current folder, then the Desktop, then PATH.
TEST_F(Remote, SearchOrder) {
  write("bin/Ferramenta.exe", "path");
  std::string inPath = EXISTEPROGRAMAACESSO("Ferramenta.exe");
  EXPECT_EQ(inPath, dir() + (posix() ? "/bin/Ferramenta.exe" : "\\bin\\Ferramenta.exe"));
  if (posix()) {
    // The Desktop before the search path (on POSIX it follows HOME; the
    // Windows Desktop is the shell's and is not redirected by a test).
    write("home/Desktop/Ferramenta.exe", "desktop");
    EXPECT_EQ(read(EXISTEPROGRAMAACESSO("Ferramenta.exe")), "desktop");
  }
  write("Ferramenta.exe", "here");
  EXPECT_EQ(read(EXISTEPROGRAMAACESSO("Ferramenta.exe")), "here");
  // An unknown name and an empty name both give "".
  EXPECT_EQ(EXISTEPROGRAMAACESSO("Nenhuma.exe"), "");
  EXPECT_EQ(EXISTEPROGRAMAACESSO(""), "");
  if (posix()) {
    // On POSIX, a Windows tool name also matches a lowercase program with no extension on PATH.
    write("bin/anydesk", "native");  // the tool installed as a Linux program
    EXPECT_EQ(EXISTEPROGRAMAACESSO("AnyDesk.exe"), dir() + "/bin/anydesk");
  }
}

TEST_F(Remote, NothingFoundAndNoWayToDownload) {
  ScriptedUser user;
  // This test needs the download to be unavailable, so it cannot run where a download routine is
  // linked.
  if (rt::routineExists("DOWNLOADFILE")) GTEST_SKIP() << "this program has the web-access module";
  // Neither tool exists, so each tool gets one download attempt. That makes one search box
  // followed by two download boxes.
  setRemoteTools({{"https://a.example/UmA.exe"}, {"http://b.example/x/Outro.EXX"}});
  EXPECT_EQ(downloadTool("https://a.example/UmA.exe", dir() + "/UmA.exe"), Download::NotAvailable);
  PERMITIRACESSO();
  EXPECT_EQ(user.boxes, (std::vector<std::string>{"Procurando programa de acesso remoto...",
                                                  "Fazendo download do programa de acesso remoto...",
                                                  "Fazendo download do programa de acesso remoto..."}));
  EXPECT_EQ(user.closed.size(), 3u);  // every box closed again
  EXPECT_TRUE(user.alerts.empty());
}

TEST_F(Remote, FoundToolIsStarted) {
  ScriptedUser user;
  // Only the second tool is present. Its URL ends in .EXX, but it is looked up under .EXE.
  setRemoteTools({{"https://a.example/Nenhum.exe"}, {"http://b.example/x/Suporte.EXX"}});
  const std::string tool = dir() + (posix() ? "/bin/Suporte.EXE" : "\\bin\\Suporte.EXE");  // searched as .EXE
  placeTool(tool);
  PERMITIRACESSO();
  ASSERT_TRUE(kor::testing::waitForFile(startedMark(tool), 20000));
  ASSERT_GE(user.boxes.size(), 2u);
  EXPECT_EQ(user.boxes.back(), "Executando programa de acesso remoto...");
  EXPECT_EQ(user.closed.size(), user.boxes.size());
}

TEST_F(Remote, DownloadedToolIsStarted) {
  ScriptedUser user;
  std::vector<std::string> fetched;
  std::string saved;
  // This routine records the URL and the target path, places a starting tool at the target, and
  // returns the target as its result.
  rt::replaceRoutine("DOWNLOADFILE", [&](Args& a) {
    fetched.push_back(a[0].string());
    saved = a[1].string();
    placeTool(saved);
    return a[1];
  });
  setRemoteTools({{"http://b.example/arquivos/AA_V3.EXX"}});
  PERMITIRACESSO();
  ASSERT_FALSE(saved.empty());
  ASSERT_TRUE(kor::testing::waitForFile(startedMark(saved), 20000));
  EXPECT_EQ(fetched, std::vector<std::string>{"http://b.example/arquivos/AA_V3.EXX"});
  // The file is kept with the .EXE extension rather than the .EXX of the URL.
  EXPECT_TRUE(plat::fileExists("AA_V3.EXE"));  // kept under the name it is searched by
  EXPECT_EQ(user.boxes, (std::vector<std::string>{"Procurando programa de acesso remoto...",
                                                  "Fazendo download do programa de acesso remoto...",
                                                  "Executando programa de acesso remoto..."}));
}

}  // namespace
}  // namespace kor::startup
