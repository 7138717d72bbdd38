// Names: fields of work areas, aliases, variables, routines, their errors
// and caches; type letters without side effects.
#include "expr/tests/fixture.h"

namespace kor::expr::testing {
namespace {

// Opens RICLAS in area 1 with two records, positioned on the first, and RICLA9 in area 2 with one.
// Recno and Select are replaced to read this MemoryData, so they follow the data context's current
// area.
class Names : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    data.open("RICLAS", {{"NCM", 'C', 8}, {"DATA", 'D', 8}, {"HORA", 'C', 8}, {"VALOR", 'N', 10, 2}});
    // The number 1.5 stored in the N(10,2) field VALOR reads back as 1.50.
    data.append(1, {Value("12345678"), Value::ymd(2024, 1, 31), Value("12:00:00"), Value::number(1.5, 1)});
    data.append(1, {Value("87654321"), Value::ymd(2023, 12, 1), Value("08:30:00"), Value(7)});
    data.go(1, 1);
    data.open("RICLA9", {{"CAMPO", 'C', 10}, {"NCM", 'C', 8}});
    data.append(2, {Value("DESCRICAO"), Value("99999999")});
    setDataContext(&data);
    rt::replaceRoutine("RECNO", [this](Args&) { return Value(data.recno(data.currentArea())); });
    rt::replaceRoutine("SELECT", [this](Args&) { return Value(data.currentArea()); });
  }
  MemoryData data;
};

// The cases expect field names in any case, alias->field, and FIELD-> or _FIELD-> for the current
// area. An area can be given as a number, a parenthesized expression or an alias text, and CAMPO
// keeps its field width of 10 with a trailing blank. alias->(expr) runs in that area, and Select()
// afterwards is 1 again.
TEST_F(Names, FieldsOfTheCurrentAndOtherAreas) {
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {
      {"NCM", "C:12345678"},
      {"ncm", "C:12345678"},
      {"riclas->ncm", "C:12345678"},
      {"RICLA9->NCM", "C:99999999"},
      {"FIELD->NCM", "C:12345678"},
      {"_FIELD->NCM", "C:12345678"},
      {"2->CAMPO", "C:DESCRICAO "},
      {"(\"ricla9\")->CAMPO", "C:DESCRICAO "},
      {"(1 + 1)->CAMPO", "C:DESCRICAO "},
      {"VALOR", "N:1.50"},
      {"VALOR * 2", "N:3.00"},
      {"NCM+DTOS(DATA)+HORA", "C:123456782024013112:00:00"},
      {"ricla9->(CAMPO + NCM)", "C:DESCRICAO 99999999"},
      {"ricla9->(Select())", "N:2"},
      {"Select()", "N:1"},
      {"(2)->(Recno())", "N:1"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ev(c.text), c.value) << c.text;
    EXPECT_EQ(lastError(), "") << c.text;
  }
  // A field's value carries its width of 10; computed values carry 0.
  EXPECT_EQ(evalText("VALOR").width(), 10);  // a field's value carries its width
}

TEST_F(Names, AreaComesBackWhenAnAliasedExpressionFails) {
  // guard() returns false when an error ends the call. The current area still comes back to 1.
  bool completed = rt::guard([&] { evalText("ricla9->(1 + 'x')"); }, [](rt::ErrorRecord&) {});
  EXPECT_FALSE(completed);
  EXPECT_EQ(data.currentArea(), 1);
  EXPECT_EQ(ev("ricla9->(NoSuchName)"), "U");
  EXPECT_EQ(lastError(), "14/1003 NOSUCHNAME");
  EXPECT_EQ(data.currentArea(), 1);
}

// An unprefixed name reads a field of the current area first; M-> and MEMVAR-> reach the variable.
// In area 3, with no table, the same name falls back to the variable.
TEST_F(Names, FieldsComeBeforeVariables) {
  rt::publicVar("NCM", Value("variable"));
  rt::publicVar("cOnlyVar", Value(1));
  EXPECT_EQ(ev("NCM"), "C:12345678");
  EXPECT_EQ(ev("M->NCM"), "C:variable");
  EXPECT_EQ(ev("MEMVAR->ncm"), "C:variable");
  EXPECT_EQ(ev("cOnlyVar"), "N:1");
  // In another area the same text reads that area's field, or the variable.
  data.selectArea(2);
  EXPECT_EQ(ev("NCM"), "C:99999999");
  data.selectArea(3);  // no table open there
  EXPECT_EQ(ev("NCM"), "C:variable");
  EXPECT_EQ(lastError(), "");
}

