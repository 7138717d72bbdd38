// Win32 side of the platform layer.
//
// Paths and texts arrive as code page 850 bytes (the program's internal
// character set) and go to the wide-character API converted with code page
// 850; names coming back are converted the other way.
//
// Share modes are the system's own (CreateFile's share flags), and byte-range
// locks are LockFileEx at the same offsets the POSIX side uses, so programs
// sharing the files on a network see each other's locks.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winnetwk.h>
#include <lmcons.h>
#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/stdstreams.h"
#include "platform/win32/widetext.h"

namespace kor::plat {

namespace {

using detail::narrow;
using detail::wide;

// Handles are carried as integers and cast back through intptr_t without change.
HANDLE toHandle(Handle h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }
Handle fromHandle(HANDLE h) { return static_cast<Handle>(reinterpret_cast<intptr_t>(h)); }

// Windows error codes are the codes the program reports; a few are folded
// into the classic ones the messages know.
int osError(DWORD e) {
  switch (e) {
    case ERROR_SUCCESS: return kOk;
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    case ERROR_ALREADY_EXISTS: return kFileExists;
    default: return static_cast<int>(e);
  }
}

// 11644473600000 is the number of milliseconds from 1601 to 1970. The FILETIME 116444736000000000
// gives 11644473600000 ms, which becomes 0, the Unix epoch.
int64_t fileTimeToMillis(const FILETIME& ft) {
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  // 100 ns units since 1601-01-01.
  return static_cast<int64_t>(u.QuadPart / 10000ULL) - 11644473600000LL;
}

// The inverse of fileTimeToMillis: 0 ms gives 116444736000000000 units of 100 ns.
FILETIME millisToFileTime(int64_t ms) {
  ULARGE_INTEGER u;
  u.QuadPart = static_cast<ULONGLONG>(ms + 11644473600000LL) * 10000ULL;
  FILETIME ft;
  ft.dwLowDateTime = u.LowPart;
  ft.dwHighDateTime = u.HighPart;
  return ft;
}

// Every handle is opened for reading, and for writing too only with ReadWrite. DenyWrite lets
// other openers read only, and Exclusive lets them do nothing.
OpenResult winOpen(const std::string& path, Access a, Share s, Disposition d) {
  DWORD access = GENERIC_READ | (a == Access::ReadWrite ? GENERIC_WRITE : 0);
  DWORD share = 0;
  switch (s) {
    case Share::DenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE; break;
    case Share::DenyWrite: share = FILE_SHARE_READ; break;
    case Share::Exclusive: share = 0; break;
  }
  DWORD disp = OPEN_EXISTING;
  switch (d) {
    case Disposition::OpenExisting: disp = OPEN_EXISTING; break;
    case Disposition::CreateAlways: disp = CREATE_ALWAYS; break;
    case Disposition::CreateNew: disp = CREATE_NEW; break;
    case Disposition::OpenAlways: disp = OPEN_ALWAYS; break;
  }
  HANDLE h = CreateFileW(wide(nativePath(path)).c_str(), access, share, nullptr, disp, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // CreateNew on an existing file fails with ERROR_FILE_EXISTS, which is folded into the same
    // code as ERROR_ALREADY_EXISTS.
    return OpenResult{kNoHandle, e == ERROR_FILE_EXISTS ? kFileExists : osError(e)};
  }
  return OpenResult{fromHandle(h), 0};
}

// Reads at an explicit offset through OVERLAPPED, in chunks of at most 1 GiB, because each call
// takes a DWORD length. End of file, whether reported as an error or as 0 bytes, ends the loop
// with a short count and no error.
IoResult winRead(Handle h, int64_t off, void* buf, int64_t n) {
  int64_t done = 0;
  while (done < n) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>((off + done) & 0xFFFFFFFF);
    // The 64-bit offset is split in two: an offset of 5 GiB gives OffsetHigh 1 and Offset 1 GiB.
    ov.OffsetHigh = static_cast<DWORD>((off + done) >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(n - done, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(toHandle(h), static_cast<char*>(buf) + done, chunk, &got, &ov)) {
      DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) break;
      // The fallback keeps a failed read from ever being reported with the success code.
      return IoResult{done, osError(e) == 0 ? kReadFault : osError(e)};
    }
    if (got == 0) break;
    done += got;
  }
  return IoResult{done, 0};
}

// Writes at an explicit offset in chunks of at most 1 GiB. On failure it reports the bytes already
// written, and folds both disk-full codes into kDiskFull.
IoResult winWrite(Handle h, int64_t off, const void* buf, int64_t n) {
  int64_t done = 0;
  while (done < n) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>((off + done) & 0xFFFFFFFF);
    ov.OffsetHigh = static_cast<DWORD>((off + done) >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(n - done, 1 << 30));
    DWORD put = 0;
    if (!WriteFile(toHandle(h), static_cast<const char*>(buf) + done, chunk, &put, &ov)) {
      DWORD e = GetLastError();
      return IoResult{done, e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL ? kDiskFull : osError(e)};
    }
    done += put;
  }
  return IoResult{done, 0};
}

