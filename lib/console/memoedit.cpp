// The memo editor widget (memoedit.h): keys, cursor, scrolling, drawing.
#include "console/memoedit.h"

#include <algorithm>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "runtime/runtime.h"

namespace kor::con {

namespace {

// Raw pointers to the editors running, innermost last. Each one is valid only while its run is
// active, because Pop removes it on exit.
std::vector<MemoEditor*>& running() {
  static std::vector<MemoEditor*> stack;
  return stack;
}

// Read from the runtime setting every time, so Ins changes it for every editor.
bool insertMode() { return rt::setting(rt::Set::Insert).log(); }

bool before(const MemoRow& a, const MemoRow& b) { return a.line < b.line || (a.line == b.line && a.sub < b.sub); }

}  // namespace

MemoEditor* runningMemo() { return running().empty() ? nullptr : running().back(); }
void resetMemoEditors() { running().clear(); }

MemoEditor::MemoEditor(std::string_view text, const MemoSpec& spec)
    : spec_(spec), text_(text, spec.lineLength > 0 ? spec.lineLength : spec.right - spec.left + 1) {
  if (spec_.tabSize < 1) spec_.tabSize = 1;
  moveTo(spec.startLine, spec.startCol);
}

void MemoEditor::moveTo(size_t line, size_t column) {
  // startLine counts from 1, with 0 taken as the first line. Line and column are clamped into the
  // text. wantCol_ is the column within the display row, kept across vertical moves.
  cur_.line = std::min(line == 0 ? 0 : line - 1, text_.lineCount() - 1);
  cur_.off = std::min(column, text_.line(cur_.line).size());
  wantCol_ = cur_.off - text_.subBegin(text_.rowOf(cur_));
  scrollToCursor();
}

void MemoEditor::edited() {
  // Runs after every change: marks the text changed and pulls top_ back inside the text when lines
  // or wrapped rows were removed, before scrolling.
  changed_ = true;
  if (top_.line >= text_.lineCount()) top_ = text_.lastRow();
  if (top_.sub >= text_.subCount(top_.line)) top_.sub = text_.subCount(top_.line) - 1;
  wantCol_ = cur_.off - text_.subBegin(text_.rowOf(cur_));
  scrollToCursor();
}

// --- movement -----------------------------------------------------------------------------

void MemoEditor::moveRows(long n) {
  MemoRow r = text_.rowOf(cur_);
  for (; n > 0 && text_.nextRow(r); --n) {
  }
  for (; n < 0 && text_.prevRow(r); ++n) {
  }
  size_t begin = text_.subBegin(r), end = text_.subEnd(r);
  // On a wrapped display line the byte at its end begins the next one.
  size_t last = r.sub + 1 < text_.subCount(r.line) ? end - 1 : end;
  // Lands at wantCol_ in the target row, or at the row's last position when the row is shorter;
  // with wantCol_ 30, a 10-byte unwrapped row puts the cursor at its end.
  cur_ = {r.line, std::min(begin + wantCol_, std::max(begin, last))};
  scrollToCursor();
}

void MemoEditor::moveWord(int dir) {
  // Only a blank separates words. Forward skips the rest of the word and then the blanks, or goes
  // to the start of the next line when already at the end. Backward mirrors this.
  const std::string* s = &text_.line(cur_.line);
  if (dir > 0) {
    if (cur_.off >= s->size()) {
      if (cur_.line + 1 < text_.lineCount()) cur_ = {cur_.line + 1, 0};
    } else {
      while (cur_.off < s->size() && (*s)[cur_.off] != ' ') ++cur_.off;
      while (cur_.off < s->size() && (*s)[cur_.off] == ' ') ++cur_.off;
    }
  } else {
    if (cur_.off == 0) {
      if (cur_.line > 0) cur_ = {cur_.line - 1, text_.line(cur_.line - 1).size()};
    } else {
      while (cur_.off > 0 && (*s)[cur_.off - 1] == ' ') --cur_.off;
      while (cur_.off > 0 && (*s)[cur_.off - 1] != ' ') --cur_.off;
    }
  }
  wantCol_ = cur_.off - text_.subBegin(text_.rowOf(cur_));
  scrollToCursor();
}

// Keeps the cursor's display line inside the window and its column in view.
void MemoEditor::scrollToCursor() {
  MemoRow c = text_.rowOf(cur_);
  if (before(c, top_)) {
    top_ = c;
  } else {
    MemoRow r = top_;
    int d = 0;
    while (d < height() && !(r == c) && text_.nextRow(r)) ++d;
    if (!(r == c) || d >= height()) {
      top_ = c;
      for (int i = 1; i < height() && text_.prevRow(top_); ++i) {
      }
    }
  }
  size_t col = cur_.off - text_.subBegin(c);
  size_t w = static_cast<size_t>(std::max(1, viewWidth()));
  // The horizontal scroll is 0 when the wrap width fits the window. Otherwise it moves as little
  // as possible; width 20, leftCol_ 0 and column 25 give leftCol_ 6.
  if (text_.width() <= viewWidth()) {
    leftCol_ = 0;
  } else if (col < leftCol_) {
    leftCol_ = col;
  } else if (col >= leftCol_ + w) {
    leftCol_ = col - w + 1;
  }
}

void MemoEditor::clickAt(int row, int col) {
  // Clicks outside the window, or below the last display row, are ignored.
  if (row < spec_.top || row > spec_.bottom || col < spec_.left || col > spec_.right) return;
  MemoRow r = top_;
  for (int i = spec_.top; i < row; ++i)
    if (!text_.nextRow(r)) return;
  size_t begin = text_.subBegin(r), end = text_.subEnd(r);
  size_t last = r.sub + 1 < text_.subCount(r.line) ? end - 1 : end;
  // The clicked column counts from leftCol_ and is clamped to the row's last position.
  cur_ = {r.line, std::min(begin + leftCol_ + static_cast<size_t>(col - spec_.left), std::max(begin, last))};
  wantCol_ = cur_.off - begin;
  scrollToCursor();
}

// --- editing --------------------------------------------------------------------------------

void MemoEditor::typeChar(char c) {
  // Overwrite mode replaces the byte under the cursor; at the end of a line it appends.
  if (!insertMode() && cur_.off < text_.line(cur_.line).size()) text_.erase(cur_, 1);
  text_.insert(cur_, std::string_view(&c, 1));
  ++cur_.off;
  edited();
}

void MemoEditor::applyKey(int k) {
  const bool edit = spec_.editable;
  // s is read only before the text is changed in each case below.
  const std::string& s = text_.line(cur_.line);
  MemoRow r = text_.rowOf(cur_);
  switch (k) {
    case key::Up: moveRows(-1); return;
    case key::Down: moveRows(1); return;
    case key::WheelForward: moveRows(-3); return;
    case key::WheelBackward: moveRows(3); return;
    case key::PgUp:
      // PgUp scrolls the window back a page and then moves the cursor up as many display rows.
      for (int i = 0; i < height() && text_.prevRow(top_); ++i) {
      }
      moveRows(-height());
      return;
    case key::PgDn: {
      MemoRow t = top_;
      for (int i = 0; i < height() && text_.nextRow(t); ++i) {
      }
      // PgDn advances top_ a page unless that would leave only the last row showing; a one-row
      // window always advances.
      if (!(t == text_.lastRow()) || height() == 1) top_ = t;
      moveRows(height());
      return;
    }
    case key::CtrlPgUp:
    case key::CtrlHome: moveTo(1, 0); return;
    case key::CtrlPgDn:
    case key::CtrlEnd: moveTo(text_.lineCount(), text_.line(text_.lineCount() - 1).size()); return;
    // Home and End work within the current display row, not the whole line.
    case key::Home: cur_.off = text_.subBegin(r); break;
    case key::End: {
      size_t end = text_.subEnd(r);
      cur_.off = r.sub + 1 < text_.subCount(r.line) ? end - 1 : end;
      break;
    }
    case key::Left:
      if (cur_.off > 0)
        --cur_.off;
      else if (cur_.line > 0)
        cur_ = {cur_.line - 1, text_.line(cur_.line - 1).size()};
      break;
    case key::Right:
      if (cur_.off < s.size())
        ++cur_.off;
      else if (cur_.line + 1 < text_.lineCount())
        cur_ = {cur_.line + 1, 0};
      break;
    case key::CtrlLeft: moveWord(-1); return;
    case key::CtrlRight: moveWord(1); return;
    case key::LeftDown:
    case key::LeftDouble: clickAt(mouseRow(), mouseCol()); return;
    case key::Ins:
      rt::set(rt::Set::Insert, Value::logical(!insertMode()));
      setCursor(insertMode() ? kCursorInsert : kCursorNormal);
      return;
    case key::Enter:
      // Read-only, Enter just moves down one display row.
      if (!edit) return moveRows(1);
      text_.split(cur_);
      cur_ = {cur_.line + 1, 0};
      edited();
      return;
    case key::Backspace:
      if (!edit) return;
      // At the start of a line, Backspace joins it to the previous line, with the cursor at the
      // old end of that line. At the very start of the text nothing happens.
      if (cur_.off > 0) {
        --cur_.off;
        text_.erase(cur_, 1);
      } else if (cur_.line > 0) {
        size_t off = text_.line(cur_.line - 1).size();
        text_.join(cur_.line - 1);
        cur_ = {cur_.line - 1, off};
      } else {
        return;
      }
      edited();
      return;
    case key::Del:
      if (!edit) return;
      if (cur_.off < s.size())
        text_.erase(cur_, 1);
      else if (cur_.line + 1 < text_.lineCount())
        text_.join(cur_.line);
      else
        return;
      edited();
      return;
    case key::Tab: {
      size_t col = cur_.off - text_.subBegin(r);
      // Moves to the next multiple of the tab size; with size 4 and column 6 that is 2 columns.
      // Only when editable in insert mode are blanks inserted; otherwise the cursor moves, never
      // past the line's end.
      size_t n = static_cast<size_t>(spec_.tabSize) - col % static_cast<size_t>(spec_.tabSize);
      if (edit && insertMode()) {
        text_.insert(cur_, std::string(n, ' '));
        cur_.off += n;
        edited();
        return;
      }
      cur_.off = std::min(s.size(), cur_.off + n);
      break;
    }
    default:
      if (k == key::ctrl('Y')) {
        if (!edit) return;
        text_.removeLine(cur_.line);
        // After Ctrl+Y removes the line, the cursor goes to the start of the line that took its
        // place, or of the new last line.
        cur_ = {std::min(cur_.line, text_.lineCount() - 1), 0};
        edited();
        return;
      }
      // Bytes 32 to 255 are typed only when the memo is editable.
      if (k >= 32 && k <= 255 && edit) typeChar(static_cast<char>(k));
      return;
  }
  // Keys that break out of the switch reset the wanted column here; keys that return have already
  // done so.
  wantCol_ = cur_.off - text_.subBegin(text_.rowOf(cur_));
  scrollToCursor();
}

// --- drawing and the loop ---------------------------------------------------------------------

void MemoEditor::draw() {
  DispGuard buffered;
  uint8_t attr = colorAttr(kStandard);
  size_t w = static_cast<size_t>(std::max(0, viewWidth()));
  MemoRow r = top_;
  bool more = true;
  int cursorRow = -1;
  MemoRow c = text_.rowOf(cur_);
  for (int i = 0; i < height(); ++i) {
    std::string shown;
    if (more) {
      // Each row shows from leftCol_, at most the view width, padded with blanks. Rows after the
      // text's end are blank.
      size_t begin = text_.subBegin(r) + leftCol_, end = text_.subEnd(r);
      if (begin < end) shown = text_.line(r.line).substr(begin, std::min(w, end - begin));
      if (r == c) cursorRow = spec_.top + i;
      more = text_.nextRow(r);
    }
    shown.resize(w, ' ');
    writeAt(spec_.top + i, spec_.left, shown, attr);
  }
  if (cursorRow >= 0) {
    size_t col = cur_.off - text_.subBegin(c) - leftCol_;
    // The cursor column is clamped to the last visible column.
    setPos(cursorRow, spec_.left + static_cast<int>(std::min(col, w == 0 ? 0 : w - 1)));
  }
}

MemoResult MemoEditor::run() {
  running().push_back(this);
  struct Pop {
    ~Pop() {
      // Checks for empty because resetMemoEditors may clear the stack while the editor runs.
      if (!running().empty()) running().pop_back();
    }
  } pop;
  ScreenStateGuard state;
  setCursor(insertMode() ? kCursorInsert : kCursorNormal);
  MemoResult out;
  // The text counts as saved only when the memo is editable. For the handler's answers, the exit
  // key is lastKey.
  auto finish = [&](bool saved, int k) {
    out.text = text_.text();
    out.saved = saved && spec_.editable;
    out.changed = changed_;
    out.exitKey = k;
    return out;
  };
  const int mask = eventMask() | kEvLeftDown | kEvWheel;
  auto ask = [&](int mode) { return spec_.handler ? spec_.handler(mode, *this) : kMemoDefault; };
  // The handler is asked once before the first drawing; a Save or Abort answer ends the edit at
  // once.
  int answer = ask(kMemoStart);
  for (;;) {
    if (answer == kMemoSave) return finish(true, lastKey());
    if (answer == kMemoAbort) return finish(false, lastKey());
    draw();
    // Idle is reported only when no key is waiting. Its Save or Abort is acted on by the checks at
    // the top of the loop.
    if (spec_.handler && nextKey(mask) == 0) {
      answer = ask(kMemoIdle);
      if (answer == kMemoSave || answer == kMemoAbort) continue;
      draw();
    }
    int k = waitKey(Wait::forever(), mask);
    // Close bypasses the handler. Any answer other than kMemoDefault skips the built-in handling,
    // and the top of the loop acts on Save or Abort. Esc and Close abort, and Ctrl+W saves.
    answer = k == key::Close ? kMemoDefault : ask(kMemoKey);
    if (answer == kMemoIgnore) continue;
    if (answer != kMemoDefault) continue;
    if (k == key::Esc || k == key::Close) return finish(false, k);
    if (k == key::CtrlW) return finish(true, k);
    applyKey(k);
  }
}

MemoResult memoEdit(std::string_view text, const MemoSpec& spec) {
  MemoEditor ed(text, spec);
  return ed.run();
}

}  // namespace kor::con
