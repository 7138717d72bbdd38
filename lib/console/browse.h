// The table browse grid: the records of a work area in a rectangle, one row
// per record in the area's active order, with headings, pictures,
// separators and frozen columns, moved by keys, the mouse and a key
// handler.
//
// What it reads. Only the records it shows: a page is read by stepping
// through the area's navigation (which honours the controlling order and
// its scopes, the filter and the deleted setting) from the record the
// window is anchored on, so a table of millions of records scrolls without
// being read whole. The texts of the rows shown are kept; refreshAll()
// (and every page move) reads them again, so a record another program
// appended, changed or deleted shows at the next refresh. A current record
// that vanished meanwhile gives way to its neighbour.
//
// Layout, top to bottom: the heading lines (a ";" in a heading breaks it
// into lines; none when every heading is empty), the heading separator row
// (only under headings), then the data rows. Columns stand side by side,
// the column separator between them; the frozen columns stay at the left
// while the others scroll sideways. The heading separator puts its middle
// character under each column separator and its first character under the
// columns. Cells are drawn in the colour string's standard colour,
// the current cell in its enhanced colour.
//
// A column's value comes from its callback (or C++ function) evaluated with
// the area current and on the row's record, shown through its picture
// (values/picture.h; none: the value's plain display). An evaluation that
// raises an error is caught: the cell shows "?" marks and the grid goes on.
//
// The run loop (runBrowse) calls a key handler with a notification mode
// and acts on its answer:
//   mode -1 start (once), 0 idle (no key waiting), 1 the top was hit, 2 the
//   bottom was hit, 3 the table is empty, 4 a key was read (the handler sees
//   every key before the grid applies it; lastKey() tells which).
//   answer 0 end the browse, 1 go on (the current row is read again, the key
//   applied as a movement key, then any key binding of that key run), 2 read
//   and draw every row again.
// The close request (256) ends the browse whatever the handler answers.
//
// The watch. While it waits for a key, a running grid can look every few
// seconds (setBrowseWatch, on the platform clock) whether the records it
// shows were changed by another program: it reads the rows shown again
// from the file and, when any differs, draws them and notifies the handler
// idle again (so that what the handler paints over the grid comes back).
// Nothing is drawn when nothing changed. The watch is off until the
// program turns it on: the start-up does when it opens a terminal or a
// console window; tests that script their keys turn it on themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "values/value.h"

namespace kor::con {

struct BrowseColumn {
  std::string heading;         // ";" breaks it into lines
  Value block;                 // a callback giving the cell's value
  std::function<Value()> fn;   // or a C++ function (used when set)
  std::string picture;         // "" = the value's plain display
  std::string source;          // the expression text the column was made from
  int width = 0;               // 0 = from the heading and the first value shown
};

// A column from an expression text; nullopt (and why, when asked) when the
// text does not parse. The heading defaults to the text.
std::optional<BrowseColumn> columnFromText(std::string_view expr, std::string_view heading = {},
                                           std::string_view picture = {}, std::string* why = nullptr);
// Columns for every field of the current work area, headed by field names.
std::vector<BrowseColumn> fieldColumns();

enum BrowseMode : int {
  kBrowseStart = -1,
  kBrowseIdle = 0,
  kBrowseHitTop = 1,
  kBrowseHitBottom = 2,
  kBrowseEmpty = 3,
  kBrowseKey = 4,
};
enum BrowseAnswer : int { kBrowseEnd = 0, kBrowseContinue = 1, kBrowseRedraw = 2 };

class Browse {
 public:
  // Browses the current work area (the one current when it is made) in the
  // rectangle given, corners inclusive.
  Browse(int top, int left, int bottom, int right);

  // --- geometry and look -------------------------------------------------
  int top() const { return top_; }
  int left() const { return left_; }
  int bottom() const { return bottom_; }
  int right() const { return right_; }
  void setRect(int top, int left, int bottom, int right);
  int area() const { return area_; }
  const std::string& colorSpec() const { return colorSpec_; }
  void setColorSpec(std::string spec);
  const std::string& headSep() const { return headSep_; }
  const std::string& colSep() const { return colSep_; }
  void setHeadSep(std::string s);
  void setColSep(std::string s);
  // The number of data rows the rectangle holds.
  int rowCount() const;
  // The screen row of data row n (1-based).
  int screenRow(int n) const { return dataTop() + n - 1; }

  // --- columns (positions from 1) ----------------------------------------
  int colCount() const { return static_cast<int>(cols_.size()); }
  const BrowseColumn& column(int n) const { return cols_.at(static_cast<size_t>(n - 1)); }
  void addColumn(BrowseColumn c) { insertColumn(colCount() + 1, std::move(c)); }
  // Inserts before position n (colCount() + 1 appends); false when n is outside.
  bool insertColumn(int n, BrowseColumn c);
  bool setColumn(int n, BrowseColumn c);
  bool deleteColumn(int n);
  // The position of the column with that heading (exact), 0 when none.
  int findColumn(std::string_view heading) const;
  int colPos() const { return colPos_; }
  void setColPos(int n);
  int frozen() const { return frozen_; }
  void setFrozen(int n);
  // The first and last column shown (the scrolling part).
  int leftVisible() const { return leftVisible_; }
  int rightVisible() const;
  // The screen column and width of column n's cells as last laid out (after
  // stabilize()); {-1, 0} when the column is not shown.
  std::pair<int, int> cellSpan(int n) const;

