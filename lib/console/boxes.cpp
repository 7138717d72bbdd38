// Windows, message boxes, confirmations, prompts, hints and hot keys, with
// the box registry and the answers remembered per calling routine.
#include "console/boxes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "console/alert.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

namespace {

// The nine pieces run clockwise from the top-left corner and end with a blank.
constexpr std::string_view kFrame = "┌─┐│┘─└│ "_cp;

// Truncates toward zero: 2.9 gives 2 and -1.7 gives -1.
int trunc(double v) { return static_cast<int>(v); }  // toward zero

// Anything that is not a logical counts as false.
bool logVar(std::string_view name) {
  Value v = rt::getVar(name);
  return v.isLogical() && v.log();
}

// The answers remembered for this run, by calling routine.
std::map<std::string, int>& runAnswers() {
  static std::map<std::string, int> m;
  return m;
}

AnswerMemory& answerMemory() {
  static AnswerMemory m;
  return m;
}

// An installed reader replaces the map entirely; a caller with no entry in the map gives 0.
int readAnswer(const std::string& caller) {
  if (answerMemory().read) return answerMemory().read(caller);
  auto it = runAnswers().find(caller);
  return it == runAnswers().end() ? 0 : it->second;
}

// As in readAnswer, an installed writer takes the place of the map.
void writeAnswer(const std::string& caller, int answer) {
  if (answerMemory().write) return answerMemory().write(caller, answer);
  runAnswers()[caller] = answer;
}

// The routine that called the innermost library routine, without the
// callback marker.
std::string callerName() {
  // The "(b)" marker is stripped only as a prefix, so "(b)MAIN" becomes "MAIN".
  std::string name = rt::routineAt(1);
  if (name.rfind("(b)", 0) == 0) name.erase(0, 3);
  return name;
}

// Writes a text sliding in from the left: the last k characters at column
// 0, for k = 1 to the width, with a short pause per step.
void slideIn(int row, std::string_view text, uint8_t attr) {
  // With "ABC" the steps write "C", "BC" and "ABC" at column 0, each over the last. At 5 ms per
  // step, a 60-character text takes about 300 ms.
  for (size_t k = 1; k <= text.size(); ++k) {
    writeAt(row, 0, text.substr(text.size() - k), attr);
    plat::sleepMillis(5);
  }
}

std::string elementText(const Value& v) {
  if (v.isText()) return v.string();
  // When an X_TO_C routine exists, it formats every non-text element, ahead of the built-in
  // number, date and logical cases.
  if (rt::routineExists("X_TO_C")) return rt::callRoutine("X_TO_C", Args{v}).string();
  if (v.isNumber()) return numberText(v.num(), v.decimals());
  if (v.isDate()) return dtoc(v.dateTime());
  if (v.isLogical()) return v.log() ? "Verdadeiro" : "Falso";
  return {};
}

}  // namespace

// The variable is created as false when missing or not a logical, so later reads find a logical.
bool configuredColours() {
  Value v = rt::getVar("LCONFCOR");
  if (!v.isLogical()) {
    rt::publicVar("LCONFCOR", Value::logical(false));
    return false;
  }
  return v.log();
}

std::string textVar(std::string_view name, std::string_view fallback) {
  Value v = rt::getVar(name);
  return v.isText() ? v.string() : std::string(fallback);
}

std::string messageText(const Value& message) {
  // An empty list gives an empty text; no line end follows the last element.
  if (!message.isArray()) return elementText(message);
  std::string out;
  for (size_t i = 0; i < message.size(); ++i) {
    if (i) out += "\r\n";
    out += elementText(message.at(i));
  }
  return out;
}

void setAnswerMemory(AnswerMemory memory) { answerMemory() = std::move(memory); }

// --- DESJAN / BOXSHADOW ---------------------------------------------------------

