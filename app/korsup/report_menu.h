// The support console's list report: a table of the product folder printed
// with the general list report on the chosen printer.
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::korsup {

// The detail and heading items RELGERAL gets for the open table in the
// current area: one column per field, as many fields as fit in the width.
// Returns the page width used (80, or 132 when 80 is too narrow).
int reportColumns(Value& heading, Value& detail);
// KSRELATORIO(): asks for a table and prints it.
void KSRELATORIO();

void declareReportMenuRoutines(rt::RoutineTable& t);

}  // namespace kor::korsup
