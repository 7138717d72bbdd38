// LOCKUPMEMO, COMBOLOCKUP, CLICKCOMBO and CTRL_LOCKUP_MEMO.
#include "console/history.h"

#include <algorithm>

#include "console/boxes.h"
#include "console/color.h"
#include "console/form.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

namespace {

// The history being edited (innermost last).
struct History {
  // file and prefix select the store and the key prefix, and var is the upper-cased field name.
  std::string file, prefix, var;
  int size = 10;
  std::vector<std::string> entries;
  int row = 0, col = 0, width = 0;  // the field on the screen
  // This is the 1-based list position set by CTRL_LOCKUP_MEMO; 0 means no deletion was asked for.
  int deleteAt = 0;                 // the entry Ctrl+Del asked to delete
};
std::vector<History>& histories() {
  // A stack of histories: nested LOCKUPMEMO calls each push their own, and the drop-down always
  // works on back().
  static std::vector<History> h;
  return h;
}

// Builds the store key. Prefix "LI", var "NOME" and n 3 give "LINOME3".
std::string entryKey(const History& h, size_t n) { return h.prefix + h.var + std::to_string(n); }

void loadEntries(History& h) {
  h.entries.clear();
  for (int i = 1; i <= h.size; ++i) {
    // Slots 1 to size are read and trimmed, and empty or repeated values are skipped, so gaps in
    // the store close up in the list.
    std::string v(alltrim(widgetStoreRead(h.file, entryKey(h, static_cast<size_t>(i)), true)));
    if (!v.empty() && std::find(h.entries.begin(), h.entries.end(), v) == h.entries.end()) h.entries.push_back(v);
  }
}

// Writes the entries as 1 onward and clears the one after the last.
void writeEntries(const History& h, const std::vector<std::string>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) widgetStoreWrite(h.file, entryKey(h, i + 1), true, entries[i]);
  widgetStoreWrite(h.file, entryKey(h, entries.size() + 1), true, "", true);
}

size_t longest(const std::vector<std::string>& entries) {
  size_t n = 0;
  for (const std::string& e : entries) n = std::max(n, e.size());
  return n;
}

Value bindingTo(bool (*fn)()) {
  // Wraps a routine as a block so that it can be bound to a key; the block returns the routine's
  // result as a logical.
  return makeBlock([fn](Args&) { return Value::logical(fn()); });
}

}  // namespace

std::string historyFile() {
  std::optional<std::string> env = plat::getEnv("AMBIENTE");
  // rfind with position 0 only matches at the start, so this is an upper-case prefix test for
  // KORVO.
  return env && upper(*env).rfind("KORVO", 0) == 0 ? "USERCOOK.SYS" : "COOKIE1.SYS";
}

std::string historyPrefix() {
  Value li = rt::getVar("CLI_RI");
  return li.isText() && upper(alltrim(li.str())) == "LI" ? "LI" : "";
}

