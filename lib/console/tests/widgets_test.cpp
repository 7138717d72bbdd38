// The selection widgets, the environment guard, the input window, masked
// entry, the field history and the small form helpers, driven by keys
// through the headless console.
#include <functional>
#include <map>

#include "console/checkboxes.h"
#include "console/filelist.h"
#include "console/choices.h"
#include "console/form.h"
#include "console/formhelpers.h"
#include "console/history.h"
#include "console/listbox.h"
#include "console/routines.h"
#include "console/screenstate.h"
#include "console/tests/fixture.h"
#include "console/widgets.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "values/routines.h"

namespace kor::con::test {
namespace {

// The fixture sets the standard colours, an empty GETLIST and an in-memory widget store. Each test
// can then seed remembered values in stored and read back what a widget saved.
class WidgetTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    rt::installModules({&values::module(), &expr::module(), &module()});
    rt::resetModules();
    // Later tests compare colorText() with this exact string once a guard restores it.
    setColor("W/N,W+/B,,,N/W");
    // GETLIST starts empty, so addGet and READ see only the fields the test adds.
    rt::publicVar("GETLIST", Value::array());
    // A store that keeps what it is given, with the per-user flag in the key.
    setWidgetStore({[this](const std::string& file, const std::string& key, bool user) {
                      auto it = stored.find(file + "|" + (user ? "U|" : "-|") + key);
                      return it == stored.end() ? std::string() : it->second;
                    },
                    [this](const std::string& file, const std::string& key, bool user, const std::string& v,
                           bool remove) {
                      std::string k = file + "|" + (user ? "U|" : "-|") + key;
                      if (remove) stored.erase(k);
                      else stored[k] = v;
                    }});
  }
  void TearDown() override {
    // Installs an empty store, so no later test reaches this fixture's map.
    setWidgetStore({});
    ConsoleTest::TearDown();
  }
  // Returns n characters of row r from column c. substr throws std::out_of_range if c is past the
  // end of the row text.
  std::string shown(int r, int c, int n) { return h->rowText(r).substr(static_cast<size_t>(c), static_cast<size_t>(n)); }
  static Value options(std::initializer_list<const char*> texts) {
    Value a = Value::array();
    for (const char* t : texts) a.push(Value(t));
    return a;
  }
  std::map<std::string, std::string> stored;
};

// --- the environment guard ---------------------------------------------------

TEST_F(WidgetTest, AmbienteBringsBackColourDateFormatScreenCursorAndFolder) {
  // This is the state the guard must bring back: the text at 3,3, the cursor at 7,9, the fixture's
  // colours, the current folder and the whole screen text.
  writeAt(3, 3, "antes");
  setPos(7, 9);
  std::string folder = plat::currentDir();
  std::string screenBefore = h->text();
  {
    KOR_ROUTINE("ROTINA");
    // The guard is taken inside the routine ROTINA. Everything changed after it is undone when env
    // is destroyed at the closing brace.
    Value env = TAMBIENTE_INIT(TAMBIENTE(), true, false);
    setColor("GR+/B");
    rt::set(rt::Set::DateFormat, Value("yyyy-mm-dd"));
    clearScreen();
    writeAt(3, 3, "depois");
    setPos(1, 1);
    // Moving to the parent folder makes the folder restore visible.
    ASSERT_EQ(plat::changeDir(".."), 0);
    ASSERT_NE(plat::currentDir(), folder);
  }  // the guard is released here
  // The date format returns to "dd/mm/yy", although this test never set it before the guard.
  EXPECT_EQ(colorText(), "W/N,W+/B,,,N/W");
  EXPECT_EQ(rt::dateFormat(), "dd/mm/yy");
  EXPECT_EQ(h->text(), screenBefore);
  EXPECT_EQ(row(), 7);
  EXPECT_EQ(col(), 9);
  EXPECT_EQ(plat::currentDir(), folder);
}

TEST_F(WidgetTest, AmbienteCloseRestoresAndNestedGuardsLeaveTheOuterSnapshot) {
  Value outer = AMBIENTE();
  setColor("R/N");
  Value inner = AMBIENTE();
  setColor("G/N");
  // Closing the inner guard restores its own snapshot, R/N.
  TAMBIENTE_CLOSE(inner);
  EXPECT_EQ(colorText(), "R/N");
  setColor("B/N");
  // A guard released after it was closed restores its snapshot again, so B/N turns back into R/N.
  inner = Value();  // released: restores once more
  EXPECT_EQ(colorText(), "R/N");
  // The outer snapshot was taken before both colour changes, so releasing it gives back the
  // fixture's colours.
  outer = Value();
  EXPECT_EQ(colorText(), "W/N,W+/B,,,N/W");
  // Through the expression language, as a program uses it.
  setColor("G/N");
  // Close returns the guard object itself, so the expression's result is the TAMBIENTE object.
  Value closed = expr::evalText("AMBIENTE():Close()");
  ASSERT_TRUE(closed.isObject());
  EXPECT_EQ(closed.objectRep()->cls->name, "TAMBIENTE");
}

