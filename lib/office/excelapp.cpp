// The library's own spreadsheet application over in-memory workbooks.
#include "office/excelapp.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "office/automation.h"
#include "office/formula.h"
#include "office/refs.h"
#include "platform/ascii.h"
#include "platform/clipboard.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "values/charset.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

// forEachCell stops after this many visited positions, which bounds whole-column or whole-row
// formatting.
constexpr long long kMaxTouched = 5'000'000;  // cells one formatting call may change

struct App;

// --- shared state -------------------------------------------------------------------

struct AppState {
  // Open workbooks in opening order. active indexes into this list and is clamped on use.
  std::vector<std::shared_ptr<Workbook>> books;
  size_t active = 0;
  bool visible = false;
  bool displayAlerts = true;
  // The counter is never decreased, so a name is not reused after its workbook closes.
  int created = 0;  // new workbooks so far: Pasta1, Pasta2...
  // The map is keyed by the sheet's address. It keeps each sheet's sort object, with its keys and
  // range, between Sort calls.
  std::map<const Sheet*, std::shared_ptr<struct SortObj>> sorts;  // each sheet's one sort object
  // Returns nullptr when no workbook is open. A stale active index falls back to the last
  // workbook.
  std::shared_ptr<Workbook> activeBook() { return books.empty() ? nullptr : books[std::min(active, books.size() - 1)]; }
};

Value bookObject(std::shared_ptr<AppState> app, std::shared_ptr<Workbook> wb);
Value sheetObject(std::shared_ptr<AppState> app, std::shared_ptr<Workbook> wb, std::shared_ptr<Sheet> sheet);

// --- ranges -------------------------------------------------------------------------

enum class CountBy { Cells, Columns, Rows };

// Corners are 1-based and inclusive. The whole flags mark areas that extend to the sheet's last
// row or column.
struct Area {
  int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
  bool wholeColumns = false, wholeRows = false;
};

// "A1", "$B$2", "A1:C10", "A:C", "2:5" -> an area; false when not one.
bool parseArea(std::string_view text, Area& a) {
  // Parses one corner. Dollar signs are dropped, leading letters give the column and the rest must
  // be at most 8 digits giving a row from 1 to kMaxRows. "1A" fails because a letter follows the
  // digits.
  auto part = [](std::string_view p, int& col, int& row) {
    std::string s;
    for (char c : p)
      if (c != '$') s += c;
    size_t i = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    col = i ? static_cast<int>(columnNumber(s.substr(0, i))) : 0;
    row = 0;
    if (i < s.size()) {
      for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k])) || k - i > 7) return false;
      row = std::atoi(s.c_str() + i);
      if (row < 1 || row > kMaxRows) return false;
    }
    // The corner is accepted when any letters made a valid column and at least one of column or
    // row is present.
    return (i == 0 || col > 0) && (col > 0 || row > 0);
  };
  size_t colon = text.find(':');
  int c1, r1, c2, r2;
  if (!part(text.substr(0, colon), c1, r1)) return false;
  // A single corner makes a one-corner area, so "A1" equals "A1:A1".
  if (colon == std::string_view::npos) {
    c2 = c1;
    r2 = r1;
  } else if (!part(text.substr(colon + 1), c2, r2)) {
    return false;
  }
  // Both corners must leave out the same parts, so "A1:C" and "A:C5" are rejected.
  if ((r1 == 0) != (r2 == 0) || (c1 == 0) != (c2 == 0)) return false;
  a = Area{};
  // A missing row means whole columns and a missing column means whole rows. "B:D" gives rows 1 to
  // kMaxRows and columns 2 to 4, and "5:2" gives rows 2 to 5, because the corners are ordered by
  // min and max.
  a.wholeColumns = r1 == 0;
  a.wholeRows = c1 == 0;
  a.row1 = a.wholeColumns ? 1 : std::min(r1, r2);
  a.row2 = a.wholeColumns ? kMaxRows : std::max(r1, r2);
  a.col1 = a.wholeRows ? 1 : std::min(c1, c2);
  a.col2 = a.wholeRows ? kMaxColumns : std::max(c1, c2);
  return true;
}

struct Range;
Value rangeObject(std::shared_ptr<AppState> app, std::shared_ptr<Workbook> wb, std::shared_ptr<Sheet> sheet, Area a,
                  CountBy by = CountBy::Cells);

// The area's cells that exist (whole columns and rows end at the used range).
template <typename F>
void forEachCell(Sheet& sheet, const Area& a, bool create, F f) {
  // Whole columns and rows stop at the used range's last row or column. The max with 0 makes an
  // empty sheet's loop run no times.
  Sheet::Bounds used = sheet.used();
  int r2 = a.wholeColumns ? std::max(used.row2, 0) : a.row2;
  int c2 = a.wholeRows ? std::max(used.col2, 0) : a.col2;
  long long touched = 0;
  for (int r = a.row1; r <= r2; ++r)
    for (int c = a.col1; c <= c2; ++c) {
      // The limit counts visited positions, not existing cells.
      if (++touched > kMaxTouched) return;
      // With create, cellAt makes missing cells. Without it, only existing cells are visited, and
      // the const_cast lets f change them.
      if (create) f(sheet.cellAt(r, c), r, c);
      else if (const Cell* x = sheet.cell(r, c)) f(const_cast<Cell&>(*x), r, c);
    }
}

struct Range : Dispatch {
  // A cell holding a value or a formula.
  bool filled(const Cell* c) const {
    if (!c) return false;
    if (!c->value.isNil()) return true;
    const CellExtra* x = sheet->extraOf(*c);
    return x && !x->formula.empty();
  }

  std::shared_ptr<AppState> app;
  std::shared_ptr<Workbook> wb;
  std::shared_ptr<Sheet> sheet;
  Area a;
  CountBy by = CountBy::Cells;

  // A derived range shares this range's application, workbook and sheet.
  Value sub(Area x, CountBy b = CountBy::Cells) { return rangeObject(app, wb, sheet, x, b); }
  bool single() const { return a.row1 == a.row2 && a.col1 == a.col2; }

  void changeFormat(const std::function<void(Format&)>& change) {
    changeFormatAt([&](Format& f, int, int) { change(f); });
  }
  void changeFormatAt(const std::function<void(Format&, int, int)>& change) {
    // Cells are created only for bounded areas; whole columns or rows reformat only existing
    // cells.
    forEachCell(*sheet, a, !a.wholeColumns && !a.wholeRows, [&](Cell& c, int r, int col) {
      // Each cell's format is copied, changed and replaced by the index formatIndex gives for the
      // result, so a shared format entry is never changed in place.
      Format f = wb->formats[c.format];
      change(f, r, col);
      c.format = wb->formatIndex(f);
    });
  }

