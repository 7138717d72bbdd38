// INIEDIT: one key of a store file edited in a small window, the change
// written to the store and noted in LOGINI.LOG.
#include <algorithm>

#include "config/editors.h"
#include "config/store.h"
#include "console/boxes.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/screen.h"
#include "errors/activitylog.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::cfg {

namespace {

// The valid-condition block given to fieldForVariable: true only when the named variable's trimmed
// text is not empty. It captures the variable's name, not its value, so each evaluation sees what
// the user has typed so far.
Value notEmpty(std::string variable) {
  return makeBlock([variable](Args&) { return Value::logical(!alltrim(rt::getVar(variable).str()).empty()); },
                   "{|| !Empty(" + variable + ")}", "INIEDIT");
}

// Reads one field; nullopt when the user left with Esc.
std::optional<std::string> readOne(int row, int col, const std::string& variable, const std::string& initial,
                                   size_t width, const std::string& picture) {
  // The initial text is padded with blanks up to `width`; a longer initial text is kept whole, not
  // cut.
  std::string start = initial;
  if (start.size() < width) start.resize(width, ' ');
  rt::privateVar(variable, Value(start));
  Value field = con::fieldForVariable(row, col, variable, picture, {}, {}, notEmpty(variable));
  con::readForm(Value::array({field}));
  // Esc and the close request both count as leaving. Any other exit returns the trimmed text,
  // which may be empty.
  if (con::lastKey() == con::key::Esc || con::lastKey() == con::key::Close) return std::nullopt;
  return std::string(alltrim(rt::getVar(variable).str()));
}

// Picks the store in this order: the given name when that file exists, then CASCINI when it is a
// non-blank text, then the given name even though it is missing. With no name at all it falls back
// to SYSTOCFG of the default store. Example: "X.INI" missing and CASCINI "CTRL.INI" gives
// CTRL.INI.
std::string storeFor(const Value& file) {
  std::string name = file.isText() ? std::string(alltrim(file.str())) : std::string();
  if (!name.empty() && plat::fileExists(name)) return name;
  Value casc = rt::getVar("CASCINI");
  if (casc.isText() && !alltrim(casc.str()).empty()) return std::string(alltrim(casc.str()));
  return name.empty() ? SYSTOCFG(kDefaultStore) : name;
}

}  // namespace

bool INIEDIT(const Value&, const Value& fileArg, const Value& keyArg) {
  KOR_ROUTINE("INIEDIT");
  const std::string file = storeFor(fileArg);
  // The guard and the saved screen are undone on every return, including the early ones after Esc
  // or Cancela.
  con::ScreenStateGuard state;
  std::string under = con::saveScreen();
  struct Restore {
    std::string& under;
    ~Restore() { con::restoreScreen(under); }
  } restore{under};
  con::setCursor(con::kCursorNormal);
  const std::string head = std::string("Alteração de configuração ("_cp);
  // The path gets the room left after the header text, so the window's title keeps the file's name
  // visible.
  con::DESJAN(10, 0, 14, 78, false, head + shortPath(os::_TRUENAME(file), 72 - head.size()) + ")");

  std::string key = keyArg.isText() ? std::string(alltrim(keyArg.str())) : std::string();
  // Only a key the user typed leads to the "not found" question; a missing key given by the caller
  // is included without asking.
  const bool typed = key.empty();
  con::writeAt(11, 2, "Chave:");
  if (typed) {
    std::optional<std::string> k = readOne(11, 9, "CINICHAVE", "", 58, "@!");
    // Leaving, or confirming an empty key, ends with true and writes nothing.
    if (!k || k->empty()) return true;
    key = *k;
  } else {
    con::writeAt(11, 9, key);
  }

  // The nil default turns READMEMO's result into a presence test: a found key comes back as text,
  // a missing one as nil.
  Value current = READMEMO(Value(key), false, Value(), file);
  const bool exists = !current.isNil();
  if (!exists && typed) {
    int choice = con::MSGALERTA(Value(std::string("Atenção !;Chave não encontrada !"_cp)),
                                Value::array({Value("Cancela"), Value("Incluir")}));
    // Button 2 is "Incluir"; any other answer cancels.
    if (choice != 2) return true;
  }
  std::string before = exists ? std::string(alltrim(current.str())) : std::string();
  if (!before.empty()) con::writeAt(12, 2, "Antes: " + before.substr(0, 69));
  con::writeAt(13, 2, "Valor:");
  // The buffer is at least 120 wide, or as wide as the stored value, so editing never truncates
  // it. "@!S69" upper-cases the input and scrolls it in 69 columns.
  std::optional<std::string> value = readOne(13, 9, "CINIVALOR", before, std::max<size_t>(120, before.size()),
                                             "@!S69");
  if (!value) return true;
  // The value field shows upper case: confirming a stored value that has
  // lower-case letters is no change and must not rewrite it.
  if (exists && upper(*value) == upper(before)) return true;
  // A key that did not exist is always written, even with an empty value. The log line records
  // "Editado" or "Incluido" with key=value.
  PUTMEMO(Value(key), false, Value(*value), file);
  err::GRAVALOG(kEditLog, Value(std::string(exists ? "Editado " : "Incluido ") + key + "=" + *value));
  return true;
}

void declareEditorRoutines(rt::RoutineTable& t) {
  // EDITINI edits unless a second argument is given, and its line length is 512 unless the third
  // argument is a number.
  t.add("EDITINI", [](Args& a) {
    return Value::logical(EDITINI(a[0].string(), a.has(1) ? a[1].log() : true,
                                  a[2].isNumber() ? static_cast<int>(a[2].integer()) : 512));
  }, rt::kEffects);
  t.add("FINDSTR", [](Args& a) {
    FINDSTR(a[0].isNumber() ? static_cast<int>(a[0].integer()) : 512, a[1].log());
    return Value();
  }, rt::kEffects);
  t.add("INIEDIT", [](Args& a) {
    // A caller that gives the store file first (no flag) gets that file, not
    // the control file: the flag is never a text.
    if (a[0].isText() && !a.has(1)) return Value::logical(INIEDIT(Value(), a[0], a[2]));
    return Value::logical(INIEDIT(a[0], a[1], a[2]));
  }, rt::kEffects);
  t.add("SETKEYS", [](Args& a) {
    return SETKEYS(a[0], a.has(1) ? a[1].log() : true, a[2].log());
  }, rt::kEffects);
  t.add("CHKSTD", [](Args&) {
    CHKSTD();
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::cfg
