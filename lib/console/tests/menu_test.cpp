// Menus: the vertical menu's geometry and keys, hot letters, disabled items,
// the mouse, the pop-up menu, the main screen and the desktop notes.
#include "console/menu.h"

#include "console/desktopnotes.h"
#include "console/mainscreen.h"
#include "console/routines.h"
#include "console/tests/fixture.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "testing/child.h"
#include "values/routines.h"

namespace kor::con::test {
namespace {

class MenuTest : public ConsoleTest {
 protected:
  // The modules are installed so that item actions and enabled expressions can be evaluated.
  // TearDown calls resetMenus before the base teardown.
  void SetUp() override {
    ConsoleTest::SetUp();
    rt::installModules({&values::module(), &expr::module(), &module()});
  }
  void TearDown() override {
    resetMenus();
    ConsoleTest::TearDown();
  }
  // An item is {caption, enabled, hot-letter position, action}. The third slot is filled from the
  // caption's & marker.
  static Value item(std::string_view caption, Value enabled = Value::logical(true), std::string_view action = "") {
    return Value::array({Value(caption), enabled, Value(), Value(action)});
  }
  static Value items(std::initializer_list<const char*> captions) {
    Value list = Value::array();
    for (const char* c : captions) list.push(item(c));
    return list;
  }
  // run returns MENUGERAL's choice, 1-based, with 0 when the menu is left without choosing.
  int run(Value list, int top = 2, int left = 10) { return MENUGERAL(Value(top), Value(left), {}, {}, list); }
};

TEST_F(MenuTest, FiveItemsOfTwelveColumnsMakeTheirWindow) {
  // Five 12-column captions give a frame from column 10 to 23 and from row 2 to 8. The captions
  // start in column 11, and column 9 stays blank.
  Value list = items({"Incluir     ", "Alterar     ", "Excluir     ", "Consultar   ", "Imprimir    "});
  std::string frame, firstItem, lastItem, outside;
  h->probe([&] {
     frame = h->rowText(2).substr(10, 14) + "|" + h->rowText(8).substr(10, 14);
     firstItem = h->rowText(3).substr(11, 12);
     lastItem = h->rowText(7).substr(11, 12);
     outside = h->rowText(3).substr(9, 1);
   }).type({key::Down, key::Enter});
  EXPECT_EQ(run(list), 2);
  EXPECT_EQ(frame, std::string("┌────────────┐|└────────────┘"_cp));
  EXPECT_EQ(firstItem, "Incluir     ");
  EXPECT_EQ(lastItem, "Imprimir    ");
  EXPECT_EQ(outside, " ");
}

TEST_F(MenuTest, AMenuThatWouldLeaveTheScreenMovesLeft) {
  // The 20-column captions could not fit at left 65, so the menu is shifted left until it does.
  Value list = items({"Vinte caracteres ok.", "Outro item          "});
  int captionCol = -1;
  h->probe([&] { captionCol = static_cast<int>(h->rowText(3).find("Vinte")); }).type({key::Esc});
  EXPECT_EQ(run(list, 2, 65), 0);
  EXPECT_EQ(captionCol, 58);  // left 57, captions one column in
}

TEST_F(MenuTest, Keys) {
  struct Case {
    const char* name;
    bool wrap;
    std::vector<int> keys;
    int result;
  };
  // " - " is a separator that movement skips. 's' picks "Con&sultar", item 4. Wrap decides whether
  // Up on the first item reaches the last. The wheel moving backward goes down, from 1 past the
  // separator to 3.
  const Case cases[] = {
      {"up on the first, wrap off", false, {key::Up, key::Enter}, 1},
      {"up on the first, wrap on", true, {key::Up, key::Enter}, 5},
      {"down on the last, wrap on", true, {key::End, key::Down, key::Enter}, 1},
      {"down onto a separator skips it", false, {key::Down, key::Enter}, 3},
      {"up onto a separator skips it", false, {key::End, key::Up, key::Up, key::Up, key::Enter}, 1},
      {"wheel backward past the separator", false, {key::WheelBackward, key::Enter}, 3},
      {"pgdn then home", false, {key::PgDn, key::Home, key::Enter}, 1},
      {"space chooses", false, {key::End, key::Space}, 5},
      {"hot letter", false, {'s'}, 4},
      {"esc", false, {key::Down, key::Esc}, 0},
      {"right", false, {key::Right}, 0},
  };
  for (const Case& c : cases) {
    rt::set(rt::Set::Wrap, Value::logical(c.wrap));
    Value list = Value::array({item("&Incluir"), item(" - "), item("&Alterar"), item("Con&sultar"), item("&Fim")});
    h->type(c.keys);
    EXPECT_EQ(run(list), c.result) << c.name;
    // No scripted key may be left unread, so every case uses up exactly its keys.
    EXPECT_EQ(h->scriptLeft(), 0u) << c.name;
  }
}

TEST_F(MenuTest, HotMarkersAreTakenIntoTheItemsInPlace) {
  Value list = Value::array({item("&Incluir"), item("Al&terar")});
  // Giving a position here leaves "Al&terar" with its & in place. "&Incluir" loses the marker, and
  // its position 1 is stored.
  list.atRef(1).atRef(2) = Value(1);  // a position given keeps the caption
  h->type({key::Esc});
  run(list);
  EXPECT_EQ(list.at(0).at(0).str(), "Incluir");
  EXPECT_EQ(list.at(0).at(2).integer(), 1);
  EXPECT_EQ(list.at(1).at(0).str(), "Al&terar");
}

TEST_F(MenuTest, AnItemWhoseRoutineIsMissingIsDisabled) {
  // An action naming a routine that does not exist disables the item, as does a block in the
  // enabled slot that returns false. Only Esc ends this run, with 0, and every scripted key is
  // read.
  Value list = Value::array({item("&Existe    ", Value::logical(true), "ALLTRIM(\"x\")"),
                             item("&Nao existe", Value::logical(true), "ROTINAQUENAOHA()"),
                             item("&Desligado ", Value::logical(false)),
                             item("&Callback  ", makeBlock([](Args&) { return Value::logical(false); }))});
  EXPECT_TRUE(itemEnabled(list.at(0)));
  std::string colours;
  h->probe([&] { colours = h->rowColors(4); })
      .type({key::Down, key::Enter, 'n', 'd', 'c', key::Down, key::Down, key::Enter, key::Esc});
  EXPECT_EQ(run(list), 0);
  EXPECT_EQ(colours.substr(0, 26), "W/N*10 N/W*1 BG/W*10 N/W*2");  // frame, disabled caption
  EXPECT_EQ(h->scriptLeft(), 0u);
}

TEST_F(MenuTest, TheMouseChoosesAnItemOrClosesTheMenu) {
  Value list = items({"Primeiro", "Segundo ", "Terceiro"});
  // Items start on row 3, so row 5 is item 3.
  h->mouse(key::LeftDown, 5, 13);
  EXPECT_EQ(run(list), 3);

  h->mouse(key::LeftDown, 20, 40);
  EXPECT_EQ(run(list), 0);
  EXPECT_EQ(inkey(Wait::none()), 234);  // left for the caller
}

TEST_F(MenuTest, BoundKeysRunInsideTheMenu) {
  int ran = 0;
  setKey(key::fn(5), makeBlock([&](Args&) { ++ran; return Value(); }));
  h->type({key::fn(5), key::Enter});
  EXPECT_EQ(run(items({"Um", "Dois"})), 1);
  EXPECT_EQ(ran, 1);
  // With the public NOSETKEY true, the F5 binding no longer runs inside the menu.
  rt::publicVar("NOSETKEY", Value::logical(true));
  h->type({key::fn(5), key::Enter});
  run(items({"Um", "Dois"}));
  EXPECT_EQ(ran, 1);
}

TEST_F(MenuTest, HotLettersForPopUpCaptions) {
  Value list = Value::array({Value("Incluir"), Value("Imprimir"), Value("Alterar")});
  // Each caption gets the first letter not already taken: "Imprimir" gets 'm' because 'I' is used.
  // A caption already marked keeps its letter, so "Salvar" gets 'a' after "&Sair".
  ECOMERCIAL(list);
  EXPECT_EQ(list.at(0).str(), "&Incluir");
  EXPECT_EQ(list.at(1).str(), "I&mprimir");
  EXPECT_EQ(list.at(2).str(), "&Alterar");
  Value marked = Value::array({Value("&Sair"), Value("Salvar")});
  ECOMERCIAL(marked);
  EXPECT_EQ(marked.at(1).str(), "S&alvar");
}

TEST_F(MenuTest, PopUpRunsTheChosenActionAndRemembersIt) {
  rt::publicVar("ESCOLHA", Value(0));
  // An action may be an expression string or a block. The block receives the chosen number in
  // a[0], which is how ESCOLHA becomes 3.
  Value options = Value::array({Value("Abrir"), Value::array({Value("Salvar"), Value::logical(true), Value(), Value("ESCOLHA := 2")}),
                                Value::array({Value("Fechar"), Value::logical(true), Value(),
                                              makeBlock([](Args& a) { rt::assignVar("ESCOLHA", a[0]); return Value(); })})});
  setPos(5, 20);
  std::string before = saveScreen();
  h->type({'s'});
  EXPECT_EQ(POPMENU(options, {}, {}, {}, {}, true), 2);
  EXPECT_EQ(rt::getVar("ESCOLHA").integer(), 2);
  EXPECT_EQ(saveScreen(), before);  // the whole screen comes back

  h->type({key::Down, key::Enter});  // starts on the remembered option
  // The menu reopens on option 2, so Down then Enter picks 3.
  EXPECT_EQ(POPMENU(options, {}, {}, {}, {}, true), 3);
  EXPECT_EQ(rt::getVar("ESCOLHA").integer(), 3);
  EXPECT_EQ(options.at(0).str(), "Abrir");  // the caller's list is left alone
}

TEST_F(MenuTest, APopUpNearTheBottomMovesUp) {
  setPos(23, 5);
  int firstRow = -1;
  // Each row of text() takes 81 characters, so dividing the offset by 81 gives the row. Three
  // items with a frame would run off the bottom from row 23.
  h->probe([&] { firstRow = static_cast<int>(h->text().find("Um")) / 81; }).type({key::Esc});
  POPMENU(Value::array({Value("Um"), Value("Dois"), Value("Tres")}));
  EXPECT_EQ(firstRow, 24 - 5 + 1);  // top 19, first item on row 20
}

class MainScreenTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // Work is done in a scratch directory so that the .DSK file is created there. The old
    // directory is restored on teardown.
    home = plat::currentDir();
    plat::changeDir(dir.path());
  }
  void TearDown() override {
    plat::changeDir(home);
    MenuTest::TearDown();
  }
  testing::ScratchDir dir{"menus"};
  std::string home;
};

