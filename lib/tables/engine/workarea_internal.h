// Helpers shared by the work area's source files.
#pragma once

#include "tables/engine/dbf.h"

namespace kor::tables {

// Fills a record buffer with the table's blank record (live, every field blank).
void blankRecord(const DbfTable& t, char* buf);

}  // namespace kor::tables
