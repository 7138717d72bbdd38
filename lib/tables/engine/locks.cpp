// The locks of one open table and the shared-use protocol.
#include "tables/engine/locks.h"

#include <algorithm>
#include <cassert>

namespace kor::tables {

bool lockBriefly(plat::Handle h, uint64_t off, uint64_t len) {
  // A blocking wait: another program appending in a loop frees the byte
  // only for moments, and the wait takes it at the first of them.
  return plat::lockRangeWaiting(h, off, len, true, kBriefLockMillis) == plat::LockResult::Locked;
}

LockSet::State LockSet::state() const {
  if (file_) return State::File;
  return records_.empty() ? State::Free : State::Records;
}

bool LockSet::holds(uint32_t rec) const {
  return std::find(records_.begin(), records_.end(), rec) != records_.end();
}

plat::LockResult LockSet::lockRecord(uint32_t rec, int64_t waitMillis) {
  assert(rec > 0);
  if (file_ || holds(rec)) return plat::LockResult::Locked;
  if (!exclusive_) {
    plat::LockResult r = waitMillis > 0 ? plat::lockRangeWaiting(h_, kLockBase + rec, 1, true, waitMillis)
                                        : plat::lockRange(h_, kLockBase + rec, 1, true);
    if (r != plat::LockResult::Locked) return r;
  }
  records_.push_back(rec);
  return plat::LockResult::Locked;
}

void LockSet::release(uint32_t rec) {
  for (auto s = spans_.begin(); s != spans_.end(); ++s) {
    if (rec < s->first || rec > s->second) continue;
    const uint32_t a = s->first, b = s->second;
    if (!exclusive_) plat::unlockRange(h_, kLockBase + a, uint64_t(b) - a + 1);
    spans_.erase(s);
    std::erase_if(records_, [&](uint32_t r) { return r >= a && r <= b; });
    return;
  }
  if (!exclusive_) plat::unlockRange(h_, kLockBase + rec, 1);
  std::erase(records_, rec);
}

void LockSet::unlockRecord(uint32_t rec) {
  if (!holds(rec)) return;
  assert(!file_);
  release(rec);
}

plat::LockResult LockSet::lockFile() {
  assert(records_.empty() && !appending_);
  if (file_) return plat::LockResult::Locked;
  if (!exclusive_) {
    plat::LockResult r = plat::lockRange(h_, kLockBase, kFileLockLen, true);
    if (r != plat::LockResult::Locked) return r;
  }
  file_ = true;
  return plat::LockResult::Locked;
}

void LockSet::unlockFile() {
  if (!file_) return;
  assert(records_.empty());
  if (!exclusive_) plat::unlockRange(h_, kLockBase, kFileLockLen);
  file_ = false;
}

void LockSet::unlockAll() {
  assert(!appending_);
  // Where one unlock spans several locks, the records go in one call: the
  // handle holds nothing else between the first and the last of them (the
  // append byte lies below every record).
  if (records_.size() > 1 && !exclusive_ && plat::unlockSpansLocks()) {
    auto [lo, hi] = std::minmax_element(records_.begin(), records_.end());
    unlockRun(*lo, *hi);
  }
  while (!records_.empty()) unlockRecord(records_.back());
  unlockFile();
}

bool LockSet::beginAppend() {
  assert(!appending_);
  // The file lock covers the append byte, and exclusive use needs none.
  if (!file_ && !exclusive_) {
    if (!lockBriefly(h_, kLockBase, 1)) return false;
    appendOs_ = true;
  }
  appending_ = true;
  return true;
}

plat::LockResult LockSet::lockNew(uint32_t first, uint32_t n) {
  assert(appending_ && first > 0 && n > 0);
  if (file_) return plat::LockResult::Locked;
  if (!exclusive_) {
    if (n == 1 || plat::unlockSpansLocks()) {
      plat::LockResult r = plat::lockRange(h_, kLockBase + first, n, true);
      if (r != plat::LockResult::Locked) return r;
    } else {
      // All but the last as one span (released together once their keys
      // are in), the last alone (it stays locked, as after any append).
      plat::LockResult r = plat::lockRange(h_, kLockBase + first, n - 1, true);
      if (r != plat::LockResult::Locked) return r;
      r = plat::lockRange(h_, kLockBase + first + n - 1, 1, true);
      if (r != plat::LockResult::Locked) {
        plat::unlockRange(h_, kLockBase + first, n - 1);
        return r;
      }
      if (n > 2) spans_.emplace_back(first, first + n - 2);
    }
  }
  for (uint32_t i = 0; i < n; ++i) records_.push_back(first + i);
  return plat::LockResult::Locked;
}

void LockSet::unlockRun(uint32_t first, uint32_t last) {
  if (file_ || first > last) return;
  if (!exclusive_ && plat::unlockSpansLocks()) {
    plat::unlockRange(h_, kLockBase + first, uint64_t(last) - first + 1);
  } else if (!exclusive_) {
    for (uint32_t r = first; r <= last; ++r)
      if (holds(r)) release(r);
  }
  records_.erase(std::remove_if(records_.begin(), records_.end(), [&](uint32_t r) { return r >= first && r <= last; }),
                 records_.end());
}

void LockSet::endAppend(uint32_t keepFirst, uint32_t keepLast) {
  assert(appending_);
  if (keepLast < keepFirst) keepLast = keepFirst;
  if (keepFirst && !file_) {  // under the file lock there are no record locks to drop
    auto kept = [&](uint32_t r) { return r >= keepFirst && r <= keepLast; };
#ifndef NDEBUG
    for (uint32_t r = keepFirst; r <= keepLast; ++r) assert(holds(r));
    for (uint32_t r : records_) assert(r <= keepLast);
#endif
    if (appendOs_ && plat::unlockSpansLocks()) {
      // Append byte and records 1..keepFirst-1 in one range.
      plat::unlockRange(h_, kLockBase, keepFirst);
    } else {
      if (appendOs_) plat::unlockRange(h_, kLockBase, 1);
      std::vector<uint32_t> others;
      for (uint32_t r : records_)
        if (!kept(r)) others.push_back(r);
      for (uint32_t r : others)
        if (holds(r)) release(r);
    }
    records_.clear();
    for (uint32_t r = keepFirst; r <= keepLast; ++r) records_.push_back(r);
  } else if (appendOs_) {
    plat::unlockRange(h_, kLockBase, 1);
  }
  appendOs_ = false;
  appending_ = false;
}

}  // namespace kor::tables
