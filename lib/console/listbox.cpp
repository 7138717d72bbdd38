// The scrolling list chooser and its routines by name.
#include "console/listbox.h"

#include <algorithm>

#include "console/screen.h"
#include "console/textwrap.h"
#include "expr/expr.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

namespace {

// The stack of choosers now running, innermost last. run pushes an empty entry and pops it on
// every exit path, and draw fills the top entry, so runningList describes the innermost chooser to
// a handler that opens another one.
std::vector<ListState>& running() {
  static std::vector<ListState> stack;
  return stack;
}

// Keeps the spec by reference, so the ListSpec must outlive run. Items are numbered from 1; cur_
// is the current item and first_ is the item shown on the window's top row.
class Chooser {
 public:
  explicit Chooser(const ListSpec& s) : s_(s), n_(static_cast<int>(s.items.size())), items_(s.items) {
    // The height is at least 1 so the paging steps always move; top 5 and bottom 10 give 6 rows. A
    // width of 0 draws empty rows.
    height_ = std::max(1, s.bottom - s.top + 1);
    width_ = std::max(0, s.right - s.left + 1);
  }

  int run() {
    running().push_back(ListState{});
    struct Pop {
      ~Pop() { running().pop_back(); }
    } pop;
    ScreenStateGuard state;
    setCursor(kCursorNone);
    // With no selectable item the list is drawn once and the handler, if any, hears kListNoItem
    // with current 0. Its answer is ignored and 0 is given.
    if (firstSelectable() == 0) {
      draw();
      if (s_.handler) s_.handler(kListNoItem, 0, 0);
      return 0;
    }
    cur_ = std::clamp(s_.initial, 1, n_);
    // An initial item that cannot be chosen is replaced by the next selectable item below it, else
    // by the nearest one above.
    if (!selectable(cur_)) cur_ = nextSelectable(cur_, +1) ? nextSelectable(cur_, +1) : nextSelectable(cur_, -1);
    // Puts the current item on the requested row but never starts the window past the last full
    // page. For example, 20 items, height 5, cur_ 18 and row 0 give 18, clamped to 16, so items
    // 16-20 fill the window.
    first_ = std::clamp(cur_ - std::clamp(s_.initialRow, 0, height_ - 1), 1, std::max(1, n_ - height_ + 1));
    if (cur_ < first_) first_ = cur_;
    for (;;) {
      draw();
      // Left clicks and wheel turns are reported as well as the events of the current mask.
      int k = waitKey(Wait::forever(), eventMask() | kEvLeftDown | kEvWheel);
      if (k == key::Close) return 0;
      bool moved = false;
      // mode stays -1 unless the key must be reported to the handler; moved records a change of
      // the current item.
      int mode = -1;
      switch (k) {
        case key::Up:
        case key::WheelForward:
          if (int p = nextSelectable(cur_, -1)) moveTo(p), moved = true;
          else mode = kListHitTop;
          break;
        case key::Down:
        case key::WheelBackward:
          if (int p = nextSelectable(cur_, +1)) moveTo(p), moved = true;
          else mode = kListHitBottom;
          break;
        case key::PgUp:
          if (nextSelectable(cur_, -1) == 0) {
            mode = kListHitTop;
          } else {
            // Scrolls a page up, then takes the selectable item nearest a page above, searching
            // downward first; moveTo scrolls further if that item is still above the window.
            first_ = std::max(1, first_ - height_);
            moveTo(selectableNear(std::max(1, cur_ - height_), +1));
            moved = true;
          }
          break;
        case key::PgDn:
          if (nextSelectable(cur_, +1) == 0) {
            mode = kListHitBottom;
          } else {
            first_ = std::min(std::max(1, n_ - height_ + 1), first_ + height_);
            moveTo(selectableNear(std::min(n_, cur_ + height_), -1));
            moved = true;
          }
          break;
        case key::Home:
        case key::CtrlPgUp:
          moveTo(firstSelectable()), moved = true;
          break;
        case key::End:
        case key::CtrlPgDn:
          moveTo(lastSelectable()), moved = true;
          break;
        case key::CtrlHome:
          // Ctrl+Home and Ctrl+End pick the first or last selectable item inside the window,
          // searching outside it when none is there.
          moveTo(selectableNear(first_, +1)), moved = true;
          break;
        case key::CtrlEnd:
          moveTo(selectableNear(std::min(n_, first_ + height_ - 1), -1)), moved = true;
          break;
        case key::LeftDown:
        case key::LeftDouble: {
          int r = mouseRow(), c = mouseCol();
          // Maps the clicked row to an item. Clicks outside the window or below the last item
          // leave the current item as it is.
          int item = first_ + (r - s_.top);
          bool inside = r >= s_.top && r <= s_.bottom && c >= s_.left && c <= s_.right && item <= n_;
          if (inside && selectable(item)) moveTo(item);
          // Without a handler, a click on a selectable item chooses it at once. With a handler,
          // every click is a key exception, after the clicked item has been made current.
          if (!s_.handler) {
            if (inside && selectable(item)) return cur_;
            break;
          }
          mode = kListException;
          break;
        }
        default:
          // With a handler every other key, Enter and Esc included, goes to it. The handler reads
          // lastKey to know which key it was.
          if (s_.handler) {
            mode = kListException;
          } else if (k == key::Enter) {
            return cur_;
          } else if (k == key::Esc || k == key::Left || k == key::Right) {
            return 0;
          } else if (k >= 32 && k <= 255) {
            gotoLetter(k);
          }
          break;
      }
      // Idle is reported only after a movement with no key queued, so a held key does not call the
      // handler for each step.
      if (mode < 0 && moved && s_.handler && nextKey() == 0) mode = kListIdle;
      if (mode < 0 || !s_.handler) continue;
      // Redrawn before the call so the screen matches cur_ while the handler runs.
      draw();
      int action = s_.handler(mode, cur_, cur_ - first_);
      switch (action) {
        case kListAbort: return 0;
        case kListSelect:
          if (selectable(cur_)) return cur_;
          break;
        case kListGoto:
          // Rereads the texts first, so the letter search sees any text the handler changed
          // through source.
          refreshItems();
          gotoLetter(lastKey());
          break;
        default: break;
      }
    }
  }

