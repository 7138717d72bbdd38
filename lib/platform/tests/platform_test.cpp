#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/fault.h"
#include "testing/child.h"

namespace kor::plat {
namespace {

namespace fs = std::filesystem;

class Platform : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kor_plat_" + std::to_string(processId()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(Platform, OpenErrorsUseWindowsCodes) {
  EXPECT_EQ(openFile(path("missing.dbf"), Access::Read, Share::DenyNone, Disposition::OpenExisting).error, kNotFound);
  EXPECT_EQ(openFile(path("nodir/x.dbf"), Access::Read, Share::DenyNone, Disposition::OpenExisting).error,
            kPathNotFound);
  auto a = openFile(path("a.dbf"), Access::ReadWrite, Share::DenyNone, Disposition::CreateNew);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(openFile(path("a.dbf"), Access::ReadWrite, Share::DenyNone, Disposition::CreateNew).error, kFileExists);
  closeFile(a.handle);
}

TEST_F(Platform, ShareModesConflictLikeWindows) {
  writeWholeFile(path("t.dbf"), "data");
  struct Case {
    Access firstAccess;
    Share first;
    Access secondAccess;
    Share second;
    bool secondOpens;
  } cases[] = {
      {Access::ReadWrite, Share::DenyNone, Access::ReadWrite, Share::DenyNone, true},
      {Access::ReadWrite, Share::DenyNone, Access::ReadWrite, Share::Exclusive, false},
      {Access::ReadWrite, Share::Exclusive, Access::Read, Share::DenyNone, false},
      {Access::Read, Share::DenyWrite, Access::Read, Share::DenyNone, true},
      {Access::Read, Share::DenyWrite, Access::ReadWrite, Share::DenyNone, false},
      {Access::ReadWrite, Share::DenyNone, Access::Read, Share::DenyWrite, false},
  };
  for (auto& c : cases) {
    auto a = openFile(path("t.dbf"), c.firstAccess, c.first, Disposition::OpenExisting);
    ASSERT_TRUE(a.ok());
    auto b = openFile(path("t.dbf"), c.secondAccess, c.second, Disposition::OpenExisting);
    EXPECT_EQ(b.ok(), c.secondOpens) << static_cast<int>(c.first) << "/" << static_cast<int>(c.second);
    if (!b.ok()) {
      EXPECT_EQ(b.error, kSharingViolation);
    }
    if (b.ok()) closeFile(b.handle);
    closeFile(a.handle);
  }
  // Once the exclusive holder closes, others get in.
  auto ex = openFile(path("t.dbf"), Access::ReadWrite, Share::Exclusive, Disposition::OpenExisting);
  closeFile(ex.handle);
  auto after = openFile(path("t.dbf"), Access::ReadWrite, Share::DenyNone, Disposition::OpenExisting);
  EXPECT_TRUE(after.ok());
  closeFile(after.handle);
}

TEST_F(Platform, LocksBelongToTheOpenFileAcrossHandlesAndProcesses) {
  writeWholeFile(path("l.dbf"), "x");
  auto a = openFile(path("l.dbf"), Access::ReadWrite, Share::DenyNone, Disposition::OpenExisting);
  auto b = openFile(path("l.dbf"), Access::ReadWrite, Share::DenyNone, Disposition::OpenExisting);
  const uint64_t rec5 = 1000000000ull + 5;
  EXPECT_EQ(lockRange(a.handle, rec5, 1), LockResult::Locked);
  EXPECT_EQ(lockRange(b.handle, rec5, 1), LockResult::Busy);   // same process, other handle
  EXPECT_EQ(lockRange(b.handle, rec5 + 1, 1), LockResult::Locked);
  closeFile(b.handle);                                          // does not drop a's lock
  auto child = kor::testing::spawnChild("PlatformRoles.DISABLED_FindRecordLocked", {{"FILE", path("l.dbf")}});
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.wait(), 0);
  unlockRange(a.handle, rec5, 1);
  closeFile(a.handle);
}

// A wait for a lock held in this process (another handle) can only end by
// its time-out; one held by another process ends the moment it is let go.
TEST_F(Platform, LockWaitEndsWhenItsHolderLetsGoOrItsTimeIsUp) {
  writeWholeFile(path("w.dbf"), "x");
  auto a = openFile(path("w.dbf"), Access::ReadWrite, Share::DenyNone, Disposition::OpenExisting);
  auto b = openFile(path("w.dbf"), Access::ReadWrite, Share::DenyNone, Disposition::OpenExisting);
  const uint64_t rec5 = 1000000000ull + 5;
  ASSERT_EQ(lockRange(a.handle, rec5, 1), LockResult::Locked);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lockRangeWaiting(b.handle, rec5, 1, true, 30), LockResult::Busy);
  EXPECT_EQ(lockRangeWaiting(b.handle, rec5 + 1, 1, true, 30), LockResult::Locked);  // a free byte at once
  closeFile(b.handle);
  auto child = kor::testing::spawnChild("PlatformRoles.DISABLED_WaitForRecordLock",
                                        {{"FILE", path("w.dbf")}, {"DIR", dir.string()}});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(kor::testing::waitForFile(path("waiting")));
  unlockRange(a.handle, rec5, 1);
  EXPECT_EQ(child.wait(), 0);
  EXPECT_TRUE(fileExists(path("locked")));
  closeFile(a.handle);
}

