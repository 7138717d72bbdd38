// The ZIP writer against independent readers: Info-ZIP's unzip, 7-Zip and
// Python's zipfile list and extract what it writes with the password and
// refuse a wrong one; failures leave no archive under the name.
#include "platform/zip.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include "platform/fault.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace kor::plat {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, named by process id and test name, with in/ for sources and out/
// for archives. It is removed before and after the test, so a crashed run leaves nothing the next
// run sees.
class Zip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("kor_zip_" + std::to_string(processId()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/in");
    fs::create_directories(dir_ + "/out");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string in(const std::string& name) const { return dir_ + "/in/" + name; }
  // A failed write is recorded as a non-fatal failure, but the path is still returned.
  std::string put(const std::string& name, const std::string& data) {
    EXPECT_EQ(writeWholeFile(in(name), data), 0);
    return in(name);
  }
  // Runs a program with arguments, its output into a file; its exit code.
  int run(const std::string& program, std::vector<std::string> args, std::string* output = nullptr) {
    std::string log = dir_ + "/run.log";
    // The shell gets the program as $0 and the arguments as $@. exec replaces the shell, so the
    // exit code is the program's own. The log path arrives through KOR_LOG, so it needs no
    // quoting.
    std::vector<std::string> shArgs = {"-c", "exec \"$0\" \"$@\" >\"$KOR_LOG\" 2>&1", program};
    shArgs.insert(shArgs.end(), args.begin(), args.end());
    // LC_ALL=C.UTF-8 makes the tools spell entry names in UTF-8, which is what the check at 378
    // opens.
    int64_t pid = startProcess("/bin/sh", shArgs, {{"KOR_LOG", log}, {"LC_ALL", "C.UTF-8"}});
    if (pid <= 0) return -1;
    // Waits up to two minutes; a failed wait gives -1.
    int rc = waitProcess(pid, 120000).value_or(-1);
    if (output) *output = readWholeFile(log).value_or("");
    return rc;
  }
  bool have(const std::string& program) { return !findProgram(program).empty(); }
  std::string dir_;
};

// Deterministic for a seed. Every seventh byte is the high byte of a linear congruential state,
// and the rest cycle through a 22-character text. So the data compresses well yet any byte value
// can occur: i=0 takes a state byte, i=1 takes 'I'.
std::string sample(size_t n, unsigned seed) {
  std::string s;
  s.reserve(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s += (i % 7 == 0) ? static_cast<char>(x >> 24) : "RICLAS NCM 8471.30.12 "[i % 22];
  }
  return s;
}

TEST_F(Zip, IndependentReadersOpenItWithThePassword) {
  // The seed comes from the clock and is printed, so a failing run can be repeated with the same
  // data.
  unsigned seed = static_cast<unsigned>(nowMillis());
  std::printf("seed %u\n", seed);
  std::string big = sample(300000, seed), small = "abc\r\n", accented = "conteúdo";
  std::vector<ZipFile> files = {{put("RICLAS.DBF", big), "RICLAS.DBF"},
                                {put("EMPTY.LOG", ""), "EMPTY.LOG"},
                                {put("A..B.INI", small), "A..B.INI"},
                                {put("ACAO.TXT", accented), std::string("A\x80\xC7O.TXT")}};  // "AÇÃO.TXT" in CP850
  std::string archive = dir_ + "/out/pack.zip";
  // The options give the password and no progress callback.
  ZipResult r = writeZip(archive, files, {"20261213", 9, nullptr});
  ASSERT_TRUE(r.ok()) << static_cast<int>(r.fault) << " " << r.file;
  // After success, no temporary ".~zp" file remains beside the archive.
  EXPECT_FALSE(fileExists(archive + ".~zp"));

  auto entries = listZip(archive);
  // Entries come back in the order they were written: index 0 is the large file and index 3 the
  // CP850-named one.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].name, "A\x80\xC7O.TXT");
  EXPECT_TRUE(entries[0].encrypted);
  EXPECT_LT(entries[0].compressedSize, big.size());

  if (separator() == '/' && have("unzip")) {
    std::string out;
    // -P gives the password, -o overwrites without asking, and -d sets the destination folder.
    EXPECT_EQ(run("unzip", {"-P", "20261213", "-o", archive, "-d", dir_ + "/u"}, &out), 0) << out;
    EXPECT_EQ(readWholeFile(dir_ + "/u/RICLAS.DBF").value_or(""), big);
    EXPECT_EQ(readWholeFile(dir_ + "/u/A..B.INI").value_or(""), small);
    EXPECT_EQ(readWholeFile(dir_ + "/u/EMPTY.LOG").value_or("x"), "");
    std::ifstream f(dir_ + "/u/AÇÃO.TXT", std::ios::binary);  // the name as the system spells it (UTF-8)
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), accented);
    // The traditional method checks a password against one byte of its
    // header, so one wrong password in 256 passes that check and fails later
    // on the data instead (exit 2, not 82). Either way nothing comes out whole.
    int wrong = run("unzip", {"-P", "errada", "-o", archive, "-d", dir_ + "/w"}, &out);
    EXPECT_TRUE(wrong == 82 || wrong == 2) << wrong << out;
    EXPECT_NE(readWholeFile(dir_ + "/w/RICLAS.DBF").value_or(""), big);
    EXPECT_NE(readWholeFile(dir_ + "/w/A..B.INI").value_or(""), small);
  }
  if (separator() == '/' && have("7zz")) {
    std::string out;
    // The option values are joined to the switches (-p, -o) without a space; x extracts, and t at
    // 392 only tests the archive.
    EXPECT_EQ(run("7zz", {"x", "-p20261213", "-y", "-o" + dir_ + "/s", archive}, &out), 0) << out;
    EXPECT_EQ(readWholeFile(dir_ + "/s/RICLAS.DBF").value_or(""), big);
    EXPECT_NE(run("7zz", {"t", "-perrada", archive}, &out), 0) << out;
  }
  if (separator() != '/') return;  // the readers below are the Linux side's
  // The script checks the names and their order, reads two entries with the password, and exits
  // with 3 if a wrong password reads A..B.INI without an error.
  std::string py =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.namelist() == ['RICLAS.DBF', 'EMPTY.LOG', 'A..B.INI', 'AÇÃO.TXT'], z.namelist()\n"
      "assert len(z.read('RICLAS.DBF', pwd=b'20261213')) == 300000\n"
      "assert z.read('AÇÃO.TXT', pwd=b'20261213').decode() == 'conteúdo'\n"
      "import zlib\n"
      "try:\n    z.read('A..B.INI', pwd=b'errada'); sys.exit(3)\n"
      "except (RuntimeError, zlib.error, zipfile.BadZipFile):\n    pass\n";  // see the one-in-256 note above
  writeWholeFile(dir_ + "/check.py", py);
  std::string out;
  EXPECT_EQ(run("/usr/bin/python3", {dir_ + "/check.py", archive}, &out), 0) << out;
}

