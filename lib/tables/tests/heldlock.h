// A record lock another process holds, for the tests of waits on locks: the
// child role LayerRoles.DISABLED_HoldRecordLock (heldlock.cpp) opens a table
// of the test's folder, locks one record (or the whole file) and keeps the
// lock until the parent lets go, at once or at a moment of its virtual
// clock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "testing/child.h"

namespace kor::tables::testing {

class HeldRecordLock {
 public:
  // Starts the holder of record `rec` of `table` in `dir` (0: the file
  // lock) and waits until it holds the lock; held() tells.
  HeldRecordLock(const std::string& dir, const std::string& table, uint32_t rec);
  HeldRecordLock(const HeldRecordLock&) = delete;
  HeldRecordLock& operator=(const HeldRecordLock&) = delete;
  bool held() const { return held_; }
  // Lets go when the clock's waits have come to `millis` of elapsed time.
  // The clock must end before this object does.
  void releaseAt(plat::VirtualClock& clock, int64_t millis);
  // Lets go now and waits until the holder has closed the table.
  void release();
  bool released() const { return released_; }
  // The holder's exit code (0 when its role passed).
  int wait() { return child_.wait(); }

 private:
  std::string dir_;
  kor::testing::Child child_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace kor::tables::testing
