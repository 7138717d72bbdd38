// The form-field system: the forms being read, making fields, the read
// loop over a form's fields, GETVAR/GETPOS and the forms' reset (the field
// editor is in form_field.cpp, the GET object in form_class.cpp, the
// routines by name in form_routines.cpp).
#include "console/form.h"

#include <algorithm>

#include "console/color.h"
#include "console/form_internal.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

// The stack of forms being read, innermost at the back: readForm pushes one entry per read and
// pops it when the read ends, so nested reads (a form opened inside a field's entry condition)
// stack up here.
std::vector<FormState>& forms() {
  static std::vector<FormState> stack;
  return stack;
}

namespace {


// The updated flag of the last form that finished, stored by readForm's cleanup just before the
// pop, so readUpdated can still answer after the stack is empty.
bool& lastUpdated() {
  static bool u = false;
  return u;
}

// The innermost form's active field, or nullptr when no form is being read or when `active` is
// still nil before readForm has set the first field.
Field* activeFieldPtr() { return forms().empty() ? nullptr : fieldOf(forms().back().active); }

// "NAME", "NAME[2][3]", "M->NAME": the base name in upper case and the subscripts.
void splitName(std::string_view text, std::string& name, std::vector<int>& subs) {
  // Example: "M->AITENS[2][3]" drops everything up to the arrow, gives the name "AITENS" and the
  // subscripts {2, 3}. A "[" without a closing "]" ends the subscripts there.
  std::string_view t = alltrim(text);
  size_t arrow = t.find("->");
  if (arrow != std::string_view::npos) t = t.substr(arrow + 2);
  size_t bracket = t.find('[');
  name = upper(alltrim(t.substr(0, bracket)));
  subs.clear();
  while (bracket != std::string_view::npos) {
    size_t close = t.find(']', bracket);
    if (close == std::string_view::npos) break;
    // The text between the brackets is read as a number and cut to an integer.
    subs.push_back(static_cast<int>(valNumber(t.substr(bracket + 1, close - bracket - 1)).integer()));
    bracket = t.find('[', close);
  }
}

}  // namespace

// dynamic_cast makes objects of any other class, and non-objects, give nullptr rather than a wrong
// Field.
Field* fieldOf(const Value& v) {
  ObjectRep* o = v.objectRep();
  auto* r = o ? dynamic_cast<FieldRep*>(o) : nullptr;
  return r ? &r->f : nullptr;
}

// --- making fields ---------------------------------------------------------------

void colours(Field& f, std::string_view colour) {
  // With no colour given, both attributes come from the current colour settings. With one, the
  // spec's standard entry becomes the unselected colour, and each missing entry falls back to the
  // current setting.
  if (colour.empty()) {
    f.unselectedAttr = colorAttr(kUnselected);
    f.enhancedAttr = colorAttr(kEnhanced);
    return;
  }
  ColorSpec s = parseColor(colour);
  f.unselectedAttr = s.at(kStandard, colorAttr(kUnselected));
  f.enhancedAttr = s.at(kEnhanced, colorAttr(kEnhanced));
}

Value makeField(int row, int col, Value getset, std::string_view name, std::string_view picture,
                std::string_view colour, Value when, Value valid) {
  // The new rep is handed to the Value returned, with the GET class, so messages sent to the field
  // reach fieldClass's methods.
  auto* rep = new FieldRep();
  rep->cls = fieldClass();
  Field& f = rep->f;
  f.row = row;
  f.col = col;
  // A getter/setter field still gets an upper-case name and subscripts, so GETVAR and GETPOS can
  // find it.
  splitName(name, f.name, f.subscript);
  f.block = std::move(getset);
  f.picture = std::string(picture);
  colours(f, colour);
  f.when = std::move(when);
  f.valid = std::move(valid);
  return Value::fromRep(VType::Object, rep);
}

