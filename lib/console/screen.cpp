// The screen and keyboard facility: the grid, colours, cursor, buffered
// drawing, the key buffer and bindings, and the installed backend.
#include "console/screen.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "platform/platform.h"
#include "runtime/runtime.h"

namespace kor::con {

namespace {

// The backend of a program that has no console: it shows nothing, and a
// read without limit answers the close request, so that nothing waits for
// a key that can never come.
class NullBackend : public Backend {
 public:
  // Writes and presents are discarded, so the grid is kept but never shown.
  void writeCells(int, int, const Cell*, int) override {}
  void present(int, int, int) override {}
  std::optional<InputEvent> readEvent(int64_t waitMs) override {
    // An unlimited wait answers the close key; a timed wait sleeps the whole time and answers
    // nothing; zero answers nothing at once.
    if (waitMs < 0) return InputEvent{key::Close};
    if (waitMs > 0) plat::sleepMillis(waitMs);
    return std::nullopt;
  }
};

struct Pending {
  InputEvent ev;
  // Program-placed keys skip the mask test in accepted and frontAccepted.
  bool stuffed = false;  // placed by the program: accepted by every mask
};

// The grid is row-major (index r * cols + c); shown mirrors what the backend received; dirty and
// repaintAll decide what flush sends; depth counts open DISPBEGINs; a shown* value of -1 forces
// the next present.
struct State {
  int rows = 25, cols = 80;
  std::vector<Cell> cells;
  std::vector<Cell> shown;     // what the backend has
  std::vector<uint8_t> dirty;  // per row: some cell may differ from shown
  bool repaintAll = true;
  int depth = 0;
  int curRow = 0, curCol = 0;
  int shownRow = -1, shownCol = -1, shownShape = -1;
  bool presentPending = true;
  std::string title;
  std::unique_ptr<Backend> backend = std::make_unique<NullBackend>();

  // The parsed colour slots, cached against the SET COLOR text they came from.
  std::string colorCacheText;
  std::array<uint8_t, kSlots> colors{};
  bool colorsValid = false;

  std::deque<Pending> buffer;
  int lastKey = 0;
  int mouseRow = 0, mouseCol = 0;
  int eventMask = kEvKeyboard;
  std::map<int, Value> bindings;
  // Keys whose binding is running now, so a binding cannot start itself again.
  std::set<int> running;
  std::function<std::string()> editedVar;