bool DESJAN(double topD, double leftD, double bottomD, double rightD, bool menu, std::string_view title, int titlePos,
            std::string_view colour, std::optional<bool> shadow) {
  KOR_ROUTINE("DESJAN");
  int top = trunc(topD), left = trunc(leftD), bottom = trunc(bottomD), right = trunc(rightD);
  bool conf = configuredColours();
  bool flat = logVar("NEWWINDOW");
  std::string cor(colour);
  // An explicit colour wins. Otherwise, with configured colours, CCORMENU or CCORJAN is used
  // depending on menu, falling back to "N/W".
  if (cor.empty()) cor = conf ? textVar(menu ? "CCORMENU" : "CCORJAN", "N/W") : "N/W";
  // 0x70 is used when the colour text yields no attribute.
  uint8_t attr = firstAttr(cor, 0x70);
  bool withShadow = shadow.value_or(!flat);

  // The colour and the cursor shape are saved here and put back at the end, so drawing a window
  // leaves neither changed.
  std::string oldColour = colorText();
  int oldShape = setCursor(kCursorNone);
  DispGuard buffered;
  if (!flat) {
    drawBox(top, left, bottom, right, kFrame, attr);
  } else {
    setColor(cor);
    clearRect(top, left, bottom, right, attr);
    setPos(top, left);
  }
  if (withShadow) BOXSHADOW(top, left, bottom, right);
  if (!title.empty()) {
    int len = static_cast<int>(title.size());
    if (flat) {
      int width = right - left + 1;
      // The flat title becomes a full-width bar with the title centred and cut to fit. With a
      // width of 40 and a 10-character title, it starts at offset 15.
      std::string bar(static_cast<size_t>(std::max(width, 0)), ' ');
      int at = std::max(0, (width - len) / 2);
      bar.replace(static_cast<size_t>(at), std::min<size_t>(title.size(), bar.size() - at), title.substr(0, bar.size() - at));
      // With no CCORALERT text, the bar uses the window colour's first pair reversed.
      std::string alertColour = textVar("CCORALERT", reversePair(firstPair(cor)));
      writeAt(top, left, bar, firstAttr(alertColour, attr));
    } else {
      // titlePos below 20 puts the title on the top row, otherwise on the bottom row. Its last
      // digit picks the column: 1 left, 3 right, anything else centred. The default 13 means top
      // row, right-aligned.
      int r = titlePos < 20 ? top : bottom;
      int c;
      // With left 10, right 50 and a 6-character title, case 3 gives column 42 and the centred
      // case gives 10 + 34/2 = 27. The abs() makes -11 behave as 1.
      switch (std::abs(titlePos) % 10) {
        case 1: c = left + 2; break;
        case 3: c = right - (2 + len); break;
        default: c = left + (right - left - len) / 2; break;
      }
      writeAt(r, c, title, attr);
    }
  }
  setColor(oldColour);
  setCursor(oldShape);
  return true;
}

void BOXSHADOW(double topD, double leftD, double bottomD, double rightD) {
  KOR_ROUTINE("BOXSHADOW");
  int top = trunc(topD), left = trunc(leftD), bottom = trunc(bottomD), right = trunc(rightD);
  // The shadow covers the row below, from left+1 to right+1, and the column to the right, from
  // top+1 to bottom. Both are clamped to the last row and column.
  int R = maxRow(), C = maxCol();
  DispGuard buffered;
  recolorRect(std::min(bottom + 1, R), left + 1, std::min(bottom + 1, R), std::min(right + 1, C), kShadowAttr);
  recolorRect(top + 1, std::min(right + 1, C), bottom, std::min(right + 1, C), kShadowAttr);
}

// --- MSG_BOX ------------------------------------------------------------------------

namespace {

// Zero means no box has been opened or closed yet.
int& lastBoxId() {
  static int id = 0;
  return id;
}

}  // namespace

bool answerMemorySet() { return bool(answerMemory().read); }

// This clears the remembered answers and the last box id; the _ID_MSG registry variable is not
// touched.
void resetBoxes() {
  runAnswers().clear();
  lastBoxId() = 0;
}

