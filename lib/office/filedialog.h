// BUSCAARQUIVO: the file-open dialogue that fills an input field (or a
// variable) with the chosen file's name. Windows shows the shell's
// dialogue; elsewhere the console draws a file list of its own
// (pickFileOnConsole).
#pragma once

#include <string>
#include <vector>

#include "platform/system.h"
#include "runtime/module.h"
#include "values/value.h"

namespace kor::office {

// The console's open-file list: folders first ("[nome]", ".." above),
// then the files matching the current type's mask. Enter opens a folder or
// chooses a file; F3 moves to the next file type; Esc cancels (""). Gives
// the chosen file's full path.
std::string pickFileOnConsole(const std::vector<plat::FileFilter>& types, const std::string& folder,
                              const std::string& title);

// BUSCAARQUIVO(variable by reference, types, initial folder).
Value BUSCAARQUIVO(Args& args);

void declareFileDialogRoutines(rt::RoutineTable& t);

}  // namespace kor::office