  State() { clear(); }
  ~State();
  // shown is set equal to cells, but every row is marked dirty and repaintAll is set, so the first
  // flush sends the whole grid anyway.
  void clear() {
    cells.assign(static_cast<size_t>(rows * cols), Cell{});
    shown = cells;
    dirty.assign(static_cast<size_t>(rows), 1);
    repaintAll = true;
  }
};

// Cleared when the static State is destroyed at exit; consoleAlive lets destructors that run
// later, such as a bar's, skip drawing.
bool gAlive = true;

State::~State() { gAlive = false; }

State& S() {
  static State s;
  return s;
}

// Combined with the SET COLOR text in currentColors.
constexpr const char* kDefaultColors = "W/N,N/W,N/N,N/N,N/W";

bool inGrid(int r, int c) {
  State& s = S();
  return r >= 0 && r < s.rows && c >= 0 && c < s.cols;
}

// No bounds check; callers test inGrid or clip the coordinates first.
Cell& at(int r, int c) { return S().cells[static_cast<size_t>(r * S().cols + c)]; }

// Off-grid writes are dropped, and only a cell that actually changes marks its row.
void put(int r, int c, Cell v) {
  State& s = S();
  if (r < 0 || r >= s.rows || c < 0 || c >= s.cols) return;
  Cell& cell = s.cells[static_cast<size_t>(r * s.cols + c)];
  if (cell != v) {
    cell = v;
    s.dirty[static_cast<size_t>(r)] = 1;
  }
}

// Sends the changed cells, then asks the backend to show them, unless
// drawing is buffered.
void flush() {
  State& s = S();
  // While buffered nothing is sent; the dispEnd that closes the last level flushes.
  if (s.depth > 0) return;
  if (s.backend->needsRepaint()) s.repaintAll = true;
  bool sent = false;
  for (int r = 0; r < s.rows; ++r) {
    if (!s.dirty[static_cast<size_t>(r)] && !s.repaintAll) continue;
    s.dirty[static_cast<size_t>(r)] = 0;
    const Cell* now = &s.cells[static_cast<size_t>(r * s.cols)];
    Cell* had = &s.shown[static_cast<size_t>(r * s.cols)];
    int c = 0;
    // Each run of adjacent changed cells goes in one call; example: cells 3..5 and 9 changed give
    // writeCells(r, 3, ..., 3) and writeCells(r, 9, ..., 1).
    while (c < s.cols) {
      if (!s.repaintAll && now[c] == had[c]) {
        ++c;
        continue;
      }
      int start = c;
      while (c < s.cols && (s.repaintAll || now[c] != had[c])) {
        had[c] = now[c];
        ++c;
      }
      s.backend->writeCells(r, start, now + start, c - start);
      sent = true;
    }
  }
  s.repaintAll = false;
  int shape = static_cast<int>(rt::setting(rt::Set::Cursor).integer());
  // present is also called when nothing was sent but the cursor moved or changed shape, so setPos
  // alone still shows.
  if (sent || s.presentPending || shape != s.shownShape || s.curRow != s.shownRow || s.curCol != s.shownCol) {
    s.backend->present(s.curRow, s.curCol, shape);
    s.shownRow = s.curRow;
    s.shownCol = s.curCol;
    s.shownShape = shape;
    s.presentPending = false;
  }
}

const std::array<uint8_t, kSlots>& currentColors() {
  State& s = S();
  std::string_view text = rt::setting(rt::Set::Color).str();
  // Parsed again only when the setting text differs from the cached text.
  if (!s.colorsValid || text != s.colorCacheText) {
    ColorSpec spec = parseColor(text).over(parseColor(kDefaultColors));
    s.colors = spec.attr;
    s.colorCacheText = std::string(text);
    s.colorsValid = true;
  }
  return s.colors;
}

void newLine() {
  State& s = S();
  s.curCol = 0;
  // Past the last row the whole screen scrolls up one row in the standard colour, and the cursor
  // stays on the last row.
  if (++s.curRow > s.rows - 1) {
    scrollRect(0, 0, s.rows - 1, s.cols - 1, 1, 0, colorAttr(kStandard));
    s.curRow = s.rows - 1;
  }
}

void writeRun(int r, int c, std::string_view text, uint8_t attr) {
  // One cell per byte of text.
  for (size_t i = 0; i < text.size(); ++i) put(r, c + static_cast<int>(i), Cell{static_cast<uint8_t>(text[i]), attr});
}

}  // namespace

// --- backend -------------------------------------------------------------------

std::unique_ptr<Backend> setBackend(std::unique_ptr<Backend> b) {
  State& s = S();
  // A null backend becomes the NullBackend; the new one is sized, titled and fully repainted, and
  // the old one is handed back to the caller.
  if (!b) b = std::make_unique<NullBackend>();
  std::unique_ptr<Backend> old = std::move(s.backend);
  s.backend = std::move(b);
  s.backend->resize(s.rows, s.cols);
  if (!s.title.empty()) s.backend->setTitle(s.title);
  s.repaintAll = true;
  s.presentPending = true;
  s.shownShape = -1;
  flush();
  return old;
}

Backend& backend() { return *S().backend; }

// True for any backend but the NullBackend.
bool backendInstalled() { return dynamic_cast<NullBackend*>(S().backend.get()) == nullptr; }

bool consoleAlive() { return gAlive; }

// The backend is kept; size, grid, cursor, title, keys, bindings and the colour and cursor
// settings go back to their starting values.
void resetConsole() {
  State& s = S();
  s.rows = 25;
  s.cols = 80;
  s.clear();
  s.depth = 0;
  s.curRow = s.curCol = 0;
  s.title.clear();
  s.buffer.clear();
  s.lastKey = 0;
  s.mouseRow = s.mouseCol = 0;
  s.eventMask = kEvKeyboard;
  s.bindings.clear();
  s.running.clear();
  s.presentPending = true;
  rt::set(rt::Set::Color, Value("W/N,N/W,N,N,N/W"));
  rt::set(rt::Set::Cursor, Value(1));
  s.backend->resize(s.rows, s.cols);
  flush();
}

// --- geometry ------------------------------------------------------------------

int maxRow() { return S().rows - 1; }
int maxCol() { return S().cols - 1; }

bool setMode(int rows, int cols) {
  // Sizes outside 10..200 rows or 20..400 columns are refused; the current size answers true
  // without repainting.
  if (rows < 10 || rows > 200 || cols < 20 || cols > 400) return false;
  State& s = S();
  if (rows == s.rows && cols == s.cols) return true;
  // New cells are spaces in the standard colour; the overlapping top-left part of the old grid is
  // copied, and the cursor is pulled inside.
  std::vector<Cell> grid(static_cast<size_t>(rows * cols), Cell{' ', colorAttr(kStandard)});
  for (int r = 0; r < std::min(rows, s.rows); ++r)
    for (int c = 0; c < std::min(cols, s.cols); ++c) grid[static_cast<size_t>(r * cols + c)] = at(r, c);
  s.rows = rows;
  s.cols = cols;
  s.cells = std::move(grid);
  s.shown = s.cells;
  s.dirty.assign(static_cast<size_t>(rows), 1);
  s.repaintAll = true;
  s.curRow = std::min(s.curRow, rows - 1);
  s.curCol = std::min(s.curCol, cols - 1);
  s.backend->resize(rows, cols);
  flush();
  return true;
}

// --- colours -------------------------------------------------------------------

std::string colorText() { return std::string(rt::setting(rt::Set::Color).str()); }

std::string setColor(std::string_view text) {
  std::string old = colorText();
  rt::set(rt::Set::Color, Value(text));
  return old;
}

uint8_t colorAttr(int slot) {
  // A slot outside the table reads the standard slot.
  if (slot < 0 || slot >= kSlots) slot = kStandard;
  return currentColors()[static_cast<size_t>(slot)];
}

// --- drawing -------------------------------------------------------------------

void writeAt(int r, int c, std::string_view text, uint8_t attr) {
  // Does not move the cursor; say does.
  writeRun(r, c, text, attr);
  flush();
}

void writeAt(int r, int c, std::string_view text) { writeAt(r, c, text, colorAttr(kStandard)); }

void say(int r, int c, std::string_view text, uint8_t attr) {
  writeRun(r, c, text, attr);
  State& s = S();
  s.curRow = std::clamp(r, 0, s.rows - 1);
  // Example: five bytes written at column 78 of 80 leave the cursor at column 79, the last one.
  s.curCol = std::clamp(c + static_cast<int>(text.size()), 0, s.cols - 1);
  flush();
}

void say(int r, int c, std::string_view text) { say(r, c, text, colorAttr(kStandard)); }

// A carriage return goes to column 0 and a newline to the next line; a character past the last
// column wraps first, and the final check leaves the cursor on the grid.
void outText(std::string_view text) {
  State& s = S();
  uint8_t attr = colorAttr(kStandard);
  for (char ch : text) {
    if (ch == '\r') {
      s.curCol = 0;
    } else if (ch == '\n') {
      newLine();
    } else {
      if (s.curCol > s.cols - 1) newLine();
      put(s.curRow, s.curCol, Cell{static_cast<uint8_t>(ch), attr});
      ++s.curCol;
    }
  }
  if (s.curCol > s.cols - 1) newLine();
  flush();
}

void outLine(std::string_view text) {
  // The line starts on a new line.
  newLine();
  outText(text);
}

void putCell(int r, int c, Cell v) {
  put(r, c, v);
  flush();
}

Cell cellAt(int r, int c) { return inGrid(r, c) ? at(r, c) : Cell{}; }

void fillRect(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) put(r, c, Cell{ch, attr});
  flush();
}

