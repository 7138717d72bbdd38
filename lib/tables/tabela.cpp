// The table object: class tTabela (ABRETABELA, TTABELA():New), its methods
// and its handler of unknown messages (fields read and written as if they
// were the object's own properties), and DBORDSCOPE.
//
// The object notes what it found when it was made (whether the table was
// open, the selected area, the controlling order, the record, both scopes,
// LNOVOARQ) and Close gives all of it back; the object's end runs Close
// when the program did not. The temporary orders of CriaIndiceTemp are
// detached and their files deleted at Close: they are the object's own and
// would otherwise pile up in the folder.
#include <algorithm>

#include "console/alert.h"
#include "expr/expr.h"
#include "platform/crypto.h"
#include "platform/platform.h"
#include "runtime/compare.h"
#include "runtime/runtime.h"
#include "tables/engine/indexes.h"
#include "tables/layer.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

struct TabelaRep : ObjectRep {
  int areaAnt = 0;  // the hidden field nAreaAnt
  bool closed = true;
  ~TabelaRep() override;
};
void closeRep(TabelaRep& r);

TabelaRep* rep(const Value& v) {
  ObjectRep* o = v.objectRep();
  return o ? dynamic_cast<TabelaRep*>(o) : nullptr;
}

Value& fieldOf(Value& self, std::string_view name) {
  static Value none;
  Value* f = self.objectRep() ? self.objectRep()->field(name) : nullptr;
  return f ? *f : none;
}

std::string aliasOf(Value& self) { return fieldOf(self, "CALIAS").string(); }

// The table's area, or nullptr when it is not open any more.
WorkArea* tableArea(Value& self) {
  int n = areaOf(aliasOf(self));
  return n ? area(n) : nullptr;
}

Value pair(const Value& a, const Value& b) { return Value::array({a, b}); }

Value scopesOf(WorkArea& w) {
  Order* o = w.order(w.controlling());
  return o ? pair(o->scope(0), o->scope(1)) : pair(Value(), Value());
}

void setScopes(WorkArea& w, const Value& top, const Value& bottom) {
  if (Order* o = w.order(w.controlling())) {
    o->setScope(0, top);
    o->setScope(1, bottom);
  }
}

// --- the methods ---------------------------------------------------------------------------

Value init(Value& s, Args& a) {
  // Init takes (table, indexes, mode, order, area, alias, driver) and passes all of them except
  // the order on to ARQCONS. Before that call it notes LNOVOARQ and the current area, because
  // ARQCONS leaves the table's area selected.
  TabelaRep* r = rep(s);
  fieldOf(s, "LNOVOARQBKP") = rt::getVar("LNOVOARQ");
  r->areaAnt = currentArea();
  bool opened = ARQCONS(a[0], a[1], a[2], Value(), a[4], a[5], a[6]);
  // ARQCONS is true only when this call opened the table, so LESTAVAABERTO ends up true for a
  // table that was open already. Close then leaves such a table open.
  fieldOf(s, "LESTAVAABERTO") = Value::logical(!opened);
  WorkArea* w = area();
  // With no current area, init returns early and `closed` stays true. The object then has an empty
  // alias, its methods find no area, and Close gives nothing back.
  if (!w) return s;
  r->closed = false;
  fieldOf(s, "CALIAS") = Value(w->alias());
  // A record number of 0 stands for end of file. closeRep turns it back into end of file by going
  // to the bottom and skipping one past it.
  fieldOf(s, "NRECANT") = Value(static_cast<unsigned long long>(w->eof() ? 0 : w->recNo()));
  fieldOf(s, "NINDEXANT") = Value(w->controlling());
  fieldOf(s, "AORDSCOPE") = scopesOf(*w);
  // The scopes cleared here belong to the order that was controlling when the table was found.
  // They were saved in AORDSCOPE first, so Close can put them back.
  setScopes(*w, Value(), Value());
  // The order asked for is focused only after those scopes were cleared.
  if (!a[3].isNil()) setOrderFocus(*w, a[3]);
  return s;
}

Value fieldGet(Value& s, Args& a) {
  // AreaScope makes the table's area current for this block. When the alias names no open area,
  // the result is nil.
  AreaScope in(aliasOf(s));
  if (!in.ok()) return Value();
  // Without a map argument, the whole current record comes back as a map. With a map, each key's
  // value is replaced by FIELDX(key) and that same map is returned.
  if (!a[0].isHash()) return FIELDTOHASH();
  Value map = a[0];
  for (auto& [key, value] : map.hashRep()->pairs) value = FIELDX(key);
  return map;
}

