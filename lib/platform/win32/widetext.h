// Texts between the program and the wide-character Win32 API: the
// program's code page 850 bytes to UTF-16 and back. Internal to the Win32
// side of the platform layer.
#pragma once

#include <string>
#include <string_view>

namespace kor::plat::detail {

std::wstring wide(std::string_view cp850);
std::string narrow(std::wstring_view utf16);

}  // namespace kor::plat::detail
