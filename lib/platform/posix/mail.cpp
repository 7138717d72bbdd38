// The mail hand-off on Linux: xdg-email --attach FILE ... (xdg-utils).
#include "platform/mail.h"

#include "platform/platform.h"
#include "platform/system.h"

namespace kor::plat {

std::string mailProgram() { return findProgram("xdg-email"); }

MailHandOff mailWithAttachments(const std::vector<std::string>& files) {
  MailHandOff r;
  r.program = mailProgram();
  if (r.program.empty()) {
    r.program = "xdg-email";
    r.code = kNotFound;
    return r;
  }
  std::vector<std::string> args;
  for (const std::string& f : files) {
    args.push_back("--attach");
    args.push_back(absolutePath(nativePath(f)));
  }
  int64_t pid = startProcess(r.program, args);
  if (pid <= 0) {
    r.code = kNotFound;
    return r;
  }
  std::optional<int> rc = waitProcess(pid, 60000);
  // Exit 3: xdg-email found no mail program on this desktop.
  r.code = !rc ? kOk : (*rc == 3 ? int(kNotFound) : *rc);
  return r;
}

}  // namespace kor::plat
