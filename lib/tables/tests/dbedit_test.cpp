// The table browser and editor on the headless console: the grid's place,
// columns added, moved and removed through the layout file and read back,
// damaged layout files, deletion with its confirmation, and a cell edit on a
// record another process holds (the lock notice, then the write).
#include "platform/fault.h"
#include "tables/dbedit.h"
#include "tables/tests/fixture.h"
#include "tables/tests/heldlock.h"
#include "values/cp850.h"

namespace kor::tables::testing {
namespace {

// The key scripts are due on the virtual clock: the headless console drops
// keys already due when the program discards its typeahead (as the asking
// windows do), so on the real clock a slow moment of the machine would eat
// keys typed ten milliseconds apart.
class DbEdit : public LayerTest {
 protected:
  plat::VirtualClock clock;
};

int openShared(const std::string& name) {
  OpenSpec s;
  s.file = name;
  return openTable(s);
}

Value edit(std::vector<Value> args) { return rt::callRoutine("DB_EDIT", Args(std::move(args))); }

TEST_F(DbEdit, DefaultGridShowsEveryFieldInRowsThreeToTwentyOneWithItsScrollBar) {
  makeTable("riclas", 30);
  int n = openShared("riclas");
  ASSERT_NE(n, 0);
  std::vector<std::string> bar;
  screen->probe([&] {
    for (int r = 3; r <= 22; ++r) bar.push_back(screen->rowText(r).substr(78));
  }).type({27});
  edit({});
  std::string head = screen->rowText(3);
  EXPECT_NE(head.find("NCM"), std::string::npos) << head;
  EXPECT_NE(head.find("NOME"), std::string::npos);
  EXPECT_NE(head.find("VALOR"), std::string::npos);
  EXPECT_EQ(screen->rowText(5).substr(1, 8), "10000001");
  EXPECT_EQ(screen->rowText(21).substr(1, 8), "10000017");  // the last data row
  EXPECT_EQ(screen->rowText(22).substr(1, 8), std::string(8, ' '));
  ASSERT_EQ(bar.size(), 20u);
  EXPECT_EQ(bar[0], "  ");      // row 3: no record above the window
  EXPECT_EQ(bar[1], "\xB2 ");   // row 4: the thumb on the first record
  EXPECT_EQ(bar[7], "\xB0 ");   // the track
  EXPECT_EQ(bar[18], "v ");     // row 21: records below the window
  EXPECT_EQ(bar[19], "  ");
  EXPECT_TRUE(loudErrors().empty());
}

TEST_F(DbEdit, ReadOnlyGridIsDrawnOnceAndLeftOnScreen) {
  makeTable("riclas", 3);
  openShared("riclas");
  edit({Value::array({Value("NOME"), Value::array({Value("VALOR*2"), Value("Dobro"), Value("@E 999.99")})}), Value(),
        Value::array({Value::number(2), Value::number(0), Value::number(10), Value::number(40)}), Value(), Value(),
        Value(), Value(), Value(), Value(), Value(), Value::logical(true)});
  EXPECT_NE(screen->rowText(2).find("Dobro"), std::string::npos) << screen->text();
  EXPECT_NE(screen->rowText(4).find("NOME 1"), std::string::npos);
  EXPECT_NE(screen->rowText(4).find("  3,00"), std::string::npos) << screen->rowText(4);
}

// TBSAVE: a section added, moved, and removed; the file's exact text; the
// file gone with its last section.
TEST_F(DbEdit, LayoutFileAddsMovesAndRemovesSections) {
  std::string f = file("TBRICLAS.SYS");
  TBSAVE(f, "VALOR DOBRADO", Value("VALOR*2"), Value::number(2));
  TBSAVE(f, "nome", Value("NOME"), Value::number(1));
  EXPECT_EQ(plat::readWholeFile(f).value_or(""),
            "\r\n[Valor Dobrado]\r\nORDEM=2\r\nCAMPO=VALOR*2\r\n\r\n[Nome]\r\nORDEM=1\r\nCAMPO=NOME\r\n");
  TBSAVE(f, "Valor dobrado", Value(), Value::number(3));
  auto cols = readLayout(f);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].order, 3);
  EXPECT_EQ(cols[0].expr, "VALOR*2");
  TBSAVE(f, "Valor Dobrado", Value(), Value());
  TBSAVE(f, "Nome", Value(), Value());
  EXPECT_FALSE(plat::fileExists(f));
}

