// The browse grid's rows and movement (browse.h): the window is read from
// the work area one record at a time through its navigation, never whole.
#include <algorithm>

#include "console/browse.h"
#include "console/keys.h"
#include "console/screen.h"
#include "tables/engine.h"

namespace kor::con {

namespace {

tables::WorkArea* areaNo(int n) {
  tables::WorkArea* a = tables::area(n);
  return a && !a->closed() ? a : nullptr;
}

}  // namespace

uint32_t Browse::currentRecord() const { return current_; }

bool Browse::onAppendRow() const {
  if (rowPos_ < 1 || rowPos_ > static_cast<int>(rows_.size())) return false;
  const Row& r = rows_[static_cast<size_t>(rowPos_ - 1)];
  return r.present && r.rec == 0;
}

int Browse::filledRows() const {
  int n = 0;
  for (const Row& r : rows_)
    if (r.present) ++n;
  return n;
}

void Browse::setRowPos(int n) {
  int filled = filledRows();
  if (filled == 0) return;
  n = std::clamp(n, 1, filled);
  if (n == rowPos_) return;
  moved(rowPos_);
  rowPos_ = n;
  current_ = rows_[static_cast<size_t>(n - 1)].rec;
}

// The area on the record the highlight shows (end of file on the
// end-of-table row or when there is none).
void Browse::position() {
  tables::WorkArea* a = areaNo(area_);
  if (!a) return;
  if (current_)
    a->goTo(current_);
  else
    a->goTo(a->recCount() + 1);
}

// Stands on `rec` when it is still visible in the area's order, else on
// its nearest visible neighbour (after it, or before it at the end). False
// when no record is visible at all.
bool Browse::settle(uint32_t rec) {
  tables::WorkArea* a = areaNo(area_);
  if (!a) return false;
  if (rec == 0) {
    a->goTop();
    return !a->eof();
  }
  a->goTo(rec);
  if (a->eof()) {  // gone past the end (the table was emptied or packed)
    a->goBottom();
    return !a->eof();
  }
  // One step forward and back lands on rec when rec is visible.
  a->skip(1);
  a->skip(-1);
  if (a->eof()) a->goBottom();
  return !a->eof();
}

void Browse::readRow(Row& r) {
  tables::WorkArea* a = areaNo(area_);
  r.present = true;
  r.rec = a && !a->eof() ? a->recNo() : 0;
  r.cells.assign(static_cast<size_t>(colCount()), std::string());
  if (!r.rec) return;
  for (const Slot& s : slots_) r.cells[static_cast<size_t>(s.col - 1)] = cellText(s.col);
}

// Reads rows from `from` (0-based) down, starting on the record the area
// stands on; below the last record the end-of-table row (when allowed),
// then nothing.
void Browse::readForward(int from) {
  tables::WorkArea* a = areaNo(area_);
  int rows = static_cast<int>(rows_.size());
  bool ended = false;
  for (int i = from; i < rows; ++i) {
    Row& r = rows_[static_cast<size_t>(i)];
    if (ended || !a) {
      r = Row{};
      continue;
    }
    if (a->eof()) {
      ended = true;
      r = Row{};
      if (appendRow_) readRow(r);  // the end-of-table row
      continue;
    }
    readRow(r);
    a->skip(1);
  }
  allRowsDirty();
}

void Browse::fillEmpty() {
  for (Row& r : rows_) r = Row{};
  empty_ = true;
  rowPos_ = 1;
  current_ = 0;
  if (appendRow_ && !rows_.empty() && areaNo(area_)) {
    position();
    readRow(rows_[0]);
  }
  allRowsDirty();
}

// The window around `anchor`, which shows on row wantRow when enough
// records lie before it.
void Browse::fillAround(uint32_t anchor, int wantRow) {
  if (rows_.empty()) return;
  if (!settle(anchor)) return fillEmpty();
  tables::WorkArea* a = areaNo(area_);
  empty_ = false;
  int back = 0;
  while (back < std::clamp(wantRow, 1, static_cast<int>(rows_.size())) - 1) {
    a->skip(-1);
    if (a->bof()) break;
    ++back;
  }
  readForward(0);  // skip(-1) stopping at the top leaves the area on the first record

  rowPos_ = back + 1;
  current_ = rows_[static_cast<size_t>(back)].rec;
}

// The window from `first` (0: the first record) down; the highlight keeps
// its row as far as rows were read.
void Browse::fillFromTop(uint32_t first) {
  if (rows_.empty()) return;
  if (!settle(first)) return fillEmpty();
  empty_ = false;
  readForward(0);
  rowPos_ = std::clamp(rowPos_, 1, std::max(1, filledRows()));
  current_ = rows_[static_cast<size_t>(rowPos_ - 1)].rec;
}

// The window that ends with the last record (and the end-of-table row when
// allowed), the highlight on the last record or on the end-of-table row.
void Browse::fillBottom(bool onAppendRow) {
  if (rows_.empty()) return;
  tables::WorkArea* a = areaNo(area_);
  if (!a) return fillEmpty();
  a->goBottom();
  if (a->eof()) return fillEmpty();
  empty_ = false;
  int rows = static_cast<int>(rows_.size());
  int want = appendRow_ && rows > 1 ? rows - 1 : rows;
  int back = 0;
  while (back < want - 1) {
    a->skip(-1);
    if (a->bof()) break;
    ++back;
  }
  readForward(0);
  rowPos_ = back + 1;
  if (onAppendRow && appendRow_ && back + 1 < rows) rowPos_ = back + 2;
  current_ = rows_[static_cast<size_t>(rowPos_ - 1)].rec;
}

void Browse::allRowsDirty() {
  dirty_.assign(rows_.size(), true);
  stable_ = false;
}

void Browse::moved(int oldRow) {
  dirty_.resize(rows_.size(), false);
  if (oldRow >= 1 && oldRow <= static_cast<int>(dirty_.size())) dirty_[static_cast<size_t>(oldRow - 1)] = true;
  stable_ = false;
}

// --- vertical movement ----------------------------------------------------------------

void Browse::down() {
  if (!stable_) stabilize();
  tables::AreaScope here(area_);
  tables::WorkArea* a = areaNo(area_);
  int rows = static_cast<int>(rows_.size());
  if (!a || rows == 0 || empty_ || onAppendRow()) {
    hitBottom_ = true;
    return;
  }
  int n = rowPos_;
  if (n < rows && rows_[static_cast<size_t>(n)].present) {
    setRowPos(n + 1);
    dirty_[static_cast<size_t>(n)] = true;
    return;
  }
  a->goTo(current_);
  a->skip(1);
  if (a->eof() && !appendRow_) {
    hitBottom_ = true;
    position();
    return;
  }
  Row fresh;
  readRow(fresh);  // a record, or the end-of-table row at the end
  if (n < rows) {
    rows_[static_cast<size_t>(n)] = std::move(fresh);
    ++rowPos_;
  } else {
    rows_.erase(rows_.begin());
    rows_.push_back(std::move(fresh));
  }
  current_ = rows_[static_cast<size_t>(rowPos_ - 1)].rec;
  allRowsDirty();
}

void Browse::up() {
  if (!stable_) stabilize();
  tables::AreaScope here(area_);
  tables::WorkArea* a = areaNo(area_);
  if (!a || rows_.empty() || empty_) {
    hitTop_ = true;
    return;
  }
  int n = rowPos_;
  if (n > 1) {
    setRowPos(n - 1);
    dirty_[static_cast<size_t>(n - 2)] = true;
    return;
  }
  if (current_ == 0) {  // the end-of-table row on the first row: records lie above
    a->goBottom();
  } else {
    a->goTo(current_);
    a->skip(-1);
    if (a->bof()) {
      hitTop_ = true;
      position();
      return;
    }
  }
  Row fresh;
  readRow(fresh);
  rows_.pop_back();
  rows_.insert(rows_.begin(), std::move(fresh));
  current_ = rows_[0].rec;
  allRowsDirty();
}

void Browse::pageDown() {
  if (!stable_) stabilize();
  tables::AreaScope here(area_);
  tables::WorkArea* a = areaNo(area_);
  int filled = filledRows();
  if (!a || empty_ || filled == 0) {
    hitBottom_ = true;
    return;
  }
  // The last record of the window, then the one after it.
  uint32_t last = 0;
  for (const Row& r : rows_)
    if (r.present && r.rec) last = r.rec;
  a->goTo(last);
  a->skip(1);
  if (a->eof()) {
    if (rowPos_ < filled)
      setRowPos(filled);
    else
      hitBottom_ = true;
    position();
    return;
  }
  readForward(0);
  rowPos_ = std::clamp(rowPos_, 1, std::max(1, filledRows()));
  current_ = rows_[static_cast<size_t>(rowPos_ - 1)].rec;
}

void Browse::pageUp() {
  if (!stable_) stabilize();
  tables::AreaScope here(area_);
  tables::WorkArea* a = areaNo(area_);
  int rows = static_cast<int>(rows_.size());
  if (!a || empty_ || rows == 0) {
    hitTop_ = true;
    return;
  }
  uint32_t first = rows_[0].rec;
  if (first == 0) {  // only the end-of-table row shows
    fillBottom(false);
    return;
  }
  a->goTo(first);
  int back = 0;
  while (back < rows) {
    a->skip(-1);
    if (a->bof()) break;
    ++back;
  }
  if (back == 0) {
    if (rowPos_ > 1)
      setRowPos(1);
    else
      hitTop_ = true;
    position();
    return;
  }
  readForward(0);
  rowPos_ = std::clamp(rowPos_, 1, std::max(1, filledRows()));
  current_ = rows_[static_cast<size_t>(rowPos_ - 1)].rec;
}

void Browse::goTop() {
  if (!stable_) stabilize();
  tables::AreaScope here(area_);
  rowPos_ = 1;
  fillFromTop(0);
}

void Browse::goBottom() {
  if (!stable_) stabilize();
  tables::AreaScope here(area_);
  fillBottom(false);
}

// --- horizontal movement ------------------------------------------------------------------

void Browse::left() {
  if (colPos_ > 1) setColPos(colPos_ - 1);
}

void Browse::right() {
  if (colPos_ < colCount()) setColPos(colPos_ + 1);
}

void Browse::home() {
  if (!laidOut_) stabilize();
  if (!slots_.empty()) setColPos(slots_.size() > static_cast<size_t>(frozen_) ? slots_[static_cast<size_t>(frozen_)].col : 1);
}

void Browse::end() {
  if (!laidOut_) stabilize();
  if (!slots_.empty()) setColPos(slots_.back().col);
}

void Browse::firstColumn() {
  leftVisible_ = frozen_ + 1;
  setColPos(1);
  laidOut_ = false;
}

void Browse::lastColumn() { setColPos(colCount()); }

void Browse::panLeft() {
  if (leftVisible_ <= frozen_ + 1) return;
  --leftVisible_;
  if (colPos_ > rightVisible() - 1 && colPos_ > frozen_) setColPos(std::max(leftVisible_, colPos_ - 1));
  laidOut_ = false;
  stable_ = false;
}

void Browse::panRight() {
  if (rightVisible() >= colCount()) return;
  ++leftVisible_;
  if (colPos_ > frozen_ && colPos_ < leftVisible_) setColPos(leftVisible_);
  laidOut_ = false;
  stable_ = false;
}

bool Browse::clickAt(int row, int col) {
  if (!stable_) stabilize();
  int n = row - dataTop() + 1;
  if (n < 1 || n > static_cast<int>(rows_.size()) || col < left_ || col > right_) return false;
  if (!rows_[static_cast<size_t>(n - 1)].present) return false;
  int target = 0;
  for (const Slot& s : slots_)
    if (col >= s.x) target = s.col;  // a separator belongs to the column on its left
  if (target) setColPos(target);
  setRowPos(n);
  return true;
}

bool Browse::applyKey(int k) {
  switch (k) {
    case key::Up:
    case key::WheelForward: up(); break;
    case key::Down:
    case key::WheelBackward: down(); break;
    case key::PgUp: pageUp(); break;
    case key::PgDn: pageDown(); break;
    case key::CtrlPgUp: goTop(); break;
    case key::CtrlPgDn: goBottom(); break;
    case key::Left: left(); break;
    case key::Right: right(); break;
    case key::Home: home(); break;
    case key::End: end(); break;
    case key::CtrlHome: firstColumn(); break;
    case key::CtrlEnd: lastColumn(); break;
    case key::CtrlLeft: panLeft(); break;
    case key::CtrlRight: panRight(); break;
    case key::LeftDown:
    case key::LeftDouble: return clickAt(mouseRow(), mouseCol());
    default: return false;
  }
  return true;
}

}  // namespace kor::con
