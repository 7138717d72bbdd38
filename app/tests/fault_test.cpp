// The update run on a disk that fails: every write of a small update is
// made to fail in turn - the disk full from that write on, or one write
// lost to an I/O error - and after each run the tables must be sound, no
// RICLAS change may lack its audit records, the program must have ended
// through the error handler, and a rerun on a sound disk must bring the
// tables to one run's result with every change audited exactly once.
#include <filesystem>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "app/tests/fixture.h"
#include "app/tests/model.h"
#include "console/keys.h"
#include "platform/fault.h"
#include "host/presence.h"

namespace kor::app::testing {
namespace {

namespace fs = std::filesystem;

// An operator who answers whatever the screen asks, as one would on a
// full disk: a log that cannot be written is ignored ("Ignorar"), every
// other question takes Enter (a table error's first button ends the
// program). Waits with a time-out pass at once.
class Answerer : public con::HeadlessBackend {
 public:
  std::optional<con::InputEvent> readEvent(int64_t waitMs) override {
    const std::string& screen = text();
    int key = 0;
    if (screen.find("Ignorar") != std::string::npos) key = 'I';
    else if (waitMs < 0) key = con::key::Enter;
    if (key == 0) return std::nullopt;
    if (getenv("FAULT_TRACE")) std::fprintf(stderr, "---- wait %lld key %d\n%s\n", (long long)waitMs, key, screen.c_str());
    if (++answers > 200) {
      stuck = screen;
      throw con::ScriptExhausted();
    }
    return con::InputEvent{key};
  }
  int answers = 0;
  std::string stuck;
};

class Faults : public AppTest {
 protected:
  // The sample: small enough to fail each of its writes in turn.
  virtual SampleOptions sampleOptions() const {
    return {.codes = 10, .tariff = 13, .audit = 4, .changePercent = 30, .newPercent = 10, .seed = 16};
  }

  void SetUp() override {
    AppTest::SetUp();
    rt::set(rt::Set::DateFormat, Value("dd/mm/yy"));
    makeSampleHere(sampleOptions());
    fs::copy(product(), file("pristine"), fs::copy_options::recursive);
    riclasBefore = readTable(product("RICLAS.DBF"));
    tariff = readTable(file("GECEX269.DBF"));
    expected = model(riclasBefore, tariff, dtoc(DateTime{julianToday()}));
  }

  // The product folder as the sample made it; no log, no presence file.
  void restore() {
    fs::remove_all(product());
    fs::copy(file("pristine"), product(), fs::copy_options::recursive);
    fs::remove(file("ERRO.LOG"));
    fs::remove(product("ERRO.LOG"));
  }

  // A whole run with the operator above.
  int runOnce() {
    auto answerer = std::make_unique<Answerer>();
    Answerer* a = answerer.get();
    con::setBackend(std::move(answerer));
    try {
      return startup::runApplication([] { MAIN(""); });
    } catch (const con::ScriptExhausted&) {
      ADD_FAILURE() << "the run kept asking:\n" << a->stuck;
      tables::closeAll();
      startup::removePresenceFile();
      return -1;
    }
  }

  // Counts the writes (to any file) of the run it wraps. With `failAt` > 0
  // the write of that number fails with `code`: an I/O error loses that
  // write whole; a full disk refuses, from that write on, every byte that
  // would make a file longer (what fits within the file is written, as a
  // file system overwrites blocks it has).
  struct WriteFaults {
    WriteFaults(plat::FaultScope& scope, int64_t failAt, int code) {
      auto write = scope.original().write;
      auto n = count;
      plat::ops().write = [write, n, failAt, code](plat::Handle h, int64_t off, const void* buf, int64_t len) {
        int64_t k = ++*n;
        if (failAt <= 0 || k < failAt) return write(h, off, buf, len);
        if (code != plat::kDiskFull) return k == failAt ? plat::IoResult{0, code} : write(h, off, buf, len);
        int64_t room = std::max<int64_t>(0, plat::fileSize(h) - off);
        if (room >= len) return write(h, off, buf, len);
        plat::IoResult r = room > 0 ? write(h, off, buf, room) : plat::IoResult{0, 0};
        return plat::IoResult{r.bytes, code};
      };
    }
    std::shared_ptr<int64_t> count = std::make_shared<int64_t>(0);
  };

