/*
 * Tests GRAVALOG, which appends an entry to a log file, optionally after a header block of 80
 * underscores, a terminal/user line and a date line. The tests cover the header with its version
 * and login, the entry forms ("#;#" breaks, arrays, no line end), the semicolon record form, the
 * size cap that drops the oldest text, and the report of a failed write. Each test runs in a fresh
 * folder with the clock fixed at 14:03:27 and a scripted user answering the alerts.
 */
#include <gtest/gtest.h>

#include "errors/activitylog.h"
#include "errors/tests/fixture.h"
#include "platform/fault.h"
#include "host/identity.h"
#include "values/textform.h"

namespace kor::err {
namespace {

using testing::FolderTest;
using testing::ScriptedUser;

class ActivityLogTest : public FolderTest {
 protected:
  // 2021-12-09 14:03:27 local time.
  plat::VirtualClock clock_{plat::fromLocalTime(plat::LocalTime{2021, 12, 9, 14, 3, 27, 0, 0})};
  ScriptedUser user_;
  // The header carries the machine name trimmed, so the expected text trims it the same way.
  std::string machine() { return std::string(alltrim(startup::machineName())); }
  std::string winUser() { return startup::windowsUserName(); }
};

TEST_F(ActivityLogTest, FirstEntryStartsWithTheHeader) {
  GRAVALOG("ERRO.LOG", Value("primeira"));
  // The header's date line shows hours and minutes only; the seconds of the clock do not appear.
  EXPECT_EQ(read("ERRO.LOG"), std::string(80, '_') + "\r\nTerminal/Usuario: " + machine() + "/" + winUser() +
                                  "\r\nData: 09/12/21 as 14:03\r\nprimeira\r\n");
}

TEST_F(ActivityLogTest, HeaderCarriesVersionAndLogin) {
  rt::publicVar("c_Versao", Value("2.1"));
  // The login's trailing space is trimmed ("/JOAO\r\n"), and the version goes ahead of "  Data:"
  // on the date line, which shows four digits once the century is on.
  rt::publicVar("cUserLog", Value("JOAO "));
  rt::setCentury(true);
  GRAVALOG("A.LOG", Value("x"));
  std::string log = read("A.LOG");
  EXPECT_NE(log.find("/" + winUser() + "/JOAO\r\n2.1  Data: 09/12/2021 as 14:03\r\nx\r\n"), std::string::npos) << log;
}

TEST_F(ActivityLogTest, EntryForms) {
  // With the third argument false no header is written, and each "#;#" becomes a CR LF.
  GRAVALOG("A.LOG", Value("um#;#dois"), false);
  // With the fourth argument false the entry gets no CR LF, so "fim" follows right after it; the
  // array items are joined by a space and the logical is shown as "Verdadeiro".
  GRAVALOG("A.LOG", Value::array({Value("lista"), Value(3), Value::logical(true)}), false, false);
  GRAVALOG("A.LOG", Value("fim"), false);
  EXPECT_EQ(read("A.LOG"), "um\r\ndois\r\nlista 3 Verdadeirofim\r\n");
}

TEST_F(ActivityLogTest, SemicolonRecord) {
  plat::setEnv("USERNAME", "ANA");
  rt::publicVar("c_Versao", Value("2.1"));
  // The semicolon record starts with CR LF instead of ending with one: date;time with
  // seconds;version;machine;USERNAME;text, with the text's CR LF reduced to LF.
  GRAVALOG("R.LOG", Value("linha 1\r\nlinha 2"), true, true, true);
  EXPECT_EQ(read("R.LOG"), "\r\n09/12/21;14:03:27;2.1;" + machine() + ";ANA;linha 1\nlinha 2");
  // Once a login is set, it goes between USERNAME and the text.
  rt::publicVar("cUserLog", Value("JOAO"));
  GRAVALOG("R.LOG", Value("b"), true, true, true);
  EXPECT_NE(read("R.LOG").find(";" + machine() + ";ANA;JOAO;b"), std::string::npos);
  plat::unsetEnv("USERNAME");
}

TEST_F(ActivityLogTest, SemicolonWithoutHeaderAddsNothingButStillTrims) {
  write("R.LOG", std::string(62995, 'o'));
  // The semicolon form without the header adds nothing, yet a file over the cap is still cut down,
  // here from 62995 to 62990 bytes.
  GRAVALOG("R.LOG", Value("0123456789"), false, true, true);
  EXPECT_EQ(read("R.LOG"), std::string(62990, 'o'));
}

TEST_F(ActivityLogTest, CapDropsTheOldestPart) {
  std::string old;
  // Builds exactly 62990 bytes of old entries, just below the cap.
  for (int i = 0; old.size() < 62990; ++i) old += "entrada " + std::to_string(i) + "\r\n";
  old.resize(62990);
  write("ERRO.LOG", old);
  const std::string text(98, 't');  // 98 + CR LF... the text itself is what counts
  GRAVALOG("ERRO.LOG", Value(std::string(100, 't')), false, false);
  std::string now = read("ERRO.LOG");
  // 62990 old bytes plus 100 new ones pass the cap, so the oldest 90 bytes go: 62900 kept plus 100
  // gives 63000.
  EXPECT_EQ(now, old.substr(old.size() - 62900) + std::string(100, 't'));
  // Below the cap nothing is dropped.
  write("B.LOG", "abc\r\n");
  GRAVALOG("B.LOG", Value("d"), false);
  EXPECT_EQ(read("B.LOG"), "abc\r\nd\r\n");
}

TEST_F(ActivityLogTest, FailedWriteIsReported) {
  plat::FaultScope faults;
  plat::failWritesTo(faults, "F.LOG", plat::kDiskFull);
  // The first answer dismisses the write-failure alert; the second answers the "Erro ... ao
  // gravar" report that follows.
  user_.answers = {2, 1};  // "Ignorar" on the write alert, then "Ok"
  GRAVALOG("F.LOG", Value("x"));
  ASSERT_EQ(user_.alerts.size(), 2u);
  EXPECT_EQ(user_.alerts[1].message, "Erro 112 ao gravar o arquivo F.LOG");
  EXPECT_EQ(user_.alerts[1].buttons, std::vector<std::string>{"Ok"});
}

TEST_F(ActivityLogTest, FailedWriteWithADisplayTimeUsesTheMessageBox) {
  plat::FaultScope faults;
  plat::failWritesTo(faults, "F.LOG", plat::kDiskFull);
  user_.answers = {2};
  // A display time of 4 seconds shows the report in a message box instead of an alert, waits 4000
  // ms and then closes the box once.
  GRAVALOG("F.LOG", Value("x"), true, true, false, 4);
  ASSERT_EQ(user_.boxes.size(), 1u);
  EXPECT_EQ(user_.boxes[0], "Erro 112 ao gravar o arquivo F.LOG");
  EXPECT_EQ(user_.waits.back(), 4000);
  EXPECT_EQ(user_.closed.size(), 1u);
}

}  // namespace
}  // namespace kor::err
