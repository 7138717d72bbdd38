// GETVB, SHOWGET, TROCACOR and DBGEXP.
#include "console/formhelpers.h"

#include <algorithm>

#include "console/boxes.h"
#include "console/color.h"
#include "console/form.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "expr/expr.h"
#include "runtime/runtime.h"
#include "values/picture.h"
#include "values/textform.h"

namespace kor::con {

namespace {

std::string itemText(const Value& item, size_t i) {
  // Anything missing or not text gives "".
  return item.isArray() && i < item.size() && item.at(i).isText() ? item.at(i).string() : std::string();
}

// The expression text as a condition callback (empty: always true).
Value conditionBlock(const std::string& text) {
  // A blank condition becomes ".t."; the text is evaluated afresh on every call, so it sees the
  // variables' values at that moment.
  std::string source = alltrim(text).empty() ? std::string(".t.") : text;
  return makeBlock([source](Args&) { return expr::evalText(source); }, "{||" + source + "}");
}

// A colour variable given a default for the duration of the call when it
// does not hold a text.
void defaultColour(std::string_view name, std::string_view colour) {
  // Only a variable that does not already hold text gets the default.
  if (!rt::getVar(name).isText()) rt::privateVar(name, Value(colour));
}

}  // namespace

bool GETVB(const Args& a) {
  KOR_ROUTINE("GETVB");
  Value items = a[3];
  int n = static_cast<int>(items.size());
  // With no items there is nothing to choose, and no window is drawn.
  if (n == 0) return true;
  defaultColour("CCORSAY", "B/W");
  defaultColour("CCORJAN", "N/W,W+/N");
  defaultColour("CCORGET", "B/W,N/BG,,,B/W");
  int top = a[0].isNumber() ? static_cast<int>(a[0].integer()) : 2;
  int left = a[1].isNumber() ? static_cast<int>(a[1].integer()) : 2;
  // The number of visible lines is clamped into 1..n.
  int lines = a[2].isNumber() ? std::clamp(static_cast<int>(a[2].integer()), 1, n) : n;
  auto lineOf = [&](int i) {
    const Value& item = items.at(static_cast<size_t>(i));
    // Label followed by the variable's value through its picture; it is recomputed after each edit
    // so the list shows the new value.
    return itemText(item, 0) + values::transform(rt::getVar(itemText(item, 1)), itemText(item, 2));
  };
  Value shown = Value::array();
  // The window is at least 10 columns wide inside its frame.
  int width = 10;
  for (int i = 0; i < n; ++i) {
    shown.push(Value(lineOf(i)));
    width = std::max(width, static_cast<int>(shown.at(static_cast<size_t>(i)).str().size()));
  }
  // The bottom is capped at row 23 and the right edge at the screen's last column.
  int bottom = std::min(top + lines + 1, 23);
  int right = std::min(maxCol(), left + width + 1);
  std::string under = saveScreen();
  ScreenStateGuard screenState;
  std::string jan = rt::getVar("CCORJAN").string();
  DESJAN(top, left, bottom, right, false, {}, 13, jan);
  // `last` is the 1-based item to reopen the chooser on.
  int last = 1;
  for (;;) {
    setColor(jan);
    ListSpec spec;
    spec.top = top + 1;
    spec.bottom = std::max(top + 1, bottom - 1);
    spec.left = left + 1;
    spec.right = right - 1;
    for (const Value& v : shown.items()) spec.items.push_back(v.string());
    spec.source = shown;
    spec.initial = last;
    // Keeps the chosen item visible: with last 5 and three rows (bottom - top = 2), it goes on row
    // 2, the last one.
    spec.initialRow = std::min(last - 1, spec.bottom - spec.top);
    int chosen = listChoose(spec);
    // 0 means the chooser was left without a choice.
    if (chosen == 0) break;
    last = chosen;
    const Value& item = items.at(static_cast<size_t>(chosen - 1));
    std::string label = itemText(item, 0), var = itemText(item, 1), when = itemText(item, 3), valid = itemText(item, 4);
    // The chosen item's texts are published as globals for the code run by the edit.
    setGlobal("CWHEN", Value(when));
    setGlobal("CVALID", Value(valid));
    setGlobal("GET_ACTUAL", Value(var));
    // Same row as the chosen line in the chooser, so the edit happens in place after the label.
    int fieldRow = spec.top + std::min(chosen - 1, spec.bottom - spec.top);
    Value field = fieldForVariable(fieldRow, spec.left + static_cast<int>(label.size()), var, itemText(item, 2),
                                   rt::getVar("CCORGET").str(), conditionBlock(when), conditionBlock(valid));
    readForm(Value::array({field}));
    shown.items()[static_cast<size_t>(chosen - 1)] = Value(lineOf(chosen - 1));
    // Queues Down so the chooser reopens on the next item.
    pushKey(key::Down);
  }
  restoreScreen(under);
  return true;
}

bool SHOWGET(const Value& names, const Value& fields) {
  KOR_ROUTINE("SHOWGET");
  std::vector<std::string> wanted;
  // The names may be one text or an array of texts; they are trimmed and uppercased, as the field
  // names are.
  if (names.isText()) wanted.push_back(upper(alltrim(names.str())));
  for (const Value& v : names.items())
    if (v.isText()) wanted.push_back(upper(alltrim(v.str())));
  Value list = fields.isArray() ? fields : currentFieldList();
  for (const Value& item : list.items()) {
    Field* f = fieldOf(item);
    if (!f) continue;
    std::string name = upper(f->name);
    bool match = std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
      // A name starting with '*' matches any field name containing the rest; others must match
      // exactly.
      return w.rfind('*', 0) == 0 ? name.find(w.substr(1)) != std::string::npos : name == w;
    });
    if (!match) continue;
    Value v = f->varGet();
    std::string text = f->picture.empty() ? values::transform(v, "") : values::transform(v, f->picture);
    // Drawn in the enhanced colour when the field has focus.
    writeAt(f->row, f->col, text, f->hasFocus ? f->enhancedAttr : f->unselectedAttr);
  }
  return true;
}

