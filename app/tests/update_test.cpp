// The update run end to end in this process: the sample tables, an
// operator at a headless console, then every RICLAS field and every new
// RICLA9 record compared with what an independent model of the rules
// expects.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/audit.h"
#include "app/tests/fixture.h"
#include "app/tests/model.h"
#include "console/keys.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/fault.h"
#include "host/identity.h"
#include "platform/fault.h"
#include "values/convert.h"
#include "values/textform.h"

namespace kor::app::testing {
namespace {

namespace fs = std::filesystem;

// The screen's rows joined without line ends (line output wraps at the
// row's end, so a long line reads whole again).
std::string flat(std::string screen) {
  std::erase(screen, '\n');
  return screen;
}

const Operator::Answer kConfirm{"Confirme a pasta do VELTAR", con::key::Enter};
const Operator::Answer kDone{"Atualizado!", con::key::Enter};

class Update : public AppTest {
 protected:
  std::string today() {
    rt::set(rt::Set::DateFormat, Value("dd/mm/yy"));
    return dtoc(DateTime{julianToday()});
  }
};

TEST_F(Update, RunsTheSampleAndWritesWhatTheRulesSay) {
  makeSampleHere();
  TableRows riclasBefore = readTable(product("RICLAS.DBF"));
  TableRows tariff = readTable(file("GECEX269.DBF"));
  std::string riclasBytes = plat::readWholeFile(product("RICLAS.DBF")).value_or("");
  int64_t riclasTime = plat::statPath(product("RICLAS.DBF")).mtimeMillis;

  EXPECT_EQ(run({kConfirm, kDone}), 0);
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  EXPECT_EQ(con::title(), "Utilitário de atualização"_cp);  // the bar gave the run's title back

  std::string day = today();
  Expected e = model(riclasBefore, tariff, day);
  expectRiclas(readTable(product("RICLAS.DBF")), e);
  expectAudit(readTable(product("RICLA9.DBF")), static_cast<size_t>(sample.audit), e, day);
  EXPECT_GT(e.audits.size(), 100u);
  expectSound(product());

  // The backup: one file BK/RICLAS.<14 digits> with the original's bytes and time.
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(product("BK"))) backups.push_back(entry.path());
  ASSERT_EQ(backups.size(), 1u);
  std::string name = backups[0].filename().string();
  ASSERT_EQ(name.size(), 7u + 14u);
  EXPECT_EQ(name.substr(0, 7), "RICLAS.");
  EXPECT_EQ(name.find_first_not_of("0123456789", 7), std::string::npos);
  EXPECT_EQ(plat::readWholeFile(backups[0].string()).value_or("x"), riclasBytes);
  EXPECT_EQ(plat::statPath(backups[0].string()).mtimeMillis / 1000, riclasTime / 1000);

  // What the operator saw: the folder in the confirmation, then the result.
  ASSERT_EQ(oper->seen().size(), 2u);
  EXPECT_NE(oper->seen()[0].find("Pasta: "), std::string::npos);
  EXPECT_NE(flat(oper->seen()[0]).find("VELTAR"), std::string::npos);
  EXPECT_NE(oper->seen()[1].find("Importando dados..."), std::string::npos);

