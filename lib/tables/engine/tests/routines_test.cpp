// The table functions as the expression language sees them, and field
// names resolved through the engine.
#include "expr/expr.h"
#include "tables/engine/errors.h"
#include "tables/engine/tests/fixture.h"

namespace kor::tables::testing {
namespace {

// Fixture that installs the expression module and the engine module so that table functions and
// field names resolve in `eval`. It builds "clientes" with four records: NOME Ana, Bruno, Carla,
// Davi and IDADE 20, 30, 40, 50; OBS stays empty.
class Routines : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    rt::install(expr::module());
    rt::install(engineModule());
    // Fields 1 to 3 are C(10), N(3) and a memo, in that order; tests index them by these
    // positions.
    ASSERT_TRUE(createTable("clientes", {{"NOME", 'C', 10, 0}, {"IDADE", 'N', 3, 0}, {"OBS", 'M', 10, 0}}));
    WorkArea* a = use("clientes", false);
    const char* names[] = {"Ana", "Bruno", "Carla", "Davi"};
    for (int i = 0; i < 4; ++i) {
      a->append();
      a->putField(1, Value(names[i]));
      a->putField(2, Value(20 + 10 * i));
    }
    // Every area is closed again, so each test starts with no table selected and opens what it
    // needs.
    closeAll();
  }
  Value eval(const std::string& text) { return expr::evalText(text); }
};

