// Desktop shortcuts on Windows: .lnk files through the shell's link object
// (IShellLinkW saved with IPersistFile).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "platform/platform.h"
#include "platform/shortcut.h"

namespace kor::plat {

namespace {

std::wstring wide(const std::string& s) {
  // Converts code-page-850 text to UTF-16 with a size query first. Empty input returns early,
  // because a zero length makes MultiByteToWideChar fail.
  if (s.empty()) return {};
  int n = MultiByteToWideChar(850, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(850, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// An HRESULT that wraps a Win32 error yields that error's code; any other failure becomes
// kWriteFault.
int osCodeOf(HRESULT hr) { return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<int>(kWriteFault); }

}  // namespace

// For example, folder D:\Links and name App give D:\Links\App.lnk.
std::string shortcutPath(const ShortcutSpec& s) { return s.folder + "\\" + s.name + ".lnk"; }

int createShortcut(const ShortcutSpec& s) {
  // CoUninitialize runs only when this initialisation succeeded. S_FALSE, meaning COM was already
  // initialised, also counts as success and must be balanced.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (SUCCEEDED(hr)) {
    link->SetPath(wide(s.target).c_str());
    // Any other window style is handed to the link as it is.
    link->SetShowCmd(s.windowStyle == 1 ? SW_SHOWNORMAL : s.windowStyle);
    link->SetWorkingDirectory(wide(s.workingDir).c_str());
    if (!s.description.empty()) link->SetDescription(wide(s.description).c_str());
    if (!s.icon.empty()) link->SetIconLocation(wide(s.icon).c_str(), 0);
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
      // The link is saved at shortcutPath in native form. The HRESULT of Save decides the returned
      // code.
      hr = file->Save(wide(nativePath(shortcutPath(s))).c_str(), TRUE);
      file->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return SUCCEEDED(hr) ? kOk : osCodeOf(hr);
}

}  // namespace kor::plat
