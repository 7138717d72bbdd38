// The printer chooser on the headless console: choosing, editing in the
// definition form, the menu's copy, export and import, deleting with "Não"
// and "Sim", a first run without a table; and the confirmation before
// printing (IMPRIME).
#include "printing/chooser.h"

#include "printing/definitions.h"
#include "printing/tests/fixture.h"
#include "tables/engine/workarea.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::printing {
namespace {

using testing::PrintingTest;
namespace key = con::key;

// Fixture with no print queues and the default printer globals, so no share counts as served
// unless a test adds a queue.
class Chooser : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    queues({});
    setDefaultGlobals();
  }
  // CONFIMP holds the built-in PADRAO as record 1 and EPSON on LPT2 as record 2, whose COMP_ON is
  // kept as expression text. The first test shows it is evaluated to ESC SI when the definition is
  // loaded.
  void makeTable() {
    ASSERT_TRUE(preparePrinterTable());
    int area = tables::ABREARQ(Value("CONFIMP"));
    tables::WorkArea* a = tables::area(area);
    a->append();
    a->putField(a->fieldPos("CI_IMPRES"), Value("EPSON"));
    a->putField(a->fieldPos("CI_DISPOS"), Value("LPT2"));
    a->putField(a->fieldPos("CI_COMP_ON"), Value("Chr(27)+Chr(15)"));
    a->unlock();
    // Commits the appended record before the area closes, so a later ABREARQ sees it.
    a->commit();
    tables::closeArea(area);
  }
  // The names in CONFIMP, deleted ones left out.
  std::vector<std::string> names() {
    // Scans the table in record order and skips deleted records, so a deletion shows up as a
    // missing name, not a blank one.
    std::vector<std::string> out;
    int area = tables::ABREARQ(Value("CONFIMP"));
    tables::WorkArea* a = tables::area(area);
    for (a->goTop(); !a->eof(); a->skip(1))
      if (!a->deleted()) out.emplace_back(alltrim(a->getField(a->fieldPos("CI_IMPRES")).str()));
    tables::closeArea(area);
    return out;
  }
};

TEST_F(Chooser, ChoosingADefinitionLoadsStoresAndLogsIt) {
  makeTable();
  bool shown = false;
  // The probe runs when the chooser first waits for a key, and checks that its window title is on
  // row 8.
  screen->probe([&] { shown = screen->rowText(8).find("Impressoras") != std::string::npos; })
      .type({key::Down, key::Esc});
  CONFIMP();
  EXPECT_TRUE(shown);
  EXPECT_EQ(text("IMPRES"), "EPSON");
  EXPECT_EQ(text("COMP_ON"), "\x1b\x0f");
  // The IMPRESSORA memo keeps the chosen record number, here "2" for EPSON, and not the name.
  EXPECT_EQ(cfg::READMEMO(Value("IMPRESSORA"), true).string(), "2");
  EXPECT_NE(read("CONFIMP.LOG").find("DE : PADRAO PARA: EPSON"), std::string::npos);
  EXPECT_EQ(con::keyAction(kChooserKey).string(), "CONFIMP");
  // Area 0 means CONFIMP is no longer open after the chooser returns.
  EXPECT_EQ(tables::areaOf("CONFIMP"), 0);
}

// With no table, the chooser creates one that holds only PADRAO. Sequences are stored as
// expression text; the device field is 100 wide; COMP_ON evaluates to SI.
TEST_F(Chooser, WithoutATableTheBuiltInDefinitionIsMade) {
  screen->type({key::Esc});
  CONFIMP();
  EXPECT_EQ(names(), std::vector<std::string>{"PADRAO"});
  int area = tables::ABREARQ(Value("CONFIMP"));
  tables::WorkArea* a = tables::area(area);
  EXPECT_EQ(alltrim(a->getField(a->fieldPos("CI_SUB_ON")).str()), "CHR( 27 ) + CHR( 45 ) + Chr( 1 )");
  EXPECT_EQ(a->field(a->fieldPos("CI_DISPOS"))->len, 100);
  EXPECT_EQ(text("COMP_ON"), "\x0f");
}

