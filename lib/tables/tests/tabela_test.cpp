// The table object: what it gives back at Close, fields as properties,
// Seek's kinds of result, Lista over a scope, the temporary orders, and
// DBORDSCOPE.
#include "platform/clock.h"
#include "platform/crypto.h"
#include "tables/engine/indexes.h"
#include "tables/tablesvc.h"
#include "values/cp850.h"
#include "values/textform.h"
#include "fixture.h"

namespace kor::tables::testing {
namespace {

// Fixture for each test: SetUp builds the table riclas (six records, as the record count of 7
// after one append shows) and an index file ncmidx keyed on NCM. It then closes everything, so
// each test starts with nothing open and opens the table its own way.
class Tabela : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    makeTable("riclas", 6);
    OpenSpec s;
    s.file = "riclas";
    s.shared = false;
    WorkArea* w = area(openTable(s));
    IndexSpec spec;
    spec.file = "ncmidx";
    spec.key = "NCM";
    // A fatal failure here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(orderCreate(*w, spec));
    // Closing leaves the ncmidx file on disk for the tests to open by name.
    closeAll();
  }
  // Sends message m to object o with arguments a, the way the program's code would call a method
  // or property.
  Value send(Value& o, const char* m, Args a = {}) { return sendMessage(o, m, std::move(a)); }
  // Fixed-width character fields come back padded with blanks (NOME is 20 long), so comparisons
  // use the value without its trailing blanks.
  std::string text(const Value& v) { return std::string(rtrim(v.str())); }
};

TEST_F(Tabela, GivesBackATableItOpened) {
  // Records the selected area's number and selects it again, so the selection is unchanged when
  // the object is made.
  int before = selectArea(0);
  selectArea(before);
  Value o = ABRETABELA(Value("riclas"), Value::array({Value("ncmidx")}));
  // The table was not open before, so the object notes that it opened it itself.
  EXPECT_FALSE(o.objectRep()->field("LESTAVAABERTO")->log());
  EXPECT_NE(areaOf("RICLAS"), 0);
  EXPECT_EQ(currentArea(), areaOf("RICLAS"));
  // Close must close the area the object opened and select again the area that was current before
  // it.
  send(o, "CLOSE");
  EXPECT_EQ(areaOf("RICLAS"), 0);
  EXPECT_EQ(currentArea(), before);
}

TEST_F(Tabela, GivesBackAnOpenTableAsItFoundIt) {
  ASSERT_NE(ABREARQ(Value("riclas"), Value::array({Value("ncmidx")})), 0);
  WorkArea* w = area();
  // Order 0 and record 4 are the state the object has to put back at Close.
  w->setControlling(0);
  w->goTo(4);
  // Moves the selection away from RICLAS, so the test can check that Close restores this selection
  // rather than the table's area.
  int other = selectArea(0);  // another area selected
  (void)other;
  int selected = currentArea();
  // The fourth argument makes order 1 controlling, as the next check shows, so Seek uses the NCM
  // key.
  Value o = ABRETABELA(Value("riclas"), Value(), Value(), Value(1));
  EXPECT_TRUE(o.objectRep()->field("LESTAVAABERTO")->log());
  EXPECT_EQ(w->controlling(), 1);
  Args key{Value("10000002")};
  send(o, "SEEK", key);
  EXPECT_EQ(w->recNo(), 2u);
  // The object found RICLAS already open, so Close must keep it open and restore its order (0),
  // its record (4) and the selection.
  send(o, "CLOSE");
  EXPECT_NE(areaOf("RICLAS"), 0);  // open before: stays open
  EXPECT_EQ(w->controlling(), 0);
  EXPECT_EQ(w->recNo(), 4u);
  EXPECT_EQ(currentArea(), selected);
}

TEST_F(Tabela, FieldsAreProperties) {
  Value o = ABRETABELA(Value("riclas"), Value::array({Value("ncmidx")}));
  area()->goTo(3);
  // Property names match without regard to case.
  EXPECT_EQ(text(send(o, "NCM")), "10000003");
  EXPECT_EQ(text(send(o, "ncm")), "10000003");
  Args v{Value("99999999")};
  // A leading underscore makes the name an assignment to that field.
  send(o, "_NCM", v);
  EXPECT_EQ(text(area()->getField(1)), "99999999");
  // The assignment locks the record, writes it and releases the lock, so no lock remains
  // afterwards.
  EXPECT_TRUE(area()->lockList().empty());  // locked, written, released
  EXPECT_EQ(send(o, "FIELDTYPE", {Value("VALOR")}).str(), "N");
  // An unknown field name gives nil, not an error.
  EXPECT_TRUE(send(o, "FIELDTYPE", {Value("NADA")}).isNil());
  EXPECT_EQ(send(o, "FIELDPOS", {Value("NOME")}).integer(), 2);
  EXPECT_EQ(send(o, "FIELDLEN", {Value("NOME")}).integer(), 20);
  EXPECT_EQ(send(o, "FIELDLEN", {Value("VALOR"), Value::logical(true)}).integer(), 2);

  // A name that is neither a method nor a field: the class's alert, no value.
  plat::VirtualClock clock;
  std::string shown;
  // The alert waits for a key. The probe copies the screen before the queued Enter (13) dismisses
  // it, so shown holds the alert's text.
  screen->probe([&] { shown = screen->text(); }).type({13});
  EXPECT_TRUE(send(o, "NAOEXISTE").isNil());
  EXPECT_NE(shown.find("Erro na classe tTabela!"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"NAOEXISTE\""), std::string::npos) << shown;
  send(o, "CLOSE");
}

