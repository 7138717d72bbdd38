// Win32 side of platform/system.h: the system's own services
// (GetTempFileName, GetShortPathName, WNetGetConnection, EnumPrinters,
// SHGetFolderPath, RtlGetVersion, SearchPath, ShellExecute).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winnetwk.h>
#include <winspool.h>
#include <shlobj.h>
#include <shellapi.h>
#include <commdlg.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/win32/widetext.h"
#include "platform/system.h"

namespace kor::plat {

namespace {

using detail::narrow;
using detail::wide;

}  // namespace

// Creates a unique empty file in folder, or in the temp folder when folder is empty. Only the
// first three characters of prefix are used. On failure it returns "" and stores the system error
// in error, when given.
std::string makeTempFile(const std::string& folder, const std::string& prefix, int* error) {
  std::wstring dir = wide(nativePath(folder.empty() ? tempDir() : folder));
  std::wstring pre = wide(prefix.substr(0, 3));
  wchar_t buf[MAX_PATH + 1];
  if (GetTempFileNameW(dir.c_str(), pre.c_str(), 0, buf) == 0) {
    if (error) *error = static_cast<int>(GetLastError());
    return "";
  }
  if (error) *error = kOk;
  return absolutePath(narrow(buf));
}

std::string shortPath(const std::string& path) {
  std::wstring w = wide(absolutePath(path));
  // The first call returns the size with the NUL; the second returns the length without it, which
  // the resize keeps. The result is "" when the query fails, for example for a path that does not
  // exist.
  DWORD n = GetShortPathNameW(w.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring buf(n, L'\0');
  DWORD got = GetShortPathNameW(w.c_str(), buf.data(), n);
  buf.resize(got);
  return narrow(buf);
}

std::vector<std::string> driveRoots() {
  std::vector<std::string> out;
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) out.push_back(std::string(1, static_cast<char>('A' + i)) + ":\\");
  return out;
}

// "C:\x" gives "C:", and a UNC path gives its \\server\share prefix, so \\srv\pub\a gives
// \\srv\pub. A UNC path with no share part is returned whole, and anything else gives "".
std::string driveOf(const std::string& path) {
  std::string full = absolutePath(path);
  if (full.size() >= 2 && full[1] == ':') return full.substr(0, 2);
  if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
    size_t s1 = full.find('\\', 2);
    if (s1 == std::string::npos) return full;
    size_t s2 = full.find('\\', s1 + 1);
    return s2 == std::string::npos ? full : full.substr(0, s2);
  }
  return "";
}

std::string networkConnection(const std::string& device) {
  if (device.empty()) return "";
  std::string d = device;
  // A folder: the connection of its drive (a UNC path is its own share).
  if (d.size() > 2 && d[1] == ':') d = d.substr(0, 2);
  // Paths that begin with two slashes are UNC and go to networkSource. Anything else, such as "Z:"
  // or "LPT1:", is looked up as a redirected local device; the result is "" when it is not
  // connected.
  if (d.size() >= 2 && (d[0] == '\\' || d[0] == '/') && (d[1] == '\\' || d[1] == '/')) return networkSource(d);
  wchar_t remote[MAX_PATH * 2];
  DWORD len = static_cast<DWORD>(std::size(remote));
  if (WNetGetConnectionW(wide(d).c_str(), remote, &len) != NO_ERROR) return "";
  return narrow(remote);
}

std::vector<NetworkConnection> networkConnections() {
  std::vector<NetworkConnection> out;
  std::vector<std::string> devices;
  // Every drive letter and LPT1: to LPT4: are checked. Only devices redirected to a network
  // resource are kept.
  for (char c = 'A'; c <= 'Z'; ++c) devices.push_back(std::string(1, c) + ":");
  for (int i = 1; i <= 4; ++i) devices.push_back("LPT" + std::to_string(i) + ":");
  for (auto& d : devices)
    if (std::string r = networkConnection(d); !r.empty()) out.push_back({d, r});
  return out;
}

