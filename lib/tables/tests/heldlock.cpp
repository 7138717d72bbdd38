// The holder of a record lock in a child process, and the parent's side of
// it (heldlock.h).
#include "tables/tests/heldlock.h"

#include <gtest/gtest.h>

#include "tables/tests/fixture.h"

namespace kor::tables::testing {

using kor::testing::childArg;
using kor::testing::touchFile;
using kor::testing::waitForFile;

HeldRecordLock::HeldRecordLock(const std::string& dir, const std::string& table, uint32_t rec)
    : dir_(dir),
      child_(kor::testing::spawnChild("LayerRoles.DISABLED_HoldRecordLock",
                                      {{"DIR", dir}, {"TABLE", table}, {"REC", std::to_string(rec)}})) {
  held_ = waitForFile(dir_ + "/ready");
}

void HeldRecordLock::releaseAt(plat::VirtualClock& clock, int64_t millis) {
  clock.onSleep([this, millis](int64_t elapsed) {
    if (!released_ && elapsed >= millis) release();
  });
}

void HeldRecordLock::release() {
  touchFile(dir_ + "/release");
  released_ = waitForFile(dir_ + "/released");
  EXPECT_TRUE(released_) << "the lock holder did not let go";
}

namespace {

// Holds the lock of record REC of TABLE (or the file lock with REC=0) until
// the file "release" appears.
TEST(LayerRoles, DISABLED_HoldRecordLock) {
  uint32_t rec = static_cast<uint32_t>(std::stoul(childArg("REC")));
  holdTableUntilReleased([rec](int n) { return rec ? area(n)->lockRecord(rec, false) : area(n)->lockFile(); });
}

}  // namespace
}  // namespace kor::tables::testing
