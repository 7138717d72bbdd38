// The preview against the update that follows it: the preview writes
// nothing, and its list of audited changes is, field by field and in order,
// the audit records the update then appends; its summary agrees with the
// tables. The exports hold the list; the grid finds a code.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "app/preview.h"
#include "app/tests/fixture.h"
#include "app/tests/model.h"
#include "office/workbook.h"
#include "values/textform.h"

namespace kor::app::testing {
namespace {

namespace fs = std::filesystem;

const Operator::Answer kConfirm{"Confirme a pasta do VELTAR", con::key::Enter};
const Operator::Answer kDone{"Atualizado!", con::key::Enter};

class PreviewTest : public AppTest {
 protected:
  // The preview made inside a run of the program (its settings: the date
  // format and century window the update runs with).
  Preview preview(const std::string& source) {
    Preview p;
    startup::runApplication([&] { p = previewUpdate(source, product()); }, false);
    return p;
  }
};

TEST_F(PreviewTest, AgreesWithTheUpdateThatFollowsAndWritesNothing) {
  makeSampleHere();
  const std::string riclasBytes = plat::readWholeFile(product("RICLAS.DBF")).value_or("");
  const std::string trailBytes = plat::readWholeFile(product("RICLA9.DBF")).value_or("");
  const std::string indexBytes = plat::readWholeFile(product("RICLAS.ntx")).value_or("");
  TableRows riclasBefore = readTable(product("RICLAS.DBF"));
  TableRows tariff = readTable(file("GECEX269.DBF"));

  Preview p = preview(sourcePath(""));
  ASSERT_TRUE(p.ok) << p.problem;
  EXPECT_EQ(plat::readWholeFile(product("RICLAS.DBF")).value_or("x"), riclasBytes);
  EXPECT_EQ(plat::readWholeFile(product("RICLA9.DBF")).value_or("x"), trailBytes);
  EXPECT_EQ(plat::readWholeFile(product("RICLAS.ntx")).value_or("x"), indexBytes);
  EXPECT_FALSE(fs::exists(product("BK")));

  // The summary against the tables.
  std::set<std::string> tariffCodes, riclasCodes;
  for (const auto& r : tariff.rows)
    if (std::string c = ncmCode(r.at("NCM").str()); !c.empty()) tariffCodes.insert(c);
  for (const auto& r : riclasBefore.rows) riclasCodes.insert(r.at("NCM").string());
  uint64_t untouched = 0;
  for (const std::string& c : riclasCodes) untouched += tariffCodes.count(c) ? 0 : 1;
  EXPECT_EQ(p.summary.codes, tariffCodes.size());
  EXPECT_EQ(p.summary.added, static_cast<uint64_t>(sample.newCodes));
  EXPECT_EQ(p.summary.unchanged + p.summary.changed + p.summary.added, p.summary.codes);
  EXPECT_GT(p.summary.changed, 0u);
  EXPECT_EQ(p.summary.untouched, untouched);
  uint64_t perField = 0;
  for (const auto& [f, n] : p.summary.fields) perField += n;
  EXPECT_EQ(perField, p.changes.size());

  ASSERT_EQ(run({kConfirm, kDone}), 0);
  TableRows trail = readTable(product("RICLA9.DBF"));
  std::vector<const PreviewChange*> audited;
  for (const PreviewChange& c : p.changes)
    if (c.audited) audited.push_back(&c);
  ASSERT_EQ(trail.rows.size() - static_cast<size_t>(sample.audit), audited.size());
  for (size_t i = 0; i < audited.size(); ++i) {
    const auto& r = trail.rows[static_cast<size_t>(sample.audit) + i];
    const PreviewChange& c = *audited[i];
    SCOPED_TRACE("change " + std::to_string(i) + " " + c.code + " " + c.field);
    EXPECT_EQ(r.at("NCM").string(), c.code);
    EXPECT_EQ(alltrim(r.at("CAMPO").str()), c.field);
    EXPECT_EQ(alltrim(r.at("ANTES").str()), cut(c.before, 100));
    EXPECT_EQ(alltrim(r.at("DEPOIS").str()), cut(c.after, 100));
  }
  EXPECT_EQ(readTable(product("RICLAS.DBF")).rows.size(), riclasBefore.rows.size() + p.summary.added);

  // After the update the preview finds nothing more to change.
  Preview again = preview(sourcePath(""));
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.summary.changed, 0u);
  EXPECT_EQ(again.summary.added, 0u);
}

TEST_F(PreviewTest, ExportsHoldEveryChange) {
  makeSampleHere();
  Preview p = preview(sourcePath(""));
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(exportPreviewCsv(p, file("P.CSV")), "");
  std::string csv = plat::readWholeFile(file("P.CSV")).value_or("");
  size_t lines = 0;
  for (size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, p.changes.size() + 1);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "NCM;CAMPO;ANTES;DEPOIS;AUDITADO;NOVO");
  const PreviewChange& first = p.changes.front();
  EXPECT_NE(csv.find(first.code + ";" + first.field + ";"), std::string::npos);

#ifdef _WIN32
  return;  // Windows writes workbooks through Excel, which is not reached yet
#endif
  ASSERT_EQ(exportPreviewSheet(p, file("P.xlsx")), "");
  office::ReadResult book = office::readWorkbookFile(file("P.xlsx"));
  ASSERT_TRUE(book.workbook) << book.error;
  const office::Sheet& sheet = *book.workbook->sheets.at(0);
  EXPECT_EQ(sheet.used().row2, static_cast<int>(p.changes.size()) + 1);
  ASSERT_NE(sheet.cell(2, 1), nullptr);
  EXPECT_EQ(sheet.cell(2, 1)->value.string(), first.code);
  EXPECT_EQ(sheet.cell(2, 2)->value.string(), first.field);
}