TEST_F(Tabela, SeekResultsListsAndGetPut) {
  Value o = ABRETABELA(Value("riclas"), Value::array({Value("ncmidx")}));
  Value map = Value::hash();
  map.set(Value("NOME"), Value());
  // When the second argument is a hash keyed by field names, Seek fills it with the found record's
  // values and returns it.
  Value got = send(o, "SEEK", {Value("10000005"), map});
  EXPECT_EQ(text(*got.find(Value("NOME"))), "NOME 5");
  // When the second argument is a field name, Seek returns that field of the found record.
  EXPECT_EQ(text(send(o, "SEEK", {Value("10000002"), Value("NOME")})), "NOME 2");
  EXPECT_TRUE(send(o, "FOUND").log());
  Value block = makeBlock([](Args&) { return Value("cb"); });
  // When the second argument is a block, Seek returns the block's result.
  EXPECT_EQ(send(o, "SEEK", {Value("10000001"), block}).str(), "cb");
  // A key with no match gives back an object instead of a value, and FOUND turns false.
  EXPECT_TRUE(send(o, "SEEK", {Value("0")}).isObject());
  EXPECT_FALSE(send(o, "FOUND").log());

  // Record 6 lies outside the scope, so the checks below show that Lista puts the record and the
  // scope back after its run.
  area()->goTo(6);
  // With the range 10000002 to 10000004 on the NCM order, Lista returns three values: 10000002,
  // 10000003 and 10000004.
  Value list = send(o, "LISTA", {Value("NCM"), Value(), Value::array({Value("10000002"), Value("10000004")})});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(text(list.at(0)), "10000002");
  EXPECT_EQ(text(list.at(2)), "10000004");
  EXPECT_EQ(area()->recNo(), 6u);
  EXPECT_TRUE(area()->order(1)->scope(0).isNil());

  Value row = Value::hash();
  row.set(Value("NCM"), Value("77777777"));
  // A hash with true appends a record with these values, so the count goes from 6 to 7.
  send(o, "GETPUT", {row, Value::logical(true)});
  EXPECT_EQ(area()->recCount(), 7u);
  // With a field name, GETPUT reads from the current record, which is the appended one.
  EXPECT_EQ(text(send(o, "GETPUT", {Value("NCM")})), "77777777");
  // The structure has three fields: NCM, NOME and VALOR.
  EXPECT_EQ(send(o, "ESTRUTURA").size(), 3u);
  send(o, "CLOSE");
}

TEST_F(Tabela, TemporaryOrdersAndScopes) {
  Value o = ABRETABELA(Value("riclas"), Value::array({Value("ncmidx")}));
  send(o, "CRIAINDICETEMP", {Value::array({Value("NOME")})});
  // The temporary index's name is "TMP" followed by the MD5 hex of the alias plus the key
  // expression. The same alias and key therefore always give the same file.
  std::string name = "TMP" + plat::md5Hex("RICLAS" + std::string("NOME"));
  EXPECT_EQ(o.objectRep()->field("AINDICETEMP")->at(0).str(), name);
  EXPECT_TRUE(plat::fileExists(indexPath(name)));
  // ncmidx plus the temporary order.
  EXPECT_EQ(area()->orderCount(), 2);

  area()->setControlling(1);
  // With one value, DBORDSCOPE sets both the top and the bottom scope to it and returns the scopes
  // that were in force before, both nil here.
  Value previous = DBORDSCOPE(Value("10000003"));
  EXPECT_TRUE(previous.at(0).isNil());
  EXPECT_EQ(area()->order(1)->scope(0).str(), "10000003");
  EXPECT_EQ(area()->order(1)->scope(1).str(), "10000003");
  previous = DBORDSCOPE();  // cleared: nothing in both
  EXPECT_TRUE(previous.at(0).isNil());
  EXPECT_TRUE(area()->order(1)->scope(1).isNil());

  send(o, "CLOSE");
  // Close deletes the temporary index file it created.
  EXPECT_FALSE(plat::fileExists(indexPath(name)));
}

}  // namespace
}  // namespace kor::tables::testing
