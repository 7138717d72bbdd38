// Code-page conversion through the system's MultiByteToWideChar and
// WideCharToMultiByte, one source character at a time, so that invalid
// input and characters the target lacks become the replacement one by one.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/internal.h"
#include "platform/platform.h"

namespace kor::plat {

namespace {

bool known(int cp) { return cp == kCp850 || cp == kCp1252 || cp == kCpUtf8; }

using detail::utf8Length;

}  // namespace

bool convertCodePage(std::string_view in, int fromCp, int toCp, std::string& out, char replacement) {
  out.clear();
  if (!known(fromCp) || !known(toCp)) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size();
  for (size_t i = 0; i < n;) {
    size_t len = fromCp == kCpUtf8 ? utf8Length(p + i, n - i) : 1;
    if (len == 0) {
      out += replacement;
      ++i;
      continue;
    }
    wchar_t wide[4];
    int wn = MultiByteToWideChar(static_cast<UINT>(fromCp), fromCp == kCpUtf8 ? MB_ERR_INVALID_CHARS : 0,
                                 reinterpret_cast<const char*>(p + i), static_cast<int>(len), wide, 4);
    i += len;
    if (wn <= 0) {
      out += replacement;
      continue;
    }
    char buf[16];
    BOOL usedDefault = FALSE;
    int bn = WideCharToMultiByte(static_cast<UINT>(toCp), 0, wide, wn, buf, sizeof buf, nullptr,
                                 toCp == kCpUtf8 ? nullptr : &usedDefault);
    if (bn <= 0 || usedDefault) out += replacement;
    else out.append(buf, static_cast<size_t>(bn));
  }
  return true;
}

}  // namespace kor::plat
