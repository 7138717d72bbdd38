// Progress bars as the user sees them: the window at row 9, column 19, the
// caption and bar, the window title, and the screen given back.
#include "expr/expr.h"
#include "values/routines.h"
#include "console/progress.h"

#include "console/boxes.h"
#include "console/routines.h"
#include "console/tests/expected.h"
#include "console/tests/fixture.h"

namespace kor::con::test {
namespace {

// Concatenates s n times, so n of zero or less gives an empty string. The tests pass single-cell
// pieces such as "─"_cp, so n is also the number of screen cells drawn.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Puts text on a border run that is width cells long. The text is cut to width, and the spare
// cells are split with any odd one on the right. "Lendo  0%" has 9 characters, so pad is 30 and 15
// lines go on each side; a 10-character caption gives pad 29, split 14 left and 15 right. t.size()
// counts bytes, so it matches cells only for single-byte text.
std::string centred(std::string_view text, int width = 39) {
  std::string t(text.substr(0, static_cast<size_t>(width)));
  int pad = width - static_cast<int>(t.size());
  return repeat("─"_cp, pad / 2) + t + repeat("─"_cp, pad - pad / 2);
}

class ProgressTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Installs the modules the bar relies on, then an empty table probe, so no table supplies a
    // total unless a test sets one.
    rt::installModules({&values::module(), &expr::module(), &module()});
    setTableProbe({});
    // The remaining-time estimate of the values library, seen from here.
    rt::replaceRoutine("TEMPOEST", [](Args& a) {
      // The estimate depends only on the second argument: above zero it is "1 Minuto", otherwise
      // it is empty. This keeps the expected screens independent of the clock.
      return Value(a[1].num() > 0 ? std::string("1 Minuto") : std::string());
    });
    // Fills the screen with a pattern, so a bar that leaves any cell behind, or gives back the
    // wrong one, shows up in the saveScreen comparisons.
    patternScreen();
  }
  void TearDown() override {
    // Clears the probe again, because a probe may capture a test's locals by reference
    // (CountingFromTheTable captures recno) and must not be called after that test ends.
    setTableProbe({});
    ConsoleTest::TearDown();
  }

  // The expected window of a bar at row 9, column 19.
  ExpectedScreen barScreen(std::string_view caption, int cells, std::string_view bottom = {}) {
    ExpectedScreen want(*h);
    // The window spans rows 9 to 11 and columns 19 to 60 in 0x70, with a shadow. The caption sits
    // on the top border and the bar on the middle row.
    want.window(9, 19, 11, 60, 0x70);
    want.shadow(9, 19, 11, 60);
    want.text(9, 20, centred(caption), 0x70);
    want.text(10, 20, repeat("░"_cp, 40), 0x70);
    // Done cells are drawn in 0x07 from the left over the 40-cell track. Callers pass percent × 40
    // / 100 truncated, so 37% gives 14 cells and 50% gives 20.
    want.text(10, 20, repeat("█"_cp, cells), 0x07);
    // The bottom border carries text only when the bar shows a remaining-time line.
    if (!bottom.empty()) want.text(11, 20, centred(bottom), 0x70);
    return want;
  }
};

TEST_F(ProgressTest, DefaultsOfANewBar) {
  setTitle("Meu sistema");
  Value bar = TPROGBAR();
  ObjectRep* o = bar.objectRep();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->cls->name, "TPROGBAR");
  const char* names[] = {"TOTAL", "CONTADOR", "INICIADO", "VISIVEL", "MENSAGEM", "LINHA", "COLUNA", "PERCENTUAL",
                         "CPERCENTUAL", "PERCENTUALANT", "MSGANTERIOR", "TEMPORESTANTE", "CANCELAR", "ALIAS",
                         "LWINTITULO", "TITULOJANELA", "LSOMBRA"};
  // The fields and their order are checked exactly, so adding, removing or moving a field of
  // TPROGBAR fails here.
  ASSERT_EQ(o->fields.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(o->fields[i].first, names[i]);
  EXPECT_EQ(o->field("TOTAL")->integer(), 100);
  EXPECT_EQ(o->field("LINHA")->integer(), 9);
  EXPECT_EQ(o->field("COLUNA")->integer(), 19);
  EXPECT_EQ(o->field("MENSAGEM")->str(), "Processando, aguarde...");
  EXPECT_EQ(o->field("CPERCENTUAL")->str(), "0");
  EXPECT_EQ(o->field("TITULOJANELA")->str(), "Meu sistema");
  EXPECT_TRUE(o->field("LWINTITULO")->log());
  EXPECT_FALSE(o->field("TEMPORESTANTE")->log());
  // Creating a bar draws nothing. The 4000 bytes are the saved 25 x 80 screen at two bytes per
  // cell.
  EXPECT_EQ(saveScreen().size(), 4000u);
  EXPECT_EQ(h->titleText(), "Meu sistema");  // nothing drawn yet
}

