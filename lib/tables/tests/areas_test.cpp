// Work-area snapshots, record duplication and the in-use test.
#include "tables/tests/fixture.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::tables::testing {
namespace {

using kor::testing::childArg;
using kor::testing::spawnChild;
using kor::testing::touchFile;
using kor::testing::waitForFile;

using Areas = LayerTest;

// Opens NAME with every other OpenSpec field left at its default and returns the area number.
int openShared(const std::string& name) {
  OpenSpec s;
  s.file = name;
  return openTable(s);
}

// --- snapshots --------------------------------------------------------------------------------

TEST_F(Areas, SnapshotElements) {
  // The snapshot is a 12-element array. Index 1 is the name as passed, 2 the upper-case alias, 5
  // the record number, 7 the filter text, 10 the driver and 11 the folder.
  makeTable("riclas", 9);
  int n = openShared("riclas");
  WorkArea* w = area(n);
  w->goTo(4);
  w->setFilter(Condition(Value("VALOR > 1")));
  // Without the second argument the table stays open.
  Value s = SAVEAREA("riclas");
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(s.at(0).integer(), n);
  EXPECT_EQ(s.at(1).string(), "riclas");
  EXPECT_EQ(s.at(2).string(), "RICLAS");
  EXPECT_EQ(s.at(3).integer(), n);
  EXPECT_TRUE(s.at(4).log());
  EXPECT_EQ(s.at(5).integer(), 4);
  EXPECT_EQ(s.at(6).size(), 0u);
  EXPECT_EQ(s.at(7).string(), "VALOR > 1");
  EXPECT_EQ(s.at(8).size(), 0u);
  EXPECT_EQ(s.at(9).integer(), 0);
  EXPECT_EQ(s.at(10).string(), "DBFNTX");
  EXPECT_EQ(s.at(11).string(), dir);
  EXPECT_EQ(areaOf("RICLAS"), n);  // nothing changed without the close flag

  // A table that is not open gives an empty snapshot.
  EXPECT_EQ(SAVEAREA("naoaberta").size(), 0u);
}

// A snapshot at the end of file, one at the beginning, one with records 3
// and 8 locked: after the table was closed they come back.
TEST_F(Areas, SnapshotsRestoreThePositionAndTheLocks) {
  makeTable("riclas", 9);
  struct Case {
    const char* name;
    std::function<void(WorkArea&)> place;
    std::function<void(WorkArea&)> check;
  } cases[] = {
      {"end of file", [](WorkArea& w) { w.goBottom(); w.skip(1); },
       [](WorkArea& w) {
         EXPECT_TRUE(w.eof());
         // Skipping past the last of 9 records leaves the area at eof on record 10, one past the
         // end.
         EXPECT_EQ(w.recNo(), 10u);
       }},
      {"beginning of file", [](WorkArea& w) { w.goTop(); w.skip(-1); },
       [](WorkArea& w) {
         EXPECT_TRUE(w.bof());
         // Skipping back from the top sets bof but keeps record 1.
         EXPECT_EQ(w.recNo(), 1u);
       }},
      {"locks on 3 and 8",
       [](WorkArea& w) {
         ASSERT_TRUE(w.lockRecord(3, false));
         ASSERT_TRUE(w.lockRecord(8, false));
         w.goTo(5);
       },
       [](WorkArea& w) {
         EXPECT_EQ(w.recNo(), 5u);
         std::vector<uint32_t> l = w.lockList();
         std::sort(l.begin(), l.end());
         EXPECT_EQ(l, (std::vector<uint32_t>{3, 8}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int n = openShared("riclas");
    c.place(*area(n));
    // The second argument closes the table after the snapshot is taken, which the next assertion
    // checks.
    Value snap = SAVEAREA("RICLAS", true);
    ASSERT_EQ(snap.size(), 12u);
    EXPECT_EQ(areaOf("RICLAS"), 0);
    // Restoring starts from area 0, so the snapshot alone must say where the table goes.
    selectArea(0);
    RESTAREA(snap);
    int m = areaOf("RICLAS");
    ASSERT_NE(m, 0);
    c.check(*area(m));
    // Closing everything lets the next case open the table afresh.
    closeAll();
  }
  EXPECT_TRUE(loudErrors().empty());
}

TEST_F(Areas, RestoreDoesNotCloseTheTableInTheSelectedArea) {
  makeTable("riclas", 3);
  makeTable("outra", 1);
  int n = openShared("riclas");
  area(n)->goTo(2);
  Value snap = SAVEAREA("riclas", true);
  int o = openShared("outra");
  // The area freed by the closing snapshot is the first one handed out again.
  EXPECT_EQ(o, n);  // the freed area was taken
  selectArea(o);
  // The table in the selected area stays open, so the restored table goes to another area.
  RESTAREA(snap);
  EXPECT_EQ(areaOf("OUTRA"), o);
  ASSERT_NE(areaOf("RICLAS"), 0);
  EXPECT_EQ(area(areaOf("RICLAS"))->recNo(), 2u);
  // An empty snapshot changes nothing.
  RESTAREA(Value::array());  // an empty snapshot does nothing
}

// --- duplication ------------------------------------------------------------------------------------

TEST_F(Areas, DuplregCopiesTheCurrentRecord) {
  makeTable("riclas", 3, true);
  int n = openShared("riclas");
  area(n)->goTo(2);
  // The file count in MEM: before the call shows whether DUPLREG's scratch table and memo are gone
  // afterwards.
  size_t memoryFiles = plat::listDir("MEM:", "*").size();
  DUPLREG();
  WorkArea* w = area(n);
  EXPECT_EQ(w->recCount(), 4u);
  w->goTo(4);
  // The copy is appended as record 4 and carries record 2's fields, memo included.
  EXPECT_EQ(w->getField(1).string(), "10000002");
  EXPECT_EQ(alltrim(w->getField(2).str()), "NOME 2");
  EXPECT_EQ(w->getField(4).string(), "memo 2");
  EXPECT_EQ(currentArea(), n);
  // The scratch table went with its memo file.
  EXPECT_EQ(plat::listDir("MEM:", "*").size(), memoryFiles);
  EXPECT_TRUE(loudErrors().empty());
}

TEST_F(Areas, DuplregWithAConditionAndReplacementsOnDisk) {
  makeTable("riclas", 5, true);
  // TEMPMEM false makes DUPLREG build its scratch table in the TEMP folder instead of in memory.
  rt::publicVar("TEMPMEM", Value::logical(false));
  ASSERT_EQ(plat::makeDir(file("tmp")), 0);
  plat::setEnv("TEMP", file("tmp"));
  int n = openShared("riclas");
  area(n)->goTo(4);
  DUPLREG(Value("VALOR > 2"), Value::array({Value::array({Value("NOME"), Value("COPIA")})}),
          Value::logical(false));
  WorkArea* w = area(n);
  // The condition VALOR > 2 is tested from the top, not from record 4. Records 2 to 5 match, so 5
  // + 4 = 9 records.
  ASSERT_EQ(w->recCount(), 9u);  // records 2 to 5 copied, from the top
  for (uint32_t r = 6; r <= 9; ++r) {
    w->goTo(r);
    // Copy r comes from record r - 4; for example record 6 holds 10000002, the key of record 2.
    EXPECT_EQ(w->getField(1).string(), std::to_string(10000000 + r - 4));
    EXPECT_EQ(alltrim(w->getField(2).str()), "COPIA");
  }
  EXPECT_TRUE(plat::listDir(file("tmp"), "*").empty());  // table and memo file removed
  plat::unsetEnv("TEMP");
  EXPECT_TRUE(loudErrors().empty());
}

// --- in use -------------------------------------------------------------------------------------------

TEST(LayerRoles, DISABLED_HoldShared) {
  // The child role opens TABLE in DIR and holds it until the parent releases it.
  holdTableUntilReleased([](int) { return true; });
}

TEST_F(Areas, InUse) {
  makeTable("riclas", 1);
  EXPECT_FALSE(EMUSO("riclas"));
  EXPECT_FALSE(EMUSO("naoexiste"));
  int n = openShared("riclas");
  // A table open in this process is not reported as in use.
  EXPECT_FALSE(EMUSO("RICLAS"));  // open here: no test
  closeArea(n);

  auto child = spawnChild("LayerRoles.DISABLED_HoldShared", {{"DIR", dir}, {"TABLE", "riclas"}});
  ASSERT_TRUE(waitForFile(file("ready")));
  EXPECT_TRUE(EMUSO("riclas"));
  // The in-use check leaves no area open under the alias _EXCL.
  EXPECT_EQ(areaOf("_EXCL"), 0);
  EXPECT_FALSE(rt::netErr());
  EXPECT_TRUE(errors.empty());  // nothing reached the handler

  // Asked: "Cancelar" answers in use.
  std::string shown;
  screen->probe([&] { shown = screen->text(); }, 5);
  // Right then Enter moves to the second button and presses it.
  screen->type({con::key::Right, con::key::Enter});
  EXPECT_TRUE(EMUSO("riclas", true));
  EXPECT_NE(shown.find("O Arquivo (riclas) está em uso !"_cp), std::string::npos) << shown;
  EXPECT_NE(shown.find("Tentar novamente"), std::string::npos);

  // With the countdown: the window counts down and tries again until free.
  screen->clearScript();
  // The virtual clock turns the countdown's sleeps into elapsed time that the callback below can
  // watch.
  plat::VirtualClock clock;
  std::string counting;
  screen->probe([&] { counting = screen->text(); }, 3500);
  bool released = false;
  // After 12 virtual seconds the child is told to release the table, and the callback waits until
  // it confirms.
  clock.onSleep([&](int64_t elapsed) {
    if (!released && elapsed >= 12000) {
      touchFile(file("release"));
      ASSERT_TRUE(waitForFile(file("released")));
      released = true;
    }
  });
  // With the countdown on, EMUSO retries until the table is free and then returns false.
  EXPECT_FALSE(EMUSO("riclas", true, true));
  EXPECT_EQ(child.wait(), 0);
  EXPECT_NE(counting.find("Tentando novamente em 7 segundos"), std::string::npos) << counting;
  EXPECT_NE(counting.find("Atenção"_cp), std::string::npos);
  EXPECT_GE(clock.elapsed(), 22000);  // two rounds of 11 seconds
}

TEST_F(Areas, InUseByCommandOutput) {
  // The command's output names the table's file, which is what _EMUSO matches against.
  rt::publicVar("CNETUSE", Value("echo aberto /DADOS/RICLAS.DBF"));
  rt::publicVar("CARQTMP", Value(file("netuse.txt")));
  EXPECT_TRUE(_EMUSO("riclas.dbf"));
  EXPECT_FALSE(_EMUSO("ricla9.dbf"));
  // The output file named by CARQTMP is removed afterwards.
  EXPECT_FALSE(plat::fileExists(file("netuse.txt")));
}

}  // namespace
}  // namespace kor::tables::testing
