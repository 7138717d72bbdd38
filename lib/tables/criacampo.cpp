// The table structure change (CRIACAMPO): new or wider fields for a table,
// its records copied into a scratch table of the new structure that then
// takes the table's place, every step written to MANUT.LOG.
//
// A change a program does not finish (killed, power lost) is finished by
// the next one. Before the first file is made the change writes its
// journal, <table>.CHG beside the table, and holds it open exclusively
// until the end; the journal names the table, its memo file, the scratch
// table, the previous version's names and the index files, and its first
// byte tells the phase:
//
//   C  copying: the table is as it was; the scratch table may be half made.
//   S  swapping: the scratch table is whole and on disk (its data and the
//      folder's entries synced). The renames run table -> previous, memo ->
//      previous memo, scratch -> table, scratch memo -> table memo, each
//      followed by a sync of the folder, so that what is on disk after a
//      crash tells how far they came. A failed sync stops the swap as a
//      failed rename does; the journal stays for the next opening.
//   I  indexing: the new table is in place; its index files are rebuilt.
//
// A journal that can be opened exclusively belongs to a program that is
// gone. recoverStructureChange() rolls phase C back (the scratch files go)
// and carries phases S and I forward; MANUT.LOG says which. The next
// CRIACAMPO and every opening of the table (ABREARQ) run it first.
//
// Names: the scratch table is ARQTMP("TM") in the table's own folder,
// claimed by creating its file (so two programs never draw the same one;
// a program killed between the claim and the journal leaves that empty
// file behind, never a file the change needs),
// and the previous version is kept as "TMP" + the table's name in the
// table's folder (not one TMP.DBF in the current folder: two programs
// changing two tables of one folder would overwrite each other's). The
// memo file is carried whatever its kind: the table's .DBT or .FPT goes
// with the previous version, the scratch table's .FPT becomes the table's.
#include <algorithm>
#include <cstring>
#include <functional>

#include "console/screen.h"
#include "errors/activitylog.h"
#include "host/files.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine/dbf.h"
#include "tables/engine/indexes.h"
#include "tables/engine/memo.h"
#include "tables/engine/ntx.h"
#include "tables/layer.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/convert.h"
#include "values/cp850.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

constexpr const char* kLog = "MANUT.LOG";

// --- names ----------------------------------------------------------------------------

std::string withExtension(const std::string& path, std::string_view ext) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  return base + std::string(ext);
}

