// The browse grid on the headless console over real tables: scrolling
// past a screen, the layout with headings, separators and frozen columns,
// scopes, filter and the deleted setting, the key handler's modes and
// answers, the mouse, columns that fail, and tables changed meanwhile.
#include "console/browse.h"

#include <filesystem>
#include <string>
#include <vector>

#include "console/routines.h"
#include "console/tests/fixture.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "tables/engine.h"
#include "tables/engine/indexes.h"
#include "values/cp850.h"
#include "values/routines.h"

namespace kor::con::test {
namespace {

namespace fs = std::filesystem;

// Pads to four digits with leading zeros: 7 gives "0007". A number of four or more digits is left
// as it is, so 12345 stays "12345".
std::string code(int i) {
  std::string s = std::to_string(i);
  return std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
}

// Each test gets a directory of its own, named by process id and test name, set as the default, so
// tables of different tests and runs never share files.
class BrowseTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    rt::installModules({&values::module(), &expr::module(), &tables::engineModule(), &module()});
    dir = fs::temp_directory_path() /
          ("kor_browse_" + std::to_string(plat::processId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier run that stopped midway left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    rt::set(rt::Set::Default, Value(dir.string()));
    rt::set(rt::Set::HardCommit, Value::logical(false));
    setColor("W/N,N/W");
  }
  void TearDown() override {
    // Tables are closed before the directory is removed, then the modules are reset.
    tables::closeAll();
    rt::resetModules();
    fs::remove_all(dir);
    ConsoleTest::TearDown();
  }

  // A table T of n records: CODE "0001".., NAME "Nome 1".., QTY i * 10,
  // shared, indexed on CODE when asked.
  tables::WorkArea* makeTable(int n, bool indexed = false, const std::string& name = "T") {
    tables::createTable(name, {{"CODE", 'C', 4, 0}, {"NAME", 'C', 10, 0}, {"QTY", 'N', 6, 0}});
    tables::OpenSpec s;
    s.file = name;
    int a = tables::openTable(s);
    tables::WorkArea* w = tables::area(a);
    if (n > 0)
      w->appendMany(static_cast<uint32_t>(n), [](uint32_t i, uint32_t) {
        return std::vector<std::pair<int, Value>>{
            {1, Value(code(static_cast<int>(i) + 1))},
            {2, Value("Nome " + std::to_string(i + 1))},
            {3, Value::number((i + 1) * 10.0)}};
      });
    // Released after the append so that a second view of the table, opened in some tests, can lock
    // records.
    w->unlock();
    if (indexed) {
      tables::IndexSpec ix;
      ix.file = name + "CODE";
      ix.key = "CODE";
      tables::orderCreate(*w, ix);
    }
    // The grid starts on record 1.
    w->goTop();
    return w;
  }

  // The codes shown in the data rows of a grid whose data begin at `first`.
  std::vector<std::string> codes(int first, int count, int col = 1) const {
    std::vector<std::string> out;
    // The code is the first four characters of the data row, starting at the grid's left column.
    for (int r = first; r < first + count; ++r) out.push_back(h->rowText(r).substr(static_cast<size_t>(col), 4));
    return out;
  }

  fs::path dir;
};

// Ten rows: headings on row 2, the separator on 3, data on 4..11 (8 rows).
Browse smallGrid() {
  // Rows 2 to 11, columns 1 to 40.
  Browse b(2, 1, 11, 40);
  for (const char* f : {"CODE", "NAME"}) b.addColumn(*columnFromText(f));
  return b;
}

TEST_F(BrowseTest, DrawsHeadingsSeparatorsAndTheCurrentCell) {
  makeTable(3);
  Browse b = smallGrid();
  b.stabilize();
  EXPECT_EQ(shownRow(2), " CODE \xB3 NAME");
  EXPECT_EQ(shownRow(3), " " + std::string(5, '\xC4') + "\xC2" + std::string(34, '\xC4'));
  EXPECT_EQ(shownRow(4), " 0001 \xB3 Nome 1");
  EXPECT_EQ(shownRow(6), " 0003 \xB3 Nome 3");
  EXPECT_EQ(shownRow(7), "");
  // Column 0 lies outside the grid. Only the four columns of CODE on the current row take the
  // enhanced pair N/W, the width of the four-character field.
  EXPECT_EQ(h->rowColors(4), "W/N*1 N/W*4 W/N*75");  // only the current cell is enhanced
  EXPECT_EQ(tables::area()->recNo(), 1u);
}

// Eight data rows. Nine Downs from record 1 reach record 10 with the cursor on the last row, so
// the window scrolls to 3..10. Page moves keep the cursor's row: after one Down and PgDn, record
// 10 sits on the second row of 9..16.
TEST_F(BrowseTest, ScrollsPastAScreenOfRecordsAndLandsOnTheRecord) {
  makeTable(50);
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<std::string> window;  // first and last data row
    uint32_t rec;
  };
  const Case cases[] = {
      {"down within the window", {key::Down, key::Down}, {"0001", "0008"}, 3},
      {"down past the window", std::vector<int>(9, key::Down), {"0003", "0010"}, 10},
      {"page down keeps the row", {key::Down, key::PgDn}, {"0009", "0016"}, 10},
      {"page down twice", {key::PgDn, key::PgDn}, {"0017", "0024"}, 17},
      {"bottom", {key::CtrlPgDn}, {"0043", "0050"}, 50},
      {"bottom then up past the top",
       {key::CtrlPgDn, key::PgUp, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up},
       {"0034", "0041"},
       34},
      {"page up at the top", {key::Down, key::PgUp}, {"0001", "0008"}, 1},
      {"top again", {key::CtrlPgDn, key::CtrlPgUp}, {"0001", "0008"}, 1},
      {"wheel", {key::WheelBackward, key::WheelBackward, key::WheelForward}, {"0001", "0008"}, 2},
  };
  for (const Case& c : cases) {
    // The table is shared by all cases, so each one goes back to the top and builds a fresh grid.
    // The keys only move the grid, and stabilize draws it once.
    tables::area()->goTop();
    Browse b = smallGrid();
    for (int k : c.keys) b.applyKey(k);
    b.stabilize();
    std::vector<std::string> shown = codes(4, 8, 1);
    EXPECT_EQ(shown.front(), c.window[0]) << c.name;
    EXPECT_EQ(shown.back(), c.window[1]) << c.name;
    EXPECT_EQ(b.currentRecord(), c.rec) << c.name;
    EXPECT_EQ(tables::area()->recNo(), c.rec) << c.name;
  }
}

TEST_F(BrowseTest, TheRunLoopTakesKeysAndTheMouse) {
  makeTable(30);
  Browse b = smallGrid();
  std::vector<std::string> seen;
  // Down, Down and PgDn leave record 11 on the third data row (screen row 6) of window 9..16,
  // shown at 0x70. The click on row 6, column 10 stays on record 11 and picks the NAME column,
  // position 2.
  h->type({key::Down, key::Down, key::PgDn})
      .probe([&] { seen.push_back(h->rowText(4).substr(1, 4) + "@" + std::to_string(h->cell(6, 1).attr)); })
      .mouse(key::LeftDown, 6, 10)
      .probe([&] { seen.push_back(std::to_string(tables::area()->recNo()) + "/" + std::to_string(b.colPos())); })
      .type({key::Esc});
  runBrowse(b, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"0009@" + std::to_string(0x70), "11/2"}));
}