void clearRect(int top, int left, int bottom, int right, uint8_t attr) { fillRect(top, left, bottom, right, ' ', attr); }

void clearRect(int top, int left, int bottom, int right) {
  clearRect(top, left, bottom, right, colorAttr(kStandard));
}

void clearScreen() {
  clearRect(0, 0, maxRow(), maxCol());
  setPos(0, 0);
}

void scrollRect(int top, int left, int bottom, int right, int rows, int cols, uint8_t attr) {
  State& s = S();
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, s.rows - 1);
  right = std::min(right, s.cols - 1);
  // Clipped to the grid first; a region entirely off the grid does nothing.
  if (top > bottom || left > right) return;
  int h = bottom - top + 1, w = right - left + 1;
  std::vector<Cell> copy;
  copy.reserve(static_cast<size_t>(h * w));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) copy.push_back(at(r, c));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // The region is copied before writing, so overlapping moves read old cells; positive rows or
      // cols pull cells from below or from the right, and vacated cells become spaces in attr.
      int fr = r + rows, fc = c + cols;
      Cell v = (fr >= 0 && fr < h && fc >= 0 && fc < w) ? copy[static_cast<size_t>(fr * w + fc)] : Cell{' ', attr};
      put(top + r, left + c, v);
    }
  flush();
}