std::string folderOfFile(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = b.find_last_of('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

bool exists(const std::string& p) { return !p.empty() && plat::fileExists(plat::resolveCase(p)); }

// The memo file beside a table, whichever kind is there ("" for none).
std::string memoOf(const std::string& table) {
  for (const char* ext : {".fpt", ".dbt", ".FPT", ".DBT"}) {
    std::string m = plat::resolveCase(withExtension(table, ext));
    if (plat::fileExists(m)) return m;
  }
  return "";
}

std::string memoExtension(const std::string& memo) { return memo.substr(memo.find_last_of('.')); }

int64_t sizeOf(const std::string& p) { return plat::statPath(plat::resolveCase(p)).size; }

void logLine(const std::string& text, bool header = false) { err::GRAVALOG(kLog, Value(text), header); }

// --- the journal ----------------------------------------------------------------------------

// An index file of the table with what it is built from, read from its
// header before the change begins (a change killed while writing it
// leaves a file that no longer tells).
struct IndexInfo {
  std::string path, key, cond;
  bool descending = false, unique = false;
};

struct Journal {
  char phase = 'C';
  std::string table, memo, scratch, scratchMemo, previous, previousMemo;
  std::vector<IndexInfo> indexes;

  std::string text() const {
    std::string t(1, phase);
    t += "\nCRIACAMPO\ntable=" + table + "\nmemo=" + memo + "\nscratch=" + scratch + "\nscratchmemo=" + scratchMemo +
         "\nprevious=" + previous + "\npreviousmemo=" + previousMemo + "\n";
    for (const IndexInfo& i : indexes)
      t += "index=" + i.path + "\t" + i.key + "\t" + i.cond + "\t" + (i.descending ? "D" : "A") +
           (i.unique ? "U" : "N") + "\n";
    t += "end\n";
    return t;
  }
  // False for a journal not written whole.
  bool parse(const std::string& t) {
    if (t.size() < 2 || (t[0] != 'C' && t[0] != 'S' && t[0] != 'I')) return false;
    phase = t[0];
    bool ended = false;
    size_t b = 2;
    while (b < t.size()) {
      size_t e = t.find('\n', b);
      if (e == std::string::npos) break;
      std::string line = t.substr(b, e - b);
      b = e + 1;
      if (line == "end") ended = true;
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string k = line.substr(0, eq), v = line.substr(eq + 1);
      if (k == "table") table = v;
      else if (k == "memo") memo = v;
      else if (k == "scratch") scratch = v;
      else if (k == "scratchmemo") scratchMemo = v;
      else if (k == "previous") previous = v;
      else if (k == "previousmemo") previousMemo = v;
      else if (k == "index") {
        IndexInfo i;
        size_t a = v.find('\t'), b = a == std::string::npos ? a : v.find('\t', a + 1),
               c = b == std::string::npos ? b : v.find('\t', b + 1);
        if (c == std::string::npos) continue;
        i.path = v.substr(0, a);
        i.key = v.substr(a + 1, b - a - 1);
        i.cond = v.substr(b + 1, c - b - 1);
        std::string flags = v.substr(c + 1);
        i.descending = flags.find('D') != std::string::npos;
        i.unique = flags.find('U') != std::string::npos;
        indexes.push_back(i);
      }
    }
    return ended && !table.empty() && !scratch.empty() && !previous.empty();
  }
};

std::string journalPath(const std::string& table) { return withExtension(table, ".CHG"); }

// The journal file, held open exclusively while its change runs.
class JournalFile {
 public:
  ~JournalFile() { release(); }
  // Creates the journal; false when one exists (or cannot be made).
  bool create(const std::string& path, const Journal& j) {
    plat::OpenResult r = plat::openFile(path, plat::Access::ReadWrite, plat::Share::Exclusive,
                                        plat::Disposition::CreateNew);
    if (!r.ok()) return false;
    h_ = r.handle;
    path_ = path;
    std::string t = j.text();
    if (!plat::writeAt(h_, 0, t.data(), static_cast<int64_t>(t.size())).ok() || plat::syncFile(h_) != 0) {
      remove();
      return false;
    }
    return true;
  }
  // Takes the journal a program left (one that no live program holds).
  // 0 when taken; else the OS code (a sharing violation: its change runs).
  int take(const std::string& path, Journal& j, bool& whole) {
    plat::OpenResult r = plat::openFile(path, plat::Access::ReadWrite, plat::Share::Exclusive,
                                        plat::Disposition::OpenExisting);
    if (!r.ok()) return r.error;
    h_ = r.handle;
    path_ = path;
    int64_t n = std::min<int64_t>(plat::fileSize(h_), 1 << 20);
    std::string t(static_cast<size_t>(std::max<int64_t>(0, n)), '\0');
    plat::IoResult io = plat::readAt(h_, 0, t.data(), n);
    whole = io.ok() && j.parse(t.substr(0, static_cast<size_t>(io.bytes)));
    return 0;
  }
  // Moves the journal to a phase: one byte written in place, then synced.
  bool phase(char p) {
    if (h_ == plat::kNoHandle) return false;
    return plat::writeAt(h_, 0, &p, 1).ok() && plat::syncFile(h_) == 0;
  }
  void remove() {
    release();
    if (!path_.empty()) plat::removeFile(path_);
    path_.clear();
  }
  void release() {
    if (h_ != plat::kNoHandle) plat::closeFile(h_);
    h_ = plat::kNoHandle;
  }

 private:
  plat::Handle h_ = plat::kNoHandle;
  std::string path_;
};

int openAs(const std::string& table, const char* alias, bool shared, bool readOnly);

// --- renames ----------------------------------------------------------------------------------

// One rename of the swap with its two log lines.
bool renameLogged(const std::string& from, const std::string& to, const std::string& shownFrom,
                  const std::string& shownTo, const char* done, const std::string& failed) {
  logLine("Renomeando " + shownFrom + " para " + shownTo);
  if (!os::renameWithRetries(from, to, true)) {
    logLine(failed);
    return false;
  }
  logLine(std::string(done) + shownFrom + " para " + shownTo);
  return true;
}

void removeIfThere(const std::string& p) {
  if (exists(p)) plat::removeFile(plat::resolveCase(p));
}

// The renames from wherever they stand (see the file's head). False at the
// first one that fails.
bool swapFrom(const Journal& j) {
  const std::string scratchDbf = j.scratch + ".DBF";
  if (exists(scratchDbf) && exists(j.table)) {
    // Nothing renamed yet: an earlier previous version gives way.
    for (const char* ext : {".DBF", ".DBT", ".FPT", ".dbf", ".dbt", ".fpt"}) removeIfThere(withExtension(j.previous, ext));
    std::string table = plat::resolveCase(j.table);
    if (!renameLogged(table, j.previous, j.table, baseName(j.previous) + ".DBF", "Renomeado de ",
                      "Erro ao renomear " + j.table + " para " + baseName(j.previous) + ".DBF"))
      return false;
  }
  if (exists(scratchDbf)) {
    if (!j.memo.empty() && exists(j.memo)) {
      std::string shown = baseName(j.previous) + memoExtension(j.memo);
      if (!renameLogged(plat::resolveCase(j.memo), j.previousMemo, j.memo, shown, "Renomeado ",
                        "Erro ao renomear " + j.memo + " para " + shown))
        return false;
    }
    if (!renameLogged(plat::resolveCase(scratchDbf), j.table, j.scratch + ".DBF", j.table, "Renomeado ",
                      "Erro ao renomear " + j.scratch + ".DBF"))
      return false;
  }
  if (!j.scratchMemo.empty() && exists(j.scratchMemo)) {
    std::string target = withExtension(j.table, memoExtension(j.scratchMemo));
    if (!renameLogged(plat::resolveCase(j.scratchMemo), target, j.scratchMemo, target, "Renomeado de ",
                      "Erro ao renomear " + j.scratchMemo))
      return false;
  }
  return true;
}

// Reads what an index file is built from (its header); false when the
// file cannot be read.
bool readIndexInfo(const std::string& path, IndexInfo& out) {
  bool ok = false;
  rt::guard(
      [&] {
        ntx::OpenOptions opt;
        opt.readOnly = true;
        opt.shared = true;
        std::unique_ptr<ntx::Index> idx = ntx::Index::open(path, opt);
        if (!idx || idx->keyExpr().empty()) return;
        out.path = path;
        out.key = idx->keyExpr();
        out.cond = idx->forExpr();
        out.descending = idx->descending();
        out.unique = idx->unique();
        ok = true;
      },
      [](rt::ErrorRecord& e) { layer::logError(e); });
  return ok;
}

// Builds the table's index files named in the journal again, each with the
// key, condition and direction the journal noted: a widened key field
// changes the keys' length, so the files are written anew rather than
// reindexed, and a file a killed rebuild left half written is made whole.
void rebuildIndexes(const Journal& j) {
  if (j.indexes.empty()) return;
  AreaScope keep(currentArea());
  int n = openAs(j.table, "ARQORIG", false, false);
  if (!n) return;
  WorkArea* w = area(n);
  for (const IndexInfo& i : j.indexes) {
    IndexSpec spec;
    spec.file = i.path;
    spec.key = i.key;
    if (!i.cond.empty()) spec.forCond = Value(i.cond);
    spec.descending = i.descending;
    spec.unique = i.unique;
    rt::guard([&] { orderCreate(*w, spec, false); }, [](rt::ErrorRecord& e) { layer::logError(e); });
    rt::guard([&] { orderListClear(*w); }, [](rt::ErrorRecord&) {});
  }
  closeArea(n);
}

void rollBack(const Journal& j) {
  for (const char* ext : {".DBF", ".DBT", ".FPT", ".dbf", ".dbt", ".fpt"}) removeIfThere(withExtension(j.scratch, ext));
}

// --- definitions -------------------------------------------------------------------------------

struct Def {
  FieldDef f;
  Value deflt;
  bool hasDefault = false;
};

std::vector<Def> definitionsOf(const Value& v) {
  std::vector<Def> out;
  std::vector<Value> list;
  if (v.isArray() && v.size() > 0 && v.at(0).isText())
    list.push_back(v);
  else if (v.isArray())
    list = v.items();
  for (const Value& d : list) {
    if (!d.isArray() || d.size() < 2 || !d.at(0).isText()) continue;
    Def x;
    for (char c : upper(d.at(0).str()))
      if (c != ' ') x.f.name.push_back(c);
    if (x.f.name.empty()) continue;
    if (std::any_of(out.begin(), out.end(), [&](const Def& o) { return o.f.name == x.f.name; })) continue;
    std::string t = d.at(1).isText() ? upper(alltrim(d.at(1).str())) : std::string("C");
    x.f.type = t.empty() ? 'C' : t[0];
    x.f.len = d.size() > 2 ? static_cast<int>(d.at(2).integer()) : 10;
    x.f.dec = d.size() > 3 ? static_cast<int>(d.at(3).integer()) : 0;
    if (d.size() > 4 && !d.at(4).isNil()) {
      // A default whose text begins with the digit 0 counts as none.
      std::string text = X_TO_C(d.at(4)).string();
      x.hasDefault = !(text.size() > 0 && text[0] == '0');
      x.deflt = d.at(4);
    }
    out.push_back(std::move(x));
  }
  return out;
}

Value defsValue(const std::vector<FieldDef>& defs) {
  Value list = Value::array();
  for (const FieldDef& d : defs)
    list.push(Value::array({Value(d.name), Value(std::string(1, d.type)), Value(d.len), Value(d.dec)}));
  return list;
}

// --- the steps ----------------------------------------------------------------------------------

struct Plan {
  std::string table;  // full path
  std::string shown;  // the name the caller gave
  std::vector<FieldDef> old, now;
  std::vector<Def> defs;
  std::vector<FieldDef> added;  // new fields and widened ones, for the log
  uint32_t count = 0;
};

int openAs(const std::string& table, const char* alias, bool shared, bool readOnly) {
  int n = 0;
  rt::guard(
      [&] {
        OpenSpec s;
        s.file = table;
        s.alias = alias;
        s.shared = shared;
        s.readOnly = readOnly;
        rt::setNetErr(false);
        n = openTable(s);
      },
      [](rt::ErrorRecord&) {});
  rt::setNetErr(false);
  return n;
}

// A field widened to a definition. A text field takes the greater length.
// A number keeps every value it holds: the greater count of decimals and
// the greater count of digits before the point (N(5,2) asked to be N(8,1)
// becomes N(9,2), not N(8,1), which would round 123.45 to 123.5).
FieldDef widened(const FieldDef& have, const FieldDef& want) {
  FieldDef f = have;
  if (have.type != 'N' && have.type != 'F') {
    f.len = std::max(have.len, want.len);
    return f;
  }
  auto whole = [](const FieldDef& x) { return x.len - (x.dec > 0 ? x.dec + 1 : 0); };
  f.dec = std::max(have.dec, want.dec);
  f.len = std::max(whole(have), whole(want)) + (f.dec > 0 ? f.dec + 1 : 0);
  return f;
}

// Reads the structure and compares; false when nothing changes.
bool compare(Plan& p, bool widen) {
  int n = openAs(p.table, "ARQORIG", true, true);
  if (!n) return false;
  WorkArea* w = area(n);
  for (int i = 1; i <= w->fieldCount(); ++i) {
    const dbf::FieldDesc* f = w->field(i);
    p.old.push_back(FieldDef{f->name, f->type, f->len, f->dec});
  }
  p.count = w->recCount();
  closeArea(n);
  p.now = p.old;
  bool changed = false;
  for (const Def& d : p.defs) {
    auto it = std::find_if(p.now.begin(), p.now.end(), [&](const FieldDef& f) { return f.name == d.f.name; });
    if (it == p.now.end()) {
      p.now.push_back(d.f);
      p.added.push_back(d.f);
      changed = true;
    } else if (widen && it->type == d.f.type && (it->len < d.f.len || it->dec < d.f.dec)) {
      FieldDef wider = widened(*it, d.f);
      if (wider.len != it->len || wider.dec != it->dec) {
        *it = wider;
        p.added.push_back(wider);
        changed = true;
      }
    }
  }
  return changed;
}

// The default progress line at the bottom row.
class ProgressLine {
 public:
  ProgressLine(const Value& callback, std::string shown, uint32_t total)
      : cb_(callback), shown_(std::move(shown)), total_(std::max<uint32_t>(1, total)), start_(Value::number(nowSeconds(), 0)) {}
  void step(uint32_t done) {
    if (cb_.isBlock()) {
      layer::setGlobal("__CONTREG", Value(static_cast<unsigned long long>(done)));
      evalBlock(cb_);
      return;
    }
    // Without a block nothing reads the count while the copy runs: it is
    // set when the line changes and at the last record.
    int pct = static_cast<int>(static_cast<uint64_t>(done) * 100 / total_);
    if (pct == last_ && done != total_) return;
    layer::setGlobal("__CONTREG", Value(static_cast<unsigned long long>(done)));
    if (pct == last_) return;
    last_ = pct;
    std::string p = std::to_string(pct);
    p.insert(0, 3 - std::min<size_t>(3, p.size()), ' ');
    std::string est = TEMPOEST(start_, Value(static_cast<unsigned long long>(done)),
                               Value(static_cast<unsigned long long>(total_)))
                          .string();
    est.resize(15, ' ');
    con::writeAt(con::maxRow(), 0, "Lendo dados de " + shown_ + "... (" + p + "%) tempo restante: " + est);
    con::refresh();
  }

 private:
  static double nowSeconds() {
    plat::LocalTime t = plat::localTime(plat::nowMillis());
    return t.hour * 3600.0 + t.minute * 60.0 + t.second;
  }
  Value cb_;
  std::string shown_;
  uint32_t total_;
  Value start_;
  int last_ = -1;
};

// Copies every record (deleted ones too) into the scratch table, in
// physical order, in runs appended together; memo fields follow per record.
bool copyRecords(WorkArea& from, WorkArea& to, const Plan& p, ProgressLine& bar, uint32_t& copied) {
  const int fields = to.fieldCount();
  std::vector<int> source(static_cast<size_t>(fields) + 1, 0);
  std::vector<const Def*> deflt(static_cast<size_t>(fields) + 1, nullptr);
  std::vector<bool> memo(static_cast<size_t>(fields) + 1, false);
  for (int i = 1; i <= fields; ++i) {
    const dbf::FieldDesc* f = to.field(i);
    if (i <= static_cast<int>(p.old.size())) source[i] = i;
    for (const Def& d : p.defs)
      if (d.f.name == f->name && d.hasDefault) deflt[i] = &d;
    memo[i] = f->type == 'M';
  }
  constexpr uint32_t kRun = 512;
  const uint32_t total = from.recCount();
  copied = 0;
  for (uint32_t first = 1; first <= total; first += kRun) {
    uint32_t n = std::min(kRun, total - first + 1);
    std::vector<std::vector<std::pair<int, Value>>> rows(n), memos(n);
    std::vector<bool> gone(n, false);
    for (uint32_t k = 0; k < n; ++k) {
      if (!from.goTo(first + k)) return false;
      gone[k] = from.deleted();
      for (int i = 1; i <= fields; ++i) {
        Value v = deflt[i] ? deflt[i]->deflt : source[i] ? from.getField(source[i]) : Value();
        if (v.isNil()) continue;
        (memo[i] ? memos[k] : rows[k]).emplace_back(i, std::move(v));
      }
      bar.step(copied + k + 1);
    }
    if (!to.appendMany(n, [&](uint32_t i, uint32_t) { return rows[i]; })) return false;
    uint32_t base = to.recNo() - n + 1;
    for (uint32_t k = 0; k < n; ++k) {
      if (memos[k].empty() && !gone[k]) continue;
      if (!to.goTo(base + k)) return false;
      for (auto& [pos, v] : memos[k])
        if (!v.str().empty() && !to.putField(pos, v)) return false;
      if (gone[k] && !to.deleteRecord()) return false;
    }
    copied += n;
  }
  return to.commit();
}

// --- the raw copy ---------------------------------------------------------------------------

// True when the records can be copied as bytes: the table is not
// encrypted, its fields keep their places and sizes in the new structure
// (only fields added at the end, none widened), no default goes into a memo
// field, and its memos (if any) live in an FPT, which then goes into the
// scratch table whole, so the records' block numbers stay right.
bool rawCopyFits(WorkArea& from, const Plan& p) {
  const DbfTable& t = from.table();
  if (t.encrypted()) return false;
  if (t.memo() && t.memo()->kind() != dbf::MemoKind::Fpt) return false;
  for (const FieldDef& f : p.old)
    if (f.type == 'M' && !t.memo()) return false;
  if (p.now.size() < p.old.size()) return false;
  for (size_t i = 0; i < p.old.size(); ++i) {
    const FieldDef &a = p.old[i], &b = p.now[i];
    if (a.name != b.name || a.type != b.type || a.len != b.len || a.dec != b.dec) return false;
  }
  for (const Def& d : p.defs)
    if (d.hasDefault && d.f.type == 'M') return false;
  return true;
}

// The scratch record's bytes after the old fields: blank, with the
// defaults of the new fields.
std::vector<char> newRecordTemplate(const DbfTable& to, const Plan& p) {
  std::vector<char> rec(to.recordLen(), ' ');
  rec[0] = dbf::kLive;
  for (const dbf::FieldDesc& f : to.fields()) {
    dbf::blank(f, rec.data() + f.offset);
    for (const Def& d : p.defs)
      if (d.f.name == f.name && d.hasDefault && f.type != 'M' && dbf::writableType(f.type))
        dbf::encode(f, d.deflt, rec.data() + f.offset);
  }
  return rec;
}

// Copies every record as its bytes (deleted flag included) with the new
// fields' bytes after them, in runs appended together.
bool copyRawRecords(WorkArea& from, WorkArea& to, const Plan& p, ProgressLine& bar, uint32_t& copied) {
  DbfTable& src = from.table();
  DbfTable& dst = to.table();
  const size_t oldLen = src.recordLen();
  if (dst.recordLen() < oldLen) return false;
  for (size_t i = 0; i < p.old.size(); ++i)
    if (src.fields()[i].offset != dst.fields()[i].offset) return false;
  const std::vector<char> blank = newRecordTemplate(dst, p);
  constexpr uint32_t kRun = 256;
  const uint32_t total = src.count();
  std::vector<char> old(oldLen * kRun);
  copied = 0;
  for (uint32_t first = 1; first <= total; first += kRun) {
    uint32_t n = std::min(kRun, total - first + 1);
    for (uint32_t k = 0; k < n; ++k) {
      if (!src.readRecord(first + k, old.data() + k * oldLen, false, 1)) return false;
      bar.step(copied + k + 1);
    }
    std::function<void(uint32_t, uint32_t, char*)> fill = [&](uint32_t i, uint32_t, char* record) {
      std::memcpy(record, old.data() + size_t(i) * oldLen, oldLen);
    };
    uint32_t at = 0;
    bool lockFailed = false;
    if (!dst.appendRecords(n, blank.data(), &at, &lockFailed, nullptr, 0, nullptr, &fill)) return false;
    dst.locks().unlockRun(at, at + n - 1);  // the append leaves the new records locked
    copied += n;
  }
  return true;
}

// Claims a scratch name in the folder: its table file is made new, so a
// name another program drew at the same moment is never shared.
std::string claimScratch(const std::string& folder) {
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = ARQTMP(Value("TM"), Value(folder));
    plat::OpenResult r = plat::openFile(name + ".DBF", plat::Access::ReadWrite, plat::Share::DenyNone,
                                        plat::Disposition::CreateNew);
    if (!r.ok()) continue;
    plat::closeFile(r.handle);
    return name;
  }
  return "";
}

struct Settings {
  Value path, deleted;
  Settings() : path(rt::setting(rt::Set::Path)), deleted(rt::setting(rt::Set::Deleted)) {}
  ~Settings() {
    rt::set(rt::Set::Path, path);
    rt::set(rt::Set::Deleted, deleted);
  }
};

// Steps 7 to 9: the copy, the checks, the swap, the indexes.
bool change(Plan& p, const std::string& memo, const std::vector<std::string>& indexes, const Value& callback) {
  int n = openAs(p.table, "ARQORIG", false, false);
  if (!n) {
    logLine("Arquivo em uso");
    return false;
  }
  std::string folder = folderOfFile(p.table);
  Journal j;
  j.table = p.table;
  j.memo = memo;
  j.previous = os::DIRFILE(folder, "TMP" + baseName(p.table) + ".DBF");
  j.previousMemo = memo.empty() ? std::string() : withExtension(j.previous, memoExtension(memo));
  for (const std::string& f : indexes) {
    IndexInfo i;
    if (exists(f) && readIndexInfo(plat::resolveCase(f), i)) j.indexes.push_back(i);
  }
  j.scratch = claimScratch(folder);
  bool hasMemo = std::any_of(p.now.begin(), p.now.end(), [](const FieldDef& f) { return f.type == 'M'; });
  j.scratchMemo = hasMemo ? j.scratch + ".FPT" : std::string();
  JournalFile jf;
  if (j.scratch.empty() || !jf.create(journalPath(p.table), j)) {
    closeArea(n);
    if (!j.scratch.empty()) plat::removeFile(j.scratch + ".DBF");
    logLine("Erro ao criar " + journalPath(p.table));
    return false;
  }
  logLine("Criando novo(s) campo(s) em (" + X_TO_C(defsValue(p.added)).string() + ")");
  bool ok = false;
  const bool raw = rawCopyFits(*area(n), p);
  rt::guard([&] { ok = createTable(j.scratch + ".DBF", p.now); }, [](rt::ErrorRecord& e) { layer::logError(e); });
  // The memos go across as the FPT's bytes, before the scratch table opens it.
  // It is read through the table's open memo file, held exclusively.
  if (ok && raw && area(n)->table().memo() && !j.scratchMemo.empty()) {
    int osError = 0;
    rt::guard([&] { ok = area(n)->table().memo()->copyTo(j.scratchMemo, &osError); },
              [&](rt::ErrorRecord& e) {
                layer::logError(e);
                ok = false;
              });
    if (!ok && osError) logLine("Erro ao copiar " + memo + " para " + j.scratchMemo);
  }
  int s = ok ? openAs(j.scratch + ".DBF", "ARQNOVO", false, false) : 0;
  uint32_t copied = 0;
  if (s) {
    logLine("Lendo dados de " + p.table);
    layer::setGlobal("__TOTREG", Value(static_cast<unsigned long long>(p.count)));
    ProgressLine bar(callback, p.shown, p.count);
    rt::guard([&] { ok = raw ? copyRawRecords(*area(n), *area(s), p, bar, copied) : copyRecords(*area(n), *area(s), p, bar, copied); },
              [&](rt::ErrorRecord& e) {
                layer::logError(e);
                ok = false;
              });
    ok = ok && area(s)->table().sync();
    closeArea(s);
  } else {
    ok = false;
  }
  closeArea(n);
  if (!ok || copied < p.count || sizeOf(j.scratch + ".DBF") < sizeOf(p.table)) {
    logLine("Tamanho incompativel " + j.scratch + " x " + p.table);
    rollBack(j);
    jf.remove();
    return false;
  }
  if (EMUSO(p.table)) {
    logLine("Arquivo " + p.table + " em uso");
    rollBack(j);
    jf.remove();
    return false;
  }
  // The journal's and the scratch files' names on disk before any rename
  // counts on them.
  if (int rc = plat::syncFolderOf(p.table)) {
    logLine("Erro " + std::to_string(rc) + " gravando a pasta de " + p.table);
    rollBack(j);
    jf.remove();
    return false;
  }
  if (!jf.phase('S') || !swapFrom(j)) return false;  // the journal stays: the next call goes on
  jf.phase('I');
  rebuildIndexes(j);
  jf.remove();
  return true;
}

std::string clock() {
  plat::LocalTime t = plat::localTime(plat::nowMillis());
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return b;
}

}  // namespace

