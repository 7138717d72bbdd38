// The application-wide hot keys the table layer owns: the interruption key
// (BREAKSIST: confirm, close every table, log the call stack, end) and the
// lookup key that form fields switch on and off (ATIVACONS, DESATCONS).
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor::tables {

// BREAKSIST: arms the interruption key (Alt+C) and, when called by the key
// with the key already armed, asks to interrupt the system. Answered yes,
// it commits, unlocks and closes every table, shows and logs where the
// program stood and ends the program with exit code 1. Not armed, it runs
// the routine named by CROTBREAK once and returns its result.
Value BREAKSIST(const Value& routine = {}, const Value& line = {}, const Value& variable = {});

// ATIVACONS(hint, area, LSTTPESQ, NSTTCONS, key, routine, table, alias,
// mode): binds the lookup key to the routine named and returns true.
bool ATIVACONS(const Value& hint = {}, const Value& area = {}, const Value& search = {}, const Value& state = {},
               const Value& key = {}, const Value& routine = {}, const Value& table = {}, const Value& alias = {},
               const Value& mode = {});
// DESATCONS(hint, key, alias to close, area to select): unbinds the lookup key.
bool DESATCONS(const Value& hint = {}, const Value& key = {}, const Value& alias = {}, const Value& area = {});

void declareAppKeyRoutines(rt::RoutineTable& t);

}  // namespace kor::tables
