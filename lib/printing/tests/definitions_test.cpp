// Printer definitions and ports: LERIMP's defaults and choice of record,
// bad sequence texts, the HTML pseudo-printer, CAPIMP and CAPTURADO, the
// help text of a failed redirection and the reading of "NET VIEW".
#include "printing/definitions.h"

#include "printing/capture.h"
#include "printing/chooser.h"
#include "printing/tests/fixture.h"
#include "host/identity.h"
#include "tables/engine/workarea.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::printing {
namespace {

namespace key = con::key;
using testing::PrintingTest;

// Fixture for definition loading; makeTable gives each name its own record, starting at record 2.
class Definitions : public PrintingTest {
 protected:
  // CONFIMP with the built-in definition, then one record per name given
  // (the HTML pseudo-printer for "HTML").
  void makeTable(const std::vector<std::string>& more) {
    ASSERT_TRUE(preparePrinterTable());
    int area = tables::ABREARQ(Value("CONFIMP"));
    ASSERT_NE(area, 0);
    tables::WorkArea* a = tables::area(area);
    for (const std::string& name : more) {
      ASSERT_TRUE(a->append());
      // An "HTML" entry gets the HTML pseudo-printer's fields from fillHtmlDefinition instead of a
      // name and port.
      if (name == "HTML") {
        fillHtmlDefinition();
      } else {
        a->putField(a->fieldPos("CI_IMPRES"), Value(name));
        a->putField(a->fieldPos("CI_DISPOS"), Value("LPT2"));
      }
      a->unlock();
    }
    a->commit();
    tables::closeArea(area);
  }
};

// Without CONFIMP, LERIMP keeps PADRAO on LPT1 and does not create the table. SUB_OFF contains a
// NUL byte, so the expected value is built with an explicit length of 3.
TEST_F(Definitions, WithoutThePrinterTableTheBuiltInDefinitionStays) {
  LERIMP(Value("SISTEMA.INI"));
  EXPECT_EQ(text("IMPRES"), "PADRAO");
  EXPECT_EQ(text("DISPOSITIVO"), "LPT1");
  EXPECT_EQ(text("COMP_ON"), "\x0f");
  EXPECT_EQ(text("SUB_OFF"), std::string("\x1b\x2d\x00", 3));
  EXPECT_EQ(rt::getVar("MAX_LIN").integer(), 60);
  EXPECT_EQ(text("ARQCONF"), "SISTEMA.INI");
  EXPECT_EQ(con::keyAction(kChooserKey).string(), "CONFIMP");
  EXPECT_FALSE(plat::fileExists("CONFIMP.DBF"));
}

// The memo "2" selects record 2, EPSON. Its COMP_ON field is empty and evaluates to "". NIMP holds
// the number of the loaded record.
TEST_F(Definitions, TheChosenRecordIsLoadedWithItsSequencesEvaluated) {
  makeTable({"EPSON", "HTML"});
  cfg::PUTMEMO(Value("IMPRESSORA"), true, Value("2"));
  LERIMP();
  EXPECT_EQ(text("IMPRES"), "EPSON");
  EXPECT_EQ(text("DISPOSITIVO"), "LPT2");
  EXPECT_EQ(text("COMP_ON"), "");  // an empty sequence field gives ""
  EXPECT_EQ(rt::getVar("NIMP").integer(), 2);
}

// Records are 1 PADRAO, 2 HTML, 3 EPSON, 4 HTML, 5 HP. The memo 40 is past record 5, so the last
// HTML definition, record 4, is loaded and the memo is rewritten to "4".
TEST_F(Definitions, ANumberPastTheTableTakesTheLastHtmlDefinition) {
  makeTable({"HTML", "EPSON", "HTML", "HP"});
  cfg::PUTMEMO(Value("IMPRESSORA"), true, Value("40"));
  LERIMP();
  EXPECT_EQ(text("IMPRES"), "HTML");
  EXPECT_EQ(text("COMP_ON"), "<font size=1>");
  EXPECT_EQ(text("ENF_OFF"), "</b>");
  EXPECT_EQ(cfg::READMEMO(Value("IMPRESSORA"), true).string(), "4");
}

// The memo 9 is past the two records, and neither is HTML, so record 1 (PADRAO) is taken.
TEST_F(Definitions, ANumberPastTheTableWithoutHtmlTakesTheFirst) {
  makeTable({"EPSON"});
  cfg::PUTMEMO(Value("IMPRESSORA"), true, Value("9"));
  LERIMP();
  EXPECT_EQ(text("IMPRES"), "PADRAO");
  EXPECT_EQ(text("COMP_ON"), "\x0f");
}

// TERMIMP maps a station name to a record number. ESTACAO " balcao01 " matches BALCAO01 despite
// the blanks and the case, giving 3: PADRAO, EPSON, HP, so HP.
TEST_F(Definitions, TheStationTableGivesTheDefaultPrinter) {
  makeTable({"EPSON", "HP"});
  ASSERT_TRUE(tables::createTable("TERMIMP", {{"ESTACAO", 'C', 20, 0}, {"IMP", 'N', 3, 0}}));
  int area = tables::ABREARQ(Value("TERMIMP"));
  tables::WorkArea* t = tables::area(area);
  for (auto [st, n] : {std::pair<const char*, int>{"CAIXA", 2}, {"BALCAO01", 3}}) {
    t->append();
    t->putField(1, Value(st));
    t->putField(2, Value::number(n, 0));
    t->unlock();
  }
  tables::closeArea(area);
  plat::setEnv("ESTACAO", " balcao01 ");
  LERIMP();
  plat::unsetEnv("ESTACAO");
  EXPECT_EQ(text("IMPRES"), "HP");
}

TEST_F(Definitions, ASequenceThatDoesNotParseIsARuntimeError) {
  makeTable({"RUIM"});
  int area = tables::ABREARQ(Value("CONFIMP"));
  tables::WorkArea* a = tables::area(area);
  // The record is positioned and locked before putField, the order this table engine needs to
  // change an existing record.
  a->goTo(2);
  a->lockRecord(2);
  a->putField(a->fieldPos("CI_COMP_ON"), Value("Chr( 15"));
  a->unlock();
  tables::closeArea(area);
  cfg::PUTMEMO(Value("IMPRESSORA"), true, Value("2"));
  // "Chr( 15" lacks its closing parenthesis. LERIMP reports a syntax error through the error
  // handler but still loads the record's name.
  LERIMP();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].genCode, rt::kErrSyntax);
  EXPECT_EQ(text("IMPRES"), "RUIM");
}