// --- the input window ----------------------------------------------------------

TEST_F(WidgetTest, GetWindowGeometry) {
  struct Case {
    std::string title;
    int length;
    InputWindowLayout want;
  };
  // 25 x 80: a 40-character value under "Procura"; a 32-character title over 10.
  std::vector<Case> cases = {
      {"Procura", 40, {11, 19, 13, 61, 12, 20, 40}},
      {std::string(32, 'T'), 10, {11, 34, 13, 68, 12, 42, 10}},
  };
  // For "Procura" and 40 characters, the window spans columns 19 to 61 with the input at column 20
  // and all 40 visible. A 32-character title over a 10-character value widens the window to
  // columns 34 to 68, with the input starting at column 42.
  for (const Case& c : cases) {
    // The value's length, not its content, sizes the input field.
    InputWindowLayout l = inputWindowLayout(Args{Value(c.title), Value(std::string(static_cast<size_t>(c.length), ' '))});
    EXPECT_EQ(l.top, c.want.top) << c.title;
    EXPECT_EQ(l.left, c.want.left) << c.title;
    EXPECT_EQ(l.bottom, c.want.bottom) << c.title;
    EXPECT_EQ(l.right, c.want.right) << c.title;
    EXPECT_EQ(l.inputRow, c.want.inputRow) << c.title;
    EXPECT_EQ(l.inputCol, c.want.inputCol) << c.title;
    EXPECT_EQ(l.visible, c.want.visible) << c.title;
  }
}

TEST_F(WidgetTest, GetWindowDrawsEditsInUpperCaseAndGivesTheScreenBack) {
  std::string before = h->text();
  std::string top, bottom, title;
  int cursorRow = -1, cursorCol = -1;
  // The probe runs while the window is open and before any typing. It records both borders and
  // where the cursor waits.
  h->probe([&] {
     top = shown(11, 19, 43);
     bottom = shown(13, 19, 43);
     cursorRow = h->cursorRow();
     cursorCol = h->cursorCol();
   }).typeText("nota").type({key::Enter});
  // Lower-case typing comes back upper-case, and the screen under the window is restored
  // afterwards.
  Value v = GET_WINDOW(Args{Value("Procura"), Value(std::string(40, ' '))});
  EXPECT_EQ(v.string(), "NOTA");
  EXPECT_EQ(top.front(), '\xda');
  EXPECT_NE(top.find("Procura"), std::string::npos);
  EXPECT_EQ(top.back(), '\xbf');
  EXPECT_EQ(bottom.front(), '\xc0');
  EXPECT_EQ(bottom.back(), '\xd9');
  EXPECT_EQ(cursorRow, 12);
  EXPECT_EQ(cursorCol, 20);
  EXPECT_EQ(h->text(), before);
}

TEST_F(WidgetTest, GetWindowKeepsTheUserInAnEmptyFieldWhenEmptyIsNotAllowed) {
  // The ninth argument false forbids an empty answer. The first Enter on the blank field is
  // refused, and the user stays in it until "x" is typed.
  h->type({key::Enter}).typeText("x").type({key::Enter});
  Value v = GET_WINDOW(Args{Value("Nome"), Value(std::string(10, ' ')), {}, {}, {}, {}, {}, {}, Value::logical(false)});
  EXPECT_EQ(v.string(), "X");
}

TEST_F(WidgetTest, GetWindowWithHistoryKeepsWhatWasTyped) {
  stored["COOKIE1.SYS|U|XVARIAVEL1"] = "ANTIGA";
  h->typeText("rua").type({key::Enter});
  // The tenth argument turns on history. The answer becomes entry 1 of XVARIAVEL under COOKIE1.SYS
  // for the user, and the old entry 1 moves to entry 2.
  Value v = GET_WINDOW(Args{Value("Rua"), Value(std::string(10, ' ')), {}, {}, {}, {}, {}, {}, {}, Value::logical(true)});
  EXPECT_EQ(v.string(), "RUA");
  EXPECT_EQ(stored["COOKIE1.SYS|U|XVARIAVEL1"], "RUA");
  EXPECT_EQ(stored["COOKIE1.SYS|U|XVARIAVEL2"], "ANTIGA");
}

// --- masked entry ----------------------------------------------------------------