void recolorRect(int top, int left, int bottom, int right, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (inGrid(r, c)) put(r, c, Cell{at(r, c).ch, attr});
  flush();
}

// The frame characters are, in order: top-left, top, top-right, right side, bottom-right, bottom,
// bottom-left, left side; a one-row box draws only its top, and the guard flushes once at the end.
void drawBox(int top, int left, int bottom, int right, std::string_view frame, uint8_t attr) {
  if (top > bottom || left > right || frame.size() < 8) return;
  auto ch = [&](int i) { return static_cast<uint8_t>(frame[static_cast<size_t>(i)]); };
  {
    DispGuard buffered;
    for (int c = left; c <= right; ++c) {
      uint8_t t = c == left ? ch(0) : c == right ? ch(2) : ch(1);
      put(top, c, Cell{t, attr});
      if (bottom > top) {
        uint8_t b = c == left ? ch(6) : c == right ? ch(4) : ch(5);
        put(bottom, c, Cell{b, attr});
      }
    }
    for (int r = top + 1; r < bottom; ++r) {
      put(r, left, Cell{ch(7), attr});
      if (right > left) put(r, right, Cell{ch(3), attr});
      if (frame.size() >= 9)
        for (int c = left + 1; c < right; ++c) put(r, c, Cell{ch(8), attr});
    }
  }
}

std::string saveRect(int top, int left, int bottom, int right) {
  std::string out;
  if (top > bottom || left > right) return out;
  // Two bytes per cell, character then attribute; off-grid cells are saved as a default Cell.
  out.reserve(static_cast<size_t>((bottom - top + 1) * (right - left + 1) * 2));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      Cell v = cellAt(r, c);
      out.push_back(static_cast<char>(v.ch));
      out.push_back(static_cast<char>(v.attr));
    }
  return out;
}

void restoreRect(int top, int left, int bottom, int right, std::string_view saved) {
  if (top > bottom || left > right) return;
  size_t i = 0;
  // Saved cells are laid in row order of this region, stopping when the string runs out.
  for (int r = top; r <= bottom && i + 1 < saved.size(); ++r)
    for (int c = left; c <= right && i + 1 < saved.size(); ++c, i += 2)
      put(r, c, Cell{static_cast<uint8_t>(saved[i]), static_cast<uint8_t>(saved[i + 1])});
  flush();
}

std::string saveScreen() { return saveRect(0, 0, maxRow(), maxCol()); }
void restoreScreen(std::string_view saved) { restoreRect(0, 0, maxRow(), maxCol(), saved); }

// Nesting counter; flush does nothing while it is above zero.
void dispBegin() { ++S().depth; }

void dispEnd() {
  State& s = S();
  if (s.depth > 0 && --s.depth == 0) flush();
}

int dispCount() { return S().depth; }

void refresh() { flush(); }

// --- cursor and title ----------------------------------------------------------

