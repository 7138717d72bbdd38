// Feature switches (CHKVARINI, CHKCFGINI) by the type of their variable,
// SETKEYS around a dialogue, and the colours of LERCORES from CORES.DBF.
#include "config/switches.h"

#include "config/editors.h"
#include "config/tests/screen_fixture.h"
#include "console/keys.h"
#include "host/identity.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "values/textform.h"

namespace kor::cfg {
namespace {

class SwitchTest : public test::ScreenTest {};

// A code block that ignores its arguments and returns the given logical, for the block-typed
// cases.
Value block(bool result) {
  return makeBlock([result](Args&) { return Value::logical(result); });
}

// A string is a comma list of importer codes, matched whole and trimmed; a leading "!" inverts it,
// and GERAL, in any case or padded with blanks, holds for every importer. A logical is taken as
// is, even over a true default, and a block is evaluated. A number, or no variable at all, gives
// the default, which is false when none is passed.
TEST_F(SwitchTest, ChkvariniByTheVariablesType) {
  struct Case {
    Value var;  // nil: no variable
    const char* importer;
    Value def;
    bool expected;
  } cases[] = {
      {Value("!001,002"), "001", {}, false},
      {Value("!001,002"), "005", {}, true},
      {Value("GERAL"), "123", {}, true},
      {Value(" geral "), "", {}, true},
      {Value("001,002"), "002", {}, true},
      {Value("001,002"), " 002 ", {}, true},
      {Value("001,002"), "003", {}, false},
      {Value("0012"), "001", {}, false},  // a code is a whole item, not part of one
      {Value("001"), "", {}, false},      // no importer: only GERAL holds
      {Value::logical(true), "001", {}, true},
      {Value::logical(false), "001", Value::logical(true), false},
      {block(true), "001", {}, true},
      {Value(5), "001", Value::logical(true), true},
      {Value(), "001", {}, false},
      {Value(), "001", Value::logical(true), true},
  };
  for (const Case& c : cases) {
    // Released first so that a nil case really has no PRINTHTML left from the previous case.
    rt::releaseVar("PRINTHTML");
    if (!c.var.isNil()) rt::publicVar("PRINTHTML", c.var);
    EXPECT_EQ(CHKVARINI("PRINTHTML", Value(c.importer), c.def).log(), c.expected)
        << c.var.str() << " / " << c.importer;
  }
}

// Without an importer argument, CHKVARINI takes the IMPORTADOR field of the open RIREGI. Once
// RIREGI is closed there is no code, so "!005" holds.
TEST_F(SwitchTest, ChkvariniTakesTheImporterOfTheOpenRiregi) {
  ASSERT_TRUE(tables::createTable("RIREGI.DBF", {{"IMPORTADOR", 'C', 6, 0}}));
  int n = tables::ABREARQ(Value("RIREGI"));
  // ABREARQ returns the area number, and 0 when the open fails.
  ASSERT_NE(n, 0);
  tables::area(n)->append();
  tables::area(n)->putField(1, Value("005"));
  rt::publicVar("LIGADO", Value("001,005"));
  EXPECT_TRUE(CHKVARINI("LIGADO").log());
  rt::publicVar("LIGADO", Value("!005"));
  EXPECT_FALSE(CHKVARINI("LIGADO").log());
  tables::closeArea(n);
  EXPECT_TRUE(CHKVARINI("LIGADO").log());  // no table, no code: "!005" holds for it
}

// A string list says whether the key is in it, ignoring case, or gives the default when one is
// passed. A logical is returned as is, and a block receives the key. Rows are searched by their
// first column for the key, else for the GERAL row, giving column 2 or the column asked for. The
// default comes back when that column or both rows are missing.
TEST_F(SwitchTest, ChkcfginiByTheVariablesType) {
  Value rows = Value::array({Value::array({Value("001"), Value("A"), Value("X")}),
                             Value::array({Value("GERAL"), Value("G")})});
  Value noGeral = Value::array({Value::array({Value("001"), Value("A")})});
  Value seen;
  Value echo = makeBlock([&seen](Args& a) {
    seen = a[0];
    return Value::logical(true);
  });
  struct Case {
    Value var;
    Value key, def, column;
    Value expected;
  } cases[] = {
      {Value("PDF,HTML"), Value("html"), {}, {}, Value::logical(true)},
      {Value("PDF,HTML"), Value("XLS"), {}, {}, Value::logical(false)},
      {Value("PDF,HTML"), Value("XLS"), Value("N"), {}, Value("N")},
      {Value::logical(true), Value("X"), {}, {}, Value::logical(true)},
      {echo, Value("CHAVE"), {}, {}, Value::logical(true)},
      {rows, Value("001"), {}, {}, Value("A")},
      {rows, Value("001"), {}, Value(3), Value("X")},
      {rows, Value("009"), {}, {}, Value("G")},
      {rows, Value("009"), Value("D"), Value(3), Value("D")},  // the GERAL row has no third column
      {noGeral, Value("009"), Value("D"), {}, Value("D")},
      {Value(), Value("001"), Value("D"), {}, Value("D")},
  };
  for (const Case& c : cases) {
    rt::releaseVar("CFG");
    if (!c.var.isNil()) rt::publicVar("CFG", c.var);
    Value got = CHKCFGINI("CFG", c.key, c.def, c.column);
    EXPECT_TRUE(got.sameAs(c.expected)) << c.key.str() << " gave " << got.str();
  }
  // Shows that the block was called with the key as its first argument.
  EXPECT_EQ(seen.string(), "CHAVE");
}

// SETKEYS with no arguments returns the bindings and clears them, except the function keys and F1.
// SETKEYS(saved, false) puts back the saved set over whatever the dialogue bound.
TEST_F(SwitchTest, SetkeysSavesAndClearsKeepingFunctionKeysThenRestores) {
  const int f2 = con::key::fn(2), f12 = con::key::fn(12), altX = con::key::alt('X'), far = 500;
  for (int k : {f2, f12, altX, far, con::key::F1}) con::setKey(k, Value("CHKSTD"));

  Value saved = SETKEYS();  // before a dialogue
  EXPECT_EQ(saved.size(), 4u);  // the key outside -50..385 is not part of it
  EXPECT_TRUE(con::hasBinding(f2));
  EXPECT_TRUE(con::hasBinding(f12));
  EXPECT_TRUE(con::hasBinding(con::key::F1));
  EXPECT_FALSE(con::hasBinding(altX));
  EXPECT_TRUE(con::hasBinding(far));

  con::setKey(altX, Value("OUTRA"));  // the dialogue binds its own
  SETKEYS(saved, false);              // and puts the caller's back
  EXPECT_EQ(con::keyAction(altX).string(), "CHKSTD");

  // With the third argument true, the function keys and F1 are cleared as well.
  SETKEYS({}, true, true);
  EXPECT_FALSE(con::hasBinding(f2));
  EXPECT_FALSE(con::hasBinding(con::key::F1));
}

// Without CORES.DBF, LERCORES sets the default colours. With it, LERCORES reads the row for the
// machine, written here in lower case, and skips the OUTRA row. It builds CCORGET as
// CORSAY,CORGET,,,CORSAY and keeps defaults for absent fields.
TEST_F(SwitchTest, LercoresDefaultsThenTheMachinesRowOfCoresDbf) {
  EXPECT_TRUE(LERCORES());
  EXPECT_EQ(rt::getVar("CCORTELA").string(), "BG+/N");
  EXPECT_EQ(rt::getVar("CCORGET").string(), "B/W,N/BG,,,B/W");
  EXPECT_FALSE(rt::getVar("LCONFCOR").log());

  ASSERT_TRUE(tables::createTable("CORES.DBF", {{"ESTACAO", 'C', 20, 0},
                                                 {"CONFCOR", 'L', 1, 0},
                                                 {"CORSAY", 'C', 20, 0},
                                                 {"CORGET", 'C', 20, 0},
                                                 {"CORTELA", 'C', 20, 0},
                                                 {"FONTE", 'N', 2, 0}}));
  int n = tables::ABREARQ(Value("CORES"));
  ASSERT_NE(n, 0);
  tables::WorkArea* a = tables::area(n);
  auto row = [&](std::string station, bool conf, std::string tela) {
    a->append();
    a->putField(1, Value(station));
    a->putField(2, Value::logical(conf));
    a->putField(3, Value("GR+/B"));
    a->putField(4, Value("W/N"));
    a->putField(5, Value(tela));
    a->putField(6, Value(3));
  };
  row("OUTRA", false, "N/N");
  row(kor::lower(startup::machineName()), true, "W+/B");
  // Closed here so that LERCORES must open the table itself; the empty usedAreas afterwards shows
  // that it closes it again.
  tables::closeArea(n);
  // Another area is selected first, to show that LERCORES puts the selection back.
  int before = tables::selectArea(7);

  EXPECT_TRUE(LERCORES());
  EXPECT_EQ(tables::currentArea(), 7);
  EXPECT_EQ(rt::getVar("CCORTELA").string(), "W+/B");
  EXPECT_EQ(rt::getVar("CCORGET").string(), "GR+/B,W/N,,,GR+/B");
  EXPECT_EQ(rt::getVar("CCORALERT").string(), "W+/R");  // no such field: the default
  EXPECT_EQ(rt::getVar("NFONTE").num(), 3);
  EXPECT_TRUE(rt::getVar("LCONFCOR").log());
  EXPECT_TRUE(tables::usedAreas().empty());
  tables::selectArea(before);
}

TEST_F(SwitchTest, ChkstdShowsItsAlert) {
  // CHKSTD must show an alert with this text; the operator answers with Enter, and
  // expectAllAnswered fails if the text never appeared.
  oper->answer({{"Sistema não está lendo STD.CH"_cp.data(), con::key::Enter}});
  CHKSTD();
  expectAllAnswered();
}

}  // namespace
}  // namespace kor::cfg
