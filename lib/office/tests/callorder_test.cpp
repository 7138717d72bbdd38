// The spreadsheet routines against a recording automation object put where
// the system's "Excel.Application" would be (the platform's automation
// maker): the calls they make, in order, with their arguments, on every
// system. Also the failure path when the system has no such class.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "host/paths.h"
#include "office/refs.h"
#include "office/spreadsheet.h"
#include "office/tests/fixture.h"
#include "os/automation.h"
#include "platform/automation.h"
#include "runtime/runtime.h"
#include "runtime/vars.h"
#include "values/cp850.h"

namespace kor::office {
namespace {

using kor::testing::ScriptedUser;
using plat::AutoObject;
using plat::AutoResult;
using plat::AutoValue;

// What the recorder saw and how it answers: `answers` by the whole call
// text (path, member and arguments); any other call gives a new recorder
// for that path, so chains of objects record under their paths.
struct Script {
  // Every invoke, on any recorder made from the same maker, appends its call text here in order;
  // taken() empties it.
  std::vector<std::string> calls;
  // Keys are exact call texts. At the root the path is empty, so a root call's key is just its
  // member, as with "Version".
  std::map<std::string, AutoValue> answers;
  // Looked up before `answers`, so a call listed here fails even if it also has an answer.
  // Property puts never reach this map.
  std::map<std::string, std::string> failures;  // call -> error text
};

// Each recorder shares one Script with every recorder chained from it. Its path is the full call
// text that produced it, so nested objects record under readable, unique names.
class Recorder : public AutoObject {
 public:
  Recorder(std::shared_ptr<Script> s, std::string path) : script_(std::move(s)), path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // A property put records "member := value" from the last argument and succeeds at once. Any
  // other call records the member, plus its arguments in parentheses when there are any. It then
  // fails if scripted to, returns the scripted answer if there is one, and otherwise returns a new
  // recorder. For example, Cells(3, 2) on the "ActiveSheet" recorder records
  // "ActiveSheet.Cells(3i, 2i)".
  AutoResult invoke(const std::string& name, Call how, const std::vector<AutoValue>& args) override {
    std::string member = path_.empty() ? name : path_ + "." + name;
    AutoResult r;
    if (how == Call::Put) {
      script_->calls.push_back(member + " := " + show(args.back()));
      r.ok = true;
      return r;
    }
    std::string call = member;
    if (!args.empty()) {
      call += "(";
      for (size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + show(args[i]);
      call += ")";
    }
    script_->calls.push_back(call);
    if (auto f = script_->failures.find(call); f != script_->failures.end()) {
      r.error = f->second;
      // The error code comes back with the scripted text, and `ok` stays false.
      r.code = -2147352567;
      return r;
    }
    r.ok = true;
    if (auto a = script_->answers.find(call); a != script_->answers.end()) {
      r.value = a->second;
    } else {
      r.value.kind = AutoValue::Object;
      r.value.object = std::make_shared<Recorder>(script_, call);
    }
    return r;
  }

  // Integers are cut to long long and marked "i". Plain numbers go through std::to_string, so 2.5
  // shows as "2.500000". Texts are single-quoted with nothing escaped. A recorder object shows as
  // its path in angle brackets.
  static std::string show(const AutoValue& v) {
    switch (v.kind) {
      case AutoValue::Empty: return "NIL";
      case AutoValue::Logical: return v.logical ? ".T." : ".F.";
      case AutoValue::Integer: return std::to_string(static_cast<long long>(v.number)) + "i";
      case AutoValue::Number: return std::to_string(v.number);
      case AutoValue::Text: return "'" + v.text + "'";
      case AutoValue::Object: {
        auto r = std::dynamic_pointer_cast<Recorder>(v.object);
        return r ? "<" + r->path() + ">" : "<object>";
      }
      default: return "?";
    }
  }

 private:
  std::shared_ptr<Script> script_;
  std::string path_;
};

class CallOrder : public OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    script = std::make_shared<Script>();
    // Root answers: the application's Version, read by the opening routines, and
    // International(1i), asked by XLSSOMA.
    script->answers["Version"] = AutoValue::ofText("16.0");
    script->answers["International(1i)"] = AutoValue::ofNumber(55, AutoValue::Integer);
    // Only this ProgID gets an object. "CRIAOBJETO" is recorded at each creation, so the lists
    // show when the application is made.
    plat::setAutoMaker([s = script](const std::string& progId) -> std::shared_ptr<AutoObject> {
      if (progId != "Excel.Application") return nullptr;
      s->calls.push_back("CRIAOBJETO");
      return std::make_shared<Recorder>(s, "");
    });
  }
  void TearDown() override {
    // The maker is cleared so that later tests reach the platform's own object creation.
    plat::setAutoMaker(nullptr);
    OfficeTest::TearDown();
  }
  // The calls since the last look.
  std::vector<std::string> taken() {
    std::vector<std::string> out;
    out.swap(script->calls);
    return out;
  }
  // NOVAPLANILHA must create the application, add a workbook and take its active sheet, in that
  // order. The sheet also goes into OAS, which PLANDRAWBOX reads.
  void start() {
    ASSERT_TRUE(NOVAPLANILHA(app, book, sheet));
    EXPECT_EQ(taken(), (std::vector<std::string>{"CRIAOBJETO", "Workbooks", "Workbooks.Add", "ActiveSheet"}));
    rt::assignVar("OAS", sheet);
  }
  std::shared_ptr<Script> script;
  Value app, book, sheet;
  using Calls = std::vector<std::string>;
};

TEST_F(CallOrder, CellsWithValuesAndComments) {
  // Column "B" becomes 2. The cell is fetched a second time for the comment, so Cells appears
  // twice.
  start();
  ASSERT_TRUE(XLSPUT(sheet, Value("B"), 3, Value("ação"_cp), Value("nota é"_cp)));
  // The text goes in code page 850: the bridge makes UTF-16 of it.
  EXPECT_EQ(taken(), (Calls{"ActiveSheet.Cells(3i, 2i)", std::string("ActiveSheet.Cells(3i, 2i).Value := 'ação'"_cp),
                            "ActiveSheet.Cells(3i, 2i)", std::string("ActiveSheet.Cells(3i, 2i).AddComment('nota é')"_cp)}));
  // A numeric column is taken as is. A nil comment adds no AddComment call.
  ASSERT_TRUE(XLSPUT(sheet, Value(1), 1, Value::number(2.5, 1), Value()));
  EXPECT_EQ(taken(), (Calls{"ActiveSheet.Cells(1i, 1i)", "ActiveSheet.Cells(1i, 1i).Value := 2.500000"}));
}

TEST_F(CallOrder, AFailedCellWriteIsAlerted) {
  start();
  // Failing the Cells fetch stops XLSPUT before any put. The alert names the cell as column letter
  // and row, A1.
  script->failures["ActiveSheet.Cells(1i, 1i)"] = std::string("Célula protegida"_cp);
  ScriptedUser user;
  user.answers = {1};
  EXPECT_FALSE(XLSPUT(sheet, Value(1), 1, Value("x"), Value()));
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].message, "Erro ao imputar x na celula A1");
}

