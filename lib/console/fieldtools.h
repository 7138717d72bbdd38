// Helpers used as validations of input fields and for whole-screen images:
// PADX pads a field's text, SN echoes "Sim"/"Nâo" beside a yes/no field,
// GT and RT save and restore the whole screen.
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor::con {

// PADX(accept empty = true, pad = "0", side "E"/"C"/"D" = "E", variable (the
// active field's), leave empty alone = false, width (the value's length)).
Value PADX(const Value& acceptEmpty = {}, const Value& pad = {}, const Value& side = {}, const Value& variable = {},
           const Value& leaveEmpty = {}, const Value& width = {});
// SN(colour = "B/W"): true for "S" or "N" in the active field, with the
// word written one column left of the cursor; false otherwise.
Value SN(const Value& colour = {});

void declareFieldToolRoutines(rt::RoutineTable& t);

}  // namespace kor::con