// In 30 columns, the frozen CODE column and two NAME columns fit. After five Rights the current
// column is N5, and the view shows N4 and N5 beside CODE.
TEST_F(BrowseTest, FrozenColumnsStayWhileTheOthersScroll) {
  makeTable(5);
  Browse b(0, 0, 10, 29);  // 30 columns wide
  b.addColumn(*columnFromText("CODE"));
  for (int i = 1; i <= 6; ++i) b.addColumn(*columnFromText("NAME", "N" + std::to_string(i)));
  b.setFrozen(1);
  b.stabilize();
  EXPECT_EQ(shownRow(0), "CODE \xB3 N1         \xB3 N2");
  for (int i = 0; i < 5; ++i) b.right();
  b.stabilize();
  EXPECT_EQ(b.colPos(), 6);
  EXPECT_EQ(shownRow(0), "CODE \xB3 N4         \xB3 N5");
  b.firstColumn();
  b.stabilize();
  EXPECT_EQ(shownRow(0), "CODE \xB3 N1         \xB3 N2");
  b.panRight();
  b.stabilize();
  EXPECT_EQ(shownRow(0), "CODE \xB3 N2         \xB3 N3");
}

// The scope limits the order to 0011..0030. Deleted on hides record 15, and the filter keeps even
// records, leaving ten: 0012 to 0030.
TEST_F(BrowseTest, ScopeFilterAndDeletedSettingAreHonoured) {
  tables::WorkArea* w = makeTable(40, true);
  w->order(1)->setScope(0, Value("0011"));
  w->order(1)->setScope(1, Value("0030"));
  w->goTo(15);
  w->lockRecord(15);
  w->deleteRecord();
  w->unlock();
  rt::set(rt::Set::Deleted, Value::logical(true));
  w->setFilter(tables::Condition(Value("QTY % 20 == 0")));  // even records
  w->goTop();
  Browse b = smallGrid();
  b.goBottom();
  b.stabilize();
  EXPECT_EQ(codes(4, 8), (std::vector<std::string>{"0016", "0018", "0020", "0022", "0024", "0026", "0028", "0030"}));
  b.goTop();
  b.stabilize();
  EXPECT_EQ(codes(4, 3), (std::vector<std::string>{"0012", "0014", "0016"}));
  // From the top window 0012..0026, one page down leaves only 0028 and 0030 to show, and the rest
  // of the rows stay blank.
  b.pageDown();
  b.stabilize();
  EXPECT_EQ(codes(4, 2), (std::vector<std::string>{"0028", "0030"}));
  EXPECT_EQ(shownRow(6), "");
}

