// The clipboard routines: COPYTOCLIPBOARD (a value's text) and
// TABLETOCLIPBOARD (a table, or what a table browser shows, as tab-
// separated lines, optionally pasted at once into a new spreadsheet).
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::office {

// The clipboard's text before the call; with a value, the clipboard then
// holds the value's X_TO_C text.
std::string COPYTOCLIPBOARD(const Value& value = {});
// The copied text of the current work area (or of the browser's columns),
// built and put on the clipboard.
Value TABLETOCLIPBOARD(const Value& browser = {}, bool offerSpreadsheet = false, const Value& filter = {});
// One value as a clipboard cell (tests).
std::string clipboardCell(const Value& v);

void declareClipboardRoutines(rt::RoutineTable& t);

}  // namespace kor::office
