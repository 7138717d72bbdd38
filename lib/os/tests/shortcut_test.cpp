/*
 * Checks the Linux desktop launchers written by CRIAATALHO and SHORTCUT by reading back the
 * .desktop text, its permissions and the folder listing. The fixture points XDG_CONFIG_HOME and
 * XDG_DATA_HOME into the scratch folder and writes a user-dirs.dirs naming a Desktop folder there,
 * so launchers land in desktop_. A fake program under app serves as the target. Every test is
 * skipped where the separator is not '/'.
 */
#include "os/shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "errors/tests/fixture.h"
#include "platform/platform.h"
#include "platform/shortcut.h"

namespace kor::os {
namespace {

using kor::testing::FolderTest;
using kor::testing::ScriptedUser;

// The Desktop and the data folder point into the test's folder.
class Shortcut : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    // Skipping here also skips the rest of SetUp and the test body.
    if (plat::separator() != '/') GTEST_SKIP() << "the Linux launchers; the Windows links are read back under Wine";
    desktop_ = dir() + "/Mesa";
    plat::makeDir(desktop_);
    plat::makeDir(dir() + "/cfg");
    // The tests find launchers in desktop_ only because this file, read through XDG_CONFIG_HOME,
    // names it as the Desktop.
    write(dir() + "/cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop_ + "\"\n");
    // Only variables that were set are saved, so TearDown can tell which ones to bring back.
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      if (auto old = plat::getEnv(v)) saved_.emplace_back(v, *old);
    plat::setEnv("XDG_CONFIG_HOME", dir() + "/cfg");
    plat::setEnv("XDG_DATA_HOME", dir() + "/data");
    plat::makeDir(dir() + "/app");
    write(dir() + "/app/VENDAS.EXE", "#!/bin/sh\n");
  }
  void TearDown() override {
    // Both are unset first, so a variable absent before the test ends up absent again; saved ones
    // are then restored.
    plat::unsetEnv("XDG_CONFIG_HOME");
    plat::unsetEnv("XDG_DATA_HOME");
    for (auto& [k, v] : saved_) plat::setEnv(k, v);
    FolderTest::TearDown();
  }
  std::string desktop_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(Shortcut, LauncherWithTheProgramsProperties) {
  ScriptedUser user;
  CRIAATALHO(dir() + "/app/VENDAS.EXE", "Vendas", "", "Sistema de vendas", "");
  std::string text = read(desktop_ + "/Vendas.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=Vendas\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=\"" + dir() + "/app/VENDAS.EXE\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=" + dir() + "/app\n"), std::string::npos) << text;  // the program's folder
  EXPECT_NE(text.find("Comment=Sistema de vendas\n"), std::string::npos) << text;
  // No icon argument means no Icon line at all.
  EXPECT_EQ(text.find("Icon="), std::string::npos);
  EXPECT_NE(text.find("Terminal=true\n"), std::string::npos);
  auto perms = std::filesystem::status(desktop_ + "/Vendas.desktop").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  // The user sees exactly one box while the launcher is made.
  EXPECT_EQ(user.boxes, std::vector<std::string>{"Criando atalho..."});
}

TEST_F(Shortcut, TheSameNameTwiceLeavesOneTheSecond) {
  write(dir() + "/app/OUTRO.EXE", "#!/bin/sh\n");
  CRIAATALHO(dir() + "/app/VENDAS.EXE", "Atalho");
  // The same name overwrites: one file with the second call's target, its Path from the third
  // argument and its Icon from the fifth.
  CRIAATALHO(dir() + "/app/OUTRO.EXE", "Atalho", "/tmp", "", dir() + "/app/icone.png");
  auto entries = plat::listDir(desktop_);
  ASSERT_EQ(entries.size(), 1u);
  std::string text = read(desktop_ + "/Atalho.desktop");
  EXPECT_NE(text.find("OUTRO.EXE"), std::string::npos);
  EXPECT_NE(text.find("Path=/tmp\n"), std::string::npos);
  EXPECT_NE(text.find("Icon=" + dir() + "/app/icone.png\n"), std::string::npos);
}

TEST_F(Shortcut, ProgramPathsAreQuotedForTheLauncher) {
  std::string odd = dir() + "/app/a b$c\"d%e.EXE";
  write(odd, "#!/bin/sh\n");
  // The '%' must come out doubled as "%%", since Exec treats a single '%' as a field code.
  CRIAATALHO(odd, "Estranho");
  std::string text = read(desktop_ + "/Estranho.desktop");
  // Exec's own quoting (\" \$), then the value's escaping of backslashes.
  EXPECT_NE(text.find("Exec=\"" + dir() + "/app/a b\\\\$c\\\\\"d%%e.EXE\"\n"), std::string::npos) << text;
}

TEST_F(Shortcut, QuickLaunchGoesToTheApplicationMenu) {
  // The sixth argument also writes a copy under XDG_DATA_HOME/applications.
  CRIAATALHO(dir() + "/app/VENDAS.EXE", "Vendas", "", "", "", true);
  EXPECT_TRUE(plat::fileExists(desktop_ + "/Vendas.desktop"));
  EXPECT_EQ(quickLaunchFolder(), dir() + "/data/applications");
  EXPECT_TRUE(plat::fileExists(dir() + "/data/applications/Vendas.desktop"));
}

TEST_F(Shortcut, TheHotKeysShortcutIsNamedAfterTheApplication) {
  write(dir() + "/app/clasupd", "#!/bin/sh\n");
  SHORTCUT(dir() + "/app/clasupd");
  SHORTCUT(dir() + "/app/VENDAS.EXE");
  // Either case of the name is accepted.
  EXPECT_TRUE(plat::fileExists(desktop_ + "/Vendas.desktop") || plat::fileExists(desktop_ + "/VENDAS.desktop"));
  std::string name("Atualização da Classificação NCM"_cp);
  EXPECT_EQ(shortcutName(dir() + "/app/clasupd"), name);
  // Only the file's own name picks the special title; the extension is dropped.
  EXPECT_EQ(shortcutName("/clasupd/bin/VENDAS.EXE"), "VENDAS");  // a folder's name does not count
  EXPECT_EQ(plat::listDir(desktop_).size(), 2u);
}

TEST_F(Shortcut, WithoutAProgramNothingIsMade) {
  // With no program given, the Desktop stays empty.
  CRIAATALHO();
  EXPECT_TRUE(plat::listDir(desktop_).empty());
}

}  // namespace
}  // namespace kor::os
