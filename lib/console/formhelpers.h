// Small form helpers: the pick-and-edit variable list (GETVB), the
// redisplay of form fields (SHOWGET), recolouring a screen area (TROCACOR)
// and the safe evaluation of an expression text (DBGEXP).
#pragma once

#include "values/value.h"

namespace kor::con {

// GETVB(top, left, lines, items): items {label, variable, picture, entry
// condition text, validation text}; edits the chosen variables; true.
bool GETVB(const Args& a);
// SHOWGET(names, fields): redraws the fields whose variable is named
// ("*X" matches names that contain X); true.
bool SHOWGET(const Value& names, const Value& fields = {});
// TROCACOR(old, new, top, left, bottom, right) or TROCACOR(list): gives
// the cells coloured `old` the colour `new`; returns the list that undoes it.
Value TROCACOR(const Args& a);
// DBGEXP(text): the expression's value, nil when it fails.
Value DBGEXP(const Value& text);

}  // namespace kor::con