// A damaged layout file and one naming a field that is gone: what can be
// read comes back, the rest is skipped without an alert.
TEST_F(DbEdit, DamagedLayoutFileLosesOnlyWhatCannotBeRead) {
  makeTable("riclas", 3);
  ASSERT_EQ(plat::writeWholeFile(file("TBRICLAS.SYS"),
                                 "lixo sem sentido\r\n[Sumiu]\r\nORDEM=1\r\nCAMPO=CAMPOVELHO\r\n[Quebrada\r\nCAMPO=NOME\r\n"
                                 "[Sem Campo]\r\nORDEM=1\r\n[Dobro]\r\nORDEM=x9\r\nCAMPO=VALOR*2\r\n"
                                 "[Triplo]\r\nORDEM=2\r\nCAMPO=VALOR*3+\r\n[Metade]\r\nORDEM=1\r\nCAMPO=VALOR/2\r\n"),
            0);
  auto cols = readLayout(file("TBRICLAS.SYS"));
  ASSERT_EQ(cols.size(), 4u);  // Sumiu, Dobro (position 0), Triplo, Metade
  openShared("riclas");
  std::string grid;
  screen->probe([&] { grid = screen->rowText(3); }).type({27});
  edit({});
  EXPECT_EQ(grid.find("Metade"), 1u) << grid;  // position 1
  EXPECT_EQ(grid.find("Sumiu"), std::string::npos);
  EXPECT_EQ(grid.find("Dobro"), std::string::npos);
  EXPECT_EQ(grid.find("Triplo"), std::string::npos);
  EXPECT_NE(grid.find("NCM"), std::string::npos);
  EXPECT_TRUE(loudErrors().empty());
}

// Ctrl+Ins adds a computed column, saved in the layout file; the next
// browse shows it where it was put; Ctrl+Del removes it from both.
TEST_F(DbEdit, AddedColumnIsSavedReadBackAndRemoved) {
  makeTable("riclas", 3);
  openShared("riclas");
  screen->type({402, 27});              // the field list: none chosen
  screen->typeText("VALOR*2").type({13});  // "Campo da Tabela"
  std::string asked;
  screen->probe([&] { asked = screen->text(); }).type({13});  // "Nome da Coluna": the suggestion
  std::string grid;
  screen->probe([&] { grid = screen->rowText(3); }).type({27});
  edit({});
  EXPECT_NE(asked.find("Nome da Coluna"), std::string::npos) << asked;
  EXPECT_EQ(grid.find("Valor*2"), 1u) << grid;
  EXPECT_EQ(plat::readWholeFile(file("TBRICLAS.SYS")).value_or(""), "\r\n[Valor*2]\r\nORDEM=1\r\nCAMPO=VALOR*2\r\n");

  grid.clear();
  std::string after;
  screen->probe([&] { grid = screen->rowText(3); }).type({403});
  screen->probe([&] { after = screen->rowText(3); }).type({27});
  edit({});
  EXPECT_EQ(grid.find("Valor*2"), 1u) << grid;
  EXPECT_EQ(after.find("Valor*2"), std::string::npos) << after;
  EXPECT_FALSE(plat::fileExists(file("TBRICLAS.SYS")));
}

// Ctrl+Up/Down record the new position of an added column in the layout
// file; the grid keeps its order until the next browse.
TEST_F(DbEdit, ColumnMovesAreRecordedForTheNextBrowse) {
  makeTable("riclas", 3);
  TBSAVE(file("TBRICLAS.SYS"), "Dobro", Value("VALOR*2"), Value::number(1));
  openShared("riclas");
  screen->type({401, 27});
  edit({});
  EXPECT_EQ(readLayout(file("TBRICLAS.SYS")).at(0).order, 2);
  std::string grid;
  screen->probe([&] { grid = screen->rowText(3); }).type({27});
  edit({});
  EXPECT_LT(grid.find("NCM"), grid.find("Dobro")) << grid;
}

TEST_F(DbEdit, TemporaryAliasHasNoLayoutFile) {
  makeTable("tmriclas", 3);
  openShared("tmriclas");
  EXPECT_EQ(defaultLayoutFile(), "");
  makeTable("riclas", 1);
  openShared("riclas");
  EXPECT_EQ(defaultLayoutFile(), "TBRICLAS.SYS");
}