// A single non-blocking attempt at the lock. A range held by someone else gives Busy, and any
// other failure gives Error.
LockResult winLock(Handle h, uint64_t off, uint64_t len, bool exclusive) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(off & 0xFFFFFFFF);
  ov.OffsetHigh = static_cast<DWORD>(off >> 32);
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(toHandle(h), flags, 0, static_cast<DWORD>(len & 0xFFFFFFFF), static_cast<DWORD>(len >> 32), &ov))
    return LockResult::Locked;
  DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING || e == ERROR_SHARING_VIOLATION) return LockResult::Busy;
  return LockResult::Error;
}

// The bounded blocking wait. Handles are opened for synchronous I/O, where
// LockFileEx without LOCKFILE_FAIL_IMMEDIATELY waits in the call until the
// range is free: a worker thread makes that call and this thread waits for
// it with the time-out. When the time is up the worker's call is cancelled;
// if the lock is granted all the same after this thread has given up, the
// worker releases it at once. The request's state settles the race between
// the two: whoever moves it first from Waiting decides.
struct LockRequest {
  // Whichever thread first moves the state from Waiting decides the outcome. The worker moves it
  // to Granted, the waiting thread to Abandoned.
  enum State : LONG { Waiting = 0, Granted = 1, Abandoned = 2 };
  HANDLE file;
  OVERLAPPED ov{};
  DWORD flags, lenLow, lenHigh;
  volatile LONG state = Waiting;
  DWORD error = 0;
  bool ok = false;
  HANDLE done = nullptr;
  // Each side releases its reference through releaseRequest when done. The last one frees the
  // event and the request, whichever thread that is.
  volatile LONG refs = 2;  // this thread and the worker
};

void releaseRequest(LockRequest* r) {
  if (InterlockedDecrement(&r->refs) == 0) {
    CloseHandle(r->done);
    delete r;
  }
}

// Makes the blocking LockFileEx call, then publishes the outcome. A lock granted after the waiting
// thread abandoned the request is released here.
DWORD WINAPI lockWorker(LPVOID arg) {
  auto* r = static_cast<LockRequest*>(arg);
  r->ok = LockFileEx(r->file, r->flags, 0, r->lenLow, r->lenHigh, &r->ov) != 0;
  if (!r->ok) r->error = GetLastError();
  // The lock is kept only if the state was still Waiting. Otherwise the waiter already gave up,
  // and the lock is dropped.
  if (r->ok && InterlockedCompareExchange(&r->state, LockRequest::Granted, LockRequest::Waiting) != LockRequest::Waiting) {
    OVERLAPPED ov = r->ov;
    UnlockFileEx(r->file, 0, r->lenLow, r->lenHigh, &ov);  // nobody wants it any more
  }
  SetEvent(r->done);
  releaseRequest(r);
  return 0;
}

LockResult winLock(Handle h, uint64_t off, uint64_t len, bool exclusive);

