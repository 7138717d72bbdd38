// The browse grid's columns, layout and drawing (browse.h); the reading of
// rows and the movement are in browse_nav.cpp, the run loop in
// browse_run.cpp.
#include "console/browse.h"

#include <algorithm>

#include "console/screen.h"
#include "expr/expr.h"
#include "runtime/error.h"
#include "tables/engine.h"
#include "values/picture.h"

namespace kor::con {

namespace {

// "A;B" gives {"A","B"}, "A;" gives {"A",""} and an empty heading gives one empty line.
std::vector<std::string> splitLines(std::string_view heading) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = heading.find(';', start);
    out.emplace_back(heading.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

// Cuts or pads s with blanks to exactly w; a negative w gives an empty text.
std::string fitted(std::string_view s, int w) {
  std::string out(s.substr(0, static_cast<size_t>(std::max(0, w))));
  out.resize(static_cast<size_t>(std::max(0, w)), ' ');
  return out;
}

}  // namespace

std::optional<BrowseColumn> columnFromText(std::string_view expr, std::string_view heading,
                                           std::string_view picture, std::string* why) {
  std::string reason;
  // On a compile failure the reason is passed out through why when it is given, and no column is
  // made.
  std::optional<expr::Compiled> c = expr::tryCompile(expr, &reason);
  if (!c) {
    if (why) *why = reason;
    return std::nullopt;
  }
  BrowseColumn col;
  col.heading = heading.empty() ? std::string(expr) : std::string(heading);
  col.picture = std::string(picture);
  col.source = std::string(expr);
  // The compiled expression is copied into the closure, so the column stays valid after c goes out
  // of scope.
  expr::Compiled compiled = *c;
  col.fn = [compiled] { return compiled.eval(); };
  return col;
}

std::vector<BrowseColumn> fieldColumns() {
  std::vector<BrowseColumn> out;
  tables::WorkArea* a = tables::area();
  if (!a) return out;
  int n = tables::currentArea();
  for (int i = 1; i <= a->fieldCount(); ++i) {
    BrowseColumn col;
    col.heading = a->field(i)->name;
    col.source = col.heading;
    // The closure keeps the area number and the 1-based field index and looks the area up on every
    // call, so it returns nil once that area is gone.
    col.fn = [n, i] {
      tables::WorkArea* w = tables::area(n);
      return w ? w->getField(i) : Value();
    };
    out.push_back(std::move(col));
  }
  return out;
}

Browse::Browse(int top, int left, int bottom, int right)
    : top_(top), left_(left), bottom_(bottom), right_(right), colorSpec_(colorText()) {
  area_ = tables::currentArea();
  if (tables::WorkArea* a = tables::area(area_)) {
    areaStamp_ = a->stamp();
    // current_ 0 stands for no record: an area at end of file starts with no current record.
    current_ = a->eof() ? 0 : a->recNo();
  }
}

void Browse::setRect(int top, int left, int bottom, int right) {
  top_ = top, left_ = left, bottom_ = bottom, right_ = right;
  // Clearing laidOut_ and calling refreshAll makes the next stabilize redo the layout, re-read the
  // rows and redraw everything.
  laidOut_ = false;
  refreshAll();
}

void Browse::setColorSpec(std::string spec) {
  colorSpec_ = std::move(spec);
  // A colour change only needs a redraw; the layout and rows stay.
  invalidate();
}

void Browse::setHeadSep(std::string s) {
  headSep_ = std::move(s);
  laidOut_ = false;
  refreshAll();
}

void Browse::setColSep(std::string s) {
  colSep_ = std::move(s);
  laidOut_ = false;
  refreshAll();
}

// The largest line count among non-empty headings, or 0 when every heading is empty.
int Browse::headingLines() const {
  size_t n = 0;
  for (const BrowseColumn& c : cols_)
    if (!c.heading.empty()) n = std::max(n, splitLines(c.heading).size());
  return static_cast<int>(n);
}

int Browse::dataTop() const {
  int h = headingLines();
  // With top 2, two heading lines and a heading separator, data starts at row 5; without headings
  // the separator takes no row.
  return top_ + h + (h > 0 && !headSep_.empty() ? 1 : 0);
}

int Browse::rowCount() const { return std::max(0, bottom_ - dataTop() + 1); }

// --- columns ----------------------------------------------------------------------

bool Browse::insertColumn(int n, BrowseColumn c) {
  // Positions 1 to count + 1 are valid, the last one appending. widths_ is kept parallel to cols_,
  // with 0 meaning the width has not been measured yet.
  if (n < 1 || n > colCount() + 1) return false;
  cols_.insert(cols_.begin() + (n - 1), std::move(c));
  widths_.insert(widths_.begin() + (n - 1), 0);
  if (colPos_ < 1) colPos_ = 1;
  laidOut_ = false;
  refreshAll();
  return true;
}

bool Browse::setColumn(int n, BrowseColumn c) {
  if (n < 1 || n > colCount()) return false;
  cols_[static_cast<size_t>(n - 1)] = std::move(c);
  widths_[static_cast<size_t>(n - 1)] = 0;
  laidOut_ = false;
  refreshAll();
  return true;
}

bool Browse::deleteColumn(int n) {
  if (n < 1 || n > colCount()) return false;
  cols_.erase(cols_.begin() + (n - 1));
  widths_.erase(widths_.begin() + (n - 1));
  // After a delete, the cursor column, frozen count and first scrolling column are pulled back
  // into the new range.
  colPos_ = std::clamp(colPos_, 1, std::max(1, colCount()));
  frozen_ = std::min(frozen_, colCount());
  leftVisible_ = std::clamp(leftVisible_, frozen_ + 1, std::max(frozen_ + 1, colCount()));
  laidOut_ = false;
  refreshAll();
  return true;
}

int Browse::findColumn(std::string_view heading) const {
  for (int i = 0; i < colCount(); ++i)
    if (cols_[static_cast<size_t>(i)].heading == heading) return i + 1;
  return 0;
}

void Browse::setColPos(int n) {
  if (colCount() == 0) return;
  n = std::clamp(n, 1, colCount());
  if (n == colPos_) return;
  colPos_ = n;
  stable_ = false;
  bool shown = std::any_of(slots_.begin(), slots_.end(), [n](const Slot& s) { return s.col == n; });
  // If the new column is already on screen, only the current row is marked dirty to move the
  // highlight; otherwise a relayout is needed.
  if (laidOut_ && shown) {  // only the highlight moves
    dirty_.resize(rows_.size(), false);
    if (rowPos_ >= 1 && rowPos_ <= static_cast<int>(dirty_.size())) dirty_[static_cast<size_t>(rowPos_ - 1)] = true;
    return;
  }
  laidOut_ = false;
}

void Browse::setFrozen(int n) {
  frozen_ = std::clamp(n, 0, colCount());
  leftVisible_ = std::max(leftVisible_, frozen_ + 1);
  laidOut_ = false;
  refreshAll();
}

// {-1, 0} means the column is not on screen.
std::pair<int, int> Browse::cellSpan(int n) const {
  for (const Slot& s : slots_)
    if (s.col == n) return {s.x, s.w};
  return {-1, 0};
}

// 0 when no column is placed.
int Browse::rightVisible() const {
  int r = 0;
  for (const Slot& s : slots_) r = std::max(r, s.col);
  return r;
}

// The width of a column: given, or the widest of its heading lines and the
// value it shows on the record the area stands on (blank fields at the end
// of the table give the right width too).
int Browse::width(int n) {
  int& w = widths_[static_cast<size_t>(n - 1)];
  if (w > 0) return w;
  const BrowseColumn& c = column(n);
  // A given width is stored in the cache too, so later calls skip this lookup.
  if (c.width > 0) return w = c.width;
  int h = 0;
  for (const std::string& line : splitLines(c.heading)) h = std::max(h, static_cast<int>(line.size()));
  w = std::max({1, h, static_cast<int>(cellText(n).size())});
  return w;
}

// Places the columns: the frozen ones at the left, then the scrolling ones
// from leftVisible_, as many as fit; the current column always shows.
void Browse::layout() {
  slots_.clear();
  int total = right_ - left_ + 1;
  if (colCount() == 0 || total <= 0) {
    laidOut_ = true;
    return;
  }
  int sep = static_cast<int>(colSep_.size());
  frozen_ = std::min(frozen_, colCount());
  // If the cursor column lies left of the scroll start, the scroll start moves back to it.
  if (colPos_ > frozen_ && colPos_ < leftVisible_) leftVisible_ = colPos_;
  leftVisible_ = std::clamp(leftVisible_, frozen_ + 1, std::max(frozen_ + 1, colCount()));
  auto place = [&](int first) {
    slots_.clear();
    int x = left_;
    auto add = [&](int n) {
      // used counts the separator before every slot but the first. The first slot is always placed
      // and clipped to the total width; a later slot that would overflow ends the row.
      int used = x - left_ + (slots_.empty() ? 0 : sep);
      int w = width(n);
      if (used >= total) return false;
      if (used + w > total && !slots_.empty()) return false;
      int at = left_ + used;
      // With total 20, a separator of 1 and widths of 8: slots go at offsets 0 and 9, then 18 + 8
      // > 20 stops the third.
      slots_.push_back(Slot{n, at, std::min(w, total - used)});
      x = at + slots_.back().w;
      return true;
    };
    for (int n = 1; n <= frozen_; ++n) add(n);
    for (int n = first; n <= colCount(); ++n)
      if (!add(n)) break;
  };
  place(leftVisible_);
  // Scroll right until the current column shows.
  while (colPos_ > frozen_ && rightVisible() < colPos_ && leftVisible_ < colPos_) place(++leftVisible_);
  laidOut_ = true;
}

// --- cells ------------------------------------------------------------------------

// The display text of column n on the record the area stands on.
std::string Browse::cellText(int n) {
  const BrowseColumn& c = column(n);
  std::string out;
  bool failed = false;
  rt::guard(
      [&] {
        // A compiled function is used in preference to the block. Any runtime error in evaluation
        // or formatting is caught and the cell shows "?".
        Value v = c.fn ? c.fn() : evalBlock(c.block);
        out = values::transform(v, c.picture);
      },
      [&](rt::ErrorRecord&) { failed = true; });
  if (failed) out = "?";
  // Line ends of a memo would break the row: they show as blanks.
  for (char& ch : out)
    if (ch == '\r' || ch == '\n') ch = ' ';
  return out;
}

// --- drawing ----------------------------------------------------------------------

void Browse::drawHeadings() {
  ColorSpec spec = parseColor(colorSpec_);
  uint8_t std = spec.at(kStandard, 0x07);
  int lines = headingLines();
  int total = right_ - left_ + 1;
  // Every heading row is blanked across the full width first, so gaps between slots and past the
  // last one are cleared.
  for (int i = 0; i < lines; ++i) writeAt(top_ + i, left_, std::string(static_cast<size_t>(total), ' '), std);
  for (size_t k = 0; k < slots_.size(); ++k) {
    const Slot& s = slots_[k];
    std::vector<std::string> text = splitLines(column(s.col).heading);
    for (int i = 0; i < lines; ++i)
      writeAt(top_ + i, s.x, fitted(i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : "", s.w), std);
    if (k + 1 < slots_.size())
      for (int i = 0; i < lines; ++i) writeAt(top_ + i, s.x + s.w, colSep_, std);
  }
  if (lines == 0 || headSep_.empty()) return;
  int row = top_ + lines;
  char fill = headSep_[0];
  writeAt(row, left_, std::string(static_cast<size_t>(total), fill), std);
  // The separator text under each column separator, aligned on it.
  int sepLen = static_cast<int>(colSep_.size());
  for (size_t k = 0; k + 1 < slots_.size(); ++k) {
    int at = slots_[k].x + slots_[k].w;
    // A one-character separator is repeated to the column separator's length; a longer one is used
    // as is, centred on the column separator and cut at the right edge.
    std::string under = headSep_.size() == 1 ? std::string(static_cast<size_t>(sepLen), fill) : headSep_;
    writeAt(row, at + (sepLen - static_cast<int>(under.size())) / 2, under.substr(0, static_cast<size_t>(right_ - at + 1)),
            std);
  }
}

void Browse::drawRow(int n) {
  ColorSpec spec = parseColor(colorSpec_);
  uint8_t std = spec.at(kStandard, 0x07), enh = spec.at(kEnhanced, 0x70);
  int r = screenRow(n);
  const Row& row = rows_[static_cast<size_t>(n - 1)];
  // The row is blanked first, so a row with no record stays empty and shorter text leaves no
  // remains.
  writeAt(r, left_, std::string(static_cast<size_t>(right_ - left_ + 1), ' '), std);
  if (!row.present) return;
  for (size_t k = 0; k < slots_.size(); ++k) {
    const Slot& s = slots_[k];
    const std::string& text = row.cells[static_cast<size_t>(s.col - 1)];
    // Only the cell at the cursor row and cursor column uses the enhanced colour.
    bool current = n == rowPos_ && s.col == colPos_;
    writeAt(r, s.x, fitted(text, s.w), current ? enh : std);
    if (k + 1 < slots_.size()) writeAt(r, s.x + s.w, colSep_.substr(0, static_cast<size_t>(std::max(0, right_ - (s.x + s.w) + 1))), std);
  }
}

// These are three levels: invalidate only redraws, refreshCurrent re-reads the cursor row, and
// refreshAll re-reads every row from the file.
void Browse::invalidate() {
  redrawAll_ = true;
  stable_ = false;
}

void Browse::refreshAll() {
  fill_ = true;
  fromFile_ = true;
  redrawAll_ = true;
  stable_ = false;
}

void Browse::refreshCurrent() {
  rereadCurrent_ = true;
  stable_ = false;
}

bool Browse::refreshChanged() {
  // When not stable or not laid out, the full update runs and counts as a change. Otherwise a
  // re-read from the file is done while watching, and the result says whether anything shown
  // changed.
  if (!stable_ || !laidOut_) {
    stabilize();
    return true;
  }
  fill_ = true;
  fromFile_ = true;
  watching_ = true;
  stabilize();
  watching_ = false;
  return watchSaw_;
}

bool Browse::areaOpen() const {
  tables::WorkArea* a = tables::area(area_);
  // Comparing the stamp catches an area number that was closed and reused since the browse was
  // built.
  return a && !a->closed() && a->stamp() == areaStamp_;
}

void Browse::stabilize() {
  // An inverted rectangle draws nothing and leaves every flag as it was.
  if (top_ > bottom_ || left_ > right_) return;
  DispGuard buffered;
  // The browse's own area is current for the rest of the function, whatever area the caller has
  // selected.
  tables::AreaScope here(area_);
  if (!laidOut_) {
    // Layout comes before filling because unmeasured column widths are taken from the record the
    // area stands on.
    position();
    layout();
    fill_ = true;
    redrawAll_ = true;
  }
  int rows = rowCount();
  if (static_cast<int>(rows_.size()) != rows) {
    rows_.resize(static_cast<size_t>(rows));
    fill_ = true;
  }
  if (fill_) {
    std::vector<Row> shown;
    uint32_t shownCurrent = current_;
    int shownRow = rowPos_;
    // While watching, the rows, current record and cursor row are copied so the refill can be
    // compared with them.
    if (watching_) shown = rows_;
    if (tables::WorkArea* a = tables::area(area_); a && fromFile_ && areaOpen()) a->dropReadAhead();
    fromFile_ = false;
    // A closed or reused area gives blank rows. The append row fills from the bottom; with no
    // current record the rows fill from the top; otherwise they fill around the current record at
    // the cursor row.
    if (!areaOpen())
      fillEmpty();
    else if (onAppendRow())
      fillBottom(true);
    else if (current_ == 0)
      fillFromTop(0);
    else
      fillAround(current_, rowPos_);
    fill_ = false;
    rereadCurrent_ = false;
    // Outside watching, watchSaw_ is always true, so a refill always leads to a full redraw.
    watchSaw_ = !watching_ || shown != rows_ || shownCurrent != current_ || shownRow != rowPos_;
    if (watchSaw_) redrawAll_ = true;
  } else if (rereadCurrent_ && rows > 0) {
    // Only the cursor row is re-read, and only if it holds a record; it is then marked dirty so it
    // is the only row redrawn.
    Row& r = rows_[static_cast<size_t>(rowPos_ - 1)];
    if (r.rec) {
      position();
      readRow(r);
    }
    rereadCurrent_ = false;
    dirty_.resize(static_cast<size_t>(rows), false);
    dirty_[static_cast<size_t>(rowPos_ - 1)] = true;
  }
  if (redrawAll_) {
    drawHeadings();
    for (int n = 1; n <= rows; ++n) drawRow(n);
    redrawAll_ = false;
  } else {
    for (int n = 1; n <= rows && n <= static_cast<int>(dirty_.size()); ++n)
      if (dirty_[static_cast<size_t>(n - 1)]) drawRow(n);
  }
  // The dirty marks are cleared after drawing, sized to the current row count.
  dirty_.assign(static_cast<size_t>(rows), false);
  position();
  stable_ = true;
}

}  // namespace kor::con
