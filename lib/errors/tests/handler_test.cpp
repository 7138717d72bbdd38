/*
 * Checks the error handler against a scripted user. planError turns an error record into a message
 * and buttons, and the table test covers one row per kind of record. It also checks the OS error
 * texts, ERRORMESSAGE, the cases that answer with no alert, and the interactive flows: folder
 * creation then retry, Esc redisplaying the alert, Ok ending the program. The ERRO.LOG and
 * ERRO.SCR files are checked too. HandlerTest gives every plan the same fixed HandlerEnv, so
 * paths, attributes, network names and field data never depend on the machine. Each test that
 * calls ERRORSYS clears the handler with setErrorHandler(nullptr) before it ends, so later tests
 * start without it.
 */
#include <gtest/gtest.h>

#include "config/store.h"
#include "console/headless.h"
#include "console/screen.h"
#include "errors/errorlog.h"
#include "errors/handler.h"
#include "errors/tests/fixture.h"
#include "host/paths.h"
#include "values/cp850.h"

namespace kor::err {
namespace {

using testing::FolderTest;
using testing::ScriptedUser;

// Copies the view into a std::string, so `_cp` literals can be joined with `+` in the expected
// messages.
std::string cp(std::string_view s) { return std::string(s); }

// One table case: a label shown by SCOPED_TRACE when a check fails, the record to plan, and the
// exact message and buttons expected.
struct Row {
  const char* name;
  rt::ErrorRecord rec;
  std::string message;
  std::vector<std::string> buttons;
};

// Builds the record through makeError and then sets the retry and default flags. An empty
// description is filled from genCodeText(gen), so rows whose message quotes the description still
// have text. Operation and file default to "" and the OS code to 0.
rt::ErrorRecord rec(int gen, const char* sub, int subCode, const char* op = "", const char* file = "", int os = 0,
                    bool canRetry = false, bool canDefault = false) {
  rt::ErrorRecord e = rt::makeError(gen, sub, subCode, op, file, os);
  e.canRetry = canRetry;
  e.canDefault = canDefault;
  if (e.description.empty()) e.description = std::string(rt::genCodeText(gen));
  return e;
}

class HandlerTest : public FolderTest {
 protected:
  plat::VirtualClock clock_;
  // Replies come from answers, in order. The alerts, key waits and error-stream text it keeps are
  // what the tests inspect.
  ScriptedUser user_;
  HandlerEnv env_ = fixedEnv();
  static HandlerEnv fixedEnv() {
    HandlerEnv env;
    env.upperCaseNames = true;
    env.fullPath = [](const std::string& f) { return f.find('\\') == std::string::npos ? "C:\\DADOS\\" + f : f; };
    env.attributes = [](const std::string& f) { return f.find("RO.DBF") != std::string::npos ? 1 : 32; };
    env.portNetworkName = [](const std::string& port) {
      return port == "LPT2" ? std::string("\\\\SERVIDOR\\EPSON") : std::string();
    };
    env.fieldInfo = [](const std::string&) { return HandlerEnv::FieldInfo{"RICLAS", 'C', 8, 0, 12}; };
    return env;
  }
};

// Every row goes through planError with the fixed env. OS code 3 adds "Criar Pasta". A port with a
// network name (LPT2) adds "Conectar agora". canDefault adds "Default" for the no-variable row but
// not for the no-order row. The data-width row prints fieldInfo as "RICLAS->NCM, C, 8, 0(12)".
TEST_F(HandlerTest, EveryRowOfTheTable) {
  // The first frame is what the message quotes: "clasupd->ACOMODA(77)", shown without the .prg.
  // The argument row shows it upper-cased and the no-variable row does not.
  auto withStack = [](rt::ErrorRecord e) {
    e.stack = {{"clasupd.prg", "ACOMODA", 77}, {"clasupd.prg", "MAIN", 12}};
    return e;
  };
  // The record's args appear after the code, separated by semicolons: "A+;2".
  rt::ErrorRecord syntax = rec(rt::kErrSyntax, "BASE", 1449);
  syntax.args = {Value("A+"), Value(2)};
  // Here the args appear joined by ", " as "abc, 1", after the operation name.
  rt::ErrorRecord arg = withStack(rec(rt::kErrArg, "BASE", 1085, "SUBSTR"));
  arg.args = {Value("abc"), Value(1)};
  const Row rows[] = {
      {"printer port", rec(rt::kErrPrint, "TERM", 2014, "LPT1.PRN"), "Erro ao imprimir em ", {"Ok", "Repetir"}},
      {"redirected printer port", rec(rt::kErrCreate, "TERM", 0, "LPT2.PRN"),
       "Erro ao imprimir em ;(\\\\SERVIDOR\\EPSON)", {"Ok", "Repetir", "Conectar agora"}},
      {"printer file in a missing folder", rec(rt::kErrCreate, "TERM", 0, "C:\\REL\\X.PRN", "", 3),
       "Erro ao imprimir em ;C:\\REL\\X.PRN;" + cp("Caminho näo existe"_cp), {"Ok", "Repetir", "Criar Pasta"}},
      {"create", rec(rt::kErrCreate, "DBFNTX", 1004, "", "NOVO.DBF", 82),
       "Erro criando arquivo;" + cp("Não é possível criar a pasta ou arquivo"_cp) + ";(C:\\DADOS\\NOVO.DBF)",
       {"Ok", "Repetir"}},
      {"create in a missing folder", rec(rt::kErrCreate, "DBFNTX", 1004, "C:\\BK\\X.DBF", "", 3),
       "Erro criando arquivo;C:\\BK\\X.DBF;" + cp("Caminho näo existe"_cp), {"Ok", "Repetir", "Criar Pasta"}},
      {"write", rec(rt::kErrWrite, "DBFNTX", 1011, "", "", 0), cp("Erro de gravação/escrita"_cp), {"Ok", "Repetir"}},
      {"exclusive use", rec(rt::kErrShared, "DBFNTX", 1023, "", "RICLAS.DBF"),
       "Erro 37;Uso exclusivo requerido;C:\\DADOS\\RICLAS.DBF", {"Ok", "Repetir"}},
      {"no variable", withStack(rec(rt::kErrNoVar, "BASE", 1003, "CNOME", "", 0, true, true)),
       cp("Variavel não existe : CNOME;\"clasupd->ACOMODA(77)\""_cp), {"Quit", "Retry", "Default"}},
      {"syntax", syntax, "Erro de sintaxe BASE/1449;A+;2", {"Quit"}},
      {"corrupt index", rec(rt::kErrCorruption, "DBFNTX", 1012, "", "riclas.ntx"),
       "Erro DBFNTX/1012 na abertura do arquivo;C:\\DADOS\\RICLAS.NTX;O arquivo pode estar corrompido" +
           cp(";É necessário reindexar sua base de dados;"_cp),
       {"Ok"}},
      {"corrupt table", rec(rt::kErrCorruption, "DBFNTX", 1012, "", "RICLAS.DBF"),
       "Erro DBFNTX/1012 na abertura do arquivo;C:\\DADOS\\RICLAS.DBF;O arquivo pode estar corrompido" +
           cp(";Talvez a reindexação resolva o problema;Caso contrário entre em contato com o suporte;"_cp),
       {"Ok"}},
      {"index that cannot be completed", rec(rt::kErrRead, "DBFNTX", 1010, "", "RICLAS.NTX", 38),
       "Erro DBFNTX/1010 na abertura do arquivo;C:\\DADOS\\RICLAS.NTX;O arquivo pode estar corrompido" +
           cp(";É necessário reindexar sua base de dados;;Não foi possível concluir a operação;(C:\\DADOS\\RICLAS.NTX)"_cp),
       {"Ok"}},
      {"open, missing index", rec(rt::kErrOpen, "DBFNTX", 1001, "", "RICLAS.NTX", 2, true, true),
       "Error DBFNTX/1001  Erro de abertura: C:\\DADOS\\RICLAS.NTX;" + cp("Arquivo näo existe"_cp) +
           ";(C:\\DADOS\\RICLAS.NTX)" +
           cp(";Talvez a reindexação resolva o problema;Caso contrário entre em contato com o suporte"_cp),
       {"Ok", "Repetir"}},
      {"open of a read-only file", rec(rt::kErrOpen, "DBFNTX", 1001, "", "RO.DBF", 5),
       "Error DBFNTX/1001  Erro de abertura: C:\\DADOS\\RO.DBF;Acesso negado;" +
           cp(";Verifique se o arquivo/dispositivo esta em uso ou direitos de acesso"_cp) +
           ";(C:\\DADOS\\RO.DBF \"Read-Only\")",
       {"Ok", "Repetir"}},
      {"data width", rec(rt::kErrDataWidth, "DBFNTX", 1021, "NCM"),
       "Erro DBFNTX/1021 Tamanho do dado muito longo:;RICLAS->NCM, C, 8, 0(12)", {"Quit"}},
      {"no order never offers Default", rec(rt::kErrNoOrder, "DBFNTX", 1201, "", "", 0, true, true),
       cp("Error DBFNTX/1201  Workarea não indexada"_cp), {"Quit", "Retry"}},
      {"argument", arg, cp(";Erro nos parâmetros;SUBSTR;abc, 1;;Informe o suporte tecnico;\"CLASUPD->ACOMODA(77)\""_cp),
       {"Quit"}},
      {"anything else", rec(rt::kErrLock, "DBFNTX", 1038, "", "", 33, true),
       "Error DBFNTX/1038  Falha no travamento;" + cp("Violaçäo de bloqueio;;Verifique seus direitos de acesso"_cp),
       {"Quit", "Retry"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // planError receives a fresh copy of the row's record for each row.
    rt::ErrorRecord e = r.rec;
    Plan p = planError(e, env_);
    EXPECT_EQ(p.message, r.message);
    EXPECT_EQ(p.buttons, r.buttons);
  }
}

// OS code 4 on an open sets askConfigure and offers only Ok. alertText appends ";(Erro do DOS 4)"
// to the planned message.
TEST_F(HandlerTest, TooManyOpenFilesAsksToConfigureFirst) {
  rt::ErrorRecord e = rec(rt::kErrOpen, "DBFNTX", 1001, "", "A.DBF", 4);
  Plan p = planError(e, env_);
  EXPECT_TRUE(p.askConfigure);
  EXPECT_EQ(p.buttons, std::vector<std::string>{"Ok"});
  EXPECT_EQ(p.alertText(e), p.message + ";(Erro do DOS 4)");
}

// A second argument of 2 appends a hint after ";;" for codes 112 and 1202, but code 2 gets none.
// Code 65 gives the same text as 5 without the hint, and code 7 gives an empty text.
// DOSERRORMSG(5) includes the hint and leaves its result in the variable CMSG.
TEST_F(HandlerTest, OsTexts) {
  EXPECT_EQ(_DOSMSG(32), cp("Violação de compartilhamento"_cp));
  EXPECT_EQ(_DOSMSG(112, 2), cp("Espaço insuficiente no disco;;Libere espaço no disco"_cp));
  EXPECT_EQ(_DOSMSG(2, 2), cp("Arquivo näo existe"_cp));
  EXPECT_EQ(_DOSMSG(65), "Acesso negado");
  EXPECT_EQ(_DOSMSG(7), "");
  EXPECT_EQ(DOSERRORMSG(5), "Acesso negado;;Verifique se o arquivo/dispositivo esta em uso ou direitos de acesso");
  EXPECT_EQ(rt::getVar("CMSG").string(), DOSERRORMSG(5));
  EXPECT_EQ(_DOSMSG(1202, 2), cp("Nome local já está em uso;;Verifique as conexões em uso ou já mapeadas;"_cp));
}

// The form is "Error SUB/code  description: name". The name is the filename, or the operation when
// the filename is empty. Severity 1 turns "Error" into "Warning". With neither a filename nor an
// operation, the colon part is absent.
TEST_F(HandlerTest, ErrorMessage) {
  rt::ErrorRecord e = rec(rt::kErrOpen, "DBFNTX", 1001, "RICLAS", "C:\\X.DBF");
  EXPECT_EQ(ERRORMESSAGE(e), "Error DBFNTX/1001  Erro de abertura: C:\\X.DBF");
  e.filename.clear();
  e.severity = 1;
  EXPECT_EQ(ERRORMESSAGE(e), "Warning DBFNTX/1001  Erro de abertura: RICLAS");
  EXPECT_EQ(ERRORMESSAGE(rec(rt::kErrDataWidth, "DBFNTX", 1021)), "Error DBFNTX/1021  Tamanho do dado muito longo");
}

// Three records are settled without the user: an open failing with OS code 32 and an append lock
// answer Default and set netErr, and a zero divide substitutes 0. No alert is shown and neither
// ERRO.LOG nor ERRO.SCR is written.
TEST_F(HandlerTest, SilentCases) {
  ERRORSYS();
  // Cleared first, so the check after each raise proves that the raise itself set netErr.
  rt::setNetErr(false);
  rt::ErrorRecord e = rec(rt::kErrOpen, "DBFNTX", 1001, "", "RICLAS.DBF", 32, true, true);
  EXPECT_EQ(rt::raise(e).kind, rt::ErrorAnswer::Default);
  EXPECT_TRUE(rt::netErr());
  rt::setNetErr(false);
  rt::ErrorRecord lock = rec(rt::kErrAppendLock, "DBFNTX", 1024, "", "", 0, true, true);
  EXPECT_EQ(rt::raise(lock).kind, rt::ErrorAnswer::Default);
  EXPECT_TRUE(rt::netErr());
  rt::ErrorRecord div = rec(rt::kErrZeroDiv, "BASE", 1340, "/");
  rt::ErrorAnswer a = rt::raise(div);
  EXPECT_EQ(a.kind, rt::ErrorAnswer::Substitute);
  EXPECT_EQ(a.value.num(), 0);
  EXPECT_TRUE(user_.alerts.empty());
  EXPECT_FALSE(plat::fileExists("ERRO.LOG"));
  EXPECT_FALSE(plat::fileExists("ERRO.SCR"));
  rt::setErrorHandler(nullptr);
}

// The first attempt finds no BK folder and reports OS code 3, so the alert offers "Criar Pasta".
// Answer 3 picks that third button, the folder is created and the operation is retried. The second
// attempt succeeds: two attempts, one alert.
TEST_F(HandlerTest, CreateFolderThenRetry) {
  ERRORSYS();
  // Answers are 1-based button numbers, and 0 stands for Esc (see the next test).
  user_.answers = {3};  // "Criar Pasta"
  const std::string target = os::DIRFILE(os::DIRFILE(dir(), "BK"), "X.DBF");
  int attempts = 0;
  // The lambda returns true once the operation succeeds; otherwise it fills e and returns false,
  // and raiseLoop raises that record.
  rt::LoopResult r = rt::raiseLoop([&](rt::ErrorRecord& e) {
    ++attempts;
    if (plat::dirExists(os::DIRFILE(dir(), "BK"))) return true;
    e = rec(rt::kErrCreate, "DBFNTX", 1004, target.c_str(), "", 3, true);
    return false;
  });
  rt::setErrorHandler(nullptr);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(attempts, 2);
  ASSERT_EQ(user_.alerts.size(), 0u + 1);
  EXPECT_EQ(user_.alerts[0].buttons, (std::vector<std::string>{"Ok", "Repetir", "Criar Pasta"}));
  // The alert beeps and flashes and has timeout 0.
  EXPECT_TRUE(user_.alerts[0].beep);
  EXPECT_TRUE(user_.alerts[0].flash);
  EXPECT_EQ(user_.alerts[0].timeoutMs, 0);
}

// Each Esc shows the same alert again, and the third answer, 2, is Retry, so three alerts are
// shown. ERRO.LOG then holds the general code 14 and the operation, ERRO.SCR exists, and no
// variable E is left behind.
TEST_F(HandlerTest, EscShowsTheAlertAgainAndTheEntryIsWrittenAfterTheAnswer) {
  ERRORSYS();
  user_.answers = {0, 0, 2};  // Esc, Esc, "Retry"
  rt::ErrorRecord e = rec(rt::kErrNoVar, "BASE", 1003, "CNOME", "", 0, true, true);
  {
    // The frame pushed here is what the message quotes as handler_test->CADASTRO(line). The
    // expectation reads that line back from e.procLine after the raise.
    KOR_ROUTINE("CADASTRO");
    KOR_LINE();
    EXPECT_EQ(rt::raise(e).kind, rt::ErrorAnswer::Retry);
  }
  rt::setErrorHandler(nullptr);
  ASSERT_EQ(user_.alerts.size(), 3u);
  EXPECT_EQ(user_.alerts[2].message, user_.alerts[0].message);
  EXPECT_EQ(user_.alerts[0].message, cp("Variavel não existe : CNOME;\"handler_test->CADASTRO("_cp) +
                                         std::to_string(e.procLine) + ")\"");
  std::string log = read("ERRO.LOG");
  EXPECT_NE(log.find("GenCode    : 14-"), std::string::npos);
  EXPECT_NE(log.find("Operation  : CNOME"), std::string::npos);
  EXPECT_TRUE(plat::fileExists("ERRO.SCR"));
  EXPECT_FALSE(rt::varExists("E"));
}

// SALVATELA writes a 17-character timestamp line, the 25 screen rows of 80 columns, then one line
// per stack frame: 1 + 25 + 1 = 27 lines here. PRINTSCREEN joins the rows with CRLF, so its first
// 82 characters are row 0 plus "\r\n".
TEST_F(HandlerTest, ScreenImageHoldsTheScreenAndTheStack) {
  // The headless backend makes the screen content known: only the two writes below put text on it.
  con::setBackend(std::make_unique<con::HeadlessBackend>());
  con::writeAt(0, 0, "CLASUPD - Atualizando");
  // The last cell of the 25x80 screen, which is why l[25] is 79 spaces followed by X.
  con::writeAt(24, 79, "X");
  {
    rt::FrameGuard f(std::string_view("clasupd.prg"), std::string_view("MAIN"), 31);
    SALVATELA();
  }
  std::string scr = read("ERRO.SCR");
  auto l = cfg::splitLines(scr);
  ASSERT_EQ(l.size(), 1u + 25 + 1);
  EXPECT_EQ(l[0].size(), 8u + 1 + 8);  // dd/mm/yy hh:mm:ss
  EXPECT_EQ(l[1], "CLASUPD - Atualizando" + std::string(59, ' '));
  EXPECT_EQ(l[25], std::string(79, ' ') + "X");
  EXPECT_EQ(l[26], "clasupd->MAIN(31)");
  EXPECT_EQ(PRINTSCREEN().substr(0, 82), "CLASUPD - Atualizando" + std::string(59, ' ') + "\r\n");
}

// Answer 1 (Ok) on a corruption error never returns from raise. The close-all-tables hook and the
// shutdown callback run, the exit code is 1, a key is awaited with no limit (-1), and the error
// stream gets the error line, the calling frame and the key prompt. ERRO.LOG records general code
// 32.
TEST_F(HandlerTest, OkEndsTheProgramWithExitCodeOneAfterAKey) {
  bool closedTables = false, shutdown = false;
  setCloseAllTables([&] { closedTables = true; });
  user_.answers = {1};  // "Ok"
  int code = rt::runProgram(
      [&] {
        ERRORSYS();
        rt::FrameGuard f(std::string_view("clasupd.prg"), std::string_view("MAIN"), 50);
        rt::ErrorRecord e = rec(rt::kErrCorruption, "DBFNTX", 1012, "", "RICLAS.NTX");
        rt::raise(e);
        // Reached only if raise returned after Ok.
        ADD_FAILURE() << "the handler returned after Ok";
      },
      [&] { shutdown = true; });
  rt::setErrorHandler(nullptr);
  setCloseAllTables(nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(closedTables);
  EXPECT_TRUE(shutdown);
  ASSERT_EQ(user_.waits.size(), 1u);
  EXPECT_EQ(user_.waits[0], -1);  // waits for a key without limit
  EXPECT_NE(user_.errorStream.find("\r\nError DBFNTX/1012  Detectado "), std::string::npos);
  EXPECT_NE(user_.errorStream.find("\r\nCalled from clasupd->MAIN(50)"), std::string::npos);
  EXPECT_NE(user_.errorStream.find("\r\nPressione qualquer tecla...\r\n"), std::string::npos);
  EXPECT_NE(read("ERRO.LOG").find("GenCode    : 32-"), std::string::npos);
  // Puts the exit code back to 0 so later tests start from it.
  rt::setExitCode(0);
}

// The hint for OS code 1202 is followed by the record's own description and "(Erro do DOS 1202)",
// so the alert names the failure being handled.
TEST_F(HandlerTest, HintOf1202NamesTheErrorBeingHandled) {
  ERRORSYS();
  user_.answers = {2};  // "Retry"
  rt::ErrorRecord e = rec(rt::kErrOpen, "TERM", 2, "NET USE", "", 1202, true);
  e.description = "Falha ao mapear";
  rt::raise(e);
  rt::setErrorHandler(nullptr);
  ASSERT_EQ(user_.alerts.size(), 1u);
  EXPECT_NE(user_.alerts[0].message.find(cp("já mapeadas;Falha ao mapear;(Erro do DOS 1202)"_cp)), std::string::npos)
      << user_.alerts[0].message;
}

}  // namespace
}  // namespace kor::err
