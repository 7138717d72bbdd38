// The activity logs: GRAVALOG's entries with their header, written under
// the log's file lock through the whole-file write.
#include "errors/activitylog.h"

#include <cstdio>

#include "host/filelock.h"
#include "host/memofile.h"
#include "host/ui.h"
#include "errors/xtoc.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "host/identity.h"
#include "values/textform.h"

namespace kor::err {

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

struct Now {
  std::string date;  // program's date format
  std::string hhmm;
  std::string hhmmss;
};

// The time is zero-padded; for example, 9:05:07 gives "09:05" and "09:05:07".
Now now() {
  plat::LocalTime t = plat::localTime(plat::nowMillis());
  Now n;
  n.date = dtoc(DateTime{julianFromYmd(t.year, t.month, t.day), -1});
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
  n.hhmm = buf;
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  n.hhmmss = buf;
  return n;
}

// When cUserLog is not a text, this gives an empty name, and the callers then leave the login out.
std::string loggedUser() {
  Value v = rt::getVar("cUserLog");
  return v.isText() ? std::string(alltrim(v.str())) : std::string();
}

// Only hay is upper-cased, so the needle must already be in upper case.
bool containsNoCase(std::string_view hay, std::string_view needle) { return upper(hay).find(needle) != std::string::npos; }

}  // namespace

// The two trailing spaces separate the version from the "Data:" that follows it in the header.
std::string versionPrefix() {
  if (!rt::varExists("c_Versao")) return "";
  return textOf(rt::getVar("c_Versao")) + "  ";
}

std::string logHeader() {
  Now n = now();
  std::string h(80, '_');
  h += "\r\nTerminal/Usuario: ";
  h += std::string(alltrim(startup::machineName())) + "/" + startup::windowsUserName();
  std::string login = loggedUser();
  if (!login.empty()) h += "/" + login;
  h += "\r\n" + versionPrefix() + "Data: " + n.date + " as " + n.hhmm + "\r\n";
  return h;
}

// Fields are separated by ';': date, time, version, machine, the Windows user when there is one,
// then the login closed by ';' or a single ';' when there is none, then the text with its CRLFs
// reduced to LF.
std::string semicolonRecord(const std::string& text) {
  Now n = now();
  std::string r = "\r\n" + n.date + ";" + n.hhmmss + ";" + std::string(alltrim(versionPrefix())) + ";" +
                  std::string(alltrim(startup::machineName()));
  std::string win(alltrim(startup::windowsUserName()));
  if (!win.empty()) r += ";" + win;
  std::string login = loggedUser();
  r += login.empty() ? ";" : ";" + login + ";";
  std::string body = text;
  replaceAll(body, "\r\n", "\n");
  return r + body;
}

// Reads the whole file, trims it, appends and rewrites it all while the lock is held, so two
// writers cannot interleave.
void GRAVALOG(const std::string& file, const Value& textValue, bool header, bool lineEnd, bool semicolon,
              std::optional<int> displaySeconds) {
  KOR_ROUTINE("GRAVALOG");
  std::string text = textOf(textValue, " ");
  // "#;#" in the text stands for a line break.
  replaceAll(text, "#;#", "\r\n");

  bool written;
  {
    cfg::FileLock lock(file);
    std::string old;
    if (!cfg::FMEMOREAD(file, old)) {
      // The old entries could not be read: rewriting would lose them.
      return;
    }
    // Only the newest kLogCap - text.size() bytes of the old entries are kept, so the file stays
    // within kLogCap, and a text of kLogCap bytes or more drops every old entry.
    if (old.size() + text.size() >= kLogCap) {
      size_t keep = text.size() < kLogCap ? kLogCap - text.size() : 0;
      old.erase(0, old.size() - std::min(keep, old.size()));
    }
    std::string content = std::move(old);
    if (semicolon) {
      if (header) content += semicolonRecord(text);
    } else {
      if (header) content += logHeader();
      content += text;
      if (lineEnd) content += "\r\n";
    }
    written = cfg::MEMOWRITE(file, content);
  }
  // After a failed write, ZELADOR.EXE with no display time given shows the error in a box for 30
  // seconds instead of an alert that waits for Ok.
  if (written) return;

  if (!displaySeconds && containsNoCase(plat::executablePath(), "ZELADOR.EXE")) displaySeconds = 30;
  std::string msg = "Erro " + std::to_string(cfg::lastWriteError()) + " ao gravar o arquivo " + file;
  if (!displaySeconds) {
    ui::alert(msg, {"Ok"});
  } else {
    int id = ui::ops().openBox(msg);
    ui::waitKey(static_cast<int64_t>(*displaySeconds) * 1000);
    ui::ops().closeBox(id);
  }
}

}  // namespace kor::err
