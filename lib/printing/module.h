// The printing module (printing::module()): printer definitions and the
// output of reports to their devices, HTML reports and PDF, and the general
// list report, as one module table.
#pragma once

#include "runtime/module.h"

namespace kor::printing {

const rt::Module& module();

}  // namespace kor::printing