bool LOCKUPMEMO(const Args& a) {
  KOR_ROUTINE("LOCKUPMEMO");
  Field* f = fieldOf(activeField());
  if (!f) return true;
  std::string caller = callingRoutine();
  History h;
  h.file = historyFile();
  h.prefix = historyPrefix();
  h.var = upper(f->name);
  // A missing, non-numeric or non-positive size falls back to 10.
  h.size = a[1].isNumber() && a[1].integer() > 0 ? static_cast<int>(a[1].integer()) : 10;
  h.row = f->row;
  h.col = f->col;
  h.width = f->visibleWidth();
  Value valid = a[2];
  bool rememberLast = a[3].isLogical() && a[3].log();
  bool moveToTop = a[4].isLogical() && a[4].log();

  int bottomRow = maxRow();
  // The screen's bottom row is saved here and restored just before returning.
  std::string bottomSaved = saveRect(bottomRow, 0, bottomRow, maxCol());
  BindingsGuard bindings;
  setKey(key::AltDown, bindingTo(COMBOLOCKUP));
  setKey(key::LeftDouble, bindingTo(CLICKCOMBO));
  // The previous Exit and Exact settings and the event mask are kept so they can be put back at
  // the end.
  Value exitBefore = rt::set(rt::Set::Exit, Value::logical(true));
  Value exactBefore = rt::set(rt::Set::Exact, Value::logical(true));
  int maskBefore = setEventMask(kEvAll);

  std::string lastKeyName = caller + h.prefix + h.var;
  Value current = f->varGet();
  if (rememberLast && current.empty()) {
    std::string last = widgetStoreRead("", lastKeyName, false);
    if (!last.empty() && current.isText()) {
      // The remembered value is padded or cut to the current value's length. With a current value
      // of five blanks, "AB" becomes "AB   " and "ABCDEFG" becomes "ABCDE".
      last.resize(std::max(last.size(), current.str().size()), ' ');
      f->varPut(Value(last.substr(0, current.str().size())));
    }
  }
  std::string hint = "[Alt+\x19]=Lista hist\xa2rico";
  if (a[0].isText()) hint = a[0].string();
  if (!hint.empty()) MSGEXP(hint);
  loadEntries(h);
  // Draws a marker character just after the field's visible width, using the colour from CCORJAN.
  writeAt(h.row, h.col + h.width, "\x1f", firstAttr(textVar("CCORJAN", "N/W"), 0x70));
  histories().push_back(h);
  // The destructor pops this history when the routine leaves, including when it leaves through an
  // exception.
  struct Pop {
    ~Pop() { histories().pop_back(); }
  } pop;

  // The field is edited as a copy at its place, so that the drop-down and
  // the validation see one value and the form's own field stays as it was
  // until the value is accepted.
  auto copy = std::make_shared<Value>(f->varGet());
  Value block = makeBlock([copy](Args& args) {
    if (args.size() > 0) *copy = args[0];
    return *copy;
  });
  std::string colour = pairText(f->unselectedAttr) + "," + pairText(f->enhancedAttr);
  Value edit = makeField(f->row, f->col, block, f->name, f->picture, colour);
  int leaveKey = key::Enter;
  // Edits again until Esc or Close is pressed, or the validation block returns true. A value that
  // is not a block accepts on the first pass.
  for (;;) {
    readForm(Value::array({edit}));
    leaveKey = lastKey();
    // The form's variable takes the copy on every pass, Esc included.
    f->varPut(*copy);
    if (leaveKey == key::Esc || leaveKey == key::Close) break;
    if (!valid.isBlock() || evalBlock(valid, {*copy}).log()) break;
  }

  std::string value(alltrim(copy->isText() ? copy->str() : std::string_view()));
  if (!value.empty() && leaveKey != key::Esc && leaveKey != key::Close) {
    std::vector<std::string> entries = histories().back().entries;
    // With moveToTop, an existing equal entry is removed so that the value goes back in at the
    // top. Without it, a value already in the list leaves the store unchanged.
    if (moveToTop) entries.erase(std::remove(entries.begin(), entries.end(), value), entries.end());
    if (std::find(entries.begin(), entries.end(), value) == entries.end()) {
      if (static_cast<int>(entries.size()) > h.size) entries.resize(static_cast<size_t>(h.size));
      entries.insert(entries.begin(), value);
      for (size_t i = 0; i < entries.size(); ++i)
        widgetStoreWrite(h.file, entryKey(h, i + 1), true, entries[i]);
    }
  }
  if (rememberLast && !value.empty()) widgetStoreWrite("", lastKeyName, false, value);

  setEventMask(maskBefore);
  rt::set(rt::Set::Exact, exactBefore);
  rt::set(rt::Set::Exit, exitBefore);
  // Leaves a key for the form to read next: Esc after Esc or Close, Up after Up, otherwise Enter.
  pushKey(leaveKey == key::Esc || leaveKey == key::Close ? key::Esc : leaveKey == key::Up ? key::Up : key::Enter);
  restoreRect(bottomRow, 0, bottomRow, maxCol(), bottomSaved);
  return true;
}