Value fieldForVariable(int row, int col, std::string_view variable, std::string_view picture,
                       std::string_view colour, Value when, Value valid) {
  // Only the part after "->" is kept, so "M->NOME" edits NOME.
  std::string text(alltrim(variable));
  size_t arrow = text.find("->");
  if (arrow != std::string::npos) text = text.substr(arrow + 2);
  // Called with no arguments, the block reads the variable or element, or gives nil when it is
  // missing. Called with one, it writes through the element when found. It creates a missing
  // variable only for a plain name, never for an element of a missing list, and returns the value
  // given. The text argument is the block's source form.
  Value block = makeBlock(
      [text](Args& a) -> Value {
        Value* target = rt::varElement(text);
        if (a.size() == 0) return target ? *target : Value();
        if (target)
          target->derefMut() = a[0];
        else if (text.find('[') == std::string::npos)
          rt::assignVar(text, a[0]);
        return a[0];
      },
      "{|x| iif(x == NIL, " + text + ", " + text + " := x)}");
  return makeField(row, col, std::move(block), text, picture, colour, std::move(when), std::move(valid));
}

namespace {
// True when any form on the stack reads this very list, compared with rt::valuesEqual's flag set.
bool listBeingRead(const Value& list) {
  for (const FormState& f : forms())
    if (rt::valuesEqual(f.fields, list, true)) return true;
  return false;
}
}  // namespace

Value addGet(int row, int col, std::string_view variable, std::string_view picture, Value valid, Value when,
             std::string_view colour) {
  Value field = fieldForVariable(row, col, variable, picture, colour, std::move(when), std::move(valid));
  // A missing or non-list GETLIST gets a new program-wide empty list. A GETLIST that a running
  // read is using is shadowed by a private one, so that read's fields are not extended.
  Value* list = rt::findVar("GETLIST");
  if (!list || !list->isArray()) {
    rt::publicVar("GETLIST", Value::array());
    list = rt::findVar("GETLIST");
  } else if (listBeingRead(*list)) {
    // A form built while this one is read: its own list, in the caller's frame.
    rt::privateVar("GETLIST", Value::array());
    list = rt::findVar("GETLIST");
  }
  // The field goes into the list the variable refers to, then it is drawn at once.
  list->derefMut().push(field);
  fieldOf(field)->display();
  return field;
}

// --- reading ------------------------------------------------------------------------

Value activeField() { return forms().empty() ? Value() : forms().back().active; }
// The innermost form's fields, or nil outside a read.
Value activeForm() { return forms().empty() ? Value() : forms().back().fields; }

// Outside a read, GETLIST serves only when it holds a list; otherwise nil.
Value currentFieldList() {
  if (!forms().empty()) return forms().back().fields;
  Value list = rt::getVar("GETLIST");
  return list.isArray() ? list : Value();
}

// Only a flag is set: readForm checks it after the current reader returns, and standardReader
// turns it into kExitWrite. GETLIST is emptied only when the variable exists.
void killRead(bool clear) {
  if (!forms().empty()) forms().back().kill = true;
  if (clear && rt::varExists("GETLIST")) rt::assignVar("GETLIST", Value::array());
}

// During a read this is the current form's flag; after it, the flag of the last form that ended.
bool readUpdated() { return forms().empty() ? lastUpdated() : forms().back().updated; }

