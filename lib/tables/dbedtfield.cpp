// The structure tool (DBEDTFIELD) and the type display of its window
// (SET_EDTFIELD): a table (new or existing), a field (new or existing), its
// type, size and decimals; then CRIACAMPO adds the field, makes the table
// with it, or widens the field, and EDTCAMPO.LOG gets one line.
//
// The answers are checked before anything changes: an existing field keeps
// its type and cannot shrink, a text field is 1 to 254 characters, a number
// 1 to 20 digits with at most size - 2 decimals (0 always allowed), and a
// table whose file is read-only is refused at once.
#include <algorithm>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/color.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/screen.h"
#include "errors/activitylog.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/layer.h"
#include "tables/maintenance.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/cp850.h"
#include "values/picture.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

// The module name that every validation block made here carries.
constexpr const char* kModule = "DBEDTFIELD";
// Inputs start at this column, to the right of the labels written at column 25; the type name and
// the "Não existe" note are placed relative to it.
constexpr int kInputCol = 37;
// The key that launches the tool; it is unbound while the tool runs and bound to DBEDTFIELD again
// afterwards.
constexpr int kCtrlB = 514;

// The colour variables fall back to these defaults, and firstAttr falls back to the given
// attribute byte.
std::string getColour() { return con::textVar("CCORGET", "B/W,N/BG,,,B/W"); }
uint8_t sayAttr() { return con::firstAttr(con::textVar("CCORSAY", "B/W"), 0x71); }
uint8_t janAttr() { return con::firstAttr(con::textVar("CCORJAN", "N/W"), 0x70); }

// A variable that does not hold text reads as an empty string.
std::string trimmedVar(std::string_view name) {
  Value v = rt::getVar(name);
  return v.isText() ? std::string(alltrim(v.str())) : std::string();
}
// A variable that does not hold a number reads as 0, which the size check then rejects because a
// size must be at least 1.
int numberVar(std::string_view name) {
  Value v = rt::getVar(name);
  return v.isNumber() ? static_cast<int>(v.integer()) : 0;
}

// Wraps a C++ test as a callback that returns a logical, for the form's valid and when clauses.
Value block(std::function<bool()> test) {
  return makeBlock([test](Args&) { return Value::logical(test()); }, "{|| valida}", kModule);
}

// What the table holds now: whether it exists and the field's definition
// when it has the field.
struct Existing {
  bool table = false;
  bool field = false;
  // A new field's answers start from character, size 10, no decimals.
  FieldDef def{"", 'C', 10, 0};
};

// Reads the table's structure (the file opened for reading in an area of
// its own, closed again).
std::vector<FieldDef> structureOf(const std::string& path) {
  std::vector<FieldDef> out;
  OpenSpec spec;
  spec.file = path;
  spec.alias = "EDTFIELD";
  spec.readOnly = true;
  int was = currentArea();
  int n = 0;
  // An open error is logged and n stays 0, so the result is empty, and run() reports that as an
  // unreadable structure.
  rt::guard([&] { n = tables::openTable(spec); }, [](rt::ErrorRecord& e) { layer::logError(e); });
  if (n) {
    WorkArea* w = area(n);
    for (int i = 1; i <= w->fieldCount(); ++i) {
      const dbf::FieldDesc* f = w->field(i);
      out.push_back({f->name, f->type, f->len, f->dec});
    }
    closeArea(n);
  }
  // The previously selected area is reselected whether or not the open succeeded.
  selectArea(was);
  return out;
}

// A one-field form; the answer counts only when the form did not end with Esc.
bool askField(int row, std::string_view var, std::string_view picture, Value valid = {}, Value when = {}) {
  Value f = con::fieldForVariable(row, kInputCol, var, picture, getColour(), std::move(when), std::move(valid));
  con::readForm(Value::array({f}));
  return con::lastKey() != con::key::Esc;
}