// A preview made while another copy updates the same folder. The update
// (a child running the whole program) is stopped half-way on a record
// another program holds; the holder lets go as the preview starts, so both
// then run at once. The preview holds nothing that stalls the update (it
// ends with its normal result), and what it lists is consistent: every
// change is one the update makes (as a preview made before lists it), and
// each code comes whole, with all of its changes or none (none when the
// update had written it already), never part of a record.
TEST_F(PreviewTest, BesideAnUpdateOfTheSameFolderItIsConsistentAndStallsNothing) {
  makeSampleHere();
  Preview whole = preview(sourcePath(""));
  ASSERT_TRUE(whole.ok) << whole.problem;
  auto text = [](const PreviewChange& c) {
    return c.field + "|" + c.before + "|" + c.after + (c.audited ? "|S" : "|N");
  };
  std::map<std::string, std::vector<std::string>> byCode;  // code -> its changes, in order
  std::vector<std::string> changedOrder;                   // codes already in RICLAS, in the update's order
  for (const PreviewChange& c : whole.changes) {
    if (byCode[c.code].empty() && !c.newCode) changedOrder.push_back(c.code);
    byCode[c.code].push_back(text(c));
  }
  ASSERT_GT(changedOrder.size(), 4u);
  // The record the update is stopped on: a changed code half-way through.
  const std::string held = changedOrder[changedOrder.size() / 2];
  TableRows riclas = readTable(product("RICLAS.DBF"));
  size_t rec = 0;
  while (rec < riclas.rows.size() && riclas.rows[rec].at("NCM").string() != held) ++rec;
  ASSERT_LT(rec, riclas.rows.size());
  const std::string heldRec = std::to_string(rec + 1);

  auto holder = kor::testing::spawnChild("UpdateRoles.DISABLED_HoldRecord",
                                         {{"DIR", dir}, {"REC", heldRec}, {"HOLD", "120000"}, {"WAITERS", "u p"}});
  ASSERT_TRUE(kor::testing::waitForFile(file("held")));
  auto update = kor::testing::spawnChild("UpdateRoles.DISABLED_Run", {{"DIR", dir}, {"ID", "u"}, {"HELD", heldRec}});
  ASSERT_TRUE(kor::testing::waitForFile(file("waiting.u"), 120000)) << "the update never reached record " << heldRec;
  kor::testing::touchFile(file("waiting.p"));  // the holder lets go: the update goes on
  Preview beside = preview(sourcePath(""));
  EXPECT_EQ(update.wait(300000), 0);
  EXPECT_EQ(holder.wait(), 0);

  ASSERT_TRUE(beside.ok) << beside.problem;
  EXPECT_EQ(beside.summary.codes, whole.summary.codes);
  std::map<std::string, std::vector<std::string>> seen;
  std::map<std::string, bool> seenNew;
  for (const PreviewChange& c : beside.changes) {
    seen[c.code].push_back(text(c));
    seenNew[c.code] = c.newCode;
  }
  for (const auto& [code, changes] : seen) {
    SCOPED_TRACE("code " + code);
    ASSERT_TRUE(byCode.count(code)) << "a change the update does not make";
    // A new code the update has appended but not yet filled (its record
    // holds the code alone until its group is written) is listed with the
    // same changes, compared with that blank record, as changed.
    EXPECT_EQ(changes, byCode[code]) << "the code is not listed whole";
    if (seenNew[code]) {
      EXPECT_EQ(std::find(changedOrder.begin(), changedOrder.end(), code), changedOrder.end());
    }
  }
  // Codes before the held one were written when the preview started.
  EXPECT_LT(seen.size(), byCode.size());
  EXPECT_FALSE(seen.count(changedOrder.front()));

  // The update's normal result: its audit records are the first preview's
  // audited changes, and the tables are sound.
  size_t audited = 0;
  for (const PreviewChange& c : whole.changes) audited += c.audited ? 1 : 0;
  EXPECT_EQ(readTable(product("RICLA9.DBF")).rows.size(), static_cast<size_t>(sample.audit) + audited);
  expectSound(product());
}

TEST_F(PreviewTest, ATariffThatIsNotThereIsSaid) {
  makeSampleHere();
  Preview p = preview(file("NADA.DBF"));
  EXPECT_FALSE(p.ok);
  EXPECT_NE(p.problem.find("nao encontrado"), std::string::npos);
}

}  // namespace
}  // namespace kor::app::testing
