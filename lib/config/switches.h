// Feature switches: global variables (usually set by a control file) that
// say whether a feature is on, for the current importer (CHKVARINI) or for
// a key (CHKCFGINI), and the loading of the screen colours (LERCORES).
#pragma once

#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::cfg {

// Whether `code` stands in a list text as a whole item: bounded on each
// side by the text's edge or a character that is not a letter or digit
// ("001" is in "!001,002" but not in "0012"). An empty code is in no list.
bool listHolds(std::string_view list, std::string_view code);

// CHKVARINI(variable, importer, default, RIREGIES): a logical gives its
// value, a callback its result, a text (trimmed, upper case) true when it
// begins with GERAL or holds the importer, inverted by a leading "!";
// anything else the default (absent: false). The importer, when absent, is
// the field IMPORTADOR of the open table RIREGI (RIREGIES with the flag).
Value CHKVARINI(const std::string& variable, const Value& importer = {}, const Value& def = {},
                bool riregies = false);
// CHKCFGINI(variable, key, default, column = 2): a text gives true when it
// holds the key (else the default or false), a logical its value, a
// callback its result for the key, a list of rows the column of the row of
// the key (else of the row GERAL, else the default). A missing variable
// gives the default.
Value CHKCFGINI(const std::string& variable, const Value& key, const Value& def = {}, const Value& column = {});

// LERCORES(): the colour variables set to their defaults, then taken from
// the row of CORES.DBF for this machine when that row's CONFCOR is true.
bool LERCORES();

void declareSwitchRoutines(rt::RoutineTable& t);

}  // namespace kor::cfg
