// The table browser and editor: DB_EDIT and its key handler CTRLDBEDIT,
// the layout files of added columns (TBSAVE), the help box, the field
// picker, and the cell edits under record locks.
#include "tables/dbedit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/form.h"
#include "console/listbox.h"
#include "console/memoedit.h"
#include "console/screen.h"
#include "console/screenstate.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "runtime/compare.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "values/cp850.h"
#include "values/textutil.h"

namespace kor::tables {

namespace {

// --- module state ------------------------------------------------------------------

struct DbEditState {
  std::string highlight;        // Ctrl+F's text, cleared at every browse start
  std::map<int, Value> saved;   // key code -> binding saved at a browse start
};
// Function-local static, so every browse in the program shares one highlight text and one map of
// saved key bindings; resetDbEdit empties both.
DbEditState& state() {
  static DbEditState s;
  return s;
}

// Each byte goes through unsigned char before std::toupper, so bytes above 127 (the accented
// letters of code page 850) are never passed as negative values.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Only spaces are removed, not tabs. An empty or all-blank input gives an empty string; when a is
// found, b is found too.
std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}
// Both TBSAVE and hasSection run headings through this, so a section is always looked up in the
// same transformed form it was written in.
std::string sectionName(const std::string& heading) { return PRIMMAIU(Value(heading)).string(); }

// Sets a program-wide variable, declaring it when missing.
void setGlobal(std::string_view name, Value v) {
  if (!rt::varExists(name)) rt::publicVar(name);
  rt::assignVar(name, std::move(v));
}

// The browse rectangle (the non-const left()/right() move the grid).
struct Rect {
  int top, left, bottom, right;
};
// Taking the Browse as a const reference makes these calls pick the const accessors.
Rect rectOf(const con::Browse& b) { return {b.top(), b.left(), b.bottom(), b.right()}; }

// maxRow and maxCol are the zero-based last row and column, so a 25-row screen with maxRow 24
// gives 25.
int screenRows() { return con::maxRow() + 1; }
int screenCols() { return con::maxCol() + 1; }

// The field position a heading names in the current area (0: none).
int headingField(const std::string& heading) {
  WorkArea* w = area();
  // With no current area the answer is 0, the same as for a heading that names no field.
  return w ? w->fieldPos(trim(heading)) : 0;
}

}  // namespace

// --- layout files ------------------------------------------------------------------

std::vector<LayoutColumn> readLayout(const std::string& file) {
  // Reads an INI-like text: "[name]" opens a column section, ORDEM and CAMPO set its order and
  // expression, and lines starting with ';' are skipped. An empty name or unreadable file gives an
  // empty list. Key names are matched in any case, a repeated key keeps its last value, and
  // duplicate sections are all kept.
  std::vector<LayoutColumn> out;
  if (file.empty()) return out;
  auto text = plat::readWholeFile(file);
  if (!text) return out;
  LayoutColumn* cur = nullptr;
  size_t at = 0;
  // The test uses <= so that a last line without a newline is still read; when no newline is left,
  // at is set past the end to stop the loop.
  while (at <= text->size()) {
    size_t end = text->find('\n', at);
    std::string line = text->substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text->size() + 1 : end + 1;
    // Drops the CR of CR LF files, so both line ends read alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // close == 1 is the empty name "[]".
      if (close == std::string::npos || close == 1) {
        cur = nullptr;  // a damaged section header: its keys are dropped
        continue;
      }
      out.push_back(LayoutColumn{line.substr(1, close - 1), 0, {}});
      cur = &out.back();
      continue;
    }
    size_t eq = line.find('=');
    if (!cur || eq == std::string::npos) continue;
    std::string key = upper(trim(line.substr(0, eq)));
    std::string val = trim(line.substr(eq + 1));
    if (key == "ORDEM") {
      // Up to five digits only, so std::stoi can neither throw nor overflow: "12" gives 12, while
      // "-3", "1.5" and "123456" give 0.
      bool digits = !val.empty() && val.size() < 6 &&
                    std::all_of(val.begin(), val.end(), [](char c) { return c >= '0' && c <= '9'; });
      cur->order = digits ? std::stoi(val) : 0;
    } else if (key == "CAMPO") {
      cur->expr = val;
    }
  }
  // A section without an expression cannot make a column.
  out.erase(std::remove_if(out.begin(), out.end(), [](const LayoutColumn& c) { return c.expr.empty(); }),
            out.end());
  return out;
}