std::string printerOnPort(const std::string& port) {
  // Matching ignores ASCII case and leading spaces in each port name; the first printer with a
  // matching port wins.
  std::string want = asciiUpper(port);
  DWORD needed = 0, count = 0;
  DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return "";
  std::vector<BYTE> buf(needed);
  if (!EnumPrintersW(flags, nullptr, 2, buf.data(), needed, &needed, &count)) return "";
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!info[i].pPortName) continue;
    // The port list is comma-separated ("LPT1:,COM1:").
    std::string ports = asciiUpper(narrow(info[i].pPortName));
    size_t p = 0;
    // Using p <= size means the segment after the last comma is also examined. For example,
    // "LPT1:, COM1:" yields "LPT1:" and "COM1:".
    while (p <= ports.size()) {
      size_t q = ports.find(',', p);
      if (q == std::string::npos) q = ports.size();
      std::string one = ports.substr(p, q - p);
      while (!one.empty() && one.front() == ' ') one.erase(0, 1);
      if (one == want && info[i].pPrinterName) return narrow(info[i].pPrinterName);
      p = q + 1;
    }
  }
  return "";
}

std::optional<std::string> specialFolder(const std::string& name) {
  struct Entry {
    const char* name;
    int csidl;
  };
  static const Entry kFolders[] = {
      {"DESKTOP", CSIDL_DESKTOPDIRECTORY},
      {"MYDOCUMENTS", CSIDL_PERSONAL},
      {"PERSONAL", CSIDL_PERSONAL},
      {"TEMPLATES", CSIDL_TEMPLATES},
      {"STARTUP", CSIDL_STARTUP},
      {"STARTMENU", CSIDL_STARTMENU},
      {"PROGRAMS", CSIDL_PROGRAMS},
      {"FAVORITES", CSIDL_FAVORITES},
      {"RECENT", CSIDL_RECENT},
      {"SENDTO", CSIDL_SENDTO},
      {"FONTS", CSIDL_FONTS},
      {"APPDATA", CSIDL_APPDATA},
      {"NETHOOD", CSIDL_NETHOOD},
      {"PRINTHOOD", CSIDL_PRINTHOOD},
      {"ALLUSERSDESKTOP", CSIDL_COMMON_DESKTOPDIRECTORY},
      {"ALLUSERSSTARTMENU", CSIDL_COMMON_STARTMENU},
      {"ALLUSERSPROGRAMS", CSIDL_COMMON_PROGRAMS},
      {"ALLUSERSSTARTUP", CSIDL_COMMON_STARTUP},
  };
  // An unknown name gives nullopt, while a known folder whose path cannot be read gives an empty
  // string, so callers can tell the two apart.
  std::string n = asciiUpper(name);
  for (auto& e : kFolders) {
    if (n != e.name) continue;
    wchar_t buf[MAX_PATH];
    if (SHGetFolderPathW(nullptr, e.csidl, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return std::string();
    return narrow(buf);
  }
  return std::nullopt;
}

OsInfo osInfo() {
  OsInfo o;
  o.windows = true;
  // RtlGetVersion tells the real version (GetVersionEx answers what the
  // program's manifest claims).
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  bool got = false;
  if (HMODULE nt = GetModuleHandleW(L"ntdll.dll")) {
    auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(nt, "RtlGetVersion")));
    // RtlGetVersion returns 0 on success.
    got = fn && fn(&v) == 0;
  }
  if (got) {
    o.nt = v.dwPlatformId == VER_PLATFORM_WIN32_NT;
    o.major = static_cast<int>(v.dwMajorVersion);
    o.minor = static_cast<int>(v.dwMinorVersion);
    o.build = static_cast<int>(v.dwBuildNumber);
  } else {
    // Without the version, the system is taken to be NT and the numbers stay as OsInfo initialises
    // them.
    o.nt = true;
  }
  // The family's name as people know it, then the version numbers.
  std::string family;
  // For example, 6.1 gives 601 and family "7". Version 10.0 with build 22631 gives 1000 and,
  // because the build is at least 22000, family "11".
  int ver = o.major * 100 + o.minor;
  if (ver == 500) family = "2000";
  else if (ver == 501 || ver == 502) family = "XP";
  else if (ver == 600) family = "Vista";
  else if (ver == 601) family = "7";
  else if (ver == 602) family = "8";
  else if (ver == 603) family = "8.1";
  else if (ver >= 1000) family = o.build >= 22000 ? "11" : "10";
  // Wine's ntdll exports its version; Windows' own does not.
  if (HMODULE nt = GetModuleHandleW(L"ntdll.dll")) {
    using WineVersionFn = const char*(CDECL*)();
    auto wine = reinterpret_cast<WineVersionFn>(reinterpret_cast<void*>(GetProcAddress(nt, "wine_get_version")));
    if (wine) o.layer = std::string("Wine ") + wine();
  }
  // For 10.0 build 19045 the name is "Windows 10 10.0.19045". With no family, the name is "Windows
  // " followed by the numbers alone.
  o.name = "Windows " + (family.empty() ? std::string() : family + " ") + std::to_string(o.major) + "." +
           std::to_string(o.minor) + "." + std::to_string(o.build);
  return o;
}

