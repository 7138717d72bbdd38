// Programs in a real terminal for end-to-end tests: a tmux server of the
// test's own (its own socket, so tests never meet each other's sessions),
// with sessions of 80 x 25 driven by send-keys and read by capture-pane.
//
//   kor::testing::Tmux t("korapp");
//   if (!t.available()) GTEST_SKIP() << "tmux is not installed";
//   t.newSession("s", "env TERM=tmux-256color sh");
//   t.keys("s", "'ls' Enter");
//   ASSERT_TRUE(t.waitFor("s", "EXIT=0", 10000)) << t.pane("s");
#pragma once

#include <functional>
#include <string>

namespace kor::testing {

// The standard output of a shell command ("2>&1" inside it for errors too).
std::string commandOutput(const std::string& command);
// Whether a command of that name is on the PATH.
bool haveCommand(const std::string& name);

class Tmux {
 public:
  // The socket name is made unique with this process's id and a count.
  explicit Tmux(const std::string& socketPrefix);
  ~Tmux();  // kills the server and every session on it
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool available() const { return available_; }
  // Starts a detached session of 80 x 25 running `command` (a shell command
  // line, quoted for tmux by the caller when it holds blanks).
  void newSession(const std::string& name, const std::string& command);
  // Any tmux command on this server; its output and errors.
  std::string run(const std::string& args);
  // send-keys to a session: `keys` as tmux takes them ("Enter", "'text'").
  void keys(const std::string& session, const std::string& keys);
  // The session's screen as text (with escape sequences for colours when asked).
  std::string pane(const std::string& session, bool colours = false);
  std::string title(const std::string& session);
  // Waits (real time: another program runs) until the screen shows `text`,
  // or until `ok` holds; false on a time-out.
  bool waitFor(const std::string& session, const std::string& text, int ms);
  static bool waitUntil(const std::function<bool()>& ok, int ms);

 private:
  std::string socket_;
  bool available_ = false;
};

}  // namespace kor::testing
