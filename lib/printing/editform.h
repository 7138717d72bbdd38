// The form that edits one printer definition (EDITAR), over the current
// record of CONFIMP: name (required), device, share (Alt+Down lists the
// network's shared printers), port, the twelve control-sequence texts
// (each must be an expression giving a text) and lines per page.
#pragma once

#include "runtime/module.h"

namespace kor::printing {

// True when the record was stored (false: left with Esc, or not locked).
bool EDITAR();

void declareEditFormRoutines(rt::RoutineTable& t);

}  // namespace kor::printing
