// RADIO_BUTTON, CHECK_BOX and CHECK_BOX2.
#include "console/checkboxes.h"

#include <algorithm>
#include <vector>

#include "console/boxes.h"
#include "console/choices.h"
#include "console/color.h"
#include "console/form.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "console/widgets.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

namespace {

// Reads argument i as a whole number, or gives the fallback when the argument is not a number (nil
// included).
int intArg(const Args& a, size_t i, int fallback) {
  return a[i].isNumber() ? static_cast<int>(a[i].integer()) : fallback;
}
// Same for logical arguments: anything that is not a logical takes the fallback.
bool logArg(const Args& a, size_t i, bool fallback) { return a[i].isLogical() ? a[i].log() : fallback; }

std::string arrows() {
  std::string s = "[";
  s += '\x1d';
  s += '\x12';
  return s + "]=Movimenta";
}

// The bottom row, saved for the widget's hint and put back at its end.
class BottomRow {
 public:
  // The last row and its contents are captured at construction, and the destructor writes them
  // back, so the hint MSGEXP puts there lasts only as long as the object. Each widget declares it
  // before its ScreenStateGuard, so it is destroyed after the guard and the row is restored last.
  BottomRow() : row_(maxRow()), saved_(saveRect(row_, 0, row_, maxCol())) {}
  ~BottomRow() { restoreRect(row_, 0, row_, maxCol(), saved_); }

 private:
  int row_;
  std::string saved_;
};

// Each widget reads its colours anew from CCORJAN and CCORSAY, passing the given text and
// attribute as fallbacks.
uint8_t janAttr() { return firstAttr(textVar("CCORJAN", "N/W"), 0x70); }
uint8_t sayAttr() { return firstAttr(textVar("CCORSAY", "B/W"), 0x71); }

// The label text of an option (a text, or the first element of a row).
Value& labelOf(Value& option) { return option.isArray() && option.size() > 0 ? option.atRef(0) : option; }

// Puts the hot-letter mark into every label, in place.
void markLabels(Value& list) {
  // Only text labels are changed; a row whose first element is not text, or an empty row, is left
  // as it is.
  for (Value& option : list.items()) {
    Value& label = labelOf(option);
    if (label.isText()) label = Value(withHotMark(label.str()));
  }
}

// The option whose hot letter is the key's character (from 1), or 0.
int optionWithHotLetter(Value& list, int k) {
  // upperKey gives 0 for keys with no character, and those never match. Options are searched from
  // the first, so when two labels share a hot letter the earlier one always wins.
  unsigned char want = upperKey(k);
  if (want == 0) return 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (hotLetter(labelOf(list.items()[i]).str()) == want) return static_cast<int>(i) + 1;
  return 0;
}

// Digits count. Other keys count from 33 to 255 when their upper form is at or past 'A' or the key
// is 128 or above, so the blank and ASCII punctuation such as '#' (35) are never hot letters.
bool isLetterOrDigit(int k) {
  if (k >= '0' && k <= '9') return true;
  return k > 32 && k <= 255 && upperKey(k) != 0 && (upperKey(k) >= 'A' || k >= 128);
}

}  // namespace

