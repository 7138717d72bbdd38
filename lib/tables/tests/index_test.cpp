// The layer's routines with index files: attaching at the opening, the
// rebuild GERAINDEX on its maintenance screen, keys in the lock log,
// snapshots with orders, scratch tables with keys.
#include "tables/engine/indexes.h"
#include "expr/expr.h"
#include "platform/clock.h"
#include "tables/tests/fixture.h"
#include "testing/child.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::tables::testing {
namespace {

using kor::testing::spawnChild;
using kor::testing::touchFile;
using kor::testing::waitForFile;

using Indexed = LayerTest;

// Another program: opens riclas with RICLAS.ntx in DIR, shared, until the
// file "release" appears; then appends the code 99999999 and closes.
TEST(IndexedRoles, DISABLED_HoldIndexThenAppend) {
  // Runs only when spawned as a child with DIR; as a plain TEST it has no fixture, so it makes DIR
  // current and default itself and installs only the expression and engine modules it needs.
  std::string dir = kor::testing::childArg("DIR");
  ASSERT_EQ(plat::changeDir(dir), 0);
  rt::set(rt::Set::Default, Value(dir));
  rt::install(expr::module());
  rt::install(engineModule());
  OpenSpec s;
  s.file = "riclas";
  int n = openTable(s);
  ASSERT_NE(n, 0);
  // Attaching RICLAS keeps the index file open in this process, so the append below writes its key
  // into whatever file this process holds.
  ASSERT_TRUE(orderListAdd(*area(n), "RICLAS"));
  // The parent waits for "ready" before its rebuild, so the rebuild always meets a table and index
  // already held here.
  kor::testing::touchFile(dir + "/ready");
  ASSERT_TRUE(kor::testing::waitForFile(dir + "/release", 90000));
  WorkArea* w = area(n);
  // The append comes only after "release", that is, after the parent's rebuild; the parent later
  // seeks 99999999 at record 6 to see where this key went.
  ASSERT_TRUE(w->append());
  ASSERT_TRUE(w->putField(w->fieldPos("NCM"), Value("99999999")));
  // The lock taken by the append is let go before closing; "released" then tells the parent the
  // write is finished.
  w->unlock();
  closeAll();
  kor::testing::touchFile(dir + "/released");
}

// Splits on '\n' only; a trailing newline gives a last empty row and text without one gives a
// single row, e.g. "a\nb" gives {"a","b"} and "a\n" gives {"a",""}.
std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  size_t at = 0;
  for (;;) {
    size_t nl = text.find('\n', at);
    rows.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) return rows;
    at = nl + 1;
  }
}

// Makes an index file over a table (closed again).
void makeIndex(const std::string& table, const std::string& file, const std::string& key) {
  // Opened exclusively under its own alias _MKIDX and closed again, so the tests open the table
  // afresh with the index file on disk.
  OpenSpec s;
  s.file = table;
  s.alias = "_MKIDX";
  s.shared = false;
  int n = openTable(s);
  ASSERT_NE(n, 0);
  IndexSpec spec;
  spec.file = file;
  spec.key = key;
  ASSERT_TRUE(orderCreate(*area(n), spec));
  closeArea(n);
}