// Tries once at once, and returns that answer unless it is Busy with a positive time-out.
// Otherwise a worker makes the blocking call and this thread waits for it. If no event or thread
// can be made, detail::pollLock takes over.
LockResult winLockWait(Handle h, uint64_t off, uint64_t len, bool exclusive, int64_t timeoutMillis) {
  LockResult first = winLock(h, off, len, exclusive);
  if (first != LockResult::Busy || timeoutMillis <= 0) return first;
  auto* r = new LockRequest;
  r->file = toHandle(h);
  r->ov.Offset = static_cast<DWORD>(off & 0xFFFFFFFF);
  r->ov.OffsetHigh = static_cast<DWORD>(off >> 32);
  r->flags = exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  r->lenLow = static_cast<DWORD>(len & 0xFFFFFFFF);
  r->lenHigh = static_cast<DWORD>(len >> 32);
  r->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE worker = r->done ? CreateThread(nullptr, 64 * 1024, lockWorker, r, 0, nullptr) : nullptr;
  if (!worker) {
    if (r->done) CloseHandle(r->done);
    delete r;
    return detail::pollLock(h, off, len, exclusive, timeoutMillis);
  }
  // The wait is capped at 0x7FFFFFFF ms so that it fits a DWORD and never reaches INFINITE.
  DWORD w = WaitForSingleObject(r->done, static_cast<DWORD>(std::min<int64_t>(timeoutMillis, 0x7FFFFFFF)));
  LockResult result;
  if (w == WAIT_OBJECT_0) {
    // The worker finished in time, so its own result stands, including a failure.
    result = r->ok ? LockResult::Locked : LockResult::Error;
  } else if (InterlockedCompareExchange(&r->state, LockRequest::Abandoned, LockRequest::Waiting) ==
             LockRequest::Granted) {
    result = LockResult::Locked;  // granted just as the time ran out
  } else {
    // The worker's call is still blocked, and cancelling it lets the worker thread end. If the
    // lock is granted anyway, the worker sees Abandoned and unlocks.
    CancelSynchronousIo(worker);
    result = LockResult::Busy;
  }
  CloseHandle(worker);
  releaseRequest(r);
  return result;
}

int winUnlock(Handle h, uint64_t off, uint64_t len) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(off & 0xFFFFFFFF);
  ov.OffsetHigh = static_cast<DWORD>(off >> 32);
  if (UnlockFileEx(toHandle(h), 0, static_cast<DWORD>(len & 0xFFFFFFFF), static_cast<DWORD>(len >> 32), &ov))
    return kOk;
  return osError(GetLastError());
}

// Maps the file attributes to the classic attribute bits. A read-only folder gives 1 + 16 = 17.
int attributesOf(DWORD a) {
  int out = 0;
  if (a & FILE_ATTRIBUTE_READONLY) out |= 1;
  if (a & FILE_ATTRIBUTE_HIDDEN) out |= 2;
  if (a & FILE_ATTRIBUTE_SYSTEM) out |= 4;
  if (a & FILE_ATTRIBUTE_DIRECTORY) out |= 16;
  if (a & FILE_ATTRIBUTE_ARCHIVE) out |= 32;
  return out;
}

