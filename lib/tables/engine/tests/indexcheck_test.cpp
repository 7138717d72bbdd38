// An index compared with its table both ways: a key missing for a record,
// a second key for a record, a key that is not the record's and a key beyond the table
// are each found; an index in step with its table passes.
#include "expr/expr.h"
#include "tables/engine/indexcheck.h"
#include "tables/engine/indexes.h"
#include "tables/engine/tests/fixture.h"

namespace kor::tables::testing {
namespace {

class IndexCheck : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    rt::install(expr::module());
    rt::install(engineModule());
    makeIndexedTable();
  }
  // T: 20 records with codes C1001..C1020, and its index T.ntx on CODE.
  void makeIndexedTable() {
    closeAll();
    ASSERT_TRUE(createTable("T", {{"CODE", 'C', 6, 0}, {"NAME", 'C', 10, 0}}));
    WorkArea* w = use("T", false);
    ASSERT_NE(w, nullptr);
    for (int i = 1; i <= 20; ++i) {
      ASSERT_TRUE(w->append());
      ASSERT_TRUE(w->putField(1, Value("C" + std::to_string(1000 + i))));
    }
    IndexSpec s;
    s.file = path("T");
    s.key = "CODE";
    ASSERT_TRUE(orderCreate(*w, s));
    closeAll();
  }
  IndexTableReport compare() { return compareIndexWithTable(path("T.ntx"), path("T.dbf")); }
  // Changes the index file only: opened with the table, the key of `rec`
  // goes or comes without the record changing.
  void editIndex(const std::function<void(ntx::Index&)>& edit) {
    ntx::OpenOptions o;
    std::unique_ptr<ntx::Index> ix = ntx::Index::open(path("T.ntx"), o);
    ASSERT_NE(ix, nullptr);
    edit(*ix);
  }
};

TEST_F(IndexCheck, FindsEachDisagreementBothWays) {
  EXPECT_TRUE(compare().ok()) << (compare().problems.empty() ? "" : compare().problems[0]);
  struct Case {
    const char* what;
    std::function<void(ntx::Index&)> edit;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"a key missing", [](ntx::Index& x) { x.remove("C1005 ", 5); }, "record 5: its key is present 0 times"},
      {"a second key for a record", [](ntx::Index& x) { x.insert("C1005 ", 6); }, "record 6: the index holds a key"},
      {"a wrong key", [](ntx::Index& x) { x.replace("C1005 ", "C9999 ", 5); }, "not the record's"},
      {"a key beyond the table", [](ntx::Index& x) { x.insert("C9999 ", 21); }, "beyond the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeIndexedTable();
    editIndex(c.edit);
    IndexTableReport r = compare();
    EXPECT_FALSE(r.ok());
    bool named = false;
    for (const std::string& p : r.problems) named |= p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(named) << (r.problems.empty() ? "no problem found" : r.problems[0]);
  }
}

}  // namespace
}  // namespace kor::tables::testing