TEST_F(Zip, WithoutPasswordEntriesAreNotEncrypted) {
  std::string archive = dir_ + "/out/plain.zip";
  ASSERT_TRUE(writeZip(archive, {{put("X.TXT", "hello"), "X.TXT"}}).ok());
  auto e = listZip(archive);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_FALSE(e[0].encrypted);
  EXPECT_EQ(e[0].size, 5u);
}

// An archive with known contents is put in place first; each failure below must leave it byte for
// byte as it was.
TEST_F(Zip, FailuresLeaveNoHalfArchiveAndKeepTheOldOne) {
  std::string archive = dir_ + "/out/pack.zip";
  ASSERT_EQ(writeWholeFile(archive, "old archive"), 0);
  std::string a = put("A.DBF", sample(200000, 1));

  {  // the disk fills up
    FaultScope scope;
    // Writes to the temporary ".~zp" file fail with kDiskFull, and that code must come back as
    // osCode.
    failWritesTo(scope, ".~zp", kDiskFull, 1000);
    ZipResult r = writeZip(archive, {{a, "A.DBF"}}, {"pw", 9, nullptr});
    EXPECT_EQ(r.fault, ZipFault::WriteFailed);
    EXPECT_EQ(r.osCode, kDiskFull);
  }
  // a file that vanished
  ZipResult gone = writeZip(archive, {{a, "A.DBF"}, {in("GONE.DBF"), "GONE.DBF"}});
  EXPECT_EQ(gone.fault, ZipFault::ReadFailed);
  EXPECT_EQ(gone.file, in("GONE.DBF"));
  {  // a file that cannot be opened
    FaultScope scope;
    failOpen(scope, "A.DBF", kSharingViolation);
    ZipResult r = writeZip(archive, {{a, "A.DBF"}});
    EXPECT_EQ(r.fault, ZipFault::ReadFailed);
    EXPECT_EQ(r.osCode, kSharingViolation);
  }
  // a file another program writes while it is read
  ZipOptions changing;
  // The file is appended to when the bytes done reach exactly 65536, so it grows while it is read
  // and writeZip must report Changed.
  changing.progress = [&](size_t, int64_t done, int64_t) {
    if (done == 65536) {
      std::ofstream f(a, std::ios::app);
      f << "appended meanwhile";
    }
    return true;
  };
  EXPECT_EQ(writeZip(archive, {{a, "A.DBF"}}, changing).fault, ZipFault::Changed);
  // cancelled
  ZipOptions cancel;
  // A progress callback that returns false cancels the write.
  cancel.progress = [](size_t, int64_t, int64_t) { return false; };
  EXPECT_EQ(writeZip(archive, {{a, "A.DBF"}}, cancel).fault, ZipFault::Cancelled);

  // After all four failures, the old archive is untouched and out/ holds nothing else.
  EXPECT_EQ(readWholeFile(archive).value_or(""), "old archive");
  for (auto& e : listDir(dir_ + "/out")) EXPECT_EQ(e.name, "pack.zip");
}

