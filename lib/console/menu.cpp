// Vertical pick menus (MENUGERAL and its drawing and key loop), hot
// letters for pop-up menus (ECOMERCIAL) and the pop-up menu (POPMENU).
#include "console/menu.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "console/boxes.h"
#include "console/screen.h"
#include "expr/expr.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

namespace {

constexpr std::string_view kSeparatorLeft = "├"_cp, kSeparatorLine = "─"_cp, kSeparatorRight = "┤"_cp;
constexpr int kClickOutside = 234;  // left in the keyboard by a click outside a menu

// Out-of-range indexes and non-list items read as one shared nil, so callers can ask for any
// element of any value; the returned reference stays valid because the nil is static.
const Value& element(const Value& item, size_t i) {
  static const Value nil;
  return item.isArray() && i < item.size() ? item.at(i) : nil;
}

std::string captionOf(const Value& item) { return element(item, 0).string(); }

// Only blanks are dropped: " - " is a separator, "--" and "" are not.
bool isSeparator(std::string_view caption) {
  std::string s;
  for (char c : caption)
    if (c != ' ') s += c;
  return s == "-";
}

// Anything but a number gives 0, which every caller treats as no hot letter, since each checks the
// range 1 to the caption's length.
int hotPosOf(const Value& item) {
  const Value& v = element(item, 2);
  return v.isNumber() ? static_cast<int>(v.integer()) : 0;
}

int intVar(std::string_view name, int fallback = 0) {
  Value v = rt::getVar(name);
  return v.isNumber() ? static_cast<int>(v.integer()) : fallback;
}

bool logVar(std::string_view name) {
  Value v = rt::getVar(name);
  return v.isLogical() && v.log();
}

int numOr(const Value& v, int fallback) { return v.isNumber() ? static_cast<int>(v.integer()) : fallback; }

// Whether an action text can run here. "NAME(...)" runs when the routine
// exists; any other expression when it compiles.
bool actionRunnable(const Value& action) {
  // Non-text actions, nil included, always pass. For "SAVE (x)" the name SAVE is taken, blanks are
  // skipped, "(" is found and the upper-cased name is looked up; "x + 1" has no "(" after its name
  // and is tried as an expression instead.
  if (!action.isText()) return true;
  std::string_view text = alltrim(action.str());
  if (text.empty()) return true;
  size_t n = 0;
  while (n < text.size() && (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '_')) ++n;
  size_t paren = n;
  while (paren < text.size() && text[paren] == ' ') ++paren;
  if (n > 0 && paren < text.size() && text[paren] == '(') return rt::routineExists(upper(text.substr(0, n)));
  return expr::tryCompile(text).has_value();
}

struct MenuColours {
  uint8_t normal, disabled, hot, current;
};

MenuColours menuColours() {
  // Without configured colours the default specs are used; the current item's colour is the menu
  // pair reversed. Each attribute has its own fallback for a spec that yields none.
  bool conf = configuredColours();
  std::string menu = conf ? textVar("CCORMENU", "N/W") : std::string("N/W");
  std::string off = conf ? textVar("CCORDESAT", "BG/W") : std::string("BG/W");
  std::string hot = conf ? textVar("CCORDEST", "R/W") : std::string("R/W");
  return {firstAttr(menu, 0x70), firstAttr(off, 0x37), firstAttr(hot, 0x74),
          firstAttr(reversePair(firstPair(menu)), 0x07)};
}

// The running menu's state, kept in its private variables.
struct MenuState {
  // A snapshot only: makeCurrent and callbacks change the variables, so the key loop reads it
  // again on each turn.
  int count, firstRow, captionCol, current, highlightCol;
  static MenuState read() {
    return {intVar("NTOTITENS"), intVar("NPRIMLIN"), intVar("NCOLITEM"), intVar("NITEMATU", 1), intVar("NCOLATU")};
  }
};

void makeCurrent(int item) {
  // Keeps NLINATU on the item's screen row: with the first row 3, item 2 is on row 4.
  rt::assignVar("NITEMATU", Value(item));
  rt::assignVar("NLINATU", Value(intVar("NPRIMLIN") + item - 1));
}

void drawItem(const Value& item, int row, int col, const MenuColours& c, bool flat) {
  std::string cap = captionOf(item);
  if (isSeparator(cap)) {
    if (flat) return;
    // The separator starts one column left of the captions and puts one line piece under each
    // caption byte between the two end pieces.
    std::string line(kSeparatorLeft);
    for (size_t i = 0; i < cap.size(); ++i) line += kSeparatorLine;
    line += kSeparatorRight;
    writeAt(row, col - 1, line, c.normal);
    return;
  }
  bool enabled = itemEnabled(item);
  writeAt(row, col, cap, enabled ? c.normal : c.disabled);
  int hot = hotPosOf(item);
  // Disabled items show no hot letter.
  if (enabled && hot >= 1 && hot <= static_cast<int>(cap.size()))
    writeAt(row, col + hot - 1, cap.substr(static_cast<size_t>(hot - 1), 1), c.hot);
}

// Moves one item up (-1) or down (+1); a separator reached is passed over
// by placing the same key again. In a menu whose first or last item is a
// separator, with wrap off, the move onto it is undone instead, so the key
// is not placed for ever.
void step(const MenuState& s, int dir, bool wrap, const Value& items) {
  // Example: in 5 items at item 1, Up goes to 5 with wrap; without wrap it stays at 1 and nothing
  // happens.
  int to = s.current + dir;
  if (to < 1) to = wrap ? s.count : 1;
  if (to > s.count) to = wrap ? 1 : s.count;
  if (to == s.current) return;
  if (isSeparator(captionOf(items.at(static_cast<size_t>(to - 1))))) {
    bool beyond = false;
    // Looks past the separator, in the direction of the move, for any item that is not a
    // separator.
    for (int i = to + dir; i >= 1 && i <= s.count && !beyond; i += dir)
      beyond = !isSeparator(captionOf(items.at(static_cast<size_t>(i - 1))));
    if (!beyond && !wrap) return;
    // The separator becomes current for one turn; the pushed key moves on from it at the loop's
    // next turn.
    pushKey(dir < 0 ? key::Up : key::Down);
  }
  makeCurrent(to);
}

void click(const MenuState& s, const Value& items) {
  int width = static_cast<int>(captionOf(items.at(static_cast<size_t>(s.current - 1))).size());
  // The area runs from the first item's row to firstRow + count and from the highlight column
  // across the current caption's width.
  if (!MOUSEAREA(s.firstRow, s.highlightCol, s.firstRow + s.count, s.highlightCol + width)) {
    pushKey(key::Esc);
    pushKey(kClickOutside);
    return;
  }
  // Rows outside the items and separators are ignored; any other item becomes current, and the
  // pushed Enter chooses it through the loop's usual enabled check.
  int item = mouseRow() - s.firstRow + 1;
  if (item < 1 || item > s.count || isSeparator(captionOf(items.at(static_cast<size_t>(item - 1))))) return;
  makeCurrent(item);
  pushKey(key::Enter);
}

// The first enabled item whose hot letter is the key's character; 0 when none.
int hotLetterItem(int code, const Value& items) {
  // Codes outside 1..255 are not characters. Letters compare upper-cased; the first enabled match
  // in list order wins, so a disabled item does not hide a later one with the same letter.
  if (code < 1 || code > 255) return 0;
  std::string ch = upper(std::string(1, static_cast<char>(code)));
  for (size_t i = 0; i < items.size(); ++i) {
    const Value& item = items.at(i);
    std::string cap = captionOf(item);
    int hot = hotPosOf(item);
    if (hot < 1 || hot > static_cast<int>(cap.size())) continue;
    if (upper(cap.substr(static_cast<size_t>(hot - 1), 1)) == ch && itemEnabled(item)) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Fills in the hot position of each item whose caption marks one with "&"
// and removes the markers; an item that has both keeps its caption.
void takeHotMarkers(Value& items) {
  // Example: "Sa&ve" gives hot position 3 and caption "Save". The position comes from the first
  // "&" and every "&" is removed; non-list items are skipped and short items are padded with nil
  // up to the third element.
  for (size_t i = 0; i < items.size(); ++i) {
    Value& item = items.atRef(i);
    if (!item.isArray()) continue;
    std::string cap = captionOf(item);
    size_t amp = cap.find('&');
    if (amp == std::string::npos || element(item, 2).isNumber()) continue;
    while (item.size() < 3) item.push(Value());
    item.atRef(2) = Value(static_cast<int>(amp) + 1);
    std::erase(cap, '&');
    item.atRef(0) = Value(cap);
  }
}

// The pop-up choice remembered for the run when the program has no store.
int& runPopupChoice() {
  // 0 means nothing is remembered yet.
  static int n = 0;
  return n;
}

int rememberedPopup() {
  if (rt::routineExists("READMEMO")) {
    Value v = rt::callRoutine("READMEMO", {Value("POPMENU"), Value::logical(false), Value("1")});
    // A text answer goes through atoi, so text that is no number gives 0, which POPMENU turns into
    // 1.
    return v.isNumber() ? static_cast<int>(v.integer()) : std::atoi(v.string().c_str());
  }
  // With no store the run's choice is used, 1 when there is none.
  return runPopupChoice() ? runPopupChoice() : 1;
}

void rememberPopup(int n) {
  // Stored as text, which rememberedPopup reads back.
  if (rt::routineExists("PUTMEMO"))
    rt::callRoutine("PUTMEMO", {Value("POPMENU"), Value::logical(false), Value(std::to_string(n))});
  else
    runPopupChoice() = n;
}

Value popupItems(const Value& options) {
  Value items = Value::array();
  for (size_t i = 0; i < options.size(); ++i) {
    const Value& o = options.at(i);
    // Every item gets the action text "Alert()", so by actionRunnable each pop-up item is enabled
    // only when a routine ALERT exists. The option's own action is not run by the menu but by
    // runPopupAction after it returns.
    if (o.isArray())
      items.push(Value::array({element(o, 0), element(o, 1), element(o, 2), Value("Alert()")}));
    else
      items.push(Value::array({o, Value::logical(true), Value(), Value("Alert()")}));
  }
  return items;
}

void runPopupAction(const Value& option, int number) {
  // Plain captions and options of fewer than four elements have no action.
  if (!option.isArray() || option.size() <= 3) return;
  const Value& action = option.at(3);
  if (action.isText() && !alltrim(action.str()).empty())
    expr::evalText(action.str());
  else if (action.isBlock())
    evalBlock(action, Args{Value(number)});
}

}  // namespace

bool HABILITAMENU(const Value& item) {
  const Value& e = element(item, 1);
  if (e.isNil()) return true;  // an item without the element is enabled
  Value v = e.isBlock() ? evalBlock(e) : e;
  // Anything but a logical true, a number included, disables the item.
  return v.isLogical() && v.log();
}

bool itemEnabled(const Value& item) {
  // Separators are ruled out first, so the enabled callback is never evaluated for them.
  return !isSeparator(captionOf(item)) && HABILITAMENU(item) && actionRunnable(element(item, 3));
}

void MOSTRAITENS(const Value& items) {
  KOR_ROUTINE("MOSTRAITENS");
  // Reads the state from the variables, so a callback can redraw the running menu. Items are drawn
  // first, then the current caption over them in the highlight colour; there is no highlight when
  // the current item is out of range.
  MenuState s = MenuState::read();
  MenuColours c = menuColours();
  bool flat = logVar("NEWWINDOW");
  DispGuard buffered;
  for (size_t i = 0; i < items.size(); ++i)
    drawItem(items.at(i), s.firstRow + static_cast<int>(i), s.captionCol, c, flat);
  if (s.current < 1 || s.current > static_cast<int>(items.size())) return;
  std::string cap = captionOf(items.at(static_cast<size_t>(s.current - 1)));
  if (flat && isSeparator(cap)) return;
  writeAt(s.firstRow + s.current - 1, s.highlightCol, cap, c.current);
}

int CONTRTECLAS(const Value& items) {
  KOR_ROUTINE("CONTRTECLAS");
  // Each turn redraws, reads one event and acts on it. Esc, Left, Right and Close end with 0; in a
  // menu without items every other key is ignored. Home and End style keys jump to the first or
  // last item even when it is a separator or disabled. Enter on a disabled item keeps the loop
  // going, a hot letter chooses at once, and a bound key runs its binding unless NOSETKEY exists.
  bool wrap = rt::setting(rt::Set::Wrap).log();
  int result = 0;
  for (;;) {
    MOSTRAITENS(items);
    MenuState s = MenuState::read();
    int k = inkey(Wait::forever(), kEvAll);
    // Reset each turn so a break leaves 0 unless a choice set it.
    result = 0;
    if (k == key::Esc || k == key::Left || k == key::Right || k == key::Close) break;
    if (s.count < 1) continue;
    if (k == key::Home || k == key::PgUp || k == key::CtrlHome || k == key::CtrlPgUp) {
      makeCurrent(1);
    } else if (k == key::End || k == key::PgDn || k == key::CtrlEnd || k == key::CtrlPgDn) {
      makeCurrent(s.count);
    } else if (k == key::Up || k == key::WheelForward) {
      step(s, -1, wrap, items);
    } else if (k == key::Down || k == key::WheelBackward) {
      step(s, +1, wrap, items);
    } else if (k == key::LeftDown) {
      click(s, items);
    } else if (k == key::Enter || k == key::Space) {
      if (s.current >= 1 && s.current <= s.count && itemEnabled(items.at(static_cast<size_t>(s.current - 1)))) {
        result = s.current;
        break;
      }
    } else if (hasBinding(k) && !rt::varExists("NOSETKEY")) {
      runBinding(k);
    } else if (int item = hotLetterItem(k, items)) {
      makeCurrent(item);
      MOSTRAITENS(items);
      result = item;
      break;
    }
  }
  rt::assignVar("NRETORNO", Value(result));
  return result;
}

int MENUGERAL(const Value& topV, const Value& leftV, const Value& bottomV, const Value& rightV, Value items,
              const Value& start, bool restore) {
  KOR_ROUTINE("MENUGERAL");
  // An empty or non-list menu returns 0 without drawing.
  if (!items.isArray() || items.size() == 0) return 0;
  int n = static_cast<int>(items.size());
  int len = static_cast<int>(captionOf(items.at(0)).size());
  int top = numOr(topV, 2);
  int left = numOr(leftV, col());
  // The shift applies to a given left too. Example: L = 20 and left 60 give 60 + 21 = 81, so left
  // becomes 57.
  if (left + len + 1 >= 80) left = std::max(0, 77 - len);
  int bottom = numOr(bottomV, top + n + 1);
  int right = numOr(rightV, left + len + 1);
  // A start outside 1..n is clamped into it.
  int current = std::clamp(numOr(start, 1), 1, n);

  std::string colour = colorText();
  int shape = cursorShape();
  // Saves one row and one column beyond the box; colour and cursor shape are always restored, this
  // area only with restore.
  std::string under = saveRect(top, left, bottom + 1, right + 1);
  rt::privateVar("NTOTITENS", Value(n));
  // Items start one row below and one column right of the box's top and left.
  rt::privateVar("NPRIMLIN", Value(top + 1));
  rt::privateVar("NULTLIN", Value(top + n));
  rt::privateVar("NCOLITEM", Value(left + 1));
  rt::privateVar("NITEMATU", Value(current));
  rt::privateVar("NLINATU", Value(top + current));
  rt::privateVar("NCOLATU", Value(left + 1));
  rt::privateVar("NRETORNO", Value(0));

  setCursor(kCursorNone);
  DESJAN(top, left, bottom, right, true);
  // Markers are taken before the first drawing so captions never show "&".
  takeHotMarkers(items);
  MOSTRAITENS(items);
  int result = CONTRTECLAS(items);
  setColor(colour);
  setCursor(shape);
  if (restore) restoreRect(top, left, bottom + 1, right + 1, under);
  return result;
}

Value ECOMERCIAL(Value list) {
  if (!list.isArray()) return list;
  // Blank and "-" start as used, so they never become hot letters.
  std::string used = " -";
  for (size_t i = 0; i < list.size(); ++i) {
    Value& option = list.atRef(i);
    std::string cap = option.isArray() ? captionOf(option) : option.string();
    size_t amp = cap.find('&');
    if (amp != std::string::npos) {
      // A caption already marked reserves its letter and is left as it is.
      if (amp + 1 < cap.size()) used += upper(cap.substr(amp + 1, 1));
      continue;
    }
    // Otherwise the first character not yet used gets the "&": {"Save", "Send"} becomes {"&Save",
    // "S&end"}. A caption whose characters are all used stays unmarked.
    for (size_t c = 0; c < cap.size(); ++c) {
      std::string u = upper(cap.substr(c, 1));
      if (used.find(u) != std::string::npos) continue;
      used += u;
      option = Value(cap.substr(0, c) + "&" + cap.substr(c));
      break;
    }
  }
  return list;
}

int POPMENU(const Value& options, const Value& topV, const Value& left, const Value& bottom, const Value& right,
            bool remember, const Value& start, bool restore) {
  KOR_ROUTINE("POPMENU");
  if (!options.isArray() || options.size() == 0) return 0;
  int n = static_cast<int>(options.size());
  Value copy = Value::array(options.items());
  std::string screen = saveScreen();
  int top = numOr(topV, row());
  // Keeps n + 2 rows within maxRow: with maxRow 24 and 5 options, top 20 becomes 17.
  if (top + n + 2 > maxRow()) top = std::max(0, maxRow() - (n + 2));
  int first = remember ? rememberedPopup() : numOr(start, 1);
  // A remembered or given start outside 1..n falls back to 1.
  if (first < 1 || first > n) first = 1;

  ECOMERCIAL(copy);
  // MENUGERAL runs on the items built by popupItems; the chosen number indexes the original
  // options, whose action runs before the screen saved here is put back, whatever restore says.
  int chosen = MENUGERAL(Value(top), left, bottom, right, popupItems(copy), Value(first), restore);
  if (chosen > 0) {
    runPopupAction(options.at(static_cast<size_t>(chosen - 1)), chosen);
    if (remember) rememberPopup(chosen);
  }
  restoreScreen(screen);
  return chosen;
}

// The next remembered pop-up without a store starts on option 1 again.
void resetMenus() { runPopupChoice() = 0; }

void declareMenuRoutines(rt::RoutineTable& t) {
  t.add("MENUGERAL", [](Args& a) {
    // A flag argument counts only when it is a logical true.
    return Value(MENUGERAL(a[0], a[1], a[2], a[3], a[4], a[5], a[6].isLogical() && a[6].log()));
  }, rt::kEffects);
  t.add("MOSTRAITENS", [](Args& a) {
    MOSTRAITENS(a[0]);
    return Value();
  }, rt::kEffects);
  t.add("HABILITAMENU", [](Args& a) { return Value::logical(HABILITAMENU(a[0])); }, rt::kEffects);
  t.add("CONTRTECLAS", [](Args& a) { return Value(CONTRTECLAS(a[0])); }, rt::kEffects);
  t.add("ECOMERCIAL", [](Args& a) { return ECOMERCIAL(a[0]); }, rt::kEffects);
  t.add("POPMENU", [](Args& a) {
    return Value(POPMENU(a[0], a[1], a[2], a[3], a[4], a[5].isLogical() && a[5].log(), a[6],
                         a[7].isLogical() && a[7].log()));
  }, rt::kEffects);
}

}  // namespace kor::con