namespace {

// A missing or non-array _ID_MSG is replaced by an empty array, and then looked up again so the
// returned reference points at the new variable.
Value& boxRegistry() {
  Value* v = rt::findVar("_ID_MSG");
  if (!v || !v->isArray()) {
    rt::publicVar("_ID_MSG", Value::array());
    v = rt::findVar("_ID_MSG");
  }
  return *v;
}

// The generator is seeded once from the clock. Ids are drawn from 1 to 999999 and redrawn while
// any registry entry's first element already holds that id.
int newBoxId(const Value& registry) {
  static std::mt19937 rng(static_cast<unsigned>(plat::nowMillis()));
  std::uniform_int_distribution<int> pick(1, 999999);
  for (;;) {
    int id = pick(rng);
    bool used = false;
    for (const Value& e : registry.items())
      if (e.isArray() && e.at(0).integer() == id) used = true;
    if (!used) return id;
  }
}

void closeBox(int id) {
  // The last id is set even when no entry matches, so a later MSG_BOX with no argument targets
  // this id again.
  lastBoxId() = id;
  Value* reg = rt::findVar("_ID_MSG");
  if (!reg || !reg->isArray()) return;
  for (const Value& e : reg->items()) {
    if (!e.isArray() || e.at(0).integer() != id) continue;
    // Entries are [id, top, left, bottom, right, saved screen]; the saved rectangle is written
    // back over the box.
    restoreRect(static_cast<int>(e.at(1).integer()), static_cast<int>(e.at(2).integer()),
                static_cast<int>(e.at(3).integer()), static_cast<int>(e.at(4).integer()), e.at(5).str());
    return;
  }
}

}  // namespace

Value MSG_BOX(const Value& message, const Value& colour, const Value& topArg, const Value& wait, const Value& title,
              const Value& shadow) {
  KOR_ROUTINE("MSG_BOX");
  if (!message.isText() && !message.isArray()) {
    // A number closes that box; any other non-text, non-list value closes the last box handled, if
    // there is one.
    if (message.isNumber())
      closeBox(static_cast<int>(message.integer()));
    else if (lastBoxId() != 0)
      closeBox(lastBoxId());
    return Value();
  }
  int R = maxRow(), C = maxCol();
  std::vector<std::string> lines;
  // Lines are wrapped to two columns fewer than maxCol and trimmed on both sides.
  for (const std::string& l : wrapText(messageText(message), C - 2)) lines.emplace_back(alltrim(l));
  int n = static_cast<int>(lines.size());
  int W = 40;
  for (const std::string& l : lines) W = std::max(W, static_cast<int>(l.size()));
  // With R 24, C 79, 3 lines and W 40: T = floor(21/2) - 2 = 8, B = 12, L = floor(39/2) - 1 = 18
  // and right = 60.
  int T = topArg.isNumber() ? trunc(topArg.num()) : static_cast<int>(std::floor((R - n) / 2.0)) - 2;
  int B = T + n + 1;
  int L = static_cast<int>(std::floor((C - W) / 2.0)) - 1;
  int right = L + W + 2;

  std::string cor;
  // Only the first pair of a given colour is kept; without one, CCORJAN is used, else the current
  // colour's first pair reversed.
  if (colour.isText() && !colour.str().empty())
    cor = std::string(firstPair(colour.str()));
  else if (rt::getVar("CCORJAN").isText())
    cor = rt::getVar("CCORJAN").string();
  else
    cor = reversePair(firstPair(colorText()));
  uint8_t attr = firstAttr(cor, 0x70);

  // The saved area reaches one row below and one column to the right of the frame, which covers
  // the shadow.
  Value saved(saveRect(T, L, B + 1, right + 1));
  {
    ScreenStateGuard state;
    DispGuard buffered;
    std::optional<bool> withShadow;
    if (shadow.isLogical()) withShadow = shadow.log();
    DESJAN(T, L, B, right, false, title.isText() ? title.str() : std::string_view(), 12, cor, withShadow);
    for (int i = 1; i <= n; ++i) {
      const std::string& l = lines[static_cast<size_t>(i - 1)];
      // Each line is centred within W: a 10-character line with W 40 gets 15 leading blanks.
      std::string text(static_cast<size_t>((W - static_cast<int>(l.size())) / 2), ' ');
      text += l;
      writeAt(T + i, L + 2, text, attr);
    }
  }
  Value& reg = boxRegistry();
  int id = newBoxId(reg);
  // The field order here is the one closeBox reads by position.
  reg.push(Value::array({Value(id), Value(T), Value(L), Value(B + 1), Value(right + 1), saved}));
  lastBoxId() = id;
  if (wait.isNumber()) {
    if (wait.num() <= 0) {
      waitKey(Wait::forever());
    } else {
      // Seconds are rounded to milliseconds, e.g. 1.5 becomes 1500. Keys pressed during the pause
      // are discarded.
      plat::sleepMillis(static_cast<int64_t>(wait.num() * 1000.0 + 0.5));
      clearKeys();
    }
  }
  return Value(id);
}

