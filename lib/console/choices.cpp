// LIST_BOX with its key handler, and the option-list helpers (RETELEM,
// SETAOPCOES, SETAVALOP, CHECK_BOXLIST, ELEM_ACH).
#include "console/choices.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/form.h"
#include "console/form_internal.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "console/widgets.h"
#include "platform/clock.h"
#include "runtime/runtime.h"
#include "values/convert.h"
#include "values/textform.h"

namespace kor::con {

namespace {

constexpr uint8_t kArrowAttr = 0x17;  // W/B

// The drop-downs open (innermost last), for FCT_ACH's search, and the
// search text typed so far.
struct ChoiceState {
  // texts is a stack of the open lists' item texts, pushed by openList and popped when it returns,
  // and FCT_ACH searches only the top entry. search and searchAt hold the typed text and the time
  // of its last key, in monotonic milliseconds.
  std::vector<std::vector<std::string>> texts;
  std::string search;
  int64_t searchAt = 0;
  bool searching = false;
};
ChoiceState& state() {
  static ChoiceState s;
  return s;
}

// Writes a variable of the coded field (none without an active field).
void assign(const std::string& name, Value v) {
  // gather leaves both names empty when there is no active field, so outside a form nothing is
  // written.
  if (!name.empty()) rt::assignVar(name, std::move(v));
}

int intArg(const Args& a, size_t i, int fallback) {
  return a[i].isNumber() ? static_cast<int>(a[i].integer()) : fallback;
}

// Trims the text, then truncates it to width when width is not negative; an empty result becomes
// one blank. For example "  " gives " ", and "Norte" with width 3 gives "Nor".
std::string cut(std::string_view text, int width) {
  std::string t(alltrim(text));
  if (width >= 0 && static_cast<int>(t.size()) > width) t.resize(static_cast<size_t>(width));
  return t.empty() ? std::string(" ") : t;
}

// The code's number: digits in a text, or a number.
int codeNumber(const Value& code) {
  // Numbers are truncated to integers, and texts are trimmed and read as numbers; anything else,
  // nil included, gives 0.
  if (code.isNumber()) return static_cast<int>(code.integer());
  if (code.isText()) return static_cast<int>(valNumber(alltrim(code.str())).integer());
  return 0;
}

// The number as digits with leading zeros, as wide as the old code text (at
// least as many digits as the number needs).
std::string zeroPadded(int n, const Value& old) {
  // For example 7 with old code "03" gives "07", and 123 with "03" gives "123"; when the old code
  // is not text the digits come without padding.
  std::string digits = std::to_string(n);
  size_t width = old.isText() ? old.str().size() : 0;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Screen types 1 to 3 each pick their own hint, and any other type gets the one that offers Esc.
std::string hintFor(int type) {
  std::string h = std::string(" [Alt "_cp);
  h += '\x19';
  switch (type) {
    case 1: return h + std::string("]=Lista Opçôes   [PgDn]=Próx.Tela "_cp);
    case 2: return h + std::string("]=Lista Opçôes   [PgDn]=Próx.Tela   [PgUp]=Tela Ant. "_cp);
    case 3: return h + std::string("]=Lista Opçôes   [Enter]=Confirma                    "_cp);
    default: return h + std::string("]=Lista Opçôes   [PgDn]=Próx.Tela   [Esc]=Sai "_cp);
  }
}

bool opensList(int k) { return k == key::AltDown || k == key::Space || k == key::CtrlDown; }
bool leavesField(int k) {
  switch (k) {
    case key::Enter: case key::PgUp: case key::PgDn: case key::Up: case key::Down:
    case key::Esc: case key::CtrlEnd: case key::CtrlHome: case key::Close:
      return true;
    default: return false;
  }
}

// The key the form gets for the key that decided.
int formKey(int deciding) {
  // A key that opened the list, or a click, becomes Enter, and the vertical moves pass through
  // unchanged. Every other key, Enter and Esc included, becomes Down.
  if (opensList(deciding) || deciding == key::LeftDown || deciding == key::LeftDouble) return key::Enter;
  if (deciding == key::Down || deciding == key::Up || deciding == key::PgDn || deciding == key::PgUp) return deciding;
  return key::Down;
}

// What LIST_BOX works on, gathered from its arguments and the active field.
struct DropDown {
  std::string displayVar, codeVar;
  std::vector<std::string> all;  // display texts of every option, padded
  std::vector<int> shown;        // option numbers offered (all, or the enabled ones)
  // row and col default to the field's position and top defaults to row. lines is the list's
  // height in rows (at least 1), and start is the shown position used when the code names no
  // option.
  int row = 0, col = 0, width = 0, type = 1, top = 0, lines = 5, start = 1;
  std::string question, title;
  // translated means an enable array was passed, so shown positions differ from option numbers and
  // codes have to be mapped between them.
  bool translated = false;
};

bool gather(const Args& a, DropDown& d) {
  Value active = activeField();
  Field* f = fieldOf(active);
  std::string name = f ? f->name : std::string();
  // A field whose name starts with G or g is coded. For field "GUF" the display goes to GUF, the
  // code to CUF, and the options default to the array AUF; any other field name is used for both
  // variables.
  bool coded = !name.empty() && (name[0] == 'G' || name[0] == 'g');
  std::string stem = coded ? name.substr(1) : name;
  d.displayVar = name;
  d.codeVar = coded ? "C" + stem : name;
  Value options = a[0].isArray() ? a[0] : rt::getVar("A" + stem);
  int element = intArg(a, 9, 0);
  size_t longest = 0;
  // Each option's text (the element named by the tenth argument, or all elements joined) is padded
  // to the longest one, so all texts have the same width.
  for (const Value& o : options.items()) {
    d.all.push_back(optionText(o, element));
    longest = std::max(longest, d.all.back().size());
  }
  for (std::string& t : d.all) t.resize(longest, ' ');
  d.row = intArg(a, 1, f ? f->row : row());
  d.col = intArg(a, 2, f ? f->col : col());
  // The width defaults to that padded text width.
  d.width = intArg(a, 3, d.all.empty() ? 0 : static_cast<int>(d.all[0].size()));
  Value screenType = rt::getVar("NTELAATUAL");
  d.type = intArg(a, 5, screenType.isNumber() ? static_cast<int>(screenType.integer()) : 1);
  d.top = intArg(a, 6, d.row);
  d.question = a[7].isText() ? a[7].string() : std::string();
  d.lines = std::max(1, intArg(a, 8, 5));
  d.start = intArg(a, 10, 1);
  d.title = a[11].isText() ? a[11].string() : std::string();
  for (size_t i = 0; i < d.all.size(); ++i) {
    bool on = true;
    // With an enable array, options whose entry is missing or not true are hidden; without one,
    // all options are shown. For example {.T., .F., .T.} shows options 1 and 3.
    if (a[4].isArray()) {
      d.translated = true;
      on = i < a[4].size() && a[4].at(i).isLogical() && a[4].at(i).log();
    }
    if (on) d.shown.push_back(static_cast<int>(i) + 1);
  }
  // Returns false when there are no options or none is enabled, and LIST_BOX then returns .F.
  // without changing anything.
  return !d.shown.empty();
}

// The shown position of an option number (0 when it is not shown).
int shownPos(const DropDown& d, int option) {
  // With shown {2, 5, 7}, option 5 is at position 2, and option 4 gives 0.
  auto it = std::find(d.shown.begin(), d.shown.end(), option);
  return it == d.shown.end() ? 0 : static_cast<int>(it - d.shown.begin()) + 1;
}

const std::string& textOf(const DropDown& d, int pos) {
  static const std::string none;
  // Positions outside the shown range give a shared empty text.
  if (pos < 1 || pos > static_cast<int>(d.shown.size())) return none;
  return d.all[static_cast<size_t>(d.shown[static_cast<size_t>(pos) - 1] - 1)];
}

// The list itself: the chosen position among the shown options, or 0.
int openList(const DropDown& d, int current) {
  std::string hint = std::string(" [ "_cp);
  hint += '\x18';
  hint += ' ';
  hint += '\x19';
  hint += std::string(" ]=Seleciona   [Enter]=Confirma   [Esc]=Sai "_cp);
  MSGEXP(hint, std::nullopt, 55);
  int n = static_cast<int>(d.shown.size());
  // The list is at most maxRow()-1 rows tall, and its frame adds one row above and one below.
  int lines = std::min(d.lines, std::max(1, maxRow() - 1));
  int top = d.top, bottom = d.top + lines + 1;
  // A frame that runs past the last row is moved up by the overflow. Top 20 with 5 lines gives
  // bottom 26, so with maxRow 24 the frame covers rows 18 to 24; top is then kept at 0 or more.
  if (bottom > maxRow()) {
    top -= bottom - maxRow();
    bottom = maxRow();
  }
  top = std::max(0, top);
  // The frame surrounds the field's columns with one extra column on each side, within the screen.
  int left = std::max(0, d.col - 1), right = std::min(maxCol(), d.col + d.width + 1);
  DESJAN(top, left, bottom, right, false, d.title, 12);
  // When not all options fit, the right border column is filled as a scroll track, and FCT_ACH
  // marks its ends.
  if (n > lines)
    for (int r = top + 1; r < bottom; ++r) putCell(r, right, Cell{static_cast<uint8_t>('\xb1'), kArrowAttr});
  ListSpec spec;
  spec.top = top + 1;
  spec.bottom = bottom - 1;
  spec.left = left + 1;
  spec.right = right - 1;
  for (int i = 1; i <= n; ++i) spec.items.push_back(textOf(d, i));
  spec.initial = current;
  spec.handler = [](int mode, int cur, int rel) { return FCT_ACH(mode, cur, rel); };
  // The texts are pushed before the chooser runs so that FCT_ACH can search them. The Pop guard
  // removes them however listChoose returns, which keeps nested drop-downs paired.
  state().texts.push_back(spec.items);
  state().searching = false;  // a list opened anew starts a search of its own
  struct Pop {
    ~Pop() { state().texts.pop_back(); }
  } pop;
  pushKey(key::Right);  // the handler ignores it: it makes it run at once
  // Returns the chosen position among the shown options, or 0.
  return listChoose(spec);
}

}  // namespace

// A plain value gives its text, converted through X_TO_C when it is not text. An element number of
// 1 or more picks that element, or empty text past the row's end. Otherwise all elements are
// joined, so {"01", "Norte"} gives "01-Norte".
std::string optionText(const Value& option, int element) {
  if (!option.isArray()) return option.isText() ? option.string() : X_TO_C(option).string();
  if (element >= 1) {
    size_t i = static_cast<size_t>(element - 1);
    return i < option.size() ? X_TO_C(option.at(i)).string() : std::string();
  }
  std::string out;
  for (size_t i = 0; i < option.size(); ++i) out += (i ? "-" : "") + X_TO_C(option.at(i)).string();
  return out;
}

namespace {

// Step 5: the current option at the field with its arrow, until a key
// opens the list or leaves the field; that key.
int waitAtField(const DropDown& d, int current) {
  // DESATCONS is called only when the program defines it.
  if (rt::routineExists("DESATCONS")) rt::callRoutine("DESATCONS", {Value(" ")});
  MSGEXP(hintFor(d.type), std::nullopt, 55);
  // The current text is cut or padded to exactly the field width so it fully overwrites the old
  // text.
  std::string shown = textOf(d, current).substr(0, static_cast<size_t>(std::max(0, d.width)));
  shown.resize(static_cast<size_t>(std::max(0, d.width)), ' ');
  int arrowCol = d.col + d.width + 1;
  for (;;) {
    writeAt(d.row, d.col, shown);
    writeAt(d.row, arrowCol, "\x1f", kArrowAttr);
    setPos(d.row, arrowCol);
    // When a NOSETKEY variable exists the key is read with inkey, otherwise with waitKey; both
    // accept every event.
    int k = rt::varExists("NOSETKEY") ? inkey(Wait::forever(), kEvAll) : waitKey(Wait::forever(), kEvAll);
    // A click counts only on the field's row and within its columns. Clicks elsewhere, and any
    // other key, are ignored and the field is drawn again.
    bool click = (k == key::LeftDown || k == key::LeftDouble) && mouseRow() == d.row && mouseCol() >= d.col + 1 &&
                 mouseCol() <= d.col + d.width;
    // List and leave keys are checked before the click, so they take precedence.
    if (opensList(k) || leavesField(k)) return k;
    if (click) return key::LeftDown;
  }
}

// Steps 7 to 9: the list, the question, and both variables set from the
// choice (the option's number in the full list).
void chooseFromList(const DropDown& d, int current, const Value& entryCode) {
  int chosenOption = 0;
  // choice is a shown position; it is mapped back through shown to the option number that the code
  // stores.
  int choice = openList(d, current);
  // When there is a question, the choice is taken only if the first button (Sim) is chosen;
  // otherwise nothing is assigned.
  if (choice > 0 && (d.question.empty() || alert(d.question, {"Sim", std::string("Näo"_cp)}) == 1)) {
    chosenOption = d.shown[static_cast<size_t>(choice - 1)];
    // The code keeps the entry code's width, so option 7 with entry "03" is stored as "07".
    assign(d.codeVar, Value(zeroPadded(chosenOption, entryCode)));
    assign(d.displayVar, Value(cut(d.all[static_cast<size_t>(chosenOption - 1)], d.width)));
  }
  // Without translation, a choice that was not taken leaves both variables as they were.
  if (d.translated && chosenOption == 0) {
    // The code keeps the option it named in the full list.
    int option = codeNumber(rt::getVar(d.codeVar));
    // A code outside the full list leaves the display unchanged.
    if (option >= 1 && option <= static_cast<int>(d.all.size()))
      assign(d.displayVar, Value(cut(d.all[static_cast<size_t>(option - 1)], d.width)));
  }
}

}  // namespace

// The drop-down for the active field: it either waits at the field for a key or opens the list at
// once, sets the display and code variables, then pushes a key that moves the form on.
Value LIST_BOX(const Args& a) {
  KOR_ROUTINE("LIST_BOX");
  DropDown d;
  // When there is nothing to offer it returns .F. before the screen is saved.
  if (!gather(a, d)) return Value::logical(false);
  std::string under = saveScreen();
  ScreenStateGuard screenState;
  setCursor(kCursorNormal);
  int maskBefore = setEventMask(kEvAll);
  // Tab's binding is cleared so the field receives Tab, and it is put back at the end.
  Value tabBefore = setKey(key::Tab, Value());
  // This key is used as the deciding key when the list opens at once, and formKey then maps it.
  int deciding = lastKey();  // the key that brought the cursor here
  Value entryCode = rt::getVar(d.codeVar);

  int code = codeNumber(entryCode);
  // With translation the code is an option number and is turned into its shown position; shown {2,
  // 5, 7} with code 5 gives 2. A code that is not shown, or 0, falls back to the start, and the
  // result is then clamped into 1..the shown count.
  int current = d.translated ? shownPos(d, code) : code;
  if (current <= 0) current = d.start;
  current = std::clamp(current, 1, static_cast<int>(d.shown.size()));

  // An empty code opens the list at once; otherwise the field waits for a key first.
  bool open = entryCode.empty();
  if (!open) {
    deciding = waitAtField(d, current);
    setGlobal("CULT_TECLA", Value(deciding));
    // A leaving key keeps the code and rewrites the display from it; a code outside the list shows
    // the first option.
    open = !leavesField(deciding);
    if (!open) {
      int option = code >= 1 && code <= static_cast<int>(d.all.size()) ? code : 1;
      assign(d.displayVar, Value(cut(d.all[static_cast<size_t>(option - 1)], d.width)));
    }
  }
  if (open) chooseFromList(d, current, entryCode);
  // The key moves the form on; called outside a form it would reach
  // whatever waits next, so it is placed only while a form is read.
  if (!activeField().isNil()) pushKey(formKey(deciding));
  // The screen is restored before the display variable is written back at the field.
  restoreScreen(under);
  Value display = rt::getVar(d.displayVar);
  if (display.isText()) writeAt(d.top, d.col, display.string() + " ");
  setEventMask(maskBefore);
  setKey(key::Tab, tabBefore);
  Value nowCode = rt::getVar(d.codeVar);
  Field* f = fieldOf(activeField());
  // The field is marked changed, and the innermost form updated, unless both codes are texts with
  // equal contents.
  if (f && !(nowCode.isText() && entryCode.isText() && nowCode.str() == entryCode.str())) {
    f->changed = true;
    if (!forms().empty()) forms().back().updated = true;
  }
  return Value::logical(true);
}

int FCT_ACH(int mode, int current, int relativeRow) {
  (void)current;
  (void)relativeRow;
  // The chooser's state gives the window and the first visible item, used for the scroll marks.
  ListState st = runningList();
  int height = st.bottom - st.top + 1;
  // Marks are drawn only when the items outnumber the window's rows. The top mark depends on
  // having scrolled past item 1, the bottom mark on items remaining below the window.
  if (st.count > height && st.count > 0) {
    writeAt(st.top, st.right + 1, st.first > 1 ? "\x1e" : "\xb1", kArrowAttr);
    writeAt(st.bottom, st.right + 1, st.first + height - 1 < st.count ? "\x1f" : "\xb1", kArrowAttr);
  }
  if (mode != kListException) return kListContinue;
  int k = lastKey();
  // Enter and clicks select; Esc, Alt-A and Close abort; Right and Left, such as the key openList
  // pushes, simply continue.
  if (k == key::Enter || k == key::LeftDown || k == key::LeftDouble) return kListSelect;
  if (k == key::Esc || k == key::alt('A') || k == key::Close) return kListAbort;
  if (k == key::Right || k == key::Left) return kListContinue;
  bool digit = k >= '0' && k <= '9';
  // Letters start a search only in lists of more than 10 items; in shorter lists they fall through
  // to kListGoto.
  bool letter = k >= 32 && k <= 255 && upperKey(k) != 0 && !digit && k != ' ';
  if (digit || k == ' ' || (letter && st.count > 10)) {
    ChoiceState& s = state();
    int64_t now = plat::monotonicMillis();
    char c = static_cast<char>(upperKey(k) ? upperKey(k) : k);
    // A key within 2000 ms of the last one extends the search. A later key, or the first key in a
    // newly opened list, starts a new search.
    if (s.searching && now - s.searchAt <= 2000)
      s.search += c;
    else
      s.search = std::string(1, c);
    s.searching = true;
    s.searchAt = now;
    if (!s.texts.empty()) {
      const std::vector<std::string>& texts = s.texts.back();
      for (size_t i = 0; i < texts.size(); ++i) {
        // The first text whose upper-cased form contains the search wins. The cursor is moved by
        // pushing a jump to the top and then one Down per earlier item, so a match in the fourth
        // text pushes CtrlPgUp and three Downs. No match moves nothing.
        if (upper(texts[i]).find(s.search) == std::string::npos) continue;
        pushKey(key::CtrlPgUp);
        for (size_t j = 0; j < i; ++j) pushKey(key::Down);
        break;
      }
    }
    return kListContinue;
  }
  // Any other key is left to the chooser.
  return kListGoto;
}

int ELEM_ACH(const Value& list, const Value& text) {
  std::string_view t = text.isText() ? text.str() : std::string_view();
  // An empty or non-text search gives 1, and so does a search with no match.
  if (t.empty()) return 1;
  // The first non-blank character of each option is compared with the text's first character,
  // ignoring case, and the first option that matches wins.
  unsigned char want = upperByte(static_cast<unsigned char>(t[0]));
  for (size_t i = 0; i < list.size(); ++i) {
    std::string_view o = ltrim(list.at(i).str());
    if (!o.empty() && upperByte(static_cast<unsigned char>(o[0])) == want) return static_cast<int>(i) + 1;
  }
  return 1;
}

Value RETELEM(const Value& list, const Value& code, const Value& element, const Value& trim) {
  // A list that is not an array, or is empty, gives an empty text.
  if (!list.isArray() || list.size() == 0) return Value("");
  bool trimmed = trim.isLogical() && trim.log();
  // An array of codes gives the trimmed texts of its options joined by ", ", skipping empty ones;
  // codes {1, 3} might give "Norte, Sul".
  if (code.isArray()) {
    std::string out;
    for (const Value& c : code.items()) {
      Value t = RETELEM(list, c, element, Value::logical(true));
      std::string s = t.isText() ? std::string(alltrim(t.str())) : std::string();
      if (s.empty()) continue;
      out += (out.empty() ? "" : ", ") + s;
    }
    return Value(out);
  }
  // Element numbers below 1 are read as the first element, and a plain option is returned whole.
  int el = element.isNumber() ? static_cast<int>(element.integer()) : 1;
  auto pick = [&](const Value& option) -> Value {
    if (!option.isArray()) return option;
    size_t i = static_cast<size_t>(std::max(1, el) - 1);
    return i < option.size() ? option.at(i) : Value();
  };
  int n = codeNumber(code);
  // A code given as text counts by its number, so "03" picks the third option.
  if (n >= 1 && n <= static_cast<int>(list.size())) {
    Value v = pick(list.at(static_cast<size_t>(n - 1)));
    if (trimmed && v.isText()) return Value(std::string(alltrim(v.str())));
    return v;
  }
  // An empty value shaped like the options.
  Value shape = pick(list.at(0));
  // A text shape gives blanks of the same width, or "" when trimmed; "Norte" gives five blanks.
  if (shape.isText()) return Value(trimmed ? std::string() : std::string(shape.str().size(), ' '));
  if (shape.isNumber()) return Value(0);
  if (shape.isDate()) return Value::emptyDate();
  if (shape.isLogical()) return Value::logical(false);
  return Value("");
}

bool SETAOPCOES(Value list, const Value& mask, const Value& element) {
  // el is zero-based and defaults to the second element; any fraction in the mask is dropped.
  size_t el = static_cast<size_t>(element.isNumber() ? std::max<long long>(1, element.integer()) : 2) - 1;
  double rest = mask.isNumber() ? std::floor(mask.num()) : 0;
  // Bits are taken from the highest option down, with option i (from 0) owning 2^i. With three
  // options and mask 5, the third is set true, the second false and the first true.
  for (size_t i = list.size(); i-- > 0;) {
    double bit = std::ldexp(1.0, static_cast<int>(i));
    bool on = rest >= bit;
    if (on) rest -= bit;
    Value& option = list.items()[i];
    // Options that are not rows, or are too short, are skipped; the rest get true or false.
    if (option.isArray() && el < option.size()) option.atRef(el) = Value::logical(on);
  }
  return true;
}

double SETAVALOP(const Value& list, const Value& element) {
  size_t el = static_cast<size_t>(element.isNumber() ? std::max<long long>(1, element.integer()) : 2) - 1;
  double mask = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const Value& option = list.at(i);
    // The reverse of SETAOPCOES: each option whose element is true adds 2^i, so with the first and
    // third checked the mask is 5.
    if (option.isArray() && el < option.size() && option.at(el).log()) mask += std::ldexp(1.0, static_cast<int>(i));
  }
  return mask;
}

// The hot-letter mark is left out: the text is for people.
std::string CHECK_BOXLIST(const Value& list) {
  std::string out;
  for (const Value& option : list.items()) {
    // Only rows with a true second element are listed; their labels have trailing blanks trimmed
    // and are joined by ", ".
    if (!option.isArray() || option.size() < 2 || !option.at(1).log()) continue;
    std::string label(rtrim(labelText(option.at(0).str())));
    out += (out.empty() ? "" : ", ") + label;
  }
  return out;
}

// Clears the stack of open lists and any search in progress.
void resetChoices() { state() = ChoiceState{}; }

// FCT_ACH defaults mode to 0 and current to 1. The readers are registered as kPure, while the
// widgets and SETAOPCOES, which writes into its list, are registered as kEffects.
void declareChoiceRoutines(rt::RoutineTable& t) {
  t.add("LIST_BOX", [](Args& a) { return LIST_BOX(a); }, rt::kEffects);
  t.add("FCT_ACH", [](Args& a) {
    return Value(FCT_ACH(intArg(a, 0, 0), intArg(a, 1, 1), intArg(a, 2, 0)));
  }, rt::kEffects);
  t.add("ELEM_ACH", [](Args& a) { return Value(ELEM_ACH(a[0], a[1])); }, rt::kPure);
  t.add("RETELEM", [](Args& a) { return RETELEM(a[0], a[1], a[2], a[3]); }, rt::kPure);
  t.add("SETAOPCOES", [](Args& a) { return Value::logical(SETAOPCOES(a[0], a[1], a[2])); }, rt::kEffects);
  t.add("SETAVALOP", [](Args& a) { return Value::number(SETAVALOP(a[0], a[1])); }, rt::kPure);
  t.add("CHECK_BOXLIST", [](Args& a) { return Value(CHECK_BOXLIST(a[0])); }, rt::kPure);
}

}  // namespace kor::con