  // A second run with the same tariff finds nothing to audit.
  size_t audits = readTable(product("RICLA9.DBF")).rows.size();
  EXPECT_EQ(run({kConfirm, kDone}), 0);
  EXPECT_EQ(readTable(product("RICLA9.DBF")).rows.size(), audits);
}

// On a network share every file call is a round trip to the server. The
// calls of a run, counted through the platform table, stay within 13 per
// tariff record beyond the fixed cost of the run (opening, the backup, the
// one pass over RICLA9's index pages at the start); the model still holds.
TEST_F(Update, FileCallsStayWithinThirteenPerTariffRecord) {
  makeSampleHere({.codes = 2000, .tariff = 2100, .audit = 3000, .changePercent = 14, .newPercent = 5});
  TableRows riclasBefore = readTable(product("RICLAS.DBF"));
  TableRows tariff = readTable(file("GECEX269.DBF"));
  const int64_t indexPages = plat::statPath(product("RICLA9.ntx")).size / 1024;
  int64_t calls = 0;
  {
    plat::FaultScope counting;
    const plat::Ops& os = counting.original();
    plat::Ops& o = plat::ops();
    auto count = [&calls](auto f) {
      return [&calls, f](auto... a) {
        ++calls;
        return f(a...);
      };
    };
    o.open = count(os.open);
    o.read = count(os.read);
    o.write = count(os.write);
    o.sync = count(os.sync);
    o.truncate = count(os.truncate);
    o.size = count(os.size);
    o.close = count(os.close);
    o.lock = count(os.lock);
    o.unlock = count(os.unlock);
    o.lockWait = count(os.lockWait);
    o.stat = count(os.stat);
    o.remove = count(os.remove);
    o.rename = count(os.rename);
    o.syncDir = count(os.syncDir);
    o.setMtime = count(os.setMtime);
    EXPECT_EQ(run({kConfirm, kDone}), 0);
  }
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  const int64_t records = static_cast<int64_t>(tariff.rows.size());
  const int64_t fixed = indexPages + 400;
  std::printf("file calls: %lld for %lld tariff records (%.1f a record beyond %lld)\n", static_cast<long long>(calls),
              static_cast<long long>(records), double(calls - fixed) / double(records), static_cast<long long>(fixed));
  // RICLAS records go in groups under one audit append, their changes made
  // only once the group's audit records are in (docs/clasupd.md tells where
  // each call goes): 8.9 calls a record on Linux, 10.1 on Windows (Wine).
  EXPECT_LE(calls, 13 * records + fixed);
  std::string day = today();
  Expected e = model(riclasBefore, tariff, day);
  expectRiclas(readTable(product("RICLAS.DBF")), e);
  expectAudit(readTable(product("RICLA9.DBF")), static_cast<size_t>(sample.audit), e, day);
  expectSound(product());
}

TEST_F(Update, EscOrCancelAtTheConfirmationChangesNothing) {
  makeSampleHere();
  std::string before = plat::readWholeFile(product("RICLAS.DBF")).value_or("");
  for (int key : {con::key::Esc, static_cast<int>('C')}) {
    EXPECT_EQ(run({{"Confirme a pasta", key}}), 0);
    EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
    EXPECT_EQ(plat::readWholeFile(product("RICLAS.DBF")).value_or(""), before);
    EXPECT_FALSE(fs::exists(product("BK")));
    EXPECT_EQ(readTable(product("RICLA9.DBF")).rows.size(), static_cast<size_t>(sample.audit));
  }
}

TEST_F(Update, WithoutTheFolderSettingThePickerOpensUntilAFolderIsChosen) {
  makeSampleHere();
  plat::writeWholeFile(file("WINDOWS/KORVO.INI"), "[VELTAR]\r\nOUTRA=1\r\n");
  std::vector<std::string> titles;
  int calls = 0;
  std::string folder = product();
  rt::replaceRoutine("FBROWSEFORFOLDER", [&](Args& a) {
    titles.push_back(a[0].string());
    EXPECT_FALSE(a[2].log());  // no button that makes a folder
    return Value(++calls < 3 ? std::string() : folder);
  });
  EXPECT_EQ(run({kConfirm, kDone}), 0);
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(titles, std::vector<std::string>(3, "Indique a pasta do Veltar"));
  EXPECT_GT(readTable(product("RICLA9.DBF")).rows.size(), static_cast<size_t>(sample.audit));
}

TEST_F(Update, SelectingAnotherFolderAsksAgainAboutTheNewOne) {
  makeSampleHere();
  std::string other = file("OUTRA");
  fs::create_directories(other);
  rt::replaceRoutine("FBROWSEFORFOLDER", [&](Args&) { return Value(other); });
  // "Selecionar outra" (the second button), then the folder without RICLAS.
  EXPECT_EQ(run({{"Confirme a pasta", con::key::Right},
                 {"Confirme a pasta", con::key::Enter},
                 {"OUTRA", con::key::Enter},
                 {"Arquivo de classificacao nao encontrado", con::key::Enter}}),
            0);
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  EXPECT_NE(flat(oper->seen().back()).find("OUTRA"), std::string::npos);
  EXPECT_FALSE(fs::exists(file("OUTRA/BK")));
}

TEST_F(Update, AMissingSourceIsALineOnTheConsole) {
  makeSampleHere();
  EXPECT_EQ(run({}, "tabela"), 0);
  std::string expected = "Arquivo " + plat::absolutePath("TABELA.DBF") + " nao encontrado!";
  EXPECT_NE(flat(oper->text()).find(expected), std::string::npos) << oper->text();
}

TEST_F(Update, SourceNamesAreNormalised) {
  struct Case {
    const char* arg;
    const char* file;
  } cases[] = {{"", "GECEX269.DBF"},       {"tabela", "TABELA.DBF"}, {"TABELA.DBF", "TABELA.DBF"},
               {"x.dbf.dbf", "X.DBF"},     {"a.dbfb", "AB.DBF"},     {"sub/t", "SUB/T.DBF"}};
  for (const Case& c : cases)
    EXPECT_EQ(sourcePath(c.arg), plat::absolutePath(c.file)) << c.arg;
}

TEST_F(Update, CodesAreNormalised) {
  struct Case {
    const char* text;
    const char* code;
  } cases[] = {{"0101.21.00", "01012100"}, {" 0101.21.00 ", "01012100"}, {"0101210099", "01012100"},
               {"0101", "0101    "},       {"", ""},                     {"  . ", ""},
               {"01.01", "0101    "}};
  for (const Case& c : cases) EXPECT_EQ(ncmCode(c.text), c.code) << c.text;
}

TEST_F(Update, WithoutRiclasTheAlertNamesTheFolder) {
  makeSampleHere();
  fs::remove(product("RICLAS.DBF"));
  EXPECT_EQ(run({{"Confirme a pasta", con::key::Enter}, {"Arquivo de classificacao nao encontrado", con::key::Enter}}),
            0);
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  EXPECT_NE(flat(oper->seen().back()).find("VELTAR"), std::string::npos);
  EXPECT_FALSE(fs::exists(product("BK")));
}

TEST_F(Update, AnEmptyTariffShowsNoBarAndEndsUpdated) {
  makeSampleHere({.codes = 20, .tariff = 0, .audit = 3});
  EXPECT_EQ(run({kConfirm, kDone}), 0);
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  EXPECT_EQ(oper->seen().back().find("Lendo"), std::string::npos);
  EXPECT_EQ(readTable(product("RICLA9.DBF")).rows.size(), 3u);
}

}  // namespace
}  // namespace kor::app::testing

