// The parts of the platform layer that are the same on every OS: the
// wrappers over the injectable table and helpers built only on them.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/fault.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/web.h"

namespace kor::plat {

Ops& ops() {
  static Ops o = defaultOps();
  return o;
}

// The tables in use start as each system's defaults; tests replace entries.
WebOps& webOps() {
  static WebOps w = defaultWebOps();
  return w;
}

ProcessOps& processOps() {
  static ProcessOps o = defaultProcessOps();
  return o;
}

ClipboardOps& clipboardOps() {
  static ClipboardOps o = defaultClipboardOps();
  return o;
}

OpenResult openFile(const std::string& path, Access a, Share s, Disposition d) { return ops().open(path, a, s, d); }
IoResult readAt(Handle h, int64_t off, void* buf, int64_t n) { return ops().read(h, off, buf, n); }
IoResult writeAt(Handle h, int64_t off, const void* buf, int64_t n) { return ops().write(h, off, buf, n); }
int syncFile(Handle h) { return ops().sync(h); }
int truncateFile(Handle h, int64_t size) { return ops().truncate(h, size); }
int64_t fileSize(Handle h) { return ops().size(h); }
int closeFile(Handle h) { return ops().close(h); }
LockResult lockRange(Handle h, uint64_t off, uint64_t len, bool exclusive) { return ops().lock(h, off, len, exclusive); }
int unlockRange(Handle h, uint64_t off, uint64_t len) { return ops().unlock(h, off, len); }
LockResult lockRangeWaiting(Handle h, uint64_t off, uint64_t len, bool exclusive, int64_t timeoutMillis) {
  return ops().lockWait(h, off, len, exclusive, timeoutMillis);
}

LockResult detail::pollLock(Handle h, uint64_t off, uint64_t len, bool exclusive, int64_t timeoutMillis) {
  const int64_t start = ops().monotonicMillis();
  int64_t step = 1;
  for (;;) {
    LockResult r = ops().lock(h, off, len, exclusive);
    if (r != LockResult::Busy) return r;
    int64_t left = timeoutMillis - (ops().monotonicMillis() - start);
    if (left <= 0) return r;
    ops().sleep(std::min(step, left));
    step = std::min<int64_t>(step * 2, 50);
  }
}

FileInfo statPath(const std::string& path) { return ops().stat(path); }
bool fileExists(const std::string& path) {
  FileInfo i = ops().stat(path);
  return i.exists && !i.isDir;
}
bool dirExists(const std::string& path) {
  FileInfo i = ops().stat(path);
  return i.exists && i.isDir;
}
int removeFile(const std::string& path) { return ops().remove(path); }
bool handleNamesPath(Handle h, const std::string& path) { return ops().namesPath(h, path); }
int renameFile(const std::string& from, const std::string& to) { return ops().rename(from, to); }

namespace {

// The folder part of a path: "." for a bare name, "MEM:" for memory files,
// the root or the drive ("C:\", "C:") where the name sits there.
std::string folderPart(const std::string& path) {
  if (isMemoryPath(path)) return path.substr(0, 4);
  const std::string p = nativePath(path);
  const size_t slash = p.find_last_of("/\\");
  const bool drive = p.size() >= 2 && p[1] == ':';
  if (slash == std::string::npos) return drive ? p.substr(0, 2) : std::string(".");
  if (slash == 0 || (drive && slash == 2)) return p.substr(0, slash + 1);
  return p.substr(0, slash);
}

}  // namespace

int syncFolderOf(const std::string& path) { return ops().syncDir(folderPart(path)); }

int renameDurably(const std::string& from, const std::string& to, bool* renamed) {
  if (renamed) *renamed = false;
  int rc = renameFile(from, to);
  if (rc != kOk) return rc;
  if (renamed) *renamed = true;
  const std::string source = folderPart(from), target = folderPart(to);
  rc = ops().syncDir(target);
  // A move between folders changed the source's folder too.
  if (rc == kOk && !isMemoryPath(source) && absolutePath(source) != absolutePath(target)) rc = ops().syncDir(source);
  return rc;
}
int makeDir(const std::string& path) { return ops().makeDir(path); }
int removeDir(const std::string& path) { return ops().removeDir(path); }
int setFileTime(const std::string& path, int64_t m) { return ops().setMtime(path, m); }

int makeDirs(const std::string& path) {
  std::string p = nativePath(path);
  if (p.empty() || dirExists(p)) return kOk;
  // Create each missing level from the top.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/' || p[i] == '\\') {
      std::string part = p.substr(0, i);
      if (part.empty() || (part.size() == 2 && part[1] == ':')) continue;
      if (!dirExists(part)) {
        int rc = makeDir(part);
        if (rc != kOk && !dirExists(part)) return rc;
      }
    }
  }
  return kOk;
}