// A table with only two fields is brought up to date: the missing fields are added, and MAX_LIN
// falls back to 60.
TEST_F(Definitions, AnOlderTableGetsTheMissingFields) {
  ASSERT_TRUE(tables::createTable("CONFIMP", {{"CI_IMPRES", 'C', 10, 0}, {"CI_COMP_ON", 'C', 60, 0}}));
  int area = tables::ABREARQ(Value("CONFIMP"));
  tables::WorkArea* a = tables::area(area);
  a->append();
  a->putField(1, Value("VELHA"));
  a->putField(2, Value("Chr(27)+'M'"));
  a->unlock();
  tables::closeArea(area);
  LERIMP();
  EXPECT_EQ(text("IMPRES"), "VELHA");
  EXPECT_EQ(text("COMP_ON"), "\x1bM");
  EXPECT_EQ(rt::getVar("MAX_LIN").integer(), 60);
  area = tables::ABREARQ(Value("CONFIMP"));
  EXPECT_GT(tables::area(area)->fieldPos("CI_REMOTO"), 0);
  EXPECT_GT(tables::area(area)->fieldPos("CI_DISPOS"), 0);
}

// With an EMAIL folder present, ADIC_IMAIL adds exactly one HTML definition. Its device is a
// folder path with |ARQREF()| between bars. Enter answers the creation notice.
TEST_F(Definitions, TheHtmlPseudoPrinterWritesIntoItsFolder) {
  ASSERT_EQ(plat::makeDir("EMAIL"), 0);
  screen->type({key::Enter});  // " Configuração criada ! "
  ADIC_IMAIL();
  int area = tables::ABREARQ(Value("CONFIMP"));
  tables::WorkArea* a = tables::area(area);
  ASSERT_EQ(a->recCount(), 1u);
  a->goTo(1);
  EXPECT_EQ(alltrim(a->getField(a->fieldPos("CI_DISPOS")).str()), "EMAIL\\|ARQREF()|.HTM");
  EXPECT_EQ(alltrim(a->getField(a->fieldPos("CI_EXP_ON")).str()), "\"<font size=4>\"");
  EXPECT_EQ(a->getField(a->fieldPos("CI_MAX_LIN")).integer(), 60);
  EXPECT_EQ(screen->scriptLeft(), 0u);
}

