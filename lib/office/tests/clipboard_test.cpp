// The clipboard routines: the table text, and the clipboard of a real X
// server (the test's own Xvfb) read back with xclip.
#include "office/clipboard.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "office/tests/fixture.h"
#include "platform/clipboard.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "tables/engine.h"
#include "testing/child.h"
#include "values/cp850.h"

namespace kor::office {
namespace {

using kor::testing::ScriptedUser;

class Clipboard : public OfficeTest {
 protected:
  // A table NOME (C 5), VALOR (N 6,2), OBS (M) with the given records.
  void makeTable(const std::vector<std::tuple<std::string, double, std::string>>& rows) {
    // Field specs are name, type, length and decimals.
    ASSERT_TRUE(tables::createTable("T.DBF", {{"NOME", 'C', 5, 0}, {"VALOR", 'N', 6, 2}, {"OBS", 'M', 10, 0}}));
    tables::OpenSpec spec;
    spec.file = "T.DBF";
    ASSERT_GT(tables::openTable(spec), 0);
    tables::WorkArea* a = tables::area();
    for (auto& [nome, valor, obs] : rows) {
      a->append();
      a->putField(1, Value(nome));
      a->putField(2, Value::number(valor, 2));
      a->putField(3, Value::memo(obs));
    }
    // Record 1 is current before the copy, so the test can check that the position is restored.
    a->goTo(1);
  }
};

TEST_F(Clipboard, TableTextAsTheSpreadsheetPastesIt) {
  plat::ClipboardScope scope;
  std::string put;
  // Captures the text instead of reaching a desktop, and reports success.
  plat::clipboardOps().setText = [&](const std::string& t) {
    put = t;
    return plat::ClipboardResult{true, {}, {}};
  };
  makeTable({{"ANA", 1.5, ""}, {"BIA", 10, "linha 1\r\nlinha 2"}, {"CAIO", 2, "diz \"oi\""}});
  ScriptedUser user;
  TABLETOCLIPBOARD();
  // A header of field names leads, with each field followed by a tab and each row ended by CR LF.
  // Character fields keep their padding ("ANA  "). Numbers use a decimal comma with the field's
  // two decimals. A memo with a line break is quoted, with CR LF turned into LF. A memo's own
  // double quotes are dropped.
  EXPECT_EQ(put,
            "NOME\tVALOR\tOBS\t\r\n"
            "ANA  \t1,50\t\r\n"
            "BIA  \t10,00\t\"linha 1\nlinha 2\"\r\n"
            "CAIO \t2,00\tdiz oi\r\n");
  EXPECT_EQ(tables::area()->recNo(), 1u);  // the position is put back
  put.clear();
  // The third argument is a filter expression: only BIA (10 > 5) passes, and the header still
  // comes first.
  TABLETOCLIPBOARD(Value(), false, Value("VALOR > 5"));
  EXPECT_EQ(put, "NOME\tVALOR\tOBS\t\r\nBIA  \t10,00\t\"linha 1\nlinha 2\"\r\n");
}

TEST_F(Clipboard, NoDesktopIsSaidClearly) {
#ifdef _WIN32
  GTEST_SKIP() << "a Linux session without a desktop";
#endif
  ScriptedUser user;
  // With DISPLAY and WAYLAND_DISPLAY unset, no desktop is found. The call returns "" and names
  // DISPLAY in both the alert and ERRO.LOG.
  std::string display = plat::getEnv("DISPLAY").value_or("");
  plat::unsetEnv("DISPLAY");
  plat::unsetEnv("WAYLAND_DISPLAY");
  EXPECT_EQ(COPYTOCLIPBOARD(Value("x")), "");
#ifndef _WIN32
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_NE(user.alerts[0].message.find("DISPLAY"), std::string::npos);
  EXPECT_NE(read("ERRO.LOG").find("DISPLAY"), std::string::npos);
#endif
  if (!display.empty()) plat::setEnv("DISPLAY", display);
}

#ifndef _WIN32
// An X server of the test's own on a free display, stopped by its pid.
class OwnXServer {
 public:
  // Display numbers start at 90 plus the pid modulo 400 (pid 1234 starts at :124) and go up to
  // 999. A number is skipped if its lock file or socket exists. If the socket does not appear in
  // time, that server is stopped and the next number is tried. If every try fails, up() is false.
  OwnXServer() {
    std::string xvfb = plat::findProgram("Xvfb");
    if (xvfb.empty()) return;
    for (int n = 90 + static_cast<int>(plat::processId() % 400); n < 1000; ++n) {
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (plat::fileExists("/tmp/.X" + std::to_string(n) + "-lock") || plat::fileExists(socket)) continue;
      display_ = ":" + std::to_string(n);
      pid_ = ::fork();
      // The child either becomes Xvfb or exits with 127, so it never runs test code.
      if (pid_ == 0) {
        ::execl(xvfb.c_str(), "Xvfb", display_.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      if (kor::testing::waitForFile(socket, 10000)) return;
      stop();
    }
  }
  ~OwnXServer() { stop(); }
  bool up() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  // SIGTERM, then waitpid to reap the child. pid_ is reset, so the destructor's second call does
  // nothing.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
};

TEST_F(Clipboard, RealClipboardThroughXclip) {
  if (plat::findProgram("xclip").empty()) GTEST_SKIP() << "xclip not installed";
  OwnXServer x;
  if (!x.up()) GTEST_SKIP() << "Xvfb not installed";
  std::string saved = plat::getEnv("DISPLAY").value_or("");
  // The clipboard calls now talk to this server only.
  setenv("DISPLAY", x.display().c_str(), 1);
  ScriptedUser user;
  COPYTOCLIPBOARD(Value(std::string("Preço 1,50"_cp)));
  auto back = plat::programOutput("xclip", {"-selection", "clipboard", "-o"});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "Preço 1,50");  // UTF-8 on the desktop
  // Copying returns the clipboard's previous text, back in code page 850.
  EXPECT_EQ(COPYTOCLIPBOARD(Value::number(2.5, 2)), std::string("Preço 1,50"_cp));
  EXPECT_EQ(COPYTOCLIPBOARD(), "2,50");  // no value: unchanged, its text returned
  EXPECT_TRUE(user.alerts.empty());
  if (saved.empty()) unsetenv("DISPLAY");
  else setenv("DISPLAY", saved.c_str(), 1);
}
#endif

}  // namespace
}  // namespace kor::office
