// Vertical pick menus and pop-up menus.
//
// A menu item is a list of four elements: the caption (a "&" before a
// character marks its hot letter; a caption that is "-" once blanks are
// removed is a separator), the enabled element (a logical, or a callback
// evaluated at each drawing and each check), the hot letter's position in
// the caption (from 1, or nil) and the action text (an expression naming a
// routine call, or empty). An item counts as enabled only when its enabled
// element yields true and its action is empty or can run in this program:
// the routine it names exists (an item of a routine the running program
// does not have is drawn disabled and cannot be chosen).
//
// While a menu runs, its state is in private variables that callbacks run
// from the menu see: NTOTITENS, NPRIMLIN, NULTLIN, NCOLITEM, NITEMATU,
// NLINATU, NCOLATU and NRETORNO.
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor::con {

// MENUGERAL: runs a vertical menu; the chosen item's number, or 0. The
// items list is changed in place (hot positions filled in, "&" removed).
// Nil geometry takes the defaults: top 2, left the cursor column, bottom
// top + items + 1, right left + L + 1 (L the first caption's length as
// passed); a menu that would reach column 80 moves left to 77 - L.
int MENUGERAL(const Value& top, const Value& left, const Value& bottom, const Value& right, Value items,
              const Value& start = {}, bool restore = false);

// MOSTRAITENS: draws the running menu's items and the highlight.
void MOSTRAITENS(const Value& items);
// HABILITAMENU: an item's enabled element, evaluated when it is a callback.
bool HABILITAMENU(const Value& item);
// Whether an item can be chosen: enabled and its action can run.
bool itemEnabled(const Value& item);
// CONTRTECLAS: the running menu's key loop; the result.
int CONTRTECLAS(const Value& items);

// ECOMERCIAL: gives hot letters to a list of captions (or of options whose
// first element is the caption); changed in place and returned.
Value ECOMERCIAL(Value list);

// POPMENU: a pop-up menu from plain captions or option lists {caption,
// enabled, hot position, action}; runs the chosen option's action (an
// expression text, or a callback given the option's number) and returns
// its number, or 0. With `remember`, starts on the option chosen last
// (kept under "POPMENU" in the configuration store when the program has
// one, otherwise for the run).
int POPMENU(const Value& options, const Value& top = {}, const Value& left = {}, const Value& bottom = {},
            const Value& right = {}, bool remember = false, const Value& start = {}, bool restore = false);

void declareMenuRoutines(rt::RoutineTable& t);
// Forgets the pop-up choice remembered for the run.
void resetMenus();

}  // namespace kor::con