TEST_F(ProgressTest, TheUpdateRunSequenceOf200Records) {
  setTitle("Utilitário de atualização"_cp);
  std::string before = saveScreen();
  rt::publicVar("CNCM", Value(""));
  Value caption = makeBlock([](Args&) { return Value("Lendo " + rt::getVar("CNCM").string()); });
  // The caption is a block, so it is evaluated on each step and can read CNCM. The fourth argument
  // turns on the remaining-time line on the bottom border.
  Value bar = TPROGBAR_INIT(TPROGBAR(), Value(200), caption, Value::logical(true));
  EXPECT_EQ(saveScreen(), before);

  // Step 1 of 200 is 0.5%, shown as 0% with no done cells. CNCM is still empty, so "Lendo " is
  // followed directly by the separator space.
  ASSERT_TRUE(TPROGBAR_INCREMENTA(bar, Value(1)));
  // The caption shows the code of the record before: none for the first.
  ExpectedScreen first = barScreen("Lendo  0%", 0, "Tempo restante: 1 Minuto");
  EXPECT_EQ(first.diff(*h), "");
  EXPECT_EQ(h->titleText(), "Utilitário de atualização - 0%"_cp);
  EXPECT_EQ(bar.objectRep()->field("MSGANTERIOR")->str(), "Lendo  0%");

  for (int i = 2; i <= 200; ++i) {
    // CNCM is set to the code of record i-1 before step i. At i = 75 it is "0101" + "1074", and 75
    // of 200 is 37.5%, shown as 37% with 14 cells.
    rt::assignVar("CNCM", Value("0101" + std::to_string(1000 + i - 1)));
    ASSERT_TRUE(TPROGBAR_INCREMENTA(bar, Value(1)));
    if (i == 75) {  // 37 %: 14 cells
      EXPECT_EQ(barScreen("Lendo 01011074 37%", 14, "Tempo restante: 1 Minuto").diff(*h), "");
      EXPECT_EQ(h->titleText(), "Utilitário de atualização - 37%"_cp);
    }
  }
  // Step 200 leaves CNCM at "01011199" and fills all 40 cells.
  EXPECT_EQ(barScreen("Lendo 01011199 100%", 40, "Tempo restante: 1 Minuto").diff(*h), "");
  EXPECT_EQ(h->titleText(), "Utilitário de atualização - 100%"_cp);
  EXPECT_EQ(bar.objectRep()->field("CONTADOR")->integer(), 200);
  EXPECT_EQ(bar.objectRep()->field("PERCENTUAL")->integer(), 100);

  // Closing gives back both the saved cells and the window title without its " - n%" suffix.
  TPROGBAR_CLOSE(bar);
  EXPECT_EQ(saveScreen(), before);
  EXPECT_EQ(h->titleText(), "Utilitário de atualização"_cp);
  // Closing twice gives the same cells back again.
  writeAt(10, 30, "rabisco");
  TPROGBAR_CLOSE(bar);
  EXPECT_EQ(saveScreen(), before);
}

TEST_F(ProgressTest, BeyondTheTotal) {
  Value bar = TPROGBAR_INIT(TPROGBAR(), Value(200), Value("Importando"));
  // 202 of 200 is 101%: the caption shows the value past 100, while the track stops at 40 cells.
  TPROGBAR_INCREMENTA(bar, Value(202));
  EXPECT_EQ(barScreen("Importando 101%", 40).diff(*h), "");
  // At 204 of 200 the caption is replaced by "ERRO > " and the percentage shown is 100.
  TPROGBAR_INCREMENTA(bar, Value(2));
  EXPECT_EQ(barScreen("ERRO >  100%", 40).diff(*h), "");
  TPROGBAR_INCREMENTA(bar, Value(-104));  // the caption stays "ERRO > "
  // Going back to 100 of 200, the percentage and the cells follow the counter again, but the
  // caption does not return.
  EXPECT_EQ(barScreen("ERRO >  50%", 20).diff(*h), "");
  TPROGBAR_CLOSE(bar);
}

