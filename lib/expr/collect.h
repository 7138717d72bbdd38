// Routines that evaluate expression texts over collections: EXTRAI_MAT
// (an expression's values over an array's positions) and HGETVALUEEX (an
// entry of a hash named by an expression text). An error in a text goes to
// the runtime error handler.
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor::expr {

// The value of an expression given as a text or a callback.
Value evalExpression(const Value& expression);
// Whether a condition (text or callback) holds; no condition holds.
bool conditionHolds(const Value& condition);
// Adds a value to a collected result: an array, or a text joined by the
// separator (written between values once the text is not empty).
void collectInto(Value& result, const Value& v, std::string_view separator);

// EXTRAI_MAT(array, expression, condition, separator = "{}"): N_ELEM runs
// over the positions; the expression's values where the condition holds,
// as an array ("{}") or a text joined by the separator.
Value EXTRAI_MAT(const Value& list, const Value& expression, const Value& condition = {},
                 const Value& separator = {});
// HGETVALUEEX(name, key, default): the entry when the text evaluates to a
// hash holding the key, else the default.
Value HGETVALUEEX(const Value& name, const Value& key, const Value& fallback = {});

void declareCollectRoutines(rt::RoutineTable& t);

}  // namespace kor::expr