  // --- rows ----------------------------------------------------------------
  // The highlighted row (1-based) and the record it shows (0 on the
  // end-of-table row).
  int rowPos() const { return rowPos_; }
  void setRowPos(int n);
  uint32_t currentRecord() const;
  // True when no record is visible in the area.
  bool empty() const { return empty_; }
  // Whether Down may go one row past the last record onto the end-of-table
  // row (a blank row standing for the record to append).
  void setAppendRow(bool on) { appendRow_ = on; }
  bool onAppendRow() const;
  bool hitTop() const { return hitTop_; }
  bool hitBottom() const { return hitBottom_; }
  void setHitTop(bool on) { hitTop_ = on; }
  void setHitBottom(bool on) { hitBottom_ = on; }

  // --- movement ------------------------------------------------------------
  void up();
  void down();
  void pageUp();
  void pageDown();
  void goTop();
  void goBottom();
  void left();
  void right();
  void home();         // the first column shown
  void end();          // the last column shown
  void firstColumn();  // the first column of all
  void lastColumn();
  void panLeft();
  void panRight();
  // Makes the cell at a screen position current; false outside the data.
  bool clickAt(int row, int col);
  // Applies a movement key (arrows, pages, Ctrl+PgUp/PgDn, Home, End,
  // Ctrl+Home/End, Ctrl+Left/Right, the wheel, a left click); false when
  // the key moves nothing.
  bool applyKey(int key);

  // --- refresh ---------------------------------------------------------------
  // Reads the current row again / every row again at the next stabilise.
  void refreshCurrent();
  void refreshAll();
  bool stable() const { return stable_; }
  // Reads what must be read and draws; the area then stands on the current
  // row's record (at the end of the table on the end-of-table row).
  void stabilize();
  // Reads the rows shown again from the file and draws the grid again when
  // any of them differs from what is shown (a record another program
  // changed, appended or deleted); true when one did. Draws nothing
  // otherwise.
  bool refreshChanged();
  // Draws everything again from what was read.
  void invalidate();

  // One free value per browse.
  Value& cargo() { return cargo_; }

 private:
  struct Row {
    uint32_t rec = 0;                // 0: no record (below the last, or the end-of-table row)
    bool present = false;            // a record or the end-of-table row stands here
    std::vector<std::string> cells;  // display texts, by column (the columns shown)
    bool operator==(const Row& o) const { return rec == o.rec && present == o.present && cells == o.cells; }
  };
  struct Slot {
    int col = 0;  // column number
    int x = 0;    // screen column
    int w = 0;    // width shown
  };

  int headingLines() const;
  int dataTop() const;
  int width(int n);
  void layout();
  std::string cellText(int n);
  void readRow(Row& r);
  void readForward(int from);
  void fillAround(uint32_t anchor, int wantRow);
  void fillFromTop(uint32_t first);
  void fillBottom(bool onAppendRow);
  void fillEmpty();
  bool settle(uint32_t rec);
  int filledRows() const;
  void moved(int oldRow);
  void allRowsDirty();
  void drawHeadings();
  void drawRow(int n);
  void position();
  bool areaOpen() const;

  int top_, left_, bottom_, right_;
  int area_ = 0;
  uint64_t areaStamp_ = 0;
  std::string colorSpec_;
  std::string headSep_ = "\xC4\xC2\xC4";  // ─┬─ in code page 850
  std::string colSep_ = " \xB3 ";         //  │
  std::vector<BrowseColumn> cols_;
  std::vector<int> widths_;
  std::vector<Slot> slots_;
  int colPos_ = 1, frozen_ = 0, leftVisible_ = 1;
  std::vector<Row> rows_;
  int rowPos_ = 1;
  uint32_t current_ = 0;  // the record under the highlight (0: none, or the end-of-table row)
  bool empty_ = false;
  bool appendRow_ = false;
  bool hitTop_ = false, hitBottom_ = false;
  bool stable_ = false;
  bool fill_ = true;          // rows must be read again
  bool redrawAll_ = true;     // every row and the headings must be drawn
  std::vector<bool> dirty_;   // rows to draw
  bool rereadCurrent_ = false;
  bool fromFile_ = false;     // the next fill reads past the area's read-ahead
  bool watching_ = false;     // the fill is the watch's: draw only what changed
  bool watchSaw_ = false;     // the watch's last fill found a change
  bool laidOut_ = false;
  Value cargo_;
};

// (mode, the browse) -> answer
using BrowseHandler = std::function<int(int mode, Browse& b)>;

// Runs a browse until its handler answers 0 (without a handler: until Esc
// or the close request). Keys are read with the event mask plus left
// presses and the wheel. The screen state (colour, cursor) comes back at
// the end; the grid stays on the screen.
void runBrowse(Browse& b, const BrowseHandler& handler);
// The browse that is running (innermost), nullptr when none.
Browse* runningBrowse();
// Forgets the browses being run and turns the watch off (the console's
// reset).
void resetBrowses();
// How often a grid waiting for a key looks for changes made by other
// programs, in milliseconds; 0 turns the watch off.
void setBrowseWatch(int64_t millis);
int64_t browseWatch();
// The interval the programs use on a terminal or console window.
constexpr int64_t kBrowseWatchMillis = 3000;

}  // namespace kor::con
