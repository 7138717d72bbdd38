// Presence files: this instance's file, the look at the others, and the
// presence routines by name.
#include "host/presence.h"

#include <algorithm>
#include <random>

#include "platform/platform.h"
#include "runtime/runtime.h"
#include "host/identity.h"
#include "values/textform.h"

namespace kor::startup {

namespace {

// An empty text means that no override is set.
std::string& nameOverride() {
  static std::string n;
  return n;
}

// Handles are kept outside the Value world; the variable holds its number.
plat::Handle& heldHandle() {
  static plat::Handle h = plat::kNoHandle;
  return h;
}

// Gives two digits: 7 gives "07", and 123 gives "23".
std::string two(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

std::string padCut(std::string s, size_t width) {
  // Pads with blanks or cuts to exactly the given width.
  s.resize(width, ' ');
  return s;
}

// The attribute letters of a folder entry, in the order R H S D A.
std::string attributeText(int attr) {
  std::string t;
  if (attr & 1) t += 'R';
  if (attr & 2) t += 'H';
  if (attr & 4) t += 'S';
  if (attr & 16) t += 'D';
  if (attr & 32) t += 'A';
  return t;
}

}  // namespace

std::string NOME_APLICACAO() {
  // setApplicationName has already upper-cased the override.
  if (!nameOverride().empty()) return nameOverride();
  std::string exe = plat::executablePath();
  size_t slash = exe.find_last_of("/\\");
  std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
  // The name is cut at the first dot, so "/opt/clasupd.bin" gives "CLASUPD".
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return upper(name);
}

void setApplicationName(std::string name) { nameOverride() = upper(name); }

std::string presenceText() {
  plat::LocalTime t = plat::localTime(plat::nowMillis());
  // The first line reads "dd/mm/yyyy hh:mm:ss MACHINE/user". The year is not padded.
  std::string line1 = two(t.day) + "/" + two(t.month) + "/" + std::to_string(t.year) + " " + two(t.hour) + ":" +
                      two(t.minute) + ":" + two(t.second) + " " + std::string(alltrim(machineName())) + "/" +
                      windowsUserName();
  std::string exe = plat::executablePath();
  std::string line2 = "(" + plat::networkSource(exe) + ") " + exe;
  return line1 + "\r\n" + line2;
}

void createPresenceFile() {
  KOR_ROUTINE("INICIAR$");
  // The "no file" values are published first, so every early return leaves CFILESISTEMA "" and
  // NHANDLESISTEMA -1.
  rt::publicVar("CFILESISTEMA", Value(""));
  rt::publicVar("NHANDLESISTEMA", Value(-1));
  // The generator is seeded once per process; the process id is mixed in so that two instances
  // started in the same millisecond draw different numbers.
  static std::mt19937 rng(static_cast<unsigned>(plat::nowMillis() ^ (plat::processId() << 16)));
  std::uniform_int_distribution<int> draw(1, 999);
  std::string app = NOME_APLICACAO();
  // After 50 draws that all meet held files, it gives up, leaving the "no file" values.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string name = app + std::to_string(draw(rng)) + ".usr";
    // Exclusive creation fails while a live instance holds a file of that
    // name: draw again rather than take over (and later delete) its file.
    plat::OpenResult w = plat::openFile(name, plat::Access::ReadWrite, plat::Share::Exclusive,
                                        plat::Disposition::CreateAlways);
    if (!w.ok()) {
      if (w.error == plat::kSharingViolation) continue;
      return;  // cannot write in this folder: the run goes on without a file
    }
    std::string text = presenceText();
    plat::writeAt(w.handle, 0, text.data(), static_cast<int64_t>(text.size()));
    plat::closeFile(w.handle);
    // The file is reopened for reading with sharing allowed. This open handle is what makes
    // another instance's exclusive probe fail.
    plat::OpenResult r = plat::openFile(name, plat::Access::Read, plat::Share::DenyNone,
                                        plat::Disposition::OpenExisting);
    // The name is published even when the reopen fails; NHANDLESISTEMA then stays -1.
    rt::publicVar("CFILESISTEMA", Value(name));
    if (r.ok()) {
      heldHandle() = r.handle;
      rt::publicVar("NHANDLESISTEMA", Value(static_cast<long long>(r.handle)));
    }
    return;
  }
}

void removePresenceFile() {
  Value h = rt::getVar("NHANDLESISTEMA");
  if (!h.isNumber() || h.integer() == -1 || heldHandle() == plat::kNoHandle) return;
  // The handle is closed before the file is removed by name. NHANDLESISTEMA is reset last, so a
  // second call does nothing.
  plat::closeFile(heldHandle());
  heldHandle() = plat::kNoHandle;
  std::string name = rt::getVar("CFILESISTEMA").string();
  if (!name.empty()) plat::removeFile(name);
  rt::publicVar("NHANDLESISTEMA", Value(-1));
}

int USUARIOSATIVOS(Value* own, Value* others) {
  KOR_ROUTINE("USUARIOSATIVOS");
  std::vector<plat::DirEntry> files = plat::listDir(plat::currentDir(), "*.usr");
  // Entries without an attribute letter come first, then the rest by their first letter descending
  // (S, R, H, D, A), with ties broken by name.
  std::sort(files.begin(), files.end(), [](const plat::DirEntry& a, const plat::DirEntry& b) {
    std::string ta = attributeText(a.info.attributes), tb = attributeText(b.info.attributes);
    char ca = ta.empty() ? '\0' : ta[0], cb = tb.empty() ? '\0' : tb[0];
    if (ca != cb) {
      if (ca == '\0' || cb == '\0') return ca == '\0';  // no attribute letter first
      return ca > cb;                                    // then descending
    }
    return a.name < b.name;
  });
  std::string app = NOME_APLICACAO();
  std::string mine = rt::getVar("CFILESISTEMA").string();
  int count = 0;
  for (auto& f : files) {
    plat::OpenResult probe = plat::openFile(f.name, plat::Access::Read, plat::Share::Exclusive,
                                            plat::Disposition::OpenExisting);
    // An exclusive open that succeeds means nobody holds the file. It is skipped but not removed.
    // Other errors also skip the file without counting it.
    if (probe.ok()) {
      plat::closeFile(probe.handle);  // a leftover of an instance that died
      continue;
    }
    if (probe.error != plat::kSharingViolation && probe.error != plat::kAccessDenied) continue;
    // This instance's own file is held too, so it is counted.
    ++count;
    // Only the first line is used; a file that cannot be read gives "".
    std::string first = plat::readWholeFile(f.name).value_or("");
    size_t eol = first.find_first_of("\r\n");
    if (eol != std::string::npos) first.resize(eol);
    // A file belongs to this application when its upper-cased name contains the application name
    // anywhere.
    if (upper(f.name).find(app) != std::string::npos) {
      if (own && own->isArray()) {
        std::string line(alltrim(first));
        if (line.size() > 79) line.resize(79);
        if (!mine.empty() && upper(f.name) == upper(mine)) line += "(eu)";
        own->push(Value(padCut(line, 50)));
      }
    } else if (others && others->isArray()) {
      others->push(Value(padCut(first, 50) + " " + f.name));
    }
  }
  return count;
}

bool ISDBSQL(const Value& driver) {
  // An argument that is not text falls back to CRDDDEFAULT.
  std::string d = driver.isText() ? driver.string() : rt::getVar("CRDDDEFAULT").string();
  return d.find("SQL") != std::string::npos;
}

bool ISDBLETO(const Value& driver) {
  std::string d = driver.isText() ? driver.string() : rt::getVar("CRDDDEFAULT").string();
  return d.find("LETO") != std::string::npos;
}

void FREETSLICE() {}

void declarePresenceRoutines(rt::RoutineTable& t) {
  t.add("NOME_APLICACAO", [](Args&) { return Value(NOME_APLICACAO()); }, rt::kEffects);
  t.add("ISDBSQL", [](Args& a) { return Value::logical(ISDBSQL(a[0])); }, rt::kEffects);
  t.add("ISDBLETO", [](Args& a) { return Value::logical(ISDBLETO(a[0])); }, rt::kEffects);
  t.add("FREETSLICE", [](Args&) {
    FREETSLICE();
    return Value();
  }, rt::kEffects);
  t.add("USUARIOSATIVOS", [](Args& a) {
    Value own = a[0], others = a[1];
    // An argument that is not an array is passed as null, so no lines are collected, but the count
    // is still returned.
    return Value(USUARIOSATIVOS(own.isArray() ? &own : nullptr, others.isArray() ? &others : nullptr));
  }, rt::kEffects);
}

}  // namespace kor::startup