TEST_F(Indexed, TheRebuildBuildsTheIndexFileWithItsOrderName) {
  makeTable("riclas", 6);
  {
    OpenSpec s;
    s.file = "riclas";
    s.shared = false;
    int n = openTable(s);
    area(n)->goTo(2);
    area(n)->deleteRecord();
    closeArea(n);
  }
  // The rebuild reads NTOTARQS as the count of tables for its bar and advances NCONTARQ by one per
  // table: 0 here becomes 1.
  rt::publicVar("NTOTARQS", Value(2));
  rt::publicVar("NCONTARQ", Value(0));
  GERAINDEX("riclas", Value::array({Value::array({Value("RICLAS"), Value("NCM"), Value("Classificação"_cp)})}));
  EXPECT_TRUE(plat::fileExists(file("RICLAS.ntx")));
  EXPECT_EQ(usedAreas().size(), 0u);  // closed again
  EXPECT_EQ(rt::getVar("NCONTARQ").integer(), 1);

  std::vector<std::string> rows = rowsOf(screen->text());
  EXPECT_EQ(rows[11].substr(25, 10), "RICLAS.DBF");
  EXPECT_EQ(rows[12].substr(25, 10), "RICLAS.ntx");
  // The key count shown is 5, right-aligned in 8 columns, because the deleted record is gone after
  // the pack.
  EXPECT_EQ(rows[12].substr(51, 8), "       5");  // after the pack
  EXPECT_EQ(rows[13].substr(17, 46), std::string("Classificação"_cp) + std::string(33, ' '));
  // With one table done of NTOTARQS 2 the bar shows 25 full blocks; the missing-table test below
  // gets 12 for one of 4.
  EXPECT_EQ(rows[15].substr(15, 26), std::string(25, '\xDB') + " ");

  // Reopening through ABREARQ with RICLAS proves the order name and key expression came from the
  // rebuild's entry.
  int n = ABREARQ(Value("riclas"), Value("RICLAS"));
  ASSERT_NE(n, 0);
  WorkArea* w = area(n);
  ASSERT_EQ(w->orderCount(), 1);
  EXPECT_EQ(w->order(1)->name(), "RICLAS");
  EXPECT_EQ(w->order(1)->keyExpr(), "NCM");
  EXPECT_EQ(w->recCount(), 5u);
  EXPECT_EQ(w->order(1)->keyCount(), 5u);
  EXPECT_TRUE(w->seek(Value("10000004"), false, false));
  EXPECT_TRUE(loudErrors().empty());
}

// No table and no NCONTARQ declared: the rebuild still advances the counter and the bar, creates
// no index and raises no loud error.
TEST_F(Indexed, RebuildOfAMissingTableOnlyAdvancesTheBar) {
  rt::publicVar("NTOTARQS", Value(4));
  GERAINDEX("naoexiste", Value::array({Value::array({Value("NAOEXISTE"), Value("NCM")})}));
  EXPECT_EQ(rt::getVar("NCONTARQ").integer(), 1);
  EXPECT_EQ(rowsOf(screen->text())[15].substr(15, 13), std::string(12, '\xDB') + " ");
  EXPECT_FALSE(plat::fileExists(file("NAOEXISTE.ntx")));
  EXPECT_TRUE(loudErrors().empty());
}

// A probe 5 ms in captures the question; Right then Enter pick the other button, and the outcome
// checked is a skip: no index file, the counter advanced, the table left open.
TEST_F(Indexed, RebuildOfATableOpenHereAsksFirst) {
  makeTable("riclas", 2);
  ABREARQ(Value("riclas"));
  std::string shown;
  screen->probe([&] { shown = screen->text(); }, 5);
  screen->type({con::key::Right, con::key::Enter});
  GERAINDEX("riclas", Value::array({Value::array({Value("RICLAS"), Value("NCM")})}));
  EXPECT_NE(shown.find("O arquivo ( riclas ) está sendo usado. Continua..."_cp), std::string::npos) << shown;
  EXPECT_NE(shown.find("Próximo Arquivo"_cp), std::string::npos);
  EXPECT_FALSE(plat::fileExists(file("RICLAS.ntx")));
  EXPECT_EQ(rt::getVar("NCONTARQ").integer(), 1);
  EXPECT_NE(areaOf("RICLAS"), 0);  // left open as it was
}

