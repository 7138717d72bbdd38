// The browser: the command that opens a page (NAVEGADOR) and opening a page
// with it (CMDNAVEG).
#pragma once

#include <string>
#include <string_view>

#include "runtime/module.h"

namespace kor::printing {

// NAVEGADOR(): the browser command, "" when none is known.
std::string NAVEGADOR();
// The command CMDNAVEG runs for a file (as it is logged).
std::string browserCommand(std::string_view file);
// CMDNAVEG(file): opens the file in the browser.
void CMDNAVEG(std::string_view file);

void declareBrowserRoutines(rt::RoutineTable& t);

}  // namespace kor::printing