bool recoverStructureChange(const std::string& tablePathArg) {
  std::string table = tablePathArg;
  std::string jp = journalPath(table);
  if (!plat::fileExists(plat::resolveCase(jp))) return false;
  JournalFile jf;
  Journal j;
  bool whole = false;
  if (jf.take(plat::resolveCase(jp), j, whole) != 0) return false;  // its change is running
  if (!whole) {
    // Killed while writing the journal: nothing else had been made but the
    // claimed (empty) scratch file.
    if (!j.scratch.empty() && exists(j.scratch + ".DBF") && sizeOf(j.scratch + ".DBF") == 0)
      plat::removeFile(plat::resolveCase(j.scratch + ".DBF"));
    logLine(std::string("Alteração de estrutura do "_cp) + table + " interrompida: desfeita", true);
    jf.remove();
    return true;
  }
  if (j.phase == 'C') {
    rollBack(j);
    logLine(std::string("Alteração de estrutura do "_cp) + j.table + " interrompida: desfeita", true);
    jf.remove();
    return true;
  }
  logLine(std::string("Alteração de estrutura do "_cp) + j.table + " interrompida: concluindo", true);
  if (j.phase == 'S') {
    if (!swapFrom(j)) return true;  // the journal stays for the next try
    jf.phase('I');
  }
  rebuildIndexes(j);
  logLine("Concluido as " + clock());
  jf.remove();
  return true;
}