 private:
  bool selectable(int i) const {
    if (i < 1 || i > n_) return false;
    size_t k = static_cast<size_t>(i - 1);
    // Items past the end of the selectable vector can be chosen; numbers outside 1..n_ never can.
    return k >= s_.selectable.size() || s_.selectable[k];
  }
  // Searches strictly past from; 0 means none, which callers test as false. Starting from 0 or
  // n_+1 lets item 1 and item n_ be checked.
  int nextSelectable(int from, int step) const {
    for (int i = from + step; i >= 1 && i <= n_; i += step)
      if (selectable(i)) return i;
    return 0;
  }
  int firstSelectable() const { return nextSelectable(0, +1); }
  int lastSelectable() const { return nextSelectable(n_ + 1, -1); }
  // The selectable item at i or the nearest one in the direction, else the other way.
  int selectableNear(int i, int step) const {
    if (selectable(i)) return i;
    if (int p = nextSelectable(i, step)) return p;
    return nextSelectable(i, -step);
  }
  void moveTo(int i) {
    // 0 (no selectable item found) is ignored. Otherwise the window scrolls just far enough to
    // show the item.
    if (i < 1) return;
    cur_ = i;
    if (cur_ < first_) first_ = cur_;
    if (cur_ > first_ + height_ - 1) first_ = cur_ - height_ + 1;
  }
  // The next item after the current one (wrapping) whose text begins with
  // the key's character, ignoring case.
  void gotoLetter(int k) {
    unsigned char want = upperKey(k);
    if (want == 0) return;
    for (int step = 1; step <= n_; ++step) {
      // Starts after the current item and wraps; with 5 items and cur_ 4 it checks 5, 1, 2, 3, 4.
      int i = (cur_ - 1 + step) % n_ + 1;
      std::string_view t = ltrim(items_[static_cast<size_t>(i - 1)]);
      if (!t.empty() && upperByte(static_cast<unsigned char>(t[0])) == want && selectable(i)) {
        moveTo(i);
        return;
      }
    }
  }
  void refreshItems() {
    // Only an array source is read, at most n_ entries. A non-text entry shows as empty, and the
    // item count never changes.
    if (!s_.source.isArray()) return;
    for (int i = 0; i < n_ && static_cast<size_t>(i) < s_.source.size(); ++i) {
      const Value& v = s_.source.at(static_cast<size_t>(i));
      items_[static_cast<size_t>(i)] = v.isText() ? v.string() : std::string();
    }
  }
  void draw() {
    refreshItems();
    uint8_t normal = colorAttr(kStandard), current = colorAttr(kEnhanced), disabled = colorAttr(kUnselected);
    DispGuard buffered;
    for (int r = 0; r < height_; ++r) {
      int i = first_ + r;
      std::string text;
      uint8_t attr = normal;
      if (i >= 1 && i <= n_) {
        text = items_[static_cast<size_t>(i - 1)].substr(0, static_cast<size_t>(width_));
        // Rows past the last item are drawn blank in the standard colour.
        attr = i == cur_ ? current : selectable(i) ? normal : disabled;
      }
      text.resize(static_cast<size_t>(width_), ' ');
      writeAt(s_.top + r, s_.left, text, attr);
    }
    ListState& st = running().back();
    st = ListState{cur_, first_, n_, s_.top, s_.left, s_.bottom, s_.right};
    // Places the cursor on the current item's row, although it is hidden for the whole run.
    setPos(s_.top + std::max(0, cur_ - first_), s_.left);
  }

