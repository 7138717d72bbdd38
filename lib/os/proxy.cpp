// Proxy settings: the store keys PROXY, PROXY_IP, PROXY_PORTA,
// PROXY_USUARIO and PROXY_SENHA, the system's proxy, and the TCFGPROXY
// object.
#include "os/proxy.h"

#include "config/store.h"
#include "platform/web.h"
#include "values/convert.h"

namespace kor::os {

namespace {

std::string storeText(const char* key, const std::string& file, const char* def = "") {
  // A value that is not text, such as a missing key, gives def.
  Value v = cfg::READMEMO(Value(key), false, Value(def), file);
  return v.isText() ? v.string() : std::string(def);
}

// Only blanks are trimmed; tabs are kept.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Reflects a character inside its range around the key's byte: code
// points 33..126 among themselves, 128..255 among themselves; the others
// (blanks and control characters) stay.
char reflect(char c, unsigned char k) {
  auto u = static_cast<unsigned char>(c);
  // The mapping is its own inverse. With key 'Q' (81), 'A' (65): (81+94-32)%94=49, giving 82 'R'.
  // Applied to 'R': (81+94-49)%94=32, giving 65 'A' again.
  if (u >= 33 && u <= 126) return static_cast<char>(33 + ((k % 94) + 94 - (u - 33)) % 94);
  // Bytes 128..255 are reflected the same way, modulo 128.
  if (u >= 128) return static_cast<char>(128 + ((k % 128) + 128 - (u - 128)) % 128);
  return c;
}

std::shared_ptr<const ClassDef> proxyClass();

// Missing or non-text fields become "", and a missing USARPROXY becomes false.
ProxyConfig configOf(Value& self) {
  auto* o = self.objectRep();
  ProxyConfig c;
  auto text = [o](const char* name) {
    Value* v = o->field(name);
    return v && v->isText() ? v->string() : std::string();
  };
  Value* use = o->field("USARPROXY");
  c.usarProxy = use && use->log();
  c.ip = text("IP");
  c.porta = text("PORTA");
  c.usuario = text("USUARIO");
  c.senha = text("SENHA");
  c.arquivo = text("ARQUIVO");
  return c;
}

void setFields(Value& self, const ProxyConfig& c) {
  // Each of the six fields must exist, because they are dereferenced unchecked; TCFGPROXY creates
  // them all.
  auto* o = self.objectRep();
  *o->field("USARPROXY") = Value::logical(c.usarProxy);
  *o->field("IP") = Value(c.ip);
  *o->field("PORTA") = Value(c.porta);
  *o->field("USUARIO") = Value(c.usuario);
  *o->field("SENHA") = Value(c.senha);
  *o->field("ARQUIVO") = Value(c.arquivo);
}

std::shared_ptr<const ClassDef> proxyClass() {
  static const std::shared_ptr<const ClassDef> cls = [] {
    auto c = std::make_shared<ClassDef>();
    c->name = "TCFGPROXY";
    c->methods.push_back({"INIT", [](Value& self, Args& a) {
                            // An empty or non-text argument reloads from the object's ARQUIVO
                            // field.
                            std::string file = a[0].isText() && !a[0].str().empty() ? a[0].string() : configOf(self).arquivo;
                            setFields(self, loadProxyConfig(file));
                            return self;
                          }});
    c->methods.push_back({"GETPROXYSO", [](Value& self, Args&) {
                            ProxyConfig cfg = configOf(self);
                            // The fields are written back even on false. proxyFromSystem changes
                            // nothing then, so they stay as they were.
                            bool ok = proxyFromSystem(cfg);
                            setFields(self, cfg);
                            return Value::logical(ok);
                          }});
    return std::shared_ptr<const ClassDef>(c);
  }();
  return cls;
}

}  // namespace

std::string scramble(std::string_view text, std::string_view key) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = reflect(out[i], key.empty() ? 0 : static_cast<unsigned char>(key[i % key.size()]));
  return out;
}

bool proxyFromSystem(ProxyConfig& c) {
  plat::SystemProxy p = plat::systemProxy();
  // "proxy.local:8080" splits into "proxy.local" and "8080". Without a colon the port is "", so
  // the result is false and c is untouched.
  size_t colon = p.server.find(':');
  std::string host = p.server.substr(0, colon);
  std::string port = colon == std::string::npos ? std::string() : p.server.substr(colon + 1);
  if (host.empty() || port.empty()) return false;
  c.ip = host;
  c.porta = port;
  // Stored credentials are replaced only when the system names a user.
  if (!p.user.empty()) {
    c.usuario = p.user;
    c.senha = p.password;
  }
  return true;
}

ProxyConfig loadProxyConfig(const std::string& fileArg) {
  ProxyConfig c;
  if (!fileArg.empty()) c.arquivo = fileArg;
  // When the key is absent, the mode defaults to "3", the system's proxy.
  std::string mode = trimmed(storeText("PROXY", c.arquivo, "3"));
  // Any mode but "2" starts as using a proxy. An unknown mode keeps that with no host.
  c.usarProxy = mode != "2";
  if (mode == "1") {
    c.ip = storeText("PROXY_IP", c.arquivo);
    c.porta = storeText("PROXY_PORTA", c.arquivo);
    c.usuario = storeText("PROXY_USUARIO", c.arquivo);
    // The stored text is trimmed, then unscrambled; this works because scramble undoes itself.
    c.senha = scramble(trimmed(storeText("PROXY_SENHA", c.arquivo)));
  } else if (mode == "3") {
    bool enabled = plat::systemProxy().enabled;
    // Mode "3" uses a proxy only when the system's setting is enabled and gives both a host and a
    // port.
    c.usarProxy = enabled && proxyFromSystem(c);
  }
  return c;
}

void saveProxyConfig(const ProxyConfig& c, const std::string& mode) {
  // Every field is written whatever the mode, each into the object's own store file.
  cfg::PUTMEMO(Value("PROXY"), false, Value(mode), c.arquivo);
  cfg::PUTMEMO(Value("PROXY_IP"), false, Value(c.ip), c.arquivo);
  cfg::PUTMEMO(Value("PROXY_PORTA"), false, Value(c.porta), c.arquivo);
  cfg::PUTMEMO(Value("PROXY_USUARIO"), false, Value(c.usuario), c.arquivo);
  cfg::PUTMEMO(Value("PROXY_SENHA"), false, Value(scramble(c.senha)), c.arquivo);
}

bool UTILIZAPROXY() { return loadProxyConfig().usarProxy; }

Value TCFGPROXY(const Value& file) {
  // The fields start with these defaults. INIT then loads the settings, and a nil argument falls
  // back to ARQUIVO, "WSKORVO.SYS".
  Value o = makeObject(proxyClass(), {{"USARPROXY", Value::logical(false)},
                                      {"IP", Value("")},
                                      {"PORTA", Value("")},
                                      {"USUARIO", Value("")},
                                      {"SENHA", Value("")},
                                      {"ARQUIVO", Value("WSKORVO.SYS")}});
  Args a{file};
  proxyClass()->method("INIT")->operator()(o, a);
  return o;
}

void declareProxyRoutines(rt::RoutineTable& t) {
  t.add("UTILIZAPROXY", [](Args&) { return Value::logical(UTILIZAPROXY()); }, rt::kEffects);
  t.add("TCFGPROXY", [](Args& a) { return TCFGPROXY(a[0]); }, rt::kEffects);
}

}  // namespace kor::os
