// PADX and SN, validations of input fields, and GT/RT, the whole-screen
// image pair.
#include "console/fieldtools.h"

#include <string>

#include "console/boxes.h"
#include "console/color.h"
#include "console/form.h"
#include "console/screen.h"
#include "runtime/frames.h"
#include "runtime/vars.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::con {

namespace {

bool logicalOr(const Value& v, bool fallback) { return v.isLogical() ? v.log() : fallback; }

// The value PADX works on: a named variable, or the active field's.
struct Target {
  std::string name;  // empty: the active field
  Value read() const {
    if (!name.empty()) return rt::getVar(name);
    ActiveFieldView view;
    return activeFieldView(view) ? view.value : Value();
  }
  void write(const Value& v) const {
    ActiveFieldView view;
    bool isActive = activeFieldView(view) && (name.empty() || upper(name) == view.name);
    if (isActive) putActiveField(v);
    else if (!name.empty()) rt::assignVar(name, v);
  }
};

std::string padded(std::string_view text, size_t width, char pad, char side) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  size_t missing = width - text.size();
  if (side == 'D') return std::string(text) + std::string(missing, pad);
  if (side == 'C') return std::string(missing / 2, pad) + std::string(text) + std::string(missing - missing / 2, pad);
  return std::string(missing, pad) + std::string(text);
}

}  // namespace

Value PADX(const Value& acceptEmpty, const Value& pad, const Value& side, const Value& variable,
           const Value& leaveEmpty, const Value& width) {
  KOR_ROUTINE("PADX");
  Target target{variable.isText() ? std::string(alltrim(variable.str())) : std::string()};
  Value v = target.read();
  if (logicalOr(leaveEmpty, false) && v.empty()) return Value::logical(true);
  if (!logicalOr(acceptEmpty, true) && v.empty()) return Value::logical(false);
  if (!v.isText()) return Value::logical(true);
  size_t before = v.str().size();
  size_t w = width.isNumber() && width.num() >= 0 ? static_cast<size_t>(width.integer()) : before;
  char padChar = pad.isText() && !pad.str().empty() ? pad.str()[0] : '0';
  char sideChar = side.isText() && !side.str().empty() ? static_cast<char>(upperByte(side.str()[0])) : 'E';
  std::string out = padded(alltrim(v.str()), w, padChar, sideChar);
  if (w != before) out.resize(before, ' ');
  target.write(Value(out));
  return Value::logical(true);
}

Value SN(const Value& colour) {
  KOR_ROUTINE("SN");
  ActiveFieldView view;
  std::string answer = activeFieldView(view) ? upper(alltrim(view.value.str())) : std::string();
  if (answer != "S" && answer != "N") return Value::logical(false);
  std::string cor = colour.isText() ? colour.string() : "B/W";
  if (configuredColours() && rt::getVar("CCORSAY").isText()) cor = rt::getVar("CCORSAY").string();
  int r0 = row(), c = col();
  int r = r0;
  // The word starts one column left of where the cursor stands after a
  // one-letter field was typed through: on the field itself, whose letter
  // it begins with. This form system leaves the cursor on the field, so
  // the field's own place is taken when a field is being read.
  int at = c - 1;
  if (Field* f = fieldOf(activeField())) {
    at = f->col;
    r = f->row;
  }
  writeAt(r, at, answer == "S" ? std::string("Sim") : std::string("Nâo"_cp), firstAttr(cor, 0x71));
  setPos(r0, c);
  return Value::logical(true);
}

void declareFieldToolRoutines(rt::RoutineTable& t) {
  t.add("PADX", [](Args& a) { return PADX(a[0], a[1], a[2], a[3], a[4], a[5]); }, rt::kEffects);
  t.add("SN", [](Args& a) { return SN(a[0]); }, rt::kEffects);
  t.add("GT", [](Args&) { return Value(saveScreen()); }, rt::kEffects);
  t.add("RT", [](Args& a) {
    if (a[0].isText()) restoreScreen(a[0].str());
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::con