// Open under another alias it is the same table: asked about, not waited
// for (an exclusive opening of a table this program holds never comes).
TEST_F(Indexed, RebuildOfATableOpenHereUnderAnotherAliasAsksFirst) {
  makeTable("riclas", 2);
  ABREARQ(Value("riclas"), Value(), Value(), Value(), Value(), Value("OUTRO"));
  ASSERT_NE(areaOf("OUTRO"), 0);
  plat::VirtualClock clock;
  std::string shown;
  screen->probe([&] { shown = screen->text(); }, 5);
  screen->type({con::key::Right, con::key::Enter});
  // The watchdog throws once the virtual waits pass 60 seconds, so a rebuild waiting for an
  // exclusive opening of its own table fails EXPECT_NO_THROW instead of hanging.
  clock.onSleep([](int64_t elapsed) {
    if (elapsed > 60000) throw std::runtime_error("the rebuild waits for a table this program holds");
  });
  EXPECT_NO_THROW(GERAINDEX("riclas", Value::array({Value::array({Value("RICLAS"), Value("NCM")})})));
  EXPECT_NE(shown.find("O arquivo ( riclas ) está sendo usado. Continua..."_cp), std::string::npos) << shown;
  EXPECT_FALSE(plat::fileExists(file("RICLAS.ntx")));
  EXPECT_NE(areaOf("OUTRO"), 0);
}

// Another program holds the table and its index open and appends after the
// rebuild: with _EXCL_INDEX false the index is rebuilt in the file that
// program writes into, never replaced by a new one beside it.
TEST_F(Indexed, RebuildWhileAnotherProgramWritesTheIndexKeepsItsFile) {
  // Five indexed records; the child appends the sixth after the rebuild, so 6 records, 6 keys and
  // a seek landing on record 6 together show the child wrote into the rebuilt file.
  makeTable("riclas", 5);
  makeIndex("riclas", "RICLAS", "NCM");
  auto child = spawnChild("IndexedRoles.DISABLED_HoldIndexThenAppend", {{"DIR", dir}});
  ASSERT_TRUE(waitForFile(file("ready")));
  rt::publicVar("_EXCL_INDEX", Value::logical(false));
  GERAINDEX("riclas", Value::array({Value::array({Value("RICLAS"), Value("NCM")})}));
  // The rebuild closes what it opened even though the child still holds the table.
  EXPECT_EQ(usedAreas().size(), 0u);
  touchFile(file("release"));
  ASSERT_TRUE(waitForFile(file("released")));
  EXPECT_EQ(child.wait(), 0);

  int n = ABREARQ(Value("riclas"), Value("RICLAS"));
  ASSERT_NE(n, 0);
  WorkArea* w = area(n);
  EXPECT_EQ(w->recCount(), 6u);
  EXPECT_EQ(w->order(1)->keyCount(), 6u);
  EXPECT_TRUE(w->seek(Value("99999999"), false, false)) << "the other program's key went into a replaced file";
  EXPECT_EQ(w->recNo(), 6u);
  EXPECT_TRUE(loudErrors().empty());
}

// LNTXPROG true turns on the percentage; entry names carrying an extension are checked here:
// "RICLAS.DBF" yields RICLAS.ntx and leaves the table, and "NOMES.NTX" keeps its name.
TEST_F(Indexed, RebuildEntryNamesAndThePercentage) {
  makeTable("riclas", 4);
  rt::publicVar("LNTXPROG", Value::logical(true));
  GERAINDEX("riclas", Value::array({Value::array({Value("RICLAS.DBF"), Value("NCM")}),
                                    Value::array({Value("NOMES.NTX"), Value("NOME")})}));
  EXPECT_TRUE(plat::fileExists(file("riclas.dbf")));  // the table was not taken for an index
  EXPECT_TRUE(plat::fileExists(file("RICLAS.ntx")));
  EXPECT_TRUE(plat::fileExists(file("NOMES.NTX")));
  EXPECT_FALSE(plat::fileExists(file("NOMES.NTX.ntx")));
  EXPECT_EQ(rowsOf(screen->text())[12].substr(40, 7), "100.00%");
}