// This is the C runtime's limit on stdio streams open at once.
int fileHandleLimit() { return _getmaxstdio(); }

std::string findProgram(const std::string& name) {
  if (name.empty()) return "";
  std::wstring w = wide(nativePath(name));
  // The name is tried first as given, then with each PATHEXT extension. ".COM;.EXE;.BAT;.CMD" is
  // used when PATHEXT is unset, and empty items left by doubled semicolons are skipped.
  std::vector<std::wstring> exts = {L""};
  std::string pathext = getEnv("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
  size_t p = 0;
  while (p <= pathext.size()) {
    size_t q = pathext.find(';', p);
    if (q == std::string::npos) q = pathext.size();
    if (q > p) exts.push_back(wide(pathext.substr(p, q - p)));
    p = q + 1;
  }
  for (auto& e : exts) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = SearchPathW(nullptr, w.c_str(), e.empty() ? nullptr : e.c_str(), static_cast<DWORD>(std::size(buf)),
                          buf, nullptr);
    // When n is the buffer size or more, the path did not fit, so only a result that fits is
    // checked. Folders are rejected, so a directory named like the program is passed over.
    if (n > 0 && n < std::size(buf)) {
      DWORD attr = GetFileAttributesW(buf);
      if (attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY)) return narrow(buf);
    }
  }
  return "";
}