// A number must lie in 1..fieldCount, otherwise the result is 0. A text is trimmed and upper-cased
// before lookup, so " nome " finds NOME. Any other type gives 0.
int positionOf(WorkArea& w, const Value& field) {
  if (field.isNumber()) {
    int n = static_cast<int>(field.integer());
    return n >= 1 && n <= w.fieldCount() ? n : 0;
  }
  return field.isText() ? w.fieldPos(upper(alltrim(field.str()))) : 0;
}

Value fieldType(Value& s, Args& a) {
  WorkArea* w = tableArea(s);
  int pos = w ? positionOf(*w, a[0]) : 0;
  return pos ? Value(std::string(1, w->field(pos)->type)) : Value();
}

Value fieldPos(Value& s, Args& a) {
  WorkArea* w = tableArea(s);
  return Value(w ? positionOf(*w, a[0]) : 0);
}

// With the flag: the count of decimals of the standard text form of the
// field's current value (the flag asks how the value is written, not how
// wide the field is).
Value fieldLen(Value& s, Args& a) {
  WorkArea* w = tableArea(s);
  int pos = w ? positionOf(*w, a[0]) : 0;
  if (!pos) return Value(0);
  // Without the flag, the result is the field's declared width. With the flag, the value is
  // written by numberText and the digits after its dot are counted. For example, if the value is
  // written "12.50", the size is 5, the dot is at 2, and the result is 5-2-1 = 2.
  if (!a[1].log()) return Value(static_cast<int>(w->field(pos)->len));
  Value v = w->getField(pos);
  if (!v.isNumber()) return Value(0);
  std::string t = numberText(v.num(), v.decimals());
  size_t dot = t.find('.');
  return Value(dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1));
}

Value found(Value& s, Args&) {
  WorkArea* w = tableArea(s);
  return Value::logical(w && w->found());
}

// Seek takes (key, result, flag, flag, order). The third and fourth arguments go straight to
// WorkArea::seek.
Value seek(Value& s, Args& a) {
  Value result;
  {
    AreaScope in(aliasOf(s));
    if (!in.ok()) return Value();
    WorkArea* w = area();
    int before = w->controlling();
    // The switch is undone only when setOrderFocus reported success. The noted order is restored
    // before any result is read, while the record found stays current.
    bool other = !a[4].isNil() && setOrderFocus(*w, a[4]);
    w->seek(a[0], a[2].log(), a[3].log());
    if (other) w->setControlling(before);
    // A map argument gets each key's field value from the record found. A text is evaluated as an
    // expression inside the table's area. Otherwise the object itself is returned.
    if (a[1].isHash()) {
      Value map = a[1];
      for (auto& [key, value] : map.hashRep()->pairs) value = FIELDX(key);
      return map;
    }
    if (a[1].isText()) return expr::evalText(a[1].str());
  }
  // A callback runs in whatever area the caller has current.
  if (a[1].isBlock()) return evalBlock(a[1]);
  return s;
}

// Works on the table's area without selecting it. Only a text pattern triggers the search.
Value ordWildSeek(Value& s, Args& a) {
  WorkArea* w = tableArea(s);
  if (w && a[0].isText()) wildSeek(*w, a[0].str(), a[1].log(), a[2].log());
  return s;
}

