// The headless backend: the cells it was sent and its scripted input on
// the platform's (virtual) clock.
#include "console/headless.h"

#include <algorithm>

#include "console/color.h"
#include "console/screen.h"
#include "platform/platform.h"

namespace kor::con {

int64_t HeadlessBackend::nextDue(int64_t gapMs) {
  // Each scripted entry is due gapMs after the later of the previous entry's due time and the
  // clock, so chained calls queue events one after another. A negative gap counts as 0. Example:
  // lastDue_ 1000, now 900, gap 50 gives 1050; the next call with gap 50 gives 1100.
  int64_t base = std::max(lastDue_, plat::monotonicMillis());
  lastDue_ = base + std::max<int64_t>(gapMs, 0);
  return lastDue_;
}

HeadlessBackend& HeadlessBackend::type(std::initializer_list<int> keys, int64_t gapMs) {
  return type(std::vector<int>(keys), gapMs);
}

HeadlessBackend& HeadlessBackend::type(const std::vector<int>& keys, int64_t gapMs) {
  // Every key takes its own gap, so {a, b, c} with gap 20 become three events 20 ms apart.
  for (int k : keys) script_.push_back(Entry{nextDue(gapMs), InputEvent{k}, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::typeText(std::string_view text, int64_t gapMs) {
  // The cast to unsigned char makes bytes above 127 into codes 128 to 255 rather than negative
  // numbers.
  for (char c : text) script_.push_back(Entry{nextDue(gapMs), InputEvent{static_cast<unsigned char>(c)}, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::after(int64_t delayMs, int k) {
  script_.push_back(Entry{nextDue(delayMs), InputEvent{k}, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::mouse(int code, int row, int col, int64_t gapMs) {
  script_.push_back(Entry{nextDue(gapMs), InputEvent{code, row, col}, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::probe(std::function<void()> fn, int64_t gapMs) {
  script_.push_back(Entry{nextDue(gapMs), InputEvent{}, std::move(fn)});
  return *this;
}

void HeadlessBackend::clearScript() {
  script_.clear();
  next_ = 0;
  // With -1, the next nextDue starts again from the current clock.
  lastDue_ = -1;
}

Cell HeadlessBackend::cell(int r, int c) const {
  // Positions outside the grid read as a default Cell, so the text helpers never index out of
  // range.
  if (r < 0 || r >= rows_ || c < 0 || c >= cols_) return Cell{};
  return cells_[static_cast<size_t>(r * cols_ + c)];
}

std::string HeadlessBackend::rowText(int r) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) out.push_back(static_cast<char>(cell(r, c).ch));
  return out;
}

std::string HeadlessBackend::text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    if (r) out.push_back('\n');
    out += rowText(r);
  }
  return out;
}

// Describes the row as runs of equal attributes in the form pair*count, separated by spaces. Three
// cells of one attribute followed by two of another give "A*3 B*2", where A and B are their
// pairText.
std::string HeadlessBackend::rowColors(int r) const {
  std::string out;
  int c = 0;
  while (c < cols_) {
    uint8_t a = cell(r, c).attr;
    int start = c;
    while (c < cols_ && cell(r, c).attr == a) ++c;
    if (!out.empty()) out.push_back(' ');
    out += pairText(a) + "*" + std::to_string(c - start);
  }
  return out;
}

void HeadlessBackend::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // A resize blanks every cell, so earlier output is lost.
  cells_.assign(static_cast<size_t>(rows * cols), Cell{});
}

void HeadlessBackend::writeCells(int r, int c, const Cell* cells, int n) {
  for (int i = 0; i < n; ++i)
    if (r >= 0 && r < rows_ && c + i >= 0 && c + i < cols_) cells_[static_cast<size_t>(r * cols_ + c + i)] = cells[i];
  // The count includes any cells that fell outside the grid and were clipped.
  cellsWritten_ += n;
}

void HeadlessBackend::present(int r, int c, int shape) {
  curRow_ = r;
  curCol_ = c;
  shape_ = shape;
  ++presents_;
}

// A negative waitMs blocks until an entry is due. A script that has run out then yields Close, or
// throws under WhenDone::Throw. A zero wait only polls.
std::optional<InputEvent> HeadlessBackend::readEvent(int64_t waitMs) {
  for (;;) {
    int64_t now = plat::monotonicMillis();
    if (next_ >= script_.size()) {
      if (waitMs < 0) {
        if (whenDone_ == WhenDone::Throw) throw ScriptExhausted();
        return InputEvent{key::Close};
      }
      if (waitMs > 0) plat::sleepMillis(waitMs);
      return std::nullopt;
    }
    Entry& e = script_[next_];
    if (e.due <= now) {
      ++next_;
      if (e.probe) {
        // The probe is moved to a local before the call. The entry is left empty, and the call
        // does not go through e.
        std::function<void()> fn = std::move(e.probe);
        fn();
        continue;
      }
      return e.ev;
    }
    int64_t until = e.due - now;
    // When the next entry falls after the wait, the whole wait is slept and nothing is returned.
    if (waitMs >= 0 && until > waitMs) {
      if (waitMs > 0) plat::sleepMillis(waitMs);
      return std::nullopt;
    }
    plat::sleepMillis(until);
    // The remaining wait shrinks by the time slept: a wait of 100 with until 30 leaves 70.
    if (waitMs > 0) waitMs = std::max<int64_t>(0, waitMs - until);
  }
}

void HeadlessBackend::discardTypeahead() {
  int64_t now = plat::monotonicMillis();
  while (next_ < script_.size() && script_[next_].due <= now && !script_[next_].probe) ++next_;
}

HeadlessBackend& installHeadless(HeadlessBackend::WhenDone whenDone) {
  auto* h = new HeadlessBackend(whenDone);
  // The backend now owns h through the unique_ptr. The returned reference stays usable while that
  // backend is installed.
  setBackend(std::unique_ptr<Backend>(h));
  return *h;
}

}  // namespace kor::con
