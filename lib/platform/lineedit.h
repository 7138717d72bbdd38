// Reading typed lines on a terminal, for programs that read one command per
// line (korexpr): line editing and a history of the lines typed, and the
// standard output pointed at the terminal while a program draws there.
//
// On Linux the editing is editline's (arrow keys, Ctrl-R search, the
// history of this run); on Windows the console's own line input gives the
// same (arrow keys and F7 for the history), so the line is read as typed.
#pragma once

#include <string>
#include <string_view>

namespace kor::plat {

// Whether the standard input is typed by someone: a terminal, or on Windows
// a console window.
bool inputIsInteractive();

// Shows the prompt and reads one line (without its end); false at the end
// of input. A line that is not empty goes into the history.
bool readEditedLine(std::string_view prompt, std::string& line);

// Points the standard output at the terminal the program runs on (its
// controlling terminal), for a program whose output goes to a file while it
// draws on the terminal. Returns a token for restoreStandardOutput, -1 when
// nothing was changed (no terminal, or the output already is one).
int standardOutputToTerminal();
void restoreStandardOutput(int token);

}  // namespace kor::plat
