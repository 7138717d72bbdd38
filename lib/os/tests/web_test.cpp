// Web access against real components on loopback: the test's own HTTP and
// HTTPS servers (tests/webserver.py, a certificate made by the test with
// openssl) and tinyproxy with and without credentials. Each is started
// once for the suite and stopped by its pid.
#include "os/web.h"

#include <gtest/gtest.h>

#include "errors/tests/fixture.h"
#include "os/proxy.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/web.h"
#include "testing/child.h"
#include "values/cp850.h"

namespace kor::os {
namespace {

using kor::testing::FolderTest;
using kor::testing::ScriptedUser;

constexpr const char* kServerScript = KOR_OS_TEST_DIR "/webserver.py";

std::string readPort(const std::string& file) {
  if (!kor::testing::waitForFile(file, 30000)) return "";
  return plat::readWholeFile(file).value_or("");
}

struct Servers {
  std::string dir, python, http, https, proxy, authProxy, cert;
  std::vector<int64_t> pids;

  bool runAndWait(const std::string& program, const std::vector<std::string>& args) {
    int64_t pid = plat::startProcess(program, args);
    return pid > 0 && plat::waitProcess(pid, 60000).value_or(-1) == 0;
  }
  std::string freePort(const std::string& name) {
    std::string file = dir + "/" + name + ".port";
    if (!runAndWait(python, {kServerScript, "--free-port", file})) return "";
    return readPort(file);
  }
  std::string startServer(const std::string& name, bool tls) {
    std::vector<std::string> args = {kServerScript, dir + "/" + name + ".port"};
    if (tls) {
      args.push_back(dir + "/cert.pem");
      args.push_back(dir + "/key.pem");
    }
    int64_t pid = plat::startProcess(python, args);
    if (pid <= 0) return "";
    pids.push_back(pid);
    return readPort(dir + "/" + name + ".port");
  }
  // tinyproxy in the foreground; ready once its port takes a connection.
  std::string startProxy(const std::string& name, const std::string& credentials) {
    std::string port = freePort(name);
    std::string conf = "Port " + port + "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nLogLevel Info\n" +
                       "LogFile \"" + dir + "/" + name + ".log\"\n";
    if (!credentials.empty()) conf += "BasicAuth " + credentials + "\n";
    plat::writeWholeFile(dir + "/" + name + ".conf", conf);
    int64_t pid = plat::startProcess("tinyproxy", {"-d", "-c", dir + "/" + name + ".conf"});
    if (pid <= 0) return "";
    pids.push_back(pid);
    for (int i = 0; i < 300; ++i) {
      std::string log = plat::readWholeFile(dir + "/" + name + ".log").value_or("");
      if (log.find("listening on") != std::string::npos || log.find("Listening on") != std::string::npos) break;
      plat::sleepMillis(20);
    }
    return port;
  }
  void start() {
    dir = (std::filesystem::temp_directory_path() / ("kor_web_" + std::to_string(plat::processId()))).string();
    std::filesystem::create_directories(dir);
    python = "/usr/bin/python3";
    cert = dir + "/cert.pem";
    runAndWait("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                           "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem", "-out", cert});
    http = startServer("http", false);
    https = startServer("https", true);
    proxy = startProxy("proxy", "");
    authProxy = startProxy("authproxy", "agente s3cr-t0");
  }
  void stop() {
    for (int64_t pid : pids) {
      plat::killProcess(pid);
      plat::waitProcess(pid, 10000);
    }
    pids.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Servers& servers() {
  static Servers s;
  return s;
}

class Web : public FolderTest {
 protected:
  static void SetUpTestSuite() { servers().start(); }
  static void TearDownTestSuite() { servers().stop(); }
  void SetUp() override {
    FolderTest::SetUp();
    if (servers().http.empty() || servers().https.empty() || servers().proxy.empty())
      GTEST_SKIP() << "the test's servers did not start (python3, openssl and tinyproxy are needed)";
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      if (auto old = plat::getEnv(v)) saved_.emplace_back(v, *old);
      plat::unsetEnv(v);
    }
    // The test's own certificate authority, beside the system's; shorter
    // waits and a smaller answer limit than the program's.
    plat::webOps().get = [this](const plat::HttpGet& r) {
      plat::HttpGet mine = r;
      mine.caFile = trustTestCertificate ? servers().cert : "";
      mine.totalTimeoutMs = 3000;
      mine.connectTimeoutMs = 3000;
      mine.maxBodyBytes = 4 << 20;
      lastRequest = mine;
      ++requests;
      return plat::defaultWebOps().get(mine);
    };
    write("WSKORVO.SYS", "PROXY=2\r\n");
  }
  void TearDown() override {
    for (auto& [k, v] : saved_) plat::setEnv(k, v);
    FolderTest::TearDown();
  }
  static std::string http(const std::string& path) { return "http://127.0.0.1:" + servers().http + path; }
  static std::string https(const std::string& path) { return "https://127.0.0.1:" + servers().https + path; }
  void useStoredProxy(const std::string& port, const std::string& user = "", const std::string& password = "") {
    write("WSKORVO.SYS", "PROXY=1\r\nPROXY_IP=127.0.0.1\r\nPROXY_PORTA=" + port + "\r\nPROXY_USUARIO=" + user +
                             "\r\nPROXY_SENHA=" + scramble(password) + "\r\n");
  }
  static int status(const Value& answer) { return static_cast<int>(answer.get(Value("nStatus")).integer()); }
  static std::string body(const Value& answer) { return answer.get(Value("xResposta")).string(); }

  plat::WebFaultScope webScope_;
  std::vector<std::pair<std::string, std::string>> saved_;
  bool trustTestCertificate = true;
  plat::HttpGet lastRequest;
  int requests = 0;
};

TEST_F(Web, GetGivesStatusTextAndBody) {
  Value a = GETINFOWEB(Value(http("/ok")));
  EXPECT_EQ(status(a), 200);
  EXPECT_EQ(a.get(Value("cStatus")).string(), "OK");
  EXPECT_EQ(body(a), "{\"a\":1,\"b\":\"x\"}");
  Value s = GETINFOWEB(Value(https("/ok")));
  EXPECT_EQ(status(s), 200);
  EXPECT_EQ(body(s), "{\"a\":1,\"b\":\"x\"}");
}

TEST_F(Web, NotFoundWithTheAlertAndNoDownload) {
  ScriptedUser user;
  Value a = GETINFOWEB(Value(http("/404")), true);
  EXPECT_EQ(status(a), 404);
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].message, std::string("Atenção!;Erro de acesso: 404-Not Found;"_cp) + http("/404"));
  Value d = DOWNLOADFILE(Value(http("/404")), Value("x.bin"));
  EXPECT_EQ(d.string(), "x.bin");
  EXPECT_FALSE(plat::fileExists("x.bin"));
  EXPECT_TRUE(DOWNLOADFILE(Value(http("/404")), Value(), true, false).isNil());
}

TEST_F(Web, DownloadWritesTheBody) {
  EXPECT_EQ(DOWNLOADFILE(Value(http("/size/1000")), Value("got.bin")).string(), "got.bin");
  EXPECT_EQ(read("got.bin"), std::string(1000, 'y'));
  EXPECT_EQ(DOWNLOADFILE(Value(http("/size/7?x=1"))).string(), "7");  // the address's file-name part
  EXPECT_EQ(read("7"), "yyyyyyy");
}

TEST_F(Web, FailuresAreAnswersLoggedWithTheAddress) {
  std::string closedPort = servers().freePort("closed");
  struct Case {
    std::string url;
    bool trust;
  };
  const Case cases[] = {
      {http("/hang"), true},                                 // never answers: the time-out
      {http("/loop"), true},                                 // redirects for ever
      {http("/huge"), true},                                 // longer than the limit
      {https("/ok"), false},                                 // a certificate nobody vouches for
      {"http://127.0.0.1:" + closedPort + "/ok", true},      // nobody listening
      {"ftp://127.0.0.1/x", true},                           // not a web address
  };
  for (const Case& c : cases) {
    trustTestCertificate = c.trust;
    plat::removeFile("ERRO.LOG");
    int64_t t0 = plat::monotonicMillis();
    Value a = GETINFOWEB(Value(c.url));
    EXPECT_LT(plat::monotonicMillis() - t0, 20000) << c.url;
    EXPECT_EQ(status(a), 999) << c.url;
    EXPECT_TRUE(a.get(Value("xResposta")).isNil()) << c.url;
    EXPECT_EQ(a.get(Value("cStatus")).string(),
              std::string("Erro ao executar metodo Send(); verifique as permissões de acesso a este serviço da "
                          "internet"_cp));
    EXPECT_NE(read("ERRO.LOG").find(c.url), std::string::npos) << c.url;
  }
}

TEST_F(Web, StoredProxyWithAndWithoutCredentials) {
  useStoredProxy(servers().proxy);
  EXPECT_TRUE(UTILIZAPROXY());
  Value a = GETINFOWEB(Value(http("/via")));
  EXPECT_EQ(status(a), 200);
  EXPECT_NE(body(a), "none");  // the proxy marked the request
  EXPECT_EQ(status(GETINFOWEB(Value(https("/ok")))), 200);  // through the tunnel

  useStoredProxy(servers().authProxy, "agente", "s3cr-t0");
  Value b = GETINFOWEB(Value(http("/via")));
  EXPECT_EQ(lastRequest.proxy ? lastRequest.proxy->password : "", "s3cr-t0");
  EXPECT_EQ(status(b), 200);
  EXPECT_NE(body(b), "none");
  EXPECT_EQ(status(GETINFOWEB(Value(https("/ok")))), 200);

  useStoredProxy(servers().authProxy);  // no credentials: the proxy asks for them
  EXPECT_EQ(status(GETINFOWEB(Value(http("/ok")))), 407);
  useStoredProxy(servers().authProxy, "agente", "errada");  // tinyproxy answers wrong ones with 401
  EXPECT_EQ(status(GETINFOWEB(Value(http("/ok")))), 401);
  EXPECT_EQ(status(GETINFOWEB(Value(https("/ok")))), 999);  // the tunnel is refused
}

TEST_F(Web, SystemProxyFromTheEnvironment) {
  write("WSKORVO.SYS", "PROXY=3\r\n");
  EXPECT_FALSE(UTILIZAPROXY());
  EXPECT_EQ(body(GETINFOWEB(Value(http("/via")))), "none");
  plat::setEnv("http_proxy", "http://agente:s3cr%2Dt0@127.0.0.1:" + servers().authProxy + "/");
  EXPECT_TRUE(UTILIZAPROXY());
  ProxyConfig c = loadProxyConfig();
  EXPECT_EQ(c.ip, "127.0.0.1");
  EXPECT_EQ(c.porta, servers().authProxy);
  EXPECT_EQ(c.usuario, "agente");
  EXPECT_EQ(c.senha, "s3cr-t0");
  Value a = GETINFOWEB(Value(http("/via")));
  EXPECT_EQ(status(a), 200);
  EXPECT_NE(body(a), "none");
  // Mode 2: no proxy, whatever the system says.
  write("WSKORVO.SYS", "PROXY=2\r\n");
  EXPECT_FALSE(UTILIZAPROXY());
  EXPECT_EQ(body(GETINFOWEB(Value(http("/via")))), "none");
}

TEST_F(Web, CompanyLookupAgainstAStandIn) {
  write("WSKORVO.SYS", "PROXY=2\r\nCNPJ_SERVICO=" + http("") + "\r\n");
  Value h = WSCONSCNPJ(Value("12345678000195"));
  ASSERT_TRUE(h.isHash());
  EXPECT_EQ(h.get(Value("cnpj")).string(), "12345678000195");
  EXPECT_EQ(h.get(Value("nome")).string(), "EMPRESA EXEMPLO LTDA");
  Value act = h.get(Value("atividade_principal"));
  ASSERT_TRUE(act.isArray());
  EXPECT_EQ(act.at(0).get(Value("code")).string(), "62.01-5-01");
  EXPECT_EQ(lastRequest.url, http("/v1/cnpj/12345678000195"));

  int before = requests;
  for (const char* bad : {"1234567800019", "123456780001950", ""}) {
    Value r = WSCONSCNPJ(Value(bad));
    EXPECT_TRUE(r.isArray() && r.size() == 0) << bad;
  }
  EXPECT_EQ(requests, before);  // no request for a wrong length
  write("WSKORVO.SYS", "PROXY=2\r\nCNPJ_SERVICO=" + http("/missing") + "\r\n");
  Value gone = WSCONSCNPJ(Value("12345678000195"));
  EXPECT_TRUE(gone.isArray() && gone.size() == 0);
}

class WebOffline : public FolderTest {};

TEST_F(WebOffline, PlatformFailureIsAnAnswer) {
  plat::WebFaultScope scope;
  write("WSKORVO.SYS", "PROXY=2\r\n");
  plat::webOps().get = [](const plat::HttpGet&) {
    plat::HttpAnswer a;
    a.error = 7;
    a.errorText = "connection refused";
    return a;
  };
  Value a = GETINFOWEB(Value("http://example.invalid/"));
  EXPECT_EQ(a.get(Value("nStatus")).integer(), 999);
  EXPECT_NE(read("ERRO.LOG").find("connection refused"), std::string::npos);
}

TEST(ProxyScramble, ReversibleAndStaysStorable) {
  for (std::string pw : {std::string("s3cr-t0"), std::string("abc xyz"), std::string("çãõ!~"_cp), std::string()}) {
    std::string s = scramble(pw);
    EXPECT_EQ(scramble(s), pw);
    EXPECT_EQ(s.size(), pw.size());
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i] == ' ', pw[i] == ' ') << pw;
  }
  EXPECT_NE(scramble("segredo"), "segredo");
}

}  // namespace
}  // namespace kor::os