namespace {

void markUpdated() {
  if (!forms().empty()) forms().back().updated = true;
}

// A nil condition passes. A block runs with the field as its argument, and any other value is
// taken as it is. Only a logical false refuses; any non-logical result counts as true.
bool evalCondition(const Value& cond, Value& field) {
  if (cond.isNil()) return true;
  Value r = cond.isBlock() ? evalBlock(cond, Args{field}) : cond;
  return !r.isLogical() || r.log();
}

// The field of the form at a screen cell (0 when none).
int fieldAtCell(int r, int c) {
  // Fields are searched in list order and the first that covers the cell wins. Each covers at
  // least one column even with width 0. The result counts from 1.
  if (forms().empty()) return 0;
  const Value& list = forms().back().fields;
  for (size_t i = 0; i < list.size(); ++i) {
    Field* f = fieldOf(list.at(i));
    if (f && f->row == r && c >= f->col && c < f->col + std::max(1, f->visibleWidth())) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The scoreboard: row 0 from column 60, saved before its first message
// and given back when the outermost read ends.
constexpr int kBoardCol = 60;
// `saved` tells whether `under` holds the cells of row 0 from column 60 to the last column;
// `width` is that span, e.g. 20 when maxCol() is 79.
struct Scoreboard {
  bool saved = false;
  int width = 0;
  std::string under;
};
Scoreboard& board() {
  static Scoreboard b;
  return b;
}

void scoreboardWrite(std::string_view text) {
  // With the scoreboard setting off nothing is written or saved. The first message of a read saves
  // the cells under it.
  if (!rt::setting(rt::Set::Scoreboard).log()) return;
  Scoreboard& b = board();
  if (!b.saved) {
    b.width = std::max(0, maxCol() - kBoardCol + 1);
    b.under = saveRect(0, kBoardCol, 0, maxCol());
    b.saved = true;
  }
  // The text is cut and padded to the full width, so "Ins" padded to 20 columns also erases a
  // longer earlier message.
  std::string t(text.substr(0, static_cast<size_t>(b.width)));
  t.resize(static_cast<size_t>(b.width), ' ');
  writeAt(0, kBoardCol, t, colorAttr(kStandard));
}

void scoreboardRestore() {
  Scoreboard& b = board();
  // The cells go back only when something was saved. The reset lets the next read save afresh.
  if (b.saved) restoreRect(0, kBoardCol, 0, kBoardCol + b.width - 1, b.under);
  b = Scoreboard{};
}

// When insert is off, a blank is written only if the board was already saved, so no cells are
// saved just to show nothing.
void showInsertMode() {
  bool ins = rt::setting(rt::Set::Insert).log();
  setCursor(ins ? kCursorInsert : kCursorNormal);
  if (ins || board().saved) scoreboardWrite(ins ? "Ins" : "");
}

}  // namespace

// The third argument of key bindings: the variable the active field edits.
void installEditedVariable() {
  // The lambda looks up the active field each time it is called, so it follows nested reads rather
  // than the field current at install time.
  setEditedVariableSource([] {
    Field* f = activeFieldPtr();
    return f ? f->name : std::string();
  });
}

// For a non-field it returns false with no exit state set. A field whose variable cannot be edited
// gets kExitWhen, so readForm passes over it in the direction of travel.
bool fieldPreValidate(Value& fv) {
  Field* f = fieldOf(fv);
  if (!f) return false;
  if (!f->editableType()) {
    f->exitState = kExitWhen;
    return false;
  }
  // Up on the first field or Down on the last kept the user in the field:
  // the entry condition (perhaps a widget) does not run again.
  bool again = f->reentering;
  f->reentering = false;
  bool ok = again || evalCondition(f->when, fv);
  // A widget running as the entry condition that stored a value and said
  // so (the field's changed flag) counts as a change of the form.
  if (f->changed) {
    markUpdated();
    f->changed = false;
  }
  if (!ok) f->exitState = kExitWhen;
  // Checked after the entry condition, so an entry condition that called killRead ends the form as
  // a write.
  if (!forms().empty() && forms().back().kill) {
    f->exitState = kExitWrite;
    ok = false;
  }
  f->display();
  return ok;
}

// A non-field passes. After Esc the validation is skipped, since the variable has already been
// restored.
bool fieldPostValidate(Value& fv) {
  Field* f = fieldOf(fv);
  if (!f) return true;
  if (f->exitState == kExitEscape) return true;
  // Bad input is refused before anything is stored: the variable keeps its old value and the user
  // stays in the field.
  if (f->badInput()) {
    beep();
    scoreboardWrite("Data inválida"_cp);
    f->rearm();
    return false;
  }
  // Edits are stored before the validation runs, so the valid callback sees the new value.
  // updateBuffer then shows the variable as formatted.
  if (f->changed) {
    f->assign();
    markUpdated();
    f->updateBuffer();
    f->changed = false;
  }
  bool ok = evalCondition(f->valid, fv);
  if (f->hasFocus) f->updateBuffer();
  // kExitNone makes standardReader's outer loop keep the user in the field.
  if (!ok) {
    f->exitState = kExitNone;
    f->rearm();
  }
  return ok;
}

// Key 0, a timeout or an action that ended the wait, matches no case and falls outside the 32–255
// range, so it changes nothing.
void fieldApplyKey(Value& fv, int k) {
  Field* f = fieldOf(fv);
  if (!f) return;
  switch (k) {
    case key::Up:
    case key::ShiftTab: f->exitState = kExitUp; break;
    case key::Down:
    case key::Tab: f->exitState = kExitDown; break;
    case key::Enter: f->exitState = kExitEnter; break;
    case key::PgUp:
    case key::PgDn:
    case key::CtrlW:
    case key::CtrlEnd: f->exitState = kExitWrite; break;
    case key::CtrlHome: f->exitState = kExitTop; break;
    // With the escape setting off, Esc does nothing. A close request always undoes the field and
    // leaves.
    case key::Esc:
      if (!rt::setting(rt::Set::Escape).log()) break;
      [[fallthrough]];
    case key::Close:
      f->undo(true);
      f->exitState = kExitEscape;
      break;
    case key::Ins:
      rt::set(rt::Set::Insert, Value::logical(!rt::setting(rt::Set::Insert).log()));
      showInsertMode();
      break;
    case 533:  // Ctrl+U
      f->undo();
      break;
    case key::Home: f->home(); break;
    case key::End: f->end(); break;
    case key::Left: f->left(); break;
    case key::Right: f->right(); break;
    case key::CtrlLeft: f->wordLeft(); break;
    case key::CtrlRight: f->wordRight(); break;
    case key::Backspace: f->backspace(); break;
    case key::Del: f->del(); break;
    case 532: f->delWordRight(); break;  // Ctrl+T
    case 537: f->delEnd(); break;        // Ctrl+Y
    case key::CtrlBackspace: f->delWordLeft(); break;
    case key::LeftDown:
    case key::LeftDouble: {
      // A non-zero target means a form is on the stack, so forms().back() is valid here. A click
      // on another field leaves with its 1-based index. A click on this field's row moves the
      // cursor to the clicked column plus the scroll offset, only onto an editable position.
      int target = fieldAtCell(mouseRow(), mouseCol());
      Field* active = activeFieldPtr();
      if (target && fieldOf(forms().back().fields.at(static_cast<size_t>(target - 1))) != f) {
        f->mouseTarget = target;
        f->exitState = kExitMouse;
      } else if (target && active == f && f->row == mouseRow()) {
        int p = mouseCol() - f->col + f->scrollOffset();
        if (f->layout().editable(p)) f->pos = p;
        f->display();
      }
      break;
    }
    default:
      if (k >= 32 && k <= 255) {
        char c = static_cast<char>(k);
        // A "." or "," in a number picture with a decimal point jumps to the decimals instead of
        // being typed.
        if ((c == '.' || c == ',') && f->layout().type() == 'N' && f->layout().pointPos() >= 0) {
          f->toDecPos();
        } else {
          f->type(c);
          // Running past the end leaves the field as Enter would. With the confirm setting on, the
          // flag is cleared with a beep and the user stays.
          if (f->typeOut && !rt::setting(rt::Set::Confirm).log()) f->exitState = kExitEnter;
          if (f->typeOut && rt::setting(rt::Set::Confirm).log()) {
            f->typeOut = false;
            beep();
          }
        }
      }
      break;
  }
}

// The time left is worked out again on each pass, so time spent in bound actions counts against
// the wait. For example, with 1000 ms and a 300 ms action, the next wait is 700 ms. A key with no
// runnable binding is returned to the caller.
int readFieldKey(Value& fv, Wait w) {
  Field* f = fieldOf(fv);
  int64_t start = plat::monotonicMillis();
  for (;;) {
    Wait left = w;
    if (w.millis > 0) left.millis = std::max<int64_t>(0, start + w.millis - plat::monotonicMillis());
    int k = inkey(left, eventMask() | kEvLeftDown);
    if (k == 0) return 0;
    if (!bindingRunnable(k)) return k;
    if (!f || !f->hasFocus) {
      runBinding(k);
      continue;
    }
    // The action sees what was typed in the variable.
    if (f->changed && !f->badInput()) {
      f->assign();
      markUpdated();
      f->changed = false;
    }
    // The variable and the buffer are both compared across the action. A changed variable reloads
    // the buffer and marks the form updated. An action that edited only the buffer sets `changed`,
    // so post-validation stores it.
    Value before = f->varGet();
    std::string buffer = f->buffer;
    runBinding(k);
    if (!f->hasFocus) continue;  // an action that ended the focus itself
    if (!rt::valuesEqual(f->varGet(), before, true)) {
      f->updateBuffer();
      markUpdated();
    } else {
      if (f->buffer != buffer) f->changed = true;
      f->display();
    }
    // An action that flipped the insert setting gets the cursor shape and the scoreboard brought
    // into line.
    if (rt::setting(rt::Set::Insert).log() != (cursorShape() == kCursorInsert)) showInsertMode();
    // An action that ended the read, or set the field's way out, ends the wait.
    if ((!forms().empty() && forms().back().kill) || f->exitState != kExitNone) return 0;
  }
}

// The inner loop reads keys until some exit is set. The outer loop repeats it when post-validation
// refuses. A pending kill becomes a write exit so the loop ends.
void standardReader(Value& fv) {
  Field* f = fieldOf(fv);
  if (!f) return;
  if (!fieldPreValidate(fv)) return;
  f->setFocus();
  showInsertMode();
  while (f->exitState == kExitNone) {
    while (f->exitState == kExitNone) {
      int k = readFieldKey(fv);
      fieldApplyKey(fv, k);
      if (!forms().empty() && forms().back().kill && f->exitState == kExitNone) f->exitState = kExitWrite;
    }
    if (!fieldPostValidate(fv)) f->exitState = kExitNone;
  }
  f->killFocus();
}

bool readForm(Value fields, int start) {
  // The destructor of `pop` runs on every return path: it saves the updated flag, pops the form,
  // gives back the scoreboard only when the outermost read ends, and restores the cursor shape.
  KOR_ROUTINE("READMODAL");
  if (!fields.isArray()) return false;
  installEditedVariable();
  int shape = cursorShape();
  forms().push_back(FormState{fields, Value(), false, false});
  struct Pop {
    int shape;
    ~Pop() {
      lastUpdated() = forms().back().updated;
      forms().pop_back();
      if (forms().empty()) scoreboardRestore();
      setCursor(shape);
    }
  } pop{shape};
  for (size_t i = 0; i < fields.size(); ++i)
    if (Field* f = fieldOf(fields.at(i))) f->display();
  int n = static_cast<int>(fields.size());
  // The start is clamped: 0 gives 1, and 9 with five fields gives 5. With no fields, n is 0, the
  // loop never runs, and the result is false.
  int pos = std::clamp(start, 1, std::max(1, n));
  int direction = kExitDown;
  while (pos >= 1 && pos <= n && !forms().back().kill) {
    Value fv = fields.at(static_cast<size_t>(pos - 1));
    Field* f = fieldOf(fv);
    // Entries that are not fields are stepped over in the current direction.
    if (!f) {
      pos += direction == kExitUp ? -1 : 1;
      continue;
    }
    forms().back().active = fv;
    f->exitState = kExitNone;
    // A field has a reader of its own when its reader is a block or a non-empty routine name.
    bool own = f->reader.isBlock() || (f->reader.isText() && !f->reader.str().empty());
    if (f->reader.isBlock())
      evalBlock(f->reader, Args{fv});
    else if (own)
      rt::callRoutine(f->reader.str(), Args{fv});
    else
      standardReader(fv);
    if (forms().back().kill) break;
    // A reader of its own that set no way out goes on to the next field.
    if (own && f->exitState == kExitNone) f->exitState = kExitEnter;
    bool exitOnUpDown = rt::setting(rt::Set::Exit).log();
    int e = f->exitState;
    // A skipped field keeps the direction the user was moving in.
    if (e == kExitWhen) e = direction;
    switch (e) {
      case kExitUp:
        direction = kExitUp;
        // At the top, Up ends the form under the exit setting. A field skipped at the top turns
        // the travel downward, and otherwise the same field is read again without its entry
        // condition.
        if (pos == 1) {
          if (exitOnUpDown) return forms().back().updated;
          if (f->exitState == kExitWhen)
            direction = kExitDown, ++pos;  // nothing above: go down instead
          else
            f->reentering = true;  // the user stays in the field
        } else {
          --pos;
        }
        break;
      case kExitDown:
        direction = kExitDown;
        if (pos == n) {
          // Down on the last field ends the form under the exit setting, or when that field was
          // skipped. Enter on the last pushes pos to n + 1, which ends the loop.
          if (exitOnUpDown || f->exitState == kExitWhen) return forms().back().updated;
          f->reentering = true;
        } else {
          ++pos;
        }
        break;
      case kExitEnter:
        direction = kExitDown;
        ++pos;
        break;
      case kExitTop:
        direction = kExitDown;
        pos = 1;
        break;
      case kExitBottom:
        direction = kExitUp;
        pos = n;
        break;
      case kExitMouse:
        direction = f->mouseTarget < pos ? kExitUp : kExitDown;
        pos = f->mouseTarget;
        break;
      case kExitWrite:
      case kExitEscape: return forms().back().updated;
      // Any other state, such as kExitNone, reads the same field again.
      default: break;
    }
  }
  return forms().back().updated;
}

bool READ() {
  // The updated flag comes back from the read. Afterwards GETLIST is emptied, whichever GETLIST,
  // public or private, is visible now.
  Value list = rt::getVar("GETLIST");
  bool updated = readForm(list);
  if (rt::varExists("GETLIST")) rt::assignVar("GETLIST", Value::array());
  return updated;
}

bool activeFieldView(ActiveFieldView& out) {
  Field* f = activeFieldPtr();
  if (!f) return false;
  out.name = f->name;
  out.value = f->varGet();
  out.editText = f->editText();
  return true;
}

// With the focus, the buffer is reloaded from the variable; without it, the field is only redrawn.
bool putActiveField(const Value& v) {
  Field* f = activeFieldPtr();
  if (!f) return false;
  f->varPut(v);
  if (f->hasFocus)
    f->updateBuffer();
  else
    f->display();
  return true;
}

void refreshActiveField() {
  if (Field* f = activeFieldPtr()) f->display();
}

// --- GETVAR / GETPOS -------------------------------------------------------------------

std::string GETVAR() {
  KOR_ROUTINE("GETVAR");
  Field* f = activeFieldPtr();
  if (!f) return {};
  std::string name = f->name;
  // Example: a field on "GNOME" gives "CNOME". Only the first letter is changed.
  if (!name.empty() && (name[0] == 'G' || name[0] == 'g')) name[0] = 'C';
  return name;
}

// Names are compared without subscripts, so "aitens" finds the field on "AITENS[2]", while
// "AITENS[2]" finds nothing.
int GETPOS(std::string_view name, const Value& list) {
  KOR_ROUTINE("GETPOS");
  Value fields = list.isArray() ? list : currentFieldList();
  std::string want = upper(alltrim(name));
  for (size_t i = 0; i < fields.size(); ++i)
    if (Field* f = fieldOf(fields.at(i)); f && f->name == want) return static_cast<int>(i) + 1;
  return 0;
}


// The stack is cleared directly, so no read's cleanup runs: the scoreboard cells are forgotten,
// not given back.
void resetForms() {
  forms().clear();
  lastUpdated() = false;
  board() = Scoreboard{};
}

}  // namespace kor::con
