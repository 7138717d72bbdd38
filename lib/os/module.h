// The operating-system services' module (os::module()): documents, programs,
// the command prompt and the folder picker by name (the path and file
// routines are the host module's).
#pragma once

#include "runtime/module.h"

namespace kor::os {

const rt::Module& module();

}  // namespace kor::os