Value RADIO_BUTTON(const Args& a) {
  KOR_ROUTINE("RADIO_BUTTON");
  // Without a numeric row and column the buttons start at the cursor.
  int top = intArg(a, 0, row()), left = intArg(a, 1, col());
  // The labels are marked in this local Value before their widths are measured.
  Value labels = a[2];
  markLabels(labels);
  int n = static_cast<int>(labels.size());
  // An empty list returns 0 before anything is saved or drawn.
  if (n == 0) return Value(0);
  bool horizontal = a[3].isText() && upper(alltrim(a[3].str())) == "H";
  int selected = intArg(a, 4, 1);
  // A start outside 1..n falls back to the first button; for example 0 or 7 with five labels gives
  // 1.
  if (selected < 1 || selected > n) selected = 1;
  bool wrap = logArg(a, 5, true);
  int gap = intArg(a, 6, horizontal ? 5 : 1);

  BottomRow bottom;
  ScreenStateGuard screenState;
  setCursor(kCursorNormal);
  MSGEXP(std::string("[Espaço]=Seleciona, [Enter]=Confirma, "_cp) + arrows());
  std::vector<std::pair<int, int>> at;  // position of each "( )"
  int r = top, c = left;
  // Positions are fixed once. Horizontally each button takes 4 columns for "( " ") " plus its
  // label and the gap, so with left 10, a first label 5 wide and gap 5, the second button starts
  // at column 24. Vertically each button is gap rows below the previous one.
  for (int i = 0; i < n; ++i) {
    at.emplace_back(r, c);
    int width = static_cast<int>(labelText(labels.at(static_cast<size_t>(i)).str()).size());
    if (horizontal)
      c += 4 + width + gap;
    else
      r += gap;
  }
  uint8_t jan = janAttr(), hot = sayAttr();
  auto draw = [&] {
    DispGuard buffered;
    for (int i = 0; i < n; ++i) {
      auto [y, x] = at[static_cast<size_t>(i)];
      writeAt(y, x, "( ) ", jan);
      if (i + 1 == selected) writeAt(y, x + 1, "\x07", hot);
      drawLabel(y, x + 4, labels.at(static_cast<size_t>(i)).str(), jan, hot);
    }
  };
  // cur is where the cursor stands, while selected changes only on Space, Enter or a hot letter,
  // so the arrows alone move without choosing.
  int cur = selected;
  for (bool done = false; !done;) {
    draw();
    setPos(at[static_cast<size_t>(cur - 1)].first, at[static_cast<size_t>(cur - 1)].second + 1);
    int k = waitKey(Wait::forever());
    switch (k) {
      case key::Left: case key::Up: case key::ShiftTab:
        // Moving past either end without wrap ends the widget and keeps the last selection.
        if (cur > 1) --cur;
        else if (wrap) cur = n;
        else done = true;
        break;
      case key::Right: case key::Down: case key::Tab:
        if (cur < n) ++cur;
        else if (wrap) cur = 1;
        else done = true;
        break;
      case key::Space: selected = cur; break;
      case key::Enter: selected = cur, done = true; break;
      // These keys end the widget without taking the button under the cursor.
      case key::Esc: case key::CtrlW: case key::PgDn: case key::PgUp: case key::Close: done = true; break;
      default:
        // A hot letter both moves the cursor and selects; any other key is ignored.
        if (int i = isLetterOrDigit(k) ? optionWithHotLetter(labels, k) : 0) selected = cur = i;
        break;
    }
  }
  // The last draw shows the final selection before the bottom row and the screen state are
  // restored.
  draw();
  auto [y, x] = at[static_cast<size_t>(selected - 1)];
  setGlobal("NLINSEL", Value(y));
  // NCOLSEL is the column inside the parentheses, where the mark is drawn.
  setGlobal("NCOLSEL", Value(x + 1));
  setGlobal("NIDENT", Value(selected));
  // Inside a form (when there is an active field) the number is returned as text, e.g. "3";
  // otherwise it is returned as a number.
  Value result = activeField().isNil() ? Value(selected) : Value(std::to_string(selected));
  setGlobal("EXPRETORNO", result);
  return result;
}

namespace {

// The check boxes of one CHECK_BOX call: the options (changed in place),
// where each is drawn, and the current one.
class CheckBoxes {
 public:
  // n_ is taken once, and the option count is never changed afterwards.
  explicit CheckBoxes(Value options) : options_(std::move(options)), n_(static_cast<int>(options_.size())) {}