  Value value() {
    if (single()) {
      const Cell* c = sheet->cell(a.row1, a.col1);
      if (!c) return Value();
      // A number in a cell with a date format is read back as a date when dateOfSerial accepts it.
      if (c->value.isNumber() && isDateFormat(wb->formats[c->format].numberFormat))
        if (auto d = dateOfSerial(c->value.num())) return Value::date(*d);
      return c->value;
    }
    std::vector<Value> rows;
    // A multi-cell read gives an array of row arrays, capped at 100,000 rows and 16,384 columns.
    // Missing cells are nil, and formulas and date formats are not applied here.
    for (int r = a.row1; r <= a.row2 && r - a.row1 < 100000; ++r) {
      std::vector<Value> row;
      for (int c = a.col1; c <= a.col2 && c - a.col1 < 16384; ++c) {
        const Cell* x = sheet->cell(r, c);
        row.push_back(x ? x->value : Value());
      }
      rows.push_back(Value::array(std::move(row)));
    }
    return Value::array(std::move(rows));
  }

  void setValue(const Value& v) {
    // Every cell of a bounded area is created and set. Whole columns or rows are written only up
    // to the used range.
    forEachCell(*sheet, a, true, [&](Cell&, int r, int c) { putCellValue(*sheet, *wb, r, c, v); });
  }

  // Reads only the top-left cell. A formula is evaluated and shown with the cell's number format;
  // a failed evaluation gives "#VALOR!".
  std::string text() {
    const Cell* c = sheet->cell(a.row1, a.col1);
    if (!c) return "";
    const CellExtra* x = sheet->extraOf(*c);
    if (x && !x->formula.empty()) {
      auto v = evaluateFormulaOf(*x);
      return v ? displayText(Value::number(*v, 2), wb->formats[c->format].numberFormat) : "#VALOR!";
    }
    return displayText(c->value, wb->formats[c->format].numberFormat);
  }
  std::optional<double> evaluateFormulaOf(const CellExtra& x);

  long long count() const {
    long long rows = a.row2 - a.row1 + 1, cols = a.col2 - a.col1 + 1;
    // Counts by the range's mode: for A1:C10 that is 30 cells, 3 columns or 10 rows. A
    // whole-column area counts all kMaxRows rows.
    return by == CountBy::Columns ? cols : by == CountBy::Rows ? rows : rows * cols;
  }

  // Columns get the longest display line plus 1.5, capped at 255, measured over the used rows, so
  // a 10-character line gives 11.5. Rows get 15 per text line, capped at 409, so two line feeds
  // give 45. Single-line rows are left unchanged.
  void autoFit(bool columns) {
    Sheet::Bounds used = sheet->used();
    // A used range whose row1 is 0 means an empty sheet, so there is nothing to fit.
    if (!used.row1) return;
    int c1 = a.col1, c2 = std::min(a.col2, used.col2), r1 = a.row1, r2 = std::min(a.row2, used.row2);
    if (columns) {
      for (int c = c1; c <= c2; ++c) {
        size_t longest = 0;
        for (int r = used.row1; r <= used.row2; ++r)
          if (const Cell* x = sheet->cell(r, c)) {
            std::string t = displayText(x->value, wb->formats[x->format].numberFormat);
            size_t line = 0;
            // The line length restarts at each line feed, so only the longest line of a multi-line
            // cell counts.
            for (char ch : t) line = ch == '\n' ? 0 : line + 1, longest = std::max(longest, line);
          }
        if (longest) sheet->columnWidths[c] = std::min(255.0, static_cast<double>(longest) + 1.5);
      }
    } else {
      for (int r = r1; r <= r2; ++r) {
        size_t lines = 1;
        for (int c = used.col1; c <= used.col2; ++c)
          if (const Cell* x = sheet->cell(r, c))
            if (x->value.isText()) lines = std::max(lines, 1 + static_cast<size_t>(std::count(x->value.str().begin(), x->value.str().end(), '\n')));
        if (lines > 1) sheet->rowHeights[r] = std::min(409.0, 15.0 * static_cast<double>(lines));
      }
    }
  }

  // Works on the first column only and gives a single cell. Going up, it starts one row above and
  // stops at the first filled cell or at row 1. Going down, it moves while the next row is filled,
  // so from A5 with A6 and A7 filled and A8 empty it gives A7. Other direction values keep the
  // rows and narrow only the columns.
  Value end(int direction) {
    Area x = a;
    if (direction == -4162) {  // up: the last filled cell above, else row 1
      int r = std::min(a.row1 - 1, static_cast<int>(sheet->rows.size()));
      while (r > 1 && !filled(sheet->cell(r, a.col1))) --r;
      x.row1 = x.row2 = std::max(r, 1);
    } else if (direction == -4121) {  // down
      int r = a.row1;
      while (r < static_cast<int>(sheet->rows.size()) && filled(sheet->cell(r + 1, a.col1))) ++r;
      x.row1 = x.row2 = r;
    }
    x.col2 = x.col1;
    x.wholeColumns = x.wholeRows = false;
    return sub(x);
  }

  std::optional<Value> call(const std::string& n, Args& args) override;
  bool set(const std::string& n, const Value& v) override;
};

std::optional<double> Range::evaluateFormulaOf(const CellExtra& x) { return evaluateFormula(*sheet, x.formula); }

// --- font, fill and borders ------------------------------------------------------

struct FontFill : Dispatch {
  // A copy of the range that made this object, so later changes to that range do not affect it.
  std::shared_ptr<Range> range;
  bool fill = false;
  std::optional<Value> call(const std::string& n, Args&) override {
    Format f;
    // Reads come from the top-left cell's format, or from a default Format when that cell does not
    // exist.
    if (const Cell* c = range->sheet->cell(range->a.row1, range->a.col1)) f = range->wb->formats[c->format];
    if (n == "COLOR") return Value(static_cast<long long>(fill ? f.fillColor : f.fontColor));
    if (n == "BOLD") return Value::logical(f.bold);
    if (n == "PATTERN") return Value(fill && f.fillColor >= 0 ? 1 : -4142);
    if (n == "TINTANDSHADE" || n == "PATTERNTINTANDSHADE") return Value(0);
    if (n == "PATTERNCOLORINDEX" || n == "COLORINDEX") return Value(-4105);
    return std::nullopt;
  }
  bool set(const std::string& n, const Value& v) override {
    if (n == "COLOR") {
      // Only the low 24 bits of the colour are kept.
      long c = static_cast<long>(v.integer()) & 0xFFFFFF;
      range->changeFormat([&](Format& f) { (fill ? f.fillColor : f.fontColor) = c; });
      return true;
    }
    if (n == "BOLD") {
      range->changeFormat([&](Format& f) { f.bold = v.log(); });
      return true;
    }
    // On a fill, this pattern value clears the fill colour, which the read of PATTERN then reports
    // as -4142.
    if (n == "PATTERN" && fill && v.integer() == -4142) {
      range->changeFormat([&](Format& f) { f.fillColor = -1; });
      return true;
    }
    // Shades and pattern colours are accepted and have no counterpart here.
    return n == "PATTERN" || n == "TINTANDSHADE" || n == "PATTERNCOLORINDEX" || n == "PATTERNTINTANDSHADE" ||
           n == "COLORINDEX" || n == "SIZE" || n == "NAME" || n == "ITALIC";
  }
};