FileInfo winStat(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  FileInfo fi;
  // A path that can't be queried returns the FileInfo with its defaults unchanged.
  if (!GetFileAttributesExW(wide(nativePath(path)).c_str(), GetFileExInfoStandard, &d)) return fi;
  fi.exists = true;
  fi.isDir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  fi.size = (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  fi.mtimeMillis = fileTimeToMillis(d.ftLastWriteTime);
  fi.attributes = attributesOf(d.dwFileAttributes);
  return fi;
}

int winSetMtime(const std::string& path, int64_t ms) {
  // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well as files. The full sharing leaves
  // other handles undisturbed.
  HANDLE h = CreateFileW(wide(nativePath(path)).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return osError(GetLastError());
  FILETIME ft = millisToFileTime(ms);
  // Only the last-write time changes. The null pointers keep the creation and access times as they
  // are.
  BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
  DWORD e = ok ? 0 : GetLastError();
  CloseHandle(h);
  return osError(e);
}

// The volume and file index of the open handle against those of the file
// the path names now (opened without access, every sharing allowed, so that
// no program is disturbed). A file whose deletion is pending (removed while
// handles are open) no longer counts as named by its path, whatever an
// open of the path still finds.
bool winNamesPath(Handle h, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION open, named;
  if (!GetFileInformationByHandle(toHandle(h), &open)) return false;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(toHandle(h), FileStandardInfo, &standard, sizeof standard) ||
      standard.DeletePending)
    return false;
  HANDLE n = CreateFileW(wide(nativePath(path)).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (n == INVALID_HANDLE_VALUE) return false;
  BOOL ok = GetFileInformationByHandle(n, &named);
  CloseHandle(n);
  // Same volume serial and same 64-bit file index means the same file.
  return ok && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

int64_t winNow() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return fileTimeToMillis(ft);
}

}  // namespace

const Ops& detail::osOps() {
  static const Ops o = [] {
    Ops x;
    x.open = winOpen;
    x.read = winRead;
    x.write = winWrite;
    // Each entry is a small adapter from the Win32 call's BOOL result to the program's codes, with
    // GetLastError folded through osError.
    x.sync = [](Handle h) -> int { return FlushFileBuffers(toHandle(h)) ? kOk : osError(GetLastError()); };
    // Moves the file pointer to n and cuts the file there. Reads and writes pass their own
    // offsets, so the moved pointer doesn't affect them.
    x.truncate = [](Handle h, int64_t n) -> int {
      LARGE_INTEGER li;
      li.QuadPart = n;
      if (!SetFilePointerEx(toHandle(h), li, nullptr, FILE_BEGIN) || !SetEndOfFile(toHandle(h)))
        return osError(GetLastError());
      return kOk;
    };
    x.size = [](Handle h) -> int64_t {
      LARGE_INTEGER li;
      // A size that can't be read is -1.
      return GetFileSizeEx(toHandle(h), &li) ? static_cast<int64_t>(li.QuadPart) : -1;
    };
    x.close = [](Handle h) -> int { return CloseHandle(toHandle(h)) ? kOk : osError(GetLastError()); };
    x.lock = winLock;
    x.unlock = winUnlock;
    x.lockWait = winLockWait;
    x.stat = winStat;
    x.namesPath = winNamesPath;
    x.remove = [](const std::string& p) -> int {
      return DeleteFileW(wide(nativePath(p)).c_str()) ? kOk : osError(GetLastError());
    };
    x.rename = [](const std::string& a, const std::string& b) -> int {
      // An existing target is replaced. COPY_ALLOWED lets a rename cross volumes by copying.
      return MoveFileExW(wide(nativePath(a)).c_str(), wide(nativePath(b)).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)
                 ? kOk
                 : osError(GetLastError());
    };
    // Renames are written through (MOVEFILE_WRITE_THROUGH above) and NTFS
    // commits a new file's entry with the file's own flush, so a folder has
    // nothing left to sync: the call only checks that it is there.
    x.syncDir = [](const std::string& p) -> int {
      // An empty path means the current folder. A path that names a file gives kPathNotFound.
      DWORD a = GetFileAttributesW(wide(nativePath(p.empty() ? std::string(".") : p)).c_str());
      if (a == INVALID_FILE_ATTRIBUTES) return osError(GetLastError());
      return (a & FILE_ATTRIBUTE_DIRECTORY) ? kOk : static_cast<int>(kPathNotFound);
    };
    x.makeDir = [](const std::string& p) -> int {
      return CreateDirectoryW(wide(nativePath(p)).c_str(), nullptr) ? kOk : osError(GetLastError());
    };
    x.removeDir = [](const std::string& p) -> int {
      return RemoveDirectoryW(wide(nativePath(p)).c_str()) ? kOk : osError(GetLastError());
    };
    x.setMtime = winSetMtime;
    x.nowMillis = winNow;
    x.monotonicMillis = [] { return static_cast<int64_t>(GetTickCount64()); };
    x.sleep = [](int64_t ms) {
      // A zero or negative time returns at once.
      if (ms > 0) Sleep(static_cast<DWORD>(ms));
    };
    return x;
  }();
  return o;
}

// --- folders and paths -------------------------------------------------------

std::vector<DirEntry> detail::osListDir(const std::string& folder, std::string_view pattern) {
  std::vector<DirEntry> out;
  // An empty folder is listed as ".\*". The pattern is not given to the system: every entry is
  // fetched and filtered with wildMatch.
  std::string dir = folder.empty() ? std::string(".") : nativePath(folder);
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(wide(dir + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::string name = narrow(fd.cFileName);
    // The entries for the folder itself and its parent are never returned.
    if (name == "." || name == "..") continue;
    if (!wildMatch(pattern, name)) continue;
    DirEntry de;
    de.name = name;
    de.info.exists = true;
    de.info.isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    de.info.size = (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    de.info.mtimeMillis = fileTimeToMillis(fd.ftLastWriteTime);
    de.info.attributes = attributesOf(fd.dwFileAttributes);
    out.push_back(std::move(de));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

char separator() { return '\\'; }

// Forward slashes become backslashes. Nothing else changes: no case folding, and no collapsing of
// doubled separators.
std::string nativePath(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// Windows file systems ignore case already.
std::string resolveCase(const std::string& path) { return path; }

// Absolute means UNC ("\\server" or "//server") or a drive with a root ("C:\"). "C:x" and "\x" are
// not absolute here.
bool isAbsolute(std::string_view p) {
  if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/')) return true;
  return p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

std::string currentDir() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(std::size(buf)), buf);
  // A failed call or a path too long for the buffer gives ".".
  if (n == 0 || n >= std::size(buf)) return ".";
  return narrow(std::wstring_view(buf, n));
}

int changeDir(const std::string& path) {
  return SetCurrentDirectoryW(wide(nativePath(path)).c_str()) ? kOk : osError(GetLastError());
}

// base is joined only to a path with no drive and no leading backslash. Given "a\b" and base
// "D:\w", it forms "D:\w\a\b". GetFullPathNameW then resolves "." and "..". If that fails, the
// joined path is returned unresolved.
std::string absolutePath(std::string_view given, std::string_view base) {
  std::string p = nativePath(given);
  if (!base.empty() && !isAbsolute(p) && !(p.size() >= 2 && p[1] == ':') && !(p.size() >= 1 && p[0] == '\\')) {
    std::string b = nativePath(base);
    if (!b.empty() && b.back() != '\\') b += '\\';
    p = b + p;
  }
  std::wstring w = wide(p);
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(std::size(buf)), buf, nullptr);
  if (n == 0 || n >= std::size(buf)) return p;
  return narrow(std::wstring_view(buf, n));
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(static_cast<DWORD>(std::size(buf)), buf);
  if (n == 0) return "C:\\TEMP";
  std::string t = narrow(std::wstring_view(buf, n));
  // The trailing backslash is dropped except at a drive's root, so "C:\" stays as it is.
  if (t.size() > 3 && t.back() == '\\') t.pop_back();
  return t;
}

std::optional<DiskSpace> diskSpace(const std::string& folder) {
  ULARGE_INTEGER avail, total, freeAll;
  if (!GetDiskFreeSpaceExW(wide(nativePath(folder)).c_str(), &avail, &total, &freeAll)) return std::nullopt;
  // The totals are, in order: volume size, free bytes on the volume, and free bytes this user may
  // use, which quotas can make smaller.
  return DiskSpace{total.QuadPart, freeAll.QuadPart, avail.QuadPart};
}

std::string homeDir() {
  // An unset or empty USERPROFILE falls back to "C:\".
  if (auto h = getEnv("USERPROFILE"); h && !h->empty()) return *h;
  return "C:\\";
}

std::string executablePath() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  return narrow(std::wstring_view(buf, n));
}

// For a UNC path, returns "\\server\share": "\\srv\data\x\y.dat" gives "\\srv\data". For a mapped
// drive, returns the remote name it is mapped to. For a local drive or a relative path that
// doesn't resolve to a drive, returns "".
std::string networkSource(const std::string& path) {
  std::string full = absolutePath(path);
  if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
    // \\server\share\...: the share itself.
    size_t s1 = full.find('\\', 2);
    if (s1 == std::string::npos) return full;
    size_t s2 = full.find('\\', s1 + 1);
    return s2 == std::string::npos ? full : full.substr(0, s2);
  }
  if (full.size() < 2 || full[1] != ':') return "";
  std::wstring drive = wide(full.substr(0, 2));
  wchar_t remote[MAX_PATH * 2];
  DWORD len = static_cast<DWORD>(std::size(remote));
  if (WNetGetConnectionW(drive.c_str(), remote, &len) != NO_ERROR) return "";
  return narrow(remote);
}

// --- environment, identity, processes ---------------------------------------

std::optional<std::string> getEnv(const std::string& name) {
  std::wstring w = wide(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  // A variable that is set but empty also returns 0. Only ERROR_ENVVAR_NOT_FOUND means unset, so
  // any other error gives an empty text.
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(n, L'\0');
  // The first call counted the terminator, and the second returns the length without it, hence the
  // resize.
  DWORD got = GetEnvironmentVariableW(w.c_str(), buf.data(), n);
  buf.resize(got);
  return narrow(buf);
}

void setEnv(const std::string& name, const std::string& value) {
  // Sets both the process environment, which CreateProcess children inherit, and the C runtime's
  // own copy, which getenv reads.
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
  _wputenv_s(wide(name).c_str(), wide(value).c_str());
}

void unsetEnv(const std::string& name) {
  SetEnvironmentVariableW(wide(name).c_str(), nullptr);
  _wputenv_s(wide(name).c_str(), L"");
}

std::string hostName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD n = static_cast<DWORD>(std::size(buf));
  if (!GetComputerNameW(buf, &n)) return "";
  return narrow(std::wstring_view(buf, n));
}

std::string osVersionText() {
  // GetVersionEx reports the version the program was built for; the
  // kernel's own call tells the truth.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (fn && fn(&v) == 0)
      return "Windows " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + " build " +
             std::to_string(v.dwBuildNumber);
  }
  return "Windows";
}

bool remoteSession() { return GetSystemMetrics(SM_REMOTESESSION) != 0; }

std::string userName() {
  wchar_t buf[UNLEN + 1];
  DWORD n = static_cast<DWORD>(std::size(buf));
  if (!GetUserNameW(buf, &n)) return "";
  // GetUserNameW counts the terminator in n, so it is left out here.
  return narrow(std::wstring_view(buf, n > 0 ? n - 1 : 0));
}

int64_t processId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool unlockSpansLocks() { return false; }

int64_t residentBytes() {
  PROCESS_MEMORY_COUNTERS pmc;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return static_cast<int64_t>(pmc.WorkingSetSize);
}

int64_t peakResidentBytes() {
  PROCESS_MEMORY_COUNTERS pmc;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return static_cast<int64_t>(pmc.PeakWorkingSetSize);
}

bool resetPeakResident() { return false; }

bool processAlive(int64_t pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // An access-denied error means a process with that id exists, even though this process can't
  // open it.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  BOOL ok = GetExitCodeProcess(h, &code);
  CloseHandle(h);
  return ok && code == STILL_ACTIVE;
}

int runShell(const std::string& commandLine) { return _wsystem(wide(commandLine).c_str()); }

namespace {

// Quotes one argument by the rules the C runtime uses to split a command line.
std::wstring quoteArg(const std::wstring& a) {
  // An argument with no space, tab or quote is passed as it is. Any other, the empty one included,
  // is wrapped in quotes. 'say "hi"' becomes "say \"hi\"". Trailing backslashes are doubled so
  // that the closing quote stays a quote.
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++slashes;
    } else if (c == L'"') {
      out.append(slashes * 2 + 1, L'\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, L'\\');
  return out + L"\"";
}

struct Started {
  DWORD pid;
  HANDLE process;
};
// The children started by startProcess. Their process handles are kept here until waitProcess
// reaps them.
std::vector<Started>& started() {
  static std::vector<Started> s;
  return s;
}

HANDLE processHandle(int64_t pid) {
  for (auto& s : started())
    if (s.pid == static_cast<DWORD>(pid)) return s.process;
  return nullptr;
}

}  // namespace

int64_t startProcess(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env) {
  std::wstring cmd = quoteArg(wide(nativePath(program)));
  for (auto& a : args) cmd += L" " + quoteArg(wide(a));
  // The child's environment: ours with the given variables set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  // The variables are set in this process's own environment, which the child inherits because no
  // environment block is passed. Afterwards they are restored, or removed if they were unset
  // before.
  for (auto& [k, v] : env) {
    saved.emplace_back(k, getEnv(k));
    SetEnvironmentVariableW(wide(k).c_str(), wide(v).c_str());
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Inheritable handles are passed on to the child, so it shares this process's standard streams.
  BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  for (auto& [k, v] : saved) SetEnvironmentVariableW(wide(k).c_str(), v ? wide(*v).c_str() : nullptr);
  if (!ok) return -1;
  CloseHandle(pi.hThread);
  // The thread handle isn't needed. The process handle is kept so that waitProcess and killProcess
  // can find the child by its id.
  started().push_back(Started{pi.dwProcessId, pi.hProcess});
  return static_cast<int64_t>(pi.dwProcessId);
}

int64_t detail::startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::wstring cmd = quoteArg(wide(nativePath(program)));
  for (auto& a : args) cmd += L" " + quoteArg(wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // No handles inherited, no console window: a console program runs unseen.
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return -1;
  CloseHandle(pi.hThread);
  // Both handles are closed and the child isn't recorded, so waitProcess and killProcess can't
  // reach it.
  CloseHandle(pi.hProcess);
  return static_cast<int64_t>(pi.dwProcessId);
}

std::optional<int> waitProcess(int64_t pid, int64_t timeoutMillis) {
  HANDLE h = processHandle(pid);
  // An id not in the list, such as a detached child or one already waited for, gives -1 rather
  // than an empty result.
  if (!h) return -1;
  // A negative time-out waits without limit.
  DWORD r = WaitForSingleObject(h, timeoutMillis < 0 ? INFINITE : static_cast<DWORD>(timeoutMillis));
  if (r == WAIT_TIMEOUT) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  auto& s = started();
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].process == h) {
      // The entry is removed once its handle is closed, so a second wait for the same id gives -1.
      s.erase(s.begin() + static_cast<long>(i));
      break;
    }
  return static_cast<int>(code);
}

void killProcess(int64_t pid) {
  // Only children started by startProcess can be ended. Their exit code is 137, and the entry
  // stays until a waitProcess.
  if (HANDLE h = processHandle(pid)) TerminateProcess(h, 137);
}

// --- time -------------------------------------------------------------------

LocalTime localTime(int64_t ms) {
  FILETIME utc = millisToFileTime(ms), local;
  FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME st;
  FileTimeToSystemTime(&local, &st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.millis = st.wMilliseconds;
  // The offset is local minus UTC. If local time is one hour ahead, that is 3600000 ms, which
  // gives 60.
  t.utcOffsetMinutes = static_cast<int>((fileTimeToMillis(local) - ms) / 60000);
  return t;
}

// The reverse of localTime. The given fields are read as local wall-clock time and converted to
// UTC milliseconds since 1970.
int64_t fromLocalTime(const LocalTime& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  st.wHour = static_cast<WORD>(t.hour);
  st.wMinute = static_cast<WORD>(t.minute);
  st.wSecond = static_cast<WORD>(t.second);
  st.wMilliseconds = static_cast<WORD>(t.millis);
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  return fileTimeToMillis(utc);
}

// --- terminal ---------------------------------------------------------------
// The Windows build draws on the Win32 console through its own backend; the
// terminal calls only tell that there is no terminal of the POSIX kind.

bool isTerminal(int) { return false; }

bool standardStreamIsConsole(int fd) {
  static const DWORD kHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (fd < 0 || fd > 2) return false;
  HANDLE h = GetStdHandle(kHandles[fd]);
  // True for a character device such as a console. A redirected file or a pipe gives false, and so
  // does any fd outside 0 to 2.
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetFileType(h) == FILE_TYPE_CHAR;
}
// These calls say that no terminal of the POSIX kind exists: nothing to read, no size, no signals,
// and no resize or close requests.
int readTerminal(int, char*, int, int64_t) { return -1; }
bool terminalSize(int, int&, int&) { return false; }
void watchTerminalSignals() {}
int takeCloseRequests() { return 0; }
bool takeResize() { return false; }

}  // namespace kor::plat