  int count() const { return n_; }
  bool checked(int i) const {
    const Value& o = options_.at(static_cast<size_t>(i));
    // A plain text option is never checked; a row needs a second element that reads true.
    return o.isArray() && o.size() > 1 && o.at(1).log();
  }
  void setChecked(int i, bool on) {
    Value& o = options_.items()[static_cast<size_t>(i)];
    // A plain text option cannot hold a state, so it is left alone; a short row is first padded
    // with false up to its second element.
    if (!o.isArray()) return;
    while (o.size() < 2) o.push(Value::logical(false));
    o.atRef(1) = Value::logical(on);
  }
  std::string label(int i) { return labelOf(options_.items()[static_cast<size_t>(i)]).string(); }
  int labelWidth(int i) { return static_cast<int>(labelText(label(i)).size()); }

  // The store key of an option: the calling routine and the label without
  // "&" and blanks, upper case.
  std::string storeKey(const std::string& caller, int i) {
    // For example, caller "CADASTRO" and label "&Ativo sim" give "CADASTROATIVOSIM". Two labels
    // that differ only in blanks therefore share one key.
    std::string l = labelText(label(i));
    l.erase(std::remove(l.begin(), l.end(), ' '), l.end());
    return upper(caller + l);
  }
  void load(const std::string& caller) {
    for (int i = 0; i < n_; ++i) {
      // Anything other than ".T." or ".F." after trimming and upper-casing, including nothing
      // stored, leaves the option's state as it was passed in.
      std::string v = upper(alltrim(widgetStoreRead("", storeKey(caller, i), true)));
      if (v == ".T." || v == ".F.") setChecked(i, v == ".T.");
    }
  }
  void save(const std::string& caller) {
    for (int i = 0; i < n_; ++i) widgetStoreWrite("", storeKey(caller, i), true, checked(i) ? ".T." : ".F.");
  }

  void layOut(int top, int left, bool horizontal) {
    // Horizontally each box takes its label width plus 5 columns, for "[X] " and one blank;
    // vertically each box is one row below the previous one.
    for (int i = 0, r = top, c = left; i < n_; ++i) {
      at_.emplace_back(r, c);
      if (horizontal) c += labelWidth(i) + 5;
      else ++r;
    }
  }
  void draw() {
    uint8_t jan = janAttr(), hot = sayAttr();
    DispGuard buffered;
    for (int i = 0; i < n_; ++i) {
      auto [y, x] = at_[static_cast<size_t>(i)];
      writeAt(y, x, checked(i) ? "[X] " : "[ ] ", jan);
      drawLabel(y, x + 4, label(i), jan, hot);
    }
  }
  // Toggles an option and calls the routine it names with its number and state.
  void toggle(int i) {
    // The new state is set before the routine runs, and the routine receives it as its second
    // argument.
    setChecked(i, !checked(i));
    const Value& o = options_.at(static_cast<size_t>(i));
    // The routine is called only when the third element is non-blank text; its name is trimmed
    // first.
    if (o.size() > 2 && o.at(2).isText() && !alltrim(o.at(2).str()).empty())
      rt::callRoutine(alltrim(o.at(2).str()), {Value(i + 1), Value::logical(checked(i))});
  }
  // Reads keys until the user leaves; false when the states are not to be
  // saved (an end reached without wrap).
  bool run(bool wrap) {
    // With no options the loop never runs and run returns true.
    for (int cur = 0; n_ > 0;) {
      draw();
      setPos(at_[static_cast<size_t>(cur)].first, at_[static_cast<size_t>(cur)].second + 1);
      int k = waitKey(Wait::forever());
      switch (k) {
        case key::Left: case key::Up:
          if (cur > 0) --cur;
          else if (wrap) cur = n_ - 1;
          else return false;
          break;
        case key::Right: case key::Down:
          if (cur < n_ - 1) ++cur;
          else if (wrap) cur = 0;
          else return false;
          break;
        // Space and Enter both toggle the current box; neither one leaves.
        case key::Space: case key::Enter: toggle(cur); break;
        case key::Esc: case key::CtrlW: case key::PgDn: case key::PgUp: case key::Tab: case key::ShiftTab:
        case key::Close:
          // These keys leave and ask for the states to be saved.
          return true;
        default:
          if (!isLetterOrDigit(k)) break;
          // A hot letter moves to its option and toggles it; a letter or digit that matches no
          // label beeps.
          if (int i = optionWithHotLetter(options_, k)) {
            cur = i - 1;
            toggle(cur);
          } else {
            tone(300, 1 / 18.2);
          }
          break;
      }
    }
    return true;
  }