bool CRIACAMPO(const Value& tableArg, const Value& definitions, const Value& progress, const Value& widenArg,
               const Value& driverArg, const Value& existingOnly) {
  KOR_ROUTINE("CRIACAMPO");
  std::string given = tableArg.isText() ? std::string(alltrim(tableArg.str())) : std::string();
  std::string drv = driverArg.isText() && !alltrim(driverArg.str()).empty() ? driverArg.string() : ASSOCIATABELA(given);
  Settings settings;
  if (!isLetoDriver(drv)) rt::set(rt::Set::Path, Value(""));
  rt::set(rt::Set::Deleted, Value::logical(false));
  int selected = currentArea();

  Plan p;
  p.shown = given;
  p.defs = definitionsOf(definitions);
  if (p.defs.empty() || given.empty()) return false;
  std::string name = layer::bareTableName(given);

  // Where the table is: open here (noted and closed), on disk, or missing.
  Value snap;
  std::vector<std::string> indexes;
  int open = areaOf(defaultAlias(name));
  if (open) {
    WorkArea* w = area(open);
    p.table = w->path();
    indexes = layer::indexFiles(*w);
    snap = SAVEAREA(name, true);
    if (area(open)) closeArea(open);
  } else {
    p.table = plat::resolveCase(tablePath(name + ".DBF"));
    std::string own = withExtension(p.table, ".ntx");
    if (exists(own)) indexes.push_back(plat::resolveCase(own));
  }
  auto finish = [&](bool result) {
    if (snap.isArray() && snap.size() > 0) RESTAREA(snap);
    if (area(selected) || selected == 0) selectArea(selected);
    return result;
  };
  recoverStructureChange(p.table);
  if (!plat::fileExists(p.table)) {
    if (existingOnly.log()) return finish(false);
    std::vector<FieldDef> defs;
    for (const Def& d : p.defs) defs.push_back(d.f);
    bool ok = false;
    rt::guard([&] { ok = createTable(name, defs); }, [](rt::ErrorRecord& e) { layer::logError(e); });
    return finish(ok);
  }
  if (!compare(p, widenArg.log())) return finish(!p.old.empty());

  std::string memo = memoOf(p.table);
  std::string head = std::string("Alteração de estrutura do "_cp) + p.table + " de " + std::to_string(sizeOf(p.table) / 1024) + " kb";
  if (!memo.empty()) head += "e " + memo + " de " + std::to_string(sizeOf(memo));
  logLine(head, true);
  if (EMUSO(p.table, true, true, Value(drv))) {
    logLine("Arquivo em uso");
    return finish(false);
  }
  if (isSqlDriver(drv)) return finish(SR_CHANGESTRUCT(defsValue(p.now)));
  bool ok = change(p, memo, indexes, progress);
  if (ok) logLine("Concluido as " + clock());
  return finish(ok);
}

}  // namespace kor::tables
