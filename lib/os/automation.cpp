// The library's automation objects by ProgID: classes whose methods and
// fields answer the scripting calls, over the platform layer.
#include "os/automation.h"

#include <map>

#include "host/ui.h"
#include "os/bridge.h"
#include "platform/automation.h"
#include "host/files.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "platform/shortcut.h"
#include "platform/web.h"
#include "runtime/runtime.h"
#include "values/cp850.h"

namespace kor::os {

namespace {

using Method = ClassDef::Method;

// Only the bytes 'a' to 'z' are shifted, so any other byte passes through unchanged; ProgID
// registration and lookup both go through this so that they match in any case.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Callers keep the result in a function-local static, so each kind of object shares one class
// definition, built on the first call.
std::shared_ptr<const ClassDef> makeClass(std::string name, std::vector<std::pair<std::string, Method>> methods) {
  auto c = std::make_shared<ClassDef>();
  c->name = std::move(name);
  c->methods = std::move(methods);
  return c;
}

// Every name passed here in this file is one the object's maker set in its makeObject call, so the
// lookup finds a field.
Value& field(Value& self, const char* name) { return *self.objectRep()->field(name); }

// A failing automation call: to the error handler, as a COM error is.
Value automationError(const std::string& operation, const std::string& description) {
  // The same subsystem and code the bridge raises for COM failures, so handlers treat the
  // library's own objects like system ones; the nil return gives the method a result after the
  // raise.
  rt::ErrorRecord e = rt::makeError(rt::kErrUnknown, "WINOLE", 1006, operation);
  e.description = description;
  e.canDefault = true;
  rt::raise(e);
  return Value();
}

// --- WScript.Shell and its shortcut ------------------------------------------

Value saveShortcut(Value& self, Args&) {
  // Reads the fields the script set on the shortcut before calling Save: FULLNAME is split into
  // folder and file name, and a nonzero platform code becomes an automation error that carries the
  // code.
  std::string full = field(self, "FULLNAME").string();
  plat::ShortcutSpec s;
  std::string base = NOMEARQ(full, false);
  s.folder = folderOf(full, false, nativeStyle());
  s.name = base;
  s.target = field(self, "TARGETPATH").string();
  s.workingDir = field(self, "WORKINGDIRECTORY").string();
  s.description = field(self, "DESCRIPTION").string();
  s.icon = field(self, "ICONLOCATION").string();
  s.windowStyle = static_cast<int>(field(self, "WINDOWSTYLE").integer());
  int rc = plat::createShortcut(s);
  if (rc) return automationError("Save", "Erro " + std::to_string(rc) + " gravando " + full);
  return Value();
}

Value createShortcut(Value&, Args& a) {
  static const auto cls = makeClass("IWSHSHORTCUT", {{"SAVE", saveShortcut}});
  // FULLNAME comes from CreateShortcut's argument; the other fields start empty, and WINDOWSTYLE
  // starts at 1, until the script assigns them.
  return makeObject(cls, {{"FULLNAME", Value(a[0].string())},
                          {"TARGETPATH", Value("")},
                          {"WINDOWSTYLE", Value(1)},
                          {"ICONLOCATION", Value("")},
                          {"WORKINGDIRECTORY", Value("")},
                          {"DESCRIPTION", Value("")}});
}

Value specialFolders(Value&, Args& a) {
  static const auto collection = makeClass("IWSHCOLLECTION", {{"ITEM", [](Value&, Args& b) {
                                                                 return Value(GETSPECIALFOLDER(b[0].str()));
                                                               }}});
  // With a text argument the folder path is answered at once; otherwise the collection answers the
  // same lookup through ITEM, so both call forms give the same path.
  if (a[0].isText()) return Value(GETSPECIALFOLDER(a[0].str()));
  return makeObject(collection);
}

// %NAME% replaced by the environment variable (left as written when unset).
Value expandEnvironment(Value&, Args& a) {
  std::string s = a[0].string(), out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' with no later '%' gets npos here and is copied as written.
    size_t end = s[i] == '%' ? s.find('%', i + 1) : std::string::npos;
    auto v = end == std::string::npos ? std::nullopt : plat::getEnv(s.substr(i + 1, end - i - 1));
    // Example with HOME set to "/h": in "%HOME%/x" the closing '%' is at 5, so out gets "/h" and i
    // jumps to 5 before the loop's increment. With an unset name, only the '%' is copied, and
    // scanning resumes at the next character.
    if (v) {
      out += *v;
      i = end;
    } else {
      out += s[i];
    }
  }
  return Value(out);
}

// --- Scripting.FileSystemObject ---------------------------------------------------

Value getFile(Value&, Args& a) {
  static const auto cls = makeClass("FILE", {});
  // The path is resolved first, so a directory or a missing path both give the error, and PATH
  // holds the resolved form.
  std::string path = _TRUENAME(a[0].str());
  plat::FileInfo fi = plat::statPath(path);
  if (!fi.exists || fi.isDir) return automationError("GetFile", std::string("Arquivo não encontrado: "_cp) + path);
  return makeObject(cls, {{"PATH", Value(path)},
                          {"NAME", Value(NOMEARQ(path))},
                          {"SIZE", Value(static_cast<long long>(fi.size))},
                          {"DATELASTMODIFIED", DATEFILE(path)}});
}

Value getFolder(Value&, Args& a) {
  static const auto files = makeClass("FILES", {});
  static const auto cls = makeClass("FOLDER", {{"MOVE", [](Value& self, Args& b) {
                                                  // The folder is renamed from its stored PATH to the
                                                  // first argument; a nonzero result raises an error
                                                  // whose text is the destination.
                                                  if (DIRRENAME(field(self, "PATH").str(), b[0].str()) != 0)
                                                    return automationError("Move", b[0].string());
                                                  return Value();
                                                }}});
  std::string path = _TRUENAME(a[0].str());
  if (!plat::dirExists(path)) return automationError("GetFolder", std::string("Pasta não encontrada: "_cp) + path);
  long long count = 0;
  // Only entries that are not directories are counted; FILES.COUNT is fixed when GetFolder runs.
  for (const plat::DirEntry& e : plat::listDir(path))
    if (!e.info.isDir) ++count;
  return makeObject(cls, {{"PATH", Value(path)},
                          {"NAME", Value(NOMEARQ(path))},
                          {"DATELASTMODIFIED", DATEFILE(path)},
                          {"FILES", makeObject(files, {{"COUNT", Value(count)}})}});
}

// --- MSXML2.ServerXMLHTTP ---------------------------------------------------------

Value httpSend(Value& self, Args&) {
  plat::HttpGet r;
  r.url = field(self, "_URL").string();
  std::string proxy = field(self, "_PROXY").string();
  if (!proxy.empty()) {
    // The proxy text is split at its first colon, so "host:3128" gives "host" and "3128"; without
    // a colon the second part is empty.
    size_t colon = proxy.find(':');
    r.proxy = plat::ProxySetting{proxy.substr(0, colon), colon == std::string::npos ? "" : proxy.substr(colon + 1),
                                 field(self, "_PROXYUSER").string(), field(self, "_PROXYPASSWORD").string()};
  }
  plat::HttpAnswer a = plat::httpGet(r);
  // On failure the status and response fields keep the values from any earlier send.
  if (!a.sent) return automationError("send", a.errorText);
  field(self, "STATUS") = Value(a.status);
  field(self, "STATUSTEXT") = Value(a.statusText);
  // The body is stored in both response fields.
  field(self, "RESPONSEBODY") = Value(a.body);
  field(self, "RESPONSETEXT") = Value(a.body);
  return Value();
}

// The fields beginning with '_' carry the request state: open, setProxy and setProxyCredentials
// write them, and send reads them.
Value serverXmlHttp() {
  static const auto cls = makeClass(
      "SERVERXMLHTTP",
      {{"OPEN", [](Value& self, Args& a) {
          // Only the URL (the second argument) is kept; the method argument is not read, because
          // send always does a GET.
          field(self, "_URL") = Value(a[1].string());
          return Value();
        }},
       {"SETPROXY", [](Value& self, Args& a) {
          // Only proxy setting 2 stores the proxy text; any other setting clears it, so send
          // connects directly.
          field(self, "_PROXY") = Value(a[0].integer() == 2 ? a[1].string() : std::string());
          return Value();
        }},
       {"SETPROXYCREDENTIALS", [](Value& self, Args& a) {
          field(self, "_PROXYUSER") = Value(a[0].string());
          field(self, "_PROXYPASSWORD") = Value(a[1].string());
          return Value();
        }},
       {"SEND", httpSend}});
  return makeObject(cls, {{"_URL", Value("")},
                          {"_PROXY", Value("")},
                          {"_PROXYUSER", Value("")},
                          {"_PROXYPASSWORD", Value("")},
                          {"STATUS", Value(0)},
                          {"STATUSTEXT", Value("")},
                          {"RESPONSEBODY", Value()},
                          {"RESPONSETEXT", Value()}});
}

// --- the ProgIDs --------------------------------------------------------------------

Value makeByProgId(const std::string& progId) {
  // Expects an upper-cased ProgID; unknown IDs give nil, which lets CRIAOBJETO go on to the
  // registered makers.
  if (progId == "WSCRIPT.NETWORK") {
    static const auto cls = makeClass("WSHNETWORK", {});
    return makeObject(cls, {{"COMPUTERNAME", Value(plat::hostName())},
                            {"USERNAME", Value(plat::userName())},
                            {"USERDOMAIN", Value(plat::hostName())}});
  }
  if (progId == "WSCRIPT.SHELL") {
    static const auto cls = makeClass("WSHSHELL", {{"SPECIALFOLDERS", specialFolders},
                                                   {"EXPANDENVIRONMENTSTRINGS", expandEnvironment},
                                                   {"CREATESHORTCUT", createShortcut}});
    return makeObject(cls);
  }
  if (progId == "SCRIPTING.FILESYSTEMOBJECT") {
    static const auto cls = makeClass(
        "FILESYSTEMOBJECT",
        {{"GETDRIVENAME", [](Value&, Args& a) { return Value(FGETDRIVENAME(a[0].str())); }},
         {"FILEEXISTS", [](Value&, Args& a) { return Value::logical(plat::fileExists(_TRUENAME(a[0].str()))); }},
         {"FOLDEREXISTS", [](Value&, Args& a) { return Value::logical(plat::dirExists(_TRUENAME(a[0].str()))); }},
         {"GETFOLDER", getFolder},
         {"GETFILE", getFile}});
    return makeObject(cls);
  }
  if (progId == "MSXML2.SERVERXMLHTTP" || progId == "MSXML2.SERVERXMLHTTP.6.0") return serverXmlHttp();
  return Value();
}

// Function-local statics, created on first use; they hold the state shared by CRIAOBJETO,
// lastCreateFailure and addObjectMaker.
std::string& createFailure() {
  static std::string why;
  return why;
}

std::map<std::string, std::function<Value()>>& makers() {
  static std::map<std::string, std::function<Value()>> m;
  return m;
}

}  // namespace

