// AMBIENTE and its class TAMBIENTE, GET_WINDOW, GETSECRET and GETPASSWORD.
#include "console/screenstate.h"

#include <algorithm>
#include <memory>

#include "console/boxes.h"
#include "console/form.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/convert.h"
#include "values/textform.h"

namespace kor::con {

// --- the environment guard ---------------------------------------------------

namespace {

// Object representation of a guard; taken is set only once TAMBIENTE_INIT has filled the snapshot,
// so releasing a bare TAMBIENTE() puts nothing back.
struct AmbienteRep : ObjectRep {
  bool taken = false;
  ~AmbienteRep() override;
};

// A null object yields null, so restoreFrom can test each field pointer on its own.
Value* fieldIn(ObjectRep* o, std::string_view name) { return o ? o->field(name) : nullptr; }

// Puts the snapshot held in the object's fields back.
void restoreFrom(ObjectRep* o) {
  // Restores in this order: screen, cursor, work area, settings, folder. Each part checks its
  // field's type, so a field left nil (no folder or area asked for) is simply skipped.
  if (!o) return;
  if (Value* screen = fieldIn(o, "CTELA"); screen && screen->isText()) restoreScreen(screen->str());
  Value* r = fieldIn(o, "NLINHA");
  Value* c = fieldIn(o, "NCOLUNA");
  // The cursor moves only when both row and column hold numbers.
  if (r && c && r->isNumber() && c->isNumber()) setPos(static_cast<int>(r->integer()), static_cast<int>(c->integer()));
  // Like a setting, an area that cannot be selected again is passed over
  // (the guard may be released during unwinding, where a failure must not
  // escape).
  if (Value* area = fieldIn(o, "NAREAANT"); area && area->isNumber() && rt::routineExists("DBSELECTAREA"))
    rt::guard([&] { rt::callRoutine("DBSELECTAREA", {*area}); }, [](rt::ErrorRecord&) {});
  if (Value* sets = fieldIn(o, "HSETS"); sets && sets->isHash()) {
    // Settings 1 to kSetCount-1, the same range TAMBIENTE_INIT saves; a number missing from the
    // hash is left alone.
    for (int n = 1; n < rt::kSetCount; ++n) {
      const Value* v = sets->find(Value(n));
      // A setting that refuses its value is left as it is; the rest still come back.
      if (v) rt::guard([&] { rt::set(n, *v); }, [](rt::ErrorRecord&) {});
    }
  }
  // An empty folder text is skipped as well as a nil one.
  if (Value* folder = fieldIn(o, "DIRCORRENTE"); folder && folder->isText() && !folder->str().empty())
    plat::changeDir(folder->string());
}

// Close does not clear taken, so a guard that was closed puts its snapshot back once more when its
// last reference goes.
AmbienteRep::~AmbienteRep() {
  // Released while the program's statics are being destroyed: nothing to give back to.
  if (taken && consoleAlive()) restoreFrom(this);
}

// Built once, on the first call, and shared by every guard. INIT and NEW both read their first two
// arguments as the save-folder and save-area flags.
std::shared_ptr<const ClassDef> ambienteClass() {
  static std::shared_ptr<const ClassDef> cls = [] {
    auto c = std::make_shared<ClassDef>();
    c->name = "TAMBIENTE";
    c->methods.emplace_back("INIT", [](Value& self, Args& a) {
      return TAMBIENTE_INIT(self, a[0].log(), a[1].log());
    });
    c->methods.emplace_back("NEW", [](Value& self, Args& a) {
      return TAMBIENTE_INIT(self, a[0].log(), a[1].log());
    });
    c->methods.emplace_back("CLOSE", [](Value& self, Args&) { return TAMBIENTE_CLOSE(self); });
    return std::shared_ptr<const ClassDef>(std::move(c));
  }();
  return cls;
}

}  // namespace

// Every field starts nil except HSETS, an empty hash, and taken stays false.
Value TAMBIENTE() {
  auto* rep = new AmbienteRep();
  rep->cls = ambienteClass();
  rep->fields = {{"CTELA", Value()},  {"HSETS", Value::hash()}, {"DIRCORRENTE", Value()},
                 {"NLINHA", Value()}, {"NCOLUNA", Value()},    {"NAREAANT", Value()}};
  return Value::fromRep(VType::Object, rep);
}

Value TAMBIENTE_INIT(Value self, bool saveFolder, bool saveArea) {
  // Anything that is not a guard object is returned as it came, with no snapshot taken.
  auto* rep = dynamic_cast<AmbienteRep*>(self.objectRep());
  if (!rep) return self;
  if (saveFolder) *rep->field("DIRCORRENTE") = Value(plat::currentDir());
  *rep->field("CTELA") = Value(saveScreen());
  *rep->field("NLINHA") = Value(row());
  *rep->field("NCOLUNA") = Value(col());
  // Without a SELECT routine, NAREAANT stays nil and restoreFrom skips the area.
  if (saveArea && rt::routineExists("SELECT")) *rep->field("NAREAANT") = rt::callRoutine("SELECT");
  Value sets = Value::hash();
  for (int n = 1; n < rt::kSetCount; ++n) sets.set(Value(n), rt::setting(n));
  *rep->field("HSETS") = sets;
  // Set last, after the snapshot is complete.
  rep->taken = true;
  return self;
}

Value TAMBIENTE_CLOSE(Value self) {
  KOR_ROUTINE("TAMBIENTE_CLOSE");
  // Works whether or not a snapshot was taken: on a bare guard the settings hash is empty and
  // every other field is nil, so nothing changes.
  restoreFrom(self.objectRep());
  return self;
}

Value AMBIENTE(bool saveArea) {
  KOR_ROUTINE("AMBIENTE");
  // The folder is never saved through this entry.
  return TAMBIENTE_INIT(TAMBIENTE(), false, saveArea);
}

// --- the input window ----------------------------------------------------------

namespace {

// The display length of the value being asked for.
int valueLength(const Value& v) {
  // Nil counts as 60, the same width as the 60 blanks GET_WINDOW offers in its place.
  if (v.isNil()) return 60;
  if (v.isText()) return static_cast<int>(v.str().size());
  if (v.isNumber()) return static_cast<int>(strNumber(v).size());
  if (v.isDate()) return static_cast<int>(dtoc(v.dateTime()).size());
  return static_cast<int>(X_TO_C(v).str().size());
}

int intArg(const Args& a, size_t i, int fallback) {
  return a[i].isNumber() ? static_cast<int>(a[i].integer()) : fallback;
}

}  // namespace

// Example with maxRow() 24, maxCol() 79, title "Name" and a nil value: length 60, inner 60,
// inputRow 12, left (79-60)/2 = 9, right min(71, 77) = 71, top 11, bottom 13, inputCol 10, visible
// min(60, 61) = 60.
InputWindowLayout inputWindowLayout(const Args& a) {
  std::string title = a[0].isText() ? a[0].string() : std::string();
  int length = valueLength(a[1]);
  int titleLen = static_cast<int>(title.size());
  int inner = std::max(titleLen, length);
  int R = maxRow(), C = maxCol();
  InputWindowLayout l;
  l.inputRow = intArg(a, 5, R / 2);
  // The default left edge centres the value's length, not the window's width.
  l.left = intArg(a, 6, (C - std::min(C, length)) / 2);
  l.right = std::min(l.left + inner + 2, C - 2);
  l.top = l.inputRow - 1;
  l.bottom = l.inputRow + 1;
  // When the title is wider than the value, the input starts a quarter of the title's length in
  // from the left edge.
  l.inputCol = length >= titleLen ? l.left + 1 : l.left + titleLen / 4;
  l.visible = std::max(1, std::min(length, l.right - l.left - 1));
  return l;
}

Value GET_WINDOW(const Args& a) {
  KOR_ROUTINE("GET_WINDOW");
  InputWindowLayout l = inputWindowLayout(a);
  Value initial = a[1].isNil() ? Value(std::string(60, ' ')) : a[1];
  // The default picture carries the visible width, "@!S60" in the example above.
  std::string picture = a[2].isText() ? a[2].string() : "@!S" + std::to_string(l.visible);
  bool keep = a[7].isLogical() && a[7].log();
  // Empty input is allowed unless the ninth argument is a logical false; keep and history need an
  // explicit true.
  bool emptyAllowed = !a[8].isLogical() || a[8].log();
  bool history = a[9].isLogical() && a[9].log();

  // The screen under the window is saved before anything is drawn and put back after the read.
  std::string under = saveScreen();
  ScreenStateGuard screenState;
  setCursor(kCursorNormal);
  // The Exit setting is forced on only for this read and restored to its earlier value afterwards.
  Value exitBefore = rt::setting(rt::Set::Exit);
  if (a[10].isLogical() && a[10].log()) rt::set(rt::Set::Exit, Value::logical(true));
  if (a[11].isText()) MSGEXP(a[11].str());
  DESJAN(l.top, l.left, l.bottom, l.right, false, a[0].isText() ? a[0].str() : std::string_view());

  // Private variables, so the valid and when blocks, and any routine they call, see them by name.
  rt::privateVar("XVARIAVEL", initial);
  rt::privateVar("NTAMVAR", Value(valueLength(a[1])));
  rt::privateVar("NCOLFIM", Value(l.right));
  Value valid;
  if (!emptyAllowed) valid = makeBlock([](Args&) { return Value::logical(!rt::getVar("XVARIAVEL").empty()); });
  Value when;
  if (history) when = makeBlock([](Args&) { return rt::callRoutine("LOCKUPMEMO"); });
  clearKeys();
  Value field = fieldForVariable(l.inputRow, l.inputCol, "XVARIAVEL", picture, {}, when, valid);
  readForm(Value::array({field}));
  Value result = rt::getVar("XVARIAVEL");
  // Escape or Close returns the initial value, which for a nil argument is 60 blanks and is
  // trimmed to "" unless keep is set.
  if (lastKey() == key::Esc || lastKey() == key::Close) result = initial;
  if (result.isText() && !keep) result = Value(std::string(rtrim(result.str())));

  rt::set(rt::Set::Exit, exitBefore);
  restoreScreen(under);
  return result;
}

// --- masked entry -------------------------------------------------------------------

void GETPASSWORD(Value fv, const Value& length) {
  KOR_ROUTINE("GETPASSWORD");
  Field* f = fieldOf(fv);
  if (!f) return;
  // A failing pre-validation leaves the field untouched and never focused.
  if (!fieldPreValidate(fv)) return;
  // A negative length counts as 0; with no numeric length the width is the variable's current text
  // length.
  size_t width = length.isNumber() ? static_cast<size_t>(std::max<long long>(0, length.integer()))
                                   : f->varGet().str().size();
  f->setFocus();
  std::string typed;
  bool first = true;
  // The outer loop starts reading again whenever post-validation refuses the field.
  while (f->exitState == kExitNone) {
    while (f->exitState == kExitNone) {
      if (f->typeOut) {
        f->exitState = kExitEnter;
        break;
      }
      // The cursor shows only while a key is awaited; afterwards it is hidden, or put back to a
      // shape other than normal.
      int shape = setCursor(kCursorNormal);
      int k = readFieldKey(fv);
      setCursor(shape == kCursorNormal ? kCursorNone : shape);
      // The real character goes to typed and the field shows only '*'. The first such key wipes
      // the field's earlier content.
      if (k >= 32 && k <= 255) {
        if (first) f->clearAll();
        first = false;
        typed += static_cast<char>(k);
        fieldApplyKey(fv, '*');
      } else if (k == key::Backspace) {
        if (!typed.empty()) typed.pop_back();
        fieldApplyKey(fv, key::Backspace);
      } else if (k == key::Esc || k == key::Close) {
        f->undo(true);
        f->exitState = kExitEscape;
      } else if (k == key::Enter) {
        fieldApplyKey(fv, key::Enter);
      }
    }
    if (!fieldPostValidate(fv)) f->exitState = kExitNone;
  }
  f->killFocus();
  if (f->exitState == kExitEscape) return;
  // Padded but never cut. Width 8 with "abc" gives "abc     ". Enter with nothing typed stores
  // width blanks, not the earlier value.
  if (typed.size() < width) typed.append(width - typed.size(), ' ');
  f->varPut(Value(typed));
  f->display();
}

Value GETSECRET(const Args& a) {
  KOR_ROUTINE("GETSECRET");
  std::string initial = a[0].isText() ? a[0].string() : std::string();
  int r = intArg(a, 1, row()), c = intArg(a, 2, col());
  int cursorRow = row(), cursorCol = col();
  if (a[4].isText()) {
    writeAt(r, c, a[4].str());
    c += static_cast<int>(a[4].str().size()) + 1;
  }
  // One '*' per non-blank character, then blanks up to the full length: "ab c " gives "***  ".
  size_t letters = std::count_if(initial.begin(), initial.end(), [](char ch) { return ch != ' '; });
  std::string mask(letters, '*');
  mask.resize(initial.size(), ' ');
  rt::privateVar("CSENHAMASC", Value(mask));
  Value field = fieldForVariable(r, c, "CSENHAMASC");
  size_t width = initial.size();
  // The width is the initial text's length, so an empty initial means no padding.
  fieldOf(field)->reader = makeBlock([width](Args& args) {
    GETPASSWORD(args[0], Value(static_cast<int>(width)));
    return Value();
  });
  readForm(Value::array({field}));
  // Holds the typed text, which GETPASSWORD stored in place of the mask.
  Value result = rt::getVar("CSENHAMASC");
  setPos(cursorRow, cursorCol);
  return result;
}

void declareScreenStateRoutines(rt::RoutineTable& t) {
  t.add("AMBIENTE", [](Args& a) { return AMBIENTE(a[0].log()); }, rt::kEffects);
  t.add("TAMBIENTE", [](Args&) { return TAMBIENTE(); }, rt::kEffects);
  t.add("TAMBIENTE_INIT", [](Args& a) { return TAMBIENTE_INIT(a[0], a[1].log(), a[2].log()); }, rt::kEffects);
  t.add("TAMBIENTE_CLOSE", [](Args& a) { return TAMBIENTE_CLOSE(a[0]); }, rt::kEffects);
  t.add("GET_WINDOW", [](Args& a) { return GET_WINDOW(a); }, rt::kEffects);
  t.add("GETSECRET", [](Args& a) { return GETSECRET(a); }, rt::kEffects);
  // GETPASSWORD returns nothing, so the table entry returns nil.
  t.add("GETPASSWORD", [](Args& a) {
    GETPASSWORD(a[0], a[1]);
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::con
