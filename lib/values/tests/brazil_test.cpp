/*
 * Tests the Brazil value routines: mod11 check digits, checkCnpj and its outcome kinds, cpfDigits
 * and cpfValid, roundAbnt on decimal digits, and the INFOUFBRASIL state table. Each case table is
 * walked in a loop that streams the input into the failure message, so a failing case names
 * itself.
 */
#include "values/brazil.h"

#include <gtest/gtest.h>

#include "values/cp850.h"
#include "values/textform.h"

namespace kor {
namespace {

TEST(Brazil, Mod11) {
  EXPECT_EQ(mod11("1"), "9");
  EXPECT_EQ(mod11(""), "");
  EXPECT_EQ(mod11("0"), "0");            // remainder 0
  EXPECT_EQ(mod11("112223330001"), "8");  // 11 - 3
  EXPECT_EQ(MOD11(Value("1")).string(), "9");
}

// Each case gives the text, the expected kind and, for kDigits, the check digits to append; the
// empty string counts as valid.
TEST(Brazil, CnpjWithAndWithoutSeparators) {
  struct Case {
    const char* text;
    CnpjCheck::Kind kind;
    const char* digits;
  } cases[] = {
      {"11222333000181", CnpjCheck::kValid, ""},
      {"11.222.333/0001-81", CnpjCheck::kValid, ""},
      {"11.222.333/0001-82", CnpjCheck::kInvalid, ""},
      {"11222333000180", CnpjCheck::kInvalid, ""},
      {"112223330001", CnpjCheck::kDigits, "81"},
      {"11.222.333/0001", CnpjCheck::kDigits, "81"},
      {"", CnpjCheck::kValid, ""},
      {"AB123", CnpjCheck::kRejected, ""},
      {" 1222333000181", CnpjCheck::kRejected, ""},
      {"1 222333000181", CnpjCheck::kRejected, ""},
      {"N5222333000181", CnpjCheck::kInvalid, ""},      // N and a digit are read as digits
      {"1122233300018", CnpjCheck::kInvalid, ""},       // 13 digits
      {"112223330001811", CnpjCheck::kInvalid, ""},     // 15 digits
      {"11..222333000181", CnpjCheck::kValid, ""},      // separators anywhere
      {"00000000000000", CnpjCheck::kValid, ""},        // all equal digits are not refused for that
  };
  for (const Case& c : cases) {
    CnpjCheck r = checkCnpj(c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.digits, c.digits) << c.text;
  }
}

TEST(Brazil, CnpjNiReadsAsNinetyNine) {
  // The base uses "99" in place of "NI", so the digits computed for it must also validate the NI
  // form, in upper or lower case.
  std::string base = "99" + std::string("2223330001");
  std::string digits = cnpjDigits(base);
  EXPECT_EQ(checkCnpj("NI2223330001" + digits).kind, CnpjCheck::kValid);
  EXPECT_EQ(checkCnpj("ni2223330001" + digits).kind, CnpjCheck::kValid);
  EXPECT_EQ(checkCnpj("NI2223330001").digits, digits);
}

TEST(Brazil, Cpf) {
  EXPECT_EQ(cpfDigits("529982247"), "25");
  EXPECT_TRUE(cpfValid("52998224725"));
  EXPECT_FALSE(cpfValid("52998224726"));
  EXPECT_FALSE(cpfValid("529.982.247-25"));  // read position by position
  // First remainder 1: the first check digit is 0.
  EXPECT_EQ(cpfDigits("100000001"), "08");
  EXPECT_TRUE(cpfValid("10000000108"));
  EXPECT_TRUE(cpfValid("11111111111"));  // one repeated digit is not refused for that
  EXPECT_FALSE(cpfValid(""));
  EXPECT_FALSE(cpfValid("5"));
}

// Rounds n, held with dec decimals, to d decimals and renders it with strNumber; the cases trim
// the padding with alltrim.
std::string rounded(double n, int dec, int d) { return strNumber(roundAbnt(Value::number(n, dec), d)); }

// A dropped digit of exactly half goes to the even neighbour (2.45 to 2.4, 2.55 to 2.6), anything
// past half rounds up (2.451 to 2.5), and 1.005 and 1.015 show the decimal digits are read, not
// the binary double. -0.05 gives "0.0" with no minus.
TEST(Brazil, RoundAbntOnDecimalDigits) {
  struct Case {
    double n;
    int dec, d;
    const char* out;
  } cases[] = {
      {2.45, 2, 1, "2.4"},   {2.55, 2, 1, "2.6"},    {2.451, 3, 1, "2.5"},  {2.44, 2, 1, "2.4"},
      {2.46, 2, 1, "2.5"},   {3.5, 1, 0, "4"},       {2.5, 1, 0, "2"},      {2.675, 3, 2, "2.68"},
      {1.005, 3, 2, "1.00"}, {1.015, 3, 2, "1.02"},  {-2.45, 2, 1, "-2.4"}, {-2.55, 2, 1, "-2.6"},
      {-0.05, 2, 1, "0.0"},  {9.95, 2, 1, "10.0"},   {99.5, 1, 0, "100"},   {2.4, 1, 3, "2.4"},
      {0.0000000015, 10, 9, "0.000000002"},          {0.0000000025, 10, 9, "0.000000002"},
      {1e15 + 0.5, 1, 0, "1000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(alltrim(rounded(c.n, c.dec, c.d))), c.out) << c.n;
  EXPECT_EQ(roundAbnt(Value::number(2.45, 2), 1).decimals(), 1);
  EXPECT_DOUBLE_EQ(roundAbnt(Value::number(1e300, 0), 2).num(), 1e300);  // nothing to drop
  EXPECT_TRUE(roundAbnt(Value("x"), 1).isText());
}

// A known code gives a two-element array, while lowercase, unknown and empty codes give an empty
// array; the expected names are built with the _cp literal.
TEST(Brazil, States) {
  Value sp = INFOUFBRASIL(Value("SP"));
  ASSERT_EQ(sp.size(), 2u);
  EXPECT_EQ(sp.at(0).str(), "São Paulo"_cp);
  EXPECT_EQ(sp.at(1).str(), "São Paulo"_cp);
  EXPECT_EQ(INFOUFBRASIL(Value("AL")).at(1).str(), "Maceió"_cp);
  EXPECT_EQ(INFOUFBRASIL(Value("sp")).size(), 0u);
  EXPECT_TRUE(INFOUFBRASIL(Value("XX")).isArray());
  EXPECT_EQ(INFOUFBRASIL(Value()).size(), 0u);
}

}  // namespace
}  // namespace kor