  static std::string auditLine(const std::string& ncm, const std::string& campo, const std::string& antes,
                               const std::string& depois) {
    return ncm + "|" + campo + "|" + cut(antes, 100) + "|" + cut(depois, 100);
  }
  // The audit records the runs added, as comparable lines.
  std::multiset<std::string> newAudits() {
    TableRows audit = readTable(product("RICLA9.DBF"));
    std::multiset<std::string> got;
    for (size_t i = static_cast<size_t>(sample.audit); i < audit.rows.size(); ++i) {
      const auto& r = audit.rows[i];
      got.insert(auditLine(r.at("NCM").string(), std::string(alltrim(r.at("CAMPO").str())),
                           std::string(alltrim(r.at("ANTES").str())), std::string(alltrim(r.at("DEPOIS").str()))));
    }
    return got;
  }

  // What a failed run must leave: the program ended (no table open, no
  // presence file), both tables and indexes sound with nothing after the
  // end-of-file mark (keys of the last append may be missing), and every audited field of RICLAS that differs from
  // before covered by an audit record of its change.
  void expectCleanFailure() {
    EXPECT_TRUE(tables::usedAreas().empty()) << "tables left open";
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_NE(entry.path().extension(), ".usr") << "presence file left: " << entry.path();
    // The keys of the records of the failing append may be missing (the
    // next run adds them); no key may be wrong. One append carries the
    // audit records of a whole group of RICLAS records (in this small
    // update, up to all of them): they are the newest records.
    expectSound(product(), std::max<size_t>(20, expected.audits.size()), lostWrite);
    for (const char* t : {"RICLAS.DBF", "RICLA9.DBF"}) {
      tables::CheckReport c = tables::checkTable(product(t));
      EXPECT_EQ(c.summary.find("after the counted records"), std::string::npos) << t << ":\n" << c.summary;
    }
    std::multiset<std::string> audits = newAudits();
    std::map<std::string, std::map<std::string, Value>> before;
    for (const auto& r : riclasBefore.rows) before[r.at("NCM").string()] = r;
    TableRows now = readTable(product("RICLAS.DBF"));
    for (const auto& r : now.rows) {
      auto old = before.find(r.at("NCM").string());
      for (size_t f = 0; f < now.fields.size(); ++f) {
        const std::string& name = now.fields[f];
        if (excluded(name) || name == "EX" || now.types[f] == 'M') continue;
        // A new code's record starts blank.
        Value was = old != before.end() ? old->second.at(name)
                    : now.types[f] == 'N' ? Value::number(0, now.decs[f])
                    : now.types[f] == 'D' ? Value::date(0)
                    : now.types[f] == 'L' ? Value::logical(false)
                                          : Value(std::string());
        std::string is = X_TO_C(r.at(name)).string();
        if (alltrim(X_TO_C(was).string()) == alltrim(is)) continue;
        bool covered = false;
        for (const std::string& a : audits)
          if (a.rfind(r.at("NCM").string() + "|" + name + "|", 0) == 0) covered = true;
        EXPECT_TRUE(covered) << "RICLAS " << r.at("NCM").string() << " " << name << " changed to " << is
                             << " without an audit record";
      }
    }
  }

  // A rerun on a sound disk completes the job: one run's tables, each
  // change audited exactly once.
  void expectRerunCompletes() {
    EXPECT_EQ(runOnce(), 0);
    expectSound(product(), 0, lostWrite);
    expectRiclas(readTable(product("RICLAS.DBF")), expected);
    std::multiset<std::string> want;
    for (const auto& x : expected.audits) want.insert(auditLine(x.ncm, x.campo, x.antes, x.depois));
    std::multiset<std::string> got = newAudits();
    std::vector<std::string> extra, missing;
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    auto list = [](const std::vector<std::string>& v) {
      std::string t;
      for (const std::string& x : v) t += "\n  " + x;
      return t;
    };
    EXPECT_TRUE(extra.empty() && missing.empty())
        << "audit records beyond the changes:" << list(extra) << "\nchanges without audit:" << list(missing);
  }

