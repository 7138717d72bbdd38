// Names of files and folders by the library's path rules, and the path
// routines by name.
#include "host/paths.h"

#include "host/files.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "host/identity.h"
#include "values/textform.h"

namespace kor::os {

// A "/" separator selects the POSIX rules; any other separator selects the Windows rules with
// drive letters.
const PathStyle& nativeStyle() { return plat::separator() == '/' ? kPosixPaths : kWindowsPaths; }

namespace {

// On POSIX every "\" the program is given is a separator: write it as "/".
std::string normalised(std::string_view p, const PathStyle& st) {
  // Only the POSIX style rewrites: "a\b/c" becomes "a/b/c". Under the Windows style the text is
  // kept as given, and a "/" stays an ordinary character.
  std::string s(p);
  if (!st.drives)
    for (char& c : s)
      if (c == '\\') c = '/';
  return s;
}

// Scans from the end and gives the index of the last separator, or npos when there is none; under
// the Windows style only "\" counts.
size_t lastSep(std::string_view s, const PathStyle& st) {
  for (size_t i = s.size(); i > 0; --i)
    if (st.isSep(s[i - 1])) return i - 1;
  return std::string_view::npos;
}

}  // namespace

// Both parts are trimmed, and one separator is added or one is dropped so the seam has exactly
// one. ("C:\WINDOWS\", "\KORVO.INI") gives C:\WINDOWS\KORVO.INI. With an empty folder, a leading
// separator of the file is still dropped.
std::string dirFile(std::string_view folder, std::string_view file, const PathStyle& st) {
  std::string f = normalised(alltrim(folder), st);
  std::string n = normalised(alltrim(file), st);
  if (!f.empty() && !st.isSep(f.back())) f += st.sep;
  if (!n.empty() && st.isSep(n.front())) n.erase(0, 1);
  return f + n;
}

// With drives, everything up to the last colon goes first ("C:KORVO.INI" gives "KORVO.INI"), then
// everything up to the last separator. The extension is cut at the first dot, so "A.B.TXT" gives
// "A".
std::string fileNameOf(std::string_view path, bool keepExtension, const PathStyle& st) {
  std::string s(alltrim(path));
  if (st.drives) {
    size_t colon = s.rfind(':');
    if (colon != std::string::npos) s.erase(0, colon + 1);
  }
  size_t sep = lastSep(s, st);
  if (sep != std::string::npos) s.erase(0, sep + 1);
  if (!keepExtension) {
    size_t dot = s.find('.');
    if (dot != std::string::npos) s.resize(dot);
  }
  return s;
}

std::string folderOf(std::string_view fullPath, bool quote, const PathStyle& st) {
  std::string s = normalised(fullPath, st);
  std::string name = fileNameOf(s, true, st);
  // The name is removed only when the text really ends with it, which leaves the separator before
  // it behind.
  if (!name.empty() && s.size() >= name.size() && s.compare(s.size() - name.size(), name.size(), name) == 0)
    s.resize(s.size() - name.size());
  // A root keeps its separator: "C:\X.DBF" gives "C:\" and "/x" gives "/". "C:\DADOS\X.DBF" gives
  // "C:\DADOS".
  bool driveRoot = st.drives && s.size() >= 2 && s[s.size() - 2] == ':' && st.isSep(s.back());
  bool posixRoot = !st.drives && s == "/";
  if (!driveRoot && !posixRoot && !s.empty() && st.isSep(s.back())) s.pop_back();
  std::string trimmed(alltrim(s));
  // The blank test and the quotes use the trimmed text.
  if (quote && trimmed.find(' ') != std::string::npos) return "\"" + trimmed + "\"";
  return s;
}

std::string DIRFILE(std::string_view folder, std::string_view file) {
  return dirFile(folder, file, nativeStyle());
}

std::string NOMEARQ(std::string_view path, bool keepExtension) {
  return fileNameOf(path, keepExtension, nativeStyle());
}

// The path is made full first, so a relative name gets the current folder as its folder.
std::string NOMEDIR(std::string_view path, bool quote) {
  return folderOf(_TRUENAME(alltrim(path)), quote, nativeStyle());
}

std::string _TRUENAME(std::string_view name) {
  // An empty name returns empty at once, without asking the platform.
  if (name.empty()) return "";
  return plat::absolutePath(name);
}

std::string DIRETORIO() { return plat::currentDir(); }

bool DIRETORIO(std::string_view folder) { return plat::dirExists(std::string(folder)); }

std::string CHANGEDIR(std::string_view path) {
  // The folder that was current is returned in every case, also when the change fails part of the
  // way.
  KOR_ROUTINE("CHANGEDIR");
  std::string before = DIRETORIO();
  const PathStyle& st = nativeStyle();
  std::string p = normalised(path, st);
  std::string root(1, st.sep);
  // A drive prefix moves into the root: "D:\DADOS" starts at "D:\" and walks "\DADOS". Without a
  // drive the walk starts at the bare separator, so even a relative path is entered from the root.
  if (st.drives && p.size() >= 2 && p[1] == ':') {
    root = p.substr(0, 2) + st.sep;
    p.erase(0, 2);
  }
  // From the root, each part in turn; a part that cannot be entered stops
  // the walk where it is.
  if (plat::changeDir(root) != plat::kOk) return before;
  size_t i = 0;
  // Using "<=" lets the part after the last separator be walked too. Empty parts, from a leading
  // separator or a doubled one, are skipped.
  while (i <= p.size()) {
    size_t j = i;
    while (j < p.size() && !st.isSep(p[j])) ++j;
    std::string part = p.substr(i, j - i);
    if (!part.empty() && plat::changeDir(part) != plat::kOk) break;
    i = j + 1;
  }
  return before;
}

std::string NOMEARQUIVOVALIDO(std::string_view text) {
  // Blanks are removed as well, so "a b.txt" gives "abtxt".
  static constexpr std::string_view kBad = "\"./\\*><|:,& ";
  std::string out;
  for (char c : text)
    if (kBad.find(c) == std::string_view::npos) out += c;
  return out;
}

bool PASTANOMELONGO(std::string_view path) {
  // The count restarts at each "\" or "/" whatever the style, and a dot counts: "ABCDEFGH.TXT" has
  // 12 and gives true.
  size_t len = 0;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      len = 0;
    } else if (++len > 8) {
      return true;
    }
  }
  return false;
}

