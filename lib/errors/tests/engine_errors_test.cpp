// The handler meeting real failures of the table engine, and a run that
// ends through the handler: exit code 1 after a key, every table closed.
#include <gtest/gtest.h>

#include "config/store.h"
#include "console/headless.h"
#include "console/screen.h"
#include "errors/errorlog.h"
#include "errors/handler.h"
#include "errors/tests/fixture.h"
#include "host/paths.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "values/cp850.h"

namespace kor::err {
namespace {

using testing::FolderTest;
using testing::ScriptedUser;

// Installs DEFERROR through ERRORSYS and clears the network error flag; TearDown closes every
// table, removes the handler and resets the exit code so no later test inherits them.
class EngineErrorsTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    ERRORSYS();
    rt::setNetErr(false);
  }
  void TearDown() override {
    tables::closeAll();
    rt::setErrorHandler(nullptr);
    rt::setExitCode(0);
    FolderTest::TearDown();
  }
  plat::VirtualClock clock_;
  ScriptedUser user_;
  // The tables open shared by default; passing false opens one exclusively, which the sharing test
  // needs.
  static tables::OpenSpec spec(const char* file, const char* alias = "", bool shared = true) {
    tables::OpenSpec o;
    o.file = file;
    o.alias = alias;
    o.shared = shared;
    return o;
  }
  static void makeTable(const std::string& name) {
    // A two-field table, an 8-character NCM and an ALIQ number of width 6 with 2 decimals.
    ASSERT_TRUE(tables::createTable(name, {{"NCM", 'C', 8, 0}, {"ALIQ", 'N', 6, 2}}));
  }
};

TEST_F(EngineErrorsTest, OpenOfAMissingTableOffersOkAndRetry) {
  // The handler shows file names upper-cased where names ignore case (Windows).
  std::string full = os::_TRUENAME("NADA.DBF");
  // Where the separator is a backslash, the expected path is upper-cased letter by letter to match
  // the name the handler shows.
  if (plat::separator() == '\\')
    for (char& c : full)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  // The user puts the table back and answers "Repetir".
  err::ui::ops().alert = [&, base = err::ui::ops().alert](std::string_view m, const std::vector<std::string>& b,
                                                         int64_t t, bool beep, bool flash) {
    // The wrapped alert is still recorded by the scripted user, then the table is created so the
    // retried open finds it; 2 picks the second button, "Repetir".
    base(m, b, t, beep, flash);
    makeTable("NADA.DBF");
    return 2;
  };
  int area = tables::openTable(spec("NADA.DBF"));
  EXPECT_GT(area, 0);
  ASSERT_EQ(user_.alerts.size(), 1u);
  EXPECT_EQ(user_.alerts[0].buttons, (std::vector<std::string>{"Ok", "Repetir"}));
  // The alert text: the one-line error with the file's full path, the hint, the path again in
  // parentheses, and the OS code added by alertText.
  EXPECT_EQ(user_.alerts[0].message, "Error DBFNTX/1001  Erro de abertura: " + full + ";" +
                                         std::string("Arquivo näo existe"_cp) + ";(" + full + ");(Erro do DOS 2)");
  std::string log = read("ERRO.LOG");
  // The ERRO.LOG entry has the normalised file name, the OS code and the general code with its
  // description.
  EXPECT_NE(log.find("FileName   : " + full + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("OsCode     : 2\r\n"), std::string::npos);
  EXPECT_NE(log.find("GenCode    : 21-Erro de abertura\r\n"), std::string::npos);
}

TEST_F(EngineErrorsTest, SharingViolationIsSilentWithTheNetworkErrorFlag) {
  makeTable("RICLAS.DBF");
  ASSERT_GT(tables::openTable(spec("RICLAS.DBF", "DONO", false)), 0);
  // The exclusive open by DONO makes OUTRO's shared open fail, and the open returns area 0.
  EXPECT_EQ(tables::openTable(spec("RICLAS.DBF", "OUTRO")), 0);
  EXPECT_TRUE(rt::netErr());
  // The sharing failure is answered without a word: only NetErr is set, with no alert, no ERRO.LOG
  // and no ERRO.SCR.
  EXPECT_TRUE(user_.alerts.empty());
  EXPECT_FALSE(plat::fileExists("ERRO.LOG"));
  EXPECT_FALSE(plat::fileExists("ERRO.SCR"));
}

TEST_F(EngineErrorsTest, EntryListsTheOpenTables) {
  makeTable("RICLA9.DBF");
  makeTable("RICLAS.DBF");
  ASSERT_GT(tables::openTable(spec("RICLA9.DBF")), 0);
  ASSERT_GT(tables::openTable(spec("RICLAS.DBF")), 0);
  std::string t = errorEntryText(rt::makeError(rt::kErrArg, "BASE", 1));
  auto l = cfg::splitLines(t);
  auto at = std::find(l.begin(), l.end(), "------------Tabelas abertas-------------");
  ASSERT_NE(at, l.end()) << t;
  // The open-tables section lists the areas in order; here area 1 ends with a space and area 2
  // with "*".
  EXPECT_EQ(at[1], tables::area(1)->path() + " ");
  EXPECT_EQ(at[2], tables::area(2)->path() + "*");
}

TEST_F(EngineErrorsTest, QuitEndsTheRunAfterAKeyWithTheTablesClosed) {
  auto* screen = new con::HeadlessBackend();
  // setBackend takes ownership of the headless screen, and the raw pointer is kept to script the
  // key and check that it was read.
  con::setBackend(std::unique_ptr<con::Backend>(screen));
  screen->type({'x'}, 1000);  // the key the exit path waits for
  // Puts back the console key wait that ScriptedUser replaced, so the exit path really reads the
  // scripted key.
  err::ui::ops().waitKey = err::ui::defaultOps().waitKey;  // read it from the console
  makeTable("RICLAS.DBF");
  bool shutdown = false;
  int openAtShutdown = -1;
  user_.answers = {1};  // "Quit"
  // runProgram runs the body and then the shutdown callback, and returns the exit code.
  int code = rt::runProgram(
      [&] {
        rt::FrameGuard f(std::string_view("clasupd.prg"), std::string_view("MAIN"), 20);
        ASSERT_GT(tables::openTable(spec("RICLAS.DBF")), 0);
        tables::WorkArea* a = tables::area();
        ASSERT_TRUE(a->append());
        // A text in the number field raises the error; answering "Quit" ends the run through the
        // exit path, so the next line must never run.
        a->putField(a->fieldPos("ALIQ"), Value("texto"));  // a text into a number field
        ADD_FAILURE() << "the run went on after Quit";
      },
      [&] {
        shutdown = true;
        // Counting the used areas at shutdown proves that the exit path closed every table before
        // the shutdown callback.
        openAtShutdown = static_cast<int>(tables::usedAreas().size());
      });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(shutdown);
  EXPECT_EQ(openAtShutdown, 0);
  ASSERT_EQ(user_.alerts.size(), 1u);
  EXPECT_EQ(user_.alerts[0].buttons[0], "Quit");
  EXPECT_EQ(screen->scriptLeft(), 0u);  // the key was read
  EXPECT_NE(user_.errorStream.find("Called from clasupd->MAIN(20)"), std::string::npos) << user_.errorStream;
  EXPECT_NE(read("ERRO.LOG").find("GenCode    : 33-"), std::string::npos);
  EXPECT_TRUE(plat::fileExists("ERRO.SCR"));
}

}  // namespace
}  // namespace kor::err
