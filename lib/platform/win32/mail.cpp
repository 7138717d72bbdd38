// The mail hand-off on Windows: Sendmail.exe with the files' full paths.
#include "platform/mail.h"

#include "platform/platform.h"
#include "platform/system.h"

namespace kor::plat {

std::string mailProgram() {
  // A Sendmail.exe in the current folder is preferred to one found on the search path. An empty
  // result means neither was found.
  std::string here = currentDir() + "\\Sendmail.exe";
  if (fileExists(here)) return here;
  return findProgram("Sendmail.exe");
}

MailHandOff mailWithAttachments(const std::vector<std::string>& files) {
  MailHandOff r;
  r.program = mailProgram();
  if (r.program.empty()) {
    r.program = "Sendmail.exe";
    r.code = kNotFound;
    return r;
  }
  std::vector<std::string> args;
  for (const std::string& f : files) args.push_back(absolutePath(nativePath(f)));
  int64_t pid = startProcess(r.program, args);
  if (pid <= 0) {
    r.code = kNotFound;
    return r;
  }
  // Waits up to 60 seconds. If no exit code comes back, the hand-off is reported as kOk.
  std::optional<int> rc = waitProcess(pid, 60000);
  r.code = rc ? *rc : kOk;
  return r;
}

}  // namespace kor::plat
