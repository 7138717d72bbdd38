// Processes on Linux: /proc/<pid>/ (cmdline, exe, stat) and SIGTERM.
#include "platform/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>

#include "platform/internal.h"
#include "platform/platform.h"

namespace kor::plat {

namespace {

// The whole file is read into a string, and a file that cannot be opened gives an empty string,
// which infoOf then rejects for lack of parentheses.
std::string readSmall(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string baseName(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool infoOf(const std::string& dir, int64_t pid, ProcessInfo& out) {
  std::string stat = readSmall(dir + "/stat");
  // The last ')' is searched because the name itself may hold parentheses: in "42 (a) b) S 1 ..."
  // the name is "a) b" and the state and parent id follow the final ')'.
  size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  out.pid = pid;
  out.name = stat.substr(open + 1, close - open - 1);  // at most 15 characters
  char state = 0;
  long long ppid = 0;
  // If the fields cannot be read, ppid stays 0 and that becomes the parent id.
  std::sscanf(stat.c_str() + close + 1, " %c %lld", &state, &ppid);
  out.parentPid = ppid;
  char exe[PATH_MAX];
  // readlink adds no terminating zero, so only the returned length is copied; when the link cannot
  // be read, executable stays empty.
  ssize_t n = ::readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
  if (n > 0) out.executable.assign(exe, static_cast<size_t>(n));
  std::string cmd = readSmall(dir + "/cmdline");
  while (!cmd.empty() && cmd.back() == '\0') cmd.pop_back();
  for (char& c : cmd)
    if (c == '\0') c = ' ';
  out.commandLine = cmd;
  // The full name where comm cut it: the program's own file name.
  std::string first = baseName(cmd.substr(0, cmd.find(' ')));
  // For example, the name "very-long-progr" with the first argument "/usr/bin/very-long-program"
  // becomes "very-long-program"; otherwise the executable's base name is used when it starts with
  // the name.
  if (out.name.size() == 15 && first.rfind(out.name, 0) == 0) out.name = first;
  else if (!out.executable.empty() && baseName(out.executable).rfind(out.name, 0) == 0)
    out.name = baseName(out.executable);
  return true;
}

std::vector<ProcessInfo> procList() {
  std::vector<ProcessInfo> out;
  for (const DirEntry& e : listDir("/proc", "*")) {
    // Only all-digit entries are process directories, and the empty check keeps stoll from
    // throwing.
    if (e.name.empty() || e.name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessInfo p;
    // A process that ends between the listing and the reading gives no stat text and is skipped.
    if (infoOf("/proc/" + e.name, std::stoll(e.name), p)) out.push_back(std::move(p));
  }
  return out;
}

int sigterm(int64_t pid) {
  if (pid <= 0) return kInvalidParameter;
  if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) return kOk;
  // Any error other than EPERM, such as no such process, is reported as an invalid parameter.
  return errno == EPERM ? kAccessDenied : kInvalidParameter;
}

}  // namespace

// Only standard output is captured. Exit code 127 counts as a failed start, so a program that
// exits with 127 itself also gives nullopt, and exitCode is set only on success.
std::optional<std::string> programOutput(const std::string& program, const std::vector<std::string>& args,
                                         int64_t timeoutMs, bool quietErrors, int* exitCode) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    if (quietErrors) {
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 2);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  int64_t deadline = monotonicMillis() + timeoutMs;
  bool timedOut = false;
  for (char buf[4096];;) {
    struct pollfd p{fds[0], POLLIN, 0};
    int64_t left = deadline - monotonicMillis();
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
      timedOut = true;
      break;
    }
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // The child is killed before waitpid so that the wait cannot block past the limit.
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return std::nullopt;
  if (exitCode) *exitCode = WEXITSTATUS(status);
  return out;
}

const ProcessOps& defaultProcessOps() {
  static const ProcessOps o{procList, sigterm, detail::startDetached};
  return o;
}

}  // namespace kor::plat
