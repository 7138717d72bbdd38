// An index file compared with its table, both ways: every record the
// index should hold (its condition admits it) has its key there exactly
// once, and every key there is the key of an existing record. A structural
// check of the file alone (ntx::check) cannot see a key that is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kor::tables {

struct IndexTableReport {
  bool opened = false;                // the table and the index could be read
  uint32_t records = 0, keys = 0;
  std::vector<std::string> problems;  // empty when they agree
  bool ok() const { return opened && problems.empty(); }
};

// Opens the table shared and read-only in a new area (closed again) with
// the index, evaluates the index's key (and condition) for every record
// and compares with the keys the file holds. At most `maxProblems` are
// listed.
IndexTableReport compareIndexWithTable(const std::string& ntxPath, const std::string& dbfPath,
                                       size_t maxProblems = 100);

}  // namespace kor::tables