 private:
  // at_ holds each box's row and column and is filled by layOut. draw and run index into it, so
  // layOut must be called before them.
  Value options_;
  int n_;
  std::vector<std::pair<int, int>> at_;
};

}  // namespace

bool CHECK_BOX(const Args& a) {
  KOR_ROUTINE("CHECK_BOX");
  Value options = a[2];
  markLabels(options);
  CheckBoxes boxes(options);
  int n = boxes.count();
  // The caller's name begins every store key, so each routine keeps its own states.
  std::string caller = callingRoutine();
  // A logical eighth argument asks to remember the states. A number there is instead a bit mask of
  // initial states applied through SETAOPCOES; for example 5 checks the first and third options.
  bool remember = a[7].isLogical() && a[7].log();
  if (a[7].isNumber()) SETAOPCOES(options, a[7]);
  if (remember) boxes.load(caller);
  int firstWidth = n ? boxes.labelWidth(0) : 0;
  // By default the n rows and the first label are centred; for example maxRow 24 with 6 options
  // gives row 9.
  int top = intArg(a, 0, maxRow() / 2 - n / 2);
  int left = intArg(a, 1, maxCol() / 2 - firstWidth / 2);

  BottomRow bottom;
  ScreenStateGuard screenState;
  setCursor(kCursorNormal);
  // A frame is drawn only when a title text is given, and it is sized by the first label's width
  // only. The shadow is drawn unless the seventh argument is true.
  if (a[5].isText())
    DESJAN(top - 1, left - 1, top + n, left + firstWidth + 4, false, a[5].str(), 13, {}, !logArg(a, 6, false));
  MSGEXP(std::string("[Espaço]=Marca/Desmarca, [TAB]=Sai, "_cp) + arrows());
  boxes.layOut(top, left, a[3].isText() && upper(alltrim(a[3].str())) == "H");
  // Wrap defaults to true.
  bool save = boxes.run(logArg(a, 4, true));
  // A final draw shows the last toggle, because run returns without redrawing.
  boxes.draw();
  // The states are saved only when remembering and when run did not end past an edge without wrap.
  if (remember && save) boxes.save(caller);
  // NGRAVA gets the states as a bit mask in which option i adds 2^(i-1).
  setGlobal("NGRAVA", Value::number(SETAVALOP(options)));
  return true;
}

