// The terminal backend on real terminals: a pseudo-terminal driven from
// this process (bytes in, bytes out), and the demo program in a tmux pane
// driven with send-keys and read with capture-pane.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "console/boxes.h"
#include "console/routines.h"
#include "console/screen.h"
#include "testing/tmux.h"
#include "values/cp850.h"

namespace kor::con {
namespace {

// A pseudo-terminal pair: the test holds the master side.
struct Pty {
  int master = -1, slave = -1;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    in = fdopen(dup(slave), "r");
    out = fdopen(dup(slave), "w");
  }
  ~Pty() {
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    if (slave >= 0) ::close(slave);
    closeMaster();
  }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  bool ok() const { return master >= 0 && slave >= 0 && in && out; }
  void type(const std::string& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // What the program wrote, read until the terminal is quiet.
  std::string drain() {
    std::string got;
    char buf[4096];
    for (;;) {
      struct pollfd p {master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) break;
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  TerminalOptions options() const {
    TerminalOptions o;
    o.in = in;
    o.out = out;
    o.inFd = slave;
    o.outFd = slave;
    o.term = "xterm-256color";
    return o;
  }
};

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    std::string why;
    auto t = TerminalBackend::open(pty.options(), &why);
    ASSERT_NE(t, nullptr) << why;
    term = t.get();
    resetConsole();
    setBackend(std::move(t));
  }
  void TearDown() override {
    setBackend(nullptr);
    pty.drain();
  }
  Pty pty;
  TerminalBackend* term = nullptr;
};

TEST_F(PtyTest, KeysTypedOnTheTerminalArriveAsKeyCodes) {
  pty.drain();
  pty.type("\x1b[C\r\x1bOP\xc3\xa7\x17\x1b[1;5B\x1bs");
  const int want[] = {key::Right, key::Enter, key::F1, 0x87, 535, key::CtrlDown, 287};
  for (int k : want) EXPECT_EQ(inkey(Wait::seconds(2)), k);
  // A lone Esc is the Esc key once the escape delay passes.
  pty.type("\x1b");
  EXPECT_EQ(inkey(Wait::seconds(2)), key::Esc);
  EXPECT_EQ(inkey(Wait::seconds(0.05)), 0);
}

TEST_F(PtyTest, MouseClicksAndDoubleClicks) {
  setEventMask(kEvAll);
  pty.type("\x1b[<0;11;6M\x1b[<0;11;6m\x1b[<0;11;6M");
  EXPECT_EQ(inkey(Wait::seconds(2)), key::LeftDown);
  EXPECT_EQ(mouseRow(), 5);
  EXPECT_EQ(mouseCol(), 10);
  EXPECT_EQ(inkey(Wait::seconds(2)), key::LeftUp);
  EXPECT_EQ(inkey(Wait::seconds(2)), key::LeftDouble);
  setEventMask(kEvKeyboard);
}

TEST_F(PtyTest, CellsAreDrawnAsUtf8AndOnlyChangesAreSent) {
  pty.drain();
  writeAt(3, 3, "┌─┐ Atenção ░▒▓█"_cp, 0x4F);
  std::string out = pty.drain();
  EXPECT_NE(out.find("┌─┐ Atenção ░▒▓█"), std::string::npos) << out;
  writeAt(3, 3, "┌─┐ Atenção ░▒▓█"_cp, 0x4F);  // the same again: nothing to send
  EXPECT_EQ(pty.drain(), "");
  setTitle("Utilitário de atualização"_cp);
  EXPECT_NE(pty.drain().find("\x1b]2;Utilitário de atualização\x07"), std::string::npos);
}

// A program drawing faster than anyone can see (a progress caption per
// record): most frames are held back, and the last one still reaches the
// terminal, without any key, once the program stops drawing.
TEST_F(PtyTest, FramesFasterThanTheEyeAreHeldBackAndTheLastOneShown) {
  pty.drain();
  for (int i = 0; i <= 2000; ++i) writeAt(5, 5, "Lendo " + std::to_string(100000 + i), 0x1F);
  writeAt(6, 5, "Atualizado", 0x1F);
  std::string out = pty.drain();
  EXPECT_NE(out.find("Atualizado"), std::string::npos) << out;
  EXPECT_LT(out.size(), 2000u) << "one frame sent per change";
}

TEST_F(PtyTest, AHangUpIsTheCloseRequestFromThenOn) {
  pty.closeMaster();
  EXPECT_EQ(inkey(Wait::forever()), key::Close);
  EXPECT_EQ(inkey(Wait::forever()), key::Close);
  EXPECT_EQ(MSGALERTA(Value("Ainda aí?"_cp)), 0);  // a dialogue cannot wait on a closed terminal
}

TEST(TerminalOpenTest, NoTerminalNoBackend) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  TerminalOptions o;
  o.inFd = p[0];
  o.outFd = p[1];
  std::string why;
  EXPECT_EQ(TerminalBackend::open(o, &why), nullptr);
  EXPECT_EQ(why, "not a terminal");
  ::close(p[0]);
  ::close(p[1]);
}

// --- the demo program in tmux ----------------------------------------------

using kor::testing::commandOutput;

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!term.available()) GTEST_SKIP() << "tmux is not installed";
    dir = ::testing::TempDir() + "/korcon" + std::to_string(getpid());
    commandOutput("mkdir -p " + dir);
    term.newSession("t", "'env TERM=tmux-256color PS1=\"$ \" sh'");
    waitFor("$", 5000);
  }
  std::string tmux(const std::string& args) { return term.run(args); }
  std::string pane() { return term.pane("t"); }
  bool waitFor(const std::string& text, int ms) { return term.waitFor("t", text, ms); }
  kor::testing::Tmux term{"korcon"};
  std::string dir;
};

