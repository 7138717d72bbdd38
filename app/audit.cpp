// Field fitting and the change audit of the update run: ACOMODA, the
// audit batch of a group of RICLAS records, the check key and the recognition of
// changes a failed run already recorded.
#include "app/audit.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "errors/activitylog.h"
#include "errors/errorlog.h"
#include "platform/crypto.h"
#include "runtime/runtime.h"
#include "host/identity.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "values/convert.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::app {

namespace {

using tables::WorkArea;

// Whether this station wrote audit records today before this run: only then
// can a failed run have left records to recognise. Read once per run, at the
// first batch, from the table's end backwards while the records are today's
// (one record read on the usual first run of a day).
struct Recognition {
  bool known = false;
  bool needed = false;
};

// The audit's program state, put back at each run's start (startAuditRun,
// also the module's reset), but for the open batch, which its scope ends.
struct AuditState {
  AuditBatch* activeBatch = nullptr;  // the innermost open batch
  uint64_t appendedRecords = 0;       // audit records appended since the run began
  bool missingExNoted = false;        // ERRO.LOG told of a RICLA9 without EX
  Recognition recognition;
  // The machine and the user, asked at the run's first audit record: they
  // do not change during a run.
  std::optional<std::string> terminal, user;
};

AuditState& state() {
  static AuditState s;
  return s;
}

constexpr int kEpochFirst = 1940;

bool dateInWindow(const Value& d) {
  if (!d.isDate() || d.dateTime().empty()) return true;
  int y, m, day;
  ymdFromJulian(d.julian(), y, m, day);
  return y >= kEpochFirst && y < kEpochFirst + 100;
}

// The audit table's area, opened with its index when the run has not done
// so. Returns whether this call opened it.
bool ensureAuditTable() {
  // Open for writing already (the update run opens it first): nothing to do.
  if (int n = tables::areaOf("RICLA9"); n && !tables::area(n)->readOnly()) return false;
  KOR_LINE();
  bool opened = false;
  bool ok = rt::guard([&] { opened = tables::ARQCONS(Value("RICLA9"), Value("RICLA9")); },
                      [&](rt::ErrorRecord& e) { err::GRAVAERROLOG(e); });
  if (!ok) {
    KOR_LINE();
    opened = tables::ARQCONS(Value("RICLA9"), Value("RICLA9"));
  }
  return opened;
}

// Whether the text comparison of the audit calls two texts equal: the new
// text is empty, or not longer than the stored one and a beginning of it.
bool textsEqual(std::string_view stored, std::string_view fresh) {
  if (fresh.empty()) return true;
  return fresh.size() <= stored.size() && stored.substr(0, fresh.size()) == fresh;
}

bool storedEqualsNew(const Value& stored, const Value& fresh, char type) {
  if (type == 'C' || type == 'M') return textsEqual(stored.str(), fresh.str());
  return rt::valuesEqual(stored, fresh, true);
}

std::string upperName(std::string_view s) {
  std::string u(alltrim(s));
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

void putNamed(WorkArea& a, const char* field, const Value& v) {
  int pos = a.fieldPos(field);
  if (pos > 0) a.putField(pos, v);
}

std::string fieldText(WorkArea& a, const char* field) {
  int pos = a.fieldPos(field);
  return pos > 0 ? a.getField(pos).string() : std::string();
}

// The user text of the audit: USUARIO(2) without the machine name and its
// separator, normally the Windows user name.
std::string auditUser() {
  std::string user = startup::USUARIO(2);
  std::string machine = std::string(alltrim(startup::machineName())) + "/";
  for (size_t p; !machine.empty() && (p = user.find(machine)) != std::string::npos;) user.erase(p, machine.size());
  return user;
}

// A field of RICLAS set, or with `mayGather` handed to an open batch, which
// sets it once the audit records are in RICLA9.
void writeField(WorkArea& riclas, int pos, const Value& v, bool mayGather) {
  if (mayGather && state().activeBatch)
    state().activeBatch->put(riclas.number(), riclas.recNo(), pos, v);
  else
    riclas.putField(pos, v);
}

}  // namespace

// An audit record waiting in a batch: its values by field position in the
// audit table (which stays open while the batch is: a batch gathers only
// for an audit table opened before it), and the parts of its check key,
// made when its record number is known.
struct AuditBatch::Pending {
  std::vector<std::pair<int, Value>> values;
  AuditKeyParts key;
  int keyPos = 0;  // CHAVE, 0 when the record is not sealed in its append
};

namespace {

// The fill of an append: each pending record's values and its check key.
std::vector<std::pair<int, Value>> filled(AuditBatch::Pending& p, uint32_t rec) {
  std::vector<std::pair<int, Value>> all = p.values;
  if (p.keyPos) {
    p.key.recno = rec;
    all.emplace_back(p.keyPos, Value(checkKey(p.key)));
  }
  return all;
}

// Appends and seals one audit record. The RICLAS area is current on entry
// and on return. With `mayGather`, an open batch takes it instead.
void appendAudit(WorkArea& riclas, const Value& mode, const std::string& campo, bool withFieldChange,
                 const std::string& antes, const std::string& depois, bool mayGather) {
  KOR_ROUTINE("GRAVAALTERACAONCM");
  std::string ncm = fieldText(riclas, "NCM");
  Value ex;
  if (int pos = riclas.fieldPos("EX")) ex = riclas.getField(pos);
  DateTime now = values::now();

  tables::AreaScope scope(std::string_view("RICLA9"));
  if (!scope.ok()) return;
  WorkArea& audit = *tables::area();

  // The record is appended whole, its check key included, in one write: a
  // run killed at any moment leaves no half-written or unsealed audit
  // record. (Memo fields cannot travel in that write; an audit table whose
  // ANTES and DEPOIS are memos gets them, and the key, right after.)
  AuditBatch::Pending rec;
  auto add = [&](const char* name, const Value& v) {
    if (int pos = audit.fieldPos(name)) rec.values.emplace_back(pos, v);
  };
  // A text as the field stores it: cut or padded to the field's width.
  auto stored = [&](const char* name, std::string text) {
    int pos = audit.fieldPos(name);
    const auto* f = pos ? audit.field(pos) : nullptr;
    if (!f) return std::string();
    if (f->type == 'C') text.resize(f->len, ' ');
    return text;
  };
  auto isMemo = [&](const char* name) {
    int pos = audit.fieldPos(name);
    return pos > 0 && audit.field(pos)->type == 'M';
  };
  const bool memoTexts = withFieldChange && (isMemo("ANTES") || isMemo("DEPOIS"));

  AuditKeyParts& key = rec.key;
  key.data = Value::date(now.julian);
  key.hora = stored("HORA", timeText(now.millis));
  AuditState& st = state();
  if (!st.terminal) st.terminal = startup::machineName();
  if (!st.user) st.user = auditUser();
  key.terminal = stored("TERMINAL", *st.terminal);
  key.usuario = stored("USUARIO", *st.user);
  key.modo = stored("MODO", mode.isText() ? mode.string() : std::string());
  key.ncm = stored("NCM", ncm);
  key.campo = stored("CAMPO", campo);
  add("DATA", key.data);
  add("HORA", Value(key.hora));
  add("TERMINAL", Value(key.terminal));
  add("USUARIO", Value(key.usuario));
  add("MODO", Value(key.modo));
  add("NCM", Value(key.ncm));
  add("TABELA", Value("RICLAS"));
  add("CAMPO", Value(key.campo));
  if (withFieldChange) {
    if (audit.fieldPos("EX") > 0) {
      add("EX", ex);
    } else {
      if (!st.missingExNoted) {
        st.missingExNoted = true;
        err::GRAVALOG("ERRO.LOG", Value("RICLA9 sem o campo EX: registros de auditoria gravados sem EX"));
      }
    }
    if (!memoTexts) {
      key.antes = stored("ANTES", antes);
      key.depois = stored("DEPOIS", depois);
      add("ANTES", Value(key.antes));
      add("DEPOIS", Value(key.depois));
    }
  }
  rec.keyPos = memoTexts ? 0 : audit.fieldPos("CHAVE");
  if (mayGather && st.activeBatch && !memoTexts) {
    st.activeBatch->add(std::move(rec));
    return;
  }
  // An append that another program keeps from its lock waits with the
  // table layer's notice instead of losing the record.
  KOR_LINE();
  if (!tables::ABREREG(Value(), [&](uint32_t n) { return filled(rec, n); })) return;
  ++state().appendedRecords;
  if (memoTexts) {
    putNamed(audit, "ANTES", Value(antes));
    putNamed(audit, "DEPOIS", Value(depois));
    putNamed(audit, "CHAVE", Value(checkKey(auditKeyPartsOfCurrent())));
  }
}

}  // namespace

AuditBatch::AuditBatch()
    : outer_(state().activeBatch), pending_(std::make_unique<std::vector<Pending>>()),
      writes_(std::make_unique<std::vector<FieldWrite>>()) {
  state().activeBatch = this;
}

// Left with records or field values, the batch was abandoned by an error
// on its way out: both are dropped together, so that neither an audit
// without its change nor a change without its audit reaches the files.
AuditBatch::~AuditBatch() { state().activeBatch = outer_; }

void AuditBatch::add(Pending&& record) { pending_->push_back(std::move(record)); }

void AuditBatch::put(int area, uint32_t rec, int pos, const Value& v) { writes_->push_back({area, rec, pos, v}); }

namespace {

// Whether an audit record was written today from this station by this
// user: only such a record can be the one a failed run of this operator
// left. A field changed back by a program that does not audit, and changed
// again by this run, finds an older record or another station's, and gets
// its audit record.
bool sameStationToday(WorkArea& audit, const AuditKeyParts& key) {
  int pos = audit.fieldPos("DATA");
  if (!pos || !key.data.isDate()) return false;
  Value day = audit.getField(pos);
  return day.isDate() && day.julian() == key.data.julian() &&
         alltrim(fieldText(audit, "TERMINAL")) == alltrim(key.terminal) &&
         alltrim(fieldText(audit, "USUARIO")) == alltrim(key.usuario);
}

bool stationWroteToday(WorkArea& audit, const AuditKeyParts& key) {
  int pos = audit.fieldPos("DATA");
  if (!pos || !key.data.isDate()) return false;
  for (uint32_t rec = audit.recCount(); rec > 0; --rec) {
    audit.goTo(rec);
    Value day = audit.getField(pos);
    if (!day.isDate() || day.julian() != key.data.julian()) return false;
    if (sameStationToday(audit, key)) return true;
  }
  return false;
}

// Whether the newest audit record of the code and field, written today from
// this station, says exactly this change: a run that ended (killed, a full disk) after appending the audit
// records of a RICLAS record and before writing the record left it so, and
// the field still holds its old value. The code's records are the end of
// its key range in the audit index (code, date, time), read backwards from
// the newest until each field asked for has been met. `records` may hold
// the records of several codes; those of `ncm` are looked at.
void dropRecorded(WorkArea& audit, std::vector<AuditBatch::Pending>& records, const std::string& ncm) {
  std::map<std::string, const AuditBatch::Pending*> asked;
  for (const auto& r : records)
    if (r.key.ncm == ncm) asked.emplace(std::string(alltrim(r.key.campo)), &r);
  std::set<const AuditBatch::Pending*> recorded;
  if (!audit.seek(Value(ncm), false, true)) return;
  // Record by record (one read each), not through the read-ahead window,
  // which would fetch a block of records per code going backwards.
  tables::Order& order = audit.nav();
  size_t met = 0;
  for (uint32_t rec = audit.recNo(); rec && met < asked.size(); rec = order.prev(rec)) {
    audit.goTo(rec);
    if (fieldText(audit, "NCM") != ncm) break;
    auto it = asked.find(std::string(alltrim(fieldText(audit, "CAMPO"))));
    if (it == asked.end() || !it->second) continue;
    const AuditBatch::Pending& p = *it->second;
    if (sameStationToday(audit, p.key) && alltrim(fieldText(audit, "ANTES")) == alltrim(p.key.antes) &&
        alltrim(fieldText(audit, "DEPOIS")) == alltrim(p.key.depois))
      recorded.insert(&p);
    it->second = nullptr;  // only the newest record of a field counts
    ++met;
  }
  std::erase_if(records, [&](const AuditBatch::Pending& r) { return recorded.count(&r) > 0; });
}

// dropRecorded for each code of the batch, when this station wrote audit
// records earlier today (read once per run).
void dropAllRecorded(WorkArea& audit, std::vector<AuditBatch::Pending>& records) {
  if (audit.controlling() == 0 || records.empty()) return;
  Recognition& r = state().recognition;
  if (!r.known) {
    r.needed = stationWroteToday(audit, records.front().key);
    r.known = true;
  }
  if (!r.needed) return;
  std::vector<std::string> codes;
  for (const auto& p : records)
    if (std::find(codes.begin(), codes.end(), p.key.ncm) == codes.end()) codes.push_back(p.key.ncm);
  for (const std::string& ncm : codes) dropRecorded(audit, records, ncm);
}

}  // namespace

void startAuditRun() {
  // An open batch belongs to the scope that opened it, which closes it.
  AuditBatch* open = state().activeBatch;
  state() = AuditState{};
  state().activeBatch = open;
}

uint64_t auditRecordsAppended() { return state().appendedRecords; }

bool AuditBatch::flush() {
  KOR_ROUTINE("GRAVAALTERACAONCM");
  std::vector<Pending> records;
  records.swap(*pending_);
  std::vector<FieldWrite> writes;
  writes.swap(*writes_);
  if (!records.empty()) {
    tables::AreaScope scope(std::string_view("RICLA9"));
    if (!scope.ok()) return false;
    dropAllRecorded(*tables::area(), records);
    KOR_LINE();
    if (!records.empty() && !tables::ABREREG(Value(), static_cast<uint32_t>(records.size()),
                         [&](uint32_t i, uint32_t n) { return filled(records[i], n); }))
      return false;
    state().appendedRecords += records.size();
  }
  // Record by record, as gathered; each is one its area holds locked, so
  // going to it takes the bytes read under the lock.
  for (const FieldWrite& w : writes) {
    WorkArea* a = tables::area(w.area);
    if (!a) continue;
    if (a->recNo() != w.rec || a->eof()) a->goTo(w.rec);
    a->putField(w.pos, w.value);
  }
  return true;
}

bool excludedFromAudit(std::string_view field) {
  std::string_view list = kExclusionList;
  while (!list.empty()) {
    size_t semi = list.find(';');
    std::string_view name = list.substr(0, semi);
    if (name == field) return true;
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return false;
}

std::string auditText(const Value& v) {
  if (v.isDate() && !dateInWindow(v)) return dateToText(v.dateTime(), "dd/mm/yyyy");
  return X_TO_C(v).string();
}

std::string checkKey(const AuditKeyParts& p) {
  std::string text = dtoc(p.data.dateTime());
  text += alltrim(p.hora);
  text += alltrim(p.terminal);
  text += alltrim(p.usuario);
  text += p.modo;
  text += p.ncm;
  text += alltrim(p.campo);
  text += alltrim(p.antes);
  text += alltrim(p.depois);
  text += "VELTAR";
  text += std::to_string(p.recno);
  return plat::md5Hex(text);
}

AuditKeyParts auditKeyPartsOfCurrent() { return auditKeyPartsOf(*tables::area()); }

AuditKeyParts auditKeyPartsOf(WorkArea& a) { return auditKeyPartsOf(a, AuditFieldPositions(a)); }

AuditFieldPositions::AuditFieldPositions(WorkArea& a)
    : data(a.fieldPos("DATA")), hora(a.fieldPos("HORA")), terminal(a.fieldPos("TERMINAL")),
      usuario(a.fieldPos("USUARIO")), modo(a.fieldPos("MODO")), ncm(a.fieldPos("NCM")), campo(a.fieldPos("CAMPO")),
      antes(a.fieldPos("ANTES")), depois(a.fieldPos("DEPOIS")) {}

AuditKeyParts auditKeyPartsOf(WorkArea& a, const AuditFieldPositions& at) {
  auto text = [&a](int pos) { return pos > 0 ? a.getField(pos).string() : std::string(); };
  AuditKeyParts p;
  if (at.data) p.data = a.getField(at.data);
  p.hora = text(at.hora);
  p.terminal = text(at.terminal);
  p.usuario = text(at.usuario);
  p.modo = text(at.modo);
  p.ncm = text(at.ncm);
  p.campo = text(at.campo);
  p.antes = text(at.antes);
  p.depois = text(at.depois);
  p.recno = a.recNo();
  return p;
}

std::optional<Value> fitSourceValue(char type, const Value& value) {
  switch (type) {
    case 'C': {
      std::string t = value.string();
      for (char& c : t)
        if (c == '\n' || c == '\r') c = ' ';
      return Value(t);
    }
    case 'N': {
      std::string t = value.string();
      if (t.find('.') != std::string::npos && t.find(',') != std::string::npos) {
        std::string s;
        for (char c : t)
          if (c != '.') s += c;
        t = s;
      }
      std::string kept;
      for (char c : t) {
        if (c == ',') c = '.';
        if ((c >= '0' && c <= '9') || c == '.') kept += c;
      }
      return valNumber(kept);
    }
    case 'D':
      return Value::date(ctod(value.str()));
    case 'L':
    case 'M':
      return value;
    default:
      return std::nullopt;
  }
}

FieldComparison compareField(const tables::dbf::FieldDesc& desc, const Value& stored, const Value& value) {
  const char type = desc.type;
  FieldComparison c;
  // The new value as it will be stored, and its text.
  if ((type == 'D' && value.isDate()) || (type == 'L' && value.isLogical())) {
    // Never through the two-digit year, nor through "Verdadeiro", which
    // reads back as false.
    c.fresh = value;
  } else {
    std::string letter(1, type);
    c.fresh = CTOX(X_TO_C(value), Value(letter));
  }
  if (type == 'N' && c.fresh.isNumber()) c.fresh = Value::number(roundHalfAway(c.fresh.num(), desc.dec), desc.dec);
  c.differs = !storedEqualsNew(stored, c.fresh, type);
  c.before = auditText(stored);
  c.after = type == 'N' || type == 'D' ? auditText(c.fresh) : X_TO_C(value).string();
  return c;
}

void ACOMODA(const std::string& field, const Value& value) {
  KOR_ROUTINE("ACOMODA");
  WorkArea* a = tables::area();
  if (!a) return;
  int pos = a->fieldPos(field);
  if (pos == 0) return;
  const auto* desc = a->field(pos);
  if (!desc) return;
  char type = desc->type;
  switch (type) {
    case 'C':
    case 'N':
    case 'D':
      if (!value.isText()) {
        KOR_LINE();
        rt::ErrorRecord e = rt::makeError(rt::kErrArg, "BASE", 1102, "ACOMODA");
        e.args = {Value(field), value};
        rt::raise(e);
        return;
      }
      break;
    default:
      break;
  }
  std::optional<Value> fitted = fitSourceValue(type, value);
  if (!fitted) return;  // a type that cannot be told
  Value map = Value::hash();
  map.set(Value(field), *fitted);
  GRAVAALTERACAONCM(map, Value("6"), false, false);
}

void GRAVAALTERACAONCM(const Value& fields, const Value& mode, bool inclusion, bool deletion) {
  KOR_ROUTINE("GRAVAALTERACAONCM");
  int riclasArea = tables::currentArea();
  bool auditWasOpen = tables::areaOf("RICLA9") != 0;
  ensureAuditTable();
  tables::selectArea(riclasArea);
  WorkArea* riclas = tables::area();
  if (!riclas || !fields.isHash()) return;

  int count = 0;
  std::string ncm = fieldText(*riclas, "NCM");
  for (auto& [key, value] : fields.hashRep()->pairs) {
    if (value.isNil()) continue;
    if (alltrim(ncm).empty() && !inclusion) continue;
    std::string name = upperName(key.str());
    int pos = riclas->fieldPos(name);
    if (pos == 0) continue;
    const auto* desc = riclas->field(pos);
    const char type = desc->type;
    Value stored = riclas->getField(pos);
    const FieldComparison cmp = compareField(*desc, stored, value);
    const Value& fresh = cmp.fresh;
    if (cmp.differs && !excludedFromAudit(name) && (!inclusion || count == 0)) {
      ++count;
      std::string campo = inclusion ? "INCLUSAO" : deletion ? "DELETADO" : name;
      bool fieldChange = !inclusion && !deletion;
      appendAudit(*riclas, mode, campo, fieldChange, fieldChange ? cmp.before : "", fieldChange ? cmp.after : "",
                  auditWasOpen);
      tables::selectArea(riclasArea);
    }
    // A memo already holding exactly this text is left alone while a batch
    // gathers: set after the batch's append, it would cost a read of the
    // memo only to find the text the same.
    const bool sameMemo = type == 'M' && stored.isText() && fresh.isText() && stored.str() == fresh.str();
    if (!deletion && !(sameMemo && auditWasOpen && state().activeBatch)) writeField(*riclas, pos, fresh, auditWasOpen);
  }
  if (!deletion)
    if (int pos = riclas->fieldPos("ATUALIZADO")) writeField(*riclas, pos, Value(dtoc(values::now())), auditWasOpen);
  if (!auditWasOpen) {
    if (int a = tables::areaOf("RICLA9")) tables::closeArea(a);
    tables::selectArea(riclasArea);
  }
}

void declareRoutines(rt::RoutineTable& t) {
  t.add("ACOMODA", [](Args& a) {
    ACOMODA(a[0].string(), a[1]);
    return Value();
  }, rt::kEffects);
  t.add("GRAVAALTERACAONCM", [](Args& a) {
    GRAVAALTERACAONCM(a[0], a[1], a[2].log(), a[3].log());
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::app
