// Several copies of clasupd against one product folder, another program
// holding a RICLAS record for a while, and runs killed at random moments:
// nothing may be lost, duplicated or left unsound.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "app/tests/fixture.h"
#include "app/tests/model.h"
#include "console/keys.h"

namespace kor::app::testing {
namespace {

namespace fs = std::filesystem;
using kor::testing::childArg;
using kor::testing::spawnChild;

// --- roles (run only as children) --------------------------------------------------

// The operator of a run that also leaves marks for the test in the folder:
// "waiting.<id>" once the run waits for record HELD of RICLAS (the lock
// notice is on the screen while that record is current), and "at.<id>"
// once the window title shows MARK percent or more.
class MarkingOperator : public Operator {
 public:
  MarkingOperator(std::vector<Answer> answers, std::string dir, std::string id)
      : Operator(std::move(answers)), dir_(std::move(dir)), id_(std::move(id)) {
    if (std::string h = childArg("HELD"); !h.empty()) held_ = static_cast<uint32_t>(std::stoul(h));
    if (std::string m = childArg("MARK"); !m.empty()) mark_ = std::stoi(m);
  }
  std::optional<con::InputEvent> readEvent(int64_t waitMs) override {
    if (held_ && !waiting_ && text().find("TRAVADO") != std::string::npos) {
      tables::WorkArea* a = tables::area();
      if (a && a->alias() == "RICLAS" && a->recNo() == held_) {
        waiting_ = true;
        kor::testing::touchFile((fs::path(dir_) / ("waiting." + id_)).string());
      }
    }
    return Operator::readEvent(waitMs);
  }
  void setTitle(std::string_view t) override {
    Operator::setTitle(t);
    size_t dash = t.rfind(" - ");
    if (mark_ < 0 || marked_ || dash == std::string_view::npos) return;
    if (std::atoi(std::string(t.substr(dash + 3)).c_str()) >= mark_) {
      marked_ = true;
      kor::testing::touchFile((fs::path(dir_) / ("at." + id_)).string());
    }
  }