TEST_F(Routines, QuestionsAndMovement) {
  // With no area in use, the functions answer as for an empty table: EOF true, record 0 and an
  // empty alias.
  EXPECT_TRUE(eval("EOF()").log());  // no table: as an empty one
  EXPECT_EQ(eval("RECNO()").num(), 0);
  EXPECT_EQ(eval("ALIAS()").str(), "");
  // Arguments follow DBUSEAREA's usual order: new area, driver, file, alias, shared, read-only.
  eval("DBUSEAREA(.T., 'DBFNTX', 'clientes', 'CLI', .T., .F.)");
  EXPECT_FALSE(eval("NETERR()").log());
  EXPECT_EQ(eval("ALIAS()").str(), "CLI");
  // The alias is looked up without regard to case; CLI sits in area 1.
  EXPECT_EQ(eval("SELECT('cli')").num(), 1);
  EXPECT_EQ(eval("SELECT()").num(), 1);
  EXPECT_TRUE(eval("USED()").log());
  EXPECT_EQ(eval("RECNO()").num(), 1);
  EXPECT_EQ(eval("RECCOUNT()").num(), 4);
  EXPECT_EQ(eval("LASTREC()").num(), 4);
  EXPECT_EQ(eval("FCOUNT()").num(), 3);
  EXPECT_EQ(eval("FIELDNAME(2)").str(), "IDADE");
  EXPECT_EQ(eval("FIELDPOS('obs')").num(), 3);
  // Character fields come back padded with spaces to their full width of 10.
  EXPECT_EQ(eval("FIELDGET(1)").str(), "Ana       ");
  EXPECT_EQ(eval("NOME").str(), "Ana       ");  // a field name
  // An alias-qualified field reads area CLI: Ana's IDADE 20 plus 1.
  EXPECT_EQ(eval("CLI->IDADE + 1").num(), 21);
  // From record 1, a skip of 2 lands on record 3.
  eval("DBSKIP(2)");
  EXPECT_EQ(eval("RECNO()").num(), 3);
  eval("DBGOBOTTOM()");
  EXPECT_EQ(eval("NOME").str(), "Davi      ");
  // A skip past the last record leaves EOF true.
  eval("DBSKIP()");
  EXPECT_TRUE(eval("EOF()").log());
  eval("DBGOTOP()");
  // A skip back from the first record sets BOF.
  eval("DBSKIP(-1)");
  EXPECT_TRUE(eval("BOF()").log());
  eval("DBGOTO(2)");
  EXPECT_EQ(eval("Upper(NOME)").str(), "BRUNO     ");
  Value s = eval("DBSTRUCT()");
  ASSERT_EQ(s.size(), 3u);
  // DBSTRUCT rows and columns are indexed from zero here: row 2 is OBS and column 1 is its type.
  EXPECT_EQ(s.at(2).at(1).str(), "M");
  // 32 bytes of file header, 32 per field descriptor for three fields, and one terminator byte:
  // 129.
  EXPECT_EQ(eval("HEADER()").num(), 32 * 4 + 1);
  // One deletion-flag byte plus the widths 10, 3 and 10 gives 24.
  EXPECT_EQ(eval("RECSIZE()").num(), 1 + 10 + 3 + 10);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Routines, ChangesLocksAndFilters) {
  // Driver and alias are omitted, so the alias comes from the file name and the open is shared.
  eval("DBUSEAREA(.T.,, 'clientes',, .T.)");
  eval("DBGOTO(2)");
  EXPECT_TRUE(eval("RLOCK()").log());
  EXPECT_EQ(eval("DBRLOCKLIST()").size(), 1u);
  // FIELDPUT returns the value it stored.
  EXPECT_EQ(eval("FIELDPUT(2, 55)").num(), 55);
  eval("OBS := 'nota livre'");  // assignment to a field
  eval("DBUNLOCK()");
  EXPECT_EQ(eval("DBRLOCKLIST()").size(), 0u);
  EXPECT_EQ(eval("IDADE").num(), 55);
  EXPECT_EQ(eval("OBS").str(), "nota livre");
  EXPECT_EQ(eval("ValType(OBS)").str(), "M");

  eval("DBAPPEND()");
  EXPECT_FALSE(eval("NETERR()").log());
  EXPECT_EQ(eval("RECNO()").num(), 5);
  // In a shared table DBAPPEND locks the new record, number 5, in place of the lock released
  // before.
  EXPECT_EQ(eval("DBRLOCKLIST()").at(0).num(), 5);  // the new record is locked
  eval("FIELDPUT(1, 'Eva')");
  eval("DBDELETE()");
  EXPECT_TRUE(eval("DELETED()").log());
  eval("DBRECALL()");
  EXPECT_FALSE(eval("DELETED()").log());
  eval("DBCOMMIT()");
  eval("DBUNLOCKALL()");

  // A filter given as an expression text.
  eval("DBSETFILTER({|| IDADE > 35 }, 'IDADE > 35')");
  EXPECT_EQ(eval("DBFILTER()").str(), "IDADE > 35");
  eval("DBGOTOP()");
  std::vector<int> seen;
  while (!eval("EOF()").log()) {
    seen.push_back(static_cast<int>(eval("RECNO()").num()));
    eval("DBSKIP()");
  }
  // Record 2's IDADE is now 55, so the ages are 20, 55, 40, 50 and blank; only records 2 to 4
  // exceed 35.
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
  eval("DBCLEARFILTER()");
  // Only a condition text is given, with no block; the engine evaluates the text, and '=' matches
  // Carla by her leading 'C'.
  area()->setFilter(Condition(Value("NOME = 'C'")));  // a text condition alone
  eval("DBGOTOP()");
  EXPECT_EQ(eval("RECNO()").num(), 3);
  eval("DBCLEARFILTER()");

  // DBEVAL with for and while conditions.
  rt::publicVar("nSoma", Value(0));
  // The second block is the for condition: records 2, 3 and 4 with 55, 40 and 50; the appended
  // record 5 has a blank age.
  eval("DBEVAL({|| nSoma := nSoma + IDADE }, {|| IDADE >= 40 })");
  EXPECT_EQ(rt::getVar("nSoma").num(), 55 + 40 + 50);
  // __DBLOCATE moves to the first match and sets FOUND().
  EXPECT_TRUE(eval("__DBLOCATE({|| NOME = 'Carla' })").log());
  EXPECT_TRUE(eval("FOUND()").log());
  EXPECT_EQ(eval("RECNO()").num(), 3);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Routines, AreasCreateAndCopy) {
  // The structure is an array of name, type, length and decimals rows.
  eval("DBCREATE('novo', {{'COD','C',5,0},{'VAL','N',8,2}})");
  eval("DBUSEAREA(.T.,, 'novo',, .F.)");
  EXPECT_EQ(eval("ALIAS()").str(), "NOVO");
  eval("DBAPPEND()");
  eval("COD := 'X1'");
  eval("VAL := 10.255");
  // N(8,2) stores two decimals, so 10.255 is kept as 10.26.
  EXPECT_DOUBLE_EQ(eval("VAL").num(), 10.26);  // rounded to the field's decimals
  // Opens clientes shared and read-only in a new area, which becomes area 2 and the current one.
  eval("DBUSEAREA(.T.,, 'clientes',, .T., .T.)");
  EXPECT_EQ(eval("SELECT()").num(), 2);
  EXPECT_EQ(eval("NOVO->COD").str(), "X1   ");
  // An alias-qualified expression runs in NOVO, and the next check shows area 2 is still current
  // afterwards.
  EXPECT_EQ(eval("NOVO->(RECNO())").num(), 1);
  EXPECT_EQ(eval("SELECT()").num(), 2);
  eval("DBSELECTAREA('NOVO')");
  EXPECT_EQ(eval("SELECT()").num(), 1);
  eval("DBSELECTAREA(2)");
  // Only NOME is copied, from the records with IDADE under 40: Ana (20) and Bruno (30).
  eval("__DBCOPY('copia', {'NOME'}, {|| IDADE < 40 })");
  eval("DBUSEAREA(.T.,, 'copia',, .T.)");
  EXPECT_EQ(eval("RECCOUNT()").num(), 2);
  EXPECT_EQ(eval("FCOUNT()").num(), 1);
  eval("DBCLOSEAREA()");
  EXPECT_FALSE(eval("USED()").log());
  eval("DBCLOSEALL()");
  EXPECT_TRUE(usedAreas().empty());

  // An open that fails: the error, then NETERR() for a sharing violation.
  WorkArea* ex = use("clientes", false);
  ASSERT_NE(ex, nullptr);
  // A second open of a table held exclusively in this process fails: openTable returns 0, NETERR
  // turns true, and one error with OS code 32 is raised.
  OpenSpec again;
  again.file = "clientes";
  again.alias = "OUTRO";
  errors.clear();
  EXPECT_EQ(openTable(again), 0);
  EXPECT_TRUE(eval("NETERR()").log());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].osCode, 32);
  EXPECT_EQ(errors[0].genCode, rt::kErrOpen);
}

// An action with no table in use raises kErrNoTable named after the function, while RLOCK just
// answers false.
TEST_F(Routines, ActionsWithoutATableRaiseNoTable) {
  eval("DBSKIP()");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, rt::kErrNoTable);
  EXPECT_EQ(errors[0].operation, "DBSKIP");
  EXPECT_FALSE(eval("RLOCK()").log());
}

}  // namespace
}  // namespace kor::tables::testing