// Unknown variables raise 14/1003, aliases 15/1002 and routines 12/1001. A field that is unknown
// under an alias is named with that alias.
TEST_F(Names, UnknownNamesRaiseRecordsTheHandlerCanAnswer) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"nope", "14/1003 NOPE"},
      {"M->NCM", "14/1003 NCM"},
      {"FIELD->nope", "14/1003 NOPE"},
      {"riclas->nope", "14/1003 RICLAS->NOPE"},
      {"NOALIAS->NCM", "15/1002 NOALIAS"},
      {"NOALIAS->(1)", "15/1002 NOALIAS"},
      {"('x')->NCM", "15/1002 X"},
      {"Nothing(1)", "12/1001 NOTHING"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ev(c.text), "U") << c.text;
    EXPECT_EQ(lastError(), c.error) << c.text;
  }
  // "No variable" may be retried (here the handler creates it first) or
  // answered with a value.
  answer = [](rt::ErrorRecord& e) {
    EXPECT_TRUE(e.canRetry && e.canDefault);
    rt::publicVar("NOPE", Value("made"));
    return rt::ErrorAnswer::retry();
  };
  EXPECT_EQ(ev("nope + '!'"), "C:made!");
  answer = [](rt::ErrorRecord&) { return rt::ErrorAnswer::substitute(Value(5)); };
  EXPECT_EQ(ev("other * 2"), "N:10");
  // An unknown routine may be registered and retried.
  answer = [](rt::ErrorRecord& e) {
    EXPECT_EQ(e.genCode, rt::kErrNoFunc);
    rt::replaceRoutine("LATER", [](Args& a) { return Value::number(a[0].num() + 1, 0); });
    return rt::ErrorAnswer::retry();
  };
  EXPECT_EQ(ev("Later(1)"), "N:2");
}

// The compiled lookup is checked on each eval(). After the table is reopened with VALOR second, it
// reads 42, and once the table is closed the variable answers.
TEST_F(Names, CachedPositionsFollowTablesAndVariables) {
  Compiled valor = compile("VALOR");
  EXPECT_EQ(show(valor.eval()), "N:1.50");
  // The table is closed and another one opened in the same area, with the
  // field at another position.
  data.close(1);
  data.open("RICLAS", {{"X", 'C', 1}, {"VALOR", 'N', 5, 0}}, 1);
  data.append(1, {Value("x"), Value(42)});
  EXPECT_EQ(show(valor.eval()), "N:42");
  data.close(1);
  rt::publicVar("VALOR", Value("var"));
  EXPECT_EQ(show(valor.eval()), "C:var");
  // Variables: a private one hides the public one while its routine runs.
  Compiled v = compile("cV");
  rt::publicVar("cV", Value(1));
  EXPECT_EQ(show(v.eval()), "N:1");
  {
    // While the frame lives, the private cV hides the public one; when the guard ends the public
    // value returns.
    rt::FrameGuard f("ROTINA");
    rt::privateVar("cV", Value(2));
    EXPECT_EQ(show(v.eval()), "N:2");
  }
  EXPECT_EQ(show(v.eval()), "N:1");
  rt::releaseVar("cV");
  EXPECT_EQ(show(v.eval()), "U");
  EXPECT_EQ(lastError(), "14/1003 CV");
  // Another data context: positions are looked up again.
  MemoryData other;
  other.open("T", {{"CV", 'C', 3}});
  other.append(1, {Value("fld")});
  // A new data context makes the lookup start over, and its field CV comes before any variable.
  setDataContext(&other);
  EXPECT_EQ(show(v.eval()), "C:fld");
}

// Unqualified assignment writes an existing variable first, otherwise the field. Field writes take
// the field's form: 7.456 in VALOR reads 7.46 and '99' in NCM pads to 8 bytes.
TEST_F(Names, AssignmentWritesVariablesBeforeFields) {
  EXPECT_EQ(ev("VALOR := 5"), "N:5");  // no variable VALOR: the field
  EXPECT_EQ(ev("VALOR"), "N:5.00");
  EXPECT_FALSE(rt::varExists("VALOR"));
  rt::publicVar("VALOR", Value(0));
  EXPECT_EQ(ev("VALOR := 9"), "N:9");  // the variable
  EXPECT_EQ(ev("M->VALOR"), "N:9");
  EXPECT_EQ(ev("FIELD->VALOR"), "N:5.00");
  EXPECT_EQ(ev("FIELD->VALOR := 7.456, FIELD->VALOR"), "N:7.46");
  EXPECT_EQ(ev("riclas->NCM := '99'"), "C:99");
  EXPECT_EQ(ev("NCM"), "C:99      ");
  EXPECT_EQ(ev("ricla9->CAMPO := 'Y', ricla9->CAMPO"), "C:Y         ");
  EXPECT_EQ(ev("M->novo := 1, novo"), "N:1");
  // The refused write raises 33/1020 but the expression still yields 5; the second lastError() is
  // empty because the first one cleared the list.
  EXPECT_EQ(ev("NCM := 5"), "N:5");  // the table refuses a number
  EXPECT_EQ(lastError(), "33/1020 NCM");
  EXPECT_EQ(lastError(), "");
}

