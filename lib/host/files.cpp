// File-system services: special folders, drive names, folder renaming,
// temporary files, file dates, and their routines by name.
#include "host/files.h"

#include <map>

#include "host/paths.h"
#include "host/ui.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "runtime/runtime.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::os {

namespace {

// Remembers each name's answer for EXISTFILE, true or false alike. The std::less<> comparator lets
// find() take the string_view without building a string. Only forgetExistFile empties the map, so
// a file made or removed later still gets the first answer.
std::map<std::string, bool, std::less<>>& existCache() {
  static std::map<std::string, bool, std::less<>> m;
  return m;
}

// The native separator as a one-character text, used to join a subfolder name to a folder.
std::string sepText() { return std::string(1, nativeStyle().sep); }

}  // namespace

std::string GETSPECIALFOLDER(std::string_view name) {
  KOR_ROUTINE("GETSPECIALFOLDER");
  // The name is trimmed and upper-cased for the comparisons below, so "downloads " matches
  // DOWNLOADS; a blank name is read as DESKTOP.
  std::string n = upper(alltrim(name));
  if (n.empty()) n = "DESKTOP";
  if (n == "PROGRAMFILES") return plat::getEnv("PROGRAMFILES").value_or("");
  if (n == "LOCALAPPDATA") {
    if (auto v = plat::getEnv("LOCALAPPDATA"); v && !v->empty()) return *v;
    // On drive-letter systems an unset or empty LOCALAPPDATA gives ""; elsewhere it falls back to
    // the home folder's .local/share.
    if (nativeStyle().drives) return "";
    return plat::homeDir() + "/.local/share";
  }
  // With LOCALAPPDATA "/home/u/.local/share" and separator '/', this gives
  // "/home/u/.local/share/VirtualStore".
  if (n == "VIRTUALSTORE") return GETSPECIALFOLDER("LOCALAPPDATA") + sepText() + "VirtualStore";
  // The documents folder's "Downloads", not the shell's own Downloads folder:
  // that is where the maker's programs have always put their downloads.
  if (n == "DOWNLOADS") return plat::specialFolder("MyDocuments").value_or("") + sepText() + "Downloads";
  // The shell lookup gets the trimmed text in its own case, not the upper-cased copy.
  return plat::specialFolder(std::string(alltrim(name))).value_or("");
}

std::string FGETDRIVENAME(std::string_view path) {
  KOR_ROUTINE("FGETDRIVENAME");
  std::string p(alltrim(path));
  // An empty path asks for the drive of the current folder.
  return plat::driveOf(p.empty() ? plat::currentDir() : p);
}

int DIRRENAME(std::string_view from, std::string_view to) {
  KOR_ROUTINE("DIRRENAME");
  std::string a(alltrim(from)), b(alltrim(to));
  // These cases give -1 without raising anything: an empty name, an old folder that is not there,
  // or anything at all at the new path.
  if (a.empty() || b.empty() || !plat::dirExists(a) || plat::statPath(b).exists) return -1;
  int rc = plat::renameFile(a, b);
  if (rc == plat::kOk) return 0;
  // A refused move is raised with both names as arguments; the -1 below is reached only when the
  // handler lets the program go on.
  rt::ErrorRecord e = rt::makeError(rt::kErrWrite, "BASE", 5001, "DIRRENAME", a, rc);
  e.args = {Value(a), Value(b)};
  rt::raise(e);
  return -1;
}

std::string WINTEMPFILE(std::string_view folder, std::string_view prefix) {
  KOR_ROUTINE("WINTEMPFILE");
  // Only the folder is trimmed; the prefix is passed as given.
  return plat::makeTempFile(std::string(alltrim(folder)), std::string(prefix));
}

std::string NOMECURTO(std::string_view path) {
  KOR_ROUTINE("NOMECURTO");
  std::string p(alltrim(path));
  if (p.empty()) return "";
  return plat::shortPath(p);
}

std::string EXTENSAOARQ(std::string_view name) {
  // The extension starts at the first dot, so a name "a.tar.gz" gives ".tar.gz".
  std::string file = NOMEARQ(name);
  size_t dot = file.find('.');
  return dot == std::string::npos ? std::string() : file.substr(dot);
}

