// Control files: every type letter, skipped lines, the error line answered
// "Ignorar" and "Abortar", the command file confirmed and cancelled, the
// include file, LERINI's steps, and bad input (long files and lines, odd
// line ends, bytes of any value).
#include "config/ctrlfile.h"

#include "config/tests/screen_fixture.h"
#include "console/keys.h"
#include "runtime/runtime.h"

namespace kor::cfg {
namespace {

using con::key::Enter;
using con::key::Right;

// run parses text as if it came from CTRL.INI and returns what runCtrlText counts. The first test
// shows this is the number of variables set. log names the log file the lines go to.
class CtrlFileTest : public test::ScreenTest {
 protected:
  size_t run(std::string_view text, const std::string& log = "") { return runCtrlText(text, "CTRL.INI", log); }
};

TEST_F(CtrlFileTest, EveryTypeLetterSetsItsVariable) {
  // AITENS must exist before the file runs, because setting an element of a missing list is an
  // error line.
  rt::publicVar("AITENS", Value::array({Value(1), Value(2)}));
  size_t set = run(
      "[GERAL]\r\n"
      "// comentario\r\n"
      "\r\n"
      "CPASTA=c:\\dados  \r\n"
      "NTOTAL=12abc\r\n"
      "LDEBUG=.T.\r\n"
      "DINICIO=STOD('20240131')\r\n"
      "FTAXA=1.5 * 2\r\n"
      "BSOMA={|x| x + 1}\r\n"
      "c minusculo = Texto \r\n"
      "XVAR=1\r\n"
      "CSEMIGUAL\r\n"
      "C=sem nome\r\n"
      "NAITENS[2]=7\r\n"
      "CVALOR=a=b");
  // Nine lines set a variable: PASTA, TOTAL, DEBUG, INICIO, TAXA, SOMA, MINUSCULO, AITENS[2] and
  // VALOR. The section header, the comment and the blank line are skipped. XVAR has an unknown
  // type letter, CSEMIGUAL has no '=', and "C=sem nome" has no name.
  EXPECT_EQ(set, 9u);
  // The type letter is dropped from the name, and text is trimmed and upper-cased.
  EXPECT_EQ(rt::getVar("PASTA").string(), "C:\\DADOS");
  // N keeps the leading number of "12abc". F evaluates its expression: 1.5 * 2 gives 3.
  EXPECT_EQ(rt::getVar("TOTAL").num(), 12);
  EXPECT_TRUE(rt::getVar("DEBUG").log());
  EXPECT_EQ(rt::getVar("INICIO").dateTime().julian, Value::ymd(2024, 1, 31).julian());
  EXPECT_EQ(rt::getVar("TAXA").num(), 3);
  EXPECT_EQ(evalBlock(rt::getVar("SOMA"), {Value(4)}).num(), 5);
  EXPECT_EQ(rt::getVar("MINUSCULO").string(), "TEXTO");
  EXPECT_FALSE(rt::varExists("VAR"));
  EXPECT_FALSE(rt::varExists("SEMIGUAL"));
  EXPECT_EQ(rt::getVar("AITENS").at(1).num(), 7);
  // Only the first '=' splits the line, so the value keeps "a=b".
  EXPECT_EQ(rt::getVar("VALOR").string(), "A=B");
}

TEST_F(CtrlFileTest, LinesEndWithCrLfLoneCrOrLoneLf) {
  EXPECT_EQ(ctrlLines("a\r\nb\rc\nd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
  // A final line end adds no empty line, but an empty line between two line ends is kept.
  EXPECT_EQ(ctrlLines("a\r\n\r\n"), (std::vector<std::string_view>{"a", ""}));
  run("CUM=1\rCDOIS=2\nCTRES=3");
  EXPECT_EQ(rt::getVar("UM").string() + rt::getVar("DOIS").string() + rt::getVar("TRES").string(), "123");
}

TEST_F(CtrlFileTest, AFailingLineAnsweredIgnorarIsLoggedAndReadingGoesOn) {
  std::string logged;
  // The first entry presses nothing and only runs its callback, reading the log while the alert is
  // on screen. The next two choose Ignorar.
  oper->answer({{"Na execução do arquivo: CTRL.INI linha: 2"_cp.data(), 0, [&] { logged = read("RUNEXEC.LOG"); }},
                {"Na execução do arquivo: CTRL.INI linha: 2"_cp.data(), Right},
                {"Abortar", Enter}});
  run("NA=1\r\nLB=NAOEXISTE()\r\nNC=3\r\n", "RUNEXEC.LOG");
  EXPECT_NE(logged.find(";LB=NAOEXISTE()"), std::string::npos) << logged;  // logged before the alert
  EXPECT_NE(read("RUNEXEC.LOG").find(";NC=3"), std::string::npos);
  expectAllAnswered();
  EXPECT_EQ(rt::getVar("A").num(), 1);
  EXPECT_FALSE(rt::varExists("B"));
  EXPECT_EQ(rt::getVar("C").num(), 3);
  ASSERT_FALSE(oper->seen().empty());
  // The alert shows the line without its type letter.
  EXPECT_NE(oper->seen()[0].find("Erro BASE/1001"), std::string::npos) << oper->seen()[0];
  EXPECT_NE(oper->seen()[0].find("B=NAOEXISTE()"), std::string::npos);
  EXPECT_NE(read("ERRO.LOG").find("NAOEXISTE"), std::string::npos);
}

TEST_F(CtrlFileTest, AbortarEndsTheProgramAndErasesTheFileWhenAsked) {
  write("CTRL.RUN", "NA=1\r\nLB=NAOEXISTE()\r\nNC=3\r\n");
  oper->answer({{"linha: 2", Enter}});
  try {
    // The fourth argument asks for the file to be erased when the run is aborted. Enter on the
    // first button aborts, which throws ProgramExit with code 1.
    runCtrlText(read("CTRL.RUN"), "CTRL.RUN", "", true);
    ADD_FAILURE() << "the program did not end";
  } catch (const rt::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  expectAllAnswered();
  EXPECT_EQ(rt::getVar("A").num(), 1);
  EXPECT_FALSE(rt::varExists("C"));
  EXPECT_FALSE(plat::fileExists("CTRL.RUN"));
}

TEST_F(CtrlFileTest, DebugIniNamesTheLineBeingRunInIniLogThenDeletesIt) {
  rt::publicVar("DEBUGINI", Value::logical(true));
  std::string during;
  oper->answer({{"linha: 3", 0, [&] { during = read("INI.LOG"); }}, {"linha: 3", Right}, {"Abortar", Enter}});
  run("NA=1\r\n// nada\r\nLB=NAOEXISTE()\r\nNC=3\r\n");
  expectAllAnswered();
  // Line numbers count the comment line, so the failing line is 3.
  EXPECT_EQ(during, "Erro na linha: 3");
  EXPECT_FALSE(plat::fileExists("INI.LOG"));
}

TEST_F(CtrlFileTest, LeriniPutsTheScreenBackTo25RowsUnlessSetmodeIsFalse) {
  con::setMode(30, 80);
  LERINI("NADA.INI");
  // maxRow is 0-based, so 24 means 25 rows.
  EXPECT_EQ(con::maxRow(), 24);
  con::setMode(30, 80);
  rt::publicVar("_SETMODE", Value::logical(false));
  LERINI("NADA.INI");
  EXPECT_EQ(con::maxRow(), 29);
}

TEST_F(CtrlFileTest, ElementOfAMissingListIsAnErrorLine) {
  oper->answer({{"AUSENTE[1]=5", Right}, {"Abortar", Enter}});
  run("NAUSENTE[1]=5\r\nNOK=1");
  expectAllAnswered();
  EXPECT_EQ(rt::getVar("OK").num(), 1);
}

TEST_F(CtrlFileTest, CommandFileConfirmedRunsOnceLogsAndIsDeleted) {
  write("CTRL.RUN", "CFEITO=sim\r\nNCONTA=2\r\n");
  oper->answer({{"Localizado arquivo: CTRL.RUN", Right}, {"Continua Execu", Enter}});
  // LERRUN looks for CTRL.RUN next to CTRL.INI. Right then Enter confirms the first alert, and a
  // second alert asks once more. It returns true when a file was handled and nil when there was
  // none.
  EXPECT_TRUE(LERRUN("CTRL.INI").log());
  expectAllAnswered();
  EXPECT_EQ(rt::getVar("FEITO").string(), "SIM");
  EXPECT_FALSE(plat::fileExists("CTRL.RUN"));
  EXPECT_NE(read("RUNSTART.LOG").find("Executado: CTRL.RUN"), std::string::npos);
  EXPECT_NE(read("RUNEXEC.LOG").find("NCONTA=2"), std::string::npos);
  EXPECT_TRUE(LERRUN("CTRL.INI").isNil());  // nothing left to run
}

TEST_F(CtrlFileTest, CommandFileCancelledIsDeletedUnrun) {
  write("CTRL.RUN", "CFEITO=sim\r\n");
  oper->answer({{"Localizado arquivo: CTRL.RUN", Enter}});
  // Enter on the first alert cancels, yet the file is still deleted so it is never offered again.
  EXPECT_TRUE(LERRUN("CTRL.INI").log());
  expectAllAnswered();
  EXPECT_FALSE(rt::varExists("FEITO"));
  EXPECT_FALSE(plat::fileExists("CTRL.RUN"));
  EXPECT_EQ(read("RUNSTART.LOG"), "<missing>");
}

// The command file deletes the control file through an overridden APAGA. When a later line aborts,
// CTRL.RUN is already gone, so a restart cannot run it again.
TEST_F(CtrlFileTest, CommandFileThatAbortsNeverRunsTwiceAndMayDeleteTheControlFile) {
  write("CTRL.INI", "CX=1\r\n");
  rt::RoutineOverride erase("APAGA", [](Args& a) {
    return Value::logical(plat::removeFile(a[0].string()) == 0);
  });
  write("CTRL.RUN", "LAPAGOU=APAGA('CTRL.INI')\r\nLFALHA=NAOEXISTE()\r\n");
  oper->answer({{"Localizado arquivo", Right}, {"Continua Execu", Enter}, {"linha: 2", Enter}});
  EXPECT_THROW(LERRUN("CTRL.INI"), rt::ProgramExit);
  expectAllAnswered();
  EXPECT_TRUE(rt::getVar("APAGOU").log());
  EXPECT_FALSE(plat::fileExists("CTRL.RUN"));
  EXPECT_FALSE(plat::fileExists("CTRL.INI"));
}

TEST_F(CtrlFileTest, IncludeFileIsAppendedOnceAndDeleted) {
  write("CTRL.INI", "CA=1\r\n");
  write("CTRL.INC", "CB=2\r\n");
  EXPECT_TRUE(mergeIncludeFile("CTRL.INI"));
  std::string merged = read("CTRL.INI");
  // The merge adds a blank line and a header comment before the included text. Merging the same
  // text a second time leaves the file unchanged.
  EXPECT_EQ(merged.substr(0, 8), "CA=1\r\n\r\n");
  EXPECT_NE(merged.find("// Configuração incluida em "_cp), std::string::npos);
  EXPECT_EQ(merged.substr(merged.size() - 6), "CB=2\r\n");
  EXPECT_FALSE(plat::fileExists("CTRL.INC"));
  EXPECT_NE(oper->text().find("Configurações adicionadas !"_cp), std::string::npos);

  write("CTRL.INC", "CB=2\r\n");  // the same text again
  EXPECT_TRUE(mergeIncludeFile("CTRL.INI"));
  EXPECT_EQ(read("CTRL.INI"), merged);
  EXPECT_FALSE(plat::fileExists("CTRL.INC"));
  EXPECT_NE(oper->text().find("Configurações já adicionadas anteriormente !"_cp), std::string::npos);
}

TEST_F(CtrlFileTest, IncludeNamedByIdFilialThatIsTheControlFileItselfLosesNothing) {
  write("CTRL.INI", "CA=1\r\n");
  write("IDFILIAL.MEM", "CTRL.INI\r\n");
  EXPECT_EQ(includeFileFor("CTRL.INI"), "CTRL.INI");
  // When IDFILIAL.MEM names the control file itself, the merge returns false and the file keeps
  // its text.
  EXPECT_FALSE(mergeIncludeFile("CTRL.INI"));
  EXPECT_EQ(read("CTRL.INI"), "CA=1\r\n");
  write("IDFILIAL.MEM", "FILIAL2.TXT");
  write("FILIAL2.TXT", "CB=2");
  EXPECT_TRUE(mergeIncludeFile("CTRL.INI"));
  EXPECT_NE(read("CTRL.INI").find("CB=2"), std::string::npos);
}

TEST_F(CtrlFileTest, LeriniReadsTheFileTheEnvironmentFileAndBindsTheEditors) {
  write("CTRL.INI", "NSETYEAR=1950\r\nCDE=ctrl\r\n");
  write("OUTRO.TXT", "CDE2=outro\r\n");
  plat::setEnv("CTRLINI", "OUTRO.TXT");
  rt::set(rt::Set::Epoch, Value(1900));
  EXPECT_TRUE(LERINI("CTRL.INI"));
  plat::unsetEnv("CTRLINI");
  EXPECT_EQ(rt::setting(rt::Set::Epoch).num(), 1940);  // SETYEAR was not yet set
  EXPECT_EQ(rt::getVar("DE").string(), "CTRL");
  EXPECT_EQ(rt::getVar("DE2").string(), "OUTRO");
  EXPECT_EQ(rt::getVar("CASCINI").string(), "CTRL.INI");
  EXPECT_TRUE(con::hasBinding(con::key::alt('I')));
  EXPECT_TRUE(con::hasBinding(con::key::alt('E')));
  // The variable's name is the file name upper-cased without the dot. withExtension changes only
  // the last component, so the ".D" of the folder stays.
  EXPECT_EQ(envVarFor("C:\\X\\ctrl.ini"), "CTRLINI");
  EXPECT_EQ(withExtension("C:\\X.D\\CTRL", ".RUN"), "C:\\X.D\\CTRL.RUN");
}

TEST_F(CtrlFileTest, MissingControlFileIsNoError) {
  EXPECT_TRUE(LERINI("NADA.INI"));
  EXPECT_TRUE(LERARQCTRL("NADA.INI"));
  EXPECT_EQ(read("ERRO.LOG"), "<missing>");
}

TEST_F(CtrlFileTest, BadInputIsReadWithoutCrashOrHang) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "NV" + std::to_string(i % 50) + "=" + std::to_string(i) + "\r\n";
  // The lines cycle through 50 names, and the last one is i = 99999, which is NV49 since 99999 %
  // 50 = 49.
  EXPECT_EQ(run(big, "RUNEXEC.LOG"), 100000u);
  EXPECT_NE(read("RUNEXEC.LOG").find(";NV49=99999"), std::string::npos);
  EXPECT_EQ(rt::getVar("V49").num(), 99999);

  std::string longValue(1 << 20, 'x');
  run("CLONGO=" + longValue + "\r\nCDEPOIS=ok");
  EXPECT_EQ(rt::getVar("LONGO").textLen(), longValue.size());
  EXPECT_EQ(rt::getVar("DEPOIS").string(), "OK");

  // A megabyte of nesting in an expression is refused, not a stack overflow.
  oper->answer({{"Abortar", Right}, {"Abortar", Enter}});
  run("LFUNDO=" + std::string(1 << 20, '(') + "\r\nCFIM=sim");
  EXPECT_EQ(rt::getVar("FIM").string(), "SIM");

  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  // The bytes include CR and LF, which split the line. The test checks only that reading survives
  // and reaches CFIM2.
  run("CBYTES=" + every + "\r\nCFIM2=ok");
  EXPECT_EQ(rt::getVar("FIM2").string(), "OK");
}

TEST_F(CtrlFileTest, Utf8FileIsReadAsCp850) {
  run("CNOME=São Paulo\r\n");
  // The UTF-8 text is converted and upper-cased, so "ã" becomes "Ã".
  EXPECT_EQ(rt::getVar("NOME").string(), "SÃO PAULO"_cp);
}

}  // namespace
}  // namespace kor::cfg