bool writeLayout(const std::string& file, const std::vector<LayoutColumn>& cols) {
  // The old file is removed first, so an empty list leaves no file at all and counts as success.
  plat::removeFile(file);
  if (cols.empty()) return true;
  std::string text;
  for (const LayoutColumn& c : cols)
    text += "\r\n[" + c.name + "]\r\nORDEM=" + std::to_string(c.order) + "\r\nCAMPO=" + c.expr + "\r\n";
  // True only when writeWholeFile returns 0.
  return plat::writeWholeFile(file, text) == 0;
}

std::string defaultLayoutFile() {
  WorkArea* w = area();
  if (!w) return {};
  std::string alias = upper(w->alias());
  // An alias such as CLIENTES gives TBCLIENTES.SYS; an alias beginning with TM gets no layout
  // file, so its added columns are never stored.
  if (alias.rfind("TM", 0) == 0) return {};
  return "TB" + alias + ".SYS";
}

// Three cases: no expression and no position removes the section; an existing section only gets
// its new order (its expression is kept even when a new one is given); a new heading is appended
// only when it has an expression. The whole file is then rewritten. Section names match in any
// case.
void TBSAVE(const std::string& file, const std::string& heading, const Value& expr, const Value& pos) {
  if (file.empty()) return;
  std::vector<LayoutColumn> cols = readLayout(file);
  std::string name = sectionName(heading);
  auto it = std::find_if(cols.begin(), cols.end(), [&](const LayoutColumn& c) { return upper(c.name) == upper(name); });
  int order = pos.isNumber() ? static_cast<int>(pos.num()) : 0;
  std::string text = expr.isText() ? trim(expr.str()) : std::string();
  if (text.empty() && !pos.isNumber()) {
    if (it != cols.end()) cols.erase(it);
  } else if (it != cols.end()) {
    it->order = order;
  } else if (!text.empty()) {
    cols.push_back(LayoutColumn{name, order, text});
  }
  writeLayout(file, cols);
}

// --- columns ---------------------------------------------------------------------------

int insertLayoutColumn(con::Browse& b, const std::string& heading, const std::string& expr, int pos,
                       bool interactive) {
  // If the heading is already a column, it is moved to pos (1 to colCount); otherwise a new column
  // is built from the expression and inserted at 1 to colCount + 1. The answer is always 2, and
  // only an interactive call shows alerts.
  int have = b.findColumn(heading);
  if (have) {
    if (pos < 1 || pos > b.colCount()) {
      if (interactive) con::alert(std::string("Erro na expressão "_cp) + expr);
      return 2;
    }
    con::BrowseColumn c = b.column(have);
    // The column is removed before the insert, so pos counts the positions left after the removal.
    b.deleteColumn(have);
    b.insertColumn(pos, std::move(c));
    return 2;
  }
  // An expression naming something the table no longer has (a removed
  // field) parses but could only show "?" marks: refused as well.
  std::string type = expr::typeOf(expr);
  std::optional<con::BrowseColumn> c;
  if (type != "U" && type != "UE") c = con::columnFromText(expr, heading);
  if (!c || pos < 1 || pos > b.colCount() + 1 || !b.insertColumn(pos, std::move(*c))) {
    if (interactive) con::alert(std::string("Erro na expressão "_cp) + expr);
  }
  return 2;
}