struct BorderObj : Dispatch {
  std::shared_ptr<Range> range;
  int index = 7;

  // Which sides of which cells the automation's border index means.
  void apply(const std::function<void(Border&)>& change) {
    const Area& a = range->a;
    range->changeFormatAt([&](Format& f, int r, int c) {
      switch (index) {
        case 5: change(f.borders[kDiagonalDown]); break;
        case 6: change(f.borders[kDiagonalUp]); break;
        case 7: if (c == a.col1) change(f.borders[kLeft]); break;
        case 8: if (r == a.row1) change(f.borders[kTop]); break;
        case 9: if (r == a.row2) change(f.borders[kBottom]); break;
        case 10: if (c == a.col2) change(f.borders[kRight]); break;
        case 11:
          if (c < a.col2) change(f.borders[kRight]);
          if (c > a.col1) change(f.borders[kLeft]);
          break;
        case 12:
          if (r < a.row2) change(f.borders[kBottom]);
          if (r > a.row1) change(f.borders[kTop]);
          break;
        default: break;
      }
    });
  }
  std::optional<Value> call(const std::string& n, Args&) override {
    // Reads report fixed values, not the borders actually set.
    if (n == "WEIGHT") return Value(2);
    if (n == "LINESTYLE") return Value(-4142);
    if (n == "COLORINDEX") return Value(-4105);
    if (n == "TINTANDSHADE") return Value(0);
    return std::nullopt;
  }
  bool set(const std::string& n, const Value& v) override {
    int x = static_cast<int>(v.integer());
    if (n == "WEIGHT") {
      apply([x](Border& b) {
        b.weight = x;
        if (b.lineStyle == -4142) b.lineStyle = 1;  // a weight makes the line show
      });
    } else if (n == "LINESTYLE") {
      apply([x](Border& b) { b.lineStyle = x; });
    } else if (n == "COLORINDEX") {
      apply([x](Border& b) { b.colorIndex = x; });
    } else if (n != "TINTANDSHADE" && n != "COLOR") {
      return false;
    }
    return true;
  }
};

// --- sorting and tables -------------------------------------------------------------

// The application keeps each sheet's sort object (AppState::sorts), so the
// object must not keep the application alive in turn.
struct SortObj : Dispatch, std::enable_shared_from_this<SortObj> {
  std::shared_ptr<Workbook> wb;
  std::shared_ptr<Sheet> sheet;
  // Column numbers, taken from the first column of each range passed to Add.
  std::vector<int> keys;  // key columns, first first
  Area area;
  bool hasArea = false;
  int header = 2;  // 1 yes, 2 no

  // Numbers before texts, texts without regard to case, empty cells last.
  static int rank(const Value& v) { return v.isNil() ? 3 : v.isNumber() || v.isDate() ? 0 : v.isLogical() ? 2 : 1; }
  static bool less(const Value& x, const Value& y) {
    int rx = rank(x), ry = rank(y);
    if (rx != ry) return rx < ry;
    if (rx == 0) {
      // Dates are compared as serial numbers, so they sort among plain numbers.
      double a = x.isDate() ? serialOfDate(x.dateTime()) : x.num(), b = y.isDate() ? serialOfDate(y.dateTime()) : y.num();
      return a < b;
    }
    // Texts compare by their ASCII upper-case forms.
    if (rx == 1) return plat::asciiUpper(x.str()) < plat::asciiUpper(y.str());
    if (rx == 2) return !x.log() && y.log();
    return false;
  }

  // Copies the rows of the area, minus the header row when header is 1, and stable-sorts them by
  // the keys in order. It then writes every cell back, formats included. Rows that compare equal
  // keep their order, and keys outside the area's columns are skipped.
  void apply() {
    if (!hasArea || keys.empty()) return;
    int first = area.row1 + (header == 1 ? 1 : 0);
    // Rows beyond the sheet's stored rows are left out of the sort.
    int last = std::min(area.row2, static_cast<int>(sheet->rows.size()));
    // With at most one data row there is nothing to sort.
    if (first >= last) return;
    std::vector<std::vector<Cell>> block;
    for (int r = first; r <= last; ++r) {
      std::vector<Cell> row;
      for (int c = area.col1; c <= area.col2; ++c) {
        const Cell* x = sheet->cell(r, c);
        row.push_back(x ? *x : Cell{});
      }
      block.push_back(std::move(row));
    }
    std::stable_sort(block.begin(), block.end(), [&](const std::vector<Cell>& x, const std::vector<Cell>& y) {
      for (int k : keys) {
        if (k < area.col1 || k > area.col2) continue;
        const Value& a = x[static_cast<size_t>(k - area.col1)].value;
        const Value& b = y[static_cast<size_t>(k - area.col1)].value;
        if (less(a, b)) return true;
        if (less(b, a)) return false;
      }
      return false;
    });
    for (int r = first; r <= last; ++r)
      for (int c = area.col1; c <= area.col2; ++c)
        sheet->cellAt(r, c) = block[static_cast<size_t>(r - first)][static_cast<size_t>(c - area.col1)];
  }

  std::optional<Value> call(const std::string& n, Args& args) override;
  bool set(const std::string& n, const Value& v) override {
    if (n == "HEADER") {
      header = static_cast<int>(v.integer());
      return true;
    }
    return n == "MATCHCASE" || n == "ORIENTATION" || n == "SORTMETHOD";
  }
};

// The range named by a Range object or a reference text.
bool areaOf(const Value& v, Area& a) {
  // A Range object gives its own area; a text is parsed as a reference.
  if (auto d = std::dynamic_pointer_cast<Range>(dispatchOf(v))) {
    a = d->a;
    return true;
  }
  return v.isText() && parseArea(v.str(), a);
}

struct SortFields : Dispatch {
  std::shared_ptr<SortObj> sort;
  std::optional<Value> call(const std::string& n, Args& args) override {
    if (n == "CLEAR") {
      sort->keys.clear();
      return Value();
    }
    if (n == "ADD") {
      Area k;
      if (!areaOf(args[0], k)) return automationFailure("Add", "Chave de ordenação inválida"_cp);
      // Only the key range's first column is kept, so Add("C2:C100") adds column 3.
      sort->keys.push_back(k.col1);
      return Value();
    }
    if (n == "COUNT") return Value(static_cast<long long>(sort->keys.size()));
    return std::nullopt;
  }
};

