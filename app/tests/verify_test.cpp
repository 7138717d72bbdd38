// The audit-trail check: a trail the update wrote holds; one record changed
// afterwards by a program that writes the file's bytes is reported with its
// number, code, field, date and user, and the check's exit code says so.
#include <cstring>

#include "app/tests/fixture.h"
#include "app/verify.h"
#include "values/textform.h"

namespace kor::app::testing {
namespace {

const Operator::Answer kConfirm{"Confirme a pasta do VELTAR", con::key::Enter};
const Operator::Answer kDone{"Atualizado!", con::key::Enter};

class Verify : public AppTest {
 protected:
  // Writes `text` over the bytes of field `field` of record `rec`, as a
  // program that knows nothing of the check key would.
  void overwrite(const std::string& table, uint32_t rec, const std::string& field, const std::string& text) {
    std::string bytes = plat::readWholeFile(table).value_or("");
    ASSERT_GT(bytes.size(), 32u);
    auto u16 = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(bytes[at])) |
                                       static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8; };
    const size_t headerLen = u16(8), recordLen = u16(10);
    size_t offset = 1;  // the deletion flag
    for (size_t d = 32; d + 32 <= headerLen && bytes[d] != '\x0D'; d += 32) {
      std::string name(bytes.data() + d, strnlen(bytes.data() + d, 11));
      const size_t len = static_cast<uint8_t>(bytes[d + 16]);
      if (name == field) {
        std::string padded = text;
        padded.resize(len, ' ');
        bytes.replace(headerLen + (rec - 1) * recordLen + offset, len, padded);
        ASSERT_EQ(plat::writeWholeFile(table, bytes), 0);
        return;
      }
      offset += len;
    }
    FAIL() << "no field " << field;
  }
};

TEST_F(Verify, ATrailTheUpdateWroteHolds) {
  makeSampleHere();
  ASSERT_EQ(run({kConfirm, kDone}), 0);
  std::vector<std::string> lines;
  EXPECT_EQ(verifyCommand(product(), lines), 0);
  TrailCheck c = checkAuditTrail(product());
  EXPECT_TRUE(c.faults.empty());
  EXPECT_GT(c.records, static_cast<uint64_t>(sample.audit));  // the sample's and the run's records
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Registros verificados: " + std::to_string(c.records) +
                              std::string("; chaves que não conferem: 0"_cp));
}

TEST_F(Verify, ARecordChangedOutsideIsReported) {
  makeSampleHere();
  ASSERT_EQ(run({kConfirm, kDone}), 0);
  TableRows trail = readTable(product("RICLA9.DBF"));
  const uint32_t rec = static_cast<uint32_t>(trail.rows.size()) - 3;  // one the run wrote
  const auto& row = trail.rows[rec - 1];
  overwrite(product("RICLA9.DBF"), rec, "DEPOIS", "99.99");

  std::vector<std::string> lines;
  EXPECT_EQ(verifyCommand(product(), lines), 2);
  TrailCheck c = checkAuditTrail(product());
  ASSERT_EQ(c.faults.size(), 1u);
  const TrailFault& f = c.faults[0];
  EXPECT_EQ(f.recno, rec);
  EXPECT_EQ(f.ncm, alltrim(row.at("NCM").str()));
  EXPECT_EQ(f.campo, alltrim(row.at("CAMPO").str()));
  EXPECT_EQ(f.usuario, alltrim(row.at("USUARIO").str()));
  EXPECT_EQ(f.data.julian(), row.at("DATA").julian());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], faultLine(f));
  EXPECT_NE(lines[0].find("Registro " + std::to_string(rec) + ": NCM " + f.ncm), std::string::npos);
  EXPECT_NE(lines[1].find("chaves que não conferem: 1"_cp), std::string::npos);

  // A record of the sample's own history, its key changed instead.
  overwrite(product("RICLA9.DBF"), 2, "CHAVE", std::string(32, 'f'));
  EXPECT_EQ(checkAuditTrail(product()).faults.size(), 2u);
}

TEST_F(Verify, ATrailThatCannotBeReadIsAnError) {
  makeSampleHere();
  std::vector<std::string> lines;
  EXPECT_EQ(verifyCommand(file("NOWHERE"), lines), 1);
  ASSERT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace kor::app::testing