TEST_F(CallOrder, BoxesAndGridLines) {
  start();
  // With only a range given, the sheet comes from OAS. Each of the four outer edges fetches the
  // Range again and sets weight, line style and colour index. The two inner borders then share a
  // single Range fetch.
  rt::callRoutine("PLANDRAWBOX", {Value("A1:B2")});
  Calls expected;
  for (const char* edge : {"8", "9", "7", "10"}) {
    std::string b = std::string("ActiveSheet.Range('A1:B2').Borders(") + edge + "i)";
    expected.insert(expected.end(), {"ActiveSheet.Range('A1:B2')", b, b + ".Weight := 2i", b + ".LineStyle := 1i",
                                     b + ".ColorIndex := -4105i"});
  }
  expected.push_back("ActiveSheet.Range('A1:B2')");
  for (const char* inner : {"12", "11"}) {
    std::string b = std::string("ActiveSheet.Range('A1:B2').Borders(") + inner + "i)";
    expected.insert(expected.end(), {b, b + ".Weight := 2i", b + ".LineStyle := 1i", b + ".ColorIndex := -4105i"});
  }
  EXPECT_EQ(taken(), expected);

  rt::callRoutine("LINHASDEGRADE", {sheet, Value("A1:C3"), Value(3), Value(-4142)});
  Calls grid = taken();
  // The 29 calls are one Range fetch, two borders with a get and one put each, four borders with a
  // get and four puts each, and two more with a get and one put each.
  ASSERT_EQ(grid.size(), 1u + 2 * 2 + 4 * 5 + 2 * 2);
  // The fourth argument's line style goes on the first two borders and on the last two.
  EXPECT_EQ(grid[2], "ActiveSheet.Range('A1:C3').Borders(5i).LineStyle := -4142i");
  EXPECT_EQ(grid[5], "ActiveSheet.Range('A1:C3').Borders(7i)");
  EXPECT_EQ(grid[6], "ActiveSheet.Range('A1:C3').Borders(7i).LineStyle := 1i");
  // The third argument, 3, is the weight of the outer borders.
  EXPECT_EQ(grid[9], "ActiveSheet.Range('A1:C3').Borders(7i).Weight := 3i");
  EXPECT_EQ(grid.back(), "ActiveSheet.Range('A1:C3').Borders(12i).LineStyle := -4142i");
}

