// Child processes of a test, scratch folders and waits on files.
#include "testing/child.h"

#include <filesystem>
#include <iostream>

#include "platform/platform.h"
#include "platform/system.h"

namespace kor::testing {

namespace {
// Environment variable that marks a process as a child started by spawnChild.
constexpr const char* kMarker = "KOR_TEST_CHILD";
// Prefix for each value passed to a child: the key "DIR" travels as KOR_CHILD_DIR.
constexpr const char* kPrefix = "KOR_CHILD_";
}  // namespace

// An absent variable reads as "", so only a process given exactly "1" counts as a child.
bool inChild() { return plat::getEnv(kMarker).value_or("") == "1"; }

std::string childArg(const std::string& key) { return plat::getEnv(kPrefix + key).value_or(""); }

// A child still running when its object ends is killed and waited for (up to 5 s), so it does not
// outlive the test.
Child::~Child() {
  if (pid_ > 0) {
    plat::killProcess(pid_);
    plat::waitProcess(pid_, 5000);
  }
}

int Child::wait(int64_t timeoutMillis) {
  if (pid_ <= 0) return -1;
  auto code = plat::waitProcess(pid_, timeoutMillis);
  // An empty result means the time ran out. The child is killed so that a hung role cannot block
  // later tests.
  if (!code) {
    kill();
    return -1;
  }
  // Marks the child as finished, so the destructor and later calls to wait or kill do nothing.
  pid_ = -1;
  return *code;
}

void Child::kill() {
  if (pid_ <= 0) return;
  plat::killProcess(pid_);
  plat::waitProcess(pid_, 5000);
  pid_ = -1;
}

Child spawnChild(const std::string& testName, const std::map<std::string, std::string>& args) {
  std::vector<std::pair<std::string, std::string>> env{{kMarker, "1"}};
  for (auto& [k, v] : args) env.emplace_back(kPrefix + k, v);
  int64_t pid = plat::startProcess(plat::executablePath(),
                                   {"--gtest_filter=" + testName, "--gtest_also_run_disabled_tests"}, env);
  return Child(pid);
}

bool waitForFile(const std::string& path, int64_t timeoutMillis) {
  int64_t waited = 0;
  // Polls every 10 ms. Only the sleeps are counted, so the real wait can run longer than the
  // time-out. A time-out of 0 checks just once.
  while (!plat::fileExists(path)) {
    if (waited >= timeoutMillis) return false;
    plat::defaultOps().sleep(10);
    waited += 10;
  }
  return true;
}

void touchFile(const std::string& path, const std::string& text) { plat::writeWholeFile(path, text); }

std::string layer() {
  // Asked once and kept for the rest of the process.
  static const std::string name = plat::osInfo().layer;
  return name;
}

void noteLayerLimit(const std::string& what) {
  std::cout << "[  LIMIT   ] " << layer() << ": " << what << std::endl;
}

std::string programBeside(const std::string& name) {
  std::string self = plat::executablePath();
  size_t sep = self.find_last_of("/\\");
  size_t dot = self.find_last_of('.');
  // A dot counts only after the last separator. "/b/tests.exe" gives ".exe", while "/b.d/tests"
  // gives no extension.
  std::string ext = dot != std::string::npos && (sep == std::string::npos || dot > sep) ? self.substr(dot) : "";
  return (sep == std::string::npos ? std::string() : self.substr(0, sep + 1)) + name + ext;
}

ScratchDir::ScratchDir(const std::string& tag) {
  namespace fs = std::filesystem;
  fs::path p = fs::temp_directory_path() / ("kor_" + tag + "_" + std::to_string(plat::processId()));
  // Clears what a run under the same process id left behind.
  fs::remove_all(p);
  fs::create_directories(p);
  path_ = p.string();
}

ScratchDir::~ScratchDir() {
  // Uses the error_code overload so the destructor never throws.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::file(const std::string& name) const {
  return path_ + plat::separator() + name;
}

}  // namespace kor::testing
