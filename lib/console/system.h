// The console of the system the program runs on: the text terminal
// (ncursesw) on POSIX, the console window on Windows. Each backend library
// built for its system (kor_console_terminal, kor_console_win32) defines
// openSystemConsole(); the program links the one CMake names
// kor_console_system, so nothing above the backends asks which system it is.
#pragma once

#include <memory>

#include "console/backend.h"

namespace kor::con {

// Takes the process's console over: nullptr when the process has none (its
// standard input and output are files or pipes), and the console stays
// headless.
std::unique_ptr<Backend> openSystemConsole();

}  // namespace kor::con