// Lista(value, while, scope or key, for, backwards, unique).
Value lista(Value& s, Args& a) {
  Value out = Value::array();
  AreaScope in(aliasOf(s));
  if (!in.ok()) return out;
  WorkArea* w = area();
  // A text first argument names a field that is read on each record. Any other first argument is
  // evaluated as a block on each record.
  int valuePos = a[0].isText() ? w->fieldPos(upper(alltrim(a[0].str()))) : 0;
  bool backwards = a[4].log(), unique = a[5].log();
  Value scopes = scopesOf(*w);
  uint32_t rec = w->recNo();
  bool atEof = w->eof();
  // A {top, bottom} pair sets the scopes for the listing and starts from the top, or from the
  // bottom when going backwards. Any other non-nil value is a key to seek. Nil starts from the
  // current record.
  if (a[2].isArray() && a[2].size() >= 2) {
    setScopes(*w, a[2].at(0), a[2].at(1));
    backwards ? w->goBottom() : w->goTop();
  } else if (!a[2].isNil()) {
    w->seek(a[2], false, backwards);
  }
  // A nil condition counts as satisfied. The while block ends the walk, while the for block only
  // skips records.
  auto holds = [](const Value& cb) { return cb.isNil() || evalBlock(cb).log(); };
  auto add = [&]() {
    if (!holds(a[3])) return;
    Value v = valuePos ? w->getField(valuePos) : evalBlock(a[0]);
    // Uniqueness uses an exact comparison (the `true` flag) against every value collected so far,
    // so the cost grows with the square of the list's length.
    if (unique && std::any_of(out.items().begin(), out.items().end(), [&](const Value& x) { return rt::valuesEqual(x, v, true); })) return;
    out.push(v);
  };
  if (!backwards) {
    while (!w->eof() && holds(a[1])) {
      add();
      w->skip(1);
    }
  } else {
    // Going backwards also stops at end of file, where a seek that found nothing can leave the
    // area.
    while (!w->bof() && !w->eof() && holds(a[1])) {
      add();
      w->skip(-1);
    }
  }
  // The caller's scopes and record come back after the walk. End of file is rebuilt by going to
  // the bottom and one past it, rather than by going to a record number.
  setScopes(*w, scopes.at(0), scopes.at(1));
  if (atEof) {
    w->goBottom();
    w->skip(1);
  } else {
    w->goTo(rec);
  }
  return out;
}

Value estrutura(Value& s, Args&) {
  WorkArea* w = tableArea(s);
  return w ? structureOf(*w) : Value::array();
}

// Takes an array of {file, key} pairs. The area's order list is emptied first, so only the orders
// created here stay attached. Malformed entries are skipped.
Value criaIndice(Value& s, Args& a) {
  WorkArea* w = tableArea(s);
  if (!w || !a[0].isArray()) return s;
  AreaScope in(w->number());
  orderListClear(*w);
  for (const Value& e : a[0].items()) {
    if (!e.isArray() || e.size() < 2 || !e.at(0).isText() || !e.at(1).isText()) continue;
    IndexSpec spec;
    spec.file = e.at(0).string();
    spec.key = e.at(1).string();
    orderCreate(*w, spec, true);
  }
  // The first order becomes controlling whenever the area holds any order afterwards.
  if (w->orderCount() > 0) w->setControlling(1);
  return s;
}

Value criaIndiceTemp(Value& s, Args& a) {
  WorkArea* w = tableArea(s);
  if (!w) return s;
  AreaScope in(w->number());
  Value& names = fieldOf(s, "AINDICETEMP");
  if (!names.isArray()) names = Value::array();
  // Accepts one key or an array of keys; keys that are not text are skipped.
  std::vector<Value> keys = a[0].isArray() ? a[0].items() : std::vector<Value>{a[0]};
  for (const Value& k : keys) {
    if (!k.isText()) continue;
    // The file name is "TMP" plus the MD5 hex digest of the alias followed by the key. The same
    // key on the same alias therefore gives the same file name.
    std::string name = "TMP" + plat::md5Hex(w->alias() + k.string());
    IndexSpec spec;
    spec.file = name;
    spec.key = k.string();
    // Only orders actually created are noted in AINDICETEMP. closeRep detaches and deletes those
    // files.
    if (orderCreate(*w, spec, true)) names.push(Value(name));
  }
  return s;
}