TEST_F(WidgetTest, GetSecretKeepsTheTypedTextAndShowsAsterisks) {
  std::string initial = "abc" + std::string(12, ' ');
  std::string first, during;
  // Before typing, one asterisk shows per character of the initial value. Typing "xy", Backspace
  // and "z" replaces the initial text rather than editing it. The result is "xz" padded to the
  // original 15 characters and shown as "**".
  h->probe([&] { first = shown(5, 10, 15); })
      .typeText("xy")
      .type({key::Backspace})
      .typeText("z")
      .probe([&] { during = shown(5, 10, 15); })
      .type({key::Enter});
  Value v = GETSECRET(Args{Value(initial), Value(5), Value(10)});
  EXPECT_EQ(first, "***" + std::string(12, ' '));
  EXPECT_EQ(during, "**" + std::string(13, ' '));
  EXPECT_EQ(v.string(), "xz" + std::string(13, ' '));
}

TEST_F(WidgetTest, GetSecretLeftWithEscGivesTheMask) {
  h->typeText("abc").type({key::Esc});
  // Esc gives back the initial value masked with its spaces kept, not the typed text. The fifth
  // argument is a prompt drawn at row 5, column 10.
  Value v = GETSECRET(Args{Value("pw  "), Value(5), Value(10), {}, Value("Senha:")});
  EXPECT_EQ(v.string(), "**  ");
  EXPECT_EQ(lastKey(), key::Esc);
  EXPECT_EQ(shown(5, 10, 6), "Senha:");
}

// --- the drop-down list ------------------------------------------------------------

class DropDownTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Five options and the stored code "03": the drop-down field GTIPO shows the option with that
    // number.
    rt::publicVar("ATIPO", options({"Um", "Dois", "Tres", "Quatro", "Cinco"}));
    rt::publicVar("CTIPO", Value("03"));
    rt::publicVar("GTIPO", Value(std::string(6, ' ')));
    rt::publicVar("CNOME", Value(std::string(5, ' ')));
    rt::publicVar("CANTES", Value(std::string(3, ' ')));
  }
  // A form: the coded field with LIST_BOX as its entry condition, then a text field.
  void form(Value listArgs = Value::array()) {
    // listArgs is captured by value. Called with no arguments, LIST_BOX reads ATIPO and CTIPO and
    // writes the chosen code to CTIPO and its text to GTIPO, as the tests below check.
    Value when = makeBlock([listArgs](Args&) { return rt::callRoutine("LIST_BOX", Args(listArgs.items())); });
    addGet(5, 10, "GTIPO", "", {}, when);
    addGet(6, 10, "CNOME");
  }
};

TEST_F(DropDownTest, ShowsTheCurrentOptionAndEnterMovesTheFormOn) {
  std::string field;
  form();
  h->probe([&] { field = shown(5, 10, 8); }).type({key::Enter}).typeText("ab").type({key::Enter});
  READ();
  // The field shows the option text in seven cells, followed by a marker character.
  EXPECT_EQ(field, std::string("Tres   ") + "\x1f");
  EXPECT_EQ(rt::getVar("GTIPO").string(), "Tres");
  EXPECT_EQ(rt::getVar("CTIPO").string(), "03");
  // CULT_TECLA keeps the key that left the list, here Enter, and the form moved on to CNOME.
  EXPECT_EQ(rt::getVar("CULT_TECLA").integer(), key::Enter);
  EXPECT_EQ(rt::getVar("CNOME").string(), "ab   ");  // the form went on to the next field
}

TEST_F(DropDownTest, TheDecidingKeyMovesTheFormOnItsWay) {
  struct Case {
    int key;
    const char* typedInto;  // the field the next typing reaches
  };
  for (Case c : {Case{key::Up, "CANTES"}, Case{key::Down, "CNOME"}, Case{key::Enter, "CNOME"},
                 Case{key::Esc, "CNOME"}}) {
    rt::assignVar("CANTES", Value(std::string(3, ' ')));
    rt::assignVar("CNOME", Value(std::string(5, ' ')));
    Value when = makeBlock([](Args&) { return rt::callRoutine("LIST_BOX"); });
    Value form = Value::array({fieldForVariable(4, 10, "CANTES"), fieldForVariable(5, 10, "GTIPO", "", "", when),
                               fieldForVariable(6, 10, "CNOME")});
    // The form starts at its second field, GTIPO. The deciding key moves the form, "z" lands in
    // whichever field is then current, and Ctrl-W ends the form. Up goes back to CANTES; Down,
    // Enter and Esc go on to CNOME.
    h->type({c.key}).typeText("z").type({key::CtrlW});
    readForm(form, 2);
    EXPECT_EQ(rt::getVar(c.typedInto).string().substr(0, 1), "z") << c.key;
  }
}