TEST_F(ProgressTest, LongCaptionsAreCutAndPlacesAndShadowFollowTheFields) {
  // The fifth and sixth arguments put the window at row 2, column 5. The 50-character caption is
  // cut to the 39 cells starting at column 6.
  Value bar = TPROGBAR_INIT(TPROGBAR(), Value(10), Value(std::string(50, 'c')), {}, Value(2), Value(5));
  // LSOMBRA and LWINTITULO are switched off after init. The next step then draws no shadow and
  // leaves the window title alone, through close as well.
  bar.objectRep()->field("LSOMBRA")->operator=(Value::logical(false));
  bar.objectRep()->field("LWINTITULO")->operator=(Value::logical(false));
  setTitle("fixo");
  TPROGBAR_INCREMENTA(bar, Value(5));
  EXPECT_EQ(h->rowText(2).substr(6, 39), std::string(39, 'c'));
  // The top-right corner lands at column 46, 41 columns right of the window's left column 5.
  EXPECT_EQ(h->cell(2, 46).ch, static_cast<uint8_t>("┐"_cp[0]));
  // Row 5, column 6 is where a shadow would fall below the window, and it still holds the
  // pattern's attribute for row 5.
  EXPECT_EQ(h->cell(5, 6).attr, 0x07 + (5 % 3) * 0x10);  // no shadow
  EXPECT_EQ(h->titleText(), "fixo");
  TPROGBAR_CLOSE(bar);
  EXPECT_EQ(h->titleText(), "fixo");
}

TEST_F(ProgressTest, CancellingWithEsc) {
  // The sixth argument turns on CANCELAR, so each step looks at a waiting key.
  Value bar = TPROGBAR_INIT(TPROGBAR(), Value(10), {}, {}, {}, {}, Value::logical(true));
  // Esc waiting, then "Não": go on.
  pushKey(key::Esc);
  h->type({key::Enter});
  EXPECT_TRUE(TPROGBAR_INCREMENTA(bar));
  // Esc, then "Sim": the step answers false.
  std::string question;
  pushKey(key::Esc);
  // The probe reads rows 10 and 11 while the question is open, before Right and Enter answer it.
  h->probe([&] { question = shownRow(10) + shownRow(11); }).type({key::Right, key::Enter});
  EXPECT_FALSE(TPROGBAR_INCREMENTA(bar));
  EXPECT_NE(question.find("Atenção!"_cp), std::string::npos);
  EXPECT_NE(question.find("Deseja realmente cancelar este procedimento?"), std::string::npos);
  // Any other waiting key is consumed without a question.
  pushKey('x');
  EXPECT_TRUE(TPROGBAR_INCREMENTA(bar));
  EXPECT_EQ(pendingKeys(), 0u);
  // All three steps are counted, including the one answered "Sim".
  EXPECT_EQ(bar.objectRep()->field("CONTADOR")->integer(), 3);
  // Without CANCELAR the keys stay for the caller.
  Value quiet = TPROGBAR_INIT(TPROGBAR(), Value(10));
  pushKey(key::Esc);
  EXPECT_TRUE(TPROGBAR_INCREMENTA(quiet));
  // Without CANCELAR the step leaves Esc in the keyboard buffer.
  EXPECT_EQ(inkey(Wait::none()), key::Esc);
}

TEST_F(ProgressTest, HiddenBarsAndTheLastReference) {
  std::string before = saveScreen();
  {
    Value bar = TPROGBAR_INIT(TPROGBAR(), Value(4));
    TPROGBAR_INCREMENTA(bar, Value(1));
    EXPECT_NE(saveScreen(), before);
    // Hiding the bar through its field and calling SHOW gives the screen back at once.
    bar.objectRep()->field("VISIVEL")->operator=(Value::logical(false));
    TPROGBAR_SHOW(bar);
    EXPECT_EQ(saveScreen(), before);
    bar.objectRep()->field("VISIVEL")->operator=(Value::logical(true));
    // Once the bar is visible again, the next step (2 of 4) redraws the window at 50%.
    TPROGBAR_INCREMENTA(bar, Value(1));
    EXPECT_EQ(barScreen("Processando, aguarde... 50%", 20).diff(*h), "");
  }  // the last reference goes: the bar closes itself
  // The bar was still open when its Value went out of scope, and it restored the screen by itself.
  EXPECT_EQ(saveScreen(), before);
  {
    Value bar = TPROGBAR_INIT(TPROGBAR(), Value(4));
    TPROGBAR_INCREMENTA(bar, Value(1));
    TPROGBAR_CLOSE(bar);
    // This bar was already closed, so releasing its last reference restores nothing again, and
    // text drawn after the close survives.
    writeAt(10, 25, "depois");  // drawn after the bar was closed
  }
  EXPECT_EQ(h->rowText(10).substr(25, 6), "depois");
}