TEST_F(DbEdit, DeleteAsksAndDeletesOnlyOnYes) {
  makeTable("riclas", 3);
  int n = openShared("riclas");
  std::string asked;
  screen->type({24, 7});
  screen->probe([&] { asked = screen->text(); }).type({27});  // "Não" by Esc
  screen->type({7, 13});                                       // "Sim"
  screen->type({27});
  edit({Value(), Value(), Value(), Value::logical(true)});
  EXPECT_NE(asked.find("Confirma a exclusão deste registro?"_cp), std::string::npos) << asked;
  WorkArea* w = area(n);
  w->goTo(1);
  EXPECT_FALSE(w->deleted());
  w->goTo(2);
  EXPECT_TRUE(w->deleted());
  EXPECT_TRUE(w->lockList().empty());

  // Without the permission Del does nothing.
  screen->type({7, 27});
  edit({});
  w->goTo(1);
  EXPECT_FALSE(w->deleted());
}

// A cell edit on a record another process holds: the lock notice while it
// waits, then the value written under the lock, and the lock let go.
TEST_F(DbEdit, CellEditWaitsForTheRecordLockWithItsNoticeThenWrites) {
  makeTable("riclas", 3);
  HeldRecordLock holder(dir, "riclas", 2);
  ASSERT_TRUE(holder.held());
  int n = openShared("riclas");
  holder.releaseAt(clock, 5000);
  std::string during;
  screen->type({24, 13});
  screen->typeText("X").type({13});
  screen->probe([&] { during = screen->text(); }, 1500);
  screen->after(20000, 27);
  edit({Value(), Value(), Value(), Value(), Value::logical(true)});
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_NE(during.find("Registro 'TRAVADO'. Aguarde Liberaçâo !!! (RICLAS)"_cp), std::string::npos) << during;
  WorkArea* w = area(n);
  w->goTo(2);
  w->refresh();
  EXPECT_EQ(w->getField(1).string(), "X0000002");
  EXPECT_TRUE(w->lockList().empty());
  EXPECT_EQ(rt::getVar("NKEY").num(), 4);  // Enter moves to the next column
  EXPECT_TRUE(loudErrors().empty());
}

// A memo cell opens the memo editor; Ctrl+W saves it, Esc does not.
TEST_F(DbEdit, MemoCellIsEditedInTheMemoEditor) {
  makeTable("riclas", 2, true);
  int n = openShared("riclas");
  screen->type({4, 4, 4, 13});  // to OBS
  std::string framed;
  screen->probe([&] { framed = screen->text(); });
  screen->typeText("novo ").type({535});
  screen->type({13}).typeText("zzz").type({27});
  screen->type({27});
  edit({Value(), Value(), Value(), Value(), Value::logical(true)});
  EXPECT_NE(framed.find("[ OBS ]"), std::string::npos) << framed;
  WorkArea* w = area(n);
  w->goTo(1);
  EXPECT_EQ(w->getField(4).string(), "novo 1");  // typed over (insert off), saved by Ctrl+W; the second edit left by Esc
}

TEST_F(DbEdit, SmallRoutines) {
  EXPECT_EQ(rt::callRoutine("_RETDIF", {Value::number(2), Value::number(3), Value::number(5.995, 3)}).num(), 0.0);
  EXPECT_NEAR(rt::callRoutine("_RETDIF", {Value::number(2), Value::number(3), Value::number(5.99, 2)}).num(), 0.01, 1e-9);
  EXPECT_TRUE(rt::callRoutine("EDITACAMPO", {Value(1)}).isNil());
  auto lines = helpLines();
  ASSERT_EQ(lines.size(), 11u);
  size_t widest = 0;
  for (auto& l : lines) widest = std::max(widest, l.size());
  EXPECT_EQ(widest, 66u);
  screen->type({13});
  rt::callRoutine("HELPDBEDITA");
  EXPECT_EQ(screen->text().find("Comandos"), std::string::npos);  // closed again
}

TEST_F(DbEdit, SelecfieldsPicksASortedFieldNamePadded) {
  makeTable("riclas", 1);
  openShared("riclas");
  screen->type({24, 13});  // NCM, NOME, VALOR: the second
  EXPECT_EQ(SELECFIELDS("          "), "NOME      ");
  screen->type({27});
  EXPECT_EQ(SELECFIELDS("abc"), "abc");
}

}  // namespace
}  // namespace kor::tables::testing