TEST_F(MainScreenTest, DesktopLogAddsReplacesAndRemoves) {
  std::string base = "NOTAS";
  // The base name "NOTAS" gives NOTAS.DSK. Keys are stored in upper case and matched without
  // regard to case. A replaced note moves to the end with its value trimmed.
  DESKTOPLOG("aviso", Value("primeiro"), {}, base);
  DESKTOPLOG("outro", Value("texto"), {}, base);
  DESKTOPLOG("AVISO", Value("  segundo  "), Value::logical(false), base);
  EXPECT_EQ(plat::readWholeFile("NOTAS.DSK").value_or(""), "OUTRO=texto\r\nAVISO=segundo\r\n");
  // A call with no value removes the key and returns what is left in the file.
  EXPECT_EQ(DESKTOPLOG("outro", {}, {}, base), "AVISO=segundo\r\n");
  DESKTOPLOG("aviso", {}, {}, base);
  EXPECT_FALSE(plat::fileExists("NOTAS.DSK"));  // nothing left: no file
}

TEST_F(MainScreenTest, TheMainScreenShowsTitleNotesStatusAndAbout) {
  DESKTOPLOG("A", Value("Nota de cima"));
  // The note written later is shown lower, on row 22, and the earlier one on row 21.
  DESKTOPLOG("B", Value("Nota de baixo"));
  std::string aboutRow;
  h->probe([&] { aboutRow = h->rowText(8).substr(17, 47); }).type({key::Enter});
  MENUPRINC(Value("Korvo - Suporte"), Value("Versao 1"));
  EXPECT_EQ(aboutRow.find("K o r v o"), 19u);
  EXPECT_EQ(shownRow(0), std::string(31, ' ') + " Korvo - Suporte");
  EXPECT_EQ(h->rowColors(0), "N/BG*31 BG/N*17 N/BG*32");
  EXPECT_EQ(h->rowText(22).substr(0, 80), " Nota de baixo" + std::string(65, ' ') + std::string("░"_cp));  // padded to 79
  EXPECT_EQ(h->rowText(21).substr(0, 14), " Nota de cima ");
  EXPECT_EQ(h->rowText(24).substr(59), std::string("│ Korvo Informática  "_cp));
  EXPECT_EQ(h->rowText(10).substr(0, 3), std::string("░░░"_cp));
  EXPECT_EQ(rt::getVar("CTIT_SIST").str(), "Korvo - Suporte");
  EXPECT_EQ(h->titleText(), "Korvo - Suporte");

  // With no title given, the title kept from the previous call is shown again.
  MENUPRINC({}, {}, Value::logical(false));  // the kept title, no about box
  EXPECT_EQ(shownRow(0), std::string(31, ' ') + " Korvo - Suporte");
}

}  // namespace
}  // namespace kor::con::test
