// Scratch tables and names: DBCREATETEMP, NOMEARQTEMP, ARQTMP, ARQREF,
// ARQMEMORIA, APAGATABELA.
#include <deque>
#include <random>
#include <unordered_set>

#include "errors/activitylog.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine/dbf.h"
#include "tables/layer.h"
#include "tables/tables.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

// Seeded once per process by XOR-ing a random_device draw, the clock in milliseconds and the
// process id shifted by 12 bits. This makes seeds vary across processes and runs.
std::mt19937& rng() {
  static std::mt19937 r(static_cast<unsigned>(std::random_device{}() ^ static_cast<unsigned>(plat::nowMillis()) ^
                                              static_cast<unsigned>(plat::processId() << 12)));
  return r;
}

// Both bounds are inclusive, so draw(1, 99999) can return 99999.
long long draw(long long low, long long high) {
  std::uniform_int_distribution<long long> d(low, high);
  return d(rng());
}

// Names handed out in this run, so that a name is not given twice while the
// first caller may not have created its file yet. The oldest are forgotten
// beyond a bound.
class GivenNames {
 public:
  // Names are compared in upper case, so "tm1.dbf" and "TM1.DBF" count as the same name.
  bool has(const std::string& n) const { return set_.count(upper(n)) != 0; }
  void add(const std::string& n) {
    std::string u = upper(n);
    // A name already held is ignored, so the deque holds each name once. Past 20000 names the
    // oldest leaves both containers.
    if (!set_.insert(u).second) return;
    order_.push_back(u);
    if (order_.size() > kBound) {
      set_.erase(order_.front());
      order_.pop_front();
    }
  }

 private:
  static constexpr size_t kBound = 20000;
  std::unordered_set<std::string> set_;
  std::deque<std::string> order_;
};

// NOMEARQTEMP and ARQTMP keep separate registers, so one does not block names of the other.
GivenNames& givenTemp() {
  static GivenNames g;
  return g;
}
GivenNames& givenRandom() {
  static GivenNames g;
  return g;
}

}  // namespace

// Empties both registers, for example between tests.
void layer::resetTempNames() {
  givenTemp() = GivenNames{};
  givenRandom() = GivenNames{};
}

