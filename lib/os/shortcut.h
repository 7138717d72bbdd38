// Desktop shortcuts (CRIAATALHO): a shortcut to a program on the user's
// Desktop, through the platform (a .lnk on Windows, a .desktop launcher on
// Linux).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/module.h"

namespace kor::os {

// CRIAATALHO(program, name, working folder, description, icon, quick
// launch). With the Quick Launch flag a second shortcut goes to the Quick
// Launch folder (see quickLaunchFolder()).
// Without a program file nothing is made (the form that asks for one is
// not built yet). A failure to save reaches the error handler.
void CRIAATALHO(std::string_view program = {}, std::string_view name = {}, std::string_view workingDir = {},
                std::string_view description = {}, std::string_view icon = {}, bool quickLaunch = false);

// The folder of the Quick Launch shortcut: on Windows HOMEDRIVE + HOMEPATH
// + "\Dados de Aplicativos\Microsoft\Internet Explorer\Quick Launch"; on
// Linux the user's application menu (XDG_DATA_HOME, else ~/.local/share,
// + "/applications").
std::string quickLaunchFolder();

// SHORTCUT(program): a Desktop shortcut to a program file, named and
// described after the program: the description of the maker's application
// whose file it is (makerApplications(); the file name without extension
// compared, not any part of the path, so a folder named like an application
// does not rename other programs), else its file name without extension.
void SHORTCUT(std::string_view program);
// The name SHORTCUT gives a program's shortcut.
std::string shortcutName(std::string_view program);

// The maker's applications: program file name and description.
struct MakerApplication {
  std::string file;         // without extension, upper case
  std::string description;  // code page 850
};
const std::vector<MakerApplication>& makerApplications();

void declareShortcutRoutines(rt::RoutineTable& t);

}  // namespace kor::os
