// Win32 side of platform/printers.h: raw jobs through the spooler
// (OpenPrinter, StartDocPrinter with the RAW data type, WritePrinter), the
// printers from EnumPrinters, port redirection through the network
// connections (WNetAddConnection2 / WNetCancelConnection2) and "NET VIEW"
// run as NET.EXE of the Windows folder.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winnetwk.h>
#include <winspool.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/printers.h"
#include "platform/processes.h"
#include "platform/win32/widetext.h"

namespace kor::plat {

namespace {

using detail::narrow;
using detail::wide;

// The first call, with a null buffer, only asks for the size in characters, NUL included. The
// second call fills the buffer, and the NUL is trimmed; for example, n = 8 for a 7-character name.
std::wstring defaultPrinterName() {
  DWORD n = 0;
  GetDefaultPrinterW(nullptr, &n);
  if (n == 0) return L"";
  std::wstring name(n, L'\0');
  if (!GetDefaultPrinterW(name.data(), &n)) return L"";
  name.resize(n > 0 ? n - 1 : 0);
  return name;
}

PrintStatus lastError(const std::string& what) {
  // GetLastError is read first, before any other call can change it. When it reports 0, the status
  // falls back to kNotReady, so a failure never carries code 0.
  DWORD e = GetLastError();
  return {e ? static_cast<int>(e) : kNotReady, what + " (" + std::to_string(e) + ")"};
}

// An empty queue name means the default printer. The bytes go unchanged to the spooler as a RAW
// document. The last argument is not used here.
PrintStatus spoolRaw(const std::string& queue, const std::string& bytes, const std::string& title, int64_t) {
  std::wstring name = queue.empty() ? defaultPrinterName() : wide(queue);
  if (name.empty()) return {kNotFound, "no default printer"};
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return lastError("OpenPrinter " + queue);
  std::wstring docName = wide(title.empty() ? "job" : title);
  wchar_t raw[] = L"RAW";
  DOC_INFO_1W doc{docName.data(), nullptr, raw};
  PrintStatus st;
  if (StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
    st = lastError("StartDocPrinter " + queue);
  } else {
    StartPagePrinter(h);
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD wrote = 0;
      // Pieces are at most 1 MiB each. For example, 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB,
      // or in smaller pieces when WritePrinter takes less. A write of zero bytes counts as
      // failure, so the loop cannot spin.
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
      if (!WritePrinter(h, const_cast<char*>(bytes.data() + done), chunk, &wrote) || wrote == 0) {
        st = lastError("WritePrinter " + queue);
        break;
      }
      done += wrote;
    }
    // The page and the document are ended even after a write error, so a partial job is closed
    // rather than left open.
    EndPagePrinter(h);
    EndDocPrinter(h);
  }
  ClosePrinter(h);
  return st;
}

std::optional<std::vector<PrintQueue>> spoolerQueues() {
  DWORD needed = 0, count = 0;
  DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  // Size query: this call reports the buffer bytes needed. When none are needed there are no
  // printers, and the result is an empty list, not nullopt.
  EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<PrintQueue> out;
  if (needed == 0) return out;
  std::vector<BYTE> buf(needed);
  if (!EnumPrintersW(flags, nullptr, 2, buf.data(), needed, &needed, &count)) return std::nullopt;
  std::wstring def = defaultPrinterName();
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!info[i].pPrinterName) continue;
    PrintQueue q;
    q.name = narrow(info[i].pPrinterName);
    q.device = info[i].pPortName ? narrow(info[i].pPortName) : "";
    // A queue that is paused or pending deletion is reported as not accepting jobs.
    q.accepting = (info[i].Status & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_PENDING_DELETION)) == 0;
    // The default printer is matched by exact name, case included.
    q.isDefault = def == info[i].pPrinterName;
    out.push_back(q);
  }
  return out;
}

PrintStatus connect(const std::string& port, const std::string& share) {
  std::wstring local = wide(port), remote = wide(share);
  NETRESOURCEW nr{};
  nr.dwType = RESOURCETYPE_PRINT;
  nr.lpLocalName = local.data();
  nr.lpRemoteName = remote.data();
  DWORD rc = WNetAddConnection2W(&nr, nullptr, nullptr, 0);
  // A default-constructed PrintStatus is what each success returns in this file.
  if (rc == NO_ERROR) return {};
  return {static_cast<int>(rc), "WNetAddConnection2 " + port + " " + share + " (" + std::to_string(rc) + ")"};
}

PrintStatus cancel(const std::string& port, bool force) {
  std::wstring local = wide(port);
  DWORD rc = WNetCancelConnection2W(local.c_str(), 0, force ? TRUE : FALSE);
  // Cancelling a port that is not connected counts as success, so cancel needs no check
  // beforehand.
  if (rc == NO_ERROR || rc == ERROR_NOT_CONNECTED) return {};
  return {static_cast<int>(rc), "WNetCancelConnection2 " + port + " (" + std::to_string(rc) + ")"};
}

// NET.EXE of the Windows folder, or of its SYSTEM32 folder when the first
// does not exist.
std::string netProgram() {
  wchar_t dir[MAX_PATH + 1];
  UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
  // If the Windows folder cannot be read, C:\WINDOWS is assumed.
  std::string win = n ? narrow(std::wstring(dir, n)) : "C:\\WINDOWS";
  std::string first = win + "\\NET.EXE";
  if (GetFileAttributesW(wide(first).c_str()) != INVALID_FILE_ATTRIBUTES) return first;
  return win + "\\SYSTEM32\\NET.EXE";
}

std::optional<std::string> netView(const std::vector<std::string>& args) {
  std::vector<std::string> all{"VIEW"};
  all.insert(all.end(), args.begin(), args.end());
  // Runs NET VIEW followed by the given arguments, allowing up to 60 seconds for its output.
  return programOutput(netProgram(), all, 60000, true);
}

}  // namespace

const PrinterOps& defaultPrinterOps() {
  static const PrinterOps o{spoolRaw, spoolerQueues, connect, cancel, netView};
  return o;
}

PrinterOps& printerOps() {
  // printerOps is a modifiable copy of the defaults, made on first use. Its entries can be
  // replaced while defaultPrinterOps stays as built.
  static PrinterOps o = defaultPrinterOps();
  return o;
}

}  // namespace kor::plat
