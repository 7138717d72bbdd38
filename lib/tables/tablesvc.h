// Table services over the table layer: the table object (TTABELA,
// ABRETABELA, DBORDSCOPE), delimited text import and export (_CSVDBF,
// _DBFCSV, TXTTRAN, _TXTDBF, STRFIELD, GETFIELDS, SETFIELDS) and the table
// structure change (CRIACAMPO). docs/tables.md tells the decisions.
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::tables {

// --- the table object -----------------------------------------------------------

// ABRETABELA(table, indexes, mode, order, area, alias, driver): a tTabela
// object on the table (opened when it was not open), which Close (or the
// object's end) gives back as it found it.
Value ABRETABELA(const Value& table, const Value& indexes = {}, const Value& mode = {}, const Value& order = {},
                 const Value& area = {}, const Value& alias = {}, const Value& driver = {});
// DBORDSCOPE(scope): sets both scopes of the controlling order ({top,
// bottom} or one value for both), or clears them (nil); the previous pair.
Value DBORDSCOPE(const Value& scope = {});
// The class, for callers that send messages from C++ (method names upper
// case: INIT, FIELDGET, SEEK, LISTA, CLOSE, GETPUT ...).
std::shared_ptr<const ClassDef> tabelaClass();
// Sends a message to an object (a method, else the unknown-message hook).
Value sendMessage(Value& object, std::string_view message, Args args = {});

// --- delimited text ---------------------------------------------------------------

// _CSVDBF(file, width, noHeader, temporary, alias, accentMode): the new
// table (the full path of the temporary table, open under its alias; or the
// name of the table made in the default folder); "" when the file was
// refused (the user was told why) and no table was made.
std::string _CSVDBF(const Value& file, const Value& width = {}, const Value& noHeader = {},
                    const Value& temporary = {}, const Value& alias = {}, const Value& accentMode = {});
// TXTTRAN(file): a copy of the file with CR LF line ends, beside it; the
// given name when the file could not be read.
std::string TXTTRAN(const Value& file);
// _TXTDBF(file, width, blankFirst): the alias of a scratch table of lines
// (field TEXTO), on its first record; "" on failure.
std::string _TXTDBF(const Value& file, const Value& width = {}, const Value& blankFirst = {});
// _DBFCSV(table or {table, index}, output, separator, condition, message,
// noHeader, headers, quote, leaveOut).
void _DBFCSV(const Value& table, const Value& output = {}, const Value& separator = {}, const Value& condition = {},
             const Value& message = {}, const Value& noHeader = {}, const Value& headers = {},
             const Value& quote = {}, const Value& leaveOut = {});
// STRFIELD(field, value): the value as a number text of the field's width
// and decimals.
std::string STRFIELD(const Value& field, const Value& value = {});
// GETFIELDS({names}) -> {{name, value}...}; SETFIELDS({{name, value}...}) -> {}.
Value GETFIELDS(const Value& names);
Value SETFIELDS(const Value& pairs);

// --- structure change ----------------------------------------------------------------

// CRIACAMPO(table, definitions, progress, widen, driver, existingOnly):
// true when the table has the fields asked for at the end.
bool CRIACAMPO(const Value& table, const Value& definitions, const Value& progress = {}, const Value& widen = {},
               const Value& driver = {}, const Value& existingOnly = {});
// Completes or rolls back a structure change of the table that a killed
// program left on disk (see criacampo.cpp); true when there was one. The
// opening routines call it before they open a table.
bool recoverStructureChange(const std::string& tablePath);

// The routines above by name.
void declareTableServiceRoutines(rt::RoutineTable& t);

}  // namespace kor::tables
