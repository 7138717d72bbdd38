// The writer's lock of a store or log file, held across processes; its
// companion file is removed by the holder as it lets go.
#include "host/filelock.h"

#include <map>

#include "platform/platform.h"

namespace kor::cfg {

namespace {

struct Held {
  plat::Handle handle = plat::kNoHandle;
  int count = 0;
};

// Locks this process holds, by the lock file's full path.
std::map<std::string, Held>& heldLocks() {
  static std::map<std::string, Held> m;
  return m;
}

// Waits for byte 0 of the open lock file until `deadline` (monotonic).
bool waitForLock(plat::Handle h, int64_t deadline) {
  for (;;) {
    plat::LockResult l = plat::lockRange(h, 0, 1, true);
    if (l == plat::LockResult::Locked) return true;
    if (l == plat::LockResult::Error || plat::monotonicMillis() >= deadline) return false;
    plat::sleepMillis(kLockPollMillis);
  }
}

// The lock file opened and locked, its handle still naming the file at the
// path; kNoHandle when the lock file cannot be made or the wait ran out.
plat::Handle takeLock(const std::string& path) {
  const int64_t start = plat::monotonicMillis();
  const int64_t deadline = start + kLockWaitMillis;
  for (;;) {
    plat::OpenResult r = plat::openFile(path, plat::Access::ReadWrite, plat::Share::DenyNone,
                                        plat::Disposition::OpenAlways);
    if (!r.ok()) {
      if (r.error != plat::kAccessDenied || plat::monotonicMillis() - start >= kRemovalWaitMillis) return plat::kNoHandle;
      plat::sleepMillis(kLockPollMillis);
      continue;
    }
    if (!waitForLock(r.handle, deadline)) {
      plat::closeFile(r.handle);
      return plat::kNoHandle;
    }
    if (plat::handleNamesPath(r.handle, path)) return r.handle;
    // The holder before removed the file while this one waited on it: the
    // lock guards nothing. Let go and open the path again.
    plat::unlockRange(r.handle, 0, 1);
    plat::closeFile(r.handle);
    if (plat::monotonicMillis() >= deadline) return plat::kNoHandle;
  }
}

}  // namespace

std::string lockFileName(const std::string& path) { return path + ".lck"; }

FileLock::FileLock(const std::string& path) {
  key_ = plat::resolveCase(plat::absolutePath(lockFileName(path)));
  auto& locks = heldLocks();
  if (auto it = locks.find(key_); it != locks.end()) {
    ++it->second.count;
    held_ = true;
    return;
  }
  plat::Handle h = takeLock(key_);
  if (h == plat::kNoHandle) return;
  locks[key_] = Held{h, 1};
  held_ = true;
}

FileLock::~FileLock() {
  if (!held_) return;
  auto& locks = heldLocks();
  auto it = locks.find(key_);
  if (it == locks.end() || --it->second.count > 0) return;
  // Removed while still locked: a program waiting on this file learns from
  // its check that the lock it then gets guards nothing. A removal refused
  // (a program that opened the file without letting it be deleted) leaves
  // the file for a later holder.
  plat::removeFile(key_);
  plat::unlockRange(it->second.handle, 0, 1);
  plat::closeFile(it->second.handle);
  locks.erase(it);
}

}  // namespace kor::cfg
