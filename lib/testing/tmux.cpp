// A tmux server of the test's own, driven by send-keys and capture-pane.
#include "testing/tmux.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/platform.h"

namespace kor::testing {

// Reads the command's whole standard output through popen. If the command cannot be started, the
// result is "".
std::string commandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// "command -v" prints the program's path when it is found and nothing otherwise.
bool haveCommand(const std::string& name) { return !commandOutput("command -v " + name).empty(); }

namespace {
// A server being killed may still answer on its socket for a moment: each
// Tmux gets a socket of its own.
std::string freshSocket(const std::string& prefix) {
  // The count makes each socket different within one process: prefix "korapp" with pid 4242 gives
  // "korapp4242_1", then "korapp4242_2".
  static int made = 0;
  return prefix + std::to_string(plat::processId()) + "_" + std::to_string(++made);
}
}  // namespace

// Whether tmux exists is checked once, at construction.
Tmux::Tmux(const std::string& socketPrefix) : socket_(freshSocket(socketPrefix)), available_(haveCommand("tmux")) {}

Tmux::~Tmux() {
  // Only kills the server when tmux was found.
  if (available_) run("kill-server");
}

// -L puts every command on this object's own server. "2>&1" returns tmux's errors along with its
// output.
std::string Tmux::run(const std::string& args) { return commandOutput("tmux -L " + socket_ + " " + args + " 2>&1"); }

void Tmux::newSession(const std::string& name, const std::string& command) {
  // "-f /dev/null" keeps the user's tmux configuration out of the test, and the session size is
  // fixed at 80 x 25.
  run("-f /dev/null new-session -d -s " + name + " -x 80 -y 25 " + command);
  run("set-option -g default-terminal tmux-256color");
}

void Tmux::keys(const std::string& session, const std::string& keys) { run("send-keys -t " + session + " " + keys); }

std::string Tmux::pane(const std::string& session, bool colours) {
  return run(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t " + session);
}

std::string Tmux::title(const std::string& session) {
  // display-message ends its output with a line break, which is stripped below.
  std::string t = run("display-message -p -t " + session + " '#{pane_title}'");
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

// Polls every 20 ms. The last check, after the deadline, counts a condition that became true
// during the final sleep. A time of 0 or less still checks once.
bool Tmux::waitUntil(const std::function<bool()>& ok, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ok();
}

bool Tmux::waitFor(const std::string& session, const std::string& text, int ms) {
  return waitUntil([&] { return pane(session).find(text) != std::string::npos; }, ms);
}

}  // namespace kor::testing
