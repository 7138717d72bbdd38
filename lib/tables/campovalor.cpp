// The field value tool (CAMPOVALOR) and its record search (VERALTB): a
// window asks a table, its index (made on the spot when missing), the
// record's key and a field, then edits that field of the record under the
// record's lock and writes what it did to ALTB.LOG.
//
// The table is opened shared (or used where it is open already: its
// orders, record and locks are given back at the end). Nothing is written
// when the user leaves with Esc at any question, when the table cannot be
// written (read-only file, or opened read-only elsewhere in the program),
// or when the value does not fit the field.
#include <algorithm>
#include <optional>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/color.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/screenstate.h"
#include "errors/activitylog.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/layer.h"
#include "tables/maintenance.h"
#include "tables/tables.h"
#include "values/convert.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

constexpr const char* kModule = "CAMPOVALOR";
constexpr int kInputCol = 37;

// The host's lists of valid values of its coded fields, declared empty for
// the tool's run (RIMATR10 fills the one a field needs).
constexpr const char* kHostLists[] = {
    "AVIA_TRANSP", "AMODALIDADE", "ATIPO_DOCS", "ATIPO_MANIF", "AICMS",     "ADOCINSTR",  "AGETTRANSP",
    "AOPDOCS",     "AOPMANIF",    "ATIPOSEG",   "ADOCPROC",    "AFUNDAP",   "AARM_NROS",  "AUTILIZ",
    "AMULTA",      "APOS_NAVIO",  "ATIPOACR",   "ATIPODED",    "ATIPORAT",  "AACRESCSN", "ADEDUCAOSN"};

std::string colour(std::string_view name, std::string_view fallback) { return con::textVar(name, fallback); }
uint8_t janAttr() { return con::firstAttr(colour("CCORJAN", "N/W"), 0x70); }
std::string getColour() { return colour("CCORGET", "B/W,N/BG,,,B/W"); }

std::string trimmedVar(std::string_view name) {
  Value v = rt::getVar(name);
  return v.isText() ? std::string(alltrim(v.str())) : std::string();
}

std::string tableFile(const std::string& name) { return plat::resolveCase(tablePath(name + ".DBF")); }
bool tableExists(const std::string& name) { return !name.empty() && plat::fileExists(tableFile(name)); }
bool fileReadOnly(const std::string& path) { return (plat::statPath(path).attributes & 1) != 0; }

// Reads one field at (row, kInputCol) into a private variable; false when
// the user left with Esc.
bool ask(int row, std::string_view var, std::string_view picture, Value valid = {}) {
  Value field = con::fieldForVariable(row, kInputCol, var, picture, getColour(), Value(), std::move(valid));
  con::readForm(Value::array({field}));
  return con::lastKey() != con::key::Esc;
}

// A validation that writes `refusal` (or as many blanks) at a column of
// the row when `accept` refuses.
Value noting(int row, int col, std::string refusal, std::function<bool()> accept) {
  return makeBlock(
      [row, col, refusal, accept](Args&) {
        bool ok = accept();
        con::writeAt(row, col, ok ? std::string(refusal.size(), ' ') : refusal, janAttr());
        return Value::logical(ok);
      },
      "{|| valida}", kModule);
}

// The area's orders, record and locks, given back when the tool used a
// table that was open before it.
struct AreaState {
  std::vector<std::string> indexes;
  int controlling = 0;
  uint32_t rec = 0;
  std::vector<uint32_t> locks;

  static AreaState of(WorkArea& w) {
    return {layer::indexFiles(w), w.controlling(), w.recNo(), w.lockList()};
  }
  void restore(WorkArea& w) const {
    w.unlock();
    w.clearOrders();
    for (const std::string& f : indexes) layer::attachIndex(w, f);
    w.setControlling(controlling);
    w.goTo(rec);
    for (uint32_t r : locks) w.lockRecord(r, false);
  }
};

// Makes the index file `index` on `key` for the table (the "Indexando ..."
// hint meanwhile); false when it could not be made.
bool makeIndex(const std::string& table, const std::string& index, const std::string& key) {
  std::string row = con::saveRect(24, 0, 24, con::maxCol());
  con::MSGEXP("Indexando ...");
  bool ok = false;
  int was = currentArea();
  int n = ABREARQ(Value(table), Value(), Value(kShared), Value(), Value(), Value("ALTBIDX"));
  if (n) {
    layer::IndexBuild b;
    b.file = layer::indexPath(index, EXTENSAOINDICE(table));
    b.tag = index;
    b.key = key;
    ok = layer::buildIndex(*area(n), b);
    closeArea(n);
  }
  selectArea(was);
  con::restoreRect(24, 0, 24, con::maxCol(), row);
  return ok;
}

// The key expression's value on the current record, nil when it cannot be
// evaluated.
Value keyValue(const std::string& keyExpr) {
  Value v;
  rt::guard([&] {
    if (auto c = expr::tryCompile(keyExpr)) v = c->eval();
  }, [](rt::ErrorRecord&) {});
  return v;
}