TEST_F(DropDownTest, ChoosingFromTheListStoresCodeAndTextAndMovesOn) {
  form();
  // Alt-Down opens the list at "Tres", Down moves to "Quatro" and Enter chooses it. The code is
  // stored as two digits, "04".
  h->type({key::AltDown, key::Down, key::Enter}).typeText("cd").type({key::Enter});
  EXPECT_TRUE(READ());
  EXPECT_EQ(rt::getVar("CTIPO").string(), "04");
  EXPECT_EQ(rt::getVar("GTIPO").string(), "Quatro");
  EXPECT_EQ(rt::getVar("CNOME").string(), "cd   ");
}

TEST_F(DropDownTest, AClickOnTheFieldOpensTheList) {
  form();
  bool listOpen = false;
  // A click inside the field at row 5, column 12 opens the list of five. Up from "Tres" chooses
  // "Dois", and Esc then ends the form.
  h->mouse(key::LeftDown, 5, 12)
      .probe([&] { listOpen = runningList().count == 5; })
      .type({key::Up, key::Enter, key::Esc});
  READ();
  EXPECT_TRUE(listOpen);
  EXPECT_EQ(rt::getVar("CTIPO").string(), "02");
  EXPECT_EQ(rt::getVar("GTIPO").string(), "Dois");
}

TEST_F(DropDownTest, AnEmptyCodeOpensTheListAtOnceAndTwelveStoresTwelve) {
  Value many = Value::array();
  for (int i = 1; i <= 14; ++i) many.push(Value("Opcao " + std::to_string(i)));
  rt::assignVar("ATIPO", many);
  rt::assignVar("CTIPO", Value("  "));
  form();
  // A blank code opens the list at once on the first option. Eleven Downs reach option 12, which
  // is stored as "12" together with its text.
  std::vector<int> keys(11, key::Down);
  keys.push_back(key::Enter);
  h->type(keys).type({key::Esc});
  READ();
  EXPECT_EQ(rt::getVar("CTIPO").string(), "12");
  EXPECT_EQ(rt::getVar("GTIPO").string(), "Opcao 12");
}

TEST_F(DropDownTest, DisabledOptionsAreLeftOutAndTheCodeKeepsItsFullListNumber) {
  rt::assignVar("ATIPO", options({"Um", "Dois", "Tres"}));
  Value flags = Value::array({Value::logical(true), Value::logical(false), Value::logical(true)});
  std::vector<std::string> listed;
  // The fifth argument holds one enabled flag per option, and "Dois" is off.
  form(Value::array({Value(), Value(), Value(), Value(), flags}));
  h->type({key::AltDown})
      .probe([&] {
        for (int r = 6; r <= 7; ++r) listed.push_back(shown(r, 10, 4));
        listed.push_back(std::to_string(runningList().current));
      })
      .type({key::Enter, key::Esc});
  READ();
  // The list shows only "Um" and "Tres", with "Tres" at position 2 of the shown list. Its stored
  // code is still 3, its number in ATIPO.
  EXPECT_EQ(listed, (std::vector<std::string>{"Um  ", "Tres", "2"}));
  EXPECT_EQ(rt::getVar("CTIPO").string(), "03");
  EXPECT_EQ(rt::getVar("GTIPO").string(), "Tres");
}

TEST_F(DropDownTest, NoEnabledOptionSkipsTheField) {
  Value flags = Value::array({Value::logical(false), Value::logical(false), Value::logical(false),
                              Value::logical(false), Value::logical(false)});
  // With every option off, LIST_BOX returns false, which as an entry condition makes the form skip
  // the field.
  EXPECT_FALSE(LIST_BOX(Args{Value(), Value(), Value(), Value(), flags}).log());
}

TEST_F(DropDownTest, AListNearTheBottomMovesUp) {
  rt::assignVar("ATIPO", options({"a", "b", "c", "d", "e", "f", "g", "h"}));
  rt::assignVar("CTIPO", Value(""));
  int top = -1, bottom = -1;
  h->probe([&] {
     ListState s = runningList();
     top = s.top - 1;
     bottom = s.bottom + 1;
   }).type({key::Esc});
  // Opened at row 22, the list of eight moves up: its box spans rows 18 to 24.
  LIST_BOX(Args{rt::getVar("ATIPO"), Value(22), Value(10)});
  EXPECT_EQ(top, 18);
  EXPECT_EQ(bottom, 24);
}

