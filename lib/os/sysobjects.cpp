// Processes, the system's description, waits for changes, the shell's copy
// and zip folders, over the platform's calls.
#include "os/sysobjects.h"

#include "errors/errorlog.h"
#include "host/ui.h"
#include "host/files.h"
#include "host/paths.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/zip.h"
#include "runtime/runtime.h"
#include "values/charset.h"
#include "values/convert.h"

#include <map>

namespace kor::os {

namespace {

// ASCII Escape, compared with the key code that waitKey returns.
constexpr int kEsc = 27;

// Built once and shared by every process object. TERMINATE reads the object's PROCESSID field; if
// that field is missing, pid 0 is passed to the platform.
std::shared_ptr<const ClassDef> processClass() {
  static const std::shared_ptr<const ClassDef> cls = [] {
    auto c = std::make_shared<ClassDef>();
    c->name = "WIN32_PROCESS";
    c->methods.push_back({"TERMINATE", [](Value& self, Args&) {
                            Value* pid = self.objectRep()->field("PROCESSID");
                            return Value(plat::terminateProcess(pid ? pid->integer() : 0));
                          }});
    return std::shared_ptr<const ClassDef>(c);
  }();
  return cls;
}

// The numeric ids are stored as long long values, so the script sees them as numbers.
Value processObject(const plat::ProcessInfo& p) {
  return makeObject(processClass(), {{"NAME", Value(p.name)},
                                     {"PROCESSID", Value(static_cast<long long>(p.pid))},
                                     {"PARENTPROCESSID", Value(static_cast<long long>(p.parentPid))},
                                     {"EXECUTABLEPATH", Value(p.executable)},
                                     {"COMMANDLINE", Value(p.commandLine)}});
}

// /etc/os-release's KEY="value" lines.
std::string osRelease(const std::string& key) {
  // A missing file reads as empty text, which gives "". A match counts only at the start of a
  // line. For example, searching "ID=" skips the "ID=" inside "VERSION_ID=" because a '_' comes
  // before it, and the search resumes one character further on.
  std::string text = plat::readWholeFile("/etc/os-release").value_or("");
  std::string want = key + "=";
  size_t at = 0;
  while ((at = text.find(want, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      size_t end = text.find('\n', at);
      std::string v = text.substr(at + want.size(), end == std::string::npos ? std::string::npos : end - at - want.size());
      // Drops the first and last character when the value starts with a quote, so NAME="Example"
      // gives Example.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
      return v;
    }
    ++at;
  }
  return "";
}

// A number of kB from /proc/meminfo ("MemTotal:  16318412 kB").
Value memInfo(const std::string& key) {
  // std::stoll skips the blanks after the colon and stops at " kB", so the line in the example
  // gives 16318412. A missing file or key gives an empty Value.
  std::string text = plat::readWholeFile("/proc/meminfo").value_or("");
  size_t at = text.find(key + ":");
  if (at == std::string::npos) return Value();
  return Value(std::stoll(text.substr(at + key.size() + 1)));
}

// Fixed list of property names that INFOWINDOWS creates as keys before filling them; entries are
// used exactly as written, after upper-casing.
const std::vector<std::string>& osPropertyNames() {
  static const std::vector<std::string> names = {
      "BootDevice", "BuildNumber", "BuildType", "CAPTION", "CodeSet", "CountryCode", "CreationClassName",
      "CSCreationClassName", "CSDVersion", "CSName", "CurrentTimeZone", "DataExecutionPrevention_Available",
      "DataExecutionPrevention_32BitApplications", "DataExecutionPrevention_Drivers",
      "DataExecutionPrevention_SupportPolicy", "Debug", "Description", "Distributed", "EncryptionLevel",
      "ForegroundApplicationBoost = 2", "FreePhysicalMemory", "FreeSpaceInPagingFiles", "FreeVirtualMemory",
      "InstallDate", "LargeSystemCache", "LastBootUpTime", "LocalDateTime", "Locale", "Manufacturer",
      "MaxNumberOfProcesses", "MaxProcessMemorySize", "MUILanguages", "Name", "NumberOfLicensedUsers",
      "NumberOfProcesses", "NumberOfUsers", "OperatingSystemSKU", "Organization", "OSArchitecture", "OSLanguage",
      "OSProductSuite", "OSType", "OtherTypeDescription", "PAEEnabled", "PlusProductID", "PlusVersionNumber",
      "PortableOperatingSystem", "Primary", "ProductType", "RegisteredUser", "SerialNumber",
      "ServicePackMajorVersion", "ServicePackMinorVersion", "SizeStoredInPagingFiles", "Status", "SuiteMask",
      "SystemDevice", "SystemDirectory", "SystemDrive", "TotalSwapSpaceSize", "TotalVirtualMemorySize",
      "TotalVisibleMemorySize", "Version", "WindowsDirectory", "QuantumLength", "QuantumType"};
  return names;
}

// What this system tells of the properties, by upper-case name.
void fillOsProperties(Value& h) {
  // The caption prefers the os-release PRETTY_NAME and falls back to the platform's own name.
  // VERSION joins major, minor and build with dots, for example "5.15.0". The memory values are in
  // kB, as /proc/meminfo gives them. WINDOWSDIRECTORY is set only on Windows; every other listed
  // property keeps the empty value INFOWINDOWS gave it.
  plat::OsInfo info = plat::osInfo();
  std::string caption = osRelease("PRETTY_NAME");
  if (caption.empty()) caption = info.name;
  h.set(Value("CAPTION"), Value(caption));
  h.set(Value("NAME"), Value(caption));
  std::string version = std::to_string(info.major) + "." + std::to_string(info.minor) + "." + std::to_string(info.build);
  h.set(Value("VERSION"), Value(version));
  h.set(Value("BUILDNUMBER"), Value(std::to_string(info.build)));
  h.set(Value("CSNAME"), Value(plat::hostName()));
  h.set(Value("MANUFACTURER"), Value(osRelease("ID")));
  h.set(Value("DESCRIPTION"), Value(info.name));
  h.set(Value("NUMBEROFPROCESSES"), Value(static_cast<long long>(plat::listProcesses().size())));
  h.set(Value("TOTALVISIBLEMEMORYSIZE"), memInfo("MemTotal"));
  h.set(Value("FREEPHYSICALMEMORY"), memInfo("MemAvailable"));
  h.set(Value("TOTALSWAPSPACESIZE"), memInfo("SwapTotal"));
  h.set(Value("STATUS"), Value("OK"));
  if (info.windows) h.set(Value("WINDOWSDIRECTORY"), Value(plat::getEnv("WINDIR").value_or("")));
}

// Counts only entries that are not folders, so a new subfolder does not change the count.
int fileCount(const std::string& folder) {
  int n = 0;
  for (const plat::DirEntry& e : plat::listDir(folder))
    if (!e.info.isDir) ++n;
  return n;
}

std::string folderOrCurrent(std::string_view folder) {
  return folder.empty() ? plat::currentDir() : std::string(folder);
}

// One look at the keyboard between two looks at the disk; the short wait
// keeps the loop from taking a whole processor.
bool escPressed(int64_t waitMs) { return err::ui::waitKey(waitMs) == kEsc; }

// Text is split on ';' and empty pieces are dropped, so "a;;b;" gives a and b. The text items of
// an array are added too; items that are not text are skipped.
std::vector<std::string> namesOf(const Value& files) {
  std::vector<std::string> out;
  auto split = [&out](std::string_view s) {
    size_t start = 0;
    while (start <= s.size()) {
      size_t end = s.find(';', start);
      if (end == std::string_view::npos) end = s.size();
      if (end > start) out.emplace_back(s.substr(start, end - start));
      start = end + 1;
    }
  };
  if (files.isText()) split(files.str());
  for (const Value& v : files.items())
    if (v.isText()) out.push_back(v.string());
  return out;
}

}  // namespace

// Compares the whole process name with ASCII upper-casing on both sides, so "notepad.exe" matches
// "NOTEPAD.EXE", but a partial name matches nothing.
Value PROCESS_WIN32_LISTA(std::string_view name) {
  Value list = Value::array();
  std::string want = plat::asciiUpper(name);
  for (const plat::ProcessInfo& p : plat::listProcesses())
    if (plat::asciiUpper(p.name) == want) list.push(processObject(p));
  return list;
}

Value PROCESS_WIN32_RUN(std::string_view name) { return Value::logical(PROCESS_WIN32_LISTA(name).size() > 0); }

// A non-text or empty name returns an empty Value, and no match returns false. Every matching
// process gets a terminate call. Only the last call's result decides the answer, so an earlier
// failure is not reflected.
Value PROCESS_WIN32_KILL(const Value& name) {
  if (!name.isText() || name.str().empty()) return Value();
  Value list = PROCESS_WIN32_LISTA(name.str());
  if (list.size() == 0) return Value::logical(false);
  int last = -1;
  for (const Value& p : list.items()) last = plat::terminateProcess(p.objectRep()->field("PROCESSID")->integer());
  return Value::logical(last == 0);
}

// Every key starts as "", and that is what an empty name gets back. If systemctl cannot be run,
// every key becomes "N/D". Otherwise each "Key=value" line of its output is stored, with the value
// converted from UTF-8 to the OEM code page.
Value INFOSERVICO(std::string_view name) {
  static const char* kKeys[] = {"NAME",  "CAPTION",  "DESCRIPTION", "DISPLAYNAME",           "PATHNAME",
                                "STARTED", "EXITCODE", "STATE",       "SERVICESPECIFICEXITCODE"};
  Value h = Value::hash();
  for (const char* k : kKeys) h.set(Value(k), Value(""));
  if (name.empty()) return h;
  auto out = plat::programOutput("systemctl", {"show", std::string(name), "--no-pager",
                                               "--property=Id,Description,LoadState,ActiveState,ExecMainStatus,ExecStart"});
  if (!out) {
    for (const char* k : kKeys) h.set(Value(k), Value("N/D"));
    return h;
  }
  std::map<std::string, std::string> p;
  size_t start = 0;
  while (start < out->size()) {
    size_t end = out->find('\n', start);
    if (end == std::string::npos) end = out->size();
    std::string line = out->substr(start, end - start);
    size_t eq = line.find('=');
    if (eq != std::string::npos) p[line.substr(0, eq)] = values::utf8ToOem(line.substr(eq + 1));
    start = end + 1;
  }
  // operator[] yields "" for an absent key, so output without LoadState counts as not loaded and
  // the all-"" hash is returned.
  if (p["LoadState"] != "loaded") return h;
  std::string exec = p["ExecStart"];  // "{ path=/usr/sbin/cron ; argv[]=... }"
  size_t at = exec.find("path=");
  // Takes the text from after "path=" up to the next blank, so the example gives "/usr/sbin/cron".
  // With no blank after it, the count passed to substr is so large that the rest of the text is
  // taken.
  std::string path = at == std::string::npos ? "N/D" : exec.substr(at + 5, exec.find(' ', at) - at - 5);
  bool running = p["ActiveState"] == "active";
  h.set(Value("NAME"), Value(p["Id"]));
  for (const char* k : {"CAPTION", "DESCRIPTION", "DISPLAYNAME"}) h.set(Value(k), Value(p["Description"]));
  h.set(Value("PATHNAME"), Value(path));
  h.set(Value("STARTED"), Value::logical(running));
  // The "0" prefix makes an empty ExecMainStatus parse as 0 instead of throwing.
  h.set(Value("EXITCODE"), p.count("ExecMainStatus") ? Value(std::stoll("0" + p["ExecMainStatus"])) : Value("N/D"));
  h.set(Value("STATE"), Value(running ? "Running" : "Stopped"));
  h.set(Value("SERVICESPECIFICEXITCODE"), h.get(Value("EXITCODE")));
  return h;
}

// Every listed property is created first as an empty upper-case key, so the hash names all of them
// even where this system fills none. Lookups then ignore case.
Value INFOWINDOWS() {
  Value h = Value::hash();
  h.hashRep()->ignoreCase = true;
  for (const std::string& n : osPropertyNames()) h.set(Value(plat::asciiUpper(n)), Value());
  fillOsProperties(h);
  return h;
}

// With a caption the result looks like "Name (5.15.0)"; an empty caption falls back to the
// platform's own version text.
std::string VERSAOWINDOWS() {
  Value info = INFOWINDOWS();
  Value caption = info.get(Value("CAPTION")), version = info.get(Value("VERSION"));
  if (caption.isText() && !caption.str().empty())
    return caption.string() + " (" + (version.isText() ? version.string() : std::string()) + ")";
  return plat::osVersionText();
}

// Polls about every 200 ms until the file count differs from the starting count, whether it went
// up or down, and returns the new count. Pressing Esc returns the starting count unchanged.
int NOVOSARQUIVOS(std::string_view folderArg) {
  std::string folder = folderOrCurrent(folderArg);
  int start = fileCount(folder);
  for (;;) {
    int now = fileCount(folder);
    if (now != start) return now;
    if (escPressed(200)) return start;
  }
}

// Returns "" when the file is missing at the start. Each turn compares the modification time, then
// waits up to five seconds for a key. A change and an Esc both return the file's current date
// text, so the caller cannot tell them apart.
std::string ARQUIVOMODIFICADO(std::string_view file) {
  std::string name(file);
  plat::FileInfo first = plat::statPath(name);
  if (!first.exists) return "";
  for (;;) {
    plat::FileInfo now = plat::statPath(name);
    if (now.mtimeMillis != first.mtimeMillis)
      return X_TO_C(DATEFILE(name)).string();
    if (escPressed(5000)) return X_TO_C(DATEFILE(name)).string();
  }
}

Value PASTAMODIFICADA(std::string_view folderArg, bool esc) {
  std::string folder = folderOrCurrent(folderArg);
  int64_t time0 = plat::statPath(folder).mtimeMillis;
  int count0 = fileCount(folder);
  for (;;) {
    // Both the folder's time and its file count must have changed. A file that is replaced in
    // place, or a change of time alone, does not end the wait.
    if (plat::statPath(folder).mtimeMillis != time0 && fileCount(folder) != count0) break;
    // Esc ends the wait only when esc is true; otherwise the key is consumed and polling goes on.
    if (err::ui::waitKey(200) == kEsc && esc) break;
  }
  return DATEFILE(folder);
}

// An empty destination means the current folder, and an existing folder gets the source's bare
// name appended. The copy counts as done only when both files exist with equal size and the same
// modification time in whole seconds.
bool FILECOPY32(std::string_view sourceArg, std::string_view destArg) {
  std::string source(sourceArg), dest(destArg);
  std::string bare = NOMEARQ(source);
  if (dest.empty()) dest = DIRFILE(plat::currentDir(), bare);
  else if (plat::dirExists(dest)) dest = DIRFILE(dest, bare);
  if (plat::copyFile(source, dest, true) != 0) return false;
  plat::FileInfo a = plat::statPath(source), b = plat::statPath(dest);
  return a.exists && b.exists && a.size == b.size && a.mtimeMillis / 1000 == b.mtimeMillis / 1000;
}

// Each file is stored under its bare name, with no folder. A write failure is logged, but the
// result only says whether the archive file exists afterwards.
bool WINDOWS_ZIP(std::string_view zip, const Value& files) {
  std::vector<plat::ZipFile> entries;
  for (const std::string& f : namesOf(files)) entries.push_back({f, NOMEARQ(f)});
  plat::ZipResult r = plat::writeZip(std::string(zip), entries);
  if (!r.ok()) {
    rt::ErrorRecord e = rt::makeError(rt::kErrCreate, "ZIP", static_cast<int>(r.fault), "WINDOWS_ZIP", r.file, r.osCode);
    err::GRAVAERROLOG(e);
  }
  return plat::fileExists(std::string(zip));
}

bool WINDOWS_UNZIP(std::string_view zipArg, Value& list, std::string_view folderArg) {
  std::string zip(zipArg), folder(folderArg);
  if (folder.empty()) {
    // With no folder given, the archive name is upper-cased and a trailing ".ZIP" is removed, so
    // "dados.zip" unpacks into "DADOS".
    folder = plat::asciiUpper(zip);
    if (folder.size() > 4 && folder.substr(folder.size() - 4) == ".ZIP") folder.resize(folder.size() - 4);
  }
  if (!plat::fileExists(zip)) return false;
  // Folder creation with its alert lives with the start-up: reached by name.
  bool ready = plat::dirExists(folder) ||
               (rt::routineExists("CRIADIR") ? rt::callRoutine("CRIADIR", {Value(folder), Value::logical(true)}).log()
                                             : plat::makeDirs(folder) == 0);
  if (!ready) return false;
  std::vector<std::string> written;
  int rc = plat::extractZip(zip, folder, written);
  if (rc) {
    rt::ErrorRecord e = rt::makeError(rt::kErrRead, "ZIP", 1, "WINDOWS_UNZIP", zip, rc);
    err::GRAVAERROLOG(e);
  }
  // The list holds every file in the folder after extraction, including files that were already
  // there. The result is true when there is at least one.
  list = Value::array();
  for (const plat::DirEntry& e : plat::listDir(folder))
    if (!e.info.isDir) list.push(Value(DIRFILE(folder, e.name)));
  return list.size() > 0;
}

void declareSysObjectRoutines(rt::RoutineTable& t) {
  auto text = [](const Value& v) { return v.isText() ? v.string() : std::string(); };
  // These four routines pass a[0].str() as given, while the others go through text() and treat
  // non-text as empty.
  t.add("PROCESS_WIN32_LISTA", [](Args& a) { return PROCESS_WIN32_LISTA(a[0].str()); }, rt::kPure);
  t.add("PROCESS_WIN32_RUN", [](Args& a) { return PROCESS_WIN32_RUN(a[0].str()); }, rt::kPure);
  t.add("PROCESS_WIN32_KILL", [](Args& a) { return PROCESS_WIN32_KILL(a[0]); }, rt::kEffects);
  t.add("INFOSERVICO", [](Args& a) { return INFOSERVICO(a[0].str()); }, rt::kPure);
  t.add("INFOWINDOWS", [](Args&) { return INFOWINDOWS(); }, rt::kPure);
  t.add("VERSAOWINDOWS", [](Args&) { return Value(VERSAOWINDOWS()); }, rt::kPure);
  t.add("NOVOSARQUIVOS", [text](Args& a) { return Value(NOVOSARQUIVOS(text(a[0]))); }, rt::kEffects);
  t.add("ARQUIVOMODIFICADO", [text](Args& a) { return Value(ARQUIVOMODIFICADO(text(a[0]))); }, rt::kEffects);
  t.add("PASTAMODIFICADA", [text](Args& a) {
    return PASTAMODIFICADA(text(a[0]), a[1].isLogical() && a[1].log());
  }, rt::kEffects);
  t.add("FILECOPY32", [text](Args& a) { return Value::logical(FILECOPY32(text(a[0]), text(a[1]))); }, rt::kEffects);
  t.add("WINDOWS_ZIP", [text](Args& a) { return Value::logical(WINDOWS_ZIP(text(a[0]), a[1])); }, rt::kEffects);
  t.add("WINDOWS_UNZIP", [text](Args& a) {
    Value list;
    bool ok = WINDOWS_UNZIP(text(a[0]), list, text(a[2]));
    // The file list is written back into the caller's second argument.
    a.set(1, list);
    return Value::logical(ok);
  }, rt::kEffects);
}

}  // namespace kor::os
