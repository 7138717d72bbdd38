// The table layer's routines by name, for expressions, menus and bindings.
#include "tables/appkeys.h"
#include "console/progress.h"
#include "runtime/runtime.h"
#include "tables/collect.h"
#include "tables/dbedit.h"
#include "tables/engine.h"
#include "tables/layer.h"
#include "tables/maintenance.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"

namespace kor::tables {

namespace {

// Wraps a C++ bool as a logical value, the result kind most routines below give back.
Value L(bool b) { return Value::logical(b); }
// Any argument that is not text becomes an empty string, so the routines given S(...) never see a
// number or a date as a name.
std::string S(const Value& v) { return v.isText() ? v.string() : std::string(); }

// How the progress bars follow a table when they are given no counts.
void installTableProbe() {
  // The controlling order of the area an alias names, or null when area() finds no area; the
  // lambdas below that capture it share this one lookup.
  auto orderOf = [](const std::string& alias) -> Order* {
    WorkArea* w = area(areaOf(alias));
    return w ? w->order(w->controlling()) : nullptr;
  };
  con::TableProbe p;
  // The alias of the current area, or an empty string when there is none, so a bar can tell which
  // table it is following.
  p.currentAlias = [] {
    WorkArea* w = area();
    return w ? w->alias() : std::string();
  };
  p.orderName = [orderOf](const std::string& alias) {
    Order* o = orderOf(alias);
    return o ? o->name() : std::string();
  };
  // This is the current record's position in the controlling order. It is 0 when there is no order
  // or area, and also at end of file, so keyNo is only asked about a real record.
  p.keyPosition = [orderOf](const std::string& alias) {
    Order* o = orderOf(alias);
    WorkArea* w = area(areaOf(alias));
    return o && w && !w->eof() ? static_cast<double>(o->keyNo(w->recNo())) : 0.0;
  };
  // Like keyPosition, this count and the record counts below fall back to 0 when the alias has no
  // area (or no order).
  p.keyCount = [orderOf](const std::string& alias) {
    Order* o = orderOf(alias);
    return o ? static_cast<double>(o->keyCount()) : 0.0;
  };
  p.recNo = [](const std::string& alias) {
    WorkArea* w = area(areaOf(alias));
    return w ? static_cast<double>(w->recNo()) : 0.0;
  };
  p.recCount = [](const std::string& alias) {
    WorkArea* w = area(areaOf(alias));
    return w ? static_cast<double>(w->recCount()) : 0.0;
  };
  // The probe is handed over by move. The module lists this function under "console.tableProbe",
  // so the console gets it through that hook.
  con::setTableProbe(std::move(p));
}

// Registers the table layer's own routines. Each lambda unpacks Args by position and wraps the C++
// result: L for a bool, Value(...) for other results, and an empty Value for routines that give
// none.
void declareTableLayerRoutines(rt::RoutineTable& t) {
  // opening and closing
  t.add("ABREARQ", [](Args& a) { return Value(ABREARQ(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])); }, rt::kEffects);
  t.add("ARQCONS", [](Args& a) { return L(ARQCONS(a[0], a[1], a[2], a[3], a[4], a[5], a[6])); }, rt::kEffects);
  t.add("FECHATABELA", [](Args& a) {
    FECHATABELA(a[0]);
    return Value();
  }, rt::kEffects);
  t.add("ASSOCIATABELA", [](Args& a) { return Value(ASSOCIATABELA(S(a[0]))); }, rt::kEffects);
  t.add("EXISTETABELA", [](Args& a) { return L(EXISTETABELA(S(a[0]), a[1].log(), a[2])); }, rt::kEffects);
  t.add("EXISTEINDICE", [](Args& a) { return L(EXISTEINDICE(S(a[0]), a[1].log(), a[2])); }, rt::kEffects);
  t.add("EXTENSAOINDICE", [](Args& a) { return Value(EXTENSAOINDICE(S(a[0]), a[1])); }, rt::kPure);
  t.add("DBPATH", [](Args& a) { return Value(DBPATH(a[0])); }, rt::kPure);
  t.add("DATABASEINFO", [](Args&) { return Value(DATABASEINFO()); }, rt::kPure);
  t.add("DBREFRESH", [](Args&) { return L(DBREFRESH()); }, rt::kEffects);
  t.add("EXISTETABELALETO", [](Args& a) -> Value { EXISTETABELALETO(S(a[0])); }, rt::kEffects);