TEST_F(DropDownTest, SearchTextGrowsWithinTwoSeconds) {
  Value many = Value::array();
  for (const char* t : {"Bola", "Cesto", "Mesa", "Mala", "Rato", "Sapo", "Tatu", "Uva", "Vaca", "Xale", "Zebu"})
    many.push(Value(t));
  rt::assignVar("ATIPO", many);
  rt::assignVar("CTIPO", Value(""));
  int together = 0, alone = 0;
  // The second letter comes one second after the first, so "M" and "A" are searched together and
  // land on "Mala", position 4.
  h->typeText("m").typeText("a", 1000).probe([&] { together = runningList().current; }).type({key::Esc});
  LIST_BOX(Args{many});
  // Three seconds apart, "A" starts a new search on its own.
  h->typeText("m").typeText("a", 3000).probe([&] { alone = runningList().current; }).type({key::Esc});
  LIST_BOX(Args{many});
  EXPECT_EQ(together, 4);  // "Mala": "MA" together ("M" alone stood on "Mesa")
  EXPECT_EQ(alone, 1);     // "Bola": the first holding "A"
}

// --- radio buttons and check boxes ---------------------------------------------------

TEST_F(WidgetTest, RadioButtonWithoutWrapEndsOnUpAtTheFirst) {
  Value labels = options({"Sim", "Nao", "Talvez"});
  h->type({key::Down, key::Space, key::Up, key::Up, key::Up});
  // The sixth argument false turns off wrap. Down and Space select "Nao", and Up on the first
  // option ends the widget with the selection, 2. The labels array is changed in place to mark hot
  // letters, and NIDENT gets the result.
  Value v = RADIO_BUTTON(Args{Value(5), Value(10), labels, Value("V"), Value(1), Value::logical(false)});
  EXPECT_EQ(v.integer(), 2);
  EXPECT_EQ(labels.at(0).string(), "&Sim");
  EXPECT_EQ(shown(6, 10, 7), "(\x07) Nao");
  EXPECT_EQ(rt::getVar("NIDENT").integer(), 2);
}

TEST_F(WidgetTest, RadioButtonHotLetterSelectsAndEnterConfirms) {
  Value labels = options({"&Alfa", "&Beta", "&Gama"});
  // Typing the hot letter "g" moves to "Gama", and Enter confirms 3. The ampersand is not drawn on
  // the screen.
  h->typeText("g").type({key::Enter});
  Value v = RADIO_BUTTON(Args{Value(5), Value(10), labels, Value("H")});
  EXPECT_EQ(v.integer(), 3);
  EXPECT_EQ(shown(5, 10, 9), "( ) Alfa ");
}

// Builds the option pairs that CHECK_BOX takes: a label and its on/off flag.
Value checkOptions(std::initializer_list<std::pair<const char*, bool>> items) {
  Value a = Value::array();
  for (auto& [label, on] : items) a.push(Value::array({Value(label), Value::logical(on)}));
  return a;
}

TEST_F(WidgetTest, CheckBoxMaskAndMasksBothWays) {
  Value opts = checkOptions({{"Um", true}, {"Dois", true}, {"Tres", true}});
  h->type({key::Esc});
  CHECK_BOX(Args{Value(5), Value(10), opts});
  // NGRAVA sums one bit per checked option: 1 + 2 + 4 = 7 for all three.
  EXPECT_EQ(rt::getVar("NGRAVA").integer(), 7);
  EXPECT_EQ(shown(6, 10, 8), "[X] Dois");
  // SETAOPCOES sets the flags from a mask: 5 is 1 + 4, so the first and third options are on and
  // the second is off.
  SETAOPCOES(opts, Value(5));
  EXPECT_TRUE(opts.at(0).at(1).log());
  EXPECT_FALSE(opts.at(1).at(1).log());
  EXPECT_TRUE(opts.at(2).at(1).log());
  // SETAVALOP turns the flags back into 5, and CHECK_BOXLIST joins the labels of the checked
  // options.
  EXPECT_EQ(SETAVALOP(opts), 5);
  EXPECT_EQ(CHECK_BOXLIST(opts), "Um, Tres");
}

TEST_F(WidgetTest, CheckBoxStatesAreRememberedPerUserAndRoutine) {
  {
    KOR_ROUTINE("RELATORIO");
    Value opts = checkOptions({{"Com Totais", false}, {"Resumo", false}});
    h->type({key::Space, key::Down, key::Down, key::Tab});
    // The eighth argument true remembers states per user under the empty file name. Each key is
    // the routine name plus the label upper-cased without spaces, for example "RELATORIO" +
    // "COMTOTAIS". Space checks "Com Totais" and Tab leaves, which saves ".T." and ".F.".
    CHECK_BOX(Args{Value(5), Value(10), opts, {}, {}, {}, {}, Value::logical(true)});
  }
  EXPECT_EQ(stored["|U|RELATORIOCOMTOTAIS"], ".T.");
  EXPECT_EQ(stored["|U|RELATORIORESUMO"], ".F.");
  {
    KOR_ROUTINE("RELATORIO");
    Value opts = checkOptions({{"Com Totais", false}, {"Resumo", false}});
    h->type({key::Esc});
    CHECK_BOX(Args{Value(5), Value(10), opts, {}, {}, {}, {}, Value::logical(true)});
    // The remembered states replace the false flags passed in, so NGRAVA is 1.
    EXPECT_TRUE(opts.at(0).at(1).log());
    EXPECT_EQ(rt::getVar("NGRAVA").integer(), 1);
  }
  // Leaving at an end without wrap does not save.
  {
    KOR_ROUTINE("RELATORIO");
    Value opts = checkOptions({{"Com Totais", false}, {"Resumo", false}});
    h->type({key::Space, key::Up});
    // Space unchecks the loaded "Com Totais". Up on the first option, with wrap off (fifth
    // argument false), then leaves, and the store still holds ".T.".
    CHECK_BOX(Args{Value(5), Value(10), opts, {}, Value::logical(false), {}, {}, Value::logical(true)});
  }
  EXPECT_EQ(stored["|U|RELATORIOCOMTOTAIS"], ".T.");
}