// The check list is drawn with the list chooser over the options in memory
// (a temporary table would only copy them): one line per option, "[X]" or
// "[ ]", the label and the information text.
bool CHECK_BOX2(const Args& a) {
  KOR_ROUTINE("CHECK_BOX2");
  Value options = a[0];
  int n = static_cast<int>(options.size());
  // An empty list returns at once, before the screen is saved.
  if (n == 0) return true;
  size_t labelWidth = 0, infoWidth = 0;
  for (const Value& o : options.items()) {
    labelWidth = std::max(labelWidth, labelText(o.isArray() && o.size() ? o.at(0).str() : o.str()).size());
    if (o.isArray() && o.size() > 2 && o.at(2).isText()) infoWidth = std::max(infoWidth, o.at(2).str().size());
  }
  // The width is the label column plus, when any info text exists, a blank and the info column;
  // labels up to 10 wide and infos up to 20 give 31.
  int width = static_cast<int>(labelWidth + (infoWidth ? infoWidth + 1 : 0));
  int R = maxRow(), C = maxCol();
  // By default the top centres the rows but is never above row 2, and left centres the width but
  // is never left of column 0.
  int top = intArg(a, 2, std::max(R / 2 - n / 2, 2));
  int left = intArg(a, 3, std::max(0, C / 2 - width / 2));
  // The frame holds n rows plus its borders but ends no lower than two rows above the last row.
  // With maxRow 24, 30 options and top 2 it ends at row 22, and the list scrolls.
  int bottom = std::min(top + n + 1, R - 2);
  int right = std::min(C, left + width + 8);
  // A frame too short to fit one row between its borders is grown to top+2, capped at the last
  // row.
  if (bottom < top + 2) bottom = std::min(R, top + 2);

  std::string under = saveScreen();
  ScreenStateGuard screenState;
  BindingsGuard bindings;
  // Only the keyboard and these mouse events reach the list, and the old mask is put back after
  // listChoose. Tab's binding is cleared under BindingsGuard so the list receives Tab as a key.
  int maskBefore = setEventMask(kEvKeyboard | kEvLeftDown | kEvMiddle | kEvWheel);
  setKey(key::Tab, Value());
  std::string jan = textVar("CCORJAN", "N/W,W+/N");
  setColor(jan);
  DESJAN(top, left, bottom, right, false, a[1].isText() ? a[1].str() : std::string_view(), 13, jan);
  MSGEXP(std::string("[ESPAÇO]=Marca/Desmarca, [ESC/TAB]=Sai"_cp));
  Value lines = Value::array();
  // Each line is built from its option, with the label padded to the common width so the info
  // column lines up.
  auto lineOf = [&](const Value& o) {
    bool on = o.isArray() && o.size() > 1 && o.at(1).log();
    std::string label = labelText(o.isArray() && o.size() ? o.at(0).str() : o.str());
    label.resize(labelWidth, ' ');
    std::string info = o.isArray() && o.size() > 2 && o.at(2).isText() ? o.at(2).string() : std::string();
    return std::string(on ? "[X] " : "[ ] ") + label + (info.empty() ? "" : " " + info);
  };
  for (const Value& o : options.items()) lines.push(Value(lineOf(o)));
  ListSpec spec;
  spec.top = top + 1;
  spec.bottom = bottom - 1;
  spec.left = left + 1;
  spec.right = right - 1;
  for (const Value& l : lines.items()) spec.items.push_back(l.string());
  spec.source = lines;
  spec.handler = [&](int mode, int cur, int) {
    // Only the exception notification needs work here; every other mode continues.
    if (mode != kListException) return static_cast<int>(kListContinue);
    int k = lastKey();
    // Space or a double click flips the current option (cur counts from 1). Plain text options are
    // not flipped, but their line is rebuilt anyway.
    if (k == key::Space || k == key::LeftDouble) {
      Value& o = options.items()[static_cast<size_t>(cur - 1)];
      if (o.isArray()) {
        while (o.size() < 2) o.push(Value::logical(false));
        o.atRef(1) = Value::logical(!o.at(1).log());
      }
      lines.items()[static_cast<size_t>(cur - 1)] = Value(lineOf(o));
      return static_cast<int>(kListContinue);
    }
    // Tab is turned into Esc for the next round, so it leaves the list the same way as Esc.
    if (k == key::Tab) {
      pushKey(key::Esc);
      return static_cast<int>(kListContinue);
    }
    if (k == key::Esc || k == key::Close) return static_cast<int>(kListAbort);
    return static_cast<int>(kListContinue);
  };
  // The result of listChoose is not used, because the states are kept in the options.
  listChoose(spec);
  setEventMask(maskBefore);
  restoreScreen(under);
  return true;
}

// All three routines are registered with kEffects; CHECK_BOX and CHECK_BOX2 report their bool as a
// logical.
void declareCheckRoutines(rt::RoutineTable& t) {
  t.add("RADIO_BUTTON", [](Args& a) { return RADIO_BUTTON(a); }, rt::kEffects);
  t.add("CHECK_BOX", [](Args& a) { return Value::logical(CHECK_BOX(a)); }, rt::kEffects);
  t.add("CHECK_BOX2", [](Args& a) { return Value::logical(CHECK_BOX2(a)); }, rt::kEffects);
}

}  // namespace kor::con