// --- MSGALERTA ------------------------------------------------------------------------

int MSGALERTA(const Value& message, const Value& buttonsArg, const Value& colour, double timeout, bool remember,
              bool beepFlag, bool flashFlag) {
  KOR_ROUTINE("MSGALERTA");
  // The caller is taken first, before any other routine call can change the routine stack.
  std::string caller = callerName();
  int oldShape = setCursor(kCursorNone);
  // Pending keys are cleared before the remembered Right presses are queued, so only those presses
  // reach the alert.
  clearKeys();
  if (beepFlag) beep();
  if (flashFlag) flashWindow();
  std::vector<std::string> buttons;
  if (buttonsArg.isArray())
    for (const Value& b : buttonsArg.items()) buttons.push_back(elementText(b));
  else if (buttonsArg.isText())
    buttons.push_back(buttonsArg.string());
  if (buttons.empty()) buttons.push_back("Ok");
  // A remembered answer n from 2 up to the number of buttons pushes n - 1 Right keys, so 3 moves
  // the default to the third button. 0, 1 or an out-of-range n pushes nothing.
  if (remember) {
    int n = readAnswer(caller);
    if (n > 1 && n <= static_cast<int>(buttons.size()))
      for (int i = 1; i < n; ++i) pushKey(key::Right);
  }
  AlertOptions o;
  if (colour.isText() && !colour.str().empty()) o.attr = firstAttr(colour.str(), o.attr);
  o.timeoutSeconds = timeout;
  int result = alert(messageText(message), buttons, o);
  // The result is stored even when it is 0 (Esc).
  if (remember) writeAnswer(caller, result);
  setCursor(oldShape);
  return result;
}

// --- MSGOPC / MSGEXP -------------------------------------------------------------------

int MSGOPC(std::string_view message, std::optional<double> rowArg, std::optional<bool> beepArg,
           std::optional<double> widthArg, bool restore) {
  KOR_ROUTINE("MSGOPC");
  int R = maxRow(), C = maxCol();
  int r = rowArg ? trunc(*rowArg) : R;
  // Defaults are the last row and maxCol - 21 columns (58 when maxCol is 79).
  int W = widthArg ? trunc(*widthArg) : C - 21;
  bool beepFlag = true;
  // An explicit beep argument wins over MSGOPCBEEP; otherwise the default is to beep.
  if (beepArg)
    beepFlag = *beepArg;
  else if (rt::getVar("MSGOPCBEEP").isLogical())
    beepFlag = rt::getVar("MSGOPCBEEP").log();
  bool conf = configuredColours();

  ScreenStateGuard state;
  setCursor(kCursorNone);
  std::string_view text = rtrim(message.substr(0, static_cast<size_t>(std::max(W, 0))));
  // Saves rows r through the last row, columns 0 to W, so the prompt can be undone after the key.
  std::string under = saveRect(r, 0, R, W);
  uint8_t attr = conf ? colorAttr(kStandard) : firstAttr("N/W");
  writeAt(r, 0, std::string(static_cast<size_t>(std::max(W, 0)), ' '), attr);
  // The slide runs only when hostName is empty and LROLAGEM is true.
  if (plat::hostName().empty() && logVar("LROLAGEM"))
    slideIn(r, text, attr);
  else
    writeAt(r, 0, text, attr);
  if (beepFlag) tone(500, 1.0 / 18.2);
  clearKeys();
  // Only keyboard events end the wait, and the key code is returned.
  int k = waitKey(Wait::forever(), kEvKeyboard);
  if (restore) restoreRect(r, 0, R, W, under);
  return k;
}

