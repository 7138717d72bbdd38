// The browse grid's run loop (runBrowse in browse.h): notifications to the
// key handler, its answers, keys, the mouse and key bindings.
#include <algorithm>
#include <vector>

#include "console/browse.h"
#include "console/keys.h"
#include "console/screen.h"

namespace kor::con {

namespace {

std::vector<Browse*>& running() {
  static std::vector<Browse*> stack;
  return stack;
}

int64_t& watchMillis() {
  static int64_t every = 0;
  return every;
}

// The next key; with the watch on, the rows shown are read again each time
// the interval passes without one: 0 when another program changed them
// (the grid then settles and notifies idle again).
int keyOrChange(Browse& b, int mask) {
  for (;;) {
    int64_t every = watchMillis();
    int k = inkey(every > 0 ? Wait{every} : Wait::forever(), mask);
    if (k != 0 || every <= 0) return k;
    if (b.refreshChanged()) return 0;
  }
}

// The notification due after the grid settled, -2 when none is.
int pendingMode(Browse& b, int mask) {
  int mode = -2;
  if (b.empty() && !b.onAppendRow())
    mode = kBrowseEmpty;
  else if (b.hitTop())
    mode = kBrowseHitTop;
  else if (b.hitBottom())
    mode = kBrowseHitBottom;
  else if (nextKey(mask) == 0)
    mode = kBrowseIdle;
  b.setHitTop(false);
  b.setHitBottom(false);
  return mode;
}

}  // namespace

Browse* runningBrowse() { return running().empty() ? nullptr : running().back(); }

void resetBrowses() {
  running().clear();
  watchMillis() = 0;
}

void setBrowseWatch(int64_t millis) { watchMillis() = std::max<int64_t>(0, millis); }

int64_t browseWatch() { return watchMillis(); }

void runBrowse(Browse& b, const BrowseHandler& handler) {
  running().push_back(&b);
  struct Pop {
    ~Pop() {
      if (!running().empty()) running().pop_back();
    }
  } pop;
  ScreenStateGuard state;
  setCursor(kCursorNone);
  const int mask = eventMask() | kEvLeftDown | kEvWheel;
  if (handler) {
    int answer = handler(kBrowseStart, b);
    if (answer == kBrowseEnd) {
      b.stabilize();
      return;
    }
    if (answer == kBrowseRedraw) b.refreshAll();
  }
  for (;;) {
    b.stabilize();
    int mode = pendingMode(b, mask);
    if (handler && mode != -2) {
      int answer = handler(mode, b);
      if (answer == kBrowseEnd) break;
      if (answer == kBrowseRedraw) {
        b.refreshAll();
        b.stabilize();
      }
    }
    int k = keyOrChange(b, mask);
    if (k == 0) continue;
    if (!handler) {
      if (k == key::Esc || k == key::Close) break;
      if (!b.applyKey(k) && bindingRunnable(k)) runBinding(k);
      continue;
    }
    int answer = handler(kBrowseKey, b);
    if (k == key::Close || answer == kBrowseEnd) break;
    if (answer == kBrowseRedraw) {
      b.refreshAll();
      continue;
    }
    b.refreshCurrent();
    b.applyKey(k);
    if (bindingRunnable(k)) runBinding(k);
  }
  b.stabilize();
}

}  // namespace kor::con