std::optional<Value> SortObj::call(const std::string& n, Args& args) {
  if (n == "SORTFIELDS") {
    auto f = std::make_shared<SortFields>();
    // Valid because every SortObj is created with make_shared in Worksheet's Sort.
    f->sort = shared_from_this();
    return dispatchObject("SORTFIELDS", f);
  }
  if (n == "SETRANGE") {
    // The range is stored on SetRange; sorting waits for Apply.
    if (!areaOf(args[0], area)) return automationFailure("SetRange", "Faixa inválida"_cp);
    hasArea = true;
    return Value();
  }
  if (n == "HEADER") return Value(header);
  if (n == "APPLY") {
    apply();
    return Value();
  }
  return std::nullopt;
}

struct ListObject : Dispatch {
  std::shared_ptr<Sheet> sheet;
  // A position in the sheet's table list, not a lasting identity.
  size_t index = 0;
  TableStyle& table() { return sheet->tables[index]; }
  std::optional<Value> call(const std::string& n, Args&) override {
    if (n == "NAME") return Value(table().name);
    if (n == "TABLESTYLE") return Value(table().style);
    return std::nullopt;
  }
  bool set(const std::string& n, const Value& v) override {
    if (n == "NAME") table().name = v.string();
    else if (n == "TABLESTYLE") table().style = v.string();
    else return n == "SHOWAUTOFILTER" || n == "SHOWTOTALS";
    return true;
  }
};

Value listObject(std::shared_ptr<Sheet> sheet, size_t index) {
  auto o = std::make_shared<ListObject>();
  o->sheet = std::move(sheet);
  o->index = index;
  return dispatchObject("LISTOBJECT", o);
}

struct ListObjects : Dispatch {
  std::shared_ptr<Sheet> sheet;
  std::optional<Value> call(const std::string& n, Args& args) override {
    // The range comes from the second argument and must be bounded.
    if (n == "ADD") {  // Add(source 1 = a range, range, links, headers)
      Area a;
      if (!areaOf(args[1], a) || a.wholeColumns || a.wholeRows)
        return automationFailure("Add", "Faixa inválida para a tabela"_cp);
      // Two rectangles overlap when they share both rows and columns, so A1:C5 rejects B5:D9 but
      // accepts A6:C9.
      for (const TableStyle& t : sheet->tables)
        if (t.row1 <= a.row2 && a.row1 <= t.row2 && t.col1 <= a.col2 && a.col1 <= t.col2)
          return automationFailure("Add", "A faixa já pertence a uma tabela"_cp);
      // New tables are named by count, so the third becomes "Tabela3".
      sheet->tables.push_back(TableStyle{"Tabela" + std::to_string(sheet->tables.size() + 1), "TableStyleMedium2",
                                         a.row1, a.col1, a.row2, a.col2});
      return listObject(sheet, sheet->tables.size() - 1);
    }
    if (n == "COUNT") return Value(static_cast<long long>(sheet->tables.size()));
    if (n == "ITEM") return item(args[0]);
    return std::nullopt;
  }
  // A number is a 1-based position; a text is a table name compared without regard to ASCII case.
  Value item(const Value& key) {
    for (size_t i = 0; i < sheet->tables.size(); ++i)
      if ((key.isNumber() && static_cast<size_t>(key.integer()) == i + 1) ||
          (key.isText() && plat::asciiUpper(key.str()) == plat::asciiUpper(sheet->tables[i].name)))
        return listObject(sheet, i);
    return automationFailure("ListObjects", "Tabela inexistente"_cp);
  }
};

// --- range members ---------------------------------------------------------------------

std::optional<Value> Range::call(const std::string& n, Args& args) {
  if (n == "VALUE" || n == "VALUE2") return value();
  if (n == "TEXT") return Value(text());
  if (n == "FORMULA" || n == "FORMULALOCAL") {
    const Cell* c = sheet->cell(a.row1, a.col1);
    const CellExtra* x = c ? sheet->extraOf(*c) : nullptr;
    if (x && !x->formula.empty()) return Value(x->formula);
    // Without a formula, the value's display text is used with no number format, and "" when the
    // cell does not exist.
    return c ? Value(displayText(c->value, "")) : Value("");
  }
  if (n == "ADDCOMMENT") {
    // Adding a comment creates the top-left cell when it is missing.
    sheet->extraOf(sheet->cellAt(a.row1, a.col1)).comment = args[0].string();
    return Value();
  }
  if (n == "CLEARCONTENTS") {
    // Only existing cells are cleared, of value and formula; their formats stay.
    forEachCell(*sheet, a, false, [&](Cell& c, int, int) {
      c.value = Value();
      if (c.extra) sheet->extraOf(c).formula.clear();
    });
    return Value();
  }
  if (n == "NUMBERFORMAT") {
    const Cell* c = sheet->cell(a.row1, a.col1);
    std::string f = c ? wb->formats[c->format].numberFormat : "";
    // An empty format is reported as "General", matching the write, which stores "General" as
    // empty.
    return Value(f.empty() ? std::string("General") : f);
  }
  if (n == "FONT" || n == "INTERIOR") {
    auto f = std::make_shared<FontFill>();
    f->range = std::make_shared<Range>(*this);
    f->fill = n == "INTERIOR";
    return dispatchObject(n, f);
  }
  if (n == "BORDERS") {
    auto b = std::make_shared<BorderObj>();
    b->range = std::make_shared<Range>(*this);
    // Without an argument, the index is 0, which is outside 5 to 12 and so raises the failure.
    b->index = args.has(0) ? static_cast<int>(args[0].integer()) : 0;
    if (b->index < 5 || b->index > 12) return automationFailure("Borders", "Borda inválida"_cp);
    return dispatchObject("BORDER", b);
  }
  if (n == "ENTIRECOLUMN") {
    Area x = a;
    x.row1 = 1;
    x.row2 = kMaxRows;
    x.wholeColumns = true;
    return sub(x);
  }
  if (n == "ENTIREROW") {
    Area x = a;
    x.col1 = 1;
    x.col2 = kMaxColumns;
    x.wholeRows = true;
    return sub(x);
  }
  if (n == "AUTOFIT") {
    // A whole-row range fits row heights; any other range fits column widths.
    autoFit(!a.wholeRows);
    return Value::logical(true);
  }
  if (n == "COLUMNWIDTH") {
    auto it = sheet->columnWidths.find(a.col1);
    // Columns without a stored width report 8.43 and rows without a stored height report 15.
    return Value::number(it == sheet->columnWidths.end() ? 8.43 : it->second, 2);
  }
  if (n == "ROWHEIGHT") {
    auto it = sheet->rowHeights.find(a.row1);
    return Value::number(it == sheet->rowHeights.end() ? 15.0 : it->second, 2);
  }
  if (n == "COLUMNS" || n == "ROWS") {
    CountBy b = n == "COLUMNS" ? CountBy::Columns : CountBy::Rows;
    // Without an argument, the range is returned counting by columns or rows, so .Columns.Count on
    // B2:D4 gives 3. With k, it is the k-th column or row of the area, so Columns(2) on B2:D4
    // gives C2:C4.
    if (!args.has(0)) return sub(a, b);
    long long k = args[0].integer();
    Area x = a;
    if (b == CountBy::Columns) x.col1 = x.col2 = a.col1 + static_cast<int>(k) - 1;
    else x.row1 = x.row2 = a.row1 + static_cast<int>(k) - 1;
    return sub(x);
  }
  if (n == "COUNT") return Value(count());
  if (n == "ROW") return Value(a.row1);
  if (n == "COLUMN") return Value(a.col1);
  if (n == "END") return end(static_cast<int>(args[0].integer()));
  if (n == "SELECT" || n == "ACTIVATE") return Value::logical(true);
  if (n == "ADDRESS")
    return Value(XLSRANGE(Value(a.col1), Value(a.row1), Value(a.col2), Value(a.row2), true).substr(0) );
  if (n == "CELLS") {
    Area x = a;
    // Cells are relative to the area's top-left cell, so Cells(2, 3) on B2 gives D3. The result is
    // checked against the sheet's limits.
    x.row1 = x.row2 = a.row1 + static_cast<int>(args[0].integer()) - 1;
    x.col1 = x.col2 = a.col1 + static_cast<int>(args[1].integer()) - 1;
    x.wholeColumns = x.wholeRows = false;
    if (x.row1 < 1 || x.row1 > kMaxRows || x.col1 < 1 || x.col1 > kMaxColumns)
      return automationFailure("Cells", "Célula fora da planilha"_cp);
    return sub(x);
  }
  if (n == "WORKSHEET" || n == "PARENT") return sheetObject(app, wb, sheet);
  return std::nullopt;
}

