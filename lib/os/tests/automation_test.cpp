/*
 * Tests the automation layer that CRIAOBJETO opens: objects made by class name, their methods and
 * properties reached from expressions or through their class's method table, errors raised by
 * failing calls, and values converted to and from automation values. The Automation fixture
 * installs the tables and os modules on a fresh folder. After each test it clears the runtime
 * variables and then checks that no automation reference is left alive, so any object a test keeps
 * must be held in a variable. SystemAutomation tests run only where the system itself makes the
 * classes. The other tests also run against the library's own classes, and the HTTP and shortcut
 * tests reach the platform's web and launcher calls.
 */
#include "os/automation.h"

#include <gtest/gtest.h>

#include "errors/tests/fixture.h"
#include "expr/expr.h"
#include "os/bridge.h"
#include "os/module.h"
#include "platform/automation.h"
#include "runtime/vars.h"
#include "tables/tables.h"
#include "platform/platform.h"
#include "platform/shortcut.h"
#include "platform/web.h"
#include "values/cp850.h"

namespace kor::os {
namespace {

using kor::testing::FolderTest;
using kor::testing::ScriptedUser;

// Looks the method up by name in the object's class and calls it with the given arguments; a
// missing method fails the test by name and yields nil instead of a call through a null pointer.
Value call(Value& o, const char* method, std::vector<Value> args = {}) {
  Args a(std::move(args));
  const ClassDef::Method* m = o.objectRep()->cls->method(method);
  EXPECT_NE(m, nullptr) << method;
  return m ? (*m)(o, a) : Value();
}
// Reads a field straight from the object's record, without going through an expression.
Value fieldOf(const Value& o, const char* name) { return *o.objectRep()->field(name); }

class Automation : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    rt::installModules({&tables::module(), &os::module()});
  }
  void TearDown() override {
    rt::resetVars();  // the objects held by the test's variables let go
    // Checked only after the variables are cleared: while any variable still holds an object its
    // reference stays live and this check would fail.
    EXPECT_EQ(plat::liveAutoReferences(), 0);
    FolderTest::TearDown();
  }
  static Value ev(const std::string& text) { return expr::evalText(text); }
  // The error a failing expression raises.
  static rt::ErrorRecord failure(const std::string& text) {
    rt::ErrorRecord seen;
    // The expression must fail: guard's result is expected false, and its handler copies the error
    // record so the caller can inspect subsystem, code and operation.
    EXPECT_FALSE(rt::guard([&] { ev(text); }, [&](rt::ErrorRecord& e) { seen = e; })) << text;
    return seen;
  }
};

// Whether the system has the class (COM on Windows; never on Linux).
bool systemHas(const char* progId) { return plat::createAutoObject(progId).fault == plat::AutoFault::None; }

TEST_F(Automation, UnknownProgIdIsTheFailurePath) {
  ScriptedUser user;
  // An unknown class gives nil and a single alert naming it; with .F. as second argument the next
  // failure is silent, so the alert count stays at one.
  EXPECT_TRUE(ev("CRIAOBJETO('Kor.NaoExiste')").isNil());
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].message, std::string("Não foi possível utilizar o componente Kor.NaoExiste"_cp));
  EXPECT_FALSE(lastCreateFailure().empty());
  EXPECT_TRUE(ev("CRIAOBJETO('Nada.Disso', .F.)").isNil());
  EXPECT_EQ(user.alerts.size(), 1u);
  // Excel is no class of this library's own: on Windows without Excel too.
  if (!systemHas("Excel.Application")) {
    EXPECT_TRUE(CRIAOBJETO("Excel.Application", false).isNil());
  }
}

TEST_F(Automation, FileSystemObjectThroughExpressions) {
  // Runs on every system, not only under SystemAutomation, so the file system object must answer
  // here whether or not the system has its own.
  plat::makeDir("PASTA");
  write("PASTA/A.TXT", "a");
  write("PASTA/B.TXT", "bb");
  rt::assignVar("FSO", ev("CRIAOBJETO('Scripting.FileSystemObject')"));
  ASSERT_TRUE(rt::getVar("FSO").isObject());
  EXPECT_TRUE(ev("FSO:FolderExists('PASTA')").log());
  EXPECT_FALSE(ev("FSO:FolderExists('NADA')").log());
  EXPECT_FALSE(ev("FSO:FileExists('PASTA')").log());
  EXPECT_EQ(ev("FSO:GetFolder('PASTA'):Files:Count").integer(), 2);
  // Paths passed to GetFile are joined with the platform's separator; B.TXT holds two bytes, so
  // its Size is 2.
  const std::string sep(1, plat::separator());
  EXPECT_EQ(ev("FSO:GetFile('PASTA" + sep + "B.TXT'):Size").integer(), 2);
  EXPECT_TRUE(ev("FSO:GetFile('PASTA" + sep + "A.TXT'):DateLastModified").isDate());
}

