// The input history of a form field (LOCKUPMEMO), its drop-down
// (COMBOLOCKUP), the drop-down's mouse trigger (CLICKCOMBO) and key
// handler (CTRL_LOCKUP_MEMO).
//
// LOCKUPMEMO runs as a field's entry condition: it edits the field itself
// with Alt+Down (or a double click on the field) bound to the drop-down of
// earlier entries, stores a new value as entry 1 of the history and places
// a key so that the form moves on (Esc after Esc, Up after Up, else Enter).
// Histories are kept per user and field variable in the widgets' store
// (console/widgets.h), file COOKIE1.SYS (USERCOOK.SYS when the environment
// variable AMBIENTE begins with KORVO), keys [LI]<VARIABLE><n>, entry 1 the
// most recent. In the drop-down Ctrl+Del deletes an entry from the list and
// from the store.
#pragma once

#include <string>
#include <vector>

#include "values/value.h"

namespace kor::con {

// LOCKUPMEMO(hint, size = 10, validation, remember last, move to top).
bool LOCKUPMEMO(const Args& a);
bool COMBOLOCKUP();
bool CLICKCOMBO();
int CTRL_LOCKUP_MEMO(int mode, int current, int relativeRow);

// The history's store file and key prefix as the environment gives them.
std::string historyFile();
std::string historyPrefix();

}  // namespace kor::con
