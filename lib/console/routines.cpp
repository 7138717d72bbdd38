// The console's routines by name: the screen and keyboard functions of the
// language, the boxes and the progress bars (the form and list routines are
// declared beside their code).
#include "console/routines.h"

#include <optional>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/form.h"
#include "console/fieldtools.h"
#include "console/formdatetime.h"
#include "console/identifiers.h"
#include "console/listbox.h"
#include "console/mainscreen.h"
#include "console/menu.h"
#include "console/progress.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "console/widgets.h"
#include "runtime/runtime.h"

namespace kor::con {

namespace {

// nullopt for a non-number, so the callee can tell an absent argument from zero; optLog does the
// same for logicals.
std::optional<double> optNum(const Args& a, size_t i) {
  return a[i].isNumber() ? std::optional<double>(a[i].num()) : std::nullopt;
}
std::optional<bool> optLog(const Args& a, size_t i) {
  return a[i].isLogical() ? std::optional<bool>(a[i].log()) : std::nullopt;
}
// The integer part of a number, else the fallback; a fallback of -1 as a mask makes inkey and
// nextKey use the current event mask.
int num(const Args& a, size_t i, int fallback = 0) {
  return a[i].isNumber() ? static_cast<int>(a[i].integer()) : fallback;
}
bool log(const Args& a, size_t i, bool fallback = false) { return a[i].isLogical() ? a[i].log() : fallback; }
// Any argument of the wrong type falls back just as an absent one does.
std::string text(const Args& a, size_t i, std::string_view fallback = {}) {
  return a[i].isText() ? a[i].string() : std::string(fallback);
}

// INKEY(seconds [, mask]): no argument reads only what is there; 0 waits
// without limit.
Wait inkeyWait(const Args& a) {
  // Example: INKEY() reads only what is already there, INKEY(0) waits for a key, INKEY(1.5) waits
  // up to 1.5 seconds.
  if (!a[0].isNumber()) return Wait::none();
  return a[0].num() == 0 ? Wait::forever() : Wait::seconds(a[0].num());
}

void declareScreenRoutines(rt::RoutineTable& t) {
  t.add("INKEY", [](Args& a) { return Value(inkey(inkeyWait(a), num(a, 1, -1))); }, rt::kEffects);
  t.add("LASTKEY", [](Args&) { return Value(lastKey()); }, rt::kEffects);
  t.add("NEXTKEY", [](Args& a) { return Value(nextKey(num(a, 0, -1))); }, rt::kEffects);
  // Text replaces the whole key buffer, since keyboard clears it first; a number is appended
  // without clearing.
  t.add("KEYBOARD", [](Args& a) {
    if (a[0].isText()) keyboard(a[0].str());
    if (a[0].isNumber()) pushKey(static_cast<int>(a[0].integer()));
    return Value();
  }, rt::kEffects);
  t.add("CLEARTYPEAHEAD", [](Args&) {
    clearKeys();
    return Value();
  }, rt::kEffects);
  t.add("SETKEY", [](Args& a) {
    int code = num(a, 0);
    // With one argument only the current binding is read; otherwise setKey binds, or removes on
    // nil, and answers the previous action.
    if (a.size() < 2) return keyAction(code);
    return setKey(code, a[1]);
  }, rt::kEffects);
  t.add("MROW", [](Args&) { return Value(mouseRow()); }, rt::kEffects);
  t.add("MCOL", [](Args&) { return Value(mouseCol()); }, rt::kEffects);
  t.add("MAXROW", [](Args&) { return Value(maxRow()); }, rt::kEffects);
  t.add("MAXCOL", [](Args&) { return Value(maxCol()); }, rt::kEffects);
  t.add("ROW", [](Args&) { return Value(row()); }, rt::kEffects);
  t.add("COL", [](Args&) { return Value(col()); }, rt::kEffects);
  t.add("SETPOS", [](Args& a) {
    setPos(num(a, 0), num(a, 1));
    return Value();
  }, rt::kEffects);
  // Always answers the previous text; a non-text argument only reads it.
  t.add("SETCOLOR", [](Args& a) {
    std::string old = colorText();
    if (a[0].isText()) setColor(a[0].str());
    return Value(old);
  }, rt::kEffects);
  t.add("SETCURSOR", [](Args& a) {
    int old = cursorShape();
    // A non-numeric argument only reads the shape; setCursor turns a shape outside 0..4 into the
    // normal one.
    if (a[0].isNumber()) setCursor(num(a, 0));
    return Value(old);
  }, rt::kEffects);
  // Defaults to 25 by 80; sizes outside setMode's limits answer false.
  t.add("SETMODE", [](Args& a) { return Value::logical(setMode(num(a, 0, 25), num(a, 1, 80))); }, rt::kEffects);
  t.add("SAVESCREEN", [](Args& a) {
    // Defaults cover the whole screen; the result holds two bytes per cell.
    return Value(saveRect(num(a, 0), num(a, 1), num(a, 2, maxRow()), num(a, 3, maxCol())));
  }, rt::kEffects);
  t.add("RESTSCREEN", [](Args& a) {
    // A string shorter than the region stops the restore early, leaving the rest of the cells as
    // they are.
    restoreRect(num(a, 0), num(a, 1), num(a, 2, maxRow()), num(a, 3, maxCol()), a[4].str());
    return Value();
  }, rt::kEffects);
  t.add("DISPBEGIN", [](Args&) {
    dispBegin();
    return Value();
  }, rt::kEffects);
  // Only the DISPEND that closes the outermost DISPBEGIN flushes; an extra DISPEND is ignored.
  t.add("DISPEND", [](Args&) {
    dispEnd();
    return Value();
  }, rt::kEffects);
  t.add("DISPCOUNT", [](Args&) { return Value(dispCount()); }, rt::kEffects);
  t.add("DISPOUTAT", [](Args& a) {
    writeAt(num(a, 0), num(a, 1), messageText(a[2]), a[3].isText() ? firstAttr(a[3].str()) : colorAttr());
    return Value();
  }, rt::kEffects);
  t.add("DISPBOX", [](Args& a) {
    std::string frame = a[4].isText() ? a[4].string() : std::string("┌─┐│┘─└│"_cp);
    // Text is used as given; a number picks the double-line frame for 2 and the single one
    // otherwise; drawBox draws nothing from fewer than 8 characters and fills the inside with a
    // ninth.
    if (a[4].isNumber()) frame = a[4].integer() == 2 ? std::string("╔═╗║╝═╚║"_cp) : std::string("┌─┐│┘─└│"_cp);
    drawBox(num(a, 0), num(a, 1), num(a, 2), num(a, 3), frame, a[5].isText() ? firstAttr(a[5].str()) : colorAttr());
    return Value();
  }, rt::kEffects);
  t.add("SCROLL", [](Args& a) {
    int t = num(a, 0), l = num(a, 1), b = num(a, 2, maxRow()), r = num(a, 3, maxCol());
    // Without either amount the region is cleared; a positive row count moves contents up, so 1
    // gives each row the one below and blanks the bottom row.
    if (!a[4].isNumber() && !a[5].isNumber())
      clearRect(t, l, b, r);
    else
      scrollRect(t, l, b, r, num(a, 4), num(a, 5), colorAttr());
    return Value();
  }, rt::kEffects);
  t.add("DEVPOS", [](Args& a) {
    setPos(num(a, 0), num(a, 1));
    return Value();
  }, rt::kEffects);
  t.add("DEVOUT", [](Args& a) {
    // Unlike DISPOUTAT, moves the cursor to just past the text.
    say(row(), col(), messageText(a[0]), a[1].isText() ? firstAttr(a[1].str()) : colorAttr());
    return Value();
  }, rt::kEffects);
  t.add("QOUT", [](Args& a) {
    std::string line;
    // Arguments are joined with single spaces; QOUT starts a new line first, QQOUT continues at
    // the cursor.
    for (size_t i = 0; i < a.size(); ++i) line += (i ? " " : "") + messageText(a[i]);
    outLine(line);
    return Value();
  }, rt::kEffects);
  t.add("QQOUT", [](Args& a) {
    std::string line;
    for (size_t i = 0; i < a.size(); ++i) line += (i ? " " : "") + messageText(a[i]);
    outText(line);
    return Value();
  }, rt::kEffects);
  t.add("TONE", [](Args& a) {
    // The duration is in ticks of 1/18.2 second, one tick by default; 9 ticks are about 0.49
    // seconds.
    tone(a[0].num(), a[1].isNumber() ? a[1].num() / 18.2 : 1 / 18.2);
    return Value();
  }, rt::kEffects);
  t.add("ALERT", [](Args& a) {
    std::vector<std::string> buttons;
    // Buttons come from the array argument; colour and timeout are optional.
    for (const Value& b : a[1].items()) buttons.push_back(messageText(b));
    AlertOptions o;
    if (a[2].isText()) o.attr = firstAttr(a[2].str(), o.attr);
    if (a[3].isNumber()) o.timeoutSeconds = a[3].num();
    return Value(alert(messageText(a[0]), buttons, o));
  }, rt::kEffects);
}

}  // namespace

void declareBoxRoutines(rt::RoutineTable& t) {
  t.add("DESJAN", [](Args& a) {
    // Arguments of the wrong type take the defaults shown, 13 for the seventh; the ninth is passed
    // as absent unless it is logical.
    return Value::logical(DESJAN(a[0].num(), a[1].num(), a[2].num(), a[3].num(), log(a, 4), text(a, 5),
                                 num(a, 6, 13), text(a, 7), optLog(a, 8)));
  }, rt::kEffects);
  t.add("BOXSHADOW", [](Args& a) {
    BOXSHADOW(a[0].num(), a[1].num(), a[2].num(), a[3].num());
    return Value();
  }, rt::kEffects);
  t.add("MSG_BOX", [](Args& a) { return MSG_BOX(a[0], a[1], a[2], a[3], a[4], a[5]); }, rt::kEffects);
  t.add("MSGALERTA", [](Args& a) {
    return Value(MSGALERTA(a[0], a[1], a[2], a[3].num(), log(a, 4), log(a, 5), log(a, 6)));
  }, rt::kEffects);
  t.add("MSGOPC", [](Args& a) {
    // The last flag defaults to true.
    return Value(MSGOPC(messageText(a[0]), optNum(a, 1), optLog(a, 2), optNum(a, 3), log(a, 4, true)));
  }, rt::kEffects);
  t.add("MSGEXP", [](Args& a) {
    return Value::logical(
        MSGEXP(messageText(a[0]), optNum(a, 1), optNum(a, 2), text(a, 3, "R"), text(a, 4, " "), log(a, 5)));
  }, rt::kEffects);
  t.add("HOTKEY", [](Args& a) { return Value::logical(HOTKEY(num(a, 0), a[1], a[2])); }, rt::kEffects);
  t.add("MOUSEAREA", [](Args& a) {
    return Value::logical(MOUSEAREA(a[0].num(), a[1].num(), a[2].num(), a[3].num()));
  }, rt::kEffects);
  t.add("CLICKAREA", [](Args& a) {
    return Value::logical(CLICKAREA(a[0].num(), a[1].num(), a[2].num(), a[3].num()));
  }, rt::kEffects);
  t.add("VALIDAGET", [](Args& a) { return VALIDAGET(a[0], messageText(a[1])); }, rt::kEffects);
}

void declareProgressRoutines(rt::RoutineTable& t) {
  t.add("TPROGBAR", [](Args&) { return TPROGBAR(); }, rt::kEffects);
  // As routines, the bar comes as a[0] and the six options as a[1]..a[6]; TPROGBAR_NEW does the
  // same as TPROGBAR_INIT.
  t.add("TPROGBAR_INIT", [](Args& a) { return TPROGBAR_INIT(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); }, rt::kEffects);
  t.add("TPROGBAR_NEW", [](Args& a) { return TPROGBAR_INIT(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); }, rt::kEffects);
  t.add("TPROGBAR_INCREMENTA", [](Args& a) {
    // INCREMENTA answers the continue flag, while SHOW and CLOSE answer the bar itself.
    Value self = a[0];
    return Value::logical(TPROGBAR_INCREMENTA(self, a[1]));
  }, rt::kEffects);
  t.add("TPROGBAR_SHOW", [](Args& a) {
    Value self = a[0];
    TPROGBAR_SHOW(self);
    return self;
  }, rt::kEffects);
  t.add("TPROGBAR_CLOSE", [](Args& a) {
    Value self = a[0];
    TPROGBAR_CLOSE(self);
    return self;
  }, rt::kEffects);
  t.add("PROGBAR", [](Args& a) { return Value::logical(PROGBAR(a[0], a[1], a[2], a[3], a[4], a[5], a[6])); }, rt::kEffects);
  t.add("NTXPROGRESS", [](Args&) { return Value::logical(NTXPROGRESS()); }, rt::kEffects);
}

void declareRoutines(rt::RoutineTable& t) {
  // Each group adds its own names to the same table.
  declareScreenRoutines(t);
  declareBoxRoutines(t);
  declareProgressRoutines(t);
  declareFormRoutines(t);
  declareListRoutines(t);
  declareIdentifierRoutines(t);
  declareFieldToolRoutines(t);
  declareDateTimeFieldRoutines(t);
  declareWidgetRoutines(t);
  declareMenuRoutines(t);
  declareMainScreenRoutines(t);
}

}  // namespace kor::con