bool Range::set(const std::string& n, const Value& v) {
  // Formula and value writes share one path. Text starting with '=' is stored as a formula by
  // putCellValue.
  if (n == "VALUE" || n == "VALUE2" || n == "FORMULA" || n == "FORMULALOCAL") {
    setValue(v);
    return true;
  }
  if (n == "NUMBERFORMAT" || n == "NUMBERFORMATLOCAL") {
    std::string f = v.string();
    changeFormat([&](Format& x) { x.numberFormat = f == "General" ? "" : f; });
    return true;
  }
  if (n == "COLUMNWIDTH") {
    double w = std::clamp(v.num(), 0.0, 255.0);
    // A whole-row range sets every column up to kMaxColumns; other ranges are capped at 16,384
    // columns.
    for (int c = a.col1; c <= std::min(a.col2, kMaxColumns) && c - a.col1 < 16384; ++c) sheet->columnWidths[c] = w;
    return true;
  }
  if (n == "ROWHEIGHT") {
    double h = std::clamp(v.num(), 0.0, 409.0);
    // A whole-column range stops at the used range's last row, or at its own first row if that is
    // later.
    int last = a.wholeColumns ? std::max(sheet->used().row2, a.row1) : a.row2;
    for (int r = a.row1; r <= last && r - a.row1 < kMaxRows; ++r) sheet->rowHeights[r] = h;
    return true;
  }
  // Accepted with no effect, so scripts that set these do not fail.
  return n == "WRAPTEXT" || n == "HORIZONTALALIGNMENT" || n == "VERTICALALIGNMENT";
}

Value rangeObject(std::shared_ptr<AppState> app, std::shared_ptr<Workbook> wb, std::shared_ptr<Sheet> sheet, Area a,
                  CountBy by) {
  auto r = std::make_shared<Range>();
  r->app = std::move(app);
  r->wb = std::move(wb);
  r->sheet = std::move(sheet);
  r->a = a;
  r->by = by;
  return dispatchObject("RANGE", r);
}

// --- worksheets ----------------------------------------------------------------------------

// A pasted text: lines split at CR LF (or LF), cells at tabs; a cell that
// reads as a number with a decimal comma becomes that number; double quotes
// around a cell hold its line feeds.
std::vector<std::vector<std::string>> splitPasted(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A quote opens a quoted part only at the start of a cell, and inside one any quote closes it.
    // Quote characters are never kept.
    if (c == '"' && (cell.empty() || quoted)) {
      quoted = !quoted;
      continue;
    }
    if (!quoted && c == '\t') {
      rows.back().push_back(cell);
      cell.clear();
    } else if (!quoted && (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))) {
      if (c == '\r') ++i;
      rows.back().push_back(cell);
      cell.clear();
      rows.emplace_back();
    } else {
      cell += c;
    }
  }
  // The last cell is added when it has text or its row already has cells. A trailing empty row
  // from a final line end is dropped, so "a\tb\r\nc\r\n" gives [[a, b], [c]].
  if (!cell.empty() || !rows.back().empty()) rows.back().push_back(cell);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Surrounding spaces are trimmed, and a blank cell gives nil, which paste skips. Dots are dropped
// and a comma becomes the decimal point, so "1.234,5" becomes 1234.5. A text with a leading zero,
// such as "007", stays text unless it is "0" or starts "0,".
Value pastedValue(const std::string& s) {
  std::string t = s;
  size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
  if (b == std::string::npos) return Value();
  t = t.substr(b, e - b + 1);
  std::string plain;
  for (char c : t) {
    if (c == '.') continue;
    plain += c == ',' ? '.' : c;
  }
  char* end = nullptr;
  double d = std::strtod(plain.c_str(), &end);
  bool numeric = !plain.empty() && end == plain.c_str() + plain.size() && std::isfinite(d) &&
                 plain.find_first_not_of("-0123456789.") == std::string::npos && (t[0] != '0' || t.size() == 1 || t[1] == ',');
  if (numeric) return Value::number(d, 2);
  return Value(s);
}

struct Worksheet : Dispatch {
  std::shared_ptr<AppState> app;
  std::shared_ptr<Workbook> wb;
  std::shared_ptr<Sheet> sheet;

  Value range(Area a, CountBy by = CountBy::Cells) { return rangeObject(app, wb, sheet, a, by); }
  Value wholeSheet(CountBy by = CountBy::Cells) {
    Area a{1, 1, kMaxRows, kMaxColumns, true, true};
    return range(a, by);
  }

