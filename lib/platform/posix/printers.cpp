// POSIX side of platform/printers.h: CUPS queues through the client
// programs lp and lpstat, each started with an argument list (no shell),
// in the C locale so that their words can be read, with a time limit.
// Ports cannot be redirected here and "NET VIEW" does not exist: those
// entries answer "not supported" and nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/printers.h"

namespace kor::plat {

namespace {

struct RunResult {
  bool started = false;
  bool timedOut = false;
  int status = -1;   // the exit code when it ended by itself
  std::string text;  // standard output and standard error together
};

// Runs a program with its output and errors captured, the C locale and no
// input, killing it after timeoutMs.
RunResult runCaptured(const std::string& program, const std::vector<std::string>& args, int64_t timeoutMs) {
  RunResult r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::setenv("LC_ALL", "C", 1);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return r;
  }
  int64_t deadline = monotonicMillis() + timeoutMs;
  for (char buf[4096];;) {
    struct pollfd p{fds[0], POLLIN, 0};
    int64_t left = deadline - monotonicMillis();
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
      r.timedOut = true;
      break;
    }
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.text.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (r.timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

std::string firstLine(const std::string& text) {
  std::string s = text.substr(0, text.find('\n'));
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The failure of a client program as a print status.
PrintStatus failureOf(const RunResult& r, const std::string& program) {
  if (!r.started) return {kNotFound, program + ": not installed"};
  if (r.timedOut) return {kNotReady, program + ": no answer from the print system"};
  std::string said = firstLine(r.text);
  if (said.find("does not exist") != std::string::npos || said.find("Unknown destination") != std::string::npos)
    return {kNotFound, said};
  return {kNotReady, said.empty() ? program + " failed" : said};
}

PrintStatus sendRawLp(const std::string& queue, const std::string& bytes, const std::string& title,
                      int64_t timeoutMs) {
  std::string path = tempDir() + "/korprtXXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) return {kCannotMake, "no temporary file for the print job"};
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done < bytes.size()) {
    ::unlink(path.c_str());
    return {kDiskFull, "the print job could not be written to " + path};
  }
  std::vector<std::string> args;
  if (!queue.empty()) args.insert(args.end(), {"-d", queue});
  args.insert(args.end(), {"-o", "raw", "-t", title.empty() ? "job" : title, "--", path});
  RunResult r = runCaptured("lp", args, timeoutMs);
  ::unlink(path.c_str());
  if (r.started && !r.timedOut && r.status == 0) return {};
  return failureOf(r, "lp");
}

// "lpstat -v": "device for NAME: URI".
void readDevices(const std::string& text, std::vector<PrintQueue>& out) {
  for (std::string_view line : splitOn(text, '\n')) {
    if (!startsWith(line, "device for ")) continue;
    size_t colon = line.find(": ", 11);
    if (colon == std::string::npos) continue;
    out.push_back({std::string(line.substr(11, colon - 11)), std::string(line.substr(colon + 2)), true, false});
  }
}

PrintQueue* queueNamed(std::vector<PrintQueue>& qs, std::string_view name) {
  for (PrintQueue& q : qs)
    if (q.name == name) return &q;
  return nullptr;
}

// "lpstat -a": "NAME not accepting requests ..."; "lpstat -p": "printer
// NAME disabled since ...".
void readStates(const std::string& accepting, const std::string& printers, std::vector<PrintQueue>& qs) {
  for (std::string_view line : splitOn(accepting, '\n')) {
    size_t p = line.find(" not accepting");
    if (p == std::string::npos) continue;
    if (PrintQueue* q = queueNamed(qs, line.substr(0, p))) q->accepting = false;
  }
  for (std::string_view line : splitOn(printers, '\n')) {
    if (!startsWith(line, "printer ")) continue;
    size_t p = line.find(" disabled");
    if (p == std::string::npos) continue;
    if (PrintQueue* q = queueNamed(qs, line.substr(8, p - 8))) q->accepting = false;
  }
}

std::optional<std::vector<PrintQueue>> lpstatQueues() {
  const int64_t limit = 10000;
  RunResult v = runCaptured("lpstat", {"-v"}, limit);
  if (!v.started || v.timedOut) return std::nullopt;
  std::vector<PrintQueue> qs;
  if (v.status != 0) {
    // With no queue at all lpstat says so and fails; anything else means
    // the scheduler cannot be reached.
    if (v.text.find("No destinations") != std::string::npos) return qs;
    return std::nullopt;
  }
  readDevices(v.text, qs);
  RunResult a = runCaptured("lpstat", {"-a"}, limit);
  RunResult p = runCaptured("lpstat", {"-p"}, limit);
  readStates(a.text, p.text, qs);
  RunResult d = runCaptured("lpstat", {"-d"}, limit);
  const std::string tag = "system default destination: ";
  for (std::string_view line : splitOn(d.text, '\n'))
    if (startsWith(line, tag))
      if (PrintQueue* q = queueNamed(qs, line.substr(tag.size()))) q->isDefault = true;
  return qs;
}

PrintStatus noPortRedirection(const std::string&, const std::string&) {
  return {kInvalidParameter, "printer ports are not redirected on this system"};
}
PrintStatus noPortCancel(const std::string&, bool) { return {}; }
std::optional<std::string> noNetView(const std::vector<std::string>&) { return std::nullopt; }

}  // namespace

const PrinterOps& defaultPrinterOps() {
  static const PrinterOps o{sendRawLp, lpstatQueues, noPortRedirection, noPortCancel, noNetView};
  return o;
}

PrinterOps& printerOps() {
  static PrinterOps o = defaultPrinterOps();
  return o;
}

}  // namespace kor::plat