namespace {

int copyInto(const std::string& from, const std::string& to, Disposition d, bool keepTime) {
  OpenResult in = openFile(from, Access::Read, Share::DenyNone, Disposition::OpenExisting);
  if (!in.ok()) return in.error;
  OpenResult out = openFile(to, Access::ReadWrite, Share::DenyNone, d);
  if (!out.ok()) {
    closeFile(in.handle);
    return out.error;
  }
  std::vector<char> buf(1 << 16);
  int64_t off = 0;
  int rc = kOk;
  for (;;) {
    IoResult r = readAt(in.handle, off, buf.data(), static_cast<int64_t>(buf.size()));
    if (!r.ok()) {
      rc = r.error;
      break;
    }
    if (r.bytes == 0) break;
    IoResult w = writeAt(out.handle, off, buf.data(), r.bytes);
    if (!w.ok()) {
      rc = w.error;
      break;
    }
    off += r.bytes;
  }
  closeFile(in.handle);
  if (rc == kOk) rc = syncFile(out.handle);
  closeFile(out.handle);
  if (rc == kOk && keepTime) {
    FileInfo fi = statPath(from);
    if (fi.exists) setFileTime(to, fi.mtimeMillis);
  }
  // The copy's data is on disk; its name is once its folder is.
  if (rc == kOk) rc = syncFolderOf(to);
  return rc;
}

}  // namespace

int copyFile(const std::string& from, const std::string& to, bool keepTime) {
  return copyInto(from, to, Disposition::CreateAlways, keepTime);
}

int copyToNewFile(const std::string& from, const std::string& to, bool keepTime) {
  int rc = copyInto(from, to, Disposition::CreateNew, keepTime);
  // A copy that failed after making its file leaves nothing that could be
  // taken for a copy.
  if (rc != kOk && rc != kFileExists) removeFile(to);
  return rc;
}

std::optional<std::string> readWholeFile(const std::string& path, int* error) {
  OpenResult in = openFile(path, Access::Read, Share::DenyNone, Disposition::OpenExisting);
  if (!in.ok()) {
    if (error) *error = in.error;
    return std::nullopt;
  }
  std::string data;
  int64_t off = 0;
  char buf[1 << 15];
  for (;;) {
    IoResult r = readAt(in.handle, off, buf, sizeof buf);
    if (!r.ok()) {
      closeFile(in.handle);
      if (error) *error = r.error;
      return std::nullopt;
    }
    if (r.bytes == 0) break;
    data.append(buf, static_cast<size_t>(r.bytes));
    off += r.bytes;
  }
  closeFile(in.handle);
  if (error) *error = kOk;
  return data;
}

int writeWholeFile(const std::string& path, std::string_view data) {
  std::string tmp = nativePath(path) + ".~" + std::to_string(processId()) + "tmp";
  OpenResult out = openFile(tmp, Access::ReadWrite, Share::Exclusive, Disposition::CreateAlways);
  if (!out.ok()) return out.error;
  IoResult w = writeAt(out.handle, 0, data.data(), static_cast<int64_t>(data.size()));
  int rc = w.ok() ? syncFile(out.handle) : w.error;
  closeFile(out.handle);
  bool renamed = false;
  if (rc == kOk) rc = renameDurably(tmp, path, &renamed);
  if (!renamed) removeFile(tmp);
  return rc;
}

