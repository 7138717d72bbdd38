// The clipboard on Linux: the desktop session's own tools, started with an
// argument list. Wayland (WAYLAND_DISPLAY) uses wl-copy / wl-paste; X11
// (DISPLAY) uses xclip, else xsel. Without a session, or without any of the
// tools, the result says so. Texts are UTF-8 on the desktop side.
#include "platform/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/system.h"

namespace kor::plat {

namespace {

struct Tool {
  std::string program;  // full path, "" when none was found
  std::string reader;   // the program that reads, when not the same
  std::vector<std::string> readArgs, writeArgs;
  std::string failure;  // why there is none (code page 850)
};

bool nonEmptyEnv(const char* name) {
  auto v = getEnv(name);
  return v && !v->empty();
}

Tool chooseTool() {
  Tool t;
  if (nonEmptyEnv("WAYLAND_DISPLAY")) {
    std::string copy = findProgram("wl-copy"), paste = findProgram("wl-paste");
    if (!copy.empty() && !paste.empty()) {
      t.program = copy;
      t.writeArgs = {};
      t.readArgs = {"--no-newline"};
      t.reader = paste;
      return t;
    }
  }
  if (nonEmptyEnv("DISPLAY")) {
    if (std::string x = findProgram("xclip"); !x.empty()) {
      t.program = x;
      t.readArgs = {"-selection", "clipboard", "-o"};
      t.writeArgs = {"-selection", "clipboard", "-i"};
      return t;
    }
    if (std::string x = findProgram("xsel"); !x.empty()) {
      t.program = x;
      t.readArgs = {"--clipboard", "--output"};
      t.writeArgs = {"--clipboard", "--input"};
      return t;
    }
    t.failure = "Área de transferência indisponível: instale xclip ou xsel";
    return t;
  }
  if (nonEmptyEnv("WAYLAND_DISPLAY")) {
    t.failure = "Área de transferência indisponível: instale wl-clipboard";
    return t;
  }
  t.failure = "Área de transferência indisponível: não há sessão gráfica (DISPLAY)";
  return t;
}

std::string toCp850(const std::string& utf8) {
  std::string out;
  if (!convertCodePage(utf8, kCpUtf8, kCp850, out)) return utf8;
  return out;
}

std::string cp850Of(const char* utf8Literal) { return toCp850(utf8Literal); }

// The reader's standard output (its complaints, such as an empty
// clipboard's "target STRING not available", go to the null device);
// nullopt when it could not start or did not end within 5 seconds. An empty
// clipboard makes the readers exit with 1: that is an empty text.
std::optional<std::string> quietOutput(const std::string& program, const std::vector<std::string>& args) {
  return programOutput(program, args, 5000, true);
}

ClipboardResult readClipboard() {
  ClipboardResult r;
  Tool t = chooseTool();
  if (t.program.empty()) {
    r.message = cp850Of(t.failure.c_str());
    return r;
  }
  std::string reader = t.reader.empty() ? t.program : t.reader;
  auto out = quietOutput(reader, t.readArgs);
  if (!out) {
    r.message = cp850Of("Não foi possível ler a área de transferência");
    return r;
  }
  r.ok = true;
  r.text = toCp850(*out);
  return r;
}

// Starts the copier with the text on its standard input and waits for it to
// hand the selection to its own background process (xclip, xsel and wl-copy
// each fork one that serves the clipboard until another program takes it).
ClipboardResult writeClipboard(const std::string& text) {
  ClipboardResult r;
  Tool t = chooseTool();
  if (t.program.empty()) {
    r.message = cp850Of(t.failure.c_str());
    return r;
  }
  std::string utf8;
  if (!convertCodePage(text, kCp850, kCpUtf8, utf8)) utf8 = text;
  int fds[2];
  if (::pipe(fds) != 0) {
    r.message = cp850Of("Não foi possível escrever na área de transferência");
    return r;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(t.program.c_str()));
  for (const std::string& a : t.writeArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(t.program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  bool written = pid > 0;
  auto* oldPipe = ::signal(SIGPIPE, SIG_IGN);
  for (size_t at = 0; written && at < utf8.size();) {
    ssize_t n = ::write(fds[1], utf8.data() + at, utf8.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else at += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  ::signal(SIGPIPE, oldPipe);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    r.message = cp850Of("Não foi possível escrever na área de transferência");
    return r;
  }
  // The copier's background process takes the selection a moment after
  // the first one exits: wait (at most 2 s) until the clipboard shows it.
  std::string reader = t.reader.empty() ? t.program : t.reader;
  for (int64_t until = monotonicMillis() + 2000;;) {
    auto back = quietOutput(reader, t.readArgs);
    if (back && *back == utf8) break;
    if (monotonicMillis() >= until) break;
    sleepMillis(10);
  }
  r.ok = true;
  return r;
}

}  // namespace

const ClipboardOps& defaultClipboardOps() {
  static const ClipboardOps o{readClipboard, writeClipboard};
  return o;
}

}  // namespace kor::plat