  const ListSpec& s_;
  int n_;
  std::vector<std::string> items_;
  int height_ = 1, width_ = 0;
  int cur_ = 1, first_ = 1;
};

}  // namespace

int listChoose(const ListSpec& setup) {
  KOR_ROUTINE("ACHOICE");
  return Chooser(setup).run();
}

ListState runningList() { return running().empty() ? ListState{} : running().back(); }

Value ACHOICE(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& items,
              const Value& selectable, const Value& handler, const Value& initial, const Value& initialRow) {
  ListSpec s;
  s.top = static_cast<int>(top.integer());
  s.left = static_cast<int>(left.integer());
  // A bottom or right that is not a number defaults to the screen's last row or column.
  s.bottom = bottom.isNumber() ? static_cast<int>(bottom.integer()) : maxRow();
  s.right = right.isNumber() ? static_cast<int>(right.integer()) : maxCol();
  for (const Value& v : items.items()) s.items.push_back(v.isText() ? v.string() : std::string());
  s.source = items;
  // A logical applies to every item. In an array, a text is evaluated as an expression and any
  // other non-logical value counts as selectable. Any other type leaves the vector empty, so all
  // items can be chosen.
  if (selectable.isLogical()) {
    s.selectable.assign(s.items.size(), selectable.log());
  } else if (selectable.isArray()) {
    for (const Value& v : selectable.items()) {
      if (v.isText())
        s.selectable.push_back(expr::evalText(v.str()).log());
      else
        s.selectable.push_back(!v.isLogical() || v.log());
    }
  }
  // The callback holds its own copy of the handler Value. An answer that is not a number means
  // continue.
  if (handler.isBlock() || (handler.isText() && !handler.str().empty())) {
    Value h = handler;
    s.handler = [h](int mode, int current, int row) {
      Args a{Value(mode), Value(current), Value(row)};
      Value r = h.isBlock() ? evalBlock(h, a) : rt::callRoutine(h.str(), a);
      return r.isNumber() ? static_cast<int>(r.integer()) : kListContinue;
    };
  }
  s.initial = initial.isNumber() ? static_cast<int>(initial.integer()) : 1;
  s.initialRow = initialRow.isNumber() ? static_cast<int>(initialRow.integer()) : 0;
  return Value(listChoose(s));
}

void resetLists() { running().clear(); }

void declareListRoutines(rt::RoutineTable& t) {
  t.add("ACHOICE",
                      [](Args& a) { return ACHOICE(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); }, rt::kEffects);
}

}  // namespace kor::con