TEST_F(CallOrder, SortingAndTableStyles) {
  start();
  // The array {1, 2, 3, 10} gives columns 1 to 3 and rows 2 to 10, so the range is A2:C10. Each
  // column listed in "A;C" becomes a sort field at that range's first row.
  rt::callRoutine("ORDENARANGE", {sheet, Value::array({Value(1), Value(2), Value(3), Value(10)}), Value("A;C")});
  EXPECT_EQ(taken(), (Calls{"ActiveSheet.Sort", "ActiveSheet.Sort.SortFields", "ActiveSheet.Sort.SortFields.Clear",
                            "ActiveSheet.Range('A2')",
                            "ActiveSheet.Sort.SortFields.Add(<ActiveSheet.Range('A2')>)",
                            "ActiveSheet.Range('C2')",
                            "ActiveSheet.Sort.SortFields.Add(<ActiveSheet.Range('C2')>)",
                            "ActiveSheet.Range('A2:C10')", "ActiveSheet.Sort.SetRange(<ActiveSheet.Range('A2:C10')>)",
                            "ActiveSheet.Sort.Header := 2i", "ActiveSheet.Sort.Apply"}));
  rt::callRoutine("XLSAPLICAESTILO", {sheet, Value("A1:C5")});
  // The Range object passes as an argument. The new table is named, then looked up again by that
  // name to set its style.
  const std::string added = "ActiveSheet.ListObjects.Add(1i, <ActiveSheet.Range('A1:C5')>, NIL, 1i)";
  EXPECT_EQ(taken(), (Calls{"ActiveSheet.ListObjects", "ActiveSheet.Range('A1:C5')", added, added + ".Name := 'Dados1'",
                            "ActiveSheet.ListObjects('Dados1')",
                            "ActiveSheet.ListObjects('Dados1').TableStyle := 'TableStyleMedium2'"}));
}

TEST_F(CallOrder, ColoursSizesAndTheCountrySetting) {
  start();
  rt::callRoutine("XLSCOLORIR", {sheet, Value("A1"), Value(255), Value::logical(true)});
  const std::string in = "ActiveSheet.Range('A1').Interior";
  EXPECT_EQ(taken(), (Calls{"ActiveSheet.Range('A1')", in, in + ".Pattern := 1i", in + ".PatternColorIndex := -4105i",
                            in + ".PatternTintAndShade := 0i", in + ".Color := 255i", in + ".TintAndShade := 0i"}));
  rt::callRoutine("AJUSTARTAMANHO", {sheet, Value(), Value(1), Value(), Value("C"), Value(12)});
  // A numeric start column 1 and a text end column "C" give Columns('A:C'). No row call is made.
  EXPECT_EQ(taken(), (Calls{"ActiveSheet.Columns('A:C')", "ActiveSheet.Columns('A:C').ColumnWidth := 12i"}));
  EXPECT_EQ(XLSSOMA(Value::array({Value::array({Value(1), Value(3)})}), Value(5), app), "=SOMA(A5:C5)");
  // Passing the application costs exactly one call, the International query. Without an
  // application, no call is made.
  EXPECT_EQ(taken(), (Calls{"International(1i)"}));
}

