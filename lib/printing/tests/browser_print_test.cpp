// The browser command and its log, and an HTML page printed on a queue of a
// private CUPS scheduler (it arrives as the page's PDF).
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/system.h"
#include "printing/browser.h"
#include "printing/html.h"
#include "printing/pdf.h"
#include "printing/tests/cups.h"
#include "printing/tests/html_fixture.h"
#include "runtime/vars.h"

namespace kor::printing::test {
namespace {

// Fixture that clears CMDNAVEG and COMSPEC for each test, so the browser command is worked out the
// same way whatever the environment that runs the tests holds.
class BrowserTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    for (const char* v : {"CMDNAVEG", "COMSPEC"}) {
      // The saved value is nullopt when the variable was unset, and TearDown uses that to tell
      // "unset" from "set to empty".
      saved.emplace_back(v, plat::getEnv(v));
      plat::unsetEnv(v);
    }
  }
  void TearDown() override {
    // Restores each variable as it was: a value is set back, and a variable that was unset before
    // stays unset rather than becoming empty.
    for (auto& [name, value] : saved)
      if (value) plat::setEnv(name, *value); else plat::unsetEnv(name);
    PrintingTest::TearDown();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Traces browserCommand through three states. Without CMDNAVEG it is "START rel.htm". With
// LOADHIGH true the "LH " prefix wins even though CMDNAVEG is set. With LOADHIGH false, CMDNAVEG's
// text "true " is put right before the name, so its trailing blank is the separator.
TEST_F(BrowserTest, CommandsAsWrittenAndLogged) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows runs the command through the command interpreter";
#endif
  EXPECT_EQ(browserCommand("rel.htm"), "START rel.htm");
  rt::publicVar("LOADHIGH", Value::logical(true));
  plat::setEnv("CMDNAVEG", "true ");
  EXPECT_EQ(NAVEGADOR(), "true ");
  EXPECT_EQ(browserCommand("rel.htm"), "LH START rel.htm");
  rt::publicVar("LOADHIGH", Value::logical(false));
  EXPECT_EQ(browserCommand("rel.htm"), "true rel.htm");
  // With CMDHTM set, running the command also writes it to CMDHTML.LOG, which the next assertion
  // searches.
  rt::publicVar("CMDHTM", Value::logical(true));
  CMDNAVEG("rel.htm");  // starts `true` with the page's full path
  EXPECT_NE(read("CMDHTML.LOG").find("true rel.htm"), std::string::npos);
}

TEST_F(BrowserTest, APagePrintedOnAQueueArrivesAsItsPdf) {
  // Needs both the HTML-to-PDF converter and the private scheduler, and skips with the reason when
  // either is missing.
  if (plat::findProgram("weasyprint").empty()) GTEST_SKIP() << "weasyprint missing";
  if (!testing::sharedCups().start()) GTEST_SKIP() << testing::sharedCups().why();
  ASSERT_TRUE(testing::sharedCups().addQueue("PAGINAS"));
  write("rel.htm", "<html><body><pre>Relatorio impresso</pre></body></html>");
  EXPECT_TRUE(IMPRIMEHTML("rel.htm", "PAGINAS"));
  std::string got = testing::sharedCups().received("PAGINAS");
  // rfind at position 0 only checks the prefix, so this asserts the queue received a PDF and not
  // the HTML text.
  EXPECT_EQ(got.rfind("%PDF", 0), 0u) << got.substr(0, 40);
  EXPECT_TRUE(plat::fileExists("rel.htm"));
}

}  // namespace
}  // namespace kor::printing::test