// The whole archive takes its name by a rename that counts once the folder
// is synced; a failed sync is reported as the write's failure.
TEST_F(Zip, TheArchiveIsDurableOnlyAfterItsFolderIsSynced) {
  std::string archive = dir_ + "/out/pack.zip";
  // The folder already exists, and makeDirs still returns kOk.
  ASSERT_EQ(makeDirs(dir_ + "/out"), kOk);
  std::string a = put("A.DBF", sample(1000, 1));
  {
    FaultScope scope;
    auto log = watchFolderSyncs(scope);
    ASSERT_TRUE(writeZip(archive, {{a, "A.DBF"}}).ok());
    // Exactly two calls, in this order: the rename of the temporary file to its name, then the
    // sync of the folder that makes the rename durable.
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(log->calls[0], "rename " + archive + ".~zp -> " + archive);
    std::string folder = dir_ + "/out";  // as the system writes it
    // On POSIX the separator is '/', so the folder string is unchanged.
    std::replace(folder.begin(), folder.end(), '/', separator());
    EXPECT_EQ(log->calls[1], "sync " + folder);
  }
  {
    FaultScope scope;
    // The folder sync fails with kWriteFault; the result is WriteFailed, naming the archive, even
    // though the rename was already done.
    watchFolderSyncs(scope, kWriteFault);
    ZipResult r = writeZip(archive, {{a, "A.DBF"}});
    EXPECT_EQ(r.fault, ZipFault::WriteFailed);
    EXPECT_EQ(r.osCode, kWriteFault);
    EXPECT_EQ(r.file, archive);
  }
  for (auto& e : listDir(dir_ + "/out")) EXPECT_EQ(e.name, "pack.zip");
}

TEST_F(Zip, ExtractsWhatItWritesAndRefusesAWrongPassword) {
  std::string big = sample(100000, 7);
  std::string archive = dir_ + "/out/pack.zip";
  ASSERT_TRUE(writeZip(archive, {{put("A.DBF", big), "A.DBF"}, {put("B.TXT", ""), "B.TXT"}}, {"pw", 9, nullptr}).ok());
  fs::create_directories(dir_ + "/x");
  std::vector<std::string> written;
  EXPECT_EQ(extractZip(archive, dir_ + "/x", written, "pw"), kOk);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(readWholeFile(dir_ + "/x/A.DBF").value_or(""), big);
  EXPECT_EQ(readWholeFile(dir_ + "/x/B.TXT").value_or("x"), "");
  written.clear();
  // A wrong password and a missing one both give kInvalidParameter, and a missing archive gives
  // kNotFound. written was cleared at 497 and stays empty through these failures.
  EXPECT_EQ(extractZip(archive, dir_ + "/x", written, "errada"), kInvalidParameter);
  EXPECT_EQ(extractZip(archive, dir_ + "/x", written), kInvalidParameter);
  EXPECT_EQ(extractZip(dir_ + "/none.zip", dir_ + "/x", written), kNotFound);
  EXPECT_TRUE(written.empty());
}

TEST_F(Zip, EntryNamesNeverLeaveTheFolder) {
  if (separator() != '/') GTEST_SKIP() << "the archive is made by Python";
  std::string py =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('../../fora.txt', 'x'); z.writestr('sub/dir/dentro.txt', 'y'); z.writestr('pasta/', '')\n"
      "z.close()\n";
  writeWholeFile(dir_ + "/mk.py", py);
  std::string archive = dir_ + "/evil.zip";
  ASSERT_EQ(run("/usr/bin/python3", {dir_ + "/mk.py", archive}), 0);
  fs::create_directories(dir_ + "/x/y");
  std::vector<std::string> written;
  // Entries are placed by their last name part: "../../fora.txt" and "sub/dir/dentro.txt" both
  // land directly in x/y. The "pasta/" folder entry is not counted among the two written.
  EXPECT_EQ(extractZip(archive, dir_ + "/x/y", written), kOk);
  EXPECT_EQ(written.size(), 2u);
  EXPECT_TRUE(fileExists(dir_ + "/x/y/fora.txt"));
  EXPECT_TRUE(fileExists(dir_ + "/x/y/dentro.txt"));
  EXPECT_FALSE(fileExists(dir_ + "/fora.txt"));
  EXPECT_FALSE(fileExists(dir_ + "/x/fora.txt"));
}

TEST_F(Zip, PastFourGigabytesIsRefusedAtOnce) {
  std::string huge = in("HUGE.DBF");
  {
    std::ofstream f(huge, std::ios::binary);
  }
  // 2^32 + 10 bytes is 11 more than a 32-bit size can hold.
  fs::resize_file(huge, (uint64_t(1) << 32) + 10);  // sparse: no disk used
  int64_t t0 = monotonicMillis();
  ZipResult r = writeZip(dir_ + "/out/big.zip", {{huge, "HUGE.DBF"}});
  EXPECT_EQ(r.fault, ZipFault::TooLarge);
  EXPECT_EQ(r.file, huge);
  // The refusal must come within five seconds, so the size is checked before four gigabytes are
  // read.
  EXPECT_LT(monotonicMillis() - t0, 5000);
  EXPECT_FALSE(fileExists(dir_ + "/out/big.zip"));
}

}  // namespace
}  // namespace kor::plat