  TableRows riclasBefore, tariff;
  Expected expected;
  // A write lost to an I/O error may leave index pages written whose
  // header never counted them: space lost until the next reindex, no key.
  bool lostWrite = false;
};

TEST_F(Faults, EveryWriteOfASmallUpdateFailingInTurn) {
  int64_t writes = 0;
  {
    plat::FaultScope scope;
    WriteFaults counter(scope, 0, 0);
    ASSERT_EQ(runOnce(), 0);
    writes = *counter.count;
  }
  ASSERT_GT(expected.audits.size(), 5u);
  ASSERT_GT(writes, 20);
  std::printf("%lld writes in the clean run\n", static_cast<long long>(writes));
  for (int code : {plat::kDiskFull, plat::kWriteFault}) {
    for (int64_t n = 1; n <= writes; ++n) {
      SCOPED_TRACE((code == plat::kDiskFull ? "disk full from write " : "I/O error at write ") + std::to_string(n));
      restore();
      lostWrite = code != plat::kDiskFull;
      int exit;
      {
        plat::FaultScope scope;
        WriteFaults faults(scope, n, code);
        exit = runOnce();
      }
      EXPECT_TRUE(exit == 0 || exit == 1) << exit;
      expectCleanFailure();
      expectRerunCompletes();
      if (::testing::Test::HasFailure()) return;  // the first failing write tells enough
    }
  }
}

// Several groups of RICLAS records (no new codes, so each group is whole).
class GroupFaults : public Faults {
 protected:
  SampleOptions sampleOptions() const override {
    return {.codes = 60, .tariff = 60, .audit = 4, .changePercent = 30, .newPercent = 0, .seed = 17};
  }
};

// The disk fills up at the second group's audit append: the first group's
// records are changed and audited, the second group's pending changes are
// dropped (its records as they were, not written by the error exit's
// closing of the tables), and a rerun completes the job.
TEST_F(GroupFaults, AFailedAuditAppendDropsTheChangesOfItsGroup) {
  int exit;
  {
    plat::FaultScope scope;
    auto audit = std::make_shared<plat::Handle>(plat::kNoHandle);
    auto extends = std::make_shared<int>(0);
    plat::ops().open = [open = scope.original().open, audit](const std::string& p, plat::Access a, plat::Share s,
                                                               plat::Disposition d) {
      plat::OpenResult r = open(p, a, s, d);
      if (r.ok() && upper(p).find("RICLA9.DBF") != std::string::npos) *audit = r.handle;
      return r;
    };
    plat::ops().write = [write = scope.original().write, audit, extends](plat::Handle h, int64_t off, const void* buf,
                                                                        int64_t len) {
      if (h == *audit && off + len > plat::fileSize(h) && ++*extends >= 2) return plat::IoResult{0, plat::kDiskFull};
      return write(h, off, buf, len);
    };
    exit = runOnce();
  }
  EXPECT_EQ(exit, 1);
  expectCleanFailure();
  // Only the first group's records changed (ATUALIZADO tells), and every
  // code audited is one of them: the group whose append failed changed
  // nothing.
  std::set<std::string> audited;
  for (const std::string& a : newAudits()) audited.insert(a.substr(0, a.find('|')));
  EXPECT_FALSE(audited.empty());
  std::map<std::string, Value> before;
  for (const auto& r : riclasBefore.rows) before[r.at("NCM").string()] = r.at("ATUALIZADO");
  std::set<std::string> changed;
  for (const auto& r : readTable(product("RICLAS.DBF")).rows)
    if (!rt::valuesEqual(r.at("ATUALIZADO"), before[r.at("NCM").string()], true)) changed.insert(r.at("NCM").string());
  EXPECT_GT(changed.size(), 0u);
  EXPECT_LE(changed.size(), 16u);
  for (const std::string& code : audited) EXPECT_TRUE(changed.count(code)) << code << " audited but not changed";
  expectRerunCompletes();
}

}  // namespace
}  // namespace kor::app::testing