TEST_F(TmuxTest, AlertTakesRightAndEnterAndLeavesTheTerminalAsItFoundIt) {
  std::string answer = dir + "/answer";
  tmux("send-keys -t t 'stty -g > " + dir + "/stty.before; echo ANTES' Enter");
  ASSERT_TRUE(waitFor("ANTES", 5000));
  std::string titleBefore = term.title("t");
  tmux(std::string("send-keys -t t '") + KOR_CONSOLE_DEMO + " " + answer + "; stty -g > " + dir +
       "/stty.after; echo FIM$((1+1))' Enter");  // prints FIM2, which the typed line does not show
  ASSERT_TRUE(waitFor("Selecionar outra", 10000)) << pane();
  std::string shown = pane();
  EXPECT_NE(shown.find("Confirme a pasta do VELTAR que deseja atualizar"), std::string::npos) << shown;
  EXPECT_NE(shown.find("│              Pasta: /dados/veltar               │"), std::string::npos) << shown;
  EXPECT_NE(shown.find("┌───"), std::string::npos) << shown;
  EXPECT_NE(shown.find("░░░"), std::string::npos) << shown;
  EXPECT_NE(term.title("t").find("Utilitário de atualização"), std::string::npos);
  // The current button is bright white on blue; the others white on red.
  std::string coloured = term.pane("t", true);
  EXPECT_NE(coloured.find("\x1b[44m Ok \x1b[41m"), std::string::npos) << coloured;

  tmux("send-keys -t t Right");
  // Enter only once the screen shows the second button current.
  ASSERT_TRUE(kor::testing::Tmux::waitUntil(
      [&] { return term.pane("t", true).find("\x1b[44m Selecionar outra ") != std::string::npos; }, 10000))
      << term.pane("t", true);
  tmux("send-keys -t t Enter");
  ASSERT_TRUE(waitFor("FIM2", 10000)) << pane();
  std::ifstream f(answer);
  int result = -1;
  f >> result;
  EXPECT_EQ(result, 2);

  std::string after = pane();
  EXPECT_NE(after.find("ANTES"), std::string::npos) << after;  // the shell's screen is back
  EXPECT_EQ(after.find("Selecionar"), std::string::npos) << after;
  EXPECT_EQ(after.find("░"), std::string::npos) << after;
  std::ifstream b(dir + "/stty.before"), a(dir + "/stty.after");
  std::stringstream sb, sa;
  sb << b.rdbuf();
  sa << a.rdbuf();
  EXPECT_FALSE(sb.str().empty());
  EXPECT_EQ(sa.str(), sb.str());  // the terminal's modes are as they were
  EXPECT_EQ(term.title("t"), titleBefore);
}

TEST_F(TmuxTest, ADateTimeFieldIsTypedAsADateAndATime) {
  std::string answer = dir + "/stamp";
  tmux(std::string("send-keys -t t '") + KOR_CONSOLE_DEMO + " " + answer + " datetime; echo FIM$((1+1))' Enter");
  ASSERT_TRUE(waitFor("02/01/21 03:04:05", 10000)) << pane();
  tmux("send-keys -t t 091221");
  ASSERT_TRUE(waitFor("09/12/21 03:04:05", 10000)) << pane();
  tmux("send-keys -t t 143005");
  ASSERT_TRUE(waitFor("09/12/21 14:30:05", 10000)) << pane();
  tmux("send-keys -t t ok Enter");
  ASSERT_TRUE(waitFor("FIM2", 10000)) << pane();
  EXPECT_EQ(commandOutput("cat " + answer), "20211209143005\n");
}

TEST_F(TmuxTest, ClosingThePaneEndsTheProgram) {
  std::string answer = dir + "/closed";
  tmux(std::string("send-keys -t t '") + KOR_CONSOLE_DEMO + " " + answer + "' Enter");
  ASSERT_TRUE(waitFor("Selecionar outra", 10000)) << pane();
  tmux("kill-pane -t t");
  kor::testing::Tmux::waitUntil([&] { return !commandOutput("cat " + answer + " 2>/dev/null").empty(); }, 5000);
  EXPECT_EQ(commandOutput("cat " + answer + " 2>/dev/null"), "0\n");
  // The program has answered and ends; it must not outlive the test (under
  // the leak checker its exit takes a moment). A copy still there after ten
  // seconds is stopped, so that it cannot spin on in the background.
  // (The last letter in brackets keeps the shell running pgrep from matching.)
  const std::string pattern = answer.substr(0, answer.size() - 1) + "[" + answer.back() + "]";
  auto running = [&] { return !commandOutput("pgrep -f '" + pattern + "'").empty(); };
  kor::testing::Tmux::waitUntil([&] { return !running(); }, 10000);
  if (running()) {
    ADD_FAILURE() << "the program was still running ten seconds after its terminal closed";
    commandOutput("pkill -9 -f '" + pattern + "'");
  }
}

}  // namespace
}  // namespace kor::con
