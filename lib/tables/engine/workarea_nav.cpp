// Work-area navigation: top, bottom, go to, skip, seek and the record
// loops (for/while scopes, locate).
#include "tables/engine/workarea.h"

#include <cassert>

#include "tables/engine.h"
#include "tables/engine/errors.h"

namespace kor::tables {

// --- navigation -----------------------------------------------------------------------

bool WorkArea::goTop() {
  // Before anything moves, a pending change of the current record is written by flush(), as in
  // every navigation entry below.
  assert(stateOk());
  flush();
  found_ = false;
  uint32_t r = nav().first();
  // An empty natural order under shared use may only mean a stale count: another program may have
  // appended since, so the count is reread and the first record asked for again.
  if (!r && shared() && controlling_ == 0) {
    table_->refreshCount();
    r = nav().first();
  }
  landVisible(r, 1);
  return true;
}

bool WorkArea::goBottom() {
  assert(stateOk());
  flush();
  found_ = false;
  // Under shared use the count is reread first, so that records others appended are reached.
  if (shared()) table_->refreshCount();
  landVisible(nav().last(), -1);
  return true;
}

// With no record to land on (r is 0, or no visible one lies in direction dir), the area stands on
// the phantom record with both flags set: going to the top of an empty table gives eof and bof.
bool WorkArea::landVisible(uint32_t r, int dir) {
  if (r) {
    position(r, shared(), dir);
    if (!visible()) r = stepVisible(r, dir);
  }
  if (!r) {
    toEof();
    bof_ = true;
  }
  return r != 0;
}

bool WorkArea::goTo(uint32_t rec) {
  assert(stateOk());
  flush();
  found_ = false;
  // The count is reread only when rec lies past the cached count; goTo(0) or goTo(count + 5) ends
  // on the phantom record.
  if (rec > cachedCount() && shared()) table_->refreshCount();
  if (rec >= 1 && rec <= cachedCount())
    position(rec, shared(), 1);
  else
    toEof();
  return true;
}

bool WorkArea::refresh() {
  flush();
  if (eof_) {
    if (shared()) table_->refreshCount();
    toEof();
    return true;
  }
  loaded_ = false;
  fresh_ = true;
  changing_ = false;
  return load();
}

void WorkArea::dropReadAhead() {
  if (!closed_ && table_) table_->dropWindow();
}

bool WorkArea::skip(long n) {
  assert(stateOk());
  flush();
  found_ = false;
  if (n == 0) return refresh();
  if (n > 0) {
    // Skipping forward from the end leaves the area where it is.
    if (eof_) return true;
    for (long i = 0; i < n; ++i)
      if (!stepVisible(recNo_, 1)) {
        toEof();
        break;
      }
    return true;
  }
  long steps = -n;
  // From the end, skip(-3) first lands on the last visible record, which uses one step, then steps
  // back twice.
  if (eof_) {
    // The first step back from the end lands on the last visible record.
    if (!landVisible(nav().last(), -1)) return true;
    --steps;
  }
  for (long i = 0; i < steps; ++i)
    if (!stepVisible(recNo_, -1)) {
      // Before the first: stand on the first visible record, flagged.
      goTop();
      bof_ = true;
      break;
    }
  return true;
}

// --- seek ---------------------------------------------------------------------------------------

bool WorkArea::seek(const Value& key, bool soft, bool last) {
  assert(stateOk());
  flush();
  found_ = false;
  if (controlling_ == 0) {
    rt::ErrorRecord e = dbError(rt::kErrNoOrder, kSubNoOrder, path());
    e.canDefault = true;
    raiseOnce(e);
    return false;
  }
  SeekResult r = nav().seek(key, soft, last);
  if (!r.rec) {
    toEof();
    return false;
  }
  position(r.rec, shared(), 1);
  // A key found on a record the filter hides does not count as found; the area moves to the next
  // visible record.
  if (!visible()) {
    r.found = false;
    if (!stepVisible(r.rec, 1)) toEof();
  }
  found_ = r.found;
  return found_;
}

// --- loops -----------------------------------------------------------------------------------------

uint32_t WorkArea::forEach(const Scope& scope, const std::function<bool()>& fn) {
  AreaScope here(number_);
  // The counter keeps busy() true while the loop runs and drops again on any way out, a thrown
  // error included.
  struct Busy {
    int& n;
    explicit Busy(int& b) : n(b) { ++n; }
    ~Busy() { --n; }
  } busy(busy_);
  uint32_t seen = 0;
  // A single-record scope ignores the while-condition and the next count.
  if (scope.record) {
    goTo(scope.record);
    if (!eof_ && (scope.forCond.empty() || scope.forCond.test()) && !closed_) {
      ++seen;
      fn();
    }
    return seen;
  }
  // A while-condition, a next count or rest starts from the current record.
  if (!scope.rest && scope.next == 0 && scope.whileCond.empty()) goTop();
  uint32_t steps = 0;
  // A callback may close this very area: the loop ends there.
  while (!eof_ && !closed_) {
    if (!scope.whileCond.empty() && (!scope.whileCond.test() || closed_)) break;
    if (scope.forCond.empty() || scope.forCond.test()) {
      if (closed_) break;
      ++seen;
      if (!fn() || closed_) break;
    }
    // next counts the records visited, not those that met the for-condition.
    if (scope.next && ++steps >= scope.next) break;
    skip(1);
  }
  return seen;
}

bool WorkArea::locate(const Scope& scope) {
  locate_ = scope;
  bool hit = false;
  forEach(scope, [&] {
    hit = true;
    return false;
  });
  found_ = hit;
  return hit;
}

bool WorkArea::continueLocate() {
  Scope s;
  s.forCond = locate_.forCond;
  s.whileCond = locate_.whileCond;
  // The repeated search runs on from the record after the current one; the original next and
  // record limits are dropped.
  s.rest = true;
  if (eof_) {
    found_ = false;
    return false;
  }
  skip(1);
  bool hit = false;
  forEach(s, [&] {
    hit = true;
    return false;
  });
  found_ = hit;
  return hit;
}
}  // namespace kor::tables
