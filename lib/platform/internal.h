// Pieces of the platform layer shared between its own files; nothing above
// the platform includes this.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/platform.h"

namespace kor::plat::detail {

// The system's automation classes (posix/ or win32/ automation.cpp), and the
// count of system references the Windows side holds.
AutoCreated osCreateAutoObject(const std::string& progId);
long& autoReferenceCount();

// The OS's own table (posix/ or win32/), before the memory files are layered
// over it.
const Ops& osOps();
// The OS's folder listing.
std::vector<DirEntry> osListDir(const std::string& folder, std::string_view pattern);

// The background start of ProcessOps::startHidden (posix/system.cpp,
// win32/win32.cpp).
int64_t startDetached(const std::string& program, const std::vector<std::string>& args);

// The memory file system (memfs.cpp): an Ops table that serves "MEM:" paths
// and memory handles itself and hands everything else to `os`.
Ops withMemoryFiles(const Ops& os);
std::vector<DirEntry> memListDir(std::string_view pattern);

// A lock wait made of tries through ops().lock with growing sleeps through
// ops().sleep in between (the memory files, whose holders live in this
// process, and the virtual clock of tests).
LockResult pollLock(Handle h, uint64_t off, uint64_t len, bool exclusive, int64_t timeoutMillis);

// Length of the UTF-8 character at p (n bytes there); 0 when the bytes are
// no valid character (an overlong form, a surrogate, a cut sequence).
size_t utf8Length(const unsigned char* p, size_t n);

// An XML text to be read as Windows-1252: no encoding in its declaration
// and not valid UTF-8 (what the XML readers of both systems assume).
bool xmlIsWindows1252(std::string_view text);

}  // namespace kor::plat::detail