 private:
  std::string dir_, id_;
  uint32_t held_ = 0;
  int mark_ = -1;
  bool waiting_ = false, marked_ = false;
};

// One whole run of the program in the folder DIR, confirming the folder and
// closing "Atualizado!".
TEST(UpdateRoles, DISABLED_Run) {
  std::string dir = childArg("DIR");
  plat::changeDir(dir);
  plat::setEnv("WINDIR", (fs::path(dir) / "WINDOWS").string());
  startup::installProgram({&module()});
  auto op = std::make_unique<MarkingOperator>(
      std::vector<Operator::Answer>{{"Confirme a pasta do VELTAR", con::key::Enter}, {"Atualizado!", con::key::Enter}},
      dir, childArg("ID"));
  Operator* oper = op.get();
  con::setBackend(std::move(op));
  kor::testing::touchFile((fs::path(dir) / ("started." + childArg("ID"))).string());
  int code = startup::runApplication([] { MAIN(""); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
}

// Another program editing a RICLAS record: holds the lock of record REC
// until every run named in WAITERS (ids separated by blanks) has left its
// "waiting.<id>" mark, or at most HOLD milliseconds.
TEST(UpdateRoles, DISABLED_HoldRecord) {
  std::string dir = childArg("DIR");
  startup::installProgram({&module()});
  tables::OpenSpec s;
  s.file = (fs::path(dir) / "VELTAR" / "RICLAS.DBF").string();
  s.alias = "RICLAS";
  ASSERT_NE(tables::openTable(s), 0);
  ASSERT_TRUE(tables::area()->goTo(static_cast<uint32_t>(std::stoul(childArg("REC")))));
  ASSERT_TRUE(tables::area()->lockRecord());
  kor::testing::touchFile((fs::path(dir) / "held").string());
  std::istringstream waiters(childArg("WAITERS"));
  int64_t deadline = plat::monotonicMillis() + std::stoi(childArg("HOLD"));
  for (std::string id; waiters >> id;)
    kor::testing::waitForFile((fs::path(dir) / ("waiting." + id)).string(),
                              std::max<int64_t>(0, deadline - plat::monotonicMillis()));
  tables::closeAll();
}

// --- the tests ---------------------------------------------------------------------

class Shared : public AppTest {
 protected:
  // The expected state after one run of the tariff over the sample as made.
  void expectOneRunsResult(const TableRows& riclasBefore, const TableRows& tariff) {
    std::string day = dtoc(DateTime{julianToday()});
    Expected e = model(riclasBefore, tariff, day);
    expectRiclas(readTable(product("RICLAS.DBF")), e);
    // The audit records of all runs together are those of one run, in any
    // order (each change is audited by the copy that made it).
    TableRows audit = readTable(product("RICLA9.DBF"));
    std::multiset<std::string> got, want;
    for (size_t i = static_cast<size_t>(sample.audit); i < audit.rows.size(); ++i) {
      const auto& r = audit.rows[i];
      got.insert(r.at("NCM").string() + "|" + std::string(alltrim(r.at("CAMPO").str())) + "|" +
                 std::string(alltrim(r.at("ANTES").str())) + "|" + std::string(alltrim(r.at("DEPOIS").str())));
    }
    for (const auto& x : e.audits) want.insert(x.ncm + "|" + x.campo + "|" + cut(x.antes, 100) + "|" + cut(x.depois, 100));
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the audit records differ from one run's";
  }
};

TEST_F(Shared, CopiesAtOnceAndARecordHeldElsewhereLoseNothing) {
  rt::set(rt::Set::DateFormat, Value("dd/mm/yy"));
  makeSampleHere();
  TableRows riclasBefore = readTable(product("RICLAS.DBF"));
  TableRows tariff = readTable(file("GECEX269.DBF"));

  // The record stays locked until all three copies wait for it (at most
  // two minutes).
  auto holder = spawnChild("UpdateRoles.DISABLED_HoldRecord",
                           {{"DIR", dir}, {"REC", "40"}, {"HOLD", "120000"}, {"WAITERS", "0 1 2"}});
  ASSERT_TRUE(kor::testing::waitForFile(file("held")));
  std::vector<kor::testing::Child> runs;
  for (int i = 0; i < 3; ++i)
    runs.push_back(spawnChild("UpdateRoles.DISABLED_Run", {{"DIR", dir}, {"ID", std::to_string(i)}, {"HELD", "40"}}));
  for (auto& r : runs) EXPECT_EQ(r.wait(300000), 0);
  EXPECT_EQ(holder.wait(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(plat::fileExists(file("waiting." + std::to_string(i)))) << i;

  expectSound(product());
  expectOneRunsResult(riclasBefore, tariff);
}

TEST_F(Shared, RunsKilledAtRandomMomentsLeaveSoundTablesAndALaterRunCompletesTheJob) {
  rt::set(rt::Set::DateFormat, Value("dd/mm/yy"));
  makeSampleHere({.codes = 600, .tariff = 650, .audit = 30});
  TableRows riclasBefore = readTable(product("RICLAS.DBF"));
  TableRows tariff = readTable(file("GECEX269.DBF"));
  // Each run is killed as soon as its bar reaches a random percentage. The
  // seed is printed; KOR_TEST_SEED repeats a failing sequence.
  auto given = plat::getEnv("KOR_TEST_SEED");
  const unsigned seed =
      given && !given->empty() ? static_cast<unsigned>(std::stoul(*given)) : static_cast<unsigned>(plat::nowMillis());
  std::printf("random seed %u (KOR_TEST_SEED=%u repeats it)\n", seed, seed);
  RecordProperty("seed", static_cast<int>(seed));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // The most audit records one append carries: those of a group of 16
  // RICLAS records.
  size_t audited = 0;
  for (const std::string& name : tariff.fields) audited += name != "NCM" && !excluded(name);
  const size_t groupAudits = 16 * std::max<size_t>(audited, 1);
  for (int round = 0; round < 4; ++round) {
    const std::string id = "k" + std::to_string(round);
    const int mark = static_cast<int>(rng() % 100);
    auto run = spawnChild("UpdateRoles.DISABLED_Run", {{"DIR", dir}, {"ID", id}, {"MARK", std::to_string(mark)}});
    EXPECT_TRUE(kor::testing::waitForFile(file("at." + id), 120000)) << "the run never reached " << mark << "%";
    run.kill();
    SCOPED_TRACE("after kill " + std::to_string(round + 1) + " at " + std::to_string(mark) + "%");
    // A run killed between an append and its keys leaves those keys out;
    // the next run adds them before it changes anything. One audit append
    // carries the audit records of a group of up to 16 RICLAS records, in
    // one write that a kill may cut short past the counted records. A kill
    // inside an index change may leave pages written that the header never
    // counted: space lost until the next reindex, no key wrong.
    expectSound(product(), groupAudits, true, true);
  }
  auto last = spawnChild("UpdateRoles.DISABLED_Run", {{"DIR", dir}, {"ID", "last"}});
  EXPECT_EQ(last.wait(300000), 0);
  expectSound(product(), 0, true);  // exact: nothing missing any more
  // Every change audited exactly once: a run killed after auditing a
  // record's changes and before writing them left audit records that the
  // next run recognises instead of writing them again.
  expectOneRunsResult(riclasBefore, tariff);
}

}  // namespace
}  // namespace kor::app::testing