// Gives the table back as the object found it (Close and the object's end).
void closeRep(TabelaRep& r) {
  if (r.closed) return;
  // `closed` is set before any work, so Close followed by the object's end runs this only once. A
  // failure partway through is not retried.
  r.closed = true;
  auto field = [&r](std::string_view n) -> Value {
    Value* f = r.field(n);
    return f ? *f : Value();
  };
  // The area is found again by alias. If the table was closed in the meantime, the area steps are
  // skipped, but LNOVOARQ and the previous area are still restored.
  int n = areaOf(field("CALIAS").string());
  if (WorkArea* w = n ? area(n) : nullptr) {
    // The temporary orders go first: the order numbers noted count without them.
    std::vector<std::string> files;
    for (const Value& t : field("AINDICETEMP").items()) files.push_back(indexPath(t.string()));
    // The order list is rebuilt from the layer's attached files minus the temporary ones. Only
    // then are the temporary files deleted from disk.
    if (!files.empty()) {
      std::vector<std::string> keep;
      for (const std::string& f : layer::indexFiles(*w))
        if (std::find(files.begin(), files.end(), f) == files.end()) keep.push_back(f);
      orderListClear(*w);
      for (const std::string& f : keep) orderListAdd(*w, f);
      for (const std::string& f : files) plat::removeFile(f);
    }
    w->setControlling(static_cast<int>(field("NINDEXANT").integer()));
    Value sc = field("AORDSCOPE");
    if (sc.isArray() && sc.size() >= 2) setScopes(*w, sc.at(0), sc.at(1));
    long long rec = field("NRECANT").integer();
    if (rec > 0) {
      w->goTo(static_cast<uint32_t>(rec));
    } else {
      w->goBottom();
      w->skip(1);
    }
    // A false LESTAVAABERTO means this object opened the table, so its area is closed here.
    if (!field("LESTAVAABERTO").log()) closeArea(n);
  }
  Value was = field("LNOVOARQBKP");
  // The backed-up LNOVOARQ is written back when it was non-nil or when the variable exists now. A
  // nil backup with no variable present leaves the variable absent.
  if (!was.isNil() || rt::varExists("LNOVOARQ")) layer::setGlobal("LNOVOARQ", was);
  // An area number of 0 means no area was current before init, and none is reselected.
  if (r.areaAnt > 0) selectArea(r.areaAnt);
}

Value closeMethod(Value& s, Args&) {
  if (TabelaRep* r = rep(s)) closeRep(*r);
  return s;
}

// A non-map argument reads one field through FIELDX. A map is written: with a true second argument
// into a newly appended record (ABREREG), otherwise into the current record locked with BLOQREG.
Value getPut(Value& s, Args& a) {
  AreaScope in(aliasOf(s));
  if (!in.ok()) return Value();
  if (!a[0].isHash()) return FIELDX(a[0]);
  if (a[1].log()) {
    // When the append or the lock fails, nothing is written and the object is returned.
    if (!ABREREG()) return s;
  } else if (!BLOQREG()) {
    return s;
  }
  HASHTOFIELD(a[0]);
  WorkArea* w = area();
  // Releases the lock just taken, unless the area stands at end of file.
  if (w && !w->eof()) w->unlock(w->recNo());
  return s;
}

// Messages the class does not know: routines of that name, else fields.
Value unknown(Value& s, std::string_view message, Args& a) {
  // A leading underscore marks an assignment. For example, "_NOME" with "X" becomes the field
  // NOME, a one-entry map {NOME: "X"}, and a getPut that locks, writes and unlocks the current
  // record; the assigned value is returned.
  bool assign = !message.empty() && message[0] == '_';
  std::string field = upper(assign ? message.substr(1) : message);
  WorkArea* w = tableArea(s);
  int pos = w ? w->fieldPos(field) : 0;
  std::string alias = aliasOf(s);
  // A routine that shares its name with a field of the table shows an alert and ends the program
  // with code 1. A routine alone is called inside the table's area with the first argument.
  if (rt::routineExists(field)) {
    if (pos) {
      con::alert(std::string("Verificar erro de ambigudade;classe tTabela; ") + alias + "->" + field + ";funcao " +
                 field + "()");
      rt::exitProgram(1);
    }
    AreaScope in(alias);
    return rt::callRoutine(field, Args{a[0]});
  }
  // A name that is neither a routine nor a field shows an alert and yields nil.
  if (!pos) {
    con::alert(std::string("Erro na classe tTabela!;Objeto: \"") + field +
               std::string("\" não é um metodo, propriedade ou campo da tabela \""_cp) + alias + "\"");
    return Value();
  }
  if (!assign) {
    AreaScope in(alias);
    return w->getField(pos);
  }
  Value map = Value::hash();
  map.set(Value(field), a[0]);
  Args put{map};
  getPut(s, put);
  return a[0];
}

// Every field starts at its default, and `closed` stays true until init finds an area.
Value newObject() {
  auto* r = new TabelaRep();
  r->cls = tabelaClass();
  r->fields = {
      {"LESTAVAABERTO", Value::logical(false)}, {"CALIAS", Value("")},        {"NRECANT", Value(0)},
      {"NINDEXANT", Value(0)},                  {"AORDSCOPE", Value::array()}, {"LNOVOARQBKP", Value()},
      {"AINDICETEMP", Value::array()},
  };
  return Value::fromRep(VType::Object, r);
}