// On record 1 the left comparison is false, so the block never runs and lWhile stays .T. On record
// 2 the block sets lWhile. With no error raised and .F. stored, ! negates the whole comparison.
TEST_F(Names, CopyConditionWithACallback) {
  // The condition that copies only the current record: the callback turns
  // lWhile off on the record it accepts.
  const char* cond = "Recno() == cRecAtu .AND. EVal( { || lWhile := !Recno() == cRecAtu,.T. } )";
  rt::publicVar("cRecAtu", Value(2));
  rt::publicVar("lWhile", Value::logical(true));
  data.go(1, 1);
  EXPECT_EQ(ev(cond), "L:F");
  EXPECT_EQ(show(rt::getVar("lWhile")), "L:T");
  data.go(1, 2);
  EXPECT_EQ(ev(cond), "L:T");
  EXPECT_EQ(show(rt::getVar("lWhile")), "L:F");
  EXPECT_EQ(lastError(), "");
}

// typeOf() reports a type without running effects: a routine not marked kPure gives "UI" and is
// not called, and a compile failure gives "UE". Iif picks the branch its constant condition
// selects. Assignments give the assigned value's type without storing it.
TEST_F(Names, TypeOfWithoutSideEffects) {
  int calls = 0;
  rt::replaceRoutine("MINHA", [&calls](Args&) {
    ++calls;
    return Value(1);
  });
  rt::replaceRoutine("PURA", [](Args&) { return Value::ymd(2020, 1, 1); }, rt::kPure);
  rt::publicVar("aList", Value::array({Value(0)}));
  rt::publicVar("nCount", Value(1));
  rt::publicVar("mMemo", Value::memo("m"));
  rt::publicVar("cCode", Value("'a' + 'b'"));
  rt::publicVar("cBad", Value("1 +"));
  struct Case {
    const char* text;
    const char* type;
  } cases[] = {
      {"1", "N"},
      {"'a'", "C"},
      {"Date()", "D"},
      {".T.", "L"},
      {"{}", "A"},
      {"{|| 1}", "B"},
      {"NIL", "U"},
      {"NCM", "C"},
      {"DATA", "D"},
      {"riclas->VALOR", "N"},
      {"mMemo", "M"},
      {"undefinedvar", "U"},
      {"nope->NCM", "U"},
      {"1 +", "UE"},
      {"(", "UE"},
      {"1 + 'a'", "U"},
      {"1 / 0", "N"},
      {"Minha()", "UI"},
      {"Pura()", "D"},
      {"NoRoutineAtAll()", "U"},
      {"Upper('a')", "C"},
      {"Substr(1)", "U"},
      {"Iif(.T., 1, 'a')", "N"},
      {"Iif(.F., Minha(), 'a')", "C"},
      {"Eval({|| 1})", "UI"},
      {"x := 1", "N"},
      {"aList[1] := 'z'", "C"},
      {"nCount++", "N"},
      {"NCM := 'changed'", "C"},
      {"&cCode", "C"},
      {"&cBad", "UE"},
      {"Type('1')", "C"},
      {"DTOC(DATA) + ' ' + HORA", "C"},
  };
  // Afterwards nothing has run or changed: no calls, no x, aList, nCount and NCM untouched, and no
  // record reached the handler.
  for (auto& c : cases) EXPECT_EQ(typeOf(c.text), c.type) << c.text;
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(rt::varExists("x"));
  EXPECT_EQ(show(rt::getVar("aList")), "A:{N:0}");
  EXPECT_EQ(show(rt::getVar("nCount")), "N:1");
  EXPECT_EQ(ev("NCM"), "C:12345678");
  EXPECT_TRUE(errors.empty());  // the handler never saw the failures
  EXPECT_EQ(compile("VALOR + 1").typeLetter(), "N");
  // Type returns text, so the sum is 'C' + 'U' + 'C'.
  EXPECT_EQ(ev("Type('NCM') + Type('nada') + ValType(NCM)"), "C:CUC");
}

}  // namespace
}  // namespace kor::expr::testing