// --- ports and shares ------------------------------------------------------------

// Where the system has printer ports of its own (Windows) they are
// redirected by the system; these tests give the print queues' answers.
#define SKIP_WHERE_PORTS_ARE_REDIRECTED()                                       \
  if (plat::separator() == '\\') GTEST_SKIP() << "ports are redirected by the system here"

// portNetworkName gives the current definition's share for its port and "" for any other port. So
// a print error 2014 on LPT2.PRN offers "Conectar agora" as its last button.
TEST_F(Definitions, ConectarAgoraKnowsTheShareOfTheDefinitionsPort) {
  SKIP_WHERE_PORTS_ARE_REDIRECTED();
  setDefaultGlobals();
  rt::assignVar("DISPOSITIVO", Value("LPT2"));
  rt::assignVar("NOMEREMOTO", Value("\\\\SRV\\HP"));
  EXPECT_EQ(err::handlerEnv().portNetworkName("LPT2"), "\\\\SRV\\HP");
  EXPECT_EQ(err::handlerEnv().portNetworkName("LPT1"), "");
  rt::ErrorRecord e = rt::makeError(rt::kErrPrint, "TERM", 2014, "LPT2.PRN");
  err::Plan plan = err::planError(e);
  EXPECT_EQ(plan.buttons.back(), "Conectar agora");
}

// A share on this machine is printed to LPT1 without connecting. With CAPTURALPT1 the port is
// kept, and since no queue serves the share, CAPIMP fails and LPT2 remains.
TEST_F(Definitions, AShareOnThisMachinePrintsToLpt1WithoutRedirection) {
  int connects = 0;
  plat::printerOps().connectPort = [&](const std::string&, const std::string&) {
    ++connects;
    return plat::PrintStatus{};
  };
  queues({});
  setDefaultGlobals();
  rt::assignVar("DISPOSITIVO", Value("LPT2"));
  rt::assignVar("NOMEREMOTO", Value("\\\\" + startup::machineName() + "\\EPSON"));
  EXPECT_TRUE(CAPIMP(false));
  EXPECT_EQ(text("DISPOSITIVO"), "LPT1");
  EXPECT_EQ(connects, 0);

  // CAPTURALPT1 keeps the redirection: the share must then be served.
  SKIP_WHERE_PORTS_ARE_REDIRECTED();
  rt::assignVar("DISPOSITIVO", Value("LPT2"));
  rt::publicVar("CAPTURALPT1", Value::logical(true));
  EXPECT_FALSE(CAPIMP(false));
  EXPECT_EQ(text("DISPOSITIVO"), "LPT2");
}

// Port and share are compared with queue URIs regardless of case; an empty share matches nothing.
TEST_F(Definitions, CapturadoComparesWithoutRegardToCase) {
  SKIP_WHERE_PORTS_ARE_REDIRECTED();
  queues({{"hp", "smb://SRV/HP", true, false}, {"outra", "ipp://x/y", true, true}});
  EXPECT_TRUE(CAPTURADO("lpt2", "\\\\srv\\hp"));
  EXPECT_TRUE(CAPTURADO("LPT2", "\\\\SRV\\HP"));
  EXPECT_FALSE(CAPTURADO("LPT2", "\\\\SRV\\EPSON"));
  EXPECT_FALSE(CAPTURADO("LPT2", ""));
}

