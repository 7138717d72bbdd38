// korsup, the support console: the product folder found as the update
// program finds it, the library's main screen with a menu bar, and the
// services the support staff use (tables, the audit history of a code,
// the field tools, the desktop notes, the interruption key).
#pragma once

#include <string>
#include <vector>

#include "app/korsup/menubar.h"
#include "runtime/module.h"

namespace kor::korsup {

// The console's menus. An item whose routine the program lacks shows disabled.
std::vector<BarMenu> supportMenus();
// The audit records of one NCM code, newest last, one text line each:
// date, time, user, field, before -> after.
std::vector<std::string> auditHistory(const std::string& code);
// MAIN: confirm the folder, draw the main screen, run the menu bar.
void MAIN();
// Whether the command line asks for the quiet compression ("/COMPACTA",
// in any case).
bool compressRequested(const std::vector<std::string>& args);
// korsup /COMPACTA: the standard set of the current folder compressed
// quietly (the day's password, COMPACTA.LOG, the Desktop copy), without
// the main menu; 0 when the archive was made, 1 otherwise.
int compressAndEnd();

const rt::Module& module();

}  // namespace kor::korsup
