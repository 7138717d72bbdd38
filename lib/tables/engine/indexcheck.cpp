// The comparison of an index file with its table (indexcheck.h).
#include "tables/engine/indexcheck.h"

#include <map>

#include "runtime/error.h"
#include "tables/engine.h"
#include "tables/engine/indexes.h"
#include "tables/engine/ntx.h"
#include "tables/engine/workarea.h"

namespace kor::tables {

IndexTableReport compareIndexWithTable(const std::string& ntxPath, const std::string& dbfPath, size_t maxProblems) {
  IndexTableReport r;
  // Problems past maxProblems are dropped without notice; the first ones found are the ones kept.
  auto problem = [&](std::string s) {
    if (r.problems.size() < maxProblems) r.problems.push_back(std::move(s));
  };
  ntx::CheckOptions o;
  o.collectKeys = true;
  // collectKeys fills file.items with (key, record) pairs, which are compared below; the lenient
  // check lets the keys still be gathered from a file with structural problems.
  o.strict = false;
  ntx::CheckReport file = ntx::checkFile(ntxPath, o);
  for (const std::string& p : file.problems) problem(p);

  OpenSpec s;
  s.file = dbfPath;
  s.alias = "_NTXCHECK";
  s.shared = true;
  s.readOnly = true;
  int n = 0;
  std::vector<std::pair<std::string, uint32_t>> wanted;
  // An error raised while opening or evaluating becomes a problem (its description, else its
  // operation) instead of reaching the program's handler.
  rt::guard([&] {
    n = openTable(s);
    if (!n) return;
    std::unique_ptr<NtxOrder> order = NtxOrder::open(*area(n), ntxPath);
    if (order) {
      wanted = order->recordKeys();
      r.records = area(n)->recCount();
      r.opened = true;
    }
  }, [&](rt::ErrorRecord& e) { problem(e.description.empty() ? e.operation : e.description); });
  // n stays 0 when openTable failed, so only an area actually opened is closed, whether or not the
  // order opened.
  if (n) closeArea(n);
  if (!r.opened) {
    problem("the table or the index could not be opened");
    return r;
  }
  r.keys = static_cast<uint32_t>(file.items.size());

  // The keys the file holds, by record.
  std::map<uint32_t, std::vector<std::string>> held;
  for (const auto& [key, rec] : file.items) held[rec].push_back(key);
  std::map<uint32_t, const std::string*> should;
  // Each record has at most one wanted key. The pointers point into `wanted`, which lives to the
  // end of the function.
  for (const auto& [key, rec] : wanted) should[rec] = &key;

  // times counts exact matches among the keys held for the record: 0 means its key is missing, 2
  // means a duplicate. A record held only under a different key also counts 0.
  for (const auto& [rec, key] : should) {
    auto it = held.find(rec);
    size_t times = 0;
    if (it != held.end())
      for (const std::string& k : it->second) times += k == *key;
    if (times != 1)
      problem("record " + std::to_string(rec) + ": its key is present " + std::to_string(times) + " times");
  }
  for (const auto& [rec, keys] : held) {
    auto it = should.find(rec);
    for (const std::string& k : keys) {
      // A key whose record is 0 or above the record count is reported as out of range before any
      // comparison of key text.
      if (rec == 0 || rec > r.records)
        problem("a key for record " + std::to_string(rec) + ", beyond the table's " + std::to_string(r.records));
      else if (it == should.end() || k != *it->second)
        problem("record " + std::to_string(rec) + ": the index holds a key that is not the record's: \"" + k + "\"");
    }
  }
  return r;
}

}  // namespace kor::tables