bool FILEREADONLY(std::string_view file) {
  plat::FileInfo fi = plat::statPath(std::string(file));
  // Bit 1 of the attributes marks read-only; a folder never counts.
  return fi.exists && !fi.isDir && (fi.attributes & 1);
}

double _DISKSPACE(std::string_view where, int kind) {
  std::string folder(alltrim(where));
  // A blank text means the current folder. Under Windows rules a lone letter becomes its root, so
  // "C" gives "C:\".
  if (folder.empty()) folder = DIRETORIO();
  if (nativeStyle().drives && folder.size() == 1) folder += ":\\";
  auto space = plat::diskSpace(folder);
  if (!space) return -1;
  switch (kind) {
    // Kind 2 is total minus free; kind 3 is the total; any other kind gives the bytes available to
    // the user.
    case 2: return static_cast<double>(space->total - space->free);
    case 3: return static_cast<double>(space->total);
    default: return static_cast<double>(space->available);
  }
}

bool OSIS64() {
  for (const char* v : {"PROCESSOR_ARCHITECTURE", "PROCESSOR_ARCHITEW6432"})
    if (plat::getEnv(v).value_or("").find("64") != std::string::npos) return true;
  return false;
}

std::string _CMD(int kind) {
  // The name is upper-cased so that the "COMMAND.COM" replacements match whatever case COMSPEC was
  // written in. Every result ends with one blank.
  std::string comspec = upper(plat::getEnv("COMSPEC").value_or(""));
  if (comspec.empty()) {
    // No COMSPEC (the usual case on POSIX): the user's shell stands for the
    // command interpreter.
    if (nativeStyle().drives) return " ";
    std::string sh = plat::getEnv("SHELL").value_or("");
    return (sh.empty() ? std::string("/bin/sh") : sh) + " ";
  }
  auto replaced = [&](std::string_view what, std::string_view with) {
    std::string r = comspec;
    size_t p = r.find(what);
    if (p != std::string::npos) r.replace(p, what.size(), with);
    return r;
  };
  // Kind 2 looks for PRINT.EXE beside the interpreter and falls back to the bare name.
  if (kind == 2) {
    std::string print = replaced("COMMAND.COM", "PRINT.EXE");
    return (plat::fileExists(print) ? print : std::string("PRINT.EXE")) + " ";
  }
  if (kind == 3) return comspec + " ";
  // The default prefers CMD.EXE in the place of COMMAND.COM, then COMSPEC itself, then COMMAND.COM
  // in the Windows folder. When none of these exists, COMSPEC is returned anyway.
  std::string cmd = replaced("COMMAND.COM", "CMD.EXE");
  if (cmd != comspec && plat::fileExists(cmd)) return cmd + " ";
  if (plat::fileExists(comspec)) return comspec + " ";
  std::string inWindows = DIRFILE(startup::DIRWINDOWS(), "COMMAND.COM");
  if (plat::fileExists(inWindows)) return inWindows + " ";
  return comspec + " ";
}

