// Web requests on POSIX: an HTTP GET through libcurl (HTTPS with the
// system's certificate authorities, redirects, time-outs, a named proxy with
// basic credentials) and the proxy of the environment's variables.
#include "platform/web.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

namespace kor::plat {

namespace {

// Shared by onBody and onHeader through the WRITEDATA and HEADERDATA pointers. `answer` points at
// curlGet's local result, so a Transfer must not outlive one curlGet call. `tooLong` lets curlGet
// tell a size abort apart from other write failures.
struct Transfer {
  HttpAnswer* answer;
  int64_t maxBody;
  bool tooLong = false;
};

// Returning less than `n` makes libcurl abort the transfer with a write error. Example: maxBody
// 1000 with 900 bytes held: a 100-byte chunk still fits (1000), but a 101-byte chunk stops it.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (static_cast<int64_t>(t->answer->body.size() + n) > t->maxBody) {
    t->tooLong = true;
    return 0;  // stops the transfer
  }
  t->answer->body.append(data, n);
  return n;
}

// Keeps the reason phrase of the last status line ("HTTP/1.1 404 Not
// Found"): after redirects and a proxy's CONNECT answer, the final one.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t sp1 = line.find(' ');
    // A status line with only one blank, such as "HTTP/2 200", has no reason phrase, so statusText
    // becomes empty.
    size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    t->answer->statusText = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
  }
  return size * count;
}

// curl_global_init must run before any easy handle; call_once runs it once per process, even with
// concurrent first requests.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void setProxy(CURL* c, const HttpGet& r) {
  if (!r.proxy) {
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // "": no proxy, environment ignored
    return;
  }
  std::string where = r.proxy->host + ":" + r.proxy->port;
  curl_easy_setopt(c, CURLOPT_PROXY, where.c_str());  // copied by libcurl
  if (!r.proxy->user.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, r.proxy->user.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, r.proxy->password.c_str());
    // CURLAUTH_ANY lets libcurl pick whichever scheme the proxy offers.
    curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  }
}

HttpAnswer curlGet(const HttpGet& r) {
  globalInit();
  HttpAnswer answer;
  CURL* c = curl_easy_init();
  if (!c) {
    answer.error = CURLE_FAILED_INIT;
    answer.errorText = "web library unavailable";
    return answer;
  }
  Transfer t{&answer, r.maxBodyBytes};
  // Zero-filled so an empty buffer means libcurl left no detail, and curl_easy_strerror is used
  // instead.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(r.maxRedirects));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(r.totalTimeoutMs));
  // Makes time-outs work without signals, which a program with several threads needs.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  // The redirect list below keeps a redirect from switching to another protocol as well.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!r.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, r.caFile.c_str());
  setProxy(c, r);
  CURLcode rc = curl_easy_perform(c);
  // CURLE_OK covers any HTTP status, 404 included: `sent` means an answer came, and `status` tells
  // which.
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    answer.sent = true;
    answer.status = static_cast<int>(status);
  } else {
    answer.error = rc;
    answer.errorText = t.tooLong ? "answer longer than " + std::to_string(r.maxBodyBytes) + " bytes"
                                 : (errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    // Parts received before the failure are dropped, so a failed answer never carries a partial
    // body or phrase.
    answer.body.clear();
    answer.statusText.clear();
  }
  curl_easy_cleanup(c);
  return answer;
}

// The lowercase name wins; a variable set to an empty value counts as unset.
std::string envOf(const char* lower, const char* upper) {
  if (const char* v = std::getenv(lower); v && *v) return v;
  if (const char* v = std::getenv(upper); v && *v) return v;
  return {};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: "p%40ss" gives "p@ss". A '%' without two hex digits after it stays as written.
std::string percentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// "http://user:pw@host:port/" -> server "host:port" and the credentials.
SystemProxy envProxy() {
  SystemProxy p;
  // The first one set among https, http and all is used.
  std::string url = envOf("https_proxy", "HTTPS_PROXY");
  if (url.empty()) url = envOf("http_proxy", "HTTP_PROXY");
  if (url.empty()) url = envOf("all_proxy", "ALL_PROXY");
  if (url.empty()) return p;
  if (size_t scheme = url.find("://"); scheme != std::string::npos) url.erase(0, scheme + 3);
  if (size_t slash = url.find('/'); slash != std::string::npos) url.resize(slash);
  if (size_t at = url.rfind('@'); at != std::string::npos) {
    std::string cred = url.substr(0, at);
    url.erase(0, at + 1);
    size_t colon = cred.find(':');
    p.user = percentDecoded(cred.substr(0, colon));
    if (colon != std::string::npos) p.password = percentDecoded(cred.substr(colon + 1));
  }
  for (char ch : url)
    if (ch != ' ') p.server += ch;
  // An address that yields no server leaves the proxy disabled.
  p.enabled = !p.server.empty();
  return p;
}

}  // namespace

const WebOps& defaultWebOps() {
  static const WebOps w{curlGet, envProxy};
  return w;
}

}  // namespace kor::plat
