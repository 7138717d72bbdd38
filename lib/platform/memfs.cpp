// The memory file system: files whose names begin with "MEM:" live in this
// process's memory until they are removed or the process ends (temporary
// tables use them). They behave like disk files through the same table of
// calls: share modes, byte-range locks per open handle (with the conflicts
// of the disk side), sparse writes past the end, fault injection.
//
// Names: the part after "MEM:" without regard to case, "/" and "\" alike.
// There are no folders; a name may hold separators freely.
//
// Handles of memory files are numbers from kMemBase up, far above any
// descriptor the OS hands out, so each call can tell the two apart.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace kor::plat {

// Only the three letters are compared without regard to case; the colon must be exact. So
// "mem:tmp" and "Mem:x" count, while "MEM" alone is too short.
bool isMemoryPath(std::string_view path) {
  return path.size() >= 4 && std::toupper(static_cast<unsigned char>(path[0])) == 'M' &&
         std::toupper(static_cast<unsigned char>(path[1])) == 'E' &&
         std::toupper(static_cast<unsigned char>(path[2])) == 'M' && path[3] == ':';
}

namespace detail {

namespace {

// Memory handles start at 2^48 and go up. isMemHandle tells them from OS handles with a single
// comparison against this value.
constexpr Handle kMemBase = Handle(1) << 48;

// One byte range held by one open handle. end() is the first byte past the range.
struct RangeLock {
  Handle owner;
  uint64_t off;
  uint64_t len;
  bool exclusive;
  uint64_t end() const { return off + len; }
};

// Both the name map and every open handle hold the file through a shared_ptr. A file that is
// removed or renamed therefore stays readable and writable through handles already open. mtime is
// in milliseconds from ops().nowMillis.
struct MemFile {
  std::string data;
  int64_t mtime = 0;
  std::vector<RangeLock> locks;
};

// The access and share mode of one open are kept per handle, for shareConflict and for the access
// checks of writing and truncating.
struct OpenFile {
  std::shared_ptr<MemFile> file;
  Access access;
  Share share;
};

// Files are keyed by keyOf, and open handles by number. next only grows, so a closed handle's
// number is never handed out again.
struct MemFs {
  std::map<std::string, std::shared_ptr<MemFile>> files;
  std::map<Handle, OpenFile> open;
  Handle next = kMemBase;
};

// A function-local static gives one file system per process, created on first use.
MemFs& fs() {
  static MemFs m;
  return m;
}

// The four-character prefix is dropped, letters are made upper case and "/" becomes "\". For
// example, "mem:tmp/a.dbf" gives "TMP\A.DBF". Callers pass only paths isMemoryPath accepted.
std::string keyOf(std::string_view path) {
  std::string k;
  k.reserve(path.size());
  for (char c : path.substr(4)) k += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

bool isMemHandle(Handle h) { return h >= kMemBase; }

// The pointer points into the map and stays valid until that handle is erased, because std::map
// nodes do not move.
OpenFile* openOf(Handle h) {
  auto it = fs().open.find(h);
  return it == fs().open.end() ? nullptr : &it->second;
}

// Windows share-mode rules: an open fails when an earlier open denies what
// it does, or when it denies what an earlier open does.
bool shareConflict(const MemFile* f, Access a, Share s) {
  // Only opens of the same file are checked. Exclusive on either side always conflicts. A new
  // read-write open fails against an earlier DenyWrite, and a new DenyWrite fails against any
  // earlier read-write open.
  for (auto& [h, o] : fs().open) {
    if (o.file.get() != f) continue;
    if (o.share == Share::Exclusive || s == Share::Exclusive) return true;
    if (o.share == Share::DenyWrite && a == Access::ReadWrite) return true;
    if (s == Share::DenyWrite && o.access == Access::ReadWrite) return true;
  }
  return false;
}

// Removes [off, off+len) from the locks of `owner`, splitting where needed.
void dropRange(MemFile& f, Handle owner, uint64_t off, uint64_t len) {
  // For example, owner's lock [0,100) with [40,60) dropped leaves [0,40) and [60,100). Other
  // owners' locks and ranges that do not touch are kept unchanged.
  uint64_t end = off + len;
  std::vector<RangeLock> out;
  for (auto& l : f.locks) {
    if (l.owner != owner || l.end() <= off || l.off >= end) {
      out.push_back(l);
      continue;
    }
    if (l.off < off) out.push_back(RangeLock{owner, l.off, off - l.off, l.exclusive});
    if (l.end() > end) out.push_back(RangeLock{owner, end, l.end() - end, l.exclusive});
  }
  f.locks = std::move(out);
}

// "MEM:" alone (empty key) is refused. A missing file fails only for OpenExisting and is otherwise
// created. An existing file fails for CreateNew, and any other disposition but CreateAlways keeps
// its data.
OpenResult memOpen(const std::string& path, Access a, Share s, Disposition d) {
  std::string key = keyOf(path);
  if (key.empty()) return OpenResult{kNoHandle, kAccessDenied};
  auto it = fs().files.find(key);
  std::shared_ptr<MemFile> f;
  if (it == fs().files.end()) {
    if (d == Disposition::OpenExisting) return OpenResult{kNoHandle, kNotFound};
    f = std::make_shared<MemFile>();
    f->mtime = ops().nowMillis();
    // A fresh file has no opens yet, so this finds nothing. The file enters the map only after the
    // check.
    if (shareConflict(f.get(), a, s)) return OpenResult{kNoHandle, kSharingViolation};
    fs().files[key] = f;
  } else {
    f = it->second;
    if (d == Disposition::CreateNew) return OpenResult{kNoHandle, kFileExists};
    if (shareConflict(f.get(), a, s)) return OpenResult{kNoHandle, kSharingViolation};
    // Truncation comes after the share check, so an open that conflicts leaves the data intact.
    if (d == Disposition::CreateAlways) {
      f->data.clear();
      f->mtime = ops().nowMillis();
    }
  }
  Handle h = fs().next++;
  fs().open[h] = OpenFile{f, a, s};
  return OpenResult{h, 0};
}

// Reading at or past the end gives 0 bytes and no error, and a read over the tail is short. For
// example, size 10, off 8, n 5 gives take 2.
IoResult memRead(Handle h, int64_t off, void* buf, int64_t n) {
  OpenFile* o = openOf(h);
  if (!o) return IoResult{0, kInvalidHandle};
  if (off < 0 || n < 0) return IoResult{0, kInvalidParameter};
  const std::string& d = o->file->data;
  if (static_cast<uint64_t>(off) >= d.size()) return IoResult{0, 0};
  int64_t take = std::min<int64_t>(n, static_cast<int64_t>(d.size()) - off);
  std::copy_n(d.data() + off, take, static_cast<char*>(buf));
  return IoResult{take, 0};
}

// A write past the end zero-fills the gap. For example, size 4, off 10, n 2 grows the file to 12
// with bytes 4..9 zero. Only ReadWrite handles may write.
IoResult memWrite(Handle h, int64_t off, const void* buf, int64_t n) {
  OpenFile* o = openOf(h);
  if (!o) return IoResult{0, kInvalidHandle};
  if (o->access != Access::ReadWrite) return IoResult{0, kAccessDenied};
  if (off < 0 || n < 0) return IoResult{0, kInvalidParameter};
  std::string& d = o->file->data;
  if (static_cast<uint64_t>(off + n) > d.size()) d.resize(static_cast<size_t>(off + n), '\0');
  std::copy_n(static_cast<const char*>(buf), n, d.data() + off);
  o->file->mtime = ops().nowMillis();
  return IoResult{n, 0};
}

// Another handle's overlapping lock blocks this one when either lock is exclusive, so shared locks
// coexist. The caller's own locks over the range are replaced, so relocking converts the range's
// mode. There is no waiting here; lockWait retries through pollLock.
LockResult memLock(Handle h, uint64_t off, uint64_t len, bool exclusive) {
  OpenFile* o = openOf(h);
  if (!o || len == 0) return LockResult::Error;
  MemFile& f = *o->file;
  for (auto& l : f.locks)
    if (l.owner != h && l.off < off + len && off < l.end() && (l.exclusive || exclusive)) return LockResult::Busy;
  dropRange(f, h, off, len);
  f.locks.push_back(RangeLock{h, off, len, exclusive});
  return LockResult::Locked;
}

// Unlocking a range that is not held still returns kOk.
int memUnlock(Handle h, uint64_t off, uint64_t len) {
  OpenFile* o = openOf(h);
  if (!o) return kInvalidHandle;
  dropRange(*o->file, h, off, len);
  return kOk;
}

// Every lock this handle held is released before the handle is forgotten.
int memClose(Handle h) {
  OpenFile* o = openOf(h);
  if (!o) return kInvalidHandle;
  auto& locks = o->file->locks;
  locks.erase(std::remove_if(locks.begin(), locks.end(), [h](const RangeLock& l) { return l.owner == h; }),
              locks.end());
  fs().open.erase(h);
  return kOk;
}

// The root ("MEM:", "MEM:/" or "MEM:\") reports an existing folder. A missing name returns a
// default-constructed FileInfo.
FileInfo memStat(const std::string& path) {
  FileInfo fi;
  std::string key = keyOf(path);
  if (key.empty() || key == "\\") {
    fi.exists = true;
    fi.isDir = true;
    fi.attributes = 16;
    return fi;
  }
  auto it = fs().files.find(key);
  if (it == fs().files.end()) return fi;
  fi.exists = true;
  fi.size = static_cast<int64_t>(it->second->data.size());
  fi.mtimeMillis = it->second->mtime;
  fi.attributes = 32;
  return fi;
}

}  // namespace

// The pattern is matched against keys (upper case, backslashes, no prefix), and entries carry the
// key as their name. No folder is involved, so every memory file is a candidate.
std::vector<DirEntry> memListDir(std::string_view pattern) {
  std::vector<DirEntry> out;
  for (auto& [key, f] : fs().files) {
    if (!wildMatch(pattern, key)) continue;
    DirEntry e;
    e.name = key;
    e.info.exists = true;
    e.info.size = static_cast<int64_t>(f->data.size());
    e.info.mtimeMillis = f->mtime;
    e.info.attributes = 32;
    out.push_back(std::move(e));
  }
  return out;
}

// Each replacement captures the OS entry by value. Memory calls are chosen by path prefix for path
// calls and by handle number for handle calls, and everything else passes through unchanged.
Ops withMemoryFiles(const Ops& os) {
  Ops m = os;
  m.open = [o = os.open](const std::string& p, Access a, Share s, Disposition d) {
    return isMemoryPath(p) ? memOpen(p, a, s, d) : o(p, a, s, d);
  };
  m.read = [o = os.read](Handle h, int64_t off, void* b, int64_t n) {
    return isMemHandle(h) ? memRead(h, off, b, n) : o(h, off, b, n);
  };
  m.write = [o = os.write](Handle h, int64_t off, const void* b, int64_t n) {
    return isMemHandle(h) ? memWrite(h, off, b, n) : o(h, off, b, n);
  };
  // A memory file has nothing to flush, so only the handle is checked.
  m.sync = [o = os.sync](Handle h) { return isMemHandle(h) ? (openOf(h) ? kOk : kInvalidHandle) : o(h); };
  // A negative size becomes 0, and growing zero-fills.
  m.truncate = [o = os.truncate](Handle h, int64_t size) {
    if (!isMemHandle(h)) return o(h, size);
    OpenFile* f = openOf(h);
    if (!f) return static_cast<int>(kInvalidHandle);
    if (f->access != Access::ReadWrite) return static_cast<int>(kAccessDenied);
    f->file->data.resize(static_cast<size_t>(size < 0 ? 0 : size), '\0');
    f->file->mtime = ops().nowMillis();
    return static_cast<int>(kOk);
  };
  // An unknown memory handle gives -1.
  m.size = [o = os.size](Handle h) -> int64_t {
    if (!isMemHandle(h)) return o(h);
    OpenFile* f = openOf(h);
    return f ? static_cast<int64_t>(f->file->data.size()) : -1;
  };
  m.close = [o = os.close](Handle h) { return isMemHandle(h) ? memClose(h) : o(h); };
  m.lock = [o = os.lock](Handle h, uint64_t off, uint64_t len, bool ex) {
    return isMemHandle(h) ? memLock(h, off, len, ex) : o(h, off, len, ex);
  };
  m.lockWait = [o = os.lockWait](Handle h, uint64_t off, uint64_t len, bool ex, int64_t timeout) {
    return isMemHandle(h) ? pollLock(h, off, len, ex, timeout) : o(h, off, len, ex, timeout);
  };
  m.unlock = [o = os.unlock](Handle h, uint64_t off, uint64_t len) {
    return isMemHandle(h) ? memUnlock(h, off, len) : o(h, off, len);
  };
  m.stat = [o = os.stat](const std::string& p) { return isMemoryPath(p) ? memStat(p) : o(p); };
  // When neither the handle nor the path is memory, the OS decides. Otherwise this is true only
  // for a memory handle and a memory path naming the same MemFile, so mixed pairs give false.
  m.namesPath = [o = os.namesPath](Handle h, const std::string& p) {
    if (!isMemHandle(h) && !isMemoryPath(p)) return o(h, p);
    OpenFile* f = isMemHandle(h) ? openOf(h) : nullptr;
    if (!f || !isMemoryPath(p)) return false;
    auto it = fs().files.find(keyOf(p));
    return it != fs().files.end() && it->second == f->file;
  };
  // Only the name is dropped, and open handles keep the data. Open share modes are not checked.
  m.remove = [o = os.remove](const std::string& p) {
    if (!isMemoryPath(p)) return o(p);
    return fs().files.erase(keyOf(p)) ? static_cast<int>(kOk) : static_cast<int>(kNotFound);
  };
  // An existing file under the target name is replaced without notice, because operator[]
  // overwrites it.
  m.rename = [o = os.rename](const std::string& from, const std::string& to) {
    bool a = isMemoryPath(from), b = isMemoryPath(to);
    if (!a && !b) return o(from, to);
    if (a != b) return static_cast<int>(kAccessDenied);  // no moves between memory and disk
    auto it = fs().files.find(keyOf(from));
    if (it == fs().files.end()) return static_cast<int>(kNotFound);
    auto f = it->second;
    fs().files.erase(it);
    fs().files[keyOf(to)] = f;
    return static_cast<int>(kOk);
  };
  // Memory files have no disk to reach.
  m.syncDir = [o = os.syncDir](const std::string& p) { return isMemoryPath(p) ? static_cast<int>(kOk) : o(p); };
  // There are no memory folders, so making or removing one succeeds without doing anything.
  m.makeDir = [o = os.makeDir](const std::string& p) { return isMemoryPath(p) ? static_cast<int>(kOk) : o(p); };
  m.removeDir = [o = os.removeDir](const std::string& p) { return isMemoryPath(p) ? static_cast<int>(kOk) : o(p); };
  // Sets the stored mtime directly; no open handle is needed.
  m.setMtime = [o = os.setMtime](const std::string& p, int64_t ms) {
    if (!isMemoryPath(p)) return o(p, ms);
    auto it = fs().files.find(keyOf(p));
    if (it == fs().files.end()) return static_cast<int>(kNotFound);
    it->second->mtime = ms;
    return static_cast<int>(kOk);
  };
  return m;
}

}  // namespace detail

// Built once on first call: the memory layer over the OS table.
const Ops& defaultOps() {
  static const Ops o = detail::withMemoryFiles(detail::osOps());
  return o;
}

// The folder part of a memory path is not used; all memory files are matched against the pattern.
std::vector<DirEntry> listDir(const std::string& folder, std::string_view pattern) {
  if (isMemoryPath(folder)) return detail::memListDir(pattern);
  return detail::osListDir(folder, pattern);
}

}  // namespace kor::plat
