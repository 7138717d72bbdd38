// The field value and structure tools on the headless console: a field of
// a record set and logged (ALTB.LOG line by line), a key not found, a field
// that does not exist, a number field refusing letters, a record another
// process holds (the lock notice, then the write), a read-only table; a
// field added, widened, refused when it would change type or shrink, a new
// table made; and the form change test.
#include "console/form.h"
#include "console/keys.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "tables/layer.h"
#include "tables/maintenance.h"
#include "tables/tests/fixture.h"
#include "tables/tests/heldlock.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::tables::testing {
namespace {


class Maintenance : public LayerTest {
 protected:
  // RICLAS with 3 records and its index RICLAS.ntx on NCM.
  void makeIndexed() {
    makeTable("riclas", 3);
    OpenSpec s;
    s.file = "riclas";
    s.shared = false;
    int n = openTable(s);
    ASSERT_NE(n, 0);
    layer::IndexBuild b;
    b.file = file("riclas.ntx");
    b.tag = "RICLAS";
    b.key = "NCM";
    ASSERT_TRUE(layer::buildIndex(*area(n), b));
    closeArea(n);
  }
  Value fieldOf(const std::string& table, uint32_t rec, const std::string& name) {
    OpenSpec s;
    s.file = table;
    s.alias = "_CHECK";
    int n = openTable(s);
    if (!n) return Value();
    area(n)->goTo(rec);
    Value v = area(n)->getField(area(n)->fieldPos(name));
    closeArea(n);
    return v;
  }
  std::vector<FieldDef> structure(const std::string& table) {
    std::vector<FieldDef> out;
    OpenSpec s;
    s.file = table;
    s.alias = "_CHECK";
    int n = openTable(s);
    if (!n) return out;
    for (int i = 1; i <= area(n)->fieldCount(); ++i) {
      auto* f = area(n)->field(i);
      out.push_back({f->name, f->type, f->len, f->dec});
    }
    closeArea(n);
    return out;
  }
  std::string log(const std::string& name) { return plat::readWholeFile(file(name)).value_or(""); }
  // The log's text after its header (the three header lines).
  std::string logBody(const std::string& name) {
    std::string t = log(name);
    size_t at = t.find(" as ");
    if (at == std::string::npos) return t;
    return t.substr(t.find("\r\n", at) + 2);
  }
};

// The main path: table, key, field, value; the record written, ALTB.LOG
// exactly as the tool writes it, the lock let go, the screen as before.
TEST_F(Maintenance, CampoValorSetsTheFieldAndLogsEveryLine) {
  makeIndexed();
  con::writeAt(10, 30, "tela do programa");
  std::string before = screen->text();
  plat::VirtualClock clock;
  std::string window;
  screen->typeText("riclas").type({13});
  screen->typeText("10000002");  // fills the key field, which it leaves
  screen->probe([&] { window = screen->text(); });
  screen->typeText("nome").type({13});
  screen->typeText("NOVO NOME").type({13});
  CAMPOVALOR();
  EXPECT_NE(window.find(" Arquivo.\xC4  RICLAS"), std::string::npos) << window;
  EXPECT_NE(window.find(" Indice..\xC4  RICLAS"), std::string::npos);
  EXPECT_NE(window.find(" Chave...\xC4  NCM"), std::string::npos);
  EXPECT_EQ(fieldOf("riclas", 2, "NOME").string(), "NOVO NOME           ");
  EXPECT_EQ(fieldOf("riclas", 1, "NOME").string(), "NOME 1              ");
  EXPECT_EQ(logBody("ALTB.LOG"),
            "Arquivo : RICLAS\r\nNtx     : RICLAS\r\nChave   : NCM\r\nRegistro: 10000002\r\nCampo   : NOME\r\n"
            "Valor   : NOVO NOME           \r\n");
  EXPECT_EQ(screen->text(), before);
  EXPECT_TRUE(usedAreas().empty());
  EXPECT_TRUE(loudErrors().empty());
}

// A table without its index: the index asked and made on the key given,
// then used to find the record; the log names it.
TEST_F(Maintenance, CampoValorMakesTheIndexItAsksFor) {
  makeTable("riclas", 3);
  plat::VirtualClock clock;
  std::string hint;
  screen->typeText("RICLAS").type({13}).typeText("PORNOME").type({13}).typeText("NOME").type({13});
  screen->typeText("NOME 3").type({13});
  screen->typeText("VALOR").type({13}).typeText("7").type({13});
  CAMPOVALOR();
  EXPECT_TRUE(plat::fileExists(plat::resolveCase(file("PORNOME.ntx"))));
  EXPECT_DOUBLE_EQ(fieldOf("riclas", 3, "VALOR").num(), 7.0);
  EXPECT_DOUBLE_EQ(fieldOf("riclas", 1, "VALOR").num(), 1.5);
  EXPECT_EQ(logBody("ALTB.LOG"),
            "Arquivo : RICLAS\r\nNtx     : PORNOME\r\nChave   : NOME\r\nRegistro: NOME 3\r\nCampo   : VALOR\r\n"
            "Valor   : 7,00\r\n");
  EXPECT_TRUE(loudErrors().empty());
}

// A memo field is edited as a line of text with room to type; what is
// written has no trailing blanks, and the log shows it as memo text
// (between double quotes).
TEST_F(Maintenance, CampoValorEditsAMemoAsText) {
  makeTable("riclas", 2, true);
  plat::VirtualClock clock;
  screen->typeText("RICLAS").type({13}).type({13});  // no index: none asked for
  screen->typeText("?").type({13});                  // no REGISTRO: not found
  screen->type({13, 27});
  CAMPOVALOR();
  EXPECT_FALSE(plat::fileExists(file("ALTB.LOG")));
  ASSERT_TRUE(createTable("notas", {{"REGISTRO", 'C', 4, 0}, {"OBS", 'M', 10, 0}}));
  OpenSpec s;
  s.file = "notas";
  int n = openTable(s);
  ASSERT_TRUE(area(n)->append());
  area(n)->putField(1, Value("N1"));
  area(n)->putField(2, Value("curta"));
  closeArea(n);
  screen->typeText("NOTAS").type({13}).type({13}).typeText("N1").type({13});
  screen->typeText("OBS").type({13}).type({con::key::ctrl('Y')}).typeText("uma nota bem mais longa que antes").type({13});
  CAMPOVALOR();
  EXPECT_EQ(fieldOf("notas", 1, "OBS").string(), "uma nota bem mais longa que antes");
  EXPECT_NE(logBody("ALTB.LOG").find("Registro: N1\r\nCampo   : OBS\r\nValor   : \"uma nota bem mais longa que antes\"\r\n"),
            std::string::npos)
      << log("ALTB.LOG");
}

// A table the program had open: used where it is, and given back with its
// order, record and lock; the tool's lists are gone with it.
TEST_F(Maintenance, TableOpenBeforeIsGivenBackAsItWas) {
  makeIndexed();
  int n = ABREARQ(Value("riclas"));  // natural order
  ASSERT_NE(n, 0);
  area(n)->goTo(3);
  ASSERT_TRUE(area(n)->lockRecord());
  plat::VirtualClock clock;
  screen->typeText("RICLAS").type({13}).typeText("10000001").typeText("NOME").type({13});
  screen->typeText("PRIMEIRO").type({13});
  CAMPOVALOR();
  ASSERT_NE(area(n), nullptr);
  EXPECT_EQ(area(n)->controlling(), 0);
  EXPECT_EQ(area(n)->recNo(), 3u);
  EXPECT_EQ(area(n)->lockList(), std::vector<uint32_t>{3});
  EXPECT_EQ(currentArea(), n);
  area(n)->goTo(1);
  EXPECT_EQ(area(n)->getField(2).string(), "PRIMEIRO            ");
  EXPECT_FALSE(rt::varExists("AVIA_TRANSP"));
}

// A key that is in no record: "Registro não encontrado", the user stays in
// the key field; Esc leaves and nothing is written or logged.
TEST_F(Maintenance, KeyNotFoundKeepsTheUserInTheKeyField) {
  makeIndexed();
  plat::VirtualClock clock;
  std::string alert, after;
  screen->typeText("RICLAS").type({13}).typeText("99999999");
  screen->probe([&] { alert = screen->text(); }).type({13});
  screen->probe([&] { after = screen->rowText(14); }).type({27});
  CAMPOVALOR();
  EXPECT_NE(alert.find("Registro não encontrado"_cp), std::string::npos) << alert;
  EXPECT_NE(after.find("99999999"), std::string::npos) << after;
  EXPECT_FALSE(plat::fileExists(file("ALTB.LOG")));
}

// Without an index, a table with the field REGISTRO is searched by it.
TEST_F(Maintenance, VeraltbFindsByRegistroWithoutAnIndex) {
  ASSERT_TRUE(createTable("caixa", {{"REGISTRO", 'C', 6, 0}, {"TEXTO", 'C', 10, 0}}));
  OpenSpec s;
  s.file = "caixa";
  int n = openTable(s);
  for (const char* r : {"A1", "B2", "C3"}) {
    ASSERT_TRUE(area(n)->append());
    area(n)->putField(1, Value(r));
  }
  EXPECT_TRUE(VERALTB(Value("B2    ")));
  EXPECT_EQ(area(n)->recNo(), 2u);
  screen->type({13});
  EXPECT_FALSE(VERALTB(Value("Z9")));
  EXPECT_TRUE(area(n)->eof());
}

// A field name the table lacks: "Campo inválido" beside it; Esc leaves,
// the record's lock goes with the tool.
TEST_F(Maintenance, UnknownFieldIsRefusedAndTheLockGoes) {
  makeIndexed();
  plat::VirtualClock clock;
  std::string row;
  screen->typeText("RICLAS").type({13}).typeText("10000001").typeText("NADA").type({13});
  screen->probe([&] { row = screen->rowText(15); }).type({27});
  CAMPOVALOR();
  EXPECT_NE(row.find("Campo inválido"_cp), std::string::npos) << row;
  EXPECT_FALSE(plat::fileExists(file("ALTB.LOG")));
  EXPECT_TRUE(usedAreas().empty());
}

// A number field takes no letters: they are refused and the number typed
// is what is written; its log line has the decimal comma.
TEST_F(Maintenance, NumberFieldRefusesLetters) {
  makeIndexed();
  plat::VirtualClock clock;
  screen->typeText("RICLAS").type({13}).typeText("10000003").typeText("VALOR").type({13});
  screen->typeText("ab12,5x").type({13});
  CAMPOVALOR();
  EXPECT_DOUBLE_EQ(fieldOf("riclas", 3, "VALOR").num(), 12.5);
  EXPECT_NE(logBody("ALTB.LOG").find("Campo   : VALOR\r\nValor   : 12,50\r\n"), std::string::npos) << log("ALTB.LOG");
}

// A record another process holds: the lock notice while it waits, the
// write once it is let go.
TEST_F(Maintenance, LockedRecordShowsTheNoticeThenWrites) {
  makeIndexed();
  HeldRecordLock holder(dir, "riclas", 2);
  ASSERT_TRUE(holder.held());
  plat::VirtualClock clock;
  holder.releaseAt(clock, 7000);
  std::string during;
  screen->typeText("RICLAS").type({13}).typeText("10000002");
  screen->probe([&] { during = screen->text(); }, 2000);
  screen->after(9000, 'N').typeText("OME").type({13}).typeText("TRAVADO NAO").type({13});
  CAMPOVALOR();
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_NE(during.find("Registro 'TRAVADO'. Aguarde Liberaçâo !!! (RICLAS)"_cp), std::string::npos) << during;
  EXPECT_EQ(fieldOf("riclas", 2, "NOME").string(), "TRAVADO NAO         ");
}

// A read-only table file: a clear message and nothing changes.
TEST_F(Maintenance, ReadOnlyTableIsRefused) {
  makeIndexed();
  plat::FaultScope faults;  // the file system calls the table read-only
  plat::ops().stat = [&faults](const std::string& path) {
    plat::FileInfo i = faults.original().stat(path);
    if (upper(path).find("RICLAS.DBF") != std::string::npos) i.attributes |= 1;
    return i;
  };
  plat::VirtualClock clock;
  std::string shown;
  screen->typeText("RICLAS").type({13});
  screen->probe([&] { shown = screen->text(); }).type({13});
  CAMPOVALOR();
  EXPECT_NE(shown.find("Tabela somente para leitura: RICLAS"), std::string::npos) << shown;
  EXPECT_FALSE(plat::fileExists(file("ALTB.LOG")));
}

// --- the structure tool ------------------------------------------------------------

// A new field: confirmed, added with the records kept, logged; Ctrl+B is
// bound to the tool again at the end.
TEST_F(Maintenance, DbedtfieldAddsAFieldAfterTheConfirmation) {
  makeTable("riclas", 3);
  plat::VirtualClock clock;
  std::string confirm;
  screen->typeText("RICLAS").type({13}).typeText("OBS2").type({13});
  screen->typeText("C").typeText("15").type({13});
  screen->probe([&] { confirm = screen->text(); }).type({13});
  DBEDTFIELD();
  EXPECT_NE(confirm.find("Voce confirma a criação deste campo nesta tabela?"_cp), std::string::npos) << confirm;
  auto f = structure("riclas");
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[3].name, "OBS2");
  EXPECT_EQ(f[3].len, 15);
  EXPECT_EQ(fieldOf("riclas", 3, "NOME").string(), "NOME 3              ");
  EXPECT_EQ(logBody("EDTCAMPO.LOG"), "RICLAS ==> C, 15, 0\r\n");
  EXPECT_EQ(con::keyAction(514).string(), "DBEDTFIELD");
}

