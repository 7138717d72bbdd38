// The library as a program links it: every routine of every module callable
// by name after the real start-up, every hook connected, and the value
// library's drawing hooks drawing on the console.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "console/headless.h"
#include "console/screen.h"
#include "expr/expr.h"
#include "runtime/runtime.h"
#include "startup/program.h"
#include "values/cp850.h"

namespace kor::startup {
namespace {

// A headless console that also remembers every row a progress bar's track
// was drawn on, for drawings the program takes away again.
class BarWatcher : public con::HeadlessBackend {
 public:
  // Every cell is checked on its way to the screen. This means a bar that is drawn and later
  // erased still sets barDrawn, while text() only shows the final screen.
  void writeCells(int row, int col, const con::Cell* cells, int n) override {
    for (int i = 0; i < n; ++i)
      if (cells[i].ch == 0xB0 || cells[i].ch == 0xDB) barDrawn = true;  // "░" and "█"
    HeadlessBackend::writeCells(row, col, cells, n);
  }
  bool barDrawn = false;
};

// Installs the program with a BarWatcher as the console. The console owns it through the
// unique_ptr, and screen only points at it.
class WiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installProgram({});
    con::resetConsole();
    auto b = std::make_unique<BarWatcher>();
    // The pointer is taken before the move, while b still holds the object.
    screen = b.get();
    con::setBackend(std::move(b));
  }
  void TearDown() override { rt::resetModules(); }
  BarWatcher* screen = nullptr;
};

// Each routine listed by an installed module must resolve by name to that same module. The count
// above 300 catches a table that is empty or only partly linked.
TEST_F(WiringTest, EveryRoutineOfEveryLinkedModuleIsCallableByName) {
  size_t count = 0;
  for (const rt::Module* m : rt::installedModules())
    for (const rt::RoutineDef& r : m->routines) {
      EXPECT_TRUE(rt::routineExists(r.name)) << m->name << ": " << r.name;
      EXPECT_EQ(rt::moduleOfRoutine(r.name), m) << r.name;
      ++count;
    }
  EXPECT_GT(count, 300u);
  // Routines a control file or an index key calls, from each library.
  for (const char* name : {"X_TO_C", "CTOX", "CONVNUM", "TROCAACENTO", "_DOSMSG", "ERRORMESSAGE", "DTOC",
                           "RECNO", "ORDSETFOCUS", "ALERT", "ABREARQ", "READMEMO", "_CMD", "USUARIO", "INICIAR$"})
    EXPECT_NE(rt::moduleOfRoutine(name), nullptr) << name;
  Value v = rt::callRoutine("X_TO_C", Args({Value::number(12.5, 2)}));
  // With two decimals, 12.5 becomes "12,50", which uses a decimal comma.
  EXPECT_EQ(v.string(), "12,50");
}

TEST_F(WiringTest, TemplatesIdentifiersAndTextHelpersAreCallableFromExpressions) {
  for (const char* name : {"CONCAT", "TIRACHAR", "PRIMMAIU", "STRMERGE", "COMPARASTR", "PADX", "SN", "GT", "RT",
                           "EXTRAI_REG", "EXTRAI_MAT", "HGETVALUE", "HGETVALUEEX", "HHASKEYS", "AADDNEW", "ASCAN2",
                           "TAMMAXDBT", "CGC", "_CPF", "MOD11", "ROUNDABNT", "INFOUFBRASIL", "GETDATETIME",
                           "SHOWGETDATETIME", "SAYDATAHORA"})
    EXPECT_NE(rt::moduleOfRoutine(name), nullptr) << name;
  // The expression between the bars inside the text is evaluated, so 1+1 appears as 2.
  EXPECT_EQ(expr::evalText("CONCAT('Total: |1+1| itens')").string(), "Total: 2 itens");
  EXPECT_EQ(expr::evalText("ROUNDABNT(2.675, 2)").num(), 2.68);
  EXPECT_EQ(expr::evalText("CGC('112223330001')").string(), "81");
  // The result is a text sum. MOD11('1') gives "9", and TIRACHAR removes '.' and '-' from 'a.b-c',
  // giving "abc".
  EXPECT_EQ(expr::evalText("MOD11('1') + TIRACHAR('a.b-c', '.-')").string(), "9abc");
  EXPECT_TRUE(expr::evalText("_CPF('52998224725') .AND. COMPARASTR('Ind. & Com.', 'IND COM')").log());
}

TEST_F(WiringTest, EveryHookIsConnected) {
  EXPECT_EQ(rt::unconnectedHooks(), std::vector<std::string>{});
}

TEST_F(WiringTest, ValueRoutinesDrawOnTheConsole) {
  // The time of day is in milliseconds: (10·3600 + 30·60)·1000 = 37,800,000 for 10:30.
  Value when = Value::date(DateTime{julianFromYmd(2026, 12, 13), (10 * 3600 + 30 * 60) * 1000});
  // The cursor is placed first so the checks after the drawing can show that SAYDATAHORA puts it
  // back at (3, 4).
  con::setPos(3, 4);
  rt::callRoutine("SAYDATAHORA", Args({Value(5), Value(10), when}));
  // The checked text is 18 columns from column 10 of row 5: the 17-character date and time plus
  // one blank.
  EXPECT_EQ(screen->rowText(5).substr(10, 18), "13/12/26 10:30:00 ");
  EXPECT_EQ(con::row(), 3);
  EXPECT_EQ(con::col(), 4);

  // With DEBUGX_TO_C set, X_TO_C also draws its result. resetVars clears the variable again for
  // the next steps.
  rt::publicVar("DEBUGX_TO_C", Value::logical(true));
  rt::callRoutine("X_TO_C", Args({Value::number(7, 0)}));
  EXPECT_NE(screen->text().find("7"), std::string::npos);
  rt::resetVars();

  // This snapshot lets the check after the call show that the bar drawn during the call was
  // erased.
  std::string before = screen->text();
  Value out = rt::callRoutine("TROCAACENTO", Args({Value("Ação"_cp), Value(1), Value::logical(true)}));
  EXPECT_EQ(out.string(), "Acao");
  EXPECT_TRUE(screen->barDrawn);
  EXPECT_EQ(screen->text(), before);  // the screen under the bar is back
}

// Routine names collide regardless of case. Installing the second module throws, and the name
// stays with the first.
TEST(ModuleTable, ANameDeclaredTwiceIsAnErrorAtStart) {
  auto fn = [](Args&) { return Value(); };
  // The modules are static because the table keeps a pointer to them: moduleOfRoutine returns
  // &first.
  static const rt::Module first{"first", {{"WIRING_TWICE", rt::kPure, fn}}, {}, {}, {}};
  static const rt::Module second{"second", {{"wiring_twice", rt::kEffects, fn}}, {}, {}, {}};
  rt::install(first);
  EXPECT_THROW(rt::install(second), std::logic_error);
  EXPECT_EQ(rt::moduleOfRoutine("WIRING_TWICE"), &first);
}

// The hook nowhere.hook is connected, but no module installed before it declares that hook, so
// installing it throws.
TEST(ModuleTable, AConnectionToAHookNoLowerModuleDeclaresIsAnError) {
  static const rt::Module upper{"upper", {}, {}, {{"nowhere.hook", [] {}}}, {}};
  EXPECT_THROW(rt::install(upper), std::logic_error);
}

}  // namespace
}  // namespace kor::startup
