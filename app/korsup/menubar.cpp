// The support console's menu bar: drawing the titles, moving between them
// and running the chosen item's action.
#include "app/korsup/menubar.h"

#include "console/alert.h"
#include "values/cp850.h"
#include "console/boxes.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/screen.h"
#include "expr/expr.h"
#include "values/textform.h"

namespace kor::korsup {

namespace {

// The screen row the bar is drawn on. Menus open one row below it, and titleAt answers only clicks
// on this row.
constexpr int kBarRow = 1;
// openMenu compares the next pending event with this code after a menu closes without a choice.
// When they match, the click is taken and mapped to a title on the bar.
constexpr int kClickOutside = 234;

// A function-local static shared by leaveMenuBar, which an action such as KSSAIR calls, and
// runMenuBar. runMenuBar clears it on entry, so a leave from an earlier run does not end a new
// one.
bool& leaving() {
  static bool flag = false;
  return flag;
}

// The colours come from CCORMENU when colours are configured, otherwise "N/W". The lit title uses
// the reverse of the first pair. The guard makes the clear and the writes appear together.
void drawBar(const std::vector<BarMenu>& menus, int current) {
  bool conf = con::configuredColours();
  std::string menu = conf ? con::textVar("CCORMENU", "N/W") : std::string("N/W");
  uint8_t normal = con::firstAttr(menu, 0x70);
  uint8_t lit = con::firstAttr(con::reversePair(con::firstPair(menu)), 0x07);
  std::vector<int> cols = titleColumns(menus);
  con::DispGuard buffered;
  con::clearRect(kBarRow, 0, kBarRow, con::maxCol(), normal);
  for (size_t i = 0; i < menus.size(); ++i)
    con::writeAt(kBarRow, cols[i], " " + menus[i].title + " ", static_cast<int>(i) == current ? lit : normal);
}

// The title under a click on the bar, -1 when none.
int titleAt(const std::vector<BarMenu>& menus, int row, int col) {
  // Each title covers its length plus the two spaces drawn around it. With "Tabelas" at column 1,
  // clicks on columns 1 to 9 hit it, and column 10 is the gap.
  if (row != kBarRow) return -1;
  std::vector<int> cols = titleColumns(menus);
  for (size_t i = 0; i < menus.size(); ++i)
    if (col >= cols[i] && col < cols[i] + static_cast<int>(menus[i].title.size()) + 2) return static_cast<int>(i);
  return -1;
}

// Codes outside 32..255 match no title. The first title whose upper-cased initial matches wins, so
// a later title with the same initial is never opened this way.
int byLetter(const std::vector<BarMenu>& menus, int code) {
  if (code < 32 || code > 255) return -1;
  std::string ch = upper(std::string(1, static_cast<char>(code)));
  for (size_t i = 0; i < menus.size(); ++i)
    if (!menus[i].title.empty() && upper(menus[i].title.substr(0, 1)) == ch) return static_cast<int>(i);
  return -1;
}

void runAction(const Value& item) {
  // Items that are too short or have no text action do nothing. A separator's empty action is
  // trimmed to nothing and is not evaluated.
  if (!item.isArray() || item.size() < 4 || !item.at(3).isText()) return;
  std::string_view action = alltrim(item.at(3).str());
  if (!action.empty()) expr::evalText(action);
}

// Opens menu `current`; the next title to open (moving with Left/Right or
// a click on the bar), or -1 to go back to the bar.
int openMenu(std::vector<BarMenu>& menus, int current) {
  // Redrawn so the title being opened shows lit.
  drawBar(menus, current);
  int left = titleColumns(menus)[static_cast<size_t>(current)];
  int chosen = con::MENUGERAL(Value(kBarRow + 1), Value(left), {}, {}, menus[static_cast<size_t>(current)].items,
                              Value(1), true);
  if (chosen > 0) {
    runAction(menus[static_cast<size_t>(current)].items.at(static_cast<size_t>(chosen - 1)));
    // After an action, -1 returns control to the bar loop, which redraws the bar or stops if the
    // action set the leave flag.
    return -1;
  }
  int n = static_cast<int>(menus.size());
  int last = con::lastKey();
  // The moves wrap around. With 7 titles, Left on title 0 gives (0 + 7 - 1) % 7 = 6.
  if (last == con::key::Left) return (current + n - 1) % n;
  if (last == con::key::Right) return (current + 1) % n;
  // The pending event is only peeked here. It is consumed after the match so the click is not seen
  // again; a click off the bar gives -1.
  if (con::nextKey(con::kEvAll) == kClickOutside) {
    con::inkey(con::Wait::none(), con::kEvAll);
    return titleAt(menus, con::mouseRow(), con::mouseCol());
  }
  return -1;
}

bool confirmLeave() {
  // Only the first button, "Sim", confirms. Esc or the other button keeps the bar running.
  return con::alert("Encerrar o console de suporte?", {"Sim", std::string("Não"_cp)}) == 1;
}

}  // namespace

// The first title starts at column 1, and each title moves the next one by its length plus 3: one
// space each side and one gap. "Tabelas" (7) at 1 puts the next title at 11.
std::vector<int> titleColumns(const std::vector<BarMenu>& menus) {
  std::vector<int> cols;
  int col = 1;
  for (const BarMenu& m : menus) {
    cols.push_back(col);
    col += static_cast<int>(m.title.size()) + 3;
  }
  return cols;
}

void leaveMenuBar() { leaving() = true; }

void runMenuBar(std::vector<BarMenu>& menus) {
  leaving() = false;
  // With no menus the bar returns at once, which also keeps the modulo below from dividing by
  // zero.
  if (menus.empty()) return;
  int current = 0;
  while (!leaving()) {
    drawBar(menus, current);
    // Only keyboard events and left-button presses wake the bar.
    int k = con::waitKey(con::Wait::forever(), con::kEvKeyboard | con::kEvLeftDown);
    int n = static_cast<int>(menus.size());
    int open = -1;
    if (k == con::key::Left) current = (current + n - 1) % n;
    else if (k == con::key::Right) current = (current + 1) % n;
    else if (k == con::key::Enter || k == con::key::Down) open = current;
    else if (k == con::key::LeftDown) open = titleAt(menus, con::mouseRow(), con::mouseCol());
    else if (k == con::key::Esc || k == con::key::Close) {
      // Close leaves without asking; Esc asks first.
      if (k == con::key::Close || confirmLeave()) return;
    } else open = byLetter(menus, k);
    // This loop follows Left, Right or a click from inside an open menu to the next menu. It stops
    // when openMenu returns -1 or an action set the leave flag.
    while (open >= 0 && !leaving()) {
      current = open;
      open = openMenu(menus, current);
    }
  }
}

}  // namespace kor::korsup