TEST_F(Indexed, TheOpeningAttachesTheIndexesInOrder) {
  makeTable("riclas", 3);
  makeIndex("riclas", "RICLAS", "NCM");
  makeIndex("riclas", "RICNOME", "NOME");
  // CARQNTX1 is declared nil beforehand; ABREARQ fills it with the first order's name but creates
  // no CARQNTX2.
  rt::publicVar("CARQNTX1", Value());
  int n = ABREARQ(Value("riclas"), Value::array({Value("RICLAS"), Value("ricnome.ntx")}));
  WorkArea* w = area(n);
  ASSERT_EQ(w->orderCount(), 2);
  EXPECT_EQ(w->controlling(), 1);
  EXPECT_EQ(w->order(2)->name(), "RICNOME");
  EXPECT_EQ(rt::getVar("CARQNTX1").string(), "RICLAS");
  EXPECT_FALSE(rt::varExists("CARQNTX2"));  // only declared ones receive names
  closeAll();
  // The fourth argument chooses order 2 as controlling at the opening.
  n = ABREARQ(Value("riclas"), Value::array({Value("RICLAS"), Value("RICNOME")}), Value(), Value(2));
  EXPECT_EQ(area(n)->controlling(), 2);
  // The already-open table: the order given is made controlling.
  ABREARQ(Value("riclas"), Value(), Value(), Value(1));
  EXPECT_EQ(area(n)->controlling(), 1);

  // A missing index: the handler sees the opening text with the indexes.
  closeAll();
  std::string during;
  // This handler replaces the fixture's to read _ABRINDO while the missing FALTA index is
  // reported; the opening goes on with RICLAS alone and _ABRINDO is empty afterwards.
  rt::setErrorHandler([&](rt::ErrorRecord& e) {
    errors.push_back(e);
    during = rt::getVar("_ABRINDO").string();
    return rt::ErrorAnswer::byDefault();
  });
  n = ABREARQ(Value("riclas"), Value::array({Value("RICLAS"), Value("FALTA")}));
  EXPECT_NE(n, 0);
  EXPECT_EQ(during, "riclas, RICLAS, FALTA");
  EXPECT_EQ(area(n)->orderCount(), 1);
  EXPECT_EQ(rt::getVar("_ABRINDO").string(), "");
}

TEST_F(Indexed, CheckedIndexesAttachNormally) {
  makeTable("riclas", 3);
  makeIndex("riclas", "RICLAS", "NCM");
  // CHKINDICE true must not stop a sound index from attaching or raise a loud error.
  rt::publicVar("CHKINDICE", Value::logical(true));
  int n = ABREARQ(Value("riclas"), Value("RICLAS"));
  EXPECT_EQ(area(n)->orderCount(), 1);
  EXPECT_TRUE(loudErrors().empty());
}

TEST_F(Indexed, TheLockLogNamesTheRecordsKey) {
  makeTable("riclas", 3);
  makeIndex("riclas", "RICLAS", "NCM");
  int n = ABREARQ(Value("riclas"), Value("RICLAS"));
  area(n)->goTo(2);
  OpenSpec other;
  other.file = "riclas";
  other.alias = "OUTRO";
  // OUTRO is a second opening in this same process; its lock on record 2 makes BLOQREG on RICLAS
  // wait.
  int o = openTable(other);  // a second opening holds the record
  ASSERT_TRUE(area(o)->lockRecord(2));
  selectArea(n);
  rt::publicVar("DBGLOCK", Value::logical(true));
  plat::VirtualClock clock;
  // At 3 virtual seconds the other opening unlocks, so BLOQREG succeeds after logging its wait
  // with the index name and the record's NCM key.
  clock.onSleep([&](int64_t elapsed) {
    if (elapsed >= 3000) area(o)->unlock();
  });
  EXPECT_TRUE(BLOQREG());
  std::string log = plat::readWholeFile(file("LOCK.LOG")).value_or("");
  EXPECT_NE(log.find("RICLAS 10000002"), std::string::npos) << log;
}