namespace {

void loadLayout(con::Browse& b, const std::string& file) {
  std::vector<LayoutColumn> cols = readLayout(file);
  // stable_sort keeps file order for equal ORDEM values. Inserting in ascending order means each
  // position is counted against the columns already placed; an order of 0, or one past the end,
  // leaves that column out without a message.
  std::stable_sort(cols.begin(), cols.end(), [](const LayoutColumn& x, const LayoutColumn& y) { return x.order < y.order; });
  for (const LayoutColumn& c : cols) insertLayoutColumn(b, c.name, c.expr, c.order, false);
}

// --- the screen pieces ----------------------------------------------------------------

// Recolours every occurrence of the highlight text (any case) to W+/R, the
// screen read as one text row after row.
void paintHighlight() {
  // The saved screen is character/attribute byte pairs. The characters are joined into one
  // upper-cased text, so a match may run over the end of one row into the next, and searching from
  // at + 1 paints overlapping matches too. The screen is only rewritten when something matched.
  const std::string& h = state().highlight;
  if (h.empty()) return;
  std::string img = con::saveScreen();
  std::string text;
  text.reserve(img.size() / 2);
  // i + 1 < size keeps an odd trailing byte from being read as a pair.
  for (size_t i = 0; i + 1 < img.size(); i += 2) text += static_cast<char>(std::toupper(static_cast<unsigned char>(img[i])));
  std::string want = upper(h);
  bool any = false;
  for (size_t at = text.find(want); at != std::string::npos; at = text.find(want, at + 1)) {
    for (size_t k = 0; k < want.size(); ++k) img[(at + k) * 2 + 1] = static_cast<char>(0x4F);
    any = true;
  }
  if (any) con::restoreScreen(img);
}

void drawScrollTrack(con::Browse& b) {
  int col = rectOf(b).right + 1;
  // The track sits in the column just right of the grid and is skipped when that column is off the
  // screen.
  if (col > con::maxCol()) return;
  con::writeAt(rectOf(b).top, col, " ");
  for (int r = rectOf(b).top + 1; r < rectOf(b).bottom; ++r) con::writeAt(r, col, "\xB0");  // ░
  con::writeAt(rectOf(b).bottom, col, " ");
}

// The position comes from the controlling order's key number and key count, or from the record
// number and record count when there is no order. With 20 rows, p 50 and n 200, the thumb lands on
// row top + 5, and max(1, …) keeps it below the top row.
void drawScrollThumb(con::Browse& b) {
  int col = rectOf(b).right + 1;
  WorkArea* w = area(b.area());
  if (col > con::maxCol() || !w) return;
  Order* o = w->order(w->controlling());
  double p = o ? o->keyNo(w->recNo()) : w->recNo();
  double n = o ? o->keyCount() : w->recCount();
  int rows = b.rowCount();
  if (n <= 0) return;
  con::writeAt(rectOf(b).top + std::max(1, static_cast<int>(rows * p / n)), col, "\xB2");  // ▓
  // The up mark shows when the record number differs from the window row (records above are
  // hidden); the down mark shows when records remain below: with n 200, p 50, 20 rows and rowPos
  // 3, 200 − 50 − 17 = 133 > 0.
  if (static_cast<int>(p) != b.rowPos()) con::writeAt(rectOf(b).top, col, "^");
  if (n - p - (rows - b.rowPos()) > 0) con::writeAt(rectOf(b).bottom, col, "v");
}

bool allowed(const Value& v) {
  // A block is evaluated on every call, so the caller's condition is checked again at each delete.
  if (v.isBlock()) return evalBlock(v).log();
  return v.log();
}

// Only 0, 1 and 2 pass through; nil, 3 or 1.5 give the fallback. An answer of 0 ends the browse
// (see CTRLDBEDIT).
int asAnswer(const Value& v, int otherwise) {
  if (v.isNumber()) {
    double n = v.num();
    if (n == 0 || n == 1 || n == 2) return static_cast<int>(n);
  }
  return otherwise;
}

// The key-action map as pairs: a hash, or a list of {key, action}.
std::vector<std::pair<int, Value>> actionsOf(const Value& map) {
  // Hash entries with non-numeric keys and list elements that are not {number, action, …} are
  // skipped.
  std::vector<std::pair<int, Value>> out;
  if (map.isHash()) {
    for (const auto& [k, v] : map.hashRep()->pairs)
      if (k.isNumber()) out.emplace_back(static_cast<int>(k.num()), v);
  } else if (map.isArray()) {
    for (const Value& e : map.items())
      if (e.isArray() && e.items().size() >= 2 && e.items()[0].isNumber())
        out.emplace_back(static_cast<int>(e.items()[0].num()), e.items()[1]);
  }
  return out;
}

// The pointer is only good while the Browse lives; the CTRLDBEDIT routine reads it back from its
// third argument.
Value browseValue(con::Browse& b) { return Value::pointer(&b); }

// --- cell editing -----------------------------------------------------------------------

// Edits a memo field in a framed window; true when left with Ctrl+W.
bool editMemo(con::Browse& b, const std::string& heading, std::string& text) {
  // The window is inset 5 rows and 10 columns from the grid. When fewer than 11 remain in either
  // direction, it is inset from the screen instead: a grid from row 3 to 21 gives rows 8 to 16,
  // only 9, so rows 5 to screenRows − 6 are used.
  int top = rectOf(b).top + 5, bottom = rectOf(b).bottom - 5, left = rectOf(b).left + 10, right = rectOf(b).right - 10;
  if (bottom - top + 1 < 11) top = 5, bottom = screenRows() - 1 - 5;
  if (right - left + 1 < 11) left = 10, right = screenCols() - 1 - 10;
  std::string saved = con::saveScreen();
  con::ColorSpec spec = con::parseColor(b.colorSpec());
  uint8_t attr = spec.at(1, 0x70);
  con::clearRect(top, left, bottom, right, attr);
  con::drawBox(top, left, bottom, right, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", attr);
  std::string title = "[ " + heading + " ]";
  int width = right - left - 1;
  // The title is only written when it is narrower than the inner width, centred in it.
  if (static_cast<int>(title.size()) < width) con::writeAt(top, left + 1 + (width - static_cast<int>(title.size())) / 2, title, attr);
  con::MemoSpec ms;
  ms.top = top + 1, ms.left = left + 1, ms.bottom = bottom - 1, ms.right = right - 1;
  con::MemoResult r = con::memoEdit(text, ms);
  con::restoreScreen(saved);
  // Any other exit leaves the caller's text as it was.
  if (r.saved && r.exitKey == 535) text = r.text;
  return r.saved && r.exitKey == 535;
}

// The exit key of a cell edit as the grid takes it (see editCell).
int exitKeyFor(int key, con::Browse& b, bool onAppend) {
  // PgDn becomes 24 and PgUp 5, but both become 0 on the append row. 5 and 24 pass through
  // unchanged.
  if (key == 3) return onAppend ? 0 : 24;   // PgDn
  if (key == 18) return onAppend ? 0 : 5;   // PgUp
  if (key == 5 || key == 24) return key;
  // Enter or a typed character moves to the next column with 4. On the last column it goes to the
  // first column and answers 24, unless the table is empty or the record is the last in navigation
  // order; then it answers 0 and nothing is pushed.
  if (key == 13 || (key >= 32 && key <= 255)) {
    if (b.colPos() < b.colCount()) return 4;
    WorkArea* w = area(b.area());
    if (!w || w->recCount() == 0) return 0;
    Order& o = w->nav();
    if (o.next(w->recNo()) == 0) return 0;  // the table's last record
    b.firstColumn();
    return 24;
  }
  return 0;
}

// Enter with the edit flag: edits the current cell and writes it under the
// record's lock. Returns the browse answer.
int editCell(con::Browse& b) {
  // Stabilizing first makes colPos, rowPos and the area's current record agree with what is on
  // screen.
  b.stabilize();
  WorkArea* w = area(b.area());
  if (!w || b.colCount() == 0) return 1;
  const con::BrowseColumn& col = b.column(b.colPos());
  std::string heading = col.heading;
  // A heading that is no field name marks a computed column: its value is read through fn or
  // block, and it is written back only through block.
  int fpos = headingField(heading);
  const dbf::FieldDesc* fd = fpos ? w->field(fpos) : nullptr;
  bool memo = fd && fd->type == 'M';
  bool onAppend = b.onAppendRow();
  uint32_t rec = w->recNo();
  Order* order = w->order(w->controlling());
  // The order key before the edit is kept so that a write which moves the record in the order can
  // be detected.
  Value keyBefore = order && !onAppend ? order->keyValue() : Value();

  Value before = fd ? w->getField(fpos) : (col.fn ? col.fn() : evalBlock(col.block));
  Value after = before;
  bool changed = false;
  int key = 0;
  {
    // Scoreboard off and Exit on for the one-field read; the snapshot restores every setting
    // afterwards.
    rt::SettingsSnapshot settings;
    rt::set(rt::Set::Scoreboard, Value::logical(false));
    rt::set(rt::Set::Exit, Value::logical(true));
    // For the edit, key 22 only toggles insert mode and the cursor shape; the previous binding is
    // put back after the read.
    Value oldIns = con::setKey(22, makeBlock([](Args&) {
      bool on = !rt::setting(rt::Set::Insert).log();
      rt::set(rt::Set::Insert, Value::logical(on));
      con::setCursor(on ? con::kCursorInsert : con::kCursorNormal);
      return Value();
    }));
    int oldCursor = con::setCursor(rt::setting(rt::Set::Insert).log() ? con::kCursorInsert : con::kCursorNormal);
    if (memo) {
      std::string text = before.string();
      changed = editMemo(b, heading, text);
      after = Value::memo(text);
      key = 0;
      b.refreshAll();
    } else {
      auto [x, width] = b.cellSpan(b.colPos());
      std::string picture = col.picture;
      int room = rectOf(b).right - rectOf(b).left + 1 - 2;
      // A text wider than the grid's inner width scrolls inside the cell: an 80-column grid gives
      // room 78 and "@S78", replacing the column's own picture.
      if (after.isText() && static_cast<int>(after.textLen()) > room) picture = "@S" + std::to_string(room);
      Value holder = after;
      // The block captures holder by reference, so readForm writes the edited value into holder,
      // which outlives the read.
      Value getset = makeBlock([&holder](Args& a) {
        if (a.size() > 0) holder = a[0];
        return holder;
      });
      Value field = con::makeField(b.screenRow(b.rowPos()), x < 0 ? rectOf(b).left : x, getset, heading, picture);
      con::readForm(Value::array({field}));
      key = con::lastKey();
      changed = !rt::valuesEqual(holder, after, true);
      after = holder;
    }
    con::setKey(22, oldIns);
    con::setCursor(oldCursor);
    settings.restore();
  }

  bool keyMoved = false;
  if (changed) {
    bool locked = false;
    // Nothing is written when no lock is obtained, and the edit is lost without a message. An
    // exclusive table needs no lock.
    if (onAppend) {
      locked = ABREREG(Value::number(1));  // another station holding the table drops the edit
    } else if (w->shared()) {
      locked = BLOQREG();
    } else {
      locked = true;
    }
    if (locked) {
      // A column with only fn and no block has no way back and is not written.
      if (memo || fd) {
        w->putField(fpos, after);
      } else if (col.block.isBlock()) {
        evalBlock(col.block, {after});
      }
      rec = w->recNo();
      if (order) {
        // A new record always counts as moved; otherwise the order's key is compared with the one
        // taken before the edit.
        keyMoved = onAppend || !rt::valuesEqual(order->keyValue(), keyBefore, true);
        // keyNo 0 means the record is no longer in the order, so the table goes to its top.
        if (order->keyNo(rec) == 0) w->goTop();  // out of the order's condition
      }
      // The unlock matches the lock taken above, which happens only on shared tables or the append
      // row.
      if (w->shared() || onAppend) w->unlock(rec);
      w->flush();
    }
  }

  int nkey = 0;
  if (keyMoved) {
    b.refreshAll();
  } else {
    b.refreshCurrent();
    nkey = exitKeyFor(key, b, onAppend);
  }
  // NKEY holds the key pushed after the edit, or 0 when none is; a moved record pushes no key,
  // since the grid has been redrawn whole.
  setGlobal("NKEY", Value::number(nkey));
  if (nkey) con::pushKey(nkey);
  return keyMoved ? 2 : 1;
}

// --- Ctrl+Ins --------------------------------------------------------------------------------

int addColumn(con::Browse& b, const std::string& layout) {
  WorkArea* w = area(b.area());
  if (!w) return 1;
  // The picker's choice is padded to 120 blanks so the GET offers a 120-character entry; any
  // expression may be typed instead of a field name.
  std::string pick = SELECFIELDS(std::string(120, ' '));
  Args ask{Value("Campo da Tabela"), Value(pick), Value("@!S75")};
  std::string answer = trim(con::GET_WINDOW(ask).string());
  if (answer.empty()) return 2;
  std::string heading = answer;
  // A field name gives its own heading. Any other expression asks for a heading, suggested from
  // PRIMMAIU and padded to 30.
  if (!w->fieldPos(upper(answer))) {
    std::string suggested = PRIMMAIU(Value(answer)).string();
    suggested.resize(30, ' ');
    Args name{Value("Nome da Coluna"), Value(suggested), Value("@S20")};
    heading = trim(con::GET_WINDOW(name).string());
    if (heading.empty()) return 2;
  }
  // The new column goes at the current column, pushing it right; an empty grid uses 1.
  int pos = std::max(1, b.colPos());
  int was = b.colCount();
  insertLayoutColumn(b, heading, answer, pos, true);
  // Saved only when the insert added a column or the heading is on the grid, so a refused
  // expression is not stored.
  if (b.colCount() != was || b.findColumn(heading)) TBSAVE(layout, heading, Value(answer), Value::number(pos));
  return 2;
}

bool hasSection(const std::string& layout, const std::string& heading) {
  if (layout.empty()) return false;
  // The layout file is read again on every call.
  std::string name = upper(sectionName(heading));
  for (const LayoutColumn& c : readLayout(layout))
    if (upper(c.name) == name) return true;
  return false;
}

void askHighlight() {
  std::string pre = state().highlight;
  // The previous text is offered padded to 50; a blank answer clears the highlight and paints
  // nothing.
  pre.resize(50, ' ');
  Args ask{Value("Informe o texto a ser destacado"), Value(pre)};
  state().highlight = trim(con::GET_WINDOW(ask).string());
  paintHighlight();
}

int onKey(con::Browse& b, const DbEditOptions& o, const std::string& layout) {
  int key = con::lastKey();
  // The caller's actions are tried before the built-in keys, so they override them; the first
  // matching pair wins. Typeahead is dropped, the block gets the browse, the column number and its
  // heading, and the caller's area is selected again afterwards.
  for (const auto& [code, action] : actionsOf(o.actions)) {
    if (code != key) continue;
    con::clearKeys();
    int sel = currentArea();
    const con::BrowseColumn* col = b.colCount() ? &b.column(b.colPos()) : nullptr;
    Value r = evalBlock(action, {browseValue(b), Value::number(b.colPos()), Value(col ? col->heading : std::string())});
    selectArea(sel);
    return asAnswer(r, 1);
  }
  switch (key) {
    case 28: HELPDBEDITA(); return 1;
    // Only with the append option. When ABREREG succeeds, the new record's lock is released, the
    // grid is redrawn at the bottom and Enter is pushed, so editCell starts on it when editing is
    // on.
    case 22:
      if (!o.append) return 1;
      if (ABREREG()) {
        area()->unlock(area()->recNo());
        b.refreshAll();
        b.goBottom();
        con::pushKey(13);
      }
      return 2;
    case 13: return o.edit ? editCell(b) : 1;
    case 27: return 0;
    // Refused on the append row or an empty grid and without a "Sim" answer; the grid is redrawn
    // even when BLOQREG fails.
    case 7: {
      if (!allowed(o.canDelete)) return 1;
      b.stabilize();
      if (b.onAppendRow() || b.empty()) return 1;
      int c = con::alert(std::string("Atenção!;Confirma a exclusão deste registro?"_cp),
                        std::vector<std::string>{"Sim", std::string("Não"_cp)});
      if (c != 1) return 1;
      WorkArea* w = area(b.area());
      if (w && BLOQREG()) {
        w->deleteRecord();
        w->unlock(w->recNo());
        w->flush();
      }
      b.refreshAll();
      return 2;
    }
    case 402: return addColumn(b, layout);
    case 403:
      // The last column is never removed; its layout section goes only when one exists.
      if (b.colCount() > 1) {
        std::string h = b.column(b.colPos()).heading;
        if (hasSection(layout, h)) TBSAVE(layout, h, Value(), Value());
        b.deleteColumn(b.colPos());
        return 2;
      }
      return 1;
    case 401:
    case 397: {
      if (!b.colCount()) return 1;
      std::string h = b.column(b.colPos()).heading;
      // Only the stored order moves by one; the column stays where it is on the grid until the
      // layout is read again at a later browse.
      if (hasSection(layout, h)) TBSAVE(layout, h, Value(), Value::number(b.colPos() + (key == 401 ? 1 : -1)));
      return 1;
    }
    case 290:
      // Runs only when the layout file exists and an INIEDIT routine is defined.
      if (!layout.empty() && plat::fileExists(layout) && rt::routineExists("INIEDIT"))
        rt::callRoutine("INIEDIT", {Value(layout)});
      return 1;
    case 515:
      if (rt::routineExists("TABLETOCLIPBOARD")) rt::callRoutine("TABLETOCLIPBOARD", {Value()});
      return 1;
    case 418:
      if (b.colCount() && rt::routineExists("COPYTOCLIPBOARD")) {
        b.stabilize();
        const con::BrowseColumn& c = b.column(b.colPos());
        Value v = c.fn ? c.fn() : evalBlock(c.block);
        // A text value is trimmed before it is copied.
        if (v.isText()) v = Value(trim(v.str()));
        rt::callRoutine("COPYTOCLIPBOARD", {v});
      }
      return 1;
    case 518: askHighlight(); return 1;
    default: return 1;
  }
}

void restoreBindings() {
  // The bindings taken away at browse start are put back, then the map is emptied so a second call
  // does nothing.
  for (auto& [k, v] : state().saved) con::setKey(k, v);
  state().saved.clear();
}

}  // namespace

// --- the key handler ---------------------------------------------------------------------------

int CTRLDBEDIT(int mode, int column, con::Browse& b, const DbEditOptions& o) {
  (void)column;
  // Worked out on every call: the caller's file, or the one named after the current alias.
  std::string layout = o.layoutFile.isText() ? o.layoutFile.string() : defaultLayoutFile();
  // Set on every call, so action blocks and routines can reach the running grid.
  setGlobal("OTBROWSE", browseValue(b));
  int result = 1;
  switch (mode) {
    case con::kBrowseStart: {
      int sel = currentArea();
      // Each action key loses its binding for the browse so that onKey runs the action. emplace
      // keeps the first saved binding when a start runs again before a restore.
      for (const auto& [code, action] : actionsOf(o.actions)) {
        Value prev = con::setKey(code, Value());
        state().saved.emplace(code, prev);
      }
      state().highlight.clear();
      b.setFrozen(o.frozen);
      if (o.scrollBar) drawScrollTrack(b);
      if (o.start.isBlock()) evalBlock(o.start, {browseValue(b)});
      selectArea(sel);
      // A nil cargo marks a grid not yet started, so the layout's columns are added only once per
      // Browse.
      if (b.cargo().isNil()) {
        b.cargo() = Value::logical(true);
        loadLayout(b, layout);
      }
      result = 1;
      break;
    }
    case con::kBrowseIdle: {
      // Painting and the idle block may move the cursor, so its place is kept and put back.
      int r = con::row(), c = con::col();
      paintHighlight();
      if (o.idle.isBlock()) result = asAnswer(evalBlock(o.idle, {browseValue(b)}), 1);
      con::setPos(r, c);
      break;
    }
    case con::kBrowseHitTop:
    case con::kBrowseHitBottom:
      // An answer of 0 ends the browse only when the matching exit option is on.
      if ((mode == 1 && o.exitTop) || (mode == 2 && o.exitBottom)) result = 0;
      break;
    case con::kBrowseKey: {
      WorkArea* w = area(b.area());
      if (o.scrollBar) {
        Order* ord = w ? w->order(w->controlling()) : nullptr;
        // With exitBottom on, key 24 on a keyed order with no keys ends the browse.
        if (ord && !ord->keyExpr().empty() && o.exitBottom && con::lastKey() == 24 && ord->keyCount() == 0) result = 0;
        drawScrollTrack(b);
      }
      if (result != 0) result = onKey(b, o, layout);
      break;
    }
    default:
      break;
  }
  // The thumb is drawn again for modes 0 to 2, after the track has been drawn over it.
  if (o.scrollBar && mode >= 0 && mode <= 2) drawScrollThumb(b);
  // Every way of answering 0 puts the saved bindings back.
  if (result == 0) restoreBindings();
  return result;
}

// --- DB_EDIT ----------------------------------------------------------------------------------

namespace {

// Columns as the caller gives them: texts, or lists {expression, heading,
// picture}. Headings come from the elements that have a second entry and
// pictures from every element, in order, so mixing the two forms in one
// call shifts headings against the columns: such a call gets, for each
// column, the heading its own element gives (or its expression), which is
// what the caller meant.
std::vector<con::BrowseColumn> columnsOf(const Value& spec) {
  // No columns given means one column per field.
  if (!spec.isArray() || spec.items().empty()) return con::fieldColumns();
  std::vector<con::BrowseColumn> out;
  for (const Value& e : spec.items()) {
    std::string expr, heading, picture;
    if (e.isText()) {
      expr = e.string();
    } else if (e.isArray() && !e.items().empty()) {
      const auto& it = e.items();
      expr = it[0].isText() ? it[0].string() : std::string();
      if (it.size() > 1 && it[1].isText()) heading = it[1].string();
      if (it.size() > 2 && it[2].isText()) picture = it[2].string();
    }
    if (expr.empty()) continue;
    // Elements without a text expression are skipped above; a missing heading becomes the trimmed
    // expression.
    auto c = con::columnFromText(expr, heading.empty() ? trim(expr) : heading, picture);
    if (c) out.push_back(std::move(*c));
  }
  return out;
}

}  // namespace

void DB_EDIT(const Args& a) {
  if (!area()) return;
  // By default the grid leaves 3 rows at top and bottom, 1 column at the left and 2 at the right;
  // a fourth argument of four numbers replaces that.
  int top = 3, left = 1, bottom = screenRows() - 1 - 3, right = screenCols() - 1 - 2;
  if (a[2].isArray() && a[2].items().size() >= 4) {
    const auto& c = a[2].items();
    top = static_cast<int>(c[0].num()), left = static_cast<int>(c[1].num());
    bottom = static_cast<int>(c[2].num()), right = static_cast<int>(c[3].num());
  }
  con::Browse b(top, left, bottom, right);
  for (auto& c : columnsOf(a[0])) b.addColumn(std::move(c));
  b.setHeadSep(a[8].isText() ? a[8].string() : std::string("\xC4\xC2\xC4"));
  b.setColSep(a[9].isText() ? a[9].string() : std::string(" \xB3 "));
  // With the eleventh argument true, the grid is only drawn once, with no key loop.
  if (a[10].log()) {
    b.setFrozen(static_cast<int>(a[7].num()));
    b.stabilize();
    return;
  }
  DbEditOptions o;
  o.actions = a[1];
  o.canDelete = a[3];
  o.edit = a[4].log();
  o.idle = a[5];
  o.start = a[6];
  o.frozen = static_cast<int>(a[7].num());
  // The scroll bar is always on here; no layout file and no append option are set, so the default
  // layout applies and key 22 does nothing.
  o.scrollBar = true;
  o.exitTop = a[11].log();
  o.exitBottom = a[12].log();
  // The options are captured by reference, so each call of the key handler sees the same set.
  con::runBrowse(b, [&o](int mode, con::Browse& br) { return CTRLDBEDIT(mode, br.colPos(), br, o); });
}

// --- help, field picker, small routines -------------------------------------------------------

std::vector<std::string> helpLines() {
  const std::string nb = "\xFF";
  std::vector<std::string> inner{
      std::string("                   Comandos disponíveis                       "_cp),
      std::string(62, ' '),
      std::string("Ctrl+C                 = Copia os dados para a memória        "_cp),
      std::string("Alt+Insert             = Copia dado selecionado para a memória"_cp),
      std::string("Ctrl+F                 = Destaca texto                        "),
      std::string("Ctrl+Insert            = Adiciona coluna                      "),
      std::string("Ctrl+Del                = Deleta coluna                         "),
      std::string("Ctrl+") + '\x18' + "(Seta para cima) = Move coluna para a esquerda           ",
      std::string("Ctrl+") + '\x19' + "(Seta para baixo)= Move coluna para a direita            ",
      std::string(62, ' '),
      std::string("                         [ESC]=Sair                           "),
  };
  // Every line is wrapped with the nb byte at both ends.
  for (std::string& s : inner) s = nb + s + nb;
  return inner;
}

void HELPDBEDITA() {
  std::vector<Value> lines;
  for (const std::string& s : helpLines()) lines.push_back(Value(s));
  Value box = con::MSG_BOX(Value::array(std::move(lines)), Value("W+/R"), Value(), Value::number(0));
  // A non-nil box value from the first call is handed back to MSG_BOX.
  if (!box.isNil()) con::MSG_BOX(box);
}

std::string SELECFIELDS(const std::string& current) {
  WorkArea* w = area();
  if (!w) return current;
  std::vector<std::string> names;
  for (int i = 1; i <= w->fieldCount(); ++i) names.push_back(w->field(i)->name);
  // Names are sorted, so the list does not follow the table's field order.
  std::sort(names.begin(), names.end());
  int rows = screenRows();
  std::string saved = con::saveScreen();
  con::clearRect(4, 24, rows - 2, 38, con::colorAttr());
  con::drawBox(4, 24, rows - 2, 38, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", con::colorAttr());
  con::writeAt(4, 25, w->alias().substr(0, 13));
  con::ListSpec ls;
  ls.top = 5, ls.left = 25, ls.bottom = rows - 3, ls.right = 37;
  ls.items = names;
  int n = con::listChoose(ls);
  con::restoreScreen(saved);
  if (n < 1) return current;
  std::string out = names[static_cast<size_t>(n - 1)];
  // The choice is padded to the length of current so a GET keeps its width: with 120 blanks,
  // "NOME" comes back followed by 116 blanks. A cancel returns current unchanged.
  if (out.size() < current.size()) out.resize(current.size(), ' ');
  return out;
}

void declareDbEditRoutines(rt::RoutineTable& t) {
  t.add("DB_EDIT", [](Args& a) {
    DB_EDIT(a);
    return Value();
  }, rt::kEffects);
  t.add("CTRLDBEDIT", [](Args& a) -> Value {
    // The browse comes from the third argument's pointer or else the running browse; with neither,
    // the answer is 0. The argument order differs from DB_EDIT's.
    auto* b = static_cast<con::Browse*>(a[2].isPointer() ? a[2].ptr() : nullptr);
    if (!b) b = con::runningBrowse();
    if (!b) return Value::number(0);
    DbEditOptions o;
    o.actions = a[3];
    o.canDelete = a[4];
    o.frozen = static_cast<int>(a[5].num());
    o.edit = a[6].log();
    o.invert = a[7].log();
    o.scrollBar = a[8].log();
    o.idle = a[9];
    o.exitTop = a[10].log();
    o.start = a[11];
    o.layoutFile = a[12];
    o.append = a[13].log();
    o.exitBottom = a[14].log();
    return Value::number(CTRLDBEDIT(static_cast<int>(a[0].num()), static_cast<int>(a[1].num()), *b, o));
  }, rt::kEffects);
  t.add("HELPDBEDITA", [](Args&) {
    HELPDBEDITA();
    return Value();
  }, rt::kEffects);
  t.add("TBSAVE", [](Args& a) {
    TBSAVE(a[0].string(), a[1].string(), a[2], a[3]);
    return Value();
  }, rt::kEffects);
  t.add("SELECFIELDS", [](Args& a) {
    std::string r = SELECFIELDS(a[0].isText() ? a[0].string() : std::string());
    // The result is also written into the first argument, for callers that pass it by reference.
    a.set(0, Value(r));
    return Value(r);
  }, rt::kEffects);
  t.add("_RETDIF", [](Args& a) {
    // a × b − c, rounded to 0 when within 0.009 of zero, so 3 × 1.1 − 3.3 gives 0 instead of a
    // binary leftover.
    double d = a[0].num() * a[1].num() - a[2].num();
    return Value::number(std::fabs(d) > 0.009 ? d : 0.0, 2);
  }, rt::kPure);
  t.add("EDITACAMPO", [](Args&) { return Value(); }, rt::kPure);
}

// The saved bindings are dropped without being put back.
void resetDbEdit() {
  state().highlight.clear();
  state().saved.clear();
}

}  // namespace kor::tables