TabelaRep::~TabelaRep() {
  if (closed) return;
  // The object's end gives the table back as Close would; a failure then
  // has no caller to go to and is logged.
  rt::guard([this] { closeRep(*this); }, [](rt::ErrorRecord& e) { layer::logError(e); });
}

}  // namespace

std::shared_ptr<const ClassDef> tabelaClass() {
  // The class is built once, on first call, by a static local initializer. INIT and NEW both run
  // init.
  static std::shared_ptr<const ClassDef> cls = [] {
    auto c = std::make_shared<ClassDef>();
    c->name = "TTABELA";
    c->methods = {
        {"INIT", init},         {"NEW", init},
        {"FIELDGET", fieldGet}, {"FIELDTYPE", fieldType},
        {"FIELDPOS", fieldPos}, {"FIELDLEN", fieldLen},
        {"FOUND", found},       {"SEEK", seek},
        {"ORDWILDSEEK", ordWildSeek}, {"LISTA", lista},
        {"ESTRUTURA", estrutura},     {"CRIAINDICE", criaIndice},
        {"CRIAINDICETEMP", criaIndiceTemp}, {"CLOSE", closeMethod},
        {"GETPUT", getPut},
    };
    c->onUnknown = unknown;
    return std::shared_ptr<const ClassDef>(std::move(c));
  }();
  return cls;
}

// The message is upper-cased before lookup. Known methods run first; anything else goes to the
// unknown-message hook. A value with no object gives nil.
Value sendMessage(Value& object, std::string_view message, Args args) {
  ObjectRep* o = object.objectRep();
  if (!o) return Value();
  std::string m = upper(message);
  if (const ClassDef::Method* f = o->cls->method(m)) return (*f)(object, args);
  if (o->cls->onUnknown) return o->cls->onUnknown(object, m, args);
  return Value();
}

Value ABRETABELA(const Value& table, const Value& indexes, const Value& mode, const Value& order, const Value& areaArg,
                 const Value& alias, const Value& driver) {
  KOR_ROUTINE("ABRETABELA");
  Value o = newObject();
  Args a{table, indexes, mode, order, areaArg, alias, driver};
  init(o, a);
  return o;
}

// Works on the current area. A single value is used as both top and bottom, so "A" scopes the
// order to keys equal to "A".
Value DBORDSCOPE(const Value& scope) {
  KOR_ROUTINE("DBORDSCOPE");
  WorkArea* w = area();
  if (!w) return pair(Value(), Value());
  Value before = scopesOf(*w);
  // Clearing returns {nil, nil}, not the scopes that were set before.
  if (scope.isNil()) {
    setScopes(*w, Value(), Value());
    return pair(Value(), Value());
  }
  if (scope.isArray() && scope.size() >= 2)
    setScopes(*w, scope.at(0), scope.at(1));
  else
    setScopes(*w, scope, scope);
  return before;
}

// Each method is also registered as a routine named TTABELA_<method>. The object comes as the
// first argument and the rest are shifted down by one.
void declareTabelaRoutines(rt::RoutineTable& t) {
  t.add("ABRETABELA", [](Args& a) { return ABRETABELA(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); }, rt::kEffects);
  t.add("TTABELA", [](Args&) { return newObject(); }, rt::kEffects);
  t.add("DBORDSCOPE", [](Args& a) { return DBORDSCOPE(a[0]); }, rt::kEffects);
  for (const auto& [name, m] : tabelaClass()->methods) {
    auto method = m;
    t.add("TTABELA_" + name, [method](Args& a) {
      Value s = a[0];
      Args rest(std::vector<Value>(a.raw().begin() + std::min<size_t>(1, a.raw().size()), a.raw().end()));
      return method(s, rest);
    }, rt::kEffects);
  }
  // The unknown-message routine takes the object, then the message name, then the message's
  // arguments, which are shifted down by two. The name is passed on without upper-casing.
  t.add("TTABELA_MSGNOTFOUND", [](Args& a) {
    Value s = a[0];
    Args rest(std::vector<Value>(a.raw().begin() + std::min<size_t>(2, a.raw().size()), a.raw().end()));
    return unknown(s, a[1].isText() ? a[1].str() : std::string_view(), rest);
  }, rt::kEffects);
}

}  // namespace kor::tables