void addObjectMaker(std::string_view progId, std::function<Value()> make) {
  // Registering the same ProgID again, in any case, replaces the earlier maker.
  makers()[upperAscii(std::string(progId))] = std::move(make);
}

bool objectMakersConnected() { return !makers().empty(); }

// The system's class first (Windows: COM); the library's own object only
// where the system has no such class; a class that is there but fails to
// start is the failure path.
Value CRIAOBJETO(std::string_view progId, bool alert) {
  std::string id = upperAscii(std::string(progId));
  // The platform gets the ProgID as written, while the library's own lookups use the upper-cased
  // copy.
  plat::AutoCreated made = plat::createAutoObject(std::string(progId));
  Value o = automationValue(made.object);
  // The fallbacks are tried only when the system lacks the class; any other fault keeps what the
  // wrapping gave, which is nil when no object was made.
  if (made.fault == plat::AutoFault::NotAvailable || made.fault == plat::AutoFault::NotRegistered) {
    o = makeByProgId(id);
    if (o.isNil())
      if (auto m = makers().find(id); m != makers().end()) o = m->second();
  }
  // A success clears the failure text; a nil result keeps the platform's error text, or the "not
  // registered" text when that is empty.
  createFailure() = o.isNil() ? (made.error.empty() ? std::string("Classe não registrada: "_cp) + std::string(progId)
                                                    : made.error)
                              : std::string();
  if (o.isNil() && alert)
    err::ui::alert(std::string("Não foi possível utilizar o componente "_cp) + std::string(progId), {"Ok"});
  return o;
}

const std::string& lastCreateFailure() { return createFailure(); }

void declareAutomationRoutines(rt::RoutineTable& t) {
  // The alert flag defaults to true unless the second argument is logical.
  t.add("CRIAOBJETO", [](Args& a) { return CRIAOBJETO(a[0].str(), a[1].isLogical() ? a[1].log() : true); },
        rt::kEffects);
}

}  // namespace kor::os