// The picture that edits a field's value: a text shows 30 characters.
std::string valuePicture(const dbf::FieldDesc& f) {
  if (f.type == 'C' && f.len > 30) return "@S30";
  if (f.type == 'M') return "@S30";
  if (f.type == 'N') {
    int whole = f.dec > 0 ? f.len - f.dec - 1 : f.len;
    std::string p(static_cast<size_t>(std::max(1, whole)), '9');
    if (f.dec > 0) p += "." + std::string(f.dec, '9');
    return p;
  }
  return {};
}

// Whether a number is written in the field's width.
bool numberFits(const Value& v, const dbf::FieldDesc& f) {
  return !v.isNumber() || strNumber(Value::number(v.num(), f.dec), f.len, f.dec).find('*') == std::string::npos;
}

// The text of the Valor line and of the other log lines, one entry.
void writeLog(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "#;#") + l;
  err::GRAVALOG("ALTB.LOG", Value(text));
}

struct Session {
  std::string table, index, keyExpr, recordKey, field;
  bool opened = false;  // this tool opened the table
  int areaNo = 0;
  std::optional<AreaState> before;
};

// Steps 2 and 3: the table and its index. False when the user gave up.
bool chooseTable(Session& s) {
  rt::privateVar("CALTBARQ", Value(std::string(8, ' ')));
  if (!ask(11, "CALTBARQ", "@!", noting(11, kInputCol + 9, std::string("Não existe"_cp), [] { return tableExists(trimmedVar("CALTBARQ")); })))
    return false;
  s.table = trimmedVar("CALTBARQ");
  if (s.table == "CONFCEX") return true;
  std::string ext = EXTENSAOINDICE(s.table);
  if (plat::fileExists(plat::resolveCase(layer::indexPath(s.table, ext)))) {
    s.index = s.table;
    return true;
  }
  rt::privateVar("CALTBNTX", Value(std::string(8, ' ')));
  rt::privateVar("CALTBCHAVE", Value(std::string(40, ' ')));
  if (!ask(12, "CALTBNTX", "@!")) return false;
  s.index = trimmedVar("CALTBNTX");
  if (s.index.empty()) return true;
  if (!plat::fileExists(plat::resolveCase(layer::indexPath(s.index, ext)))) {
    if (!ask(13, "CALTBCHAVE", "@S20")) return false;
    std::string key = trimmedVar("CALTBCHAVE");
    if (key.empty()) {
      s.index.clear();
      return true;
    }
    if (!makeIndex(s.table, s.index, key)) {
      con::alert(std::string("Não foi possível criar o índice "_cp) + s.index + " (" + key + ")");
      return false;
    }
  }
  return true;
}

// Step 4: the table open and writable, the index its only order.
bool openTable(Session& s) {
  std::string path = tableFile(s.table);
  if (fileReadOnly(path)) {
    con::alert(std::string("Tabela somente para leitura: "_cp) + s.table + ";Nada foi alterado.");
    return false;
  }
  bool wasOpen = areaOf(defaultAlias(s.table)) != 0;
  if (wasOpen) s.before = AreaState::of(*area(areaOf(defaultAlias(s.table))));
  s.opened = ARQCONS(Value(s.table), Value(), Value(kShared));
  s.areaNo = areaOf(defaultAlias(s.table));
  WorkArea* w = area(s.areaNo);
  if (!w) return false;
  selectArea(s.areaNo);
  if (w->readOnly()) {
    con::alert(std::string("Tabela aberta somente para leitura: "_cp) + s.table + ";Nada foi alterado.");
    return false;
  }
  if (!s.index.empty()) {
    w->clearOrders();
    if (!layer::attachIndex(*w, layer::indexPath(s.index, EXTENSAOINDICE(s.table)))) return false;
    w->setControlling(1);
    if (Order* o = w->order(1)) s.keyExpr = o->keyExpr();
  }
  w->goTop();
  return true;
}

// Step 4 continued: the record, by its key.
bool chooseRecord(Session& s) {
  WorkArea* w = area(s.areaNo);
  if (s.table == "CONFCEX") {
    if (w->eof()) con::MSGALERTA(Value("Registro não encontrado"_cp), Value::array({Value("Ok")}));
    return !w->eof();
  }
  if (!s.index.empty()) {
    con::writeAt(12, kInputCol, s.index);
    con::writeAt(13, kInputCol, s.keyExpr.substr(0, 20));
  }
  Value sample = keyValue(s.keyExpr);
  size_t len = sample.isText() ? sample.str().size() : 20;
  rt::privateVar("CALTBREG", Value(std::string(std::max<size_t>(len, 1), ' ')));
  Value valid = makeBlock([](Args&) { return Value::logical(VERALTB(rt::getVar("CALTBREG"))); }, "{|| VERALTB()}",
                          kModule);
  if (!ask(14, "CALTBREG", len > 30 ? "@S30" : "", valid)) return false;
  s.recordKey = std::string(rtrim(rt::getVar("CALTBREG").str()));
  return true;
}

