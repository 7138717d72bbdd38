// The host services' module (host::module()): what the lower layers of the
// library need from the machine and the user's session. Paths and files
// (namespace os), the user's and the machine's identity and the presence
// files (namespace startup), the whole-file read and write and the file
// locks of the store and the logs (namespace cfg), and the dialogue seam of
// alerts and key waits (namespace err::ui). Each keeps the namespace of the
// service it belongs to; the folder is what places it below the error
// handler, the table layer and the store that use it.
#pragma once

#include "runtime/module.h"

namespace kor::host {

// Routines: the path and file routines and the identity, machine and
// presence routines. Hooks: the failure log of the whole-file write
// (connected by the store to ERRO.LOG) and the dialogues (connected by the
// start-up to the console's boxes).
const rt::Module& module();

}  // namespace kor::host