bool COMBOLOCKUP() {
  KOR_ROUTINE("COMBOLOCKUP");
  // Only works while a LOCKUPMEMO is running, since the history comes from the stack.
  if (histories().empty()) return false;
  BindingsGuard bindings;
  // Clears the two bindings while the list is open, so Alt+Down or a double click inside it does
  // not open another drop-down.
  setKey(key::AltDown, Value());
  setKey(key::LeftDouble, Value());
  for (;;) {
    History& h = histories().back();
    if (h.entries.empty()) return false;
    int count = static_cast<int>(h.entries.size());
    size_t width = longest(h.entries);
    // The box hangs from the field; where the screen ends below it, it
    // shows fewer lines (at least one: on a very short screen it covers
    // the field's own row).
    int lines = std::min(count, std::max(1, maxRow() - h.row - 1));
    int top = std::min(h.row + 1, std::max(0, maxRow() - lines));
    int bottom = top + lines;
    // The right edge leaves one column for the border after the longest entry and is clipped to
    // the screen.
    int left = h.col, right = std::min(maxCol(), h.col + static_cast<int>(width) + 1);
    std::string under = saveScreen();
    ScreenStateGuard screenState;
    uint8_t attr = firstAttr(textVar("CCORJAN", "N/W"), 0x70);
    drawBox(top, left, bottom, right, "\xb3\xc4\xb3\xb3\xd9\xc4\xc0\xb3", attr);
    BOXSHADOW(top, left, bottom, right);
    ListSpec spec;
    spec.top = top;
    spec.bottom = bottom - 1;
    spec.left = left + 1;
    spec.right = right - 1;
    for (const std::string& e : h.entries) {
      std::string t = e;
      // Every item is padded to the longest entry so that the list rows have one width.
      t.resize(width, ' ');
      spec.items.push_back(t);
    }
    spec.handler = [](int mode, int cur, int rel) { return CTRL_LOCKUP_MEMO(mode, cur, rel); };
    // Reset before each opening; the key handler sets it on Ctrl+Del.
    h.deleteAt = 0;
    int chosen = listChoose(spec);
    restoreScreen(under);
    // The history is taken again after the list, because code run during listChoose can change the
    // vector.
    History& after = histories().back();
    if (after.deleteAt > 0) {
      // deleteAt is the 1-based position from the list, so deleteAt 1 erases the first entry.
      after.entries.erase(after.entries.begin() + (after.deleteAt - 1));
      writeEntries(after, after.entries);
      continue;  // the list opens again without the entry
    }
    if (chosen > 0) {
      std::string text = after.entries[static_cast<size_t>(chosen - 1)];
      Value old = fieldOf(activeField()) ? fieldOf(activeField())->varGet() : Value();
      // A shorter choice is padded to the field's current length. A longer one is not cut.
      if (old.isText() && text.size() < old.str().size()) text.resize(old.str().size(), ' ');
      putActiveField(Value(text));
    }
    return chosen > 0;
  }
}

bool CLICKCOMBO() {
  if (histories().empty()) return false;
  const History& h = histories().back();
  // Only a click on the field's row in columns col+1 to col+width opens the list. With col 10 and
  // width 8, that is columns 11 to 18.
  if (mouseRow() != h.row || mouseCol() < h.col + 1 || mouseCol() > h.col + h.width) return false;
  return COMBOLOCKUP();
}

int CTRL_LOCKUP_MEMO(int mode, int current, int relativeRow) {
  (void)relativeRow;
  // Every mode except the exception mode simply continues the list.
  if (mode != kListException) return kListContinue;
  int k = lastKey();
  if (k == key::CtrlDel && !histories().empty()) {
    histories().back().deleteAt = current;
    return kListAbort;
  }
  if (k == key::Esc || k == key::Close) return kListAbort;
  if (k == key::Enter || k == key::LeftDouble || k == key::LeftDown) return kListSelect;
  // Any other key is returned as kListGoto.
  return kListGoto;
}

void resetHistories() { histories().clear(); }

void declareHistoryRoutines(rt::RoutineTable& t) {
  t.add("LOCKUPMEMO", [](Args& a) { return Value::logical(LOCKUPMEMO(a)); }, rt::kEffects);
  t.add("COMBOLOCKUP", [](Args&) { return Value::logical(COMBOLOCKUP()); }, rt::kEffects);
  t.add("CLICKCOMBO", [](Args&) { return Value::logical(CLICKCOMBO()); }, rt::kEffects);
  t.add("CTRL_LOCKUP_MEMO", [](Args& a) {
    // Arguments that are not numbers become 0, and the relative row is always passed as 0.
    return Value(CTRL_LOCKUP_MEMO(a[0].isNumber() ? static_cast<int>(a[0].integer()) : 0,
                                  a[1].isNumber() ? static_cast<int>(a[1].integer()) : 0, 0));
  }, rt::kEffects);
}

}  // namespace kor::con
