// The writer's lock of store and log files: its companion file is removed
// by the holder as it lets go, and a program that waited on the removed
// file opens the path again instead of trusting a lock that guards nothing.
#include "host/filelock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fault.h"
#include "platform/platform.h"
#include "testing/child.h"

namespace kor::cfg {
namespace {

using kor::testing::ScratchDir;

// Whether another handle could take the lock of the file at the path now.
bool lockFree(const std::string& lockFile) {
  plat::OpenResult r =
      plat::openFile(lockFile, plat::Access::ReadWrite, plat::Share::DenyNone, plat::Disposition::OpenAlways);
  if (!r.ok()) return false;
  bool free = plat::lockRange(r.handle, 0, 1, true) == plat::LockResult::Locked;
  if (free) plat::unlockRange(r.handle, 0, 1);
  plat::closeFile(r.handle);
  return free;
}

TEST(FileLock, NothingIsLeftInTheFolderOnceLetGo) {
  ScratchDir dir("filelock");
  const std::string data = dir.file("ERRO.LOG");
  const std::string lck = lockFileName(data);
  {
    FileLock outer(data);
    ASSERT_TRUE(outer.held());
    EXPECT_TRUE(plat::fileExists(lck));
    {
      FileLock inner(data);  // the same process again: granted at once
      EXPECT_TRUE(inner.held());
    }
    EXPECT_TRUE(plat::fileExists(lck));
    EXPECT_FALSE(lockFree(lck));
  }
  EXPECT_FALSE(plat::fileExists(lck));
}

// A program killed while holding leaves the file, unlocked: the next
// holder takes it and removes it.
TEST(FileLock, AFileLeftByAKilledHolderIsTakenAndRemoved) {
  ScratchDir dir("filelock_left");
  const std::string data = dir.file("ERRO.LOG");
  ASSERT_EQ(plat::writeWholeFile(lockFileName(data), ""), plat::kOk);
  {
    FileLock l(data);
    EXPECT_TRUE(l.held());
  }
  EXPECT_FALSE(plat::fileExists(lockFileName(data)));
}

// The race, step by step through the seams: the lock is held elsewhere;
// while this program waits on the file, the holder lets go as a holder
// does (removes the file, then unlocks). The lock this program then gets
// is on a removed file: it must open the path again and hold the lock of
// the file there.
TEST(FileLock, AWaiterWhoseFileWasRemovedOpensThePathAgain) {
  ScratchDir dir("filelock_race");
  const std::string data = dir.file("ERRO.LOG");
  const std::string lck = lockFileName(data);
  {
    plat::OpenResult holder =
        plat::openFile(lck, plat::Access::ReadWrite, plat::Share::DenyNone, plat::Disposition::OpenAlways);
    ASSERT_TRUE(holder.ok());
    ASSERT_EQ(plat::lockRange(holder.handle, 0, 1, true), plat::LockResult::Locked);
    int sleeps = 0;
    {
      plat::FaultScope scope;
      plat::ops().sleep = [&](int64_t) {
        if (++sleeps != 1) return;
        // The waiter has the file open and found it locked.
        plat::removeFile(lck);
        plat::unlockRange(holder.handle, 0, 1);
        plat::closeFile(holder.handle);
      };
      FileLock l(data);
      ASSERT_TRUE(l.held());
      EXPECT_GE(sleeps, 1);
      EXPECT_TRUE(plat::fileExists(lck));
      EXPECT_FALSE(lockFree(lck)) << "the lock held is not the one of the file at the path";
    }
    EXPECT_FALSE(plat::fileExists(lck));
  }
}

constexpr int kRounds = 100;

// A child: kRounds times, under the lock, reads the counter and writes it
// one higher.
TEST(FileLockRoles, DISABLED_Count) {
  const std::string dir = kor::testing::childArg("DIR");
  const std::string data = dir + "/COUNT.TXT";
  ASSERT_TRUE(kor::testing::waitForFile(dir + "/go"));
  for (int i = 0; i < kRounds; ++i) {
    FileLock l(data);
    ASSERT_TRUE(l.held());
    int n = std::stoi(plat::readWholeFile(data).value_or("0"));
    ASSERT_EQ(plat::writeWholeFile(data, std::to_string(n + 1)), plat::kOk);
  }
}

// Two processes taking the lock in turn as fast as they can, the lock file
// removed at every release: no increment may be lost (two holders at once
// would lose some), and no lock file is left.
TEST(FileLock, TwoProcessesRacingLoseNoChange) {
  ScratchDir dir("filelock_procs");
  ASSERT_EQ(plat::writeWholeFile(dir.file("COUNT.TXT"), "0"), plat::kOk);
  auto a = kor::testing::spawnChild("FileLockRoles.DISABLED_Count", {{"DIR", dir.path()}});
  auto b = kor::testing::spawnChild("FileLockRoles.DISABLED_Count", {{"DIR", dir.path()}});
  kor::testing::touchFile(dir.file("go"));
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  EXPECT_EQ(plat::readWholeFile(dir.file("COUNT.TXT")).value_or(""), std::to_string(2 * kRounds));
  EXPECT_FALSE(plat::fileExists(lockFileName(dir.file("COUNT.TXT"))));
}

}  // namespace
}  // namespace kor::cfg
