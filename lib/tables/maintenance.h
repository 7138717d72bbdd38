// The field value and structure tools, two maintenance screens a host
// binds to hot keys:
//
// - CAMPOVALOR sets one field of one record of any table of the default
//   folder under the record's lock and writes what it did to ALTB.LOG;
//   VERALTB is the record search of its key field.
// - DBEDTFIELD adds a field to a table (or makes a table with it) or
//   widens one, through CRIACAMPO, and writes the change to EDTCAMPO.LOG;
//   SET_EDTFIELD shows a type's name and fixed sizes on its screen.
//
// Both leave the screen, colour, cursor and selected work area as they
// found them. docs/tables.md ("Field value and structure tools") tells the
// decisions taken where the rules were open.
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::tables {

// CAMPOVALOR(): the field value tool.
void CAMPOVALOR();
// VERALTB(key): in the current area, the record of a key (the active
// order, else the text field REGISTRO); false after telling the user.
bool VERALTB(const Value& key);
// DBEDTFIELD(): the structure tool; Ctrl+B is free while it runs and
// bound to it again at the end.
void DBEDTFIELD();
// SET_EDTFIELD(type): the type's name at row 13 and its fixed sizes (into
// the tool's NTAMANHO and NDECIMAIS when they are visible); true.
bool SET_EDTFIELD(const Value& type);

void declareMaintenanceRoutines(rt::RoutineTable& t);

}  // namespace kor::tables
