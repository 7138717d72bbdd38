// References, formula texts and cell text cleaning.
#include "office/refs.h"

#include <gtest/gtest.h>

#include "office/automation.h"
#include "office/excelapp.h"
#include "office/tests/fixture.h"
#include "platform/platform.h"
#include "runtime/runtime.h"

namespace kor::office {
namespace {

// Letters are bijective base 26. For example, 28: (28-1)/26 = 1 gives "A", and the remainder 1
// gives "B", so AB. XFD (16384) is the last column.
TEST(Refs, ColumnLettersBothWays) {
  struct Case {
    long long n;
    const char* letters;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"},
               {16384, "XFD"}};
  for (const Case& c : cases) {
    EXPECT_EQ(XLSREFCOL(Value(c.n)), c.letters) << c.n;
    EXPECT_EQ(XLSNCOLUNA(c.letters), c.n) << c.letters;
  }
  // 0 and anything past 16384 give "". XFE and texts holding digits give 0, while lower case is
  // accepted.
  EXPECT_EQ(XLSREFCOL(Value(0)), "");
  EXPECT_EQ(XLSREFCOL(Value(16385)), "");
  EXPECT_EQ(XLSNCOLUNA("ab"), 28);
  EXPECT_EQ(XLSNCOLUNA("A1"), 0);
  EXPECT_EQ(XLSNCOLUNA("XFE"), 0);
}

TEST(Refs, ReferencesAndRanges) {
  EXPECT_EQ(XLSREFCOL(Value(3), Value(1), true), "$C$1");
  EXPECT_EQ(XLSREFCOL(Value("C"), Value(1), true), "C$1");  // a text column takes the column's "$" place
  EXPECT_EQ(XLSRANGE(Value(1), Value(1), Value(3), Value(10)), "A1:C10");
  // With one column and row, both ends are that cell. A nil row gives whole columns.
  EXPECT_EQ(XLSRANGE(Value(2), Value(5)), "B5:B5");
  EXPECT_EQ(XLSRANGE(Value(1), Value(), Value(3)), "A:C");
}

TEST_F(OfficeTest, FormulaTexts) {
  // A plain column number takes its row from NROW (7). A text operand is copied as is. A false
  // fifth argument leaves out the "=".
  rt::assignVar("NROW", Value(7));
  EXPECT_EQ(XLSFORMULA(Value::array({Value(1), Value(2)}), "+", Value::array({Value(2), Value(2)})), "=A2+B2");
  EXPECT_EQ(XLSFORMULA(Value(1), "*", Value("10"), "(", false), "(A7*10(");
  Value none;
  EXPECT_EQ(XLSSOMARANGE(Value::array({Value(1), Value(1), Value(1), Value(10)}), none), "=SOMA(A1:A10)");
  // A flat list joins single cells with "+". A nested pair becomes a range with ":".
  EXPECT_EQ(XLSSOMA(Value::array({Value(1), Value(3)}), Value(5), none), "=SOMA(A5+C5)");
  EXPECT_EQ(XLSSOMA(Value::array({Value::array({Value(1), Value(3)})}), Value(5), none), "=SOMA(A5:C5)");
  // Mixed lists: each piece an argument of its own, parentheses balanced.
  EXPECT_EQ(XLSSOMA(Value::array({Value(1), Value::array({Value(2), Value(4)}), Value(6)}), Value(5), none),
            "=SOMA(A5;B5:D5;F5)");
  EXPECT_EQ(XLSSOMA(Value::array({Value::array({Value(1), Value(2)}), Value::array({Value(4), Value(5)})}), Value(3),
                    none),
            "=SOMA(A3:B3;D3:E3)");
}

TEST_F(OfficeTest, TranslateFollowsTheCountry) {
  // The country follows LC_ALL. Names are matched without regard to case, and names with no
  // translation pass unchanged, as they do with a nil application.
  Value app = makeSpreadsheetApplication();
  plat::setEnv("LC_ALL", "pt_BR.UTF-8");
  EXPECT_EQ(XLSTRANSLATE(app, "SUM"), "SOMA");
  EXPECT_EQ(XLSTRANSLATE(app, "if"), "SE");
  EXPECT_EQ(XLSTRANSLATE(app, "AVERAGE"), "AVERAGE");
  plat::setEnv("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(XLSTRANSLATE(app, "SUM"), "SUM");
  plat::unsetEnv("LC_ALL");
  EXPECT_EQ(XLSTRANSLATE(Value(), "SUM"), "SUM");
}

TEST(Refs, CleaningCellTexts) {
  // This byte pair survives LIMPASTRING, but XLSMEMO drops it.
  std::string soft = "a\x8D\nb";
  EXPECT_EQ(LIMPASTRING(soft), soft);
  // Each of these bytes becomes one space, so the length stays the same.
  EXPECT_EQ(LIMPASTRING(std::string("a\x01" "b\x1C\x8F\x9D\xFFz\x8D")), "a b    z ");
  // CR LF becomes LF, and trailing spaces go.
  EXPECT_EQ(XLSMEMO("linha 1\r\nlinha 2\x8D\nfim   "), "linha 1\nlinha 2\nfim");
}

}  // namespace
}  // namespace kor::office