TEST_F(BrowseTest, TheHandlerSeesEveryModeAndItsAnswersAreObeyed) {
  makeTable(3);
  Browse b = smallGrid();
  std::vector<std::string> log;
  h->type({key::Up, key::Down, key::Down, key::Down, 'x', key::F1});
  runBrowse(b, [&](int mode, Browse& br) {
    log.push_back(std::to_string(mode) + (mode == kBrowseKey ? ":" + std::to_string(lastKey()) : "") + "@" +
                  std::to_string(br.currentRecord()));
    if (mode == kBrowseKey && lastKey() == key::F1) return int(kBrowseEnd);
    return int(kBrowseContinue);
  });
  // Mode -1 comes once before the first key and 0 before each key wait. At the first record, Up is
  // followed by mode 1 instead of 0, and at the last record, Down is followed by 2. Mode 4 carries
  // every key, with its code; the F1 answer ends the loop.
  std::vector<std::string> want = {"-1@1", "0@1", "4:5@1", "1@1", "4:24@1", "0@2",  "4:24@2",
                                   "0@3",  "4:24@3", "2@3", "4:120@3", "0@3", "4:28@3"};
  EXPECT_EQ(log, want);
}

TEST_F(BrowseTest, AnswerTwoReadsEveryRowAgainAndAnEmptyTableIsModeThree) {
  tables::WorkArea* w = makeTable(3);
  Browse b = smallGrid();
  std::string shown;
  h->type({'r'}).probe([&] { shown = shownRow(5); }).type({key::Esc});
  runBrowse(b, [&](int mode, Browse&) {
    if (mode != kBrowseKey) return int(kBrowseContinue);
    if (lastKey() == key::Esc) return int(kBrowseEnd);
    // Another program changes record 2 behind the grid.
    w->goTo(2);
    w->lockRecord(2);
    w->putField(2, Value("Outro"));
    w->unlock();
    // Asking for a redraw makes the grid read its rows again, so record 2 shows the value written
    // through the same area.
    return int(kBrowseRedraw);
  });
  EXPECT_EQ(shown, " 0002 \xB3 Outro");

  makeTable(0, false, "E");
  Browse e = smallGrid();
  std::vector<int> modes;
  h->type({key::Down, key::Esc});
  runBrowse(e, [&](int mode, Browse&) {
    modes.push_back(mode);
    return mode == kBrowseKey && lastKey() == key::Esc ? int(kBrowseEnd) : int(kBrowseContinue);
  });
  // With no records, mode 3 takes the place of 0 before every key wait.
  EXPECT_EQ(modes, (std::vector<int>{-1, 3, 4, 3, 4}));
}