TEST_F(Automation, FailingCallReachesTheRuntimeError) {
  rt::assignVar("FSO", CRIAOBJETO("Scripting.FileSystemObject"));
  rt::ErrorRecord e = failure("FSO:GetFile('NAOEXISTE.TXT')");
  EXPECT_EQ(e.subsystem, "WINOLE");
  EXPECT_EQ(e.subCode, 1006);
  // The operation is compared upper-cased so the check holds whatever case the failing member's
  // name comes back in.
  std::string getFile = e.operation;
  for (char& c : getFile) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(getFile.find("GETFILE"), std::string::npos) << e.operation;
  EXPECT_FALSE(e.description.empty());
  std::string op = failure("FSO:MembroQueNaoHa(1)").operation;  // a member the object lacks
  for (char& c : op) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(op.find("MEMBROQUENAOHA"), std::string::npos) << op;
}

TEST_F(Automation, ShellExpandsEnvironmentStrings) {
  plat::setEnv("KOR_TEST_VAR", "valor");
  rt::assignVar("SH", CRIAOBJETO("WScript.Shell"));
  // A variable that is not set stays in the result with its percent signs, as the expected text
  // shows.
  EXPECT_EQ(ev("SH:ExpandEnvironmentStrings('a%KOR_TEST_VAR%b%KOR_NADA%')").string(), "avalorb%KOR_NADA%");
  plat::unsetEnv("KOR_TEST_VAR");
}

TEST_F(Automation, ValuesConvertBothWays) {
  rt::assignVar("V", Value::array({Value("ação"_cp), Value(42), Value::number(2.5, 1), Value::logical(true),
                                   Value::date(DateTime{julianFromYmd(2024, 2, 29), 45'000'000}), Value()}));
  // The whole array goes out and comes back; each element must keep its type, the number its
  // decimal count and the date its time of day (45,000,000 ms, half past noon).
  Value back = fromAutoValue(toAutoValue(rt::getVar("V")));
  ASSERT_EQ(back.size(), 6u);
  EXPECT_EQ(back.at(0).string(), std::string("ação"_cp));
  EXPECT_EQ(back.at(1).integer(), 42);
  EXPECT_DOUBLE_EQ(back.at(2).num(), 2.5);
  EXPECT_EQ(back.at(2).decimals(), 1);
  EXPECT_TRUE(back.at(3).log());
  EXPECT_EQ(back.at(4).dateTime().julian, julianFromYmd(2024, 2, 29));
  EXPECT_EQ(back.at(4).dateTime().millis, 45'000'000);
  EXPECT_TRUE(back.at(5).isNil());
  EXPECT_DOUBLE_EQ(toAutoValue(Value::date(julianFromYmd(1900, 1, 1))).number, 2.0);  // the automation day count
}

// --- the system's own classes (Windows) ------------------------------------------------------

class SystemAutomation : public Automation {
 protected:
  void SetUp() override {
    Automation::SetUp();
    if (!systemHas("Scripting.FileSystemObject")) GTEST_SKIP() << "no COM classes on this system";
  }
};

TEST_F(SystemAutomation, ValuesRoundTripThroughAVariant) {
  rt::assignVar("D", CRIAOBJETO("Scripting.Dictionary"));
  ev(std::string("D:Add('t', 'ação ÿ')"_cp));
  ev("D:Add('n', 1234.75)");
  ev("D:Add('i', -7)");
  ev("D:Add('l', .T.)");
  ev("D:Add('d', STOD('20240229'))");
  // The nested array goes into the dictionary as one item and comes back as an array of three
  // whose last element is an array again.
  ev("D:Add('a', {1, 'dois', {3}})");
  EXPECT_EQ(ev("D:Item('t')").string(), std::string("ação ÿ"_cp));
  EXPECT_DOUBLE_EQ(ev("D:Item('n')").num(), 1234.75);
  EXPECT_EQ(ev("D:Item('i')").integer(), -7);
  EXPECT_TRUE(ev("D:Item('l')").log());
  EXPECT_EQ(ev("D:Item('d')").julian(), julianFromYmd(2024, 2, 29));
  Value a = ev("D:Item('a')");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a.at(1).string(), "dois");
  EXPECT_EQ(a.at(2).at(0).integer(), 3);
  EXPECT_EQ(ev("D:Count").integer(), 6);
  EXPECT_EQ(ev("LEN(D:Keys())").integer(), 6);
}

TEST_F(SystemAutomation, PropertyPutAndGet) {
  rt::assignVar("D", CRIAOBJETO("Scripting.Dictionary"));
  ev("D:CompareMode := 1");  // text comparison: keys in any case
  EXPECT_EQ(ev("D:CompareMode").integer(), 1);
  ev("D:Add('Chave', 'x')");
  EXPECT_TRUE(ev("D:Exists('CHAVE')").log());
}

