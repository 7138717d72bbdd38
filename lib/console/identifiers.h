// The checks of Brazilian identifiers that speak to the user: CGC (the
// company number, CNPJ) and _CPF (the personal taxpayer number), built on
// the check digits of values/brazil.h, with their alerts and messages.
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor::con {

// CGC(text, show message = true, value when invalid = false): true or false
// for a 14-digit number, the two check digits as text for a 12-digit base,
// nil for a rejected code (after its alert). With the global VERCGC false
// every number passes.
Value CGC(const Value& text, const Value& showMessage = {}, const Value& whenInvalid = {});
// _CPF(text): whether the text's last two characters are its check digits;
// an alert when not.
Value _CPF(const Value& text);

void declareIdentifierRoutines(rt::RoutineTable& t);

}  // namespace kor::con