// The type, size and decimals, in one form; false on Esc.
bool askDefinition(const Existing& e) {
  // The private variables start at the field's current definition, so an existing field is shown
  // as it is.
  rt::privateVar("CTIPO", Value(std::string(1, e.def.type)));
  rt::privateVar("NTAMANHO", Value::number(e.def.len));
  rt::privateVar("NDECIMAIS", Value::number(e.def.dec));
  Value typeOk = block([e] {
    std::string t = trimmedVar("CTIPO");
    // An existing field must keep its type; a new one takes any of C, D, L, M or N. An accepted
    // type is redisplayed, and for D, L and M its fixed size is set (D gives 8, 0).
    bool ok = t.size() == 1 && (e.field ? t[0] == e.def.type : std::string_view("CDLMN").find(t[0]) != std::string::npos);
    if (ok) SET_EDTFIELD(Value(t));
    return ok;
  });
  // The size is asked only for C and N; the other types get theirs from SET_EDTFIELD.
  Value sizeWhen = block([] { std::string t = trimmedVar("CTIPO"); return t == "C" || t == "N"; });
  Value sizeOk = block([e] {
    int n = numberVar("NTAMANHO");
    // For example, C 300 is rejected while N 20 passes, and an existing C 30 cannot become C 20.
    int most = trimmedVar("CTIPO") == "C" ? 254 : 20;
    return n >= 1 && n <= most && (!e.field || n >= e.def.len);
  });
  Value decWhen = block([] { return trimmedVar("CTIPO") == "N"; });
  Value decOk = block([e] {
    int d = numberVar("NDECIMAIS");
    // Zero is always accepted; otherwise the limit is size minus 2 (size 10 allows up to 8), and
    // an existing field's decimals cannot drop.
    return d == 0 || (d > 0 && d <= numberVar("NTAMANHO") - 2 && (!e.field || d >= e.def.dec));
  });
  Value form = Value::array({
      con::fieldForVariable(13, kInputCol, "CTIPO", "@!", getColour(), Value(), typeOk),
      con::fieldForVariable(14, kInputCol, "NTAMANHO", "9999", getColour(), sizeWhen, sizeOk),
      con::fieldForVariable(15, kInputCol, "NDECIMAIS", "99", getColour(), decWhen, decOk),
  });
  con::readForm(form);
  return con::lastKey() != con::key::Esc;
}

// The tool's questions and the change; the caller restores the screen.
void run() {
  con::setColor(getColour());
  con::setCursor(1);
  con::DESJAN(9, 24, 17, 68, false, "Altera estrutura");
  const char* labels[] = {" Arquivo.\xC4", " Campo...\xC4", " Tipo....\xC4", " Tamanho.\xC4", " Decimais\xC4"};
  for (int i = 0; i < 5; ++i) con::writeAt(11 + i, 25, labels[i], sayAttr());

  rt::privateVar("CARQUIVO", Value(std::string(8, ' ')));
  // Accepts any name but writes "Não existe" beside it when no table file is found, because a new
  // table is allowed.
  Value noted = block([] {
    std::string name = trimmedVar("CARQUIVO");
    bool there = !name.empty() && plat::fileExists(plat::resolveCase(tablePath(name + ".DBF")));
    con::writeAt(11, kInputCol + 9, there ? "          " : "Não existe"_cp, janAttr());
    return true;
  });
  if (!askField(11, "CARQUIVO", "@!", noted)) return;
  std::string table = trimmedVar("CARQUIVO");
  // A blank name ends the tool without any change.
  if (table.empty()) return;
  std::string path = plat::resolveCase(tablePath(table + ".DBF"));
  Existing e;
  e.table = plat::fileExists(path);
  // Bit 1 of the attributes marks the file read-only; such a table is refused before the field is
  // asked.
  if (e.table && (plat::statPath(path).attributes & 1)) {
    con::alert(std::string("Tabela somente para leitura: "_cp) + table + ";Nada foi alterado.");
    return;
  }
  std::vector<FieldDef> fields = e.table ? structureOf(path) : std::vector<FieldDef>{};
  // A table that exists but yields no fields failed to open.
  if (e.table && fields.empty()) {
    con::alert(std::string("Não foi possível ler a estrutura de "_cp) + table + ";Nada foi alterado.");
    return;
  }

  rt::privateVar("CCAMPO", Value(std::string(10, ' ')));
  Value letter = block([] {
    std::string f = trimmedVar("CCAMPO");
    // A name must begin with a letter; a blank one is accepted so the user can leave.
    return f.empty() || std::isalpha(static_cast<unsigned char>(f[0]));
  });
  if (!askField(12, "CCAMPO", "@!", letter)) return;
  std::string field = trimmedVar("CCAMPO");
  if (field.empty()) return;
  // Exact match on the trimmed name; a match switches the answers to the rules for an existing
  // field.
  for (const FieldDef& f : fields)
    if (f.name == field) e.field = true, e.def = f;
  if (!askDefinition(e)) return;

  // The type validation guaranteed exactly one character here.
  char type = trimmedVar("CTIPO")[0];
  int size = numberVar("NTAMANHO"), dec = numberVar("NDECIMAIS");
  // Only adding a field to an existing table is confirmed; making a table or widening a field
  // proceeds directly.
  if (e.table && !e.field &&
      con::alert("Voce confirma a criação deste campo nesta tabela?"_cp, {std::string("Sim"), std::string("Não"_cp)}) != 1)
    return;
  Value def = Value::array({Value(field), Value(std::string(1, type)), Value::number(size), Value::number(dec)});
  // The field goes to CRIACAMPO as a one-element array; on failure the alert points to MANUT.LOG
  // and nothing is logged here.
  if (!CRIACAMPO(Value(table), Value::array({def}), Value(), Value::logical(true))) {
    con::alert(std::string("A estrutura de "_cp) + table + std::string(" não foi alterada (veja MANUT.LOG)."_cp));
    return;
  }
  // For example, table CLIENTES with N, 10, 2 logs "CLIENTES ==> N, 10, 2".
  err::GRAVALOG("EDTCAMPO.LOG", Value(table + " ==> " + std::string(1, type) + ", " + std::to_string(size) + ", " +
                                      std::to_string(dec)));
}

}  // namespace

