// Runs without an operator in this process: the progress lines caught, a
// console on which any wait for a key fails the test. A complete run gives
// what the attended run gives (the model) and its summary; a folder that is
// not there and a record another program keeps locked past --espera end
// the run with their exit codes, their lines and their ERRO.LOG entries,
// nothing changed.
#include "app/options.h"
#include "app/tests/fixture.h"
#include "app/tests/model.h"
#include "app/unattended.h"
#include "app/verify.h"
#include "platform/clock.h"
#include "tables/engine/locks.h"
#include "values/textform.h"

namespace kor::app::testing {
namespace {

class Alone : public AppTest {
 protected:
  void TearDown() override {
    resetUnattended();
    AppTest::TearDown();
  }
  // Runs the update without an operator; the exit code.
  int runAlone(const std::string& folder, int64_t waitMillis = -1, const std::string& tariff = "") {
    app::Unattended& u = unattended();
    u.on = true;
    u.folder = folder;
    u.waitMillis = waitMillis;
    u.line = [this](const std::string& l) { lines.push_back(l); };
    auto op = std::make_unique<Operator>(std::vector<Operator::Answer>{});
    oper = op.get();
    con::setBackend(std::move(op));
    return startup::runApplication([&] { runUnattended(tariff); });
  }

  std::string errorLog() {
    std::string text = plat::readWholeFile(file("ERRO.LOG")).value_or("");
    return text + plat::readWholeFile(product("ERRO.LOG")).value_or("");
  }