// A lock file removed by its holder while another program waits on it:
// the waiter's handle no longer names the file at the path, whether the
// path is gone, made again or replaced; on disk and in memory alike.
TEST_F(Platform, AHandleTellsWhetherItStillNamesThePath) {
  for (const std::string& name : {path("f.lck"), std::string("MEM:names/f.lck")}) {
    SCOPED_TRACE(name);
    auto open = [&] { return openFile(name, Access::ReadWrite, Share::DenyNone, Disposition::OpenAlways); };
    OpenResult a = open();
    ASSERT_TRUE(a.ok());
    EXPECT_TRUE(handleNamesPath(a.handle, name));
    OpenResult b = open();  // another handle on the same file
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(handleNamesPath(b.handle, name));
    ASSERT_EQ(removeFile(name), kOk);  // gone
    const bool windowsDisk = separator() == '\\' && !isMemoryPath(name);
    if (windowsDisk && !kor::testing::layer().empty() && handleNamesPath(a.handle, name))
      kor::testing::noteLayerLimit(
          "a file removed while open stays at its path, its deletion not reported pending, until its last handle goes");
    else
      EXPECT_FALSE(handleNamesPath(a.handle, name));
    if (windowsDisk) {
      // Windows keeps a removed file's name (its deletion pending) until its
      // last handle goes.
      closeFile(a.handle);
      closeFile(b.handle);
      a.handle = b.handle = kNoHandle;
    }
    OpenResult c = open();  // made again
    ASSERT_TRUE(c.ok());
    if (!windowsDisk) EXPECT_FALSE(handleNamesPath(a.handle, name));
    EXPECT_TRUE(handleNamesPath(c.handle, name));
    if (!windowsDisk) {
      // Replaced by a rename (Windows refuses to rename over an open file).
      writeWholeFile(name + ".new", "x");
      ASSERT_EQ(renameFile(name + ".new", name), kOk);
      EXPECT_FALSE(handleNamesPath(c.handle, name));
    }
    EXPECT_FALSE(handleNamesPath(c.handle, path("other.lck")));
    for (Handle h : {a.handle, b.handle, c.handle})
      if (h != kNoHandle) closeFile(h);
    removeFile(name);
  }
}

TEST_F(Platform, NamesResolveWithoutRegardToCaseAndBackslashes) {
  fs::create_directories(dir / "Dados");
  writeWholeFile((dir / "Dados" / "RICLAS.dbf").string(), "abc");
  std::string asked = dir.string() + "\\dados\\riclas.DBF";
  EXPECT_TRUE(fileExists(asked));
  auto r = readWholeFile(asked);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "abc");
  EXPECT_EQ(listDir(path("Dados"), "*.DBF").size(), 1u);
}

TEST_F(Platform, PathsAndFolders) {
  if (separator() == '/') {
    EXPECT_EQ(absolutePath("a/../b/./c", "/x/y"), "/x/y/b/c");
    EXPECT_EQ(absolutePath("/", ""), "/");
  } else {
    EXPECT_EQ(absolutePath("a/../b/./c", "C:\\x\\y"), "C:\\x\\y\\b\\c");
    EXPECT_EQ(absolutePath("C:\\", ""), "C:\\");
  }
  EXPECT_EQ(makeDirs(path("p/q/r")), kOk);
  EXPECT_TRUE(dirExists(path("p/q/r")));
  EXPECT_TRUE(wildMatch("RICLAS.*", "riclas.ntx"));
  EXPECT_FALSE(wildMatch("R?C", "RC"));
  EXPECT_TRUE(wildMatch("*", ""));
}

TEST_F(Platform, CopyKeepsTheFileTime) {
  writeWholeFile(path("src"), std::string(200000, 'z'));
  setFileTime(path("src"), 1639058607000);
  ASSERT_EQ(copyFile(path("src"), path("dst")), kOk);
  EXPECT_EQ(statPath(path("dst")).mtimeMillis, 1639058607000);
  EXPECT_EQ(statPath(path("dst")).size, 200000);
}

