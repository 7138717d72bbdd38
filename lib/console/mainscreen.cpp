// The main screen (MENUPRINC and the host-drawn VLMENUPRINC), its about box
// with the maker's contact lines, and the desktop notes on it (SHOWDESKTOP).
#include "console/mainscreen.h"

#include <algorithm>

#include "console/boxes.h"
#include "console/desktopnotes.h"
#include "console/form.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

namespace {

constexpr std::string_view kLabel = "│ Korvo Informática  "_cp;  // 21 columns
constexpr std::string_view kPrompt = " [Enter]=Continua ";
constexpr int kBoxWidth = 47;

// A colour variable with LCONFCOR on, else the fixed colour.
std::string colour(std::string_view name, std::string_view fixed) {
  return configuredColours() ? textVar(name, fixed) : std::string(fixed);
}

std::string centred(std::string_view text, int width) {
  // Cuts the text to the width and splits the padding with the odd blank on the right; "abc" in
  // width 8 gives 2 blanks, the text and 3 blanks.
  std::string t(text.substr(0, static_cast<size_t>(std::max(width, 0))));
  size_t pad = static_cast<size_t>(width) - t.size();
  return std::string(pad / 2, ' ') + t + std::string(pad - pad / 2, ' ');
}

// The title kept program-wide, or the one given (then kept); shown trimmed
// with one blank on each side.
std::string titleText(const Value& title, bool keep) {
  // A non-empty text title wins and, with keep, is stored as the public CTIT_SIST. Otherwise the
  // stored title is used. A blank title gives "" with no side blanks.
  std::string t;
  if (title.isText() && !title.str().empty()) {
    t = title.string();
    if (keep) rt::publicVar("CTIT_SIST", Value(t));
  } else if (rt::getVar("CTIT_SIST").isText()) {
    t = rt::getVar("CTIT_SIST").string();
  }
  std::string trimmed(alltrim(t));
  return trimmed.empty() ? "" : " " + trimmed + " ";
}

// The title's part before its first "-", trimmed, with a blank between its characters.
std::string spacedName(std::string_view title) {
  // Without a "-", find gives npos and the whole title is used; "Stock - v2" gives "S t o c k".
  std::string name(alltrim(title.substr(0, title.find('-'))));
  std::string out;
  for (char c : name) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

void drawBars(const std::string& shown, const Value& subtitle, int W) {
  std::string bar = colour("CCORTITULO", "N/BG");
  // The bar colour's first pair, reversed, is published as CCORSIST and used for the title text on
  // the bar.
  std::string reversed = reversePair(firstPair(bar));
  rt::publicVar("CCORSIST", Value(reversed));
  writeAt(0, 0, std::string(static_cast<size_t>(W), ' '), firstAttr(bar, 0x30));
  writeAt(0, std::max(0, (W - static_cast<int>(shown.size())) / 2), shown, firstAttr(reversed, 0x03));
  setTitle(alltrim(shown));
  uint8_t menu = firstAttr(colour("CCORMENU", "N/W, W+/N"), 0x70);
  // Row 1 is the menu row: it is cleared and the subtitle is centred in the menu colour.
  clearRect(1, 0, 1, W - 1, menu);
  writeAt(1, 0, centred(subtitle.str(), W), menu);
}

void drawDesktop(int W) {
  std::string texture = rt::getVar("TEXTURAFUNDO").isText() ? rt::getVar("TEXTURAFUNDO").string() : std::string("░"_cp);
  uint8_t screenAttr = firstAttr(colour("CCORTELA", "BG+/N"), 0x3B);
  std::string row;
  while (static_cast<int>(row.size()) < W && !texture.empty()) row += texture;
  row.resize(static_cast<size_t>(W), ' ');
  for (int r = 2; r <= maxRow() - 1; ++r) writeAt(r, 0, row, screenAttr);
  // The notes are written over the texture, so this call must follow the fill. The last row
  // becomes the status row, with the 21-column label ending at the right edge.
  SHOWDESKTOP();
  uint8_t notice = firstAttr(colour("CCORAVISO", "N+/BG"), 0x38);
  writeAt(maxRow(), 0, std::string(static_cast<size_t>(W), ' '), notice);
  writeAt(maxRow(), W - 21, kLabel, notice);
}

void aboutBox(const std::string& title, const Value& extra) {
  // The screen is saved before drawing and restored after the key. The box is drawn in a buffered
  // scope that closes before MSGOPC waits. The extra block runs inside that scope.
  std::string under = saveScreen();
  {
    DispGuard buffered;
    DESJAN(7, 16, 17, 64);
    std::string box = colour("CCORJAN", "N/W");
    // CCORSAY defaults to the box colour.
    std::string say = textVar("CCORSAY", box);
    writeAt(8, 17, centred(spacedName(title), kBoxWidth), firstAttr(say, 0x70));
    const std::vector<std::string>& lines = contactLines();
    for (size_t i = 0; i < lines.size(); ++i) writeAt(9 + static_cast<int>(i), 17, centred(lines[i], kBoxWidth), firstAttr(box, 0x70));
    if (extra.isBlock()) evalBlock(extra);
  }
  MSGOPC(kPrompt);
  restoreScreen(under);
}

void bindFreeKey(int code, std::string_view routine, Value action) {
  // Never replaces an existing binding, and binds only when the routine exists.
  if (!hasBinding(code) && rt::routineExists(routine)) setKey(code, std::move(action));
}

void bindMainKeys() {
  Value exec = rt::getVar("EXECCOMM");
  // Alt+Q is bound unless EXECCOMM exists and is a logical false.
  if (!(rt::varExists("EXECCOMM") && exec.isLogical() && !exec.log()))
    bindFreeKey(key::alt('Q'), "RODADOS", Value("RODADOS"));
  // The executable path is read once, when the key is bound, and passed to SHORTCUT each time the
  // block runs.
  std::string exe = plat::executablePath();
  bindFreeKey(key::AltF1, "SHORTCUT",
              makeBlock([exe](Args&) { return rt::callRoutine("SHORTCUT", {Value(exe)}); }, "{|| SHORTCUT()}",
                        "MENUPRINC"));
  bindFreeKey(key::alt('B'), "CAMPOVALOR", Value("CAMPOVALOR"));
}

}  // namespace

const std::vector<std::string>& contactLines() {
  // Built once, on first use. The rule is 47 line characters, the width of the box.
  static const std::vector<std::string> lines = [] {
    std::string rule;
    for (int i = 0; i < kBoxWidth; ++i) rule += "─"_cp;
    return std::vector<std::string>{
        std::string("Korvo Informática Ltda."_cp),
        std::string("Rua Voluntários da Pátria, 1200 - sala 804"_cp),
        "Centro - Curitiba - PR - CEP 80020-000",
        "Av. Paulista, 2100 - conjunto 121",
        std::string("Bela Vista - São Paulo - SP - CEP 01310-200"_cp),
        rule,
        "www.korvo.com.br",
        "suporte@korvo.com.br",
    };
  }();
  return lines;
}

void MENUPRINC(const Value& title, const Value& subtitle, const Value& about, const Value& extra) {
  KOR_ROUTINE("MENUPRINC");
  // The cursor is hidden while drawing, and its previous shape is restored at the end.
  int shape = setCursor(kCursorNone);
  Value setmode = rt::getVar("_SETMODE");
  // Switches to 25 rows by 80 columns unless the screen already has 25 rows or _SETMODE exists and
  // is a logical false.
  if (maxRow() != 24 && !(rt::varExists("_SETMODE") && setmode.isLogical() && !setmode.log())) setMode(25, 80);
  bool given = title.isText() && !title.str().empty();
  std::string shown = titleText(title, true);
  if (given && rt::routineExists("BREAKSIST")) rt::callRoutine("BREAKSIST");
  int W = maxCol() + 1;
  {
    DispGuard buffered;
    clearScreen();
    killRead(true);
    drawBars(shown, subtitle, W);
    drawDesktop(W);
  }
  // The box shows unless about is a logical false; nil and other values show it. The title it
  // spaces out is CTIT_SIST, already updated by titleText when a title was given.
  if (!about.isLogical() || about.log()) aboutBox(rt::getVar("CTIT_SIST").string(), extra);
  uint8_t menu = firstAttr(colour("CCORMENU", "N/W, W+/N"), 0x70);
  // After the about box, row 1 is cleared again in the menu colour, so the subtitle drawn by
  // drawBars does not stay on it.
  clearRect(1, 0, 1, W - 1, menu);
  setColor(colour("CCORGET", "N+/BG"));
  refresh();
  bindMainKeys();
  setCursor(shape);
}

void VLMENUPRINC(const Value& title, const Value& subtitle, const Value& colourV) {
  KOR_ROUTINE("VLMENUPRINC");
  // The screen size is left in private variables for the host's routines.
  rt::privateVar("NTOTROW", Value(maxRow() + 1));
  rt::privateVar("NTOTCOL", Value(maxCol() + 1));
  std::string text = titleText(title, true) + " " + subtitle.string();
  if (rt::routineExists("DESKTOP")) rt::callRoutine("DESKTOP", {Value(text), colourV});
  uint8_t notice = firstAttr(colour("CCORAVISO", "N+/BG"), 0x38);
  writeAt(maxRow(), maxCol() + 1 - 21, kLabel, notice);
  std::string under = saveScreen();
  std::vector<std::string> lines = {spacedName(alltrim(text))};
  lines.insert(lines.end(), contactLines().begin(), contactLines().end());
  // Two passes. With n 2 the lines are drawn and a keyboard key is awaited. With n 1 they are
  // redrawn in the second colour string and held for 200 ms before the screen is restored.
  for (int n = 2; n >= 1; --n) {
    if (rt::routineExists("DESKBOX"))
      rt::callRoutine("DESKBOX", {Value(6), Value(15), Value(18), Value(65), Value(n)});
    setCursor(kCursorNone);
    uint8_t attr = firstAttr(n == 2 ? "B/W" : "B+/W", 0x71);
    for (size_t i = 0; i < lines.size(); ++i) writeAt(8 + static_cast<int>(i), 17, centred(lines[i], kBoxWidth), attr);
    writeAt(maxRow(), 1, kPrompt, notice);
    refresh();
    if (n == 2)
      waitKey(Wait::forever(), kEvKeyboard);
    else
      plat::sleepMillis(200);
  }
  restoreScreen(under);
}

void SHOWDESKTOP() {
  std::vector<std::string> lines = desktopNoteLines();
  uint8_t attr = firstAttr(colour("CCORTELA", "BG+/N"), 0x3B);
  int r = maxRow() - 2;
  // Walks the notes from the last one upward, starting two rows above the last row and stopping at
  // row 2. A note shows the text between its first and second "=". Lines without "=", or with
  // nothing there, are skipped.
  for (auto it = lines.rbegin(); it != lines.rend() && r >= 2; ++it) {
    size_t eq = it->find('=');
    if (eq == std::string::npos) continue;
    std::string text = it->substr(eq + 1);
    text = text.substr(0, text.find('='));
    if (text.empty()) continue;
    std::string shown = " " + text;
    // Padded to maxCol() columns, so the screen's last column is left as it was.
    shown.resize(static_cast<size_t>(maxCol()), ' ');
    writeAt(r--, 0, shown, attr);
  }
}

void declareMainScreenRoutines(rt::RoutineTable& t) {
  t.add("MENUPRINC", [](Args& a) {
    MENUPRINC(a[0], a[1], a[2], a[3]);
    return Value();
  }, rt::kEffects);
  t.add("VLMENUPRINC", [](Args& a) {
    VLMENUPRINC(a[0], a[1], a[2]);
    return Value();
  }, rt::kEffects);
  t.add("SHOWDESKTOP", [](Args&) {
    SHOWDESKTOP();
    return Value();
  }, rt::kEffects);
  t.add("DESKTOPLOG", [](Args& a) {
    std::string base = a[3].isText() ? a[3].string() : std::string();
    return Value(DESKTOPLOG(a[0].str(), a[1], a[2], base));
  }, rt::kEffects);
}

}  // namespace kor::con
