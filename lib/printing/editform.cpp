// The printer definition form (see editform.h).
#include "printing/editform.h"

#include <map>

#include "console/boxes.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/screen.h"
#include "expr/expr.h"
#include "printing/capture.h"
#include "printing/definitions.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "tables/engine/workarea.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

// Labels of the sequence fields in the order of kSequences: label i is drawn on row 9+i beside the
// field of kSequences[i], so the two lists must stay in step.
const std::string_view kSequenceLabels[12] = {
    "Liga compressâo"_cp, "Desliga compressâo"_cp, "Oitavo de Polegada",    "Sexto de Polegada",
    "Liga Expansão"_cp,   "Desliga Expansão"_cp,   "Liga Enfatizado",       "Desliga Enfatizado",
    "Liga Sublinhado",    "Desliga Sublinhado",    "Liga Itálico"_cp,       "Desliga Itálico"_cp};

// "Impressora" filled to 18 characters with the dot of code 249 (189 on a
// graphical console), then "─".
std::string label(std::string_view text, bool filled) {
  // Filled labels are padded to 18 characters, and every label ends with one \xc4 byte.
  // "Impressora" therefore gets eight dots, while "Porta", unfilled, becomes six characters.
  std::string t(text);
  if (filled) {
    const char dot = rt::routineExists("WIN") ? '\xbd' : '\xf9';
    while (t.size() < 18) t += dot;
  }
  return t + "\xc4";
}

// Fixes a value to the width of its form field. Longer text is cut and shorter text is filled with
// spaces; a non-text value becomes all spaces. "EPSON" at width 10 gives "EPSON" and five spaces.
std::string padded(const Value& v, size_t width) {
  std::string s = v.isText() ? v.string() : "";
  return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

// The values being edited, by record field, reached by the form's fields.
struct Edit {
  // Keyed by field name, so the storing loop in EDITAR visits the fields in alphabetical order,
  // not in form order.
  std::map<std::string, Value> values;

  // The get/set block stores any non-nil argument and always answers the current value. It
  // captures `this`, so the Edit must outlive the form read.
  Value field(int row, int col, const std::string& name, const std::string& picture, Value valid = {}) {
    Value getset = makeBlock([this, name](Args& a) {
      if (a.size() > 0 && !a[0].isNil()) values[name] = a[0];
      return values[name];
    });
    return con::makeField(row, col, getset, name, picture, {}, {}, valid);
  }
};

}  // namespace

bool EDITAR() {
  KOR_ROUTINE("EDITAR");
  tables::WorkArea* a = tables::area();
  if (!a || a->eof()) return false;
  std::string screen = con::saveScreen();
  Edit e;
  // A field missing from an older table still gets a blank entry of the right width. It is skipped
  // again when storing, because its position is 0.
  auto load = [&](const char* f, size_t w) {
    int pos = a->fieldPos(f);
    e.values[f] = Value(padded(pos > 0 ? a->getField(pos) : Value(""), w));
  };
  load("CI_IMPRES", 10);
  load("CI_DISPOS", 100);
  load("CI_REMOTO", 50);
  load("CI_PORTA", 10);
  for (const Sequence& s : kSequences) load(s.field, 60);
  // A zero, negative or missing line count is shown as 60.
  int linesPos = a->fieldPos("CI_MAX_LIN");
  int64_t lines = linesPos > 0 ? a->getField(linesPos).integer() : 0;
  e.values["CI_MAX_LIN"] = Value::number(lines > 0 ? static_cast<double>(lines) : 60, 0);

  con::DESJAN(6, 5, 23, 69);
  // The status line describes the port when one is given, else the device; a port of only spaces
  // counts as none.
  con::say(22, 7, STATUSIMP(e.values["CI_PORTA"].string().find_first_not_of(' ') == std::string::npos
                                ? e.values["CI_DISPOS"].string()
                                : e.values["CI_PORTA"].string()));
  con::MSGEXP(" [ESC]=Cancela ");
  con::say(7, 7, label("Impressora", true));
  con::say(7, 40, label("Dispositivo", false));
  con::say(8, 7, label("Nome Remoto", false));
  con::say(8, 57, label("Porta", false));
  for (int i = 0; i < 12; ++i) con::say(9 + i, 7, label(kSequenceLabels[i], true));
  con::say(21, 7, label("Linhas p/Página"_cp, true));

  Value notEmpty = makeBlock([](Args& a) {
    con::Field* f = con::fieldOf(a.size() > 0 ? a[0] : Value());
    return Value::logical(!f || !std::string(alltrim(f->buffer)).empty());
  });
  // Each sequence text must be empty or an expression of text type, such as CHR(27)+CHR(15).
  Value yieldsText = makeBlock([](Args& a) {
    con::Field* f = con::fieldOf(a.size() > 0 ? a[0] : Value());
    std::string text = f ? std::string(alltrim(f->buffer)) : "";
    return Value::logical(text.empty() || expr::typeOf(text) == "C");
  });
  // The atoi of the buffer must be above zero, so with picture "99" the accepted range is 1 to 99.
  Value positive = makeBlock([](Args& a) {
    con::Field* f = con::fieldOf(a.size() > 0 ? a[0] : Value());
    return Value::logical(!f || std::atoi(f->buffer.c_str()) > 0);
  });
  std::vector<Value> fields{e.field(7, 28, "CI_IMPRES", "@!", notEmpty), e.field(7, 54, "CI_DISPOS", "@!S15"),
                            e.field(8, 21, "CI_REMOTO", "@!S35"), e.field(8, 65, "CI_PORTA", "@!S4")};
  for (int i = 0; i < 12; ++i) fields.push_back(e.field(9 + i, 28, kSequences[i].field, "@S40", yieldsText));
  fields.push_back(e.field(21, 28, "CI_MAX_LIN", "99", positive));

  // Alt+Down in the share field lists the network's shared printers.
  Value oldAltDown = con::setKey(con::key::AltDown, makeBlock([](Args&) {
    if (upper(con::GETVAR()) == "CI_REMOTO") _IMPCOMP();
    return Value();
  }));
  con::readForm(Value::array(fields));
  // The last key is read before the Alt+Down handler is put back. The handler is restored whether
  // or not the form was left with Esc.
  const bool escaped = con::lastKey() == 27;
  con::setKey(con::key::AltDown, oldAltDown);
  con::restoreScreen(screen);
  if (escaped) return false;

  // The screen is already restored here. When the lock fails, the edits are dropped and false is
  // returned.
  if (!tables::BLOQREG()) return false;
  for (auto& [name, v] : e.values) {
    int pos = a->fieldPos(name);
    if (pos > 0) a->putField(pos, v);
  }
  a->unlock(a->recNo());
  a->commit();
  return true;
}

void declareEditFormRoutines(rt::RoutineTable& t) {
  t.add("EDITAR", [](Args&) { return Value::logical(EDITAR()); }, rt::kEffects);
}

}  // namespace kor::printing
