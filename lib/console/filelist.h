// The multi-select file list (LISTARQ) and its key handler (TECLAS).
//
// One line per file matching the mask, sorted: the name, the size with
// dots between thousands, the date, the time and the attributes (R H S A),
// and a mark column. Space or Enter marks and unmarks a file and shows the
// bytes selected (also in NSELEC); moving past either end wraps; a letter
// goes to the next file beginning with it; Esc ends. The result lists the
// marked names. Names are laid out in 12 columns as the window was drawn
// for; a longer name widens its column, and the result takes the names from
// the folder, never from the cut screen text.
#pragma once

#include <string>
#include <vector>

#include "values/value.h"

namespace kor::con {

// LISTARQ(mask = "*.*", full paths = false).
Value LISTARQ(const Value& mask = {}, const Value& fullPaths = {});
// TECLAS(mode, current, relative row): the list action.
int TECLAS(int mode, int current, int relativeRow);

}  // namespace kor::con