TEST_F(BrowseTest, RecordsAppendedOrDeletedElsewhereShowAtTheNextRefresh) {
  makeTable(5);
  Browse b = smallGrid();
  b.goBottom();
  b.stabilize();
  // Another program's view of the same table.
  tables::OpenSpec s;
  s.file = "T";
  s.alias = "OTHER";
  // A second view of the same table, under the alias OTHER.
  int other = tables::openTable(s);
  tables::WorkArea* o = tables::area(other);
  o->append();
  o->putField(1, Value("0006"));
  o->unlock();
  o->goTo(5);
  o->lockRecord(5);
  o->deleteRecord();
  o->unlock();
  rt::set(rt::Set::Deleted, Value::logical(true));
  // The grid sees the appended and deleted records only after refreshAll.
  b.refreshAll();
  b.goBottom();
  b.stabilize();
  EXPECT_EQ(codes(4, 5), (std::vector<std::string>{"0001", "0002", "0003", "0004", "0006"}));
  // Every record deleted: the grid is empty and keeps going.
  for (uint32_t r = 1; r <= 6; ++r) {
    o->goTo(r);
    o->lockRecord(r);
    o->deleteRecord();
  }
  o->unlock();
  b.refreshAll();
  b.stabilize();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(shownRow(4), "");
  // Moves on an empty grid are allowed; PageUp marks the top as hit.
  b.down();
  b.pageUp();
  b.stabilize();
  EXPECT_TRUE(b.hitTop());
}

// With the watch on, a grid left waiting for a key shows what another
// program changed or appended at its next look (rows it had read ahead
// included); a look that finds nothing new draws nothing and does not wake
// the handler.
TEST_F(BrowseTest, TheWatchShowsWhatAnotherProgramWroteWhileWaiting) {
  makeTable(3);
  Browse b = smallGrid();
  tables::OpenSpec s;
  s.file = "T";
  s.alias = "OTHER";
  tables::WorkArea* o = tables::area(tables::openTable(s));
  // Makes the grid's area the current one, not OTHER's.
  tables::selectArea(b.area());
  setBrowseWatch(3000);
  int idles = 0, idlesBefore = 0;
  long cells = 0;
  std::string before, changed, appended;
  h->probe([&] { cells = h->cellsWritten(), idlesBefore = idles, before = shownRow(5); }, 1000)
      .probe([&] {
        // One look has passed: nothing changed, nothing drawn.
        EXPECT_EQ(h->cellsWritten(), cells);
        EXPECT_EQ(idles, idlesBefore);
        o->goTo(2);
        o->lockRecord(2);
        o->putField(2, Value("Outro"));
        o->append();
        o->putField(1, Value("0004"));
        o->unlock();
      }, 3000)
      .probe([&] { changed = shownRow(5), appended = shownRow(7); }, 3500)
      .type({key::Esc});
  runBrowse(b, [&](int mode, Browse&) {
    if (mode == kBrowseIdle) ++idles;
    return mode == kBrowseKey && lastKey() == key::Esc ? int(kBrowseEnd) : int(kBrowseContinue);
  });
  // Turns the watch off again so that later tests do not see it.
  setBrowseWatch(0);
  EXPECT_EQ(before, " 0002 \xB3 Nome 2");
  EXPECT_EQ(changed, " 0002 \xB3 Outro");
  // The appended record has only CODE set, so its NAME cell is blank.
  EXPECT_EQ(appended, " 0004 \xB3");
  EXPECT_EQ(idles, idlesBefore + 1);  // woken once, by the look that found the change
}