  std::optional<Value> call(const std::string& n, Args& args) override {
    if (n == "CELLS") {
      if (!args.has(0)) return wholeSheet();
      // The column may be given as letters, such as Cells(3, "C").
      long long r = args[0].integer(), c = args[1].isText() ? columnNumber(args[1].str()) : args[1].integer();
      if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns)
        return automationFailure("Cells", "Célula fora da planilha"_cp);
      return range(Area{static_cast<int>(r), static_cast<int>(c), static_cast<int>(r), static_cast<int>(c)});
    }
    if (n == "RANGE") {
      // With two arguments, the result is the smallest area covering both. A single non-text
      // argument leaves the text empty, which fails to parse.
      std::string text = args[0].isText() ? args[0].string() : "";
      if (args.has(1)) {
        Area a1, a2;
        if (!areaOf(args[0], a1) || !areaOf(args[1], a2)) return automationFailure("Range", "Faixa inválida"_cp);
        return range(Area{std::min(a1.row1, a2.row1), std::min(a1.col1, a2.col1), std::max(a1.row2, a2.row2),
                          std::max(a1.col2, a2.col2)});
      }
      Area a;
      if (!parseArea(text, a)) return automationFailure("Range", std::string("Faixa inválida: "_cp) + text);
      return range(a);
    }
    if (n == "COLUMNS" || n == "ROWS") {
      bool cols = n == "COLUMNS";
      if (!args.has(0)) return wholeSheet(cols ? CountBy::Columns : CountBy::Rows);
      Area a;
      if (args[0].isNumber()) {
        int k = static_cast<int>(args[0].integer());
        if (k < 1 || k > (cols ? kMaxColumns : kMaxRows)) return automationFailure(n, "Fora da planilha");
        // A number selects that single whole column or row.
        a = cols ? Area{1, k, kMaxRows, k, true, false} : Area{k, 1, k, kMaxColumns, false, true};
      } else {
        std::string t = args[0].string();
        // A single name such as "B" is doubled to "B:B" so parseArea accepts it.
        if (t.find(':') == std::string::npos) t += ":" + t;
        if (!parseArea(t, a) || (cols && !a.wholeColumns) || (!cols && !a.wholeRows))
          return automationFailure(n, std::string("Faixa inválida: "_cp) + t);
      }
      return range(a);
    }
    if (n == "USEDRANGE") {
      Sheet::Bounds b = sheet->used();
      // An empty sheet's used range is A1.
      if (!b.row1) return range(Area{1, 1, 1, 1});
      return range(Area{b.row1, b.col1, b.row2, b.col2});
    }
    if (n == "NAME") return Value(sheet->name);
    if (n == "SELECT" || n == "ACTIVATE") {
      for (size_t i = 0; i < wb->sheets.size(); ++i)
        if (wb->sheets[i] == sheet) wb->active = i;
      return Value::logical(true);
    }
    if (n == "PASTE") return paste();
    if (n == "SORT") {
      // Created on first use and kept in AppState, so fields and range set earlier are still there
      // on the next Sort call.
      auto& s = app->sorts[sheet.get()];
      if (!s) {
        s = std::make_shared<SortObj>();
        s->wb = wb;
        s->sheet = sheet;
      }
      return dispatchObject("SORT", s);
    }
    if (n == "LISTOBJECTS") {
      auto l = std::make_shared<ListObjects>();
      l->sheet = sheet;
      // LISTOBJECTS(key) returns the named or numbered table directly.
      if (args.has(0)) return l->item(args[0]);
      return dispatchObject("LISTOBJECTS", l);
    }
    if (n == "PARENT") return bookObject(app, wb);
    if (n == "INDEX") {
      // A 1-based position; a sheet no longer in its workbook falls through as an unknown member.
      for (size_t i = 0; i < wb->sheets.size(); ++i)
        if (wb->sheets[i] == sheet) return Value(static_cast<long long>(i + 1));
    }
    return std::nullopt;
  }

  bool set(const std::string& n, const Value& v) override {
    if (n == "NAME") {
      sheet->name = v.string();
      return true;
    }
    return n == "VISIBLE";
  }

  // The clipboard's text from cell A1 on.
  Value paste() {
    // The clipboard text is converted with oemToAnsi before it is split. A read failure raises
    // with the platform's message.
    plat::ClipboardResult clip = plat::clipboardText();
    if (!clip.ok) return automationFailure("Paste", clip.message);
    std::string text = values::oemToAnsi(clip.text);
    auto rows = splitPasted(text);
    // Cells are written from A1, values only. Blank cells are skipped, so existing cells under
    // them keep their values.
    for (size_t r = 0; r < rows.size() && r < static_cast<size_t>(kMaxRows); ++r)
      for (size_t c = 0; c < rows[r].size() && c < static_cast<size_t>(kMaxColumns); ++c) {
        Value v = pastedValue(rows[r][c]);
        if (!v.isNil()) sheet->cellAt(static_cast<int>(r + 1), static_cast<int>(c + 1)).value = v;
      }
    return Value::logical(true);
  }
};

Value sheetObject(std::shared_ptr<AppState> app, std::shared_ptr<Workbook> wb, std::shared_ptr<Sheet> sheet) {
  auto w = std::make_shared<Worksheet>();
  w->app = std::move(app);
  w->wb = std::move(wb);
  w->sheet = std::move(sheet);
  return dispatchObject("WORKSHEET", w);
}

// --- workbooks -------------------------------------------------------------------------------