Value TROCACOR(const Args& a) {
  KOR_ROUTINE("TROCACOR");
  Args p = a;
  // Given an array, its items are the arguments, so passing back a returned list undoes the
  // change.
  if (a[0].isArray()) p = Args(a[0].items());
  std::string oldColour = p[0].isText() ? p[0].string() : std::string();
  std::string newColour = p[1].isText() ? p[1].string() : std::string();
  int top = p[2].isNumber() ? static_cast<int>(p[2].integer()) : 0;
  int left = p[3].isNumber() ? static_cast<int>(p[3].integer()) : 0;
  int bottom = p[4].isNumber() ? static_cast<int>(p[4].integer()) : maxRow();
  int right = p[5].isNumber() ? static_cast<int>(p[5].integer()) : maxCol();
  // Only each colour string's first colour is compared and set. The area defaults to the whole
  // screen and is clipped to it.
  uint8_t from = firstAttr(oldColour), to = firstAttr(newColour);
  {
    DispGuard buffered;
    for (int r = std::max(0, top); r <= std::min(bottom, maxRow()); ++r)
      for (int c = std::max(0, left); c <= std::min(right, maxCol()); ++c) {
        Cell cell = cellAt(r, c);
        if (cell.attr != from) continue;
        cell.attr = to;
        putCell(r, c, cell);
      }
  }
  // Old and new are swapped in the list, so passing it back recolours the same area the other way.
  return Value::array({Value(newColour), Value(oldColour), Value(top), Value(left), Value(bottom), Value(right)});
}

Value DBGEXP(const Value& text) {
  Value result;
  if (!text.isText()) return result;
  std::string source = text.string();
  // An error while evaluating is caught, and the result is nil.
  rt::guard([&] { result = expr::evalText(source); }, [&](rt::ErrorRecord&) { result = Value(); });
  return result;
}

void declareFormHelperRoutines(rt::RoutineTable& t) {
  t.add("GETVB", [](Args& a) { return Value::logical(GETVB(a)); }, rt::kEffects);
  t.add("SHOWGET", [](Args& a) { return Value::logical(SHOWGET(a[0], a[1])); }, rt::kEffects);
  t.add("TROCACOR", [](Args& a) { return TROCACOR(a); }, rt::kEffects);
  t.add("DBGEXP", [](Args& a) { return DBGEXP(a[0]); }, rt::kEffects);
}

}  // namespace kor::con