namespace {

// Memory paths pass unchanged. Other names are made absolute against the default folder, and their
// letter case is fitted to what exists on disk.
std::string inDefault(const std::string& file) {
  if (plat::isMemoryPath(file)) return file;
  return plat::resolveCase(plat::absolutePath(plat::nativePath(file), rt::defaultFolder()));
}

// A file of that name exists with any extension (or none), in the folder
// the name resolves to.
bool existsWithAnyExtension(const std::string& name) {
  if (plat::isMemoryPath(name)) {
    // Drops the four-character "MEM:" prefix, so "MEM:AB12" probes "AB12" and "AB12.*" in the
    // memory folder.
    std::string base = name.substr(4);
    return !plat::listDir("MEM:", base).empty() || !plat::listDir("MEM:", base + ".*").empty();
  }
  std::string full = plat::absolutePath(plat::nativePath(name), rt::defaultFolder());
  size_t slash = full.find_last_of(plat::separator());
  // A name with no separator is looked up in the current directory, with the whole text as its
  // base.
  std::string folder = slash == std::string::npos ? plat::currentDir() : full.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
  return !plat::listDir(folder, base).empty() || !plat::listDir(folder, base + ".*").empty();
}

// The last two decimal digits, zero-padded: 7 gives "07" and 123 gives "23".
std::string two(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

// The year digits as they come, followed by a two-digit month and a two-digit day.
std::string dateDigits(const plat::LocalTime& t) {
  return std::to_string(t.year) + two(t.month) + two(t.day);
}

// The routine names of the call chain from `skip` levels out, each with its
// line: "NAME(12), ".
std::string callChain(int skip) {
  std::string out;
  for (const rt::FrameInfo& f : rt::callStack(skip)) out += f.routine + "(" + std::to_string(f.line) + "), ";
  return out;
}

// Accepts three forms. Nil copies the current table's whole structure, and without a current table
// requireArea is told. An array of texts copies the named fields of the current table, skipping
// names it lacks. Any other array goes to structureFromValue. Anything else sets ok to false.
std::vector<FieldDef> structureFrom(const Value& structure, bool& ok) {
  std::vector<FieldDef> defs;
  ok = false;
  WorkArea* cur = area();
  if (structure.isNil()) {
    if (!cur) {
      requireArea("DBCREATETEMP");
      return defs;
    }
    for (int i = 1; i <= cur->fieldCount(); ++i) {
      const dbf::FieldDesc* f = cur->field(i);
      defs.push_back(FieldDef{f->name, f->type, f->len, f->dec});
    }
    ok = true;
    return defs;
  }
  if (!structure.isArray()) return defs;
  // An empty array does not count as a list of names and goes to structureFromValue.
  bool names = !structure.items().empty() &&
               std::all_of(structure.items().begin(), structure.items().end(), [](const Value& v) { return v.isText(); });
  if (names) {
    // Field names of the current table: their definitions are copied.
    for (const Value& n : structure.items()) {
      int pos = cur ? cur->fieldPos(alltrim(n.str())) : 0;
      if (!pos) continue;
      const dbf::FieldDesc* f = cur->field(pos);
      defs.push_back(FieldDef{f->name, f->type, f->len, f->dec});
    }
    ok = !defs.empty();
    return defs;
  }
  ok = structureFromValue(structure, defs);
  return defs;
}

// Runs a table operation in a guard; a failure comes back in `rec`.
bool guarded(const std::function<bool()>& op, rt::ErrorRecord& rec, bool& failed) {
  bool ok = false;
  failed = false;
  rt::guard([&] { ok = op(); }, [&](rt::ErrorRecord& e) {
    rec = e;
    failed = true;
  });
  // True only when the operation returned true without raising. `failed` separates a raised error
  // from a plain false.
  return ok && !failed;
}

// Creates the scratch table. A memory table that does not fit (the codes
// of a full disk or a full memory) is made on disk under the same name
// instead; any other failure is logged and raised to the handler again.
bool createScratch(std::string& file, const std::string& name, const std::vector<FieldDef>& defs,
                   const std::string& driver) {
  for (;;) {
    rt::ErrorRecord rec;
    bool failed = false;
    if (guarded([&] { return createTable(file, defs, driver); }, rec, failed)) return true;
    // A plain false, with nothing raised, ends the attempt at once.
    if (!failed) return false;
    if (plat::isMemoryPath(file) && (rec.osCode == 1130 || rec.osCode == 665 || rec.osCode == plat::kNoMemory ||
                                     rec.osCode == plat::kDiskFull)) {
      // `name` has no "MEM:" prefix, so the next pass creates the table on disk. Its failure
      // cannot match the memory case again, and the caller's `file` now holds the disk name.
      file = name;
      continue;
    }
    layer::logError(rec);
    // Only a Retry answer from the handler loops; any other answer gives up.
    if (rt::raise(rec).kind != rt::ErrorAnswer::Retry) return false;
  }
}

}  // namespace

// --- names -------------------------------------------------------------------------------

std::string NOMEARQTEMP(const Value& prefix, const Value& extension) {
  KOR_ROUTINE("NOMEARQTEMP");
  // The prefix defaults to "TM". An extension without a dot gets one, so "NTX" becomes ".NTX".
  std::string pre = prefix.isText() ? std::string(alltrim(prefix.str())) : std::string("TM");
  std::string ext = extension.isText() ? std::string(alltrim(extension.str())) : std::string();
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  std::string probeExt = ext.empty() ? std::string(".dbf") : ext;
  std::string name;
  for (int tries = 0; tries < 1000; ++tries) {
    plat::LocalTime t = plat::localTime(plat::nowMillis());
    // The name is prefix, date digits, seconds since midnight without padding, and milliseconds
    // padded to three digits. At 10:00:05.042 the seconds part is "36005" and the millisecond part
    // is "042".
    long secs = t.hour * 3600L + t.minute * 60L + t.second;
    std::string ms = std::to_string(t.millis);
    ms.insert(0, 3 - std::min<size_t>(3, ms.size()), '0');
    name = pre + dateDigits(t) + std::to_string(secs) + ms;
    // A name counts as taken when it was given earlier in the run, when a file of it exists in the
    // default folder or in memory, or when an area uses it as alias. The probe uses ".dbf" when no
    // extension was asked for.
    bool taken = givenTemp().has(name + probeExt) || plat::fileExists(inDefault(name + probeExt)) ||
                 plat::fileExists("MEM:" + name + probeExt) || areaOf(name) != 0;
    // After 1000 taken names the last one is used anyway.
    if (!taken) break;
    // The clock moves on by the next millisecond.
    plat::sleepMillis(1);
  }
  givenTemp().add(name + probeExt);
  // The name is registered with the probe extension but returned without any extension when none
  // was asked for.
  return ext.empty() ? name : name + ext;
}

std::string ARQTMP(const Value& prefix, const Value& folder, const Value& memory) {
  KOR_ROUTINE("ARQTMP");
  std::string pre = prefix.isText() ? std::string(alltrim(prefix.str())) : std::string();
  std::string dir = folder.isText() ? std::string(alltrim(folder.str())) : std::string();
  // Memory is used only when asked for and either a folder was given or memory tables are
  // possible. The ARQMEMORIA probe runs only when no folder was given.
  bool mem = memory.log() && (!dir.empty() || ARQMEMORIA());
  std::string last = layer::globalText("CARQSECTMP");
  std::string name;
  for (int tries = 0;; ++tries) {
    std::string base = pre + std::to_string(draw(1, 99999));
    name = dir.empty() ? base : os::DIRFILE(dir, base);
    if (mem) name = "MEM:" + name;
    // The name last handed out, kept in CARQSECTMP, is never returned twice in a row.
    if (upper(name) == upper(last)) continue;
    // Names given earlier in the run are avoided while there are others
    // to draw; the space of one prefix is 99,999 names.
    if (tries < 200 && givenRandom().has(name)) continue;
    // Names with an existing file of any extension are skipped on every try.
    if (existsWithAnyExtension(name)) continue;
    break;
  }
  givenRandom().add(name);
  // CARQSECTMP records this name for the next call. When DBUGARQTMP is true, the call chain and
  // the name are logged to ARQTMP.LOG.
  layer::setGlobal("CARQSECTMP", Value(name));
  if (layer::globalLogical("DBUGARQTMP", false)) err::GRAVALOG("ARQTMP.LOG", Value(callChain(1) + name));
  return name;
}

std::string ARQREF(const Value& prefix, const Value& suffix, const Value& timeStamp) {
  KOR_ROUTINE("ARQREF");
  std::string ref;
  // The first variable holding non-blank text supplies the reference. Without one, a random number
  // of up to eight digits is used, and the result is then made a valid file name.
  for (const char* var : {"cRegistro", "cKey", "wReg", "wKey", "wKey2", "cImportador", "cCliente", "cCodClie"}) {
    Value v = rt::getVar(var);
    if (v.isText() && !alltrim(v.str()).empty()) {
      ref = v.string();
      break;
    }
  }
  if (ref.empty()) ref = std::to_string(draw(1, 99999999));
  ref = os::NOMEARQUIVOVALIDO(ref);
  std::string pre = prefix.isText() ? prefix.string() : std::string();
  std::string suf = suffix.isText() ? suffix.string() : std::string();
  std::string name = pre + ref;

  Value exp = rt::getVar("ARQREF_EXP");
  // ARQREF_EXP maps routine names to texts. Each frame of the call chain whose routine matches a
  // key, trimmed and compared case-insensitively, puts that key's text in front of the name, so
  // several matching frames stack their texts.
  if (exp.isHash()) {
    for (const rt::FrameInfo& f : rt::callStack(1)) {
      for (const auto& [key, value] : exp.hashRep()->pairs) {
        if (key.isText() && upper(alltrim(key.str())) == upper(f.routine)) {
          name = value.string() + name;
          break;
        }
      }
    }
  }
  // A nil or non-logical stamp argument counts as asking for the stamp, which is "_" followed by
  // the date digits and hhmmss.
  if (!timeStamp.isLogical() || timeStamp.log()) {
    plat::LocalTime t = plat::localTime(plat::nowMillis());
    std::string stamp = "_" + dateDigits(t) + two(t.hour) + two(t.minute) + two(t.second);
    // An extension stays last, so the document still opens by its type.
    if (!suf.empty() && suf[0] == '.') return name + stamp + suf;
    // With prefix "NF", reference "123" and suffix ".pdf", the result is "NF123_<stamp>.pdf". A
    // suffix "X" gives "NF123X_<stamp>".
    return name + suf + stamp;
  }
  return name + suf;
}

bool ARQMEMORIA() {
  KOR_ROUTINE("ARQMEMORIA");
  Value forced = rt::getVar("TEMPMEM");
  // A logical TEMPMEM decides alone. Otherwise the answer is whether a new memory file can be
  // created exclusively; the probe file is closed and deleted again.
  if (forced.isLogical()) return forced.log();
  std::string probe = "MEM:" + std::to_string(draw(1, 99999)) + ".TMP";
  plat::OpenResult r = plat::openFile(probe, plat::Access::ReadWrite, plat::Share::Exclusive, plat::Disposition::CreateNew);
  if (!r.ok()) return false;
  plat::closeFile(r.handle);
  plat::removeFile(probe);
  return true;
}

bool APAGATABELA(std::string_view table, const Value& driver) {
  KOR_ROUTINE("APAGATABELA");
  // A non-empty driver argument wins over the driver ASSOCIATABELA gives for the table.
  std::string drv = driver.isText() && !driver.str().empty() ? driver.string() : ASSOCIATABELA(table);
  std::string name = layer::bareTableName(table);
  if (isSqlDriver(drv)) {
    SR_DROPTABLE(name);
    return !SR_EXISTTABLE(name);
  }
  // Only the .DBF file is removed here; removeTableFiles also takes the memo files. The result is
  // true whenever the file is absent afterwards, including when it never existed.
  std::string file = inDefault(name + ".DBF");
  plat::removeFile(file);
  return !plat::fileExists(file);
}

void removeTableFiles(const std::string& table) {
  std::string path = tablePath(table);
  plat::removeFile(path);
  // Both memo kinds are tried with letter case resolved, and each is removed only when it exists.
  for (dbf::MemoKind k : {dbf::MemoKind::Fpt, dbf::MemoKind::Dbt}) {
    std::string memo = plat::resolveCase(DbfTable::memoPath(path, k));
    if (plat::fileExists(memo)) plat::removeFile(memo);
  }
}

// --- scratch tables ---------------------------------------------------------------------------

std::string DBCREATETEMP(const Value& structure, const Value& keys, const Value& memory, const Value& driver,
                         const Value& alias, const Value& descending) {
  KOR_ROUTINE("DBCREATETEMP");
  Value forced = rt::getVar("TEMPMEM");
  // A logical TEMPMEM overrides the argument. Otherwise a nil or true argument uses memory when
  // ARQMEMORIA allows it.
  bool mem = forced.isLogical() ? forced.log() : ((memory.isNil() || memory.log()) && ARQMEMORIA());
  std::string drv = driver.isText() && !driver.str().empty() ? driver.string()
                                                             : layer::globalText("CRDDXBASE", defaultDriver());
  // The driver comes from the argument, else from CRDDXBASE, else from the default driver; a blank
  // result falls back to the default driver.
  if (alltrim(drv).empty()) drv = defaultDriver();
  std::string name = NOMEARQTEMP();
  // A given alias is trimmed and upper-cased. Without one, the scratch name itself is the alias.
  std::string aliasName = alias.isText() && !alltrim(alias.str()).empty() ? upper(alltrim(alias.str())) : name;
  std::string file = mem ? "MEM:" + name : name;

  bool ok = false;
  std::vector<FieldDef> defs = structureFrom(structure, ok);
  if (!ok) return "";
  if (!createScratch(file, name, defs, drv)) return "";

  // The open, tried a few times half a second apart; each failure is logged.
  int attempts = std::max(1, static_cast<int>(layer::globalNumber("TRYTEMP", 4)) - 1);
  int n = 0;
  for (;;) {
    for (int left = attempts - 1; left >= 0 && !n; --left) {
      rt::ErrorRecord rec;
      bool failed = false;
      OpenSpec s;
      s.file = file;
      s.driver = drv;
      s.alias = aliasName;
      s.shared = false;
      guarded([&] { return (n = openTable(s)) != 0; }, rec, failed);
      if (n) break;
      // A plain false with nothing raised gets a made-up open error, so that every failed try is
      // logged the same way.
      if (!failed) rec = rt::makeError(rt::kErrOpen, "DBFNTX", 1001, aliasName, tablePath(file));
      rec.cargo = Value(name + " Tentativa: " + std::to_string(left));
      layer::logError(rec);
      if (left > 0) plat::sleepMillis(500);
    }
    if (n) break;
    // Every attempt failed: the handler decides between another round and
    // giving up (the scratch files are removed then).
    if (!rt::retryAsked(rt::makeError(rt::kErrOpen, "DBFNTX", 1001, aliasName, tablePath(file)))) {
      removeTableFiles(file);
      return "";
    }
  }
  selectArea(n);
  WorkArea* w = area(n);

  std::vector<std::pair<std::string, std::string>> keyList;  // key, condition
  // Keys may be one non-blank text, or an array whose items are texts or {key, condition} pairs.
  // Items of any other shape are skipped.
  if (keys.isText() && !alltrim(keys.str()).empty()) {
    keyList.emplace_back(keys.string(), "");
  } else if (keys.isArray()) {
    for (const Value& k : keys.items()) {
      if (k.isText())
        keyList.emplace_back(k.string(), "");
      else if (k.isArray() && k.size() >= 1 && k.at(0).isText())
        keyList.emplace_back(k.at(0).string(), k.size() >= 2 && k.at(1).isText() ? k.at(1).string() : "");
    }
  }
  if (!keyList.empty()) {
    std::string ext = EXTENSAOINDICE("", Value(drv));
    if (ext.empty()) ext = ".ntx";
    // With a driver whose name starts with DBFNTX, each key after the first gets its own scratch
    // index file ("TMI" prefix, in memory when the table is). Other drivers put every key into the
    // one file named after the table.
    bool ntx = upper(drv).rfind("DBFNTX", 0) == 0;
    std::string folderPrefix = plat::isMemoryPath(file) ? "MEM:" : "";
    // The orders are built one after another into the area's list, which
    // then holds exactly these (with their order names).
    w->clearOrders();
    int built = 0;
    for (size_t i = 0; i < keyList.size(); ++i) {
      std::string f = i == 0 || !ntx ? file + ext : folderPrefix + NOMEARQTEMP(Value("TMI"), Value("NTX"));
      layer::IndexBuild b;
      b.file = layer::indexPath(f, ext);
      // Tags are the upper-cased scratch name plus the key's position, so the second key's tag
      // ends in "2".
      b.tag = upper(name) + std::to_string(i + 1);
      b.key = keyList[i].first;
      b.cond = keyList[i].second;
      // The descending flag applies to every key.
      b.descending = descending.log();
      if (layer::buildIndex(*w, b)) ++built;
    }
    // The first order is made controlling whenever at least one build succeeded, and the area then
    // goes to its top record.
    w->setControlling(built ? 1 : 0);
    w->goTop();
  }
  return aliasName;
}

}  // namespace kor::tables
