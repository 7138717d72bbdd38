// GETINFOWEB, DOWNLOADFILE and WSCONSCNPJ over the platform's HTTP GET,
// through the proxy of the settings (os/proxy.h).
#include "os/web.h"

#include "host/memofile.h"
#include "config/store.h"
#include "errors/errorlog.h"
#include "host/ui.h"
#include "os/json.h"
#include "os/proxy.h"
#include "platform/web.h"
#include "runtime/runtime.h"
#include "values/cp850.h"

namespace kor::os {

namespace {

constexpr std::string_view kDefaultCnpjService = "https://receitaws.com.br";

Value answer(int status, const std::string& statusText, Value body) {
  Value h = Value::hash();
  h.set(Value("nStatus"), Value(status));
  h.set(Value("cStatus"), Value(statusText));
  h.set(Value("xResposta"), std::move(body));
  return h;
}

plat::HttpGet requestFor(const std::string& url) {
  plat::HttpGet r;
  r.url = url;
  r.maxBodyBytes = kMaxWebAnswerBytes;
  ProxyConfig proxy = loadProxyConfig();
  if (proxy.usarProxy) r.proxy = plat::ProxySetting{proxy.ip, proxy.porta, proxy.usuario, proxy.senha};
  return r;
}

void logSendFailure(const plat::HttpAnswer& a, const std::string& url) {
  rt::ErrorRecord e = rt::makeError(rt::kErrUnknown, "WEB", a.error, "Send()");
  e.description = a.errorText;
  e.cargo = Value(url);
  err::GRAVAERROLOG(e);
}

// The file-name part of an address: after its last "/", before a "?".
std::string fileNameOf(const std::string& url) {
  std::string s = url.substr(0, url.find('?'));
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace

Value GETINFOWEB(const Value& address, bool alert) {
  std::string url = address.isText() ? address.string() : std::string();
  plat::HttpAnswer a = plat::httpGet(requestFor(url));
  if (!a.sent) {
    logSendFailure(a, url);
    return answer(999,
                  std::string("Erro ao executar metodo Send(); verifique as permissões de acesso a este serviço "
                              "da internet"_cp),
                  Value());
  }
  if (alert && a.status != 200)
    err::ui::alert(std::string("Atenção!;Erro de acesso: "_cp) + std::to_string(a.status) + "-" + a.statusText + ";" + url,
                   {"Ok"});
  return answer(a.status, a.statusText, Value(a.body));
}

Value DOWNLOADFILE(const Value& address, const Value& file, bool save, bool alert) {
  std::string url = address.isText() ? address.string() : std::string();
  Value web = GETINFOWEB(address, alert);
  if (web.get(Value("nStatus")).integer() != 200 || !save) return file;
  std::string name = file.isText() && !file.str().empty() ? file.string() : fileNameOf(url);
  if (!cfg::MEMOWRITE(name, web.get(Value("xResposta")).str())) return Value("");
  return Value(name);
}

Value WSCONSCNPJ(const Value& cnpj) {
  if (!cnpj.isText() || cnpj.str().size() != 14) return Value::array();
  Value base = cfg::READMEMO(Value("CNPJ_SERVICO"), false, Value(std::string(kDefaultCnpjService)), "WSKORVO.SYS");
  std::string host = base.isText() && !base.str().empty() ? base.string() : std::string(kDefaultCnpjService);
  while (!host.empty() && (host.back() == '/' || host.back() == ' ')) host.pop_back();
  Value web = GETINFOWEB(Value(host + "/v1/cnpj/" + cnpj.string()));
  if (web.get(Value("nStatus")).integer() != 200) return Value::array();
  std::string body;
  for (char c : web.get(Value("xResposta")).str())
    if (c != '\n') body += c;
  return JSONTOHASH(body);
}

void declareWebRoutines(rt::RoutineTable& t) {
  t.add("GETINFOWEB", [](Args& a) { return GETINFOWEB(a[0], a[1].isLogical() && a[1].log()); }, rt::kEffects);
  t.add("DOWNLOADFILE", [](Args& a) {
    return DOWNLOADFILE(a[0], a[1], a[3].isLogical() ? a[3].log() : true, a[4].isLogical() ? a[4].log() : true);
  }, rt::kEffects);
  t.add("WSCONSCNPJ", [](Args& a) { return WSCONSCNPJ(a[0]); }, rt::kEffects);
}

}  // namespace kor::os
