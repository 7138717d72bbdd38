// Templates: literal text and expressions, text and value modes, the bar
// line and line-break markers, the type check, failing expressions with
// their alerts and log entries, and hostile templates.
#include "errors/concat.h"
#include "errors/handler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "errors/tests/fixture.h"
#include "expr/expr.h"
#include "values/cp850.h"
#include "values/routines.h"

namespace kor::err {
namespace {

using testing::FolderTest;
using testing::ScriptedUser;

class ConcatTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    rt::installModules({&values::module(), &expr::module(), &module()});
  }
  std::string expand(std::string_view t) { return CONCAT(Value(t)).string(); }
  ScriptedUser user_;
};

TEST_F(ConcatTest, TemplatesExpandInTextMode) {
  rt::publicVar("CNOME", Value("Ana"));
  rt::publicVar("NVALOR", Value::number(1.5, 2));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Total: |1+1| itens", "Total: 2 itens"},
      {"  sem barras  ", "sem barras"},
      {"|", "|"},
      {" | ", "|"},
      {"|CNOME|, |NVALOR| e |CNOME|", "Ana, 1,50 e Ana"},
      {"a@QL@b", "a\r\nb"},
      {"antes\r\n|\r\ndepois", "antes\r\n|\r\ndepois"},
      {"|Upper(CNOME)|\r\n|\r\n|CNOME|", "ANA\r\n|\r\nAna"},
      {"|.T.|", "Verdadeiro"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.in;
  EXPECT_EQ(CONCAT(Value("  x  "), Value::logical(false)).string(), "  x  ");
  EXPECT_EQ(CONCAT(Value("Valor: |0|"), {}, Value("-")).string(), "Valor: -");
  EXPECT_TRUE(user_.alerts.empty());
}

TEST_F(ConcatTest, ValueModeReturnsTheValueOfASingleExpression) {
  Value n = CONCAT(Value("|2*3|"), {}, {}, Value::logical(false));
  ASSERT_TRUE(n.isNumber());
  EXPECT_EQ(n.integer(), 6);
  EXPECT_TRUE(CONCAT(Value("|DATE()|"), {}, {}, Value::logical(false)).isDate());
  EXPECT_EQ(CONCAT(Value("n=|2*3|"), {}, {}, Value::logical(false)).integer(), 6);  // the value replaced the text
  EXPECT_EQ(CONCAT(Value("|'a'|b"), {}, {}, Value::logical(false)).string(), "ab");
}

TEST_F(ConcatTest, AnExpressionThatDoesNotTypeGivesTheTemplateBack) {
  user_.answers = {2, 1};  // "Mostrar string", then Ok
  EXPECT_EQ(expand(" Total |NAOEXISTE| fim "), " Total |NAOEXISTE| fim ");
  ASSERT_EQ(user_.alerts.size(), 2u);
  EXPECT_EQ(user_.alerts[0].message,
            std::string("Atençäo;Expressao inválida;NAOEXISTE;Verificar configuraçäo "_cp));
  EXPECT_EQ(user_.alerts[0].buttons, (std::vector<std::string>{" Ok ", "Mostrar string"}));
  EXPECT_EQ(user_.alerts[1].message, " Total |NAOEXISTE| fim ");
  // Unbalanced bars end with an empty expression, which the check reports.
  EXPECT_EQ(expand("a |1| b |"), "a |1| b |");
  EXPECT_EQ(expand("a |1+"), "a |1+");
  EXPECT_EQ(user_.alerts.size(), 4u);
}

TEST_F(ConcatTest, AFailingExpressionIsLoggedAndThePreviousValueUsed) {
  rt::publicVar("NZERO", Value(0));
  user_.answers = {1};
  EXPECT_EQ(expand("|10| e |1/NZERO|"), "10 e 10");
  ASSERT_EQ(user_.alerts.size(), 1u);
  EXPECT_EQ(user_.alerts[0].message, std::string("Expressão inválida;1/NZERO"_cp));
  std::string log = read("ERRO.LOG");
  EXPECT_NE(log.find("1340"), std::string::npos) << log;
  // The first expression failing: nothing to use again.
  EXPECT_EQ(expand("[|1/NZERO|]"), "[]");
}

TEST_F(ConcatTest, SwitchesMsgChkAndDbg) {
  rt::publicVar("MSG_CONCAT", Value::logical(false));
  EXPECT_EQ(expand("x|NAOEXISTE|y"), "xy");  // no check, no alert: logged, nothing to reuse
  EXPECT_TRUE(user_.alerts.empty());
  EXPECT_NE(read("ERRO.LOG").find("NAOEXISTE"), std::string::npos);
  rt::releaseVar("MSG_CONCAT");

  rt::publicVar("CHKCONCAT", Value("qualquer"));
  user_.answers = {1};
  EXPECT_EQ(expand("x|NAOEXISTE|y"), "xy");  // evaluated without the check
  ASSERT_EQ(user_.alerts.size(), 1u);
  EXPECT_EQ(user_.alerts[0].message, std::string("Expressão inválida;NAOEXISTE"_cp));
  rt::releaseVar("CHKCONCAT");

  rt::publicVar("DBGCONCAT", Value::logical(true));
  EXPECT_EQ(expand("|1+1| |2+2|"), "2 4");
  EXPECT_EQ(read("CONCAT.LOG"), "2+2");
}

TEST_F(ConcatTest, HostileTemplates) {
  rt::publicVar("MSG_CONCAT", Value::logical(false));
  // A variable whose value is a template naming itself.
  rt::publicVar("CREC", Value("<|CONCAT(CREC)|>"));
  std::string r = expand("|CONCAT(CREC)|");
  EXPECT_FALSE(r.empty());
  // One that uses itself twice (the second time as the previous value of a
  // failing expression) doubles at every level: it stops at the longest
  // text, with a string overflow in the log.
  expr::limits().maxText = 1 << 20;
  rt::publicVar("CDOBRA", Value("<|CONCAT(CDOBRA)|>|CONCAT(|"));
  std::string doubled = expand("|CONCAT(CDOBRA)|");
  expr::limits() = expr::Limits{};
  EXPECT_LE(doubled.size(), size_t{1} << 20);
  EXPECT_GT(doubled.size(), size_t{1} << 18);
  EXPECT_NE(read("ERRO.LOG").find("1209"), std::string::npos);
  // A 1 MB template with many expressions.
  std::string big;
  while (big.size() < (1u << 20)) big += "abc|1|\r\n|\r\n@QL@";
  std::string out = expand(big);
  EXPECT_EQ(out.size(), big.size() / 15 * 11);
  EXPECT_EQ(out.substr(0, 12), "abc1\r\n|\r\n\r\na");
}

TEST_F(ConcatTest, RandomTemplatesGiveAValue) {
  rt::publicVar("MSG_CONCAT", Value::logical(false));
  rt::publicVar("NUM", Value(7));
  unsigned seed = static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()) + 17u;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  const std::string alphabet = "||||a1+()\r\n@QL#  \"'NUM*/.T";
  for (int i = 0; i < 300; ++i) {
    std::string t;
    size_t n = rng() % 40;
    for (size_t k = 0; k < n; ++k) t += alphabet[rng() % alphabet.size()];
    rt::publicVar("CTPL", Value(t));
    Value text = CONCAT(Value(t));
    EXPECT_TRUE(text.isText()) << t;
    CONCAT(Value(t), Value::logical(false), Value("-"), Value::logical(false));
  }
}

}  // namespace
}  // namespace kor::err
