// Where the standard streams go, for programs that write lines when nobody
// watches a screen: a terminal (on Windows a console window) or a file or
// pipe.
#pragma once

namespace kor::plat {

// Whether standard stream `fd` (0 input, 1 output, 2 error) is a terminal
// or a console window; false for a file, a pipe or a closed stream.
bool standardStreamIsConsole(int fd);

}  // namespace kor::plat