bool MSGEXP(std::string_view message, std::optional<double> rowArg, std::optional<double> widthArg,
            std::string_view align, std::string_view fill, bool animate) {
  KOR_ROUTINE("MSGEXP");
  int r = rowArg ? trunc(*rowArg) : maxRow();
  int W = std::max(0, widthArg ? trunc(*widthArg) : maxCol() - 21);
  bool conf = configuredColours();
  uint8_t attr = firstAttr(conf ? textVar("CCORAVISO", "N/BG") : std::string("N/BG"), 0x30);
  char f = fill.empty() ? ' ' : fill[0];
  std::string text(message.substr(0, static_cast<size_t>(W)));
  // The text is already cut to W, so pad never underflows.
  size_t pad = static_cast<size_t>(W) - text.size();
  std::string a = upper(alltrim(align));
  // With W 10 and "abc", pad is 7: "L" puts 7 fill characters before the text, "R" puts them
  // after, and centring puts 3 before and 4 after.
  if (a == "L")
    text = std::string(pad, f) + text;
  else if (a == "R")
    text += std::string(pad, f);
  else
    text = std::string(pad / 2, f) + text + std::string(pad - pad / 2, f);

  ScreenStateGuard state;
  if (plat::hostName().empty() && animate) {
    writeAt(r, 0, std::string(static_cast<size_t>(W), ' '), attr);
    // The row is blanked first and trailing blanks are trimmed, so only the visible text slides
    // in.
    slideIn(r, rtrim(text), attr);
  } else {
    writeAt(r, 0, text, attr);
  }
  return true;
}

// --- HOTKEY ------------------------------------------------------------------------------

bool HOTKEY(int code, const Value& action, const Value& hint) {
  KOR_ROUTINE("HOTKEY");
  if (action.isNil()) {
    setKey(code, Value());
  } else if (action.isBlock()) {
    setKey(code, action);
  } else if (action.isText()) {
    std::string call(alltrim(action.str()));
    // "FOO" becomes "FOO()" and is called as FOO; " BAR() " becomes "BAR()". The block keeps the
    // call text and the caller's name.
    if (call.size() < 2 || call.compare(call.size() - 2, 2, "()") != 0) call += "()";
    std::string name = std::string(alltrim(std::string_view(call).substr(0, call.size() - 2)));
    setKey(code, makeBlock([name](Args&) { return rt::callRoutine(name); }, call, callerName()));
  }
  // The hint uses MSGEXP's defaults: the last row, right-aligned.
  if (hint.isText()) MSGEXP(hint.str());
  return true;
}

// --- mouse and validation -----------------------------------------------------------------

bool MOUSEAREA(double top, double left, double bottom, double right) {
  int r = mouseRow(), c = mouseCol();
  // top 5 and bottom 10 accept rows 5 to 9; left 2 and right 20 accept columns 3 to 19.
  return r >= trunc(top) && r <= trunc(bottom) - 1 && c >= trunc(left) + 1 && c <= trunc(right) - 1;
}

bool CLICKAREA(double top, double left, double bottom, double right) {
  return lastKey() == key::LeftDown && MOUSEAREA(top, left, bottom, right);
}

Value VALIDAGET(const Value& condition, std::string_view text) {
  KOR_ROUTINE("VALIDAGET");
  // Only a logical false shows the alert; any other value is returned without a message.
  if (condition.isLogical() && !condition.log()) alert(text, {"Ok"});
  return condition;
}

}  // namespace kor::con
