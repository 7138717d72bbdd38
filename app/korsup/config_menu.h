// The support console's configuration: its control file KORSUP.INI read at
// start (with the colours, the include file and a command file), and the
// "Configuração" menu of the editors of the control file and of the
// remembered choices.
#pragma once

#include "app/korsup/menubar.h"
#include "runtime/module.h"

namespace kor::korsup {

inline constexpr const char* kControlFile = "KORSUP.INI";

// At start, in the product folder: the colours (CORES.DBF), then the
// control file with its include and command files.
void readControlFile();
// The menu "Configuração".
BarMenu configMenu();
void declareConfigRoutines(rt::RoutineTable& t);

}  // namespace kor::korsup
