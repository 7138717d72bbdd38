// Web requests on Windows: an HTTP GET through WinHTTP (HTTPS with the
// system's certificate store, redirects, time-outs, a named proxy with
// credentials) and the proxy of the user's Internet settings.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "platform/web.h"

namespace kor::plat {

namespace {

// The program's internal character set. Both converters below use it for every text passed to or
// read from WinHTTP.
constexpr UINT kCodePage = 850;

// Two passes: the first call measures the UTF-16 length, the second fills a buffer of exactly that
// size.
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(kCodePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(kCodePage, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The reverse of wide, measured and filled the same way. Characters with no code page 850 form are
// replaced by the system's default character.
std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(kCodePage, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kCodePage, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Closes the WinHTTP handles it holds when it ends.
struct Handles {
  // Each handle stays null until its open succeeds, so the destructor closes only what was opened.
  // It closes in reverse order: request, connection, session.
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  ~Handles() {
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
  }
};

// Reads GetLastError, so it must be called straight after the failing call. It gives, for example,
// "WinHttpSendRequest failed, code 12002".
HttpAnswer failed(const char* step) {
  HttpAnswer a;
  a.error = static_cast<int>(GetLastError());
  a.errorText = std::string(step) + " failed, code " + std::to_string(a.error);
  return a;
}

// Splits the URL into host and path, then opens the session, connection and request in that order.
// Each step needs the one before it. On any failure it returns false, leaving GetLastError from
// that step and whatever handles are already open in h.
bool openRequest(const HttpGet& r, Handles& h) {
  std::wstring url = wide(r.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  wchar_t host[256] = {}, path[4096] = {};
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 4096;
  // A nonzero length with a null pointer makes WinHttpCrackUrl point lpszExtraInfo into the URL
  // itself.
  parts.dwExtraInfoLength = 1;  // the query stays in the path
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return false;
  std::wstring proxy = r.proxy ? wide(r.proxy->host + ":" + r.proxy->port) : std::wstring();
  // Without a proxy the request goes direct and ignores the user's Internet settings. A named
  // proxy is given as "host:port".
  h.session = WinHttpOpen(L"clasupd", r.proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                          r.proxy ? proxy.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h.session) return false;
  int connectMs = static_cast<int>(r.connectTimeoutMs), totalMs = static_cast<int>(r.totalTimeoutMs);
  // connectMs bounds name resolution and connecting, and totalMs bounds each send and each
  // receive.
  WinHttpSetTimeouts(h.session, connectMs, connectMs, totalMs, totalMs);
  h.connection = WinHttpConnect(h.session, host, parts.nPort, 0);
  if (!h.connection) return false;
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query (and any fragment) is put back after the path, so "/a?b=1" is requested whole.
  if (parts.dwExtraInfoLength > 0 && parts.lpszExtraInfo) target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  // Only the scheme chooses TLS. The port comes from the URL, or from the scheme's default.
  DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  h.request = WinHttpOpenRequest(h.connection, L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!h.request) return false;
  DWORD redirects = static_cast<DWORD>(r.maxRedirects);
  WinHttpSetOption(h.request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof(redirects));
  // Proxy credentials are set only when a user name is given, and only for Basic authentication.
  if (r.proxy && !r.proxy->user.empty()) {
    std::wstring user = wide(r.proxy->user), password = wide(r.proxy->password);
    WinHttpSetCredentials(h.request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                          password.c_str(), nullptr);
  }
  return true;
}

void readStatus(HINTERNET request, HttpAnswer& a) {
  DWORD status = 0, size = sizeof(status);
  // A failed query leaves status at 0 in the answer.
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  a.status = static_cast<int>(status);
  wchar_t text[256] = {};
  size = sizeof(text);
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                          WINHTTP_NO_HEADER_INDEX))
    a.statusText = narrow(std::wstring(text, size / sizeof(wchar_t)));
}

// Reads 64 KiB at a time until WinHTTP reports 0 bytes. Before appending, it checks that the body
// would stay within maxBodyBytes. With a limit of 100000, the second full chunk would make 131072
// bytes and stops the read.
bool readBody(HINTERNET request, const HttpGet& r, HttpAnswer& a) {
  std::vector<char> chunk(65536);
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request, chunk.data(), static_cast<DWORD>(chunk.size()), &got)) return false;
    if (got == 0) return true;
    if (static_cast<int64_t>(a.body.size() + got) > r.maxBodyBytes) {
      // This marks an oversized answer so that winhttpGet can tell it from a real read error.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    a.body.append(chunk.data(), got);
  }
}

// Runs the steps in order and stops at the first failure. An HTTP error status such as 404 is
// still a sent answer, and only the caller judges the status.
HttpAnswer winhttpGet(const HttpGet& r) {
  Handles h;
  // Every failure in openRequest is reported under the name WinHttpOpenRequest, with the code of
  // the step that failed.
  if (!openRequest(r, h)) return failed("WinHttpOpenRequest");
  if (!WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return failed("WinHttpSendRequest");
  if (!WinHttpReceiveResponse(h.request, nullptr)) return failed("WinHttpReceiveResponse");
  HttpAnswer a;
  readStatus(h.request, a);
  if (!readBody(h.request, r, a)) {
    HttpAnswer f = failed("WinHttpReadData");
    if (f.error == ERROR_NOT_ENOUGH_MEMORY) f.errorText = "answer longer than " + std::to_string(r.maxBodyBytes) + " bytes";
    return f;
  }
  // sent is set only after the whole body has arrived.
  a.sent = true;
  return a;
}

// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet
// Settings: ProxyEnable (a DWORD) and ProxyServer (a string).
SystemProxy registryProxy() {
  SystemProxy p;
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  DWORD enable = 0, size = sizeof(enable);
  if (RegGetValueW(HKEY_CURRENT_USER, key, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enable, &size) == ERROR_SUCCESS)
    p.enabled = enable == 1;
  wchar_t server[1024] = {};
  size = sizeof(server);
  if (RegGetValueW(HKEY_CURRENT_USER, key, L"ProxyServer", RRF_RT_REG_SZ, nullptr, server, &size) == ERROR_SUCCESS) {
    // Spaces are dropped, so "http=a:80; https=b:443" becomes "http=a:80;https=b:443".
    for (char c : narrow(server))
      if (c != ' ') p.server += c;
  }
  return p;
}

}  // namespace

const WebOps& defaultWebOps() {
  // The function table is built once, on the first call, and shared by every caller after that.
  static const WebOps w{winhttpGet, registryProxy};
  return w;
}

}  // namespace kor::plat
