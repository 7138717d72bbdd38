// The value routines that reach the expression language: the fields of the
// current work area (X_TO_X) and the evaluation of expression texts
// (LARGURA, SONUMERO). They raise only through the expression language.
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor {

// A value fitted to a field of the current work area: field name or
// position, value (the field's blank value), upper case (false).
Value X_TO_X(const Value& field, const Value& value = Value(), const Value& upperCase = Value());

// Width (or, with mode "D", decimals) of an expression text's value.
Value LARGURA(const Value& expression, const Value& mode = Value());

// True when the text, evaluated as an expression, yields a number.
Value SONUMERO(const Value& text);

namespace expr {
// The three by name, for the expression module's table.
void declareValueRoutines(rt::RoutineTable& t);
}  // namespace expr

}  // namespace kor
