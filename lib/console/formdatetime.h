// Date-time fields of forms: GETDATETIME edits a field holding a date-time
// value (or a 14-digit time-stamp text) as a date part and a time part, and
// SHOWGETDATETIME redisplays the date-time fields of a form.
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor::con {

// Used as the entry condition of the field: edits the active field's value
// as two sub-fields (the date, and the time "99:99:99" nine columns to the
// right, accepted only as a valid time of day), stores it back and returns
// false, so that the field itself is not entered.
Value GETDATETIME();
// SHOWGETDATETIME(fields = a copy of the current form's fields): shows
// every field whose value is a date-time with SAYDATAHORA.
Value SHOWGETDATETIME(const Value& fields = {});

void declareDateTimeFieldRoutines(rt::RoutineTable& t);

}  // namespace kor::con