// Steps 5 to 7: the field and its new value; false when nothing is to be
// written.
bool editField(Session& s, Value& value) {
  WorkArea* w = area(s.areaNo);
  rt::privateVar("CALTBCAMPO", Value(std::string(10, ' ')));
  Value valid = noting(15, kInputCol + 11, std::string("Campo inválido"_cp), [w] { return w->fieldPos(trimmedVar("CALTBCAMPO")) > 0; });
  if (!ask(15, "CALTBCAMPO", "@!", valid)) return false;
  s.field = trimmedVar("CALTBCAMPO");
  int pos = w->fieldPos(s.field);
  const dbf::FieldDesc& fd = *w->field(pos);
  std::string list = "A" + s.field.substr(0, 9);
  if (rt::getVar(list).isArray()) {
    if (rt::routineExists("RIMATR10")) rt::callRoutine("RIMATR10", {Value::number(1)});
    con::writeAt(17, kInputCol, "Valor valido : 1.." + std::to_string(rt::getVar(list).size()), janAttr());
  }
  Value current = w->getField(pos);
  if (fd.type == 'M') {  // room to type: a memo's text is as long as it is
    std::string text = current.isText() || current.isMemo() ? current.string() : std::string();
    current = Value(text + std::string(text.size() < 254 ? 254 - text.size() : 0, ' '));
  }
  rt::privateVar("XALTBVALOR", current);
  dbf::FieldDesc desc = fd;
  Value fits = makeBlock([desc](Args&) {
    return Value::logical(numberFits(rt::getVar("XALTBVALOR"), desc) ||
                          con::VALIDAGET(Value::logical(false), std::string("Valor não cabe no campo "_cp) + desc.name).log());
  }, "{|| cabe}", kModule);
  if (!ask(16, "XALTBVALOR", valuePicture(fd), fits)) return false;
  value = rt::getVar("XALTBVALOR");
  if (fd.type == 'M') value = Value(std::string(rtrim(value.str())));
  return true;
}

}  // namespace

bool VERALTB(const Value& keyArg) {
  KOR_ROUTINE("VERALTB");
  WorkArea* w = area();
  if (!w) return false;
  std::string typed = keyArg.isText() ? keyArg.string() : std::string(alltrim(X_TO_C(keyArg).str()));
  if (Order* o = w->order(w->controlling()); o && !o->keyExpr().empty()) {
    Value sample = keyValue(o->keyExpr());
    Value key = sample.isText() ? Value(typed) : CTOX(Value(std::string(alltrim(typed))), Value(std::string(1, sample.typeLetter())));
    if (w->seek(key, false, false)) return true;
  }
  con::writeAt(con::row(), kInputCol, "Aguarde...", janAttr());
  w->goTop();
  // Only a record whose REGISTRO is the key counts: without that field a
  // key not found is not found (never the first record in its place).
  int reg = w->fieldPos("REGISTRO");
  if (reg && w->field(reg)->type == 'C') {
    std::string want(alltrim(typed));
    while (!w->eof() && std::string(alltrim(w->getField(reg).str())) != want) w->skip(1);
  } else {
    w->goBottom();
    w->skip(1);
  }
  if (w->eof()) {
    con::MSGALERTA(Value("Registro não encontrado"_cp), Value::array({Value("Ok")}));
    return false;
  }
  return true;
}

void CAMPOVALOR() {
  KOR_ROUTINE("CAMPOVALOR");
  Value env = con::AMBIENTE(true);
  for (const char* name : kHostLists) rt::privateVar(name, Value::array());
  rt::privateVar("CALTB", Value(""));
  rt::privateVar("LINCLUSAO", Value::logical(false));

  con::setCursor(1);
  con::setColor(getColour());
  con::DESJAN(9, 24, 18, 68);
  uint8_t sayAttr = con::firstAttr(colour("CCORSAY", "B/W"), 0x71);
  const char* labels[] = {" Arquivo.\xC4", " Indice..\xC4", " Chave...\xC4", " Registro\xC4", " Campo...\xC4", " Valor...\xC4"};
  for (int i = 0; i < 6; ++i) con::writeAt(11 + i, 25, labels[i], sayAttr);

  Session s;
  Value value;
  bool write = chooseTable(s) && openTable(s) && chooseRecord(s) && BLOQREG() && editField(s, value);
  WorkArea* w = area(s.areaNo);
  if (write && w) {
    int pos = w->fieldPos(s.field);
    if (w->putField(pos, value) && w->flush()) {
      std::vector<std::string> lines{"Arquivo : " + s.table, "Ntx     : " + s.index};
      if (!s.keyExpr.empty()) lines.push_back("Chave   : " + s.keyExpr);
      if (!s.recordKey.empty()) lines.push_back("Registro: " + s.recordKey);
      lines.push_back("Campo   : " + s.field);
      lines.push_back("Valor   : " + X_TO_C(w->getField(pos)).string());
      writeLog(lines);
      layer::pause(1);
    }
  }
  if (w) {
    w->unlock();
    if (s.opened)
      closeArea(s.areaNo);
    else if (s.before)
      s.before->restore(*w);
  }
  con::TAMBIENTE_CLOSE(env);
}

}  // namespace kor::tables