bool EXISTFILE(std::string_view name) {
  auto& cache = existCache();
  // The key is the name as given, untrimmed, so "x" and " x" are asked and remembered apart.
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  bool found = plat::fileExists(std::string(name));
  cache.emplace(std::string(name), found);
  return found;
}

void forgetExistFile() { existCache().clear(); }

Value DATEFILE(std::string_view name) {
  KOR_ROUTINE("DATEFILE");
  plat::FileInfo fi = plat::statPath(std::string(alltrim(name)));
  if (!fi.exists) return Value::date(DateTime{0, 0});
  plat::LocalTime t = plat::localTime(fi.mtimeMillis);
  // Whole seconds only: 13:05:09 gives ((13*60+5)*60+9)*1000 = 47109000.
  int32_t millis = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000;
  return Value::date(DateTime{julianFromYmd(t.year, t.month, t.day), millis});
}

bool renameWithRetries(std::string_view fromArg, std::string_view toArg, bool alert) {
  std::string from(fromArg), to(toArg);
  bool renamed = false;
  // renameDurably sets `renamed` once the name change itself went through, even when the folder
  // sync after it failed; from then on only the syncs are repeated.
  for (int tries = 0;; ++tries) {
    int rc;
    if (!renamed) {
      // The old file at the target name is removed first, so the rename replaces it.
      if (plat::fileExists(to)) plat::removeFile(to);
      rc = plat::renameDurably(from, to, &renamed);
    } else {
      // Only the folders' sync failed: the file has its new name already,
      // and the file now under that name must not be removed. Only the
      // syncs are tried again.
      rc = plat::syncFolderOf(to);
      if (rc == 0) rc = plat::syncFolderOf(from);
    }
    if (rc == 0) return true;
    if (!alert) {
      // Tries 0 to 9 make ten attempts in all before giving up.
      if (tries >= 9) return false;
      continue;
    }
    // The error code is shown without its sign. Any answer but 2 ("Cancelar"), including the alert
    // closing itself after 3000 ms, goes round the loop again.
    int a = err::ui::alert("DOS Erro " + std::to_string(rc < 0 ? -rc : rc) +
                               std::string(" !;;Não foi possível renomear o arquivo;"_cp) + from + " para " + to +
                               ",;o(s) arquivo(s) podem estar em uso.",
                           {"Tentar novamente", "Cancelar"}, 3000);
    if (a == 2) return false;
  }
}

void declareFileRoutines(rt::RoutineTable& t) {
  // A non-text or missing argument reaches the routine as "".
  auto text = [](const Value& v) { return v.isText() ? v.string() : std::string(); };
  t.add("GETSPECIALFOLDER", [text](Args& a) {
    return Value(GETSPECIALFOLDER(a[0].isText() ? text(a[0]) : std::string("Desktop")));
  }, rt::kEffects);
  t.add("FGETDRIVENAME", [text](Args& a) { return Value(FGETDRIVENAME(text(a[0]))); }, rt::kEffects);
  t.add("DIRRENAME", [text](Args& a) { return Value(DIRRENAME(text(a[0]), text(a[1]))); }, rt::kEffects);
  t.add("WINTEMPFILE", [text](Args& a) { return Value(WINTEMPFILE(text(a[0]), text(a[1]))); }, rt::kEffects);
  t.add("NOMECURTO", [text](Args& a) { return Value(NOMECURTO(text(a[0]))); }, rt::kEffects);
  // Only EXTENSAOARQ is registered as pure: it works on the text alone, while the others touch the
  // file system or the EXISTFILE cache.
  t.add("EXTENSAOARQ", [text](Args& a) { return Value(EXTENSAOARQ(text(a[0]))); }, rt::kPure);
  t.add("EXISTFILE", [text](Args& a) { return Value::logical(EXISTFILE(text(a[0]))); }, rt::kEffects);
  t.add("DATEFILE", [text](Args& a) { return DATEFILE(text(a[0])); }, rt::kEffects);
}

}  // namespace kor::os
