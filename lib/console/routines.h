// The console's module (con::module()): its routines by name (INKEY,
// SAVESCREEN, SETCOLOR, ALERT, the boxes, the progress bars, the form and
// list helpers), the hook through which the bars follow a table, the value
// library's drawing hooks it connects, and the reset of its state.
#pragma once

#include "runtime/module.h"

namespace kor::con {

const rt::Module& module();
// Every routine of the console, for its module table.
void declareRoutines(rt::RoutineTable& t);
// Connects the value library's drawing hooks (values/hooks.h) to this
// console: DEBUGX_TO_C's lines, SAYDATAHORA's text, TROCAACENTO's bar.
void connectValueHooks();

}  // namespace kor::con
