// Desktop shortcuts on Linux: .desktop launchers.
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/shortcut.h"
#include "platform/system.h"

namespace kor::plat {

namespace {

// A value of a Desktop Entry key: line breaks and backslashes escaped.
std::string entryValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// One argument of Exec: in double quotes with ", `, $ and \ escaped, and %
// doubled (the key's own field codes); then escaped again as a value.
std::string execArgument(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  return entryValue(q + "\"");
}

std::string utf8(const std::string& cp850) {
  std::string out;
  return convertCodePage(cp850, kCp850, kCpUtf8, out) ? out : cp850;
}

std::string launcherText(const ShortcutSpec& s) {
  std::string t = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  t += "Name=" + entryValue(utf8(s.name)) + "\n";
  t += "Exec=" + execArgument(utf8(s.target)) + "\n";
  if (!s.workingDir.empty()) t += "Path=" + entryValue(utf8(s.workingDir)) + "\n";
  if (!s.description.empty()) t += "Comment=" + entryValue(utf8(s.description)) + "\n";
  if (!s.icon.empty()) t += "Icon=" + entryValue(utf8(s.icon)) + "\n";
  t += "Terminal=true\n";
  return t;
}

}  // namespace

std::string shortcutPath(const ShortcutSpec& s) { return s.folder + "/" + s.name + ".desktop"; }

int createShortcut(const ShortcutSpec& s) {
  std::string path = shortcutPath(s);
  int rc = writeWholeFile(path, launcherText(s));
  if (rc) return rc;
  std::string native;
  if (!convertCodePage(nativePath(path), kCp850, kCpUtf8, native)) native = nativePath(path);
  ::chmod(native.c_str(), 0755);
  // GNOME starts a launcher on the Desktop only once it is marked trusted.
  std::string gio = findProgram("gio");
  if (!gio.empty()) {
    int64_t pid = startProcess(gio, {"set", native, "metadata::trusted", "true"});
    if (pid > 0) waitProcess(pid, 10000);
  }
  return kOk;
}

}  // namespace kor::plat