  std::vector<std::string> lines;
};

TEST(CommandLine, OptionsAndTheTariff) {
  CommandLine c = parseCommandLine({"--pasta", "/x/VELTAR", "--sim", "--espera", "12", "tarifa"});
  EXPECT_TRUE(c.yes);
  EXPECT_EQ(c.folder, "/x/VELTAR");
  EXPECT_EQ(c.waitMillis, 12000);
  EXPECT_EQ(c.tariff, "tarifa");
  EXPECT_TRUE(c.error.empty());
  CommandLine plain = parseCommandLine({"GECEX270"});
  EXPECT_EQ(plain.action, CommandLine::Action::Update);
  EXPECT_FALSE(plain.yes);
  EXPECT_EQ(plain.tariff, "GECEX270");
  EXPECT_EQ(parseCommandLine({"--verificar"}).action, CommandLine::Action::Verify);
  EXPECT_EQ(parseCommandLine({"--previa", "T"}).action, CommandLine::Action::Preview);
  const std::vector<std::vector<std::string>> bad = {
      {"--pasta"}, {"--sim", "--espera", "x"}, {"--espera", "-1"}, {"--verificar", "--sim"}};
  for (const auto& line : bad) EXPECT_FALSE(parseCommandLine(line).error.empty()) << line[0];
}

TEST_F(Alone, RunsWithoutADialogueAndEndsWithItsSummary) {
  makeSampleHere();
  TableRows riclasBefore = readTable(product("RICLAS.DBF"));
  TableRows tariff = readTable(file("GECEX269.DBF"));
  EXPECT_EQ(runAlone(product()), 0);
  EXPECT_TRUE(oper->seen().empty());  // nothing asked

  rt::set(rt::Set::DateFormat, Value("dd/mm/yy"));
  std::string day = dtoc(DateTime{julianToday()});
  Expected e = model(riclasBefore, tariff, day);
  expectRiclas(readTable(product("RICLAS.DBF")), e);
  expectAudit(readTable(product("RICLA9.DBF")), static_cast<size_t>(sample.audit), e, day);

  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Fazendo backup do RICLAS.DBF...");
  EXPECT_EQ(lines[1], "Abrindo tabelas...");
  EXPECT_EQ(lines[2], "Importando dados...");
  const std::string total = std::to_string(sample.tariff);
  EXPECT_EQ(lines[lines.size() - 2], "Importando: " + total + " de " + total + " (100%)");
  EXPECT_EQ(lines.back(), "Atualizado: " + total + " registros lidos, " + std::to_string(sample.newCodes) +
                              " NCM novos, " + std::to_string(e.audits.size()) +
                              std::string(" alterações auditadas"_cp));
}

TEST_F(Alone, AFolderThatIsNotThereEndsTheRun) {
  makeSampleHere();
  std::string riclas = plat::readWholeFile(product("RICLAS.DBF")).value_or("");
  EXPECT_EQ(runAlone(file("NOWHERE")), kExitError);
  EXPECT_TRUE(oper->seen().empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("nao encontrada"), std::string::npos) << lines[0];
  EXPECT_NE(errorLog().find(lines[0]), std::string::npos) << errorLog();
  EXPECT_EQ(plat::readWholeFile(product("RICLAS.DBF")).value_or("x"), riclas);
}

TEST_F(Alone, ALockedRecordWaitsWithLinesThenGivesUp) {
  makeSampleHere();
  std::string riclas = plat::readWholeFile(product("RICLAS.DBF")).value_or("");
  size_t audits = readTable(product("RICLA9.DBF")).rows.size();
  // Another program holds every record of RICLAS (and its append byte).
  plat::OpenResult other =
      plat::openFile(product("RICLAS.DBF"), plat::Access::ReadWrite, plat::Share::DenyNone, plat::Disposition::OpenExisting);
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(plat::lockRange(other.handle, tables::kLockBase, tables::kFileLockLen, true), plat::LockResult::Locked);
  int code;
  {
    plat::VirtualClock clock;
    code = runAlone(product(), 7000);
  }
  plat::unlockRange(other.handle, tables::kLockBase, tables::kFileLockLen);
  plat::closeFile(other.handle);
  EXPECT_EQ(code, kExitWaitTimeout);
  EXPECT_TRUE(oper->seen().empty());

  // A line at the start of the wait and every 3 seconds, then the end.
  std::vector<std::string> waits;
  for (const std::string& l : lines)
    if (l.find("Registro travado em RICLAS") == 0) waits.push_back(l);
  ASSERT_EQ(waits.size(), 4u) << lines.back();
  EXPECT_EQ(waits[0], "Registro travado em RICLAS, aguardando (0 s)");
  EXPECT_EQ(waits[1], "Registro travado em RICLAS, aguardando (3 s)");
  EXPECT_EQ(waits[2], "Registro travado em RICLAS, aguardando (6 s)");
  EXPECT_EQ(waits[3], "Registro travado em RICLAS: espera de 7 s esgotada");
  EXPECT_EQ(lines.back(), waits[3]);
  EXPECT_NE(errorLog().find(waits[3]), std::string::npos);
  // Nothing changed, nothing audited.
  EXPECT_EQ(plat::readWholeFile(product("RICLAS.DBF")).value_or("x"), riclas);
  EXPECT_EQ(readTable(product("RICLA9.DBF")).rows.size(), audits);
}

// Another copy holding the byte that keeps two copies from adding the same
// code: the run waits at its first new code with the same lines and gives
// up the same way; what it changed before is complete and sealed.
TEST_F(Alone, TheNewCodeByteHeldWaitsThenGivesUp) {
  makeSampleHere();
  ASSERT_GT(sample.newCodes, 0);
  plat::OpenResult other =
      plat::openFile(product("RICLAS.DBF"), plat::Access::ReadWrite, plat::Share::DenyNone, plat::Disposition::OpenExisting);
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(plat::lockRange(other.handle, kNewCodeLockOffset, 1, true), plat::LockResult::Locked);
  int code;
  {
    plat::VirtualClock clock;
    code = runAlone(product(), 4000);
  }
  plat::unlockRange(other.handle, kNewCodeLockOffset, 1);
  plat::closeFile(other.handle);
  EXPECT_EQ(code, kExitWaitTimeout);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Registro travado em RICLAS, aguardando (3 s)");
  EXPECT_EQ(lines.back(), "Registro travado em RICLAS: espera de 4 s esgotada");
  std::vector<std::string> report;
  EXPECT_EQ(verifyCommand(product(), report), 0) << report.front();
}

}  // namespace
}  // namespace kor::app::testing
