// The operating-system services' module (os::module()): paths, files, the
// shell and the folder picker by name.
#pragma once

#include "runtime/module.h"

namespace kor::os {

const rt::Module& module();

}  // namespace kor::os