  // database-server entry points
  t.add("SR_FILE", [](Args& a) { return L(SR_FILE(S(a[0]))); }, rt::kEffects);
  t.add("SR_EXISTTABLE", [](Args& a) { return L(SR_EXISTTABLE(S(a[0]))); }, rt::kEffects);
  t.add("SR_EXISTINDEX", [](Args& a) { return L(SR_EXISTINDEX(S(a[0]))); }, rt::kEffects);
  t.add("SR_DROPTABLE", [](Args& a) {
    SR_DROPTABLE(S(a[0]));
    return Value();
  }, rt::kEffects);
  t.add("SR_DROPINDEX", [](Args& a) {
    SR_DROPINDEX(S(a[0]));
    return Value();
  }, rt::kEffects);
  t.add("SR_ADDCONNECTION", [](Args& a) { return Value(SR_ADDCONNECTION(a[0], a[1])); }, rt::kEffects);
  // These five names are accepted but do nothing: each returns an empty Value and calls no C++
  // entry point.
  for (const char* name : {"SR_END", "SR_DETECTDBFROMDSN", "SQLRDD", "SR_FIREBIRD", "SR_SETFILTER"})
    t.add(name, [](Args&) { return Value(); }, rt::kEffects);
  t.add("SR_SETRDDTEMP", [](Args& a) { return Value(SR_SETRDDTEMP(a[0])); }, rt::kEffects);
  t.add("SR_CHANGESTRUCT", [](Args& a) { return L(SR_CHANGESTRUCT(a[0])); }, rt::kEffects);
  t.add("SR_SETFASTOPEN", [](Args& a) { return L(SR_SETFASTOPEN(a[0])); }, rt::kEffects);
  t.add("ISSQLWORKAREA", [](Args& a) { return L(ISSQLWORKAREA(a[0])); }, rt::kPure);
  t.add("SR_STARTLOG", [](Args& a) { return L(SR_STARTLOG(a[0])); }, rt::kEffects);
  t.add("SR_ALLINCACHE", [](Args& a) { return L(SR_ALLINCACHE(a[0])); }, rt::kPure);
  t.add("SR_VERSION", [](Args&) { return Value(SR_VERSION()); }, rt::kPure);

  // record locking
  t.add("BLOQREG", [](Args&) { return L(BLOQREG()); }, rt::kEffects);
  t.add("BLOQREGEX", [](Args&) { return L(BLOQREGEX()); }, rt::kEffects);
  t.add("ABREREG", [](Args& a) { return L(ABREREG(a[0])); }, rt::kEffects);

  // record and field helpers
  t.add("FIELDX", [](Args& a) { return FIELDX(a[0], a[1], a[2], a[3]); }, rt::kEffects);
  t.add("FIELDTOHASH", [](Args&) { return FIELDTOHASH(); }, rt::kPure);
  t.add("HASHTOFIELD", [](Args& a) {
    HASHTOFIELD(a[0]);
    return Value();
  }, rt::kEffects);
  t.add("MOVECAMPOS", [](Args& a) {
    Value list = a[0];
    // MOVECAMPOS works on a copy of argument 0 and may change it. set(0, list) puts that copy back
    // into argument 0, and the count MOVECAMPOS returns is the routine's result.
    int n = MOVECAMPOS(list);
    a.set(0, list);
    return Value(n);
  }, rt::kEffects);
  t.add("TAMANHOCAMPO", [](Args& a) { return Value(TAMANHOCAMPO(S(a[0]))); }, rt::kEffects);
  t.add("ACREATESTRUCT", [](Args& a) { return ACREATESTRUCT(a[0], S(a[1])); }, rt::kEffects);
  t.add("DBCV", [](Args& a) { return DBCV(S(a[0])); }, rt::kEffects);
  t.add("SAVEAREA", [](Args& a) { return SAVEAREA(S(a[0]), a[1].log(), a[2]); }, rt::kEffects);
  t.add("RESTAREA", [](Args& a) {
    RESTAREA(a[0]);
    return Value();
  }, rt::kEffects);
  t.add("DUPLREG", [](Args& a) {
    DUPLREG(a[0], a[1], a[2]);
    return Value();
  }, rt::kEffects);
  t.add("EMUSO", [](Args& a) { return L(EMUSO(S(a[0]), a[1].log(), a[2].log(), a[3])); }, rt::kEffects);
  t.add("_EMUSO", [](Args& a) { return L(_EMUSO(S(a[0]))); }, rt::kEffects);

  // index rebuild and scratch tables
  t.add("GERAINDEX", [](Args& a) {
    // The table name goes through S, so a first argument that is not text reaches GERAINDEX as an
    // empty name. The index list and the driver are passed on unchanged.
    GERAINDEX(S(a[0]), a[1], a[2]);
    return Value();
  }, rt::kEffects);
  t.add("DBCREATETEMP", [](Args& a) { return Value(DBCREATETEMP(a[0], a[1], a[2], a[3], a[4], a[5])); }, rt::kEffects);
  t.add("NOMEARQTEMP", [](Args& a) { return Value(NOMEARQTEMP(a[0], a[1])); }, rt::kEffects);
  t.add("ARQTMP", [](Args& a) { return Value(ARQTMP(a[0], a[1], a[2])); }, rt::kEffects);
  t.add("ARQREF", [](Args& a) { return Value(ARQREF(a[0], a[1], a[2])); }, rt::kEffects);
  t.add("ARQMEMORIA", [](Args&) { return L(ARQMEMORIA()); }, rt::kEffects);
  t.add("APAGATABELA", [](Args& a) { return L(APAGATABELA(S(a[0]), a[1])); }, rt::kEffects);
}

}  // namespace

// The module is built once, on the first call, as a function-local static; every later call
// returns the same object.
const rt::Module& module() {
  static const rt::Module m{
      "tables",
      rt::routinesOf(declareTableLayerRoutines, declareCollectRoutines, declareAppKeyRoutines,
                     declareDbEditRoutines, declareTableServiceRoutines, declareMaintenanceRoutines),
      {},
      {{"console.tableProbe", installTableProbe}},
      [] {
        // The resets run in this order: the temporary names given in this run, the server layer's
        // fast-open flag (set back to on), then what resetDbEdit resets.
        layer::resetTempNames();
        layer::resetServerLayer();
        resetDbEdit();
      },
  };
  return m;
}

}  // namespace kor::tables