TEST_F(BrowseTest, ColumnsThatDoNotParseOrRaiseLeaveTheGridUsable) {
  makeTable(3);
  std::string why;
  // A column whose text does not parse gives no column, and the reason is set.
  EXPECT_FALSE(columnFromText("CODE +", "", "", &why).has_value());
  EXPECT_FALSE(why.empty());
  Browse b(0, 0, 8, 39);
  b.addColumn(*columnFromText("CODE"));
  // A column whose expression fails shows "?" in its cell, and the grid still draws the other
  // columns and moves.
  b.addColumn(*columnFromText("NOSUCHVAR + 1", "Bad"));
  b.addColumn(*columnFromText("QTY", "Qty", "@E 999,999"));
  b.stabilize();
  EXPECT_EQ(shownRow(2), "0001 \xB3 ?   \xB3      10");
  b.down();
  b.stabilize();
  EXPECT_EQ(b.currentRecord(), 2u);
}

TEST_F(BrowseTest, TheEndOfTableRowFollowsTheLastRecordWhenAsked) {
  makeTable(2);
  Browse b = smallGrid();
  // With the append row on, two Downs from record 1 move past record 2 onto an empty row. There,
  // currentRecord is 0 and the area is at end of file, and one more Down marks the bottom as hit.
  b.setAppendRow(true);
  b.down();
  b.down();
  b.stabilize();
  EXPECT_TRUE(b.onAppendRow());
  EXPECT_EQ(b.currentRecord(), 0u);
  EXPECT_TRUE(tables::area()->eof());
  b.down();
  EXPECT_TRUE(b.hitBottom());
  b.up();
  b.stabilize();
  EXPECT_EQ(b.currentRecord(), 2u);
}

TEST_F(BrowseTest, ColumnsAreInsertedFoundAndDeletedAtAPosition) {
  makeTable(2);
  Browse b = smallGrid();
  // Positions run from 1. Inserting at 2 puts QTY between CODE and NAME, and position 9 is past
  // the end, so it is refused.
  EXPECT_TRUE(b.insertColumn(2, *columnFromText("QTY", "Qtd")));
  EXPECT_FALSE(b.insertColumn(9, *columnFromText("QTY")));
  b.stabilize();
  EXPECT_EQ(shownRow(2), " CODE \xB3 Qtd    \xB3 NAME");
  EXPECT_EQ(shownRow(4), " 0001 \xB3     10 \xB3 Nome 1");
  // findColumn looks for a heading and gives its position, or 0 when no heading matches.
  EXPECT_EQ(b.findColumn("NAME"), 3);
  EXPECT_EQ(b.findColumn("Nada"), 0);
  b.setColPos(3);
  EXPECT_TRUE(b.deleteColumn(3));
  // Deleting the current, last column moves the current position back onto the column before it.
  EXPECT_EQ(b.colPos(), 2);  // the current column stays inside the grid
  b.stabilize();
  EXPECT_EQ(shownRow(2), " CODE \xB3 Qtd");
  b.cargo() = Value::logical(true);
  EXPECT_TRUE(b.cargo().log());
}

// With the grid's table closed under it, refreshes, moves and drawing go on and show an empty
// grid.
TEST_F(BrowseTest, AClosedAreaShowsNothingAndDoesNotCrash) {
  makeTable(4);
  Browse b = smallGrid();
  b.stabilize();
  tables::closeAll();
  b.refreshAll();
  b.down();
  b.pageDown();
  b.goBottom();
  b.stabilize();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(shownRow(4), "");
}

}  // namespace
}  // namespace kor::con::test