TEST_F(WidgetTest, CheckListTogglesWithSpaceAndLeavesWithTab) {
  Value opts = Value::array({Value::array({Value("Um"), Value::logical(false), Value("primeiro")}),
                             Value::array({Value("Dois"), Value::logical(true)})});
  std::string screenBefore = h->text();
  // Space checks "Um", Down and Space uncheck "Dois", and Tab leaves. The list's window is gone
  // afterwards.
  h->type({key::Space, key::Down, key::Space, key::Tab});
  CHECK_BOX2(Args{opts, Value("Opcoes")});
  EXPECT_TRUE(opts.at(0).at(1).log());
  EXPECT_FALSE(opts.at(1).at(1).log());
  EXPECT_EQ(h->text(), screenBefore);
}

// --- option texts -----------------------------------------------------------------------

TEST_F(WidgetTest, RetElemCases) {
  Value texts = options({"Um  ", "Dois", "Tres"});
  Value rows = Value::array({Value::array({Value("A"), Value(10)}), Value::array({Value("B"), Value(20)})});
  struct Case {
    Value list, code, element, trim;
    std::string want;
  };
  std::vector<Case> cases = {
      {texts, Value(1), {}, {}, "Um  "},
      {texts, Value(1), {}, Value::logical(true), "Um"},
      {texts, Value("02"), {}, {}, "Dois"},
      {texts, Value(9), {}, {}, "    "},
      {texts, Value(0), {}, Value::logical(true), ""},
      {texts, Value::array({Value(3), Value(9), Value(1)}), {}, {}, "Tres, Um"},
      {rows, Value(2), Value(1), {}, "B"},
      {Value::array(), Value(1), {}, {}, ""},
  };
  // A code may be a number or two-digit text. An out-of-range code gives blanks as wide as these
  // entries, and code 0 with trim gives empty. An array of codes joins the texts of the valid ones
  // and skips 9. A third argument picks a column from rows, and an empty list gives empty.
  for (const Case& c : cases) EXPECT_EQ(RETELEM(c.list, c.code, c.element, c.trim).string(), c.want);
  EXPECT_EQ(RETELEM(rows, Value(2), Value(2)).integer(), 20);
  // An out-of-range code on a numeric column gives 0.
  EXPECT_EQ(RETELEM(rows, Value(7), Value(2)).integer(), 0);
  // "d" finds "Dois" at 2. With no match, as for "x", the result is 1.
  EXPECT_EQ(ELEM_ACH(texts, Value("d")), 2);
  EXPECT_EQ(ELEM_ACH(texts, Value("x")), 1);
}

// --- the field history -------------------------------------------------------------------

TEST_F(WidgetTest, HistoryPutsANewValueFirstAndKeepsTheSize) {
  // Ten remembered cities, numbered 1 to 10 under the CCIDADE key of COOKIE1.SYS for the user.
  for (int i = 1; i <= 10; ++i) stored["COOKIE1.SYS|U|CCIDADE" + std::to_string(i)] = "cidade" + std::to_string(i);
  rt::publicVar("CCIDADE", Value(std::string(10, ' ')));
  rt::publicVar("CNOME", Value(std::string(5, ' ')));
  // LOCKUPMEMO as the entry condition ties the history to CCIDADE. Its result is wrapped as a
  // logical for the block.
  addGet(5, 10, "CCIDADE", "", {}, makeBlock([](Args&) { return Value::logical(LOCKUPMEMO(Args{})); }));
  addGet(6, 10, "CNOME");
  h->typeText("nova").type({key::Enter}).typeText("x").type({key::Enter});
  READ();
  EXPECT_EQ(rt::getVar("CCIDADE").string(), "nova      ");
  EXPECT_EQ(rt::getVar("CNOME").string(), "x    ");
  // The new value becomes entry 1, trimmed, while the variable keeps its padding. Each older entry
  // moves one number down, so cidade10 becomes entry 11.
  EXPECT_EQ(stored["COOKIE1.SYS|U|CCIDADE1"], "nova");
  EXPECT_EQ(stored["COOKIE1.SYS|U|CCIDADE2"], "cidade1");
  EXPECT_EQ(stored["COOKIE1.SYS|U|CCIDADE11"], "cidade10");
}