// An existing field widened without a question; its data kept.
TEST_F(Maintenance, DbedtfieldWidensAnExistingField) {
  makeTable("riclas", 2);
  plat::VirtualClock clock;
  std::string typeRow;
  screen->typeText("RICLAS").type({13}).typeText("VALOR").type({13});
  screen->typeText("N").probe([&] { typeRow = screen->rowText(13); });
  screen->typeText("12").type({13}).typeText("3").type({13});
  DBEDTFIELD();
  EXPECT_NE(typeRow.find("Numeric"), std::string::npos) << typeRow;
  auto f = structure("riclas");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[2].len, 12);
  EXPECT_EQ(f[2].dec, 3);
  EXPECT_DOUBLE_EQ(fieldOf("riclas", 2, "VALOR").num(), 3.0);
  EXPECT_EQ(logBody("EDTCAMPO.LOG"), "RICLAS ==> N, 12, 3\r\n");
}

// Another type for an existing field, a smaller size, more decimals than
// the size allows: each is refused in its field; Esc leaves, nothing changed.
TEST_F(Maintenance, DbedtfieldRefusesTypeChangeAndShrinking) {
  makeTable("riclas", 1);
  plat::VirtualClock clock;
  std::string cursorAfterType, cursorAfterSize;
  screen->typeText("RICLAS").type({13}).typeText("NOME").type({13});
  screen->typeText("N").probe([&] { cursorAfterType = std::to_string(screen->cursorRow()); });
  screen->typeText("C").typeText("5").type({13}).probe([&] { cursorAfterSize = std::to_string(screen->cursorRow()); });
  screen->type({27});
  DBEDTFIELD();
  EXPECT_EQ(cursorAfterType, "13");  // still on the type
  EXPECT_EQ(cursorAfterSize, "14");  // still on the size
  auto f = structure("riclas");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[1].len, 20);
  EXPECT_FALSE(plat::fileExists(file("EDTCAMPO.LOG")));
}

