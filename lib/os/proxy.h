// The proxy settings of web access (class TCFGPROXY): kept in the store
// file WSKORVO.SYS or taken from the system, and UTILIZAPROXY.
//
// Modes of the key PROXY: "1" the proxy named in the store, "2" none, "3"
// the system's (Windows: the user's Internet settings; Linux: the
// environment's https_proxy, http_proxy or all_proxy).
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::os {

struct ProxyConfig {
  bool usarProxy = false;
  std::string ip, porta, usuario, senha;  // the password in clear
  std::string arquivo = "WSKORVO.SYS";
};

// Init: loads the settings from a store file ("" = WSKORVO.SYS).
ProxyConfig loadProxyConfig(const std::string& file = "");
// GetProxySO: the system's proxy "host:port" into ip and porta; true when
// both are non-empty. Credentials the system's setting carries (Linux)
// become the user and password.
bool proxyFromSystem(ProxyConfig& c);
// Writes the settings with a mode ("1", "2" or "3") to their store file,
// the password scrambled.
void saveProxyConfig(const ProxyConfig& c, const std::string& mode);

// The reversible keyed scrambling of the stored password: applying it twice
// with the same key gives the text back. Printable characters stay
// printable and no character becomes a blank, so the stored text survives
// the store's trimming.
std::string scramble(std::string_view text, std::string_view key = "QBTRNOX");

// UTILIZAPROXY().
bool UTILIZAPROXY();
// TCFGPROXY(file): a settings object (fields USARPROXY, IP, PORTA, USUARIO,
// SENHA, ARQUIVO; methods INIT, GETPROXYSO).
Value TCFGPROXY(const Value& file = Value());

void declareProxyRoutines(rt::RoutineTable& t);

}  // namespace kor::os