bool SET_EDTFIELD(const Value& typeArg) {
  KOR_ROUTINE("SET_EDTFIELD");
  // Only the first character counts, upper-cased; a missing or empty argument falls to the
  // Character case.
  char t = typeArg.isText() && !typeArg.str().empty() ? static_cast<char>(std::toupper(typeArg.str()[0])) : ' ';
  std::string name;
  // A value of -1 leaves the variable untouched: N keeps its size and decimals, and Character
  // keeps its size but gets 0 decimals.
  int size = -1, dec = -1;
  switch (t) {
    case 'N': name = "Numeric"; break;
    case 'D': name = "Date", size = 8, dec = 0; break;
    case 'L': name = "Logical", size = 1, dec = 0; break;
    case 'M': name = "Memo", size = 10, dec = 0; break;
    default: name = "Character", dec = 0; break;
  }
  // The variables are assigned only when they exist, as inside the form; otherwise the call only
  // displays.
  if (size >= 0 && rt::varExists("NTAMANHO")) rt::assignVar("NTAMANHO", Value::number(size));
  if (dec >= 0 && rt::varExists("NDECIMAIS")) rt::assignVar("NDECIMAIS", Value::number(dec));
  uint8_t attr = sayAttr();
  // The name is padded to 10 columns so that a longer previous name is fully overwritten.
  con::writeAt(13, kInputCol + 2, name + std::string(10 - name.size(), ' '), attr);
  con::writeAt(14, kInputCol, values::transform(Value::number(numberVar("NTAMANHO")), "9999"), attr);
  con::writeAt(15, kInputCol, values::transform(Value::number(numberVar("NDECIMAIS")), "99"), attr);
  // It always returns true, so it also works as a valid clause.
  return true;
}

void DBEDTFIELD() {
  KOR_ROUTINE("DBEDTFIELD");
  // The key is unbound so that pressing it inside the tool cannot start it again.
  con::setKey(kCtrlB, Value());
  std::string screen = con::saveScreen();
  int was = currentArea();
  {
    con::ScreenStateGuard state;
    run();
  }
  con::restoreScreen(screen);
  // The previous area is reselected only when it still exists or was area 0.
  if (area(was) || was == 0) selectArea(was);
  con::setKey(kCtrlB, Value("DBEDTFIELD"));
}

// Registers the four maintenance routines, all marked as having effects.
void declareMaintenanceRoutines(rt::RoutineTable& t) {
  t.add("CAMPOVALOR", [](Args&) {
    CAMPOVALOR();
    return Value();
  }, rt::kEffects);
  t.add("VERALTB", [](Args& a) { return Value::logical(VERALTB(a[0])); }, rt::kEffects);
  t.add("DBEDTFIELD", [](Args&) {
    DBEDTFIELD();
    return Value();
  }, rt::kEffects);
  t.add("SET_EDTFIELD", [](Args& a) { return Value::logical(SET_EDTFIELD(a[0])); }, rt::kEffects);
}

}  // namespace kor::tables