// A table that does not exist is made with the one field.
TEST_F(Maintenance, DbedtfieldMakesANewTable) {
  plat::VirtualClock clock;
  std::string noted;
  screen->typeText("NOVA").type({13});
  screen->probe([&] { noted = screen->rowText(11); });
  screen->typeText("CODIGO").type({13}).typeText("X");  // no such type: refused
  screen->typeText("N").typeText("5").type({13, 13});
  DBEDTFIELD();
  EXPECT_NE(noted.find("Não existe"_cp), std::string::npos) << noted;
  auto f = structure("nova");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].name, "CODIGO");
  EXPECT_EQ(f[0].type, 'N');
  EXPECT_EQ(f[0].len, 5);
  EXPECT_EQ(logBody("EDTCAMPO.LOG"), "NOVA ==> N, 5, 0\r\n");
}

TEST_F(Maintenance, SetEdtfieldShowsTheTypeAndItsFixedSizes) {
  rt::privateVar("NTAMANHO", Value::number(10));
  rt::privateVar("NDECIMAIS", Value::number(2));
  EXPECT_TRUE(SET_EDTFIELD(Value("D")));
  EXPECT_EQ(rt::getVar("NTAMANHO").integer(), 8);
  EXPECT_EQ(rt::getVar("NDECIMAIS").integer(), 0);
  EXPECT_EQ(screen->rowText(13).substr(39, 4), "Date");
  EXPECT_EQ(screen->rowText(14).substr(37, 4), "   8");
}