void setPos(int r, int c) {
  State& s = S();
  s.curRow = std::clamp(r, 0, s.rows - 1);
  s.curCol = std::clamp(c, 0, s.cols - 1);
  flush();
}

int row() { return S().curRow; }
int col() { return S().curCol; }

int cursorShape() { return static_cast<int>(rt::setting(rt::Set::Cursor).integer()); }

int setCursor(int shape) {
  int old = cursorShape();
  // The previous shape is answered even when the new one is replaced by the normal shape.
  if (shape < 0 || shape > 4) shape = kCursorNormal;
  rt::set(rt::Set::Cursor, Value(shape));
  flush();
  return old;
}

// While the guard lives, the device setting is SCREEN; on destruction device, colour, cursor and
// position go back in that order.
ScreenStateGuard::ScreenStateGuard()
    : color_(colorText()), shape_(cursorShape()), row_(row()), col_(col()), device_(rt::setting(rt::Set::Device)) {
  rt::set(rt::Set::Device, Value("SCREEN"));
}

ScreenStateGuard::~ScreenStateGuard() {
  rt::set(rt::Set::Device, device_);
  setColor(color_);
  rt::set(rt::Set::Cursor, Value(shape_));
  setPos(row_, col_);
}

void setTitle(std::string_view t) {
  State& s = S();
  if (t == s.title) return;  // a progress bar sets the same title over and over
  s.title = std::string(t);
  s.backend->setTitle(t);
}

std::string title() { return S().title; }

// --- keyboard -------------------------------------------------------------------

namespace {

bool accepted(const Pending& p, int mask) { return p.stuffed || (eventBit(p.ev.key) & mask) != 0; }

int take(const InputEvent& ev) {
  State& s = S();
  s.lastKey = ev.key;
  // The mouse position is updated only for mouse events carrying a row.
  if (key::isMouse(ev.key) && ev.row >= 0) {
    s.mouseRow = ev.row;
    s.mouseCol = ev.col;
  }
  return ev.key;
}

// The first accepted pending event, dropping the refused ones before it.
const Pending* frontAccepted(int mask) {
  State& s = S();
  while (!s.buffer.empty()) {
    // Refused events at the front are dropped for good, not kept for a later mask.
    if (accepted(s.buffer.front(), mask)) return &s.buffer.front();
    s.buffer.pop_front();
  }
  return nullptr;
}

}  // namespace

int inkey(Wait w, int mask) {
  State& s = S();
  if (mask < 0) mask = s.eventMask;
  flush();
  // A negative wait has no deadline; Wait::none gets a deadline of now, so the loop reads at most
  // once.
  int64_t deadline = w.millis < 0 ? -1 : plat::monotonicMillis() + w.millis;
  for (;;) {
    if (const Pending* p = frontAccepted(mask)) {
      InputEvent ev = p->ev;
      s.buffer.pop_front();
      return take(ev);
    }
    int64_t wait = -1;
    if (deadline >= 0) wait = std::max<int64_t>(0, deadline - plat::monotonicMillis());
    std::optional<InputEvent> ev = s.backend->readEvent(wait);
    if (ev) {
      // Refused events from the backend are dropped, not buffered.
      if (accepted(Pending{*ev, false}, mask)) return take(*ev);
      continue;
    }
    // Timeout answers 0; with no deadline only an event ends the loop.
    if (deadline >= 0 && plat::monotonicMillis() >= deadline) return 0;
  }
}

int waitKey(Wait w, int mask) {
  int64_t start = plat::monotonicMillis();
  for (;;) {
    Wait left = w;
    // Each retry waits only for what is left of the original limit, so bound keys don't extend it.
    if (w.millis > 0) left.millis = std::max<int64_t>(0, start + w.millis - plat::monotonicMillis());
    int k = inkey(left, mask);
    if (k == 0) return 0;
    // A bound key is consumed by its action and waiting goes on; a key whose binding is already
    // running is answered as a key.
    if (runBinding(k)) continue;
    return k;
  }
}