TEST_F(SystemAutomation, TextFilesAndReturnedObjects) {
  rt::assignVar("FSO", CRIAOBJETO("Scripting.FileSystemObject"));
  long before = plat::liveAutoReferences();
  ev("FSO:CreateTextFile('NOVO.TXT', .T.):Close()");
  EXPECT_EQ(plat::liveAutoReferences(), before);  // the text stream released with its value
  // TS keeps its stream in a variable, so the count ends above the starting one until TearDown
  // clears the variables.
  rt::assignVar("TS", ev("FSO:OpenTextFile('NOVO.TXT', 8)"));
  ev("TS:Write('linha')");
  ev("TS:Close()");
  EXPECT_EQ(read("NOVO.TXT"), "linha");
  EXPECT_EQ(ev("FSO:GetFile('NOVO.TXT'):Size").integer(), 5);
  EXPECT_GT(plat::liveAutoReferences(), before);
}

TEST_F(SystemAutomation, ShellApplicationNamespace) {
  plat::makeDir("PASTA");
  write("PASTA/A.TXT", "a");
  rt::assignVar("SA", CRIAOBJETO("Shell.Application"));
  ASSERT_TRUE(rt::getVar("SA").isObject());
  // NameSpace gets a full path built from the test folder, passed in a variable rather than as a
  // literal.
  rt::assignVar("P", Value(dir() + plat::separator() + "PASTA"));
  EXPECT_EQ(ev("SA:NameSpace(P):Items():Count").integer(), 1);
}

TEST_F(Automation, ServerXmlHttpSendsThroughThePlatform) {
  // Where the system has its own HTTP object, requests would not pass through the platform's web
  // calls this test replaces, so the test is skipped.
  if (systemHas("MSXML2.ServerXMLHTTP.6.0")) GTEST_SKIP() << "the system's own HTTP object answers here";
  plat::WebFaultScope scope;
  plat::HttpGet seen;
  // Every GET the object makes lands here: the request is kept for the checks below and a fixed
  // 200 answer with body "corpo" is returned.
  plat::webOps().get = [&seen](const plat::HttpGet& r) {
    seen = r;
    plat::HttpAnswer a;
    a.sent = true;
    a.status = 200;
    a.statusText = "OK";
    a.body = "corpo";
    return a;
  };
  Value http = CRIAOBJETO("MSXML2.ServerXMLHTTP.6.0");
  ASSERT_TRUE(http.isObject());
  // The proxy's "host:port" text is split into host and port; credentials given after OPEN still
  // reach the request, so the object gathers its settings until SEND.
  call(http, "SETPROXY", {Value(2), Value("10.0.0.1:3128")});
  call(http, "OPEN", {Value("GET"), Value("http://exemplo/x"), Value::logical(false)});
  call(http, "SETPROXYCREDENTIALS", {Value("u"), Value("p")});
  call(http, "SEND");
  EXPECT_EQ(seen.url, "http://exemplo/x");
  ASSERT_TRUE(seen.proxy.has_value());
  EXPECT_EQ(seen.proxy->host, "10.0.0.1");
  EXPECT_EQ(seen.proxy->port, "3128");
  EXPECT_EQ(seen.proxy->user, "u");
  EXPECT_EQ(fieldOf(http, "STATUS").integer(), 200);
  EXPECT_EQ(fieldOf(http, "RESPONSEBODY").string(), "corpo");
}

TEST_F(Automation, ShellMakesShortcuts) {
  if (plat::separator() != '/') GTEST_SKIP() << "the Linux launcher";
  Value shell = CRIAOBJETO("WScript.Shell");
  ASSERT_TRUE(shell.isObject());
  plat::setEnv("KOR_TEST_VAR", "valor");
  EXPECT_EQ(call(shell, "EXPANDENVIRONMENTSTRINGS", {Value("a%KOR_TEST_VAR%b%NADA%")}).string(), "avalorb%NADA%");
  plat::unsetEnv("KOR_TEST_VAR");
  // The fields are set directly on the shortcut's record; SAVE writes a launcher named like the
  // shortcut with .desktop in place of .lnk, quoting the target in Exec and putting the
  // description in Comment.
  Value link = call(shell, "CREATESHORTCUT", {Value(dir() + "/Atalho.lnk")});
  *link.objectRep()->field("TARGETPATH") = Value("/bin/true");
  *link.objectRep()->field("DESCRIPTION") = Value("teste");
  call(link, "SAVE");
  std::string text = read("Atalho.desktop");
  EXPECT_NE(text.find("Exec=\"/bin/true\""), std::string::npos) << text;
  EXPECT_NE(text.find("Comment=teste"), std::string::npos) << text;
}

}  // namespace
}  // namespace kor::os