TEST_F(Platform, FaultsAreInjectable) {
  {
    FaultScope scope;
    failOpen(scope, "COOKIE", kAccessDenied, 2);
    EXPECT_EQ(writeWholeFile(path("COOKIE.SYS"), "a"), kAccessDenied);
    EXPECT_EQ(writeWholeFile(path("COOKIE.SYS"), "a"), kAccessDenied);
    EXPECT_EQ(writeWholeFile(path("COOKIE.SYS"), "a"), kOk);
  }
  {
    FaultScope scope;
    writeWholeFile(path("store"), "old contents");
    failWritesAfter(scope, 3, kDiskFull);
    EXPECT_EQ(writeWholeFile(path("store"), "new and longer contents"), kDiskFull);
  }
  EXPECT_EQ(*readWholeFile(path("store")), "old contents");  // nothing half written
  EXPECT_EQ(listDir(dir.string(), "*tmp").size(), 0u);
}

// A file that takes another's place is durable only once its folder is
// synced after the rename; a failed sync is the replacement's failure.
TEST_F(Platform, ReplacementsSyncTheFolderAfterTheRename) {
  const std::string folder = dir.string();
  {
    FaultScope scope;
    auto log = watchFolderSyncs(scope);
    ASSERT_EQ(writeWholeFile(path("KORVO.INI"), "new"), kOk);
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(log->calls[0].rfind("rename ", 0), 0u);
    EXPECT_EQ(log->calls[1], "sync " + folder);
  }
  {
    // Between folders both are synced; memory files have none to sync.
    FaultScope scope;
    auto log = watchFolderSyncs(scope);
    makeDir(path("sub"));
    ASSERT_EQ(renameDurably(path("KORVO.INI"), path("sub/K.INI")), kOk);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"rename " + path("KORVO.INI") + " -> " + path("sub/K.INI"),
                                                    "sync " + path("sub"), "sync " + folder}));
    ASSERT_EQ(writeWholeFile("MEM:A.TXT", "x"), kOk);
    EXPECT_EQ(log->calls.back(), "sync MEM:");
  }
  ASSERT_EQ(writeWholeFile(path("b"), "b"), kOk);
  {
    FaultScope scope;
    auto log = watchFolderSyncs(scope, kWriteFault);
    bool renamed = false;
    EXPECT_EQ(renameDurably(path("b"), path("c"), &renamed), kWriteFault);
    EXPECT_TRUE(renamed);  // the name changed; only its durability failed
    EXPECT_EQ(writeWholeFile(path("d"), "d"), kWriteFault);
    EXPECT_EQ(listDir(folder, "*tmp").size(), 0u);
    // A copy whose folder cannot be synced is a failed copy: none is left.
    EXPECT_EQ(copyToNewFile(path("c"), path("e")), kWriteFault);
    EXPECT_FALSE(fileExists(path("e")));
    EXPECT_EQ(log->failed, 3);
  }
  // The real call: a folder syncs, a missing one is an error.
  EXPECT_EQ(ops().syncDir(folder), kOk);
  EXPECT_NE(ops().syncDir(path("none")), kOk);
  EXPECT_EQ(syncFolderOf(path("c")), kOk);
}

TEST_F(Platform, VirtualClockAdvancesOnSleep) {
  int64_t realBefore = nowMillis();
  {
    VirtualClock clock(1000);
    int hooks = 0;
    clock.onSleep([&](int64_t) { ++hooks; });
    sleepMillis(3000);
    EXPECT_EQ(nowMillis(), 4000);
    EXPECT_EQ(monotonicMillis(), 3000);
    EXPECT_EQ(hooks, 1);
  }
  EXPECT_GE(nowMillis(), realBefore);
}

// Runs in a second process: the record lock taken by the parent is busy here.
TEST(PlatformRoles, DISABLED_FindRecordLocked) {
  auto c = openFile(kor::testing::childArg("FILE"), Access::ReadWrite, Share::DenyNone, Disposition::OpenExisting);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(lockRange(c.handle, 1000000000ull + 5, 1), LockResult::Busy);
  EXPECT_EQ(lockRange(c.handle, 1000000000ull + 6, 1), LockResult::Locked);
  closeFile(c.handle);
}

// Runs in a second process: a short wait for the parent's record lock runs
// out; a long one ends when the parent lets go (well before its time-out).
TEST(PlatformRoles, DISABLED_WaitForRecordLock) {
  auto c = openFile(kor::testing::childArg("FILE"), Access::ReadWrite, Share::DenyNone, Disposition::OpenExisting);
  ASSERT_TRUE(c.ok());
  const uint64_t rec5 = 1000000000ull + 5;
  EXPECT_EQ(lockRangeWaiting(c.handle, rec5, 1, true, 20), LockResult::Busy);
  kor::testing::touchFile(kor::testing::childArg("DIR") + "/waiting");
  int64_t start = monotonicMillis();
  EXPECT_EQ(lockRangeWaiting(c.handle, rec5, 1, true, 120000), LockResult::Locked);
  EXPECT_LT(monotonicMillis() - start, 100000);
  kor::testing::touchFile(kor::testing::childArg("DIR") + "/locked");
  closeFile(c.handle);
}

}  // namespace
}  // namespace kor::plat
