// The Windows clipboard: CF_UNICODETEXT, converted from and to code page 850.
#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/widetext.h"

namespace kor::plat {

namespace {

// Converts a UTF-8 message to code page 850. When the conversion fails, the UTF-8 text is returned
// as it is, so the caller still gets a message.
std::string cp850Of(const char* utf8) {
  std::string out;
  if (!convertCodePage(utf8, kCpUtf8, kCp850, out)) return utf8;
  return out;
}

// The clipboard may be held for a moment by another program: a few tries.
bool openClipboard() {
  // Up to ten attempts 20 ms apart, so a busy clipboard is waited on for about 200 ms at most
  // before giving up.
  for (int i = 0; i < 10; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}

ClipboardResult readClipboard() {
  ClipboardResult r;
  if (!openClipboard()) {
    r.message = cp850Of("Não foi possível ler a área de transferência");
    return r;
  }
  // Once the clipboard is open, the read counts as ok even when it holds no Unicode text; r.text
  // then stays empty.
  r.ok = true;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* w = static_cast<const wchar_t*>(GlobalLock(h))) {
      r.text = detail::narrow(w);
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return r;
}

ClipboardResult writeClipboard(const std::string& text) {
  ClipboardResult r;
  std::wstring w = detail::wide(text);
  // Room for the wide text plus its terminating NUL. For example, "abc" needs 4 wide characters,
  // which is 8 bytes.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (!mem || !openClipboard()) {
    if (mem) GlobalFree(mem);
    r.message = cp850Of("Não foi possível escrever na área de transferência");
    return r;
  }
  std::memcpy(GlobalLock(mem), w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(mem);
  EmptyClipboard();
  // After a successful SetClipboardData the system owns mem, so mem is freed here only when that
  // call fails.
  if (!SetClipboardData(CF_UNICODETEXT, mem)) {
    GlobalFree(mem);
    r.message = cp850Of("Não foi possível escrever na área de transferência");
  } else {
    r.ok = true;
  }
  CloseClipboard();
  return r;
}

}  // namespace

const ClipboardOps& defaultClipboardOps() {
  static const ClipboardOps o{readClipboard, writeClipboard};
  return o;
}

}  // namespace kor::plat
