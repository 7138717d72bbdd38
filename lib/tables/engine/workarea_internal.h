// Helpers shared by the work area's source files.
#pragma once

#include "tables/engine/dbf.h"

namespace kor::tables {

// Fills a record buffer with the table's blank record (live, every field blank).
void blankRecord(const DbfTable& t, char* buf);

class WorkArea;
// True when the area holds its table alone (opened exclusively); otherwise
// raises "needs exclusive use" (or "read-only") and gives the handler's
// answer: pack, zap and the rewrites of encryption need it.
bool needExclusive(WorkArea& a);

}  // namespace kor::tables
