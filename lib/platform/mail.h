// The desktop's mail program: a new message with files attached.
//
// Windows: the program Sendmail.exe (current folder, then the search path)
// started with the files' full paths as its arguments. Linux: xdg-email
// with one --attach per file, which hands a mailto: address to the mail
// program the desktop is set to use. The files go to the program as an
// argument list, never through a shell's command line.
#pragma once

#include <string>
#include <vector>

namespace kor::plat {

struct MailHandOff {
  int code = 0;         // 0 handed over; kNotFound: no mail program; else the program's exit code
  std::string program;  // the program used or looked for
};

// The mail program this system would use, "" when there is none.
std::string mailProgram();
// Starts a new message with the files attached and waits for the hand-off
// program to end (up to a minute).
MailHandOff mailWithAttachments(const std::vector<std::string>& files);

}  // namespace kor::plat