namespace kor::app::testing {
namespace {

TEST_F(Update, RecordsLeftOutOfTheirIndexesGetTheirKeysBeforeTheRun) {
  makeSampleHere({.codes = 50, .tariff = 60, .audit = 10});
  // Records appended without their indexes open, as a program killed
  // between a record and its keys leaves them.
  for (const char* t : {"RICLAS.DBF", "RICLA9.DBF"}) {
    tables::OpenSpec s;
    s.file = product(t);
    s.alias = "_RAW";
    int n = tables::openTable(s);
    ASSERT_NE(n, 0);
    tables::WorkArea* a = tables::area(n);
    ASSERT_TRUE(a->append());
    a->putField(a->fieldPos("NCM"), Value("99999999"));
    if (std::string(t) == "RICLA9.DBF") a->putField(a->fieldPos("CHAVE"), Value(checkKey(auditKeyPartsOfCurrent())));
    tables::closeArea(n);
  }
  EXPECT_EQ(run({kConfirm, kDone}), 0);
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  expectSound(product());  // the lost keys are back; the code 99999999 is not appended twice
}

}  // namespace
}  // namespace kor::app::testing

namespace kor::app::testing {
namespace {

// --- the backup ----------------------------------------------------------------------

class Backup : public Update {
 protected:
  std::vector<fs::path> backups() {
    std::vector<fs::path> out;
    if (fs::exists(product("BK")))
      for (const auto& entry : fs::directory_iterator(product("BK"))) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string bytes(const std::string& f) { return plat::readWholeFile(f).value_or("<none>"); }
};

// Backups of the stamp the run would take and of the seconds after it
// exist (another copy of the program, a rerun in the same second): none of
// them is replaced; the run's copy takes the next free stamp.
TEST_F(Backup, AnExistingBackupIsNeverReplaced) {
  plat::VirtualClock clock(plat::fromLocalTime(plat::LocalTime{2026, 3, 1, 23, 59, 58, 0, 0}));
  makeSampleHere();
  std::string riclas = bytes(product("RICLAS.DBF"));
  fs::create_directories(product("BK"));
  for (const char* stamp : {"20260301235958", "20260301235959", "20260302000000"})
    plat::writeWholeFile(product(std::string("BK/RICLAS.") + stamp), std::string("old ") + stamp);
  EXPECT_EQ(run({kConfirm, kDone}), 0);
  std::vector<fs::path> files = backups();
  ASSERT_EQ(files.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bytes(files[i].string()), "old " + files[i].filename().string().substr(7));
  EXPECT_EQ(files[3].filename().string(), "RICLAS.20260302000001");
  EXPECT_EQ(bytes(files[3].string()), riclas);
}

// A copy that fails (a full disk) leaves no file, and the run goes on.
TEST_F(Backup, AFailedCopyLeavesNoFile) {
  makeSampleHere();
  std::string riclas = bytes(product("RICLAS.DBF"));
  {
    plat::FaultScope faults;
    plat::failWritesTo(faults, "RICLAS.2", plat::kDiskFull, 100);
    EXPECT_EQ(run({kConfirm, kDone}), 0);
  }
  EXPECT_TRUE(backups().empty());
  EXPECT_NE(bytes(product("RICLAS.DBF")), riclas);  // the update ran
}

// Another program holds a RICLAS record with a change it has not written
// yet: the copy waits until the writer is done, and holds the change.
TEST_F(Backup, TheCopyWaitsForWritersAndHoldsAWholeImage) {
  plat::VirtualClock clock;
  makeSampleHere();
  tables::OpenSpec s;
  s.file = product("RICLAS.DBF");
  s.alias = "_WRITER";
  s.shared = true;
  int writer = tables::openTable(s);
  ASSERT_NE(writer, 0);
  tables::WorkArea* w = tables::area(writer);
  ASSERT_TRUE(w->goTo(3));
  ASSERT_TRUE(w->lockRecord());
  ASSERT_TRUE(w->putField(w->fieldPos("UNIDADE"), Value("XX")));
  std::string imageAfterWriter;
  bool backupWhileHeld = false;
  clock.onSleep([&](int64_t) {
    if (writer == 0) return;
    backupWhileHeld = !backups().empty();
    tables::area(writer)->unlock();  // writes the change, then lets go
    imageAfterWriter = bytes(product("RICLAS.DBF"));
    tables::closeArea(writer);
    writer = 0;
  });
  EXPECT_EQ(run({kConfirm, kDone}), 0);
  EXPECT_EQ(writer, 0) << "the copy did not wait for the writer";
  EXPECT_FALSE(backupWhileHeld);
  std::vector<fs::path> files = backups();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(bytes(files[0].string()), imageAfterWriter);
}

}  // namespace
}  // namespace kor::app::testing