TEST_F(CallOrder, OpeningAndSaving) {
  // The template must exist on disk, but the recorder never reads its contents.
  write("modelo.xlsx", "x");
  Value a, b, s;
  ASSERT_TRUE(ABREMODELOEXCEL("modelo.xlsx", "saida", a, b, s));
  // Paths go through _TRUENAME. The destination "saida" gets ".xlsx" because the scripted Version
  // is "16.0".
  const std::string opened = "Workbooks.Open('" + os::_TRUENAME("modelo.xlsx") + "', NIL, .F.)";
  EXPECT_EQ(taken(), (Calls{"CRIAOBJETO", "Version", "Workbooks", opened, "ActiveSheet",
                            opened + ".SaveAs('" + os::_TRUENAME("saida.xlsx") + "')"}));
  script->answers["Parent"] = AutoValue();  // the book's Parent: the recorder's own path needs none
  EXPECT_FALSE(XLSSALVARCOMO(b, "final.xls", false, true));  // nothing written by a recorder
  Calls saved = taken();
  ASSERT_FALSE(saved.empty());
  // With old97 set, SaveAs gets a second, integer argument after the file name.
  EXPECT_EQ(saved.back(), opened + ".SaveAs('" + os::_TRUENAME("final.xls") + "', 56i)");
}

TEST_F(CallOrder, WorksheetReadThroughTheCalls) {
  // The reader takes the column count from UsedRange and each column's last row from Cells(65536,
  // c).End(-4162).Row. With both answered 2, row 1 is the header and row 2 the only record.
  script->answers["ActiveSheet.UsedRange.Columns.Count"] = AutoValue::ofNumber(2, AutoValue::Integer);
  for (int c = 1; c <= 2; ++c)
    script->answers["ActiveSheet.Cells(65536i, " + std::to_string(c) + "i).End(-4162i).Row"] =
        AutoValue::ofNumber(2, AutoValue::Integer);
  // Each cell answers both Value and Text with the same text.
  auto cell = [&](int r, int c, std::string text) {
    std::string at = "ActiveSheet.Cells(" + std::to_string(r) + "i, " + std::to_string(c) + "i)";
    script->answers[at + ".Value"] = AutoValue::ofText(text);
    script->answers[at + ".Text"] = AutoValue::ofText(text);
  };
  cell(1, 1, "Nome");
  cell(1, 2, std::string("Descrição"_cp));
  cell(2, 1, "Ana");
  cell(2, 2, std::string(" ação "_cp));
  cell(3, 1, "");
  cell(3, 2, "");
  ScriptedUser user;
  Value alias = _XLSDBF("lista.xlsx", {}, {}, nullptr, 1, {});
  ASSERT_TRUE(alias.isText());
  Calls calls = taken();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[1], "Workbooks");
  EXPECT_EQ(calls[2], "Workbooks.Open('" + os::_TRUENAME("lista.xlsx") + "')");
  EXPECT_EQ(calls[3], "ActiveSheet");
  // The workbook opened for reading is closed last, without saving.
  EXPECT_EQ(calls.back(), "Workbooks.Open('" + os::_TRUENAME("lista.xlsx") + "').Close(.F.)");
  // _CABECCSV is indexed from 0, so at(1) is column 2's header, accents kept.
  EXPECT_EQ(rt::getVar("_CABECCSV").at(1).string(), std::string("Descrição"_cp));
  // The spaces around the cell text do not reach the trimmed field.
  EXPECT_EQ(expr::evalText("TRIM(FIELDGET(2))").string(), std::string("ação"_cp));
}

// Where the system has no spreadsheet class (Windows without Excel), the
// routines take the failure path.
TEST_F(OfficeTest, NoSpreadsheetClassIsTheFailurePath) {
  // Runs only where the platform reports the class as not registered.
  if (plat::createAutoObject("Excel.Application").fault != plat::AutoFault::NotRegistered)
    GTEST_SKIP() << "the system has the class, or no classes at all";
  ScriptedUser user;
  // EXCELNEW gives nil and raises one alert carrying the platform's fault text in brackets.
  EXPECT_TRUE(EXCELNEW().isNil());
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].message, std::string("Erro! Excel não disponível [Classe não registrada: Excel.Application]"_cp));
  Value app, book, sheet;
  EXPECT_FALSE(NOVAPLANILHA(app, book, sheet));
}

}  // namespace
}  // namespace kor::office
