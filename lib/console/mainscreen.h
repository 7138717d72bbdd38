// The library's main screen: title bar, menu-bar row, textured desktop with
// the desktop notes, status row and the about box with the maker's contact
// lines (the notes file itself: console/desktopnotes.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::con {

// MENUPRINC: draws the main screen. A title given is kept program-wide in
// CTIT_SIST and arms the interruption key (BREAKSIST, when the program has
// it); without one the kept title is shown. `about` shows the about box and
// waits for a key; `extra` is a callback run while the box is drawn. Binds
// Alt+Q, Alt+F1 and Alt+B when they are still free and their routines exist.
void MENUPRINC(const Value& title = {}, const Value& subtitle = {}, const Value& about = {},
               const Value& extra = {});
// VLMENUPRINC: the main screen drawn by the host's routines Desktop and DeskBox.
void VLMENUPRINC(const Value& title = {}, const Value& subtitle = {}, const Value& colour = {});
// SHOWDESKTOP: writes the desktop notes above the status row, the last note lowest.
void SHOWDESKTOP();
// The maker's contact lines of the about boxes (eight rows, the sixth a rule).
const std::vector<std::string>& contactLines();

void declareMainScreenRoutines(rt::RoutineTable& t);

}  // namespace kor::con
