// The support console's menu of the update program: the check of the audit
// trail and the preview of an update, on the product folder the console
// works in.
#pragma once

#include "app/korsup/menubar.h"
#include "runtime/module.h"

namespace kor::korsup {

// "Atualização": its items and the routines they call.
BarMenu clasupdMenu();
void declareClasupdMenuRoutines(rt::RoutineTable& t);

}  // namespace kor::korsup
