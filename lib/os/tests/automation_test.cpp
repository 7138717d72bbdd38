#include "os/automation.h"

#include <gtest/gtest.h>

#include "errors/tests/fixture.h"
#include "platform/platform.h"
#include "platform/shortcut.h"
#include "platform/web.h"
#include "values/cp850.h"

namespace kor::os {
namespace {

using kor::testing::FolderTest;
using kor::testing::ScriptedUser;

Value call(Value& o, const char* method, std::vector<Value> args = {}) {
  Args a(std::move(args));
  const ClassDef::Method* m = o.objectRep()->cls->method(method);
  EXPECT_NE(m, nullptr) << method;
  return m ? (*m)(o, a) : Value();
}
Value fieldOf(const Value& o, const char* name) { return *o.objectRep()->field(name); }

class Automation : public FolderTest {};

TEST_F(Automation, UnknownProgIdIsTheFailurePath) {
  ScriptedUser user;
  EXPECT_TRUE(CRIAOBJETO("Excel.Application").isNil());
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].message, std::string("Não foi possível utilizar o componente Excel.Application"_cp));
  EXPECT_TRUE(CRIAOBJETO("Nada.Disso", false).isNil());
  EXPECT_EQ(user.alerts.size(), 1u);
}

TEST_F(Automation, NetworkAndFileSystemObjects) {
  Value net = CRIAOBJETO("wscript.network");
  ASSERT_TRUE(net.isObject());
  EXPECT_EQ(fieldOf(net, "COMPUTERNAME").string(), plat::hostName());
  EXPECT_EQ(fieldOf(net, "USERNAME").string(), plat::userName());

  plat::makeDir("PASTA");
  write("PASTA/A.TXT", "a");
  write("PASTA/B.TXT", "b");
  Value fso = CRIAOBJETO("Scripting.FileSystemObject");
  ASSERT_TRUE(fso.isObject());
  EXPECT_TRUE(call(fso, "FOLDEREXISTS", {Value("PASTA")}).log());
  EXPECT_FALSE(call(fso, "FILEEXISTS", {Value("PASTA")}).log());
  Value folder = call(fso, "GETFOLDER", {Value("PASTA")});
  ASSERT_TRUE(folder.isObject());
  EXPECT_EQ(fieldOf(fieldOf(folder, "FILES"), "COUNT").integer(), 2);
  EXPECT_TRUE(fieldOf(folder, "DATELASTMODIFIED").isDate());
  Value file = call(fso, "GETFILE", {Value("PASTA/A.TXT")});
  EXPECT_EQ(fieldOf(file, "SIZE").integer(), 1);
}

TEST_F(Automation, ServerXmlHttpSendsThroughThePlatform) {
  plat::WebFaultScope scope;
  plat::HttpGet seen;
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
