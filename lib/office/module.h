// The office module: spreadsheets, clipboard, XML and the file-open
// dialogue, as one module table.
#pragma once

#include "runtime/module.h"

namespace kor::office {

const rt::Module& module();

}  // namespace kor::office