// --- the form change test ------------------------------------------------------------

// Typed over with the same text: no change; another text: a change; the
// list is emptied either way.
TEST_F(Maintenance, ReadupdatedComparesTheValuesNotTheTyping) {
  rt::publicVar("CNOME", Value("ANA "));
  for (auto [typed, changed] : {std::pair<const char*, bool>{"ANA", false}, {"BIA", true}}) {
    rt::assignVar("CNOME", Value("ANA "));
    rt::publicVar("GETLIST", Value::array({con::fieldForVariable(5, 5, "CNOME")}));
    screen->typeText(typed).type({13});
    Value r = rt::callRoutine("READUPDATED", {rt::varRef("GETLIST")});
    EXPECT_EQ(r.log(), changed) << typed;
    EXPECT_EQ(rt::getVar("GETLIST").size(), 0u);
  }
}

// A list passed by value: the alert first, then the form all the same.
TEST_F(Maintenance, ReadupdatedByValueWarnsAndGoesOn) {
  rt::publicVar("CNOME", Value("ANA "));
  std::string shown;
  screen->probe([&] { shown = screen->text(); }).type({13});
  screen->typeText("BIA").type({13});
  Value list = Value::array({con::fieldForVariable(5, 5, "CNOME")});
  EXPECT_TRUE(rt::callRoutine("READUPDATED", {list}).log());
  EXPECT_NE(shown.find("A variavel deve ser passada por referencia"), std::string::npos) << shown;
  EXPECT_EQ(rt::getVar("CNOME").string(), "BIA ");
}

}  // namespace
}  // namespace kor::tables::testing