// Fills out with the folder's entries, leaving out "." and "..", each carrying statPath's
// information. Returns kOk, kPathNotFound or a raw system error.
int readFolder(const std::string& folder, std::vector<DirEntry>& out) {
  out.clear();
  std::string dir = nativePath(folder.empty() ? std::string(".") : folder);
  // What the folder is, asked first: listing a file ("a.txt\*") fails with
  // different codes on different systems, and a file is no folder.
  DWORD attr = GetFileAttributesW(wide(dir).c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME ||
                   e == ERROR_BAD_NETPATH || e == ERROR_BAD_NET_NAME
               ? kPathNotFound
               : static_cast<int>(e);
  }
  if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) return kPathNotFound;
  // For example, "C:" becomes "C:\", so the search pattern is "C:\*".
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(wide(dir + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return kOk;  // an empty folder (a drive root)
    return e == ERROR_PATH_NOT_FOUND || e == ERROR_DIRECTORY ? kPathNotFound : static_cast<int>(e);
  }
  do {
    std::string name = narrow(fd.cFileName);
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    // Each entry costs one statPath call on its full path.
    entry.info = statPath(dir + name);
    out.push_back(std::move(entry));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return kOk;
}

std::optional<std::string> shellBrowseForFolder(const std::string& title, const std::string& root,
                                                bool newFolderButton) {
  // The result is an empty string when the dialog is cancelled or the choice has no file-system
  // path; nullopt is never returned here.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring wtitle = wide(title);
  BROWSEINFOW bi{};
  bi.hwndOwner = GetForegroundWindow();
  bi.lpszTitle = wtitle.c_str();
  bi.ulFlags = newFolderButton ? 0 : 512;  // BIF_NONEWFOLDERBUTTON
  PIDLIST_ABSOLUTE rootList = nullptr;
  // A root that cannot be parsed is ignored, and browsing starts from the default root.
  if (!root.empty() && SHParseDisplayName(wide(root).c_str(), nullptr, &rootList, 0, nullptr) == S_OK)
    bi.pidlRoot = rootList;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  std::string result;
  if (chosen) {
    wchar_t buf[MAX_PATH * 2];
    if (SHGetPathFromIDListW(chosen, buf)) result = narrow(buf);
    // Both item lists come from the shell's allocator and are released with CoTaskMemFree.
    CoTaskMemFree(chosen);
  }
  if (rootList) CoTaskMemFree(rootList);
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}

// The common dialogues' filter list: "Description\0pattern\0...\0\0".
static std::wstring filterList(const std::vector<FileFilter>& filters) {
  std::wstring filter;
  for (auto& f : filters) {
    filter += wide(f.description);
    filter += L'\0';
    filter += wide(f.pattern);
    filter += L'\0';
  }
  // This NUL and the one after the last pattern make the closing double NUL. For example, {"Text",
  // "*.txt"} gives "Text\0*.txt\0\0".
  filter += L'\0';
  return filter;
}

std::optional<std::string> shellSaveAs(const std::vector<FileFilter>& filters, const std::string& initialName,
                                       const std::string& title, const std::string& defaultExtension) {
  std::wstring filter = filterList(filters);
  std::wstring file = wide(initialName);
  // The dialog writes the chosen path into this buffer, so it is padded to MAX_PATH * 4
  // characters, with initialName as its starting content.
  file.resize(MAX_PATH * 4, L'\0');
  std::wstring wtitle = wide(title), dir = wide(currentDir()), ext = wide(defaultExtension);
  OPENFILENAMEW of{};
  of.lStructSize = sizeof of;
  of.hwndOwner = GetActiveWindow();
  of.lpstrFilter = filters.empty() ? nullptr : filter.c_str();
  of.lpstrFile = file.data();
  of.nMaxFile = static_cast<DWORD>(file.size());
  of.lpstrInitialDir = dir.c_str();
  of.lpstrTitle = wtitle.c_str();
  of.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  // Prompt before overwriting, hide the read-only box, keep the current
  // folder, the path must exist, share-aware, no test file, no shortcut
  // following: 1132558.
  constexpr DWORD kFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                           OFN_SHAREAWARE | OFN_NOTESTFILECREATE | OFN_NODEREFERENCELINKS;
  static_assert(kFlags == 1132558);
  of.Flags = kFlags;
  // Cancelling, or a dialog error, gives an empty string rather than nullopt.
  if (!GetSaveFileNameW(&of)) return std::string();
  return narrow(of.lpstrFile);
}

std::optional<std::vector<std::string>> shellOpenFiles(const std::vector<FileFilter>& filters,
                                                       const std::string& initialDir, const std::string& initialName,
                                                       const std::string& title, const std::string& defaultExtension) {
  std::wstring filter = filterList(filters);
  std::wstring file = wide(initialName);
  file.resize(32768, L'\0');  // room for many names
  std::wstring wtitle = wide(title), dir = wide(initialDir), ext = wide(defaultExtension);
  OPENFILENAMEW of{};
  of.lStructSize = sizeof of;
  of.hwndOwner = GetActiveWindow();
  of.lpstrFilter = filters.empty() ? nullptr : filter.c_str();
  of.lpstrFile = file.data();
  of.nMaxFile = static_cast<DWORD>(file.size());
  // With an empty initialDir, the dialog chooses its own starting folder.
  of.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  of.lpstrTitle = wtitle.c_str();
  of.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  of.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST;
  std::vector<std::string> out;
  // Cancelling gives an empty list.
  if (!GetOpenFileNameW(&of)) return out;
  // One name: the full path. Several: the folder, then each name, each
  // ended by a NUL, the list by a second NUL.
  std::vector<std::wstring> parts;
  for (const wchar_t* p = file.c_str(); *p; p += wcslen(p) + 1) parts.emplace_back(p);
  if (parts.size() == 1) {
    out.push_back(narrow(parts[0]));
  } else {
    // For example, the parts "C:\d", "a.txt" and "b.txt" give "C:\d\a.txt" and "C:\d\b.txt".
    for (size_t i = 1; i < parts.size(); ++i) out.push_back(narrow(parts[0] + L"\\" + parts[i]));
  }
  return out;
}

int shellExecute(const std::string& file, const std::string& verb, const std::string& parameters,
                 int showMode) {
  // Shell32 is loaded for the call and released after it.
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  // Returns 0 when shell32 cannot be loaded; likewise when ShellExecuteW is not found.
  if (!shell) return 0;
  using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  auto fn = reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteW")));
  int code = 0;
  if (fn) {
    std::wstring v = wide(verb), f = wide(file), p = wide(parameters);
    // Empty parameters are passed as null, and the working folder is passed as an empty string.
    HINSTANCE r = fn(GetForegroundWindow(), v.c_str(), f.c_str(), p.empty() ? nullptr : p.c_str(), L"", showMode);
    // ShellExecute reports success with a value above 32; 32 or below is an error code.
    code = static_cast<int>(reinterpret_cast<INT_PTR>(r));
  }
  FreeLibrary(shell);
  return code;
}

}  // namespace kor::plat
