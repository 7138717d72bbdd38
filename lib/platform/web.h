// Web requests: one HTTP GET with the system's web library (libcurl on
// POSIX, WinHTTP on Windows), through a proxy or not, and the proxy the
// system itself is set to use.
//
// The GET goes through webOps(), so tests can make it fail or stand in for
// the network (a WebFaultScope restores the table).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kor::plat {

// A proxy named by the program (host and port, optional credentials).
struct ProxySetting {
  std::string host, port, user, password;
};

struct HttpGet {
  std::string url;
  // The proxy to go through; nullopt: straight to the server (the
  // environment's proxy variables are not read: systemProxy() gives them).
  std::optional<ProxySetting> proxy;
  int64_t connectTimeoutMs = 30000;
  int64_t totalTimeoutMs = 120000;  // the whole exchange, body included
  int64_t maxBodyBytes = int64_t(1) << 31;  // a longer body fails the request
  int maxRedirects = 10;
  // An extra certificate authority file (a test's own certificate); the
  // system's authorities are used either way.
  std::string caFile;
};

struct HttpAnswer {
  bool sent = false;     // false: no answer came (error and errorText say why)
  int status = 0;        // HTTP status code
  std::string statusText;
  std::string body;      // bytes as received
  int error = 0;         // the library's code when !sent
  std::string errorText; // the library's words for it
};

struct SystemProxy {
  bool enabled = false;  // the system is set to use it
  std::string server;    // "host:port", blanks removed ("" when none is set)
  std::string user, password;  // credentials the setting carries (POSIX)
};

struct WebOps {
  std::function<HttpAnswer(const HttpGet&)> get;
  // The proxy the system is set to use for web access: on Windows the
  // user's Internet settings (ProxyEnable and ProxyServer); on POSIX the
  // environment's https_proxy, http_proxy or all_proxy (either case).
  std::function<SystemProxy()> systemProxy;
};

WebOps& webOps();
const WebOps& defaultWebOps();

inline HttpAnswer httpGet(const HttpGet& request) { return webOps().get(request); }
inline SystemProxy systemProxy() { return webOps().systemProxy(); }

// Restores webOps() when it ends.
class WebFaultScope {
 public:
  WebFaultScope() : saved_(webOps()) {}
  ~WebFaultScope() { webOps() = saved_; }
  WebFaultScope(const WebFaultScope&) = delete;
  WebFaultScope& operator=(const WebFaultScope&) = delete;

 private:
  WebOps saved_;
};

}  // namespace kor::plat
