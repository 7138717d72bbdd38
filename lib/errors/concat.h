// CONCAT: text templates with expressions between "|" pairs, as report
// titles, image paths and printer destinations are written.
//
// The expressions are evaluated against the program's variables and the
// current work area. A template never raises: an expression that does not
// type (unknown name, does not parse) gets an alert and the template back
// unexpanded; one that fails when evaluated gets an alert, an error-log
// entry, and the previous expression's value again (nothing for the first).
//
// Globals read: MSG_CONCAT (logical: alerts on or off, on when missing),
// CHKCONCAT (exists: no type check before evaluation), DBGCONCAT (true:
// each expression text is written to CONCAT.LOG before it is evaluated).
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor::err {

// CONCAT(template, (ignored), trim = true, value for empty results, text
// mode = true): the expanded text, or out of text mode the value of the
// last expression when it is not a text.
Value CONCAT(const Value& templ, const Value& trim = {}, const Value& whenEmpty = {}, const Value& textMode = {});

void declareConcatRoutines(rt::RoutineTable& t);
// Forgets the templates read so far (the module's reset).
void resetTemplates();

}  // namespace kor::err