TEST_F(ProgressTest, CountingFromTheTable) {
  double recno = 0;
  TableProbe p;
  p.currentAlias = [] { return std::string("ORIGEM"); };
  p.orderName = [](const std::string&) { return std::string(); };
  // recNo reads recno by reference, so assigning recno later moves the counter. Other aliases get
  // -1.
  p.recNo = [&](const std::string& a) { return a == "ORIGEM" ? recno : -1; };
  p.recCount = [](const std::string&) { return 40.0; };
  p.keyCount = [](const std::string&) { return 30.0; };
  p.keyPosition = [](const std::string&) { return 7.0; };
  setTableProbe(p);
  Value bar = TPROGBAR_INIT(TPROGBAR());
  EXPECT_EQ(bar.objectRep()->field("ALIAS")->str(), "ORIGEM");
  // Without an order the total is the record count, 40. The step takes the counter from the record
  // number, and 10 of 40 is 25%.
  EXPECT_EQ(bar.objectRep()->field("TOTAL")->integer(), 40);
  recno = 10;
  TPROGBAR_INCREMENTA(bar);
  EXPECT_EQ(bar.objectRep()->field("PERCENTUAL")->integer(), 25);
  // With a controlling order: the key position of the key count.
  p.orderName = [](const std::string&) { return std::string("RICLAS"); };
  setTableProbe(p);
  Value ordered = TPROGBAR_INIT(TPROGBAR());
  // With an order the total is the key count, 30. The step takes the key position 7 as the
  // counter, and 7 of 30 is 23.3%, shown as 23.
  EXPECT_EQ(ordered.objectRep()->field("TOTAL")->integer(), 30);
  TPROGBAR_INCREMENTA(ordered);
  EXPECT_EQ(ordered.objectRep()->field("CONTADOR")->integer(), 7);
  EXPECT_EQ(ordered.objectRep()->field("PERCENTUAL")->integer(), 23);
  TPROGBAR_CLOSE(ordered);
  TPROGBAR_CLOSE(bar);
}

TEST_F(ProgressTest, WithoutTotalOrTableTheBarShowsNothingDone) {
  Value bar = TPROGBAR_INIT(TPROGBAR());
  // No total is given and the probe names no alias, so TOTAL stays nil. The step still succeeds
  // and shows 0% with no cells.
  EXPECT_TRUE(bar.objectRep()->field("TOTAL")->isNil());
  EXPECT_TRUE(TPROGBAR_INCREMENTA(bar));
  EXPECT_EQ(barScreen("Processando, aguarde... 0%", 0).diff(*h), "");
  TPROGBAR_CLOSE(bar);
}

TEST_F(ProgressTest, MethodsByNameAndByMessage) {
  // These are the same methods called through the routine table: 2 of 8 is 25%.
  Value bar = rt::callRoutine("TPROGBAR");
  rt::callRoutine("TPROGBAR_INIT", Args{bar, Value(8), Value("Por nome")});
  EXPECT_TRUE(rt::callRoutine("TPROGBAR_INCREMENTA", Args{bar, Value(2)}).log());
  EXPECT_EQ(bar.objectRep()->field("CPERCENTUAL")->str(), "25");
  // The class method receives the object separately from args. A second step of 2 makes 4 of 8,
  // which is 50%.
  const ClassDef::Method* m = bar.objectRep()->cls->method("INCREMENTA");
  ASSERT_NE(m, nullptr);
  Args args{Value(2)};
  EXPECT_TRUE((*m)(bar, args).log());
  EXPECT_EQ(bar.objectRep()->field("CPERCENTUAL")->str(), "50");
  rt::callRoutine("TPROGBAR_CLOSE", Args{bar});
}

