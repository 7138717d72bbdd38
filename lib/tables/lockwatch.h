// A watcher of the waits of BLOQREG, BLOQREGEX and ABREREG (tables.h) for a
// lock another program holds: called each time such a wait begins a round
// (every 3 seconds), with the area and the milliseconds waited so far (0 at
// the first round). A program without an operator uses it to report the
// wait and to give up (it may end the program). Empty (the default): no
// watcher.
#pragma once

#include <cstdint>
#include <functional>

#include "tables/engine.h"

namespace kor::tables {

using LockWaitWatcher = std::function<void(WorkArea& area, int64_t waitedMillis)>;
void setLockWaitWatcher(LockWaitWatcher watcher);

}  // namespace kor::tables
