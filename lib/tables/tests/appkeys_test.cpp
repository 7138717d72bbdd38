// The interruption key and the lookup key: arming, the pending routine, the
// declined and the confirmed interruption, and the lookup key's binding,
// state and table.
#include "tables/appkeys.h"

#include "console/keys.h"
#include "tables/tests/fixture.h"

namespace kor::tables::testing {
namespace {

// Adds nothing to LayerTest, so each test starts from the shared layer fixture.
class AppKeyTest : public LayerTest {};

// With CROTBREAK naming a routine, the first BREAKSIST call does three things: it binds Alt+C to
// BREAKSIST, runs that routine once and returns its value, and clears CROTBREAK.
TEST_F(AppKeyTest, TheFirstCallArmsAndRunsThePendingRoutineOnce) {
  int ran = 0;
  // The override counts its runs. CROTBREAK names the routine in mixed case, and a single run is
  // expected, so the name still reaches this upper-case override.
  rt::RoutineOverride pending("ROTINAPENDENTE", [&](Args&) {
    ++ran;
    return Value("feito");
  });
  rt::publicVar("CROTBREAK", Value("RotinaPendente"));
  EXPECT_EQ(BREAKSIST().str(), "feito");
  EXPECT_EQ(ran, 1);
  // LSTTBREAK is the armed flag left by the first call.
  EXPECT_TRUE(rt::getVar("LSTTBREAK").log());
  EXPECT_EQ(rt::getVar("CROTBREAK").str(), "");
  EXPECT_EQ(con::keyAction(con::key::alt('C')).str(), "BREAKSIST");
}

// The first call only arms the key. The second call raises the confirmation, which Esc declines;
// it then returns .T. and leaves Alt+C bound.
TEST_F(AppKeyTest, ADeclinedInterruptionReArmsAndGoesOn) {
  BREAKSIST();
  std::string asked;
  // The probe records the screen while the dialog is up, before the scripted Esc is consumed.
  screen->probe([&] { asked = screen->text(); }).type({con::key::Esc});
  EXPECT_TRUE(BREAKSIST(Value("CADASTRO"), Value(12)).log());
  EXPECT_NE(asked.find(" Confirma Interrupçâo do Sistema "_cp), std::string::npos);
  EXPECT_EQ(con::keyAction(con::key::alt('C')).str(), "BREAKSIST");
}

// A confirmed interruption ends the program through a ProgramExit exception carrying code 1, after
// closing every open table.
TEST_F(AppKeyTest, AConfirmedInterruptionClosesTheTablesLogsAndEnds) {
  makeTable("CLIENTES", 3);
  ASSERT_NE(ABREARQ(Value("CLIENTES")), 0);
  BREAKSIST();
  // Enter picks the dialog's default button.
  screen->type({con::key::Enter});  // " Sim "
  int code = -1;
  try {
    // The guard gives BREAKSIST a calling frame named CADASTRO while it runs.
    rt::FrameGuard caller("CADASTRO");
    BREAKSIST(Value("CADASTRO"), Value(12), Value("CNOME"));
  } catch (const rt::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(usedAreas().empty());
  EXPECT_EQ(screen->rowText(0).substr(0, 22), "Sistema Interrompido. ");
  // Both sides are cut to 44 characters so that only the report's leading text is compared.
  EXPECT_EQ(screen->rowText(2).substr(0, 44), std::string("Programa: CADASTRO Linha: 0012 Variável: CNOME"_cp).substr(0, 44));
  // An unreadable log becomes an empty string, so the find below fails instead of the test
  // throwing.
  std::string log = plat::readWholeFile(file("ERRO.LOG")).value_or("");
  EXPECT_NE(log.find("Sistema interrompido "), std::string::npos) << log;
}

TEST_F(AppKeyTest, TheLookupKeyBindsItsRoutineAndTheOffSwitchClosesItsTable) {
  makeTable("PRODUTOS", 2);
  rt::publicVar("APSQGLOBAL", Value::array({Value(1)}));
  // The arguments are a label, three empty arguments, a state value of 3, key code -1, the routine
  // to bind, the table and its alias. The call stores the key in NTECLACONS and the state in
  // NSTTCONS, and opens the table under that alias.
  EXPECT_TRUE(ATIVACONS(Value("F2 consulta"), {}, {}, Value(3), Value(-1), Value("ConsProd"), Value("PRODUTOS"),
                        Value("PROD")));
  EXPECT_EQ(con::keyAction(-1).str(), "ConsProd");
  EXPECT_EQ(rt::getVar("NTECLACONS").integer(), -1);
  EXPECT_EQ(rt::getVar("NSTTCONS").integer(), 3);
  EXPECT_TRUE(rt::getVar("LSTTPESQ").log());
  EXPECT_NE(areaOf("PROD"), 0);

  // Switching off unbinds the key, closes the PROD area and empties APSQGLOBAL.
  EXPECT_TRUE(DESATCONS({}, Value(-1), Value("PROD")));
  EXPECT_TRUE(con::keyAction(-1).isNil());
  EXPECT_EQ(areaOf("PROD"), 0);
  EXPECT_EQ(rt::getVar("APSQGLOBAL").size(), 0u);

  // With an empty routine name no key is bound.
  ATIVACONS({}, {}, {}, {}, {}, Value(""));  // no routine: the key is unbound
  EXPECT_TRUE(con::keyAction(9).isNil());
}

}  // namespace
}  // namespace kor::tables::testing
