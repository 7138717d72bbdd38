// Processes on Windows: the Tool Help snapshot and TerminateProcess.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace kor::plat {

namespace {

std::string narrow(const wchar_t* w) {
  // The first call returns the size with the NUL. So n <= 1 means an empty string, and the result
  // gets n - 1 characters.
  int n = WideCharToMultiByte(850, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(850, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

std::string imagePath(DWORD pid) {
  // The path is empty when the process cannot be opened or the query fails.
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return {};
  wchar_t buf[MAX_PATH * 4];
  DWORD n = MAX_PATH * 4;
  std::string out = QueryFullProcessImageNameW(h, 0, buf, &n) ? narrow(buf) : std::string();
  CloseHandle(h);
  return out;
}

std::vector<ProcessInfo> snapshot() {
  std::vector<ProcessInfo> out;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  // dwSize must be set before Process32FirstW. Every entry in the snapshot becomes one
  // ProcessInfo, including those whose executable path could not be read.
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    ProcessInfo p;
    p.pid = e.th32ProcessID;
    p.parentPid = e.th32ParentProcessID;
    p.name = narrow(e.szExeFile);
    p.executable = imagePath(e.th32ProcessID);
    out.push_back(std::move(p));
  }
  CloseHandle(snap);
  return out;
}

int terminate(int64_t pid) {
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  // A failed open maps access denied to kAccessDenied. Any other error, such as a pid that no
  // longer exists, maps to kInvalidParameter.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED ? kAccessDenied : kInvalidParameter;
  // The process is ended with exit code 1. A failed termination returns the raw system error code.
  int rc = TerminateProcess(h, 1) ? kOk : static_cast<int>(GetLastError());
  CloseHandle(h);
  return rc;
}

}  // namespace

// The service queries of this build go through the system's own services,
// not through programs' output: nothing is run here yet.
std::optional<std::string> programOutput(const std::string&, const std::vector<std::string>&, int64_t, bool, int*) {
  // Always reports no output, so callers such as the NET VIEW query in the printer code receive
  // nullopt.
  return std::nullopt;
}

const ProcessOps& defaultProcessOps() {
  static const ProcessOps o{snapshot, terminate, detail::startDetached};
  return o;
}

}  // namespace kor::plat