TEST_F(WidgetTest, HistoryDropDownChoosesAndDeletesEntries) {
  stored["COOKIE1.SYS|U|CCIDADE1"] = "Recife";
  stored["COOKIE1.SYS|U|CCIDADE2"] = "Natal";
  stored["COOKIE1.SYS|U|CCIDADE3"] = "Belem";
  rt::publicVar("CCIDADE", Value(std::string(10, ' ')));
  addGet(5, 10, "CCIDADE", "", {}, makeBlock([](Args&) { return Value::logical(LOCKUPMEMO(Args{})); }));
  std::string box;
  // Alt-Down opens the history under the field. Ctrl-Del deletes "Recife", Down moves from "Natal"
  // to "Belem", the first Enter chooses it and the second leaves the field.
  h->type({key::AltDown})
      .probe([&] { box = shown(6, 10, 8); })
      .type({key::CtrlDel, key::Down, key::Enter, key::Enter});
  READ();
  // The probe sees the first entry between two vertical border characters.
  EXPECT_EQ(box, "\xb3Recife\xb3");
  EXPECT_EQ(rt::getVar("CCIDADE").string(), "Belem     ");
  // The remaining entries are renumbered from 1, and the freed last number is removed from the
  // store.
  EXPECT_EQ(stored["COOKIE1.SYS|U|CCIDADE1"], "Natal");
  EXPECT_EQ(stored["COOKIE1.SYS|U|CCIDADE2"], "Belem");
  EXPECT_EQ(stored.count("COOKIE1.SYS|U|CCIDADE3"), 0u);
}

// --- a screen made smaller while a widget is open ---------------------------------------

TEST_F(WidgetTest, AScreenMadeSmallerWhileAWidgetIsOpenDoesNotStopIt) {
  struct Case {
    const char* name;
    std::function<Value()> run;
    std::vector<int> keys;
  };
  Value many = Value::array();
  for (int i = 1; i <= 30; ++i) many.push(Value("Opcao " + std::to_string(i)));
  // Each case opens its widget at a position or with a list length that fits the full screen but
  // not the smaller mode set below.
  std::vector<Case> cases = {
      {"LIST_BOX", [&] { return LIST_BOX(Args{many, Value(22), Value(70)}); }, {key::PgDn, key::End, key::Enter}},
      {"GET_WINDOW", [] { return GET_WINDOW(Args{Value("Procura"), Value(std::string(70, ' '))}); },
       {'a', key::End, key::Enter}},
      {"CHECK_BOX2", [&] {
         Value opts = Value::array();
         for (int i = 1; i <= 30; ++i) opts.push(Value::array({Value("Item " + std::to_string(i)), Value::logical(false)}));
         return Value::logical(CHECK_BOX2(Args{opts, Value("Itens"), Value(2), Value(50)}));
       }, {key::End, key::Space, key::Tab}},
      {"RADIO_BUTTON", [] { return RADIO_BUTTON(Args{Value(23), Value(70), Value::array({Value("Um"), Value("Dois")})}); },
       {key::Down, key::Enter}},
  };
  for (const Case& c : cases) {
    // A fresh console and headless screen for each case, so each starts from the default mode and
    // h points at the new screen.
    resetConsole();
    h = &installHeadless();
    // The probe shrinks the screen to 20 x 60 once the widget is open, before any of its keys
    // arrive. The widget must finish without throwing, return a value and leave the new size in
    // place.
    h->probe([] { setMode(20, 60); }).type(c.keys);
    Value v;
    ASSERT_NO_THROW(v = c.run()) << c.name;
    EXPECT_FALSE(v.isNil()) << c.name;
    EXPECT_EQ(maxRow(), 19) << c.name;
  }
}

// --- the file list ----------------------------------------------------------------------