bool wildMatch(std::string_view pat, std::string_view name, bool ignoreCase) {
  auto eq = [ignoreCase](char a, char b) {
    if (!ignoreCase) return a == b;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || eq(pat[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

std::string hexDigest(const uint8_t* d, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kHex[d[i] >> 4];
    out += kHex[d[i] & 15];
  }
  return out;
}

int64_t nowMillis() { return ops().nowMillis(); }
int64_t monotonicMillis() { return ops().monotonicMillis(); }
void sleepMillis(int64_t ms) { ops().sleep(ms); }

// --- test helpers -------------------------------------------------------------

void failOpen(FaultScope& scope, std::string needle, int code, int times) {
  auto orig = scope.original().open;
  auto left = std::make_shared<int>(times);
  ops().open = [orig, needle, code, left](const std::string& p, Access a, Share s, Disposition d) {
    if ((needle.empty() || p.find(needle) != std::string::npos) && *left != 0) {
      if (*left > 0) --*left;
      return OpenResult{kNoHandle, code};
    }
    return orig(p, a, s, d);
  };
}

void failWritesAfter(FaultScope& scope, int64_t okBytes, int code) {
  auto orig = scope.original().write;
  auto budget = std::make_shared<int64_t>(okBytes);
  ops().write = [orig, budget, code](Handle h, int64_t off, const void* buf, int64_t n) {
    if (*budget <= 0) return IoResult{0, code};
    int64_t take = n <= *budget ? n : *budget;
    IoResult r = orig(h, off, buf, take);
    if (r.ok()) *budget -= r.bytes;
    if (r.ok() && take < n) return IoResult{r.bytes, code};
    return r;
  };
}

void failWritesTo(FaultScope& scope, std::string needle, int code, int64_t okBytes, int times) {
  struct State {
    std::map<Handle, int64_t> budget;  // open handles of matching files
    int left;
  };
  auto st = std::make_shared<State>();
  st->left = times;
  auto origOpen = ops().open;
  auto origWrite = ops().write;
  auto origClose = ops().close;
  ops().open = [origOpen, needle, okBytes, st](const std::string& p, Access a, Share s, Disposition d) {
    OpenResult r = origOpen(p, a, s, d);
    if (r.ok() && a == Access::ReadWrite && p.find(needle) != std::string::npos && st->left != 0) {
      if (st->left > 0) --st->left;
      st->budget[r.handle] = okBytes;
    }
    return r;
  };
  ops().write = [origWrite, code, st](Handle h, int64_t off, const void* buf, int64_t n) {
    auto it = st->budget.find(h);
    if (it == st->budget.end()) return origWrite(h, off, buf, n);
    if (it->second <= 0) return IoResult{0, code};
    int64_t take = n <= it->second ? n : it->second;
    IoResult r = origWrite(h, off, buf, take);
    if (r.ok()) it->second -= r.bytes;
    if (r.ok() && take < n) return IoResult{r.bytes, code};
    return r;
  };
  ops().close = [origClose, st](Handle h) {
    st->budget.erase(h);
    return origClose(h);
  };
}

std::shared_ptr<FolderSyncLog> watchFolderSyncs(FaultScope& scope, int code, int times) {
  auto log = std::make_shared<FolderSyncLog>();
  auto left = std::make_shared<int>(times);
  auto rename = ops().rename;
  auto syncDir = ops().syncDir;
  (void)scope;  // restores both entries when it ends
  ops().rename = [rename, log](const std::string& from, const std::string& to) {
    log->calls.push_back("rename " + from + " -> " + to);
    return rename(from, to);
  };
  ops().syncDir = [syncDir, log, code, left](const std::string& folder) {
    log->calls.push_back("sync " + folder);
    if (code != 0 && *left != 0) {
      if (*left > 0) --*left;
      ++log->failed;
      return code;
    }
    return syncDir(folder);
  };
  return log;
}

VirtualClock::VirtualClock(int64_t start) : saved_(ops()), wall_(start) {
  ops().nowMillis = [this] { return wall_; };
  ops().monotonicMillis = [this] { return mono_; };
  ops().sleep = [this](int64_t ms) {
    advance(ms > 0 ? ms : 1);
    for (auto& h : hooks_) h(mono_);
  };
  // A wait for a lock passes in virtual time too: the lock is tried after
  // each step of the clock.
  ops().lockWait = [](Handle h, uint64_t off, uint64_t len, bool ex, int64_t timeout) {
    return detail::pollLock(h, off, len, ex, timeout);
  };
}

VirtualClock::~VirtualClock() { ops() = saved_; }

void VirtualClock::advance(int64_t ms) {
  wall_ += ms;
  mono_ += ms;
}

}  // namespace kor::plat

namespace kor::plat::detail {

size_t utf8Length(const unsigned char* p, size_t n) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) len = 3, lo = 0xA0;
  else if (c == 0xED) len = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF) len = 3;
  else if (c == 0xF0) len = 4, lo = 0x90;
  else if (c == 0xF4) len = 4, hi = 0x8F;
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else return 0;
  if (n < len || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < len; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return len;
}

bool xmlIsWindows1252(std::string_view text) {
  if (text.substr(0, 5) == "<?xml" && text.substr(0, text.find("?>")).find("encoding") != std::string_view::npos)
    return false;
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0, n = text.size(); i < n;) {
    size_t len = utf8Length(p + i, n - i);
    if (!len) return true;
    i += len;
  }
  return false;
}

}  // namespace kor::plat::detail