std::string extensionOf(const std::string& path) {
  // The extension counts only after the last slash and is returned upper-case with its dot, for
  // example ".XLS".
  size_t dot = path.find_last_of('.'), slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return plat::asciiUpper(path.substr(dot));
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes a scratch folder and everything in it (LibreOffice's profile).
void removeTree(const std::string& folder, int depth = 0) {
  // Recursion stops after 32 levels of folders.
  if (depth > 32) return;
  for (const plat::DirEntry& e : plat::listDir(folder)) {
    if (e.name == "." || e.name == "..") continue;
    std::string p = folder + "/" + e.name;
    if (e.info.isDir) removeTree(p, depth + 1);
    else plat::removeFile(p);
  }
  plat::removeDir(folder);
}

// The converted file, made in the temporary folder (often another file
// system), copied beside the target and renamed over it: the target is
// replaced whole or not at all.
int placeConverted(const std::string& converted, const std::string& path) {
  // The copy goes beside the target under a temporary name. If the rename did not happen, the copy
  // is removed, so no temporary file is left. The caller treats any other result than the success
  // code as failure.
  std::string temp = path + ".~gravando";
  bool renamed = false;
  int e = plat::copyFile(converted, temp, false);
  if (e == plat::kOk) e = plat::renameDurably(temp, path, &renamed);
  if (!renamed) plat::removeFile(temp);
  return e;
}

// The 97-2003 format: the workbook written as .xlsx beside the target and
// converted by LibreOffice when installed.
std::string saveAsXls(const Workbook& wb, const std::string& path) {
  // Returns an empty string on success or a message otherwise. It looks for soffice first, then
  // libreoffice.
  std::string soffice = plat::findProgram("soffice");
  if (soffice.empty()) soffice = plat::findProgram("libreoffice");
  if (soffice.empty())
    return std::string("Formato Excel 97-2003 (.xls) indisponível: instale o LibreOffice (libreoffice-calc)"_cp);
  // The folder name joins the process id and a monotonic clock, so concurrent saves do not share a
  // folder.
  std::string folder = plat::tempDir() + "/korxls" + std::to_string(plat::processId()) + "_" +
                       std::to_string(plat::monotonicMillis());
  plat::makeDirs(folder + "/perfil");
  std::string source = folder + "/planilha.xlsx";
  std::string failed = writeXlsx(wb, source);
  if (failed.empty()) {
    // LibreOffice gets a profile inside the scratch folder and a 180,000 ms timeout.
    auto out = plat::programOutput(soffice, {"-env:UserInstallation=file://" + folder + "/perfil", "--headless",
                                             "--convert-to", "xls", "--outdir", folder, source},
                                   180000);
    std::string converted = folder + "/planilha.xls";
    if (!out || !plat::fileExists(converted)) failed = std::string("O LibreOffice não converteu a planilha para .xls"_cp);
    else if (int e = placeConverted(converted, path)) failed = "Erro " + std::to_string(e) + " gravando " + path;
  }
  // The scratch folder is removed whether the conversion worked or not.
  removeTree(folder);
  return failed;
}

struct Book : Dispatch {
  std::shared_ptr<AppState> app;
  std::shared_ptr<Workbook> wb;

  Value sheets(Args& args);
  std::optional<Value> call(const std::string& n, Args& args) override {
    // A stale active index falls back to the last sheet.
    if (n == "ACTIVESHEET") return sheetObject(app, wb, wb->sheets[std::min(wb->active, wb->sheets.size() - 1)]);
    if (n == "SHEETS" || n == "WORKSHEETS") return sheets(args);
    if (n == "NAME") return Value(wb->name);
    if (n == "FULLNAME") return Value(wb->path.empty() ? wb->name : wb->path);
    if (n == "PATH") {
      size_t slash = wb->path.find_last_of("/\\");
      return Value(slash == std::string::npos ? std::string() : wb->path.substr(0, slash));
    }
    if (n == "PARENT" || n == "APPLICATION") return makeApplicationFor(app);
    // A non-numeric second argument uses format 51.
    if (n == "SAVEAS") return saveAs(args[0].string(), args[1].isNumber() ? static_cast<int>(args[1].integer()) : 51);
    // A workbook never saved is written as its name plus ".xlsx", resolved against the current
    // directory.
    if (n == "SAVE") return wb->path.empty() ? saveAs(wb->name + ".xlsx", 51) : saveAs(wb->path, 51);
    if (n == "CLOSE") {
      // Close(true) saves only a workbook that already has a path. The active index is then kept
      // within the shorter list.
      if (args[0].log() && !wb->path.empty()) saveAs(wb->path, 51);
      auto& books = app->books;
      books.erase(std::remove(books.begin(), books.end(), wb), books.end());
      if (app->active >= books.size()) app->active = books.empty() ? 0 : books.size() - 1;
      return Value::logical(true);
    }
    if (n == "ACTIVATE") {
      for (size_t i = 0; i < app->books.size(); ++i)
        if (app->books[i] == wb) app->active = i;
      return Value::logical(true);
    }
    return std::nullopt;
  }

  // Format 56 or a ".XLS" extension goes through LibreOffice conversion; everything else is
  // written as .xlsx directly. Path and name change only after a successful write.
  Value saveAs(const std::string& path, int format) {
    std::string full = plat::absolutePath(path);
    bool old = format == 56 || extensionOf(full) == ".XLS";
    std::string failed = old ? saveAsXls(*wb, full) : writeXlsx(*wb, full);
    if (!failed.empty()) return automationFailure("SaveAs", failed);
    wb->path = full;
    wb->name = baseName(full);
    return Value::logical(true);
  }
  static Value makeApplicationFor(std::shared_ptr<AppState> app);
};

struct SheetsColl : Dispatch {
  std::shared_ptr<AppState> app;
  std::shared_ptr<Workbook> wb;
  std::optional<Value> call(const std::string& n, Args& args) override {
    if (n == "COUNT") return Value(static_cast<long long>(wb->sheets.size()));
    if (n == "ITEM") return item(args[0]);
    if (n == "ADD") {
      // The new sheet is named by count, so a book with one sheet adds "Plan2". It becomes the
      // workbook's active sheet.
      auto s = wb->addSheet("Plan" + std::to_string(wb->sheets.size() + 1));
      wb->active = wb->sheets.size() - 1;
      return sheetObject(app, wb, s);
    }
    return std::nullopt;
  }
  // A number is a 1-based position; a text is a sheet name compared without regard to ASCII case.
  Value item(const Value& key) {
    for (size_t i = 0; i < wb->sheets.size(); ++i)
      if ((key.isNumber() && static_cast<size_t>(key.integer()) == i + 1) ||
          (key.isText() && plat::asciiUpper(key.str()) == plat::asciiUpper(wb->sheets[i]->name)))
        return sheetObject(app, wb, wb->sheets[i]);
    return automationFailure("Sheets", "Planilha inexistente: " + std::string(key.isText() ? key.str() : ""));
  }
};

Value Book::sheets(Args& args) {
  auto c = std::make_shared<SheetsColl>();
  c->app = app;
  c->wb = wb;
  if (args.has(0)) return c->item(args[0]);
  return dispatchObject("SHEETS", c);
}

Value bookObject(std::shared_ptr<AppState> app, std::shared_ptr<Workbook> wb) {
  auto b = std::make_shared<Book>();
  b->app = std::move(app);
  b->wb = std::move(wb);
  return dispatchObject("WORKBOOK", b);
}

struct Books : Dispatch {
  std::shared_ptr<AppState> app;
  std::optional<Value> call(const std::string& n, Args& args) override {
    if (n == "ADD") {
      auto wb = std::make_shared<Workbook>();
      // Names come from the application's counter: Pasta1, Pasta2 and so on.
      wb->name = "Pasta" + std::to_string(++app->created);
      wb->addSheet("Plan1");
      app->books.push_back(wb);
      app->active = app->books.size() - 1;
      return bookObject(app, wb);
    }
    if (n == "OPEN") {
      std::string path = plat::absolutePath(args[0].string());
      ReadResult r = readWorkbookFile(path);
      // An unreadable file raises with the reader's error and the full path.
      if (!r.workbook) return automationFailure("Open", r.error + " (" + path + ")");
      r.workbook->path = path;
      r.workbook->name = baseName(path);
      app->books.push_back(r.workbook);
      app->active = app->books.size() - 1;
      return bookObject(app, r.workbook);
    }
    if (n == "COUNT") return Value(static_cast<long long>(app->books.size()));
    if (n == "ITEM") {
      long long i = args[0].integer();
      // Workbooks are numbered from 1.
      if (i < 1 || static_cast<size_t>(i) > app->books.size()) return automationFailure("Item", "Pasta inexistente");
      return bookObject(app, app->books[static_cast<size_t>(i - 1)]);
    }
    if (n == "CLOSE") {
      // The active index is left as is; activeBook returns nullptr while the list is empty.
      app->books.clear();
      return Value();
    }
    return std::nullopt;
  }
};

// --- the application ---------------------------------------------------------------------------

struct App : Dispatch {
  std::shared_ptr<AppState> state;

  Value activeSheet() {
    auto wb = state->activeBook();
    if (!wb) return automationFailure("ActiveSheet", "Nenhuma pasta de trabalho aberta");
    // Raises when no workbook is open; otherwise uses the active book's active sheet, clamped.
    return sheetObject(state, wb, wb->sheets[std::min(wb->active, wb->sheets.size() - 1)]);
  }

  std::optional<Value> call(const std::string& n, Args& args) override {
    if (n == "WORKBOOKS") {
      auto b = std::make_shared<Books>();
      b->app = state;
      return dispatchObject("WORKBOOKS", b);
    }
    if (n == "ACTIVEWORKBOOK") {
      auto wb = state->activeBook();
      return wb ? bookObject(state, wb) : Value();
    }
    if (n == "ACTIVESHEET") return activeSheet();
    if (n == "SHEETS" || n == "WORKSHEETS") {
      auto wb = state->activeBook();
      if (!wb) return automationFailure(n, "Nenhuma pasta de trabalho aberta");
      // A temporary Book is used only for its sheets() lookup.
      Book b;
      b.app = state;
      b.wb = wb;
      return b.sheets(args);
    }
    // These members go to the active sheet with the same arguments, so App.Range("A1") equals
    // ActiveSheet.Range("A1").
    if (n == "CELLS" || n == "RANGE" || n == "COLUMNS" || n == "ROWS") return autoGet(activeSheet(), n, args.raw());
    if (n == "VISIBLE") return Value::logical(state->visible);
    if (n == "DISPLAYALERTS") return Value::logical(state->displayAlerts);
    if (n == "VERSION") return Value("16.0");
    if (n == "NAME") return Value("Microsoft Excel");
    if (n == "PATH") return Value("");
    // Only index 1 is answered from the environment; any other index gives 0.
    if (n == "INTERNATIONAL") return Value(args[0].integer() == 1 ? applicationCountry() : 0);
    if (n == "QUIT") {
      // Quit drops every workbook and the sort objects kept for their sheets.
      state->books.clear();
      state->sorts.clear();
      return Value();
    }
    return std::nullopt;
  }

  bool set(const std::string& n, const Value& v) override {
    if (n == "VISIBLE") {
      // The workbook is shown only when visibility changes from false to true, not on repeated
      // writes.
      bool show = v.log() && !state->visible;
      state->visible = v.log();
      if (show) showActive();
      return true;
    }
    if (n == "DISPLAYALERTS") {
      state->displayAlerts = v.log();
      return true;
    }
    return n == "SCREENUPDATING" || n == "USERCONTROL" || n == "WINDOWSTATE";
  }

  // Making the application visible on Linux: the active workbook is saved
  // in the temporary folder and handed to the desktop's spreadsheet program.
  void showActive() {
    auto wb = state->activeBook();
    if (!wb) return;
    // The file in the temporary folder is named after the workbook and is handed to the desktop
    // only if writing it succeeded.
    std::string file = plat::tempDir() + "/" + wb->name + ".xlsx";
    if (writeXlsx(*wb, file).empty()) plat::shellExecute(file, "open", "", 1);
  }
};

Value Book::makeApplicationFor(std::shared_ptr<AppState> app) {
  auto a = std::make_shared<App>();
  a->state = std::move(app);
  return dispatchObject("APPLICATION", a);
}

}  // namespace

// Text starting with '=' becomes the cell's formula with a nil value. Any other value clears a
// stored formula. A date in a cell with format index 0 gets the dd/mm/yyyy format.
void putCellValue(Sheet& sheet, Workbook& wb, int row, int col, const Value& v) {
  Cell& c = sheet.cellAt(row, col);
  if (v.isText() && !v.str().empty() && v.str()[0] == '=') {
    sheet.extraOf(c).formula = v.string();
    c.value = Value();
    return;
  }
  if (c.extra) sheet.extraOf(c).formula.clear();
  c.value = v.isText() ? Value(v.str()) : v.deref();
  if (v.isDate() && !c.format) {
    Format f;
    f.numberFormat = "dd/mm/yyyy";
    c.format = wb.formatIndex(f);
  }
}

int applicationCountry() {
  // The first non-empty of LC_ALL, LC_MESSAGES and LANG decides: a "pt" prefix, as in
  // LANG=pt_BR.UTF-8, gives 55 and anything else gives 1. With none set, the result is 1.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto v = plat::getEnv(name);
    if (v && !v->empty()) return v->compare(0, 2, "pt") == 0 ? 55 : 1;
  }
  return 1;
}

// Each call creates a new state, so two applications share no workbooks.
Value makeSpreadsheetApplication() { return Book::makeApplicationFor(std::make_shared<AppState>()); }

// Only workbook and worksheet objects give a workbook; any other value gives nullptr.
std::shared_ptr<Workbook> workbookOf(const Value& object) {
  auto d = dispatchOf(object);
  if (auto b = std::dynamic_pointer_cast<Book>(d)) return b->wb;
  if (auto s = std::dynamic_pointer_cast<Worksheet>(d)) return s->wb;
  return nullptr;
}

// Worksheet and range objects give their sheet; any other value gives nullptr.
std::shared_ptr<Sheet> sheetOf(const Value& object) {
  auto d = dispatchOf(object);
  if (auto s = std::dynamic_pointer_cast<Worksheet>(d)) return s->sheet;
  if (auto r = std::dynamic_pointer_cast<Range>(d)) return r->sheet;
  return nullptr;
}

}  // namespace kor::office
