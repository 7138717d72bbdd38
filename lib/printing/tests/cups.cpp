// The private CUPS scheduler of the printing tests (see cups.h).
#include "printing/tests/cups.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/system.h"

namespace kor::printing::testing {

namespace {

namespace fs = std::filesystem;

// Interval between polls of the scheduler; the loop counts below multiply it into their time
// limits.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

// Backend script. Called with no arguments (device discovery), it prints its device line.
// Otherwise it strips "capture:" from DEVICE_URI and appends either the job file given as the
// sixth argument or its standard input.
const char* kBackend =
    "#!/bin/sh\n"
    "# capture:PATH - appends the job's bytes to PATH\n"
    "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
    "out=\"${DEVICE_URI#capture:}\"\n"
    "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n";

// The scheduler listens only on the loopback address, and every location allows only 127.0.0.1.
std::string cupsdConf(const std::string& port) {
  return "Listen 127.0.0.1:" + port +
         "\nLogLevel warn\nWebInterface No\n"
         "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
         "<Location /admin>\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
         "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
}

// Every writable path (root, spool, cache, state, logs) is under the scratch folder; only DataDir
// is the system's. FileDevice Yes allows file-style device URIs.
std::string filesConf(const std::string& d) {
  return "FileDevice Yes\nServerRoot " + d + "/root\nServerBin " + d + "/bin\nDataDir /usr/share/cups\n" +
         "RequestRoot " + d + "/spool\nTempDir " + d + "/spool\nCacheDir " + d + "/cache\nStateDir " + d +
         "/state\nAccessLog " + d + "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
         "/log/page_log\n";
}

}  // namespace

// Prefixes "-h server" so the client talks to this scheduler. Returns -1 when the program cannot
// start or does not finish within 30 s.
int PrivateCups::client(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{"-h", server_};
  all.insert(all.end(), args.begin(), args.end());
  int64_t pid = plat::startProcess(program, all);
  if (pid <= 0) return -1;
  return plat::waitProcess(pid, 30000).value_or(-1);
}

bool PrivateCups::start() {
  // Already running: start is a no-op, so sharedCups' callers may call it again.
  if (pid_ > 0) return true;
  if (plat::separator() == '\\') {
    why_ = "CUPS is not this system's print system";
    return false;
  }
  if (plat::findProgram("cupsd").empty() && !fs::exists("/usr/sbin/cupsd")) {
    why_ = "cupsd is not installed (scripts/deps.d/printing.txt)";
    return false;
  }
  // Named by process id so concurrent test programs get separate folders; any leftover from an
  // earlier run with the same id is removed first.
  dir_ = (fs::temp_directory_path() / ("kor_cups_" + std::to_string(plat::processId()))).string();
  fs::remove_all(dir_);
  for (const char* sub : {"root", "bin/backend", "spool", "cache", "state", "log", "out"})
    fs::create_directories(dir_ + "/" + sub);
  // The scheduler runs its backends through programs in the daemon folder, so ServerBin needs the
  // system's daemon folder linked in.
  fs::create_symlink("/usr/lib/cups/daemon", dir_ + "/bin/daemon");  // cups-exec starts the backends
  plat::writeWholeFile(dir_ + "/bin/backend/capture", kBackend);
  // Mode 0755 on the backend script: owner full, group and others read and execute.
  fs::permissions(dir_ + "/bin/backend/capture", fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
  // The output folder is writable by every user, so the backend's appends work whichever user it
  // runs as.
  fs::permissions(dir_ + "/out", fs::perms::all);
  plat::writeWholeFile(dir_ + "/cups-files.conf", filesConf(dir_));
  // Up to five ports in 20000..49999 are tried. For pid 1000, attempt 0 gives 20000 + 7000 % 30000
  // = 27000, and attempt 1 gives 20000 + 7131 = 27131.
  for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
    std::string port = std::to_string(20000 + (plat::processId() * 7 + attempt * 131) % 30000);
    plat::writeWholeFile(dir_ + "/cupsd.conf", cupsdConf(port));
    int64_t pid = plat::startProcess("/usr/sbin/cupsd", {"-f", "-c", dir_ + "/cupsd.conf", "-s",
                                                          dir_ + "/cups-files.conf"});
    // If cupsd could not be started at all, another port will not help.
    if (pid <= 0) break;
    server_ = "127.0.0.1:" + port;
    // Ready once lpstat finds the scheduler running.
    for (int i = 0; i < 400 && plat::processAlive(pid); ++i) {
      auto out = plat::programOutput("lpstat", {"-h", server_, "-r"}, 5000, true);
      if (out && out->find("is running") != std::string::npos && out->find("not") == std::string::npos) {
        pid_ = pid;
        break;
      }
      pause();
    }
    // A scheduler that died or never answered is killed and reaped before the next port is tried.
    if (pid_ <= 0) {
      plat::killProcess(pid);
      plat::waitProcess(pid, 10000);
    }
  }
  if (pid_ <= 0) {
    why_ = "the private cupsd did not come up";
    return false;
  }
  // Client programs started later by this process find the private scheduler through CUPS_SERVER.
  plat::setEnv("CUPS_SERVER", server_);
  return true;
}

// Resets pid_ so start can run again. The error_code overload keeps remove_all from throwing.
void PrivateCups::stop() {
  if (pid_ > 0) {
    plat::killProcess(pid_);
    plat::waitProcess(pid_, 20000);
    pid_ = -1;
  }
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool PrivateCups::addQueue(const std::string& name) {
  // -E enables the queue and accepts jobs, and -m raw passes the bytes through unchanged to the
  // capture backend.
  return client("lpadmin", {"-p", name, "-E", "-v", "capture:" + dir_ + "/out/" + name + ".prn", "-m", "raw"}) == 0;
}

bool PrivateCups::disableQueue(const std::string& name) {
  int64_t pid = plat::startProcess("cupsdisable", {"-h", server_, name});
  return pid > 0 && plat::waitProcess(pid, 30000).value_or(-1) == 0;
}

// Polls the queue's pending jobs (up to 800 times) until the list is empty, then reads the capture
// file; "" when nothing arrived.
std::string PrivateCups::received(const std::string& name) {
  for (int i = 0; i < 800; ++i) {
    auto out = plat::programOutput("lpstat", {"-h", server_, "-o", name}, 5000, true);
    if (out && out->empty()) break;
    pause();
  }
  return plat::readWholeFile(dir_ + "/out/" + name + ".prn").value_or("");
}

// Created on first call and never deleted. start is attempted once here, and stop is registered to
// run at exit.
PrivateCups& sharedCups() {
  static PrivateCups* cups = [] {
    auto* c = new PrivateCups;
    c->start();
    std::atexit([] { sharedCups().stop(); });
    return c;
  }();
  return *cups;
}

}  // namespace kor::printing::testing
