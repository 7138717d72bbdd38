// The value library's module (values::module()): the value routines
// (conversion, dates, character sets) by name for the expression language
// and callers by name, and the hooks through which its few drawing routines
// reach the console (values/hooks.h), which the console connects.
#pragma once

#include "runtime/module.h"

namespace kor::values {

const rt::Module& module();
// The routines of brazil.cpp and textutil.cpp, for the module's table.
void declareBrazilRoutines(rt::RoutineTable& t);
void declareTextUtilRoutines(rt::RoutineTable& t);

}  // namespace kor::values