// Enter on the first record (PADRAO) opens the form and renames it to LASER. The share entered is
// served by no queue, so the capture failure is answered with 'c'. NOMEREMOTO is still set to the
// share.
TEST_F(Chooser, EnterEditsTheDefinitionInTheForm) {
  makeTable();
  bool form = false;
  screen->type({key::Enter})
      .probe([&] { form = screen->rowText(21).find("Linhas p/P") != std::string::npos; })
      .type({key::ctrl('Y')})  // clears the name
      .typeText("LASER")
      .type({key::Down, key::Down, key::ctrl('Y')})
      .typeText("\\\\SRV\\HP")
      .type({key::CtrlEnd, key::Esc})  // Ctrl+End keeps the changes; Esc leaves the chooser
      .type({'c'});          // no queue serves the share: "Cancelar"
  CONFIMP();
  EXPECT_TRUE(form);
  EXPECT_EQ(names(), (std::vector<std::string>{"LASER", "EPSON"}));
  EXPECT_EQ(text("IMPRES"), "LASER");
  EXPECT_EQ(text("NOMEREMOTO"), "\\\\SRV\\HP");
}

// netView with no arguments lists the computers, and with a computer lists its shares. Alt+Down in
// the share field offers the shares found. Since a queue serves \\SERVIDOR\HP, choosing the
// definition asks nothing, and scriptLeft 0 shows every scripted key was used.
TEST_F(Chooser, AltDownInTheShareFieldOffersTheSharedPrinters) {
  makeTable();
  plat::printerOps().netView = [](const std::vector<std::string>& args) -> std::optional<std::string> {
    if (args.empty()) return "\\\\SERVIDOR\r\n";
    return "Nome          Tipo\r\nEPSON         Impressao\r\nHP            Impressao\r\n";
  };
  // The chosen share is served, so choosing the definition maps nothing.
  queues({{"hp", "smb://SERVIDOR/HP", true, false}});
  plat::printerOps().connectPort = [](const std::string&, const std::string&) { return plat::PrintStatus{}; };
  plat::printerOps().cancelPort = [](const std::string&, bool) { return plat::PrintStatus{}; };
  std::string list, field;
  // Down selects EPSON, Enter opens its form and two Downs reach the share field. In the list,
  // Down then Enter picks the second share, HP.
  screen->type({key::Down, key::Enter, key::Down, key::Down, key::AltDown})
      .probe([&] { list = screen->text(); })
      .type({key::Down, key::Enter})
      .probe([&] { field = screen->rowText(8); })
      .type({key::CtrlEnd, key::Esc});
  CONFIMP();
  EXPECT_NE(list.find("Impressoras compartilhadas"), std::string::npos);
  EXPECT_NE(list.find("\\\\SERVIDOR\\EPSON"), std::string::npos);
  EXPECT_NE(field.find("\\\\SERVIDOR\\HP"), std::string::npos) << field;
  EXPECT_EQ(text("IMPRES"), "EPSON");
  EXPECT_EQ(text("NOMEREMOTO"), "\\\\SERVIDOR\\HP");
  EXPECT_EQ(screen->scriptLeft(), 0u);
}

// Four Downs reach COMP_ON. "123" does not evaluate to text, so Down is refused and the cursor
// stays at the field's start, where Ctrl+Y clears it. Chr(7) is then accepted and loads as BEL.
TEST_F(Chooser, ASequenceThatGivesNoTextKeepsTheUserInItsField) {
  makeTable();
  screen->type({key::Enter, key::Down, key::Down, key::Down, key::Down, key::ctrl('Y')})
      .typeText("123")
      .type({key::Down, key::ctrl('Y')})  // refused: still in the field, at its start
      .typeText("Chr(7)")
      .type({key::CtrlEnd, key::Esc});
  CONFIMP();
  EXPECT_EQ(text("COMP_ON"), "\x07");
}

// From PADRAO, the first Down reaches EPSON and the second passes the end, which asks for a new
// definition. 's' accepts it. The new record gets 60 lines per page.
TEST_F(Chooser, DownPastTheLastDefinitionOffersANewOne) {
  makeTable();
  screen->type({key::Down, key::Down, 's'})  // " Sim "
      .typeText("NOVA")
      .type({key::CtrlEnd, key::Esc});
  CONFIMP();
  EXPECT_EQ(names(), (std::vector<std::string>{"PADRAO", "EPSON", "NOVA"}));
  EXPECT_EQ(text("IMPRES"), "NOVA");
  EXPECT_EQ(rt::getVar("MAX_LIN").integer(), 60);
}

// Esc in the form drops the typed name and a second Esc leaves the chooser; the table is
// unchanged.
TEST_F(Chooser, EscInTheFormChangesNothing) {
  makeTable();
  screen->type({key::Enter, key::ctrl('Y')}).typeText("XX").type({key::Esc, key::Esc});
  CONFIMP();
  EXPECT_EQ(names(), (std::vector<std::string>{"PADRAO", "EPSON"}));
}

