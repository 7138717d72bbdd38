// The browse grid's run loop (runBrowse in browse.h): notifications to the
// key handler, its answers, keys, the mouse and key bindings.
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

void resetBrowses() { running().clear(); }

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
    int k = inkey(Wait::forever(), mask);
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