// "\\SERVIDOR\EPSON1" has 16 characters and gets the advice, while "\\SRV\epson" (10) does not.
// The share is quoted in upper case, and the text begins with its heading.
TEST_F(Definitions, TheHelpTextAdvisesShortNamesForLongShares) {
  const std::string advice = "( Utilize um nome de compartilhamento com menos ";
  std::string shortHelp = captureHelpText("\\\\SRV\\epson");
  std::string longHelp = captureHelpText("\\\\SERVIDOR\\EPSON1");  // 16 characters
  EXPECT_EQ(shortHelp.find(advice), std::string::npos);
  EXPECT_NE(longHelp.find(advice), std::string::npos);
  EXPECT_NE(shortHelp.find("\\\\SRV pressione"), std::string::npos);
  EXPECT_NE(shortHelp.find("\"EPSON\""), std::string::npos);
  EXPECT_EQ(shortHelp.find("Problemas ao capturar porta de impressão"_cp), 0u);
}

// CAIXA offers only a disk, so it is left out. The list therefore costs three netView calls: one
// for the computers and one per computer. When netView fails, an alert is shown and the result is
// "".
TEST_F(Definitions, TheSharedPrinterListOffersEachPrinterShare) {
  std::vector<std::vector<std::string>> asked;
  plat::printerOps().netView = [&](const std::vector<std::string>& args) -> std::optional<std::string> {
    asked.push_back(args);
    // A computer line may carry a comment after the name; only the \\name part is used.
    if (args.empty()) return "\\\\CAIXA\r\n\\\\SERVIDOR              balcao\r\nComando concluido.\r\n";
    if (args[0] == "\\\\CAIXA") return "Nome          Tipo\r\nDADOS         Disco\r\n";
    return "Nome          Tipo\r\nEPSON         Impressao\r\nHP            Impressao\r\n";
  };
  bool listed = false;
  screen->probe([&] {
    listed = screen->text().find("\\\\SERVIDOR\\HP") != std::string::npos &&
             screen->text().find("CAIXA") == std::string::npos;
  }).type({key::Down, key::Enter});
  EXPECT_EQ(_IMPCOMP().string(), "\\\\SERVIDOR\\HP");
  EXPECT_TRUE(listed);
  EXPECT_EQ(asked.size(), 3u);

  plat::printerOps().netView = [](const std::vector<std::string>&) { return std::optional<std::string>(); };
  screen->type({key::Enter});  // the alert
  EXPECT_EQ(_IMPCOMP().string(), "");
  EXPECT_EQ(screen->scriptLeft(), 0u);
}

// Computer names come from lines starting with \\, without their comments. Printer shares are told
// by a type of Impressão, Impressao or Print, so disks are skipped. Output in another language
// yields none.
TEST(NetView, ComputersAndPrinterSharesInPortugueseAndEnglish) {
  std::string computers =
      "Nome do servidor            Comentário\r\n"
      "-------------------------------------------\r\n"
      "\\\\CAIXA01                 caixa\r\n"
      "\\\\SERVIDOR\r\n"
      "Comando concluído com êxito.\r\n";
  EXPECT_EQ(netViewComputers(computers), (std::vector<std::string>{"\\\\CAIXA01", "\\\\SERVIDOR"}));
  std::string pt = std::string(
      "Recursos compartilhados em \\\\SERVIDOR\r\n\r\n"
      "Nome do compartilhamento  Tipo       Usado como  Comentário\r\n"
      "-------------------------------------------------------------\r\n"
      "DADOS                     Disco\r\n"
      "EPSON                     "_cp) + std::string("Impressão"_cp) + "             Epson LX-300\r\n" +
      "HP                        Impressao\r\n";
  EXPECT_EQ(netViewPrinterShares(pt), (std::vector<std::string>{"EPSON", "HP"}));
  std::string en =
      "Shared resources at \\\\SRV\r\n\r\n"
      "Share name  Type   Used as  Comment\r\n"
      "---------------------------------------\r\n"
      "Laser       Print           HP\r\n"
      "Docs        Disk\r\n";
  EXPECT_EQ(netViewPrinterShares(en), (std::vector<std::string>{"Laser"}));
  EXPECT_TRUE(netViewPrinterShares("Der Befehl wurde erfolgreich ausgeführt.").empty());
}

}  // namespace
}  // namespace kor::printing