TEST_F(WidgetTest, FileListMarksFilesAndGivesTheirWholeNames) {
  // The folder name is unique to this process. The files are removed before the assertions run, so
  // a failed check leaves nothing behind.
  std::string folder = plat::tempDir() + "/kor_listarq_" + std::to_string(plat::processId());
  ASSERT_EQ(plat::makeDirs(folder), 0);
  const char* names[] = {"b.txt", "a.txt", "um_nome_bem_comprido.txt", "c.dat"};
  // Four files of 1500 bytes each, and only the three ending in .txt match the mask.
  for (const char* n : names) ASSERT_EQ(plat::writeWholeFile(folder + "/" + n, std::string(1500, 'x')), 0);
  std::string firstLine, total, header;
  h->probe([&] {
     // The first row shows "a.txt", even though "b.txt" was written first.
     firstLine = shown(6, 11, 14);
     header = shown(4, 12, 7);
   })
      .type({key::Space, key::Down, key::Down, key::Enter})
      .probe([&] { total = shown(20, 15, 33); })
      .type({key::Up, key::Up, key::Up, key::Esc});
  // Space marks "a.txt", and after two Downs Enter marks the long name. That is 2 × 1500 = 3000
  // bytes, shown as "3.000". Esc then returns the two whole names in list order, and NSELEC keeps
  // the byte total.
  Value files = LISTARQ(Value(folder + "/*.txt"), Value::logical(false));
  for (const char* n : names) plat::removeFile(folder + "/" + n);
  plat::removeDir(folder);
  EXPECT_EQ(header, "Arquivo");
  EXPECT_EQ(firstLine, " a.txt        ");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at(0).string(), "a.txt");
  EXPECT_EQ(files.at(1).string(), "um_nome_bem_comprido.txt");
  EXPECT_EQ(total, "Bytes Selecionados " + std::string(9, ' ') + "3.000");
  EXPECT_EQ(rt::getVar("NSELEC").integer(), 3000);
}

// --- helpers ----------------------------------------------------------------------------------

TEST_F(WidgetTest, TrocaCorRecolorsOnlyTheOldColourAndItsResultUndoesIt) {
  writeAt(2, 2, "abc", 0x07);
  writeAt(2, 5, "def", 0x1F);
  // The region is row 2, columns 2 to 7, and only cells in W/N turn R/W. So "abc" changes, "def"
  // in W+/B stays, and columns 0 and 1, outside the region, stay W/N.
  Value undo = TROCACOR(Args{Value("W/N"), Value("R/W"), Value(2), Value(2), Value(2), Value(7)});
  EXPECT_EQ(h->rowColors(2), "W/N*2 R/W*3 W+/B*3 W/N*72");
  EXPECT_EQ(shown(2, 2, 6), "abcdef");
  // The returned value, passed back on its own, restores the cells it changed.
  TROCACOR(Args{undo});
  EXPECT_EQ(h->rowColors(2), "W/N*5 W+/B*3 W/N*72");
}

TEST_F(WidgetTest, DbgExpSwallowsErrors) {
  // DBGEXP evaluates a text expression. A syntax error or an unknown routine gives nil instead of
  // raising an error.
  EXPECT_EQ(DBGEXP(Value("1 + 2")).integer(), 3);
  EXPECT_TRUE(DBGEXP(Value("1 +* ")).isNil());
  EXPECT_TRUE(DBGEXP(Value("ROTINA_QUE_NAO_EXISTE()")).isNil());
}

TEST_F(WidgetTest, ShowGetRedrawsMatchingFields) {
  rt::publicVar("CNOME", Value("ana  "));
  rt::publicVar("CCIDADE", Value("rio  "));
  addGet(5, 10, "CNOME", "@!");
  addGet(6, 10, "CCIDADE");
  rt::assignVar("CNOME", Value("bia  "));
  rt::assignVar("CCIDADE", Value("sp   "));
  // "*NOM" matches CNOME but not CCIDADE. Only CNOME is redrawn with its new value, upper-cased by
  // the "@!" picture, and CCIDADE still shows "rio".
  SHOWGET(Value("*NOM"));
  EXPECT_EQ(shown(5, 10, 5), "BIA  ");
  EXPECT_EQ(shown(6, 10, 5), "rio  ");
}

TEST_F(WidgetTest, GetVbEditsTheChosenVariable) {
  rt::publicVar("NQTDE", Value(5));
  rt::publicVar("CNOME", Value("ana  "));
  // Each item is a label, a variable name and that variable's picture.
  Value items = Value::array({Value::array({Value("Qtde: "), Value("NQTDE"), Value("999")}),
                              Value::array({Value("Nome: "), Value("CNOME"), Value("@!")})});
  // Down picks the second item and Enter edits it. "bia" and Enter store the value, and Esc leaves
  // the list.
  h->type({key::Down, key::Enter}).typeText("bia").type({key::Enter, key::Esc});
  GETVB(Args{Value(3), Value(3), {}, items});
  EXPECT_EQ(rt::getVar("CNOME").string(), "BIA  ");
  // GET_ACTUAL keeps the name of the variable edited last.
  EXPECT_EQ(rt::getVar("GET_ACTUAL").string(), "CNOME");
}

}  // namespace
}  // namespace kor::con::test
