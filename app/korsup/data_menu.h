// The support console's "Dados" menu: tables exported to and imported from
// delimited text and spreadsheets, a table copied to the clipboard, the
// product folder's files compressed and sent, and the company look-up.
#pragma once

#include "app/korsup/menubar.h"
#include "runtime/module.h"

namespace kor::korsup {

// The menu "Dados".
BarMenu dataMenu();
void declareDataRoutines(rt::RoutineTable& t);

}  // namespace kor::korsup