TEST_F(Indexed, SnapshotsKeepTheOrders) {
  makeTable("riclas", 5);
  makeIndex("riclas", "RICLAS", "NCM");
  makeIndex("riclas", "RICNOME", "NOME");
  int n = ABREARQ(Value("riclas"), Value::array({Value("RICLAS"), Value("RICNOME")}), Value(), Value(2));
  area(n)->goTo(3);
  // Elements 8 and 9 of the snapshot (zero-based at) hold the index files and the controlling
  // order.
  Value snap = SAVEAREA("riclas", true);
  ASSERT_EQ(snap.at(8).size(), 2u);
  EXPECT_EQ(upper(snap.at(8).at(0).str()), "RICLAS.NTX");
  EXPECT_EQ(snap.at(9).integer(), 2);
  // Selecting area 0 first means RESTAREA must find or reopen RICLAS itself, with both orders,
  // order 2 controlling and record 3 current.
  selectArea(0);
  RESTAREA(snap);
  WorkArea* w = area(areaOf("RICLAS"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->orderCount(), 2);
  EXPECT_EQ(w->controlling(), 2);
  EXPECT_EQ(w->recNo(), 3u);
}

TEST_F(Indexed, TheReadOnlyUpgradeKeepsTheScopes) {
  makeTable("riclas", 9);
  makeIndex("riclas", "RICLAS", "NCM");
  // Opened read-only first; the second ARQCONS call, without kReadOnly, gives a writable area that
  // still has the scopes 10000003 to 10000006, hence 4 keys, and record 4 current.
  ARQCONS(Value("riclas"), Value("RICLAS"), Value(kReadOnly));
  WorkArea* w = area();
  w->order(1)->setScope(0, Value("10000003"));
  w->order(1)->setScope(1, Value("10000006"));
  w->goTo(4);
  EXPECT_FALSE(ARQCONS(Value("riclas"), Value("RICLAS")));
  w = area();
  EXPECT_FALSE(w->readOnly());
  EXPECT_EQ(w->recNo(), 4u);
  EXPECT_EQ(w->order(1)->scope(0).string(), "10000003");
  EXPECT_EQ(w->order(1)->scope(1).string(), "10000006");
  EXPECT_EQ(w->order(1)->keyCount(), 4u);
}

TEST_F(Indexed, ScratchTablesWithKeys) {
  makeTable("riclas", 6);
  OpenSpec s;
  s.file = "riclas";
  openTable(s);
  // The key list pairs VALOR with the condition VALOR > 4; the temporary table copies riclas's
  // three fields, names its orders after the returned alias with 1 and 2, and keeps them in a bag
  // whose name starts with MEM:.
  std::string alias = DBCREATETEMP(Value(), Value::array({Value("NCM"), Value::array({Value("VALOR"), Value("VALOR > 4")})}),
                                   Value(), Value(), Value(), Value::logical(true));
  ASSERT_FALSE(alias.empty());
  WorkArea* w = area();
  EXPECT_EQ(w->alias(), alias);
  EXPECT_EQ(w->fieldCount(), 3);
  ASSERT_EQ(w->orderCount(), 2);
  EXPECT_EQ(w->controlling(), 1);
  EXPECT_EQ(w->order(1)->keyExpr(), "NCM");
  EXPECT_EQ(w->order(1)->name(), alias + "1");
  EXPECT_EQ(w->order(2)->name(), alias + "2");
  EXPECT_TRUE(w->order(1)->descending());
  EXPECT_EQ(w->order(2)->forExpr(), "VALOR > 4");
  EXPECT_EQ(w->order(1)->bagName().substr(0, 4), "MEM:");
  EXPECT_TRUE(loudErrors().empty());
}

}  // namespace
}  // namespace kor::tables::testing