int nextKey(int mask) {
  State& s = S();
  if (mask < 0) mask = s.eventMask;
  if (const Pending* p = frontAccepted(mask)) return p->ev.key;
  // Take what the backend holds typed ahead into the buffer.
  while (std::optional<InputEvent> ev = s.backend->readEvent(0)) s.buffer.push_back(Pending{*ev, false});
  if (const Pending* p = frontAccepted(mask)) return p->ev.key;
  return 0;
}

int lastKey() { return S().lastKey; }
void setLastKey(int code) { S().lastKey = code; }

void pushKey(int code) { S().buffer.push_back(Pending{InputEvent{code}, true}); }

void pushKeys(std::string_view text) {
  for (char c : text) pushKey(static_cast<unsigned char>(c));
}

void keyboard(std::string_view text) {
  // Replaces pending keys, while pushKey and pushKeys append.
  S().buffer.clear();
  pushKeys(text);
}

void clearKeys() {
  State& s = S();
  s.buffer.clear();
  // The backend's own typeahead is dropped too, not only the buffered keys.
  s.backend->discardTypeahead();
}

size_t pendingKeys() { return S().buffer.size(); }

int eventMask() { return S().eventMask; }

int setEventMask(int mask) {
  int old = S().eventMask;
  S().eventMask = mask;
  return old;
}

int mouseRow() { return S().mouseRow; }
int mouseCol() { return S().mouseCol; }
int shiftState() { return S().backend->shiftState(); }

// --- key bindings -----------------------------------------------------------------

Value setKey(int code, Value action) {
  State& s = S();
  Value old;
  auto it = s.bindings.find(code);
  if (it != s.bindings.end()) old = it->second;
  // Nil removes the binding; either way the previous action or nil is answered.
  if (action.isNil())
    s.bindings.erase(code);
  else
    s.bindings[code] = std::move(action);
  return old;
}

Value keyAction(int code) {
  auto it = S().bindings.find(code);
  return it == S().bindings.end() ? Value() : it->second;
}

bool hasBinding(int code) { return S().bindings.count(code) != 0; }

bool bindingRunnable(int code) {
  State& s = S();
  return s.bindings.count(code) != 0 && s.running.count(code) == 0;
}

bool runBinding(int code) {
  State& s = S();
  auto it = s.bindings.find(code);
  // False for an unbound key and for one whose action is running, which stops a binding from
  // calling itself.
  if (it == s.bindings.end() || s.running.count(code)) return false;
  Value action = it->second;  // the action may rebind its own key
  std::string var = s.editedVar ? s.editedVar() : std::string();
  // The action receives the current routine name, its line and the edited variable's name, empty
  // without a source.
  Args args{Value(rt::routineAt(0)), Value(rt::lineAt(0)), Value(var)};
  struct Running {
    int code;
    // The key is removed from running on every exit from runBinding, including by exception.
    explicit Running(int c) : code(c) { S().running.insert(c); }
    ~Running() { S().running.erase(code); }
  } running(code);
  if (action.isBlock())
    evalBlock(action, args);
  else if (action.isText())
    rt::callRoutine(action.str(), args);
  return true;
}

std::vector<int> boundKeys() {
  std::vector<int> out;
  for (auto& [k, v] : S().bindings) out.push_back(k);
  return out;
}

BindingsGuard::BindingsGuard() {
  for (auto& [k, v] : S().bindings) saved_.emplace_back(k, v);
}

// Every binding made while the guard lived is dropped, and the snapshot taken at construction
// comes back.
BindingsGuard::~BindingsGuard() {
  State& s = S();
  s.bindings.clear();
  for (auto& [k, v] : saved_) s.bindings[k] = v;
}

void setEditedVariableSource(std::function<std::string()> source) { S().editedVar = std::move(source); }

// --- sounds ---------------------------------------------------------------------

void tone(double hz, double seconds) {
  S().backend->tone(hz, seconds);
  // The call blocks for the duration, rounded to milliseconds, whatever the backend does with the
  // sound.
  if (seconds > 0) plat::sleepMillis(static_cast<int64_t>(seconds * 1000.0 + 0.5));
}

void beep() { S().backend->beep(); }
void flashWindow() { S().backend->flash(); }

}  // namespace kor::con