void declarePathRoutines(rt::RoutineTable& t) {
  declareFileRoutines(t);
  // An argument that is not text is read as an empty text.
  auto text = [](const Value& v) { return v.isText() ? v.string() : std::string(); };
  t.add("DIRFILE", [text](Args& a) { return Value(DIRFILE(text(a[0]), text(a[1]))); }, rt::kPure);
  t.add("NOMEARQ", [text](Args& a) {
    // When the second argument is not logical, the default of true applies, as in the C++
    // declarations.
    return Value(NOMEARQ(text(a[0]), a[1].isLogical() ? a[1].log() : true));
  }, rt::kPure);
  t.add("NOMEDIR", [text](Args& a) {
    return Value(NOMEDIR(text(a[0]), a[1].isLogical() ? a[1].log() : true));
  }, rt::kEffects);
  t.add("_TRUENAME", [text](Args& a) { return Value(_TRUENAME(text(a[0]))); }, rt::kEffects);
  t.add("DIRETORIO", [text](Args& a) {
    // With an argument, DIRETORIO answers whether that folder exists instead of naming the current
    // one.
    if (a.has(0)) return Value::logical(DIRETORIO(std::string_view(text(a[0]))));
    return Value(DIRETORIO());
  }, rt::kEffects);
  t.add("CHANGEDIR", [text](Args& a) { return Value(CHANGEDIR(text(a[0]))); }, rt::kEffects);
  t.add("NOMEARQUIVOVALIDO", [text](Args& a) { return Value(NOMEARQUIVOVALIDO(text(a[0]))); },
                      rt::kPure);
  t.add("PASTANOMELONGO", [text](Args& a) { return Value::logical(PASTANOMELONGO(text(a[0]))); },
                      rt::kPure);
  t.add("FILEREADONLY", [text](Args& a) { return Value::logical(FILEREADONLY(text(a[0]))); }, rt::kEffects);
  t.add("_DISKSPACE", [text](Args& a) {
    // A numeric drive counts from 1: 1 gives "A", 3 gives "C".
    std::string where = a[0].isNumber() ? std::string(1, static_cast<char>('A' + a[0].integer() - 1)) : text(a[0]);
    return Value::number(_DISKSPACE(where, a.has(1) ? static_cast<int>(a[1].integer()) : 1), 0);
  }, rt::kEffects);
  t.add("OSIS64", [](Args&) { return Value::logical(OSIS64()); }, rt::kEffects);
  t.add("_CMD", [](Args& a) { return Value(_CMD(a.has(0) ? static_cast<int>(a[0].integer()) : 1)); }, rt::kEffects);
}

}  // namespace kor::os
