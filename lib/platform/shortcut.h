// Desktop shortcuts to a program.
//
// Windows: a shell link (.lnk) written through the shell's link object.
// Linux: a .desktop launcher (freedesktop.org Desktop Entry) that runs the
// program in a terminal, made executable and, where the desktop keeps such
// a mark (GNOME's gio), marked trusted, so that it starts on a double click.
#pragma once

#include <string>

namespace kor::plat {

struct ShortcutSpec {
  std::string folder;       // where the shortcut goes (the Desktop)
  std::string name;         // its name, without extension
  std::string target;       // the program's full path
  std::string workingDir;
  std::string description;  // "" for none
  std::string icon;         // "" for none
  int windowStyle = 1;      // 1 normal window
};

// The shortcut file a spec makes: folder + name + ".lnk" or ".desktop".
std::string shortcutPath(const ShortcutSpec& s);
// Writes the shortcut, replacing one of the same name; an OsCode.
int createShortcut(const ShortcutSpec& s);

}  // namespace kor::plat
