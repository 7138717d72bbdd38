// tablelock: takes the engine's locks on a table from the command line, so
// that two programs (two copies of this tool, built for the same or for
// different systems) can be set against each other on one table file.
//
//   tablelock [-x] table step...
//     -x        open the table for exclusive use (default: shared)
//   Steps, run in order, each printing one line "<step> ok|busy|failed":
//     r N       lock record N (the area's other record locks go first)
//     f         lock the file
//     a         append a blank record (append lock, then the new record's lock)
//     b         take the append lock's byte by itself on a second handle of
//               the file, and keep it (another program's append must fail)
//     u         release every lock of the area
//     t FILE    create FILE (a cue for the other program)
//     w FILE    wait until FILE exists (at most a minute)
//     s MS      sleep MS milliseconds
// The open prints "open ok", "open busy" (another program holds the table
// exclusively or refuses to share it) or "open failed <subcode> os <code>". Exit code 0; 2 when the
// table could not be opened, 1 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/locks.h"

namespace {

using namespace kor;
using namespace kor::tables;

void say(const std::string& step, const char* result) {
  std::printf("%s %s\n", step.c_str(), result);
  std::fflush(stdout);
}

bool waitFor(const std::string& file) {
  for (int waited = 0; waited < 60000; waited += 20) {
    if (plat::fileExists(file)) return true;
    plat::sleepMillis(20);
  }
  return false;
}

int usage() {
  std::fprintf(stderr, "usage: tablelock [-x] table step...  (steps: r N, f, a, b, u, t FILE, w FILE, s MS)\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool exclusive = !args.empty() && args[0] == "-x";
  if (exclusive) args.erase(args.begin());
  if (args.empty()) return usage();
  rt::resetSettings();
  // Failures caused by the other program (sharing violation, append lock)
  // answer default, as the program's handler does: the call then fails.
  rt::ErrorRecord last;
  rt::setErrorHandler([&last](rt::ErrorRecord& e) {
    last = e;
    return rt::ErrorAnswer::byDefault();
  });

  OpenSpec spec;
  spec.file = args[0];
  spec.shared = !exclusive;
  int n = openTable(spec);
  if (!n) {
    // Held by another program (a sharing violation), or another failure.
    if (last.osCode == plat::kSharingViolation) say("open", "busy");
    else say("open", ("failed " + std::to_string(last.subCode) + " os " + std::to_string(last.osCode)).c_str());
    return 2;
  }
  say("open", "ok");
  WorkArea* a = area(n);
  plat::Handle byteHolder = plat::kNoHandle;

  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& op = args[i];
    auto operand = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (op == "r") {
      std::string rec = operand();
      say("r " + rec, a->lockRecord(static_cast<uint32_t>(std::strtoul(rec.c_str(), nullptr, 10))) ? "ok" : "busy");
    } else if (op == "f") {
      say("f", a->lockFile() ? "ok" : "busy");
    } else if (op == "a") {
      bool ok = a->append();
      say(ok ? "a " + std::to_string(a->recNo()) : std::string("a"), ok ? "ok" : "busy");
    } else if (op == "b") {
      if (byteHolder == plat::kNoHandle) {
        plat::OpenResult r = plat::openFile(tablePath(args[0]), plat::Access::ReadWrite, plat::Share::DenyNone,
                                            plat::Disposition::OpenExisting);
        byteHolder = r.handle;
      }
      bool ok = byteHolder != plat::kNoHandle &&
                plat::lockRange(byteHolder, kLockBase, 1) == plat::LockResult::Locked;
      say("b", ok ? "ok" : "busy");
    } else if (op == "u") {
      a->unlock();
      say("u", "ok");
    } else if (op == "t") {
      std::string f = operand();
      say("t " + f, plat::writeWholeFile(f, "") == plat::kOk ? "ok" : "failed");
    } else if (op == "w") {
      std::string f = operand();
      say("w " + f, waitFor(f) ? "ok" : "failed");
    } else if (op == "s") {
      std::string ms = operand();
      plat::sleepMillis(std::atoll(ms.c_str()));
      say("s " + ms, "ok");
    } else {
      return usage();
    }
  }
  if (byteHolder != plat::kNoHandle) plat::closeFile(byteHolder);
  closeAll();
  return 0;
}