// The first Del is answered 'n' and keeps EPSON. The second is answered 's' and deletes it, and
// the log names the deleted printer.
TEST_F(Chooser, DeleteAsksAndOnlySimDeletes) {
  makeTable();
  screen->type({key::Down, key::Del, 'n', key::Del, 's', key::Esc});
  CONFIMP();
  EXPECT_EQ(names(), std::vector<std::string>{"PADRAO"});
  EXPECT_NE(read("CONFIMP.LOG").find("Ação : Impressora excluida (EPSON)"_cp), std::string::npos);
}

// Key code 306 opens the menu (Alt+M). 'd' duplicates EPSON and 'e' exports to SAIDA.DBF.
// Importing SAIDA adds two EPSON records. Importing NENHUM shows an alert, closed by the second
// Enter, and adds nothing. No ConfImp.tmp is left behind.
TEST_F(Chooser, TheMenuCopiesExportsAndImports) {
  makeTable();
  screen->type({key::Down, 306, 'd'});  // Alt+M, Duplicar: a second EPSON
  screen->type({306, 'e'}).typeText("SAIDA").type({key::Enter});
  screen->type({key::Esc});
  CONFIMP();
  EXPECT_EQ(names(), (std::vector<std::string>{"PADRAO", "EPSON", "EPSON"}));
  ASSERT_TRUE(plat::fileExists("SAIDA.DBF"));

  screen->type({306, 'i'}).typeText("SAIDA").type({key::Enter});
  screen->type({306, 'i'}).typeText("NENHUM").type({key::Enter, key::Enter});  // the alert
  screen->type({key::Esc});
  CONFIMP();
  EXPECT_EQ(names(), (std::vector<std::string>{"PADRAO", "EPSON", "EPSON", "EPSON", "EPSON"}));
  EXPECT_FALSE(plat::fileExists("ConfImp.tmp"));
}

// --- IMPRIME -------------------------------------------------------------------------

TEST_F(Chooser, AWindowsPrinterNeedsNoConfirmation) {
  // A device named PRN.WIN prints at once: no prompt consumes keys and no IMPRES.LOG line is
  // written.
  rt::assignVar("DISPOSITIVO", Value("PRN.WIN"));
  EXPECT_TRUE(IMPRIME());
  EXPECT_FALSE(plat::fileExists("IMPRES.LOG"));
  EXPECT_EQ(screen->scriptLeft(), 0u);
}

// L_IMPRIME false makes IMPRIME return false without asking. It also sets L_IMPRIME back to true,
// so only this one call is skipped.
TEST_F(Chooser, LImprimeFalseSkipsOneConfirmation) {
  rt::publicVar("L_IMPRIME", Value::logical(false));
  EXPECT_FALSE(IMPRIME());
  EXPECT_TRUE(rt::getVar("L_IMPRIME").log());
  EXPECT_FALSE(plat::fileExists("IMPRES.LOG"));
}

// The confirmation on row maxRow()-3 names the definition and its port. Esc cancels it without a
// log line.
TEST_F(Chooser, EscCancelsAndAKeyConfirmsWithALogLine) {
  std::string row;
  screen->probe([&] { row = screen->rowText(con::maxRow() - 3); }).type({key::Esc});
  EXPECT_FALSE(IMPRIME());
  EXPECT_NE(row.find("PADRAO em LPT1"), std::string::npos);
  EXPECT_FALSE(plat::fileExists("IMPRES.LOG"));
  // The prompt beeps and drops the keys typed before it: the key comes later.
  screen->after(200, key::Enter);
  EXPECT_TRUE(IMPRIME());
  EXPECT_NE(read("IMPRES.LOG").find("PADRAO em LPT1"), std::string::npos);
}

// The chooser key during the prompt opens the chooser, where EPSON is picked. 'x' cuts short the
// chooser's closing box. The prompt then asks again and Enter confirms with the new definition.
// The key stays bound to CONFIMP.
TEST_F(Chooser, TheChooserKeyOpensTheChooserThenAsksAgain) {
  makeTable();
  con::setKey(kChooserKey, Value("CONFIMP"));  // as LERIMP binds it
  // The chooser's closing box waits up to 2 seconds; 'x' ends the wait.
  screen->after(200, kChooserKey).type({key::Down, key::Esc, 'x'}).after(200, key::Enter);
  EXPECT_TRUE(IMPRIME());
  EXPECT_NE(read("IMPRES.LOG").find("EPSON em LPT2"), std::string::npos);
  EXPECT_EQ(con::keyAction(kChooserKey).string(), "CONFIMP");
}

}  // namespace
}  // namespace kor::printing