TEST_F(ProgressTest, OneCallBarDrawRule) {
  struct Case {
    int current, total;
    bool draws;
  };
  // Each case is one PROGBAR call on a fresh pattern, paired with whether it changes the screen.
  // For example, 7 of 300 and 395 of 400 leave it alone, while 6 of 300, 396 of 400 and 0 of 0
  // draw.
  const Case cases[] = {{7, 300, false}, {6, 300, true},  {3, 300, true},  {15, 600, true},
                        {150, 300, true}, {395, 400, false}, {396, 400, true}, {399, 400, true},
                        {2, 400, true},  {0, 0, true}};
  for (const Case& c : cases) {
    patternScreen();
    std::string before = saveScreen();
    EXPECT_TRUE(PROGBAR(Value(c.current), Value(c.total)));
    EXPECT_EQ(saveScreen() != before, c.draws) << c.current << " of " << c.total;
  }
  patternScreen();
  PROGBAR(Value(6), Value(300));
  // PROGBAR's default caption has a capital A, unlike TPROGBAR's, and 6 of 300 shows 2%.
  EXPECT_EQ(barScreen("Processando, Aguarde...  2%", 0).diff(*h), "");
  patternScreen();
  // Row 3, column 10 puts the caption on row 3 from column 11 and the bar on row 4. 150 of 300
  // fills 20 cells.
  PROGBAR(Value(150), Value(300), Value("Gerando"), Value(3), Value(10));
  EXPECT_EQ(shownRow(3).substr(11, 39), centred("Gerando 50%"));
  EXPECT_EQ(h->rowText(4).substr(11, 20), repeat("█"_cp, 20));
  // A start time: the estimate takes the caption's place when there is none...
  patternScreen();
  // The seventh argument is a start time. With no caption, the estimate and the percentage run
  // together with no space between them.
  PROGBAR(Value(1), Value(1), {}, {}, {}, {}, Value(100));
  EXPECT_EQ(barScreen("Tempo restante: 1 Minuto100%", 40).diff(*h), "");
  // ... or the bottom border under a caption.
  patternScreen();
  PROGBAR(Value(1), Value(1), Value("Lendo"), {}, {}, {}, Value(100));
  EXPECT_EQ(barScreen("Lendo100%", 40, "Tempo restante: 1 Minuto").diff(*h), "");
}

TEST_F(ProgressTest, OneCallBarCancel) {
  pushKey(key::Esc);
  std::string before = saveScreen();
  h->type({key::Enter});  // "Sim"
  // With the sixth argument set, Esc answered "Sim" ends the call with false, and the bar leaves
  // nothing on the screen.
  EXPECT_FALSE(PROGBAR(Value(1), Value(2), {}, {}, {}, Value::logical(true)));
  EXPECT_EQ(saveScreen(), before);
  pushKey(key::Esc);
  h->type({key::Right, key::Enter});  // "Não"
  // Answered "Não", the call returns true and leaves the bar drawn.
  EXPECT_TRUE(PROGBAR(Value(1), Value(2), {}, {}, {}, Value::logical(true)));
  EXPECT_NE(saveScreen(), before);
}

TEST_F(ProgressTest, IndexBuildPercentage) {
  rt::publicVar("NCOMPLETE", Value(49));
  rt::publicVar("NCONTREG", Value(100));
  // Each call adds one to NCOMPLETE and shows it as a share of NCONTREG. Here 50 of 100 is "
  // 50.00%" at row 12, column 40, in 0x70.
  EXPECT_TRUE(NTXPROGRESS());
  EXPECT_EQ(rt::getVar("NCOMPLETE").integer(), 50);
  EXPECT_EQ(h->rowText(12).substr(40, 7), " 50.00%");
  EXPECT_EQ(h->cell(12, 40).attr, 0x70);
  // With NPASSOPROGRESSO at 10, the share is drawn only on multiples of 10: 51 draws nothing, and
  // 60 draws again.
  rt::publicVar("NPASSOPROGRESSO", Value(10));
  writeAt(12, 40, "       ");
  NTXPROGRESS();  // 51 %: not a multiple of 10
  EXPECT_EQ(h->rowText(12).substr(40, 7), "       ");
  rt::publicVar("NCOMPLETE", Value(59));
  NTXPROGRESS();
  EXPECT_EQ(h->rowText(12).substr(40, 7), " 60.00%");
}

}  // namespace
}  // namespace kor::con::test
