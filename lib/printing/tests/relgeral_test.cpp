// The general list report: pages on a file device exactly as printed, page
// breaks, the conditions, the HTML pseudo-printer, the printer prompt, and
// the caller's work area left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/processes.h"
#include "platform/system.h"

#include "console/keys.h"
#include "printing/relgeral.h"
#include "printing/tests/html_fixture.h"
#include "runtime/vars.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/layer.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::printing::test {
namespace {

// list wraps values into an array Value, the shape RELGERAL's arguments take.
Value list(std::initializer_list<Value> v) { return Value::array(v); }

// The lines of a printed file as they look on paper: a carriage return
// writes over the line from its start.
std::vector<std::string> paper(const std::string& bytes) {
  // paper starts with one empty line. Each \n opens a new line, \r moves back to column 0, and
  // every other byte, \f included, is stored; for example "ab\rX\n" gives {"Xb", ""}.
  std::vector<std::string> lines{""};
  size_t col = 0;
  for (char c : bytes) {
    if (c == '\n') lines.emplace_back(), col = 0;
    else if (c == '\r') col = 0;
    else {
      std::string& l = lines.back();
      // The column never passes the line's length, so a byte either overwrites one in place or is
      // appended.
      if (col < l.size()) l[col] = c; else l.push_back(c);
      ++col;
    }
  }
  return lines;
}

// RelgeralTest sets up CLI (NOME C10, COD N4) and CID (COD, CIDADE C12), leaves CLI open and
// remembers its area, and sends output to rel.prn with empty compression sequences.
class RelgeralTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    ASSERT_TRUE(tables::createTable("CLI.DBF", {{"NOME", 'C', 10, 0}, {"COD", 'N', 4, 0}}));
    ASSERT_TRUE(tables::createTable("CID.DBF", {{"COD", 'N', 4, 0}, {"CIDADE", 'C', 12, 0}}));
    tables::ABREARQ(Value("CLI"));
    area = tables::currentArea();
    rt::publicVar("CCOMP", Value(""));
    rt::publicVar("CDESCOMP", Value(""));
    rt::publicVar("DISPOSITIVO", Value("rel.prn"));
  }
  void add(int n) {
    tables::WorkArea* a = tables::area(area);
    for (int i = 1; i <= n; ++i) {
      a->append();
      a->putField(1, Value("NOME" + std::to_string(i)));
      // COD is i % 3, so records 1 to 6 get 1, 2, 0, 1, 2, 0; the filter tests rely on this.
      a->putField(2, Value(i % 3));
    }
    a->commit();
    a->goTop();
  }
  std::string today() { return dtoc(DateTime{values::now().julian, -1}); }
  void run(const Value& control, const Value& format, const Value& detail, const Value& heading = list({})) {
    // Enter is typed at the printer prompt before the report starts. The first RELGERAL argument
    // is always an empty list here, and the heading goes before the detail.
    h->probe([] {}).type({con::key::Enter});
    RELGERAL(list({}), control, format, heading, detail);
  }
  int area = 0;
};

TEST_F(RelgeralTest, OnePageAsPrinted) {
  add(2);
  run(list({Value(".T."), Value(""), Value(""), Value("")}), list({Value(), Value(10), Value(80)}),
      list({list({Value("NOME"), Value(2), Value(1), Value(1)})}),
      list({list({Value("NOME"), Value(2), Value(1), Value(1)})}));
  // The frame is 136 dashes wide. A detail line is two spaces plus NOME padded to its 10
  // characters, and the footer is 115 dashes plus the 21-character " Korvo Informatica --", 136 in
  // all, closed by a form feed.
  std::string dashes(136, '-');
  std::vector<std::string> expected{
      "",
      "KORVO INFORMATICA" + std::string(48, ' ') + "PAG..: 001",
      std::string(31, ' ') + "R E L A T O R I O" + std::string(17, ' ') + "DATA.: " + today(),
      dashes, "", dashes, "  NOME", dashes, "",
      "  NOME1     ", "  NOME2     ",
      std::string(115, '-') + " Korvo Informatica --\f"};
  EXPECT_EQ(paper(read("rel.prn")), expected);
}

TEST_F(RelgeralTest, CompressedSequencesAroundFrameAndFooter) {
  add(1);
  rt::publicVar("CCOMP", Value("{"));
  rt::publicVar("CDESCOMP", Value("}"));
  // With CCOMP "{" and CDESCOMP "}" the frame is 230 wide; the footer is 209 dashes plus 21
  // characters, wrapped in the two sequences.
  run(list({Value(".T.")}), list({Value("Vendas"), Value(60), Value(132)}), list({list({Value("COD"), Value(0)})}));
  std::vector<std::string> p = paper(read("rel.prn"));
  ASSERT_GE(p.size(), 10u);
  EXPECT_EQ(p[2].substr(117), "DATA.: " + today() + "{");
  EXPECT_EQ(p[3], std::string(230, '-'));
  // CCOMP after the (absent) heading items is written where the head stands.
  EXPECT_EQ(p[5], "{" + std::string(229, '-') + "}");
  EXPECT_EQ(p[60], "{" + std::string(209, '-') + " Korvo Informatica --}\f");
}

TEST_F(RelgeralTest, SixtyLinesBreakBeforeLineSixtyOne) {
  add(60);
  run(list({Value(".T.")}), list({Value(), Value(60), Value(80)}),
      list({list({Value("NOME"), Value(0), Value(1)})}));
  std::vector<std::string> p = paper(read("rel.prn"));
  // Without heading items the frame ends on line 7: details on lines 8 to
  // 60 (53 records), the 54th on the second page.
  EXPECT_EQ(p[60].substr(0, 6), "NOME53");
  EXPECT_EQ(p[61], std::string(115, '-') + " Korvo Informatica --\f");
  EXPECT_EQ(p[62].substr(0, 17), "KORVO INFORMATICA");
  EXPECT_EQ(p[69].substr(0, 6), "NOME54");
  std::string all = read("rel.prn");
  EXPECT_NE(all.find("PAG..: 002"), std::string::npos);
  // Only two pages are expected, so no page 003 may appear.
  EXPECT_EQ(all.find("PAG..: 003"), std::string::npos);
}

TEST_F(RelgeralTest, WhileFalseAtFirstRecordPrintsNothing) {
  add(3);
  run(list({Value(".F.")}), list({}), list({list({Value("NOME"), Value(0), Value(1)})}));
  // A false while condition at the first record still creates rel.prn, but leaves it empty.
  EXPECT_EQ(read("rel.prn"), "");
}

TEST_F(RelgeralTest, LiteralSkipFilterStartAndSeekInAnotherTable) {
  add(6);
  tables::ABREARQ(Value("CID"));
  tables::WorkArea* c = tables::area();
  // CID gets COD 0 to 2 and an index on COD, so the detail item can seek CIDADE by CLI's COD;
  // every printed record here has COD 0, giving CIDADE0.
  for (int i = 0; i < 3; ++i) c->append(), c->putField(1, Value(i)), c->putField(2, Value("CIDADE" + std::to_string(i)));
  c->commit();
  ASSERT_TRUE(tables::layer::buildIndex(*c, {tables::layer::indexPath("CID", ".ntx"), "CID", "COD", "", false, {}}));
  tables::closeArea(tables::currentArea());
  tables::selectArea(area);
  // The caller stands on record 4; the checks at the end expect this area and record to be
  // restored.
  tables::area()->goTo(4);
  h->probe([] {}).type({con::key::Enter});
  RELGERAL(list({Value("CID|CID")}), list({Value(".T."), Value("COD == 1"), Value("40 + 2"), Value("COD != 2")}),
           list({Value(), Value(60), Value(80)}), list({}),
           list({list({Value("#NOME"), Value(0)}), list({Value("NOME"), Value(6)}),
                 list({Value("CIDADE"), Value(20), Value(1), Value(1), Value(1), Value("COD")})}));
  std::string all;
  for (const std::string& l : paper(read("rel.prn"))) all += l + "\n";
  // Only records 3 and 6, with COD 0, print; "#NOME" prints the literal NOME, and "40 + 2" leaves
  // 42 in NRESP.
  EXPECT_NE(all.find("NOME  NOME3         CIDADE0"), std::string::npos) << all;
  EXPECT_NE(all.find("NOME  NOME6         CIDADE0"), std::string::npos);
  EXPECT_EQ(all.find("NOME1"), std::string::npos) << "skipped: COD 1";
  EXPECT_EQ(all.find("NOME2 "), std::string::npos) << "filtered: COD 2";
  EXPECT_EQ(rt::getVar("NRESP").integer(), 42);
  // The caller's area, record and (empty) filter, and no table left open.
  EXPECT_EQ(tables::currentArea(), area);
  EXPECT_EQ(tables::area()->recNo(), 4u);
  EXPECT_TRUE(tables::area()->filter().empty());
  // CID, opened by the report, must be closed again, leaving only CLI.
  EXPECT_EQ(tables::usedAreas().size(), 1u);
}

TEST_F(RelgeralTest, EscapeAtThePromptPrintsNothing) {
  add(2);
  bool asked = false;
  // The probe reads the prompt line before Esc cancels the report; nothing is written and the
  // opened CID is closed again.
  h->probe([&] { asked = screenShows(" Prepare a Impressora... [ENTER]=Continua  [Esc]=Cancela "); })
      .type({con::key::Esc});
  RELGERAL(list({Value("CID")}), list({Value(".T.")}), list({}), list({}), list({list({Value("NOME")})}));
  EXPECT_FALSE(plat::fileExists("rel.prn"));
  EXPECT_EQ(tables::usedAreas().size(), 1u);
  EXPECT_TRUE(asked);
}

TEST_F(RelgeralTest, HtmlPseudoPrinterWritesAPageWithPageBreaks) {
  add(70);
  rt::publicVar("EMAIL_XML", Value::logical(false));
  rt::publicVar("VISUALHTML", Value::logical(false));
  rt::publicVar("DISPOSITIVO", Value("rel.htm"));
  rt::publicVar("CCOMP", Value("<font size=1>"));
  rt::publicVar("CDESCOMP", Value("</font>"));
  run(list({Value(".T.")}), list({Value("Lista & cia"), Value(60), Value(80)}),
      list({list({Value("'<'+NOME"), Value(0), Value(1), Value(2)})}));
  std::string s = read("rel.htm");
  EXPECT_EQ(s.rfind("<html>\r\n<head>\r\n<title>Lista & cia - Korvo", 0), 0u) << s.substr(0, 200);
  EXPECT_NE(s.find("&lt;NOME70"), std::string::npos);
  EXPECT_EQ(s.find("&lt;NOME70\r&lt;NOME70"), std::string::npos) << "no writing over on a page";
  // In HTML, page breaks become a mudapagina div, not a form feed, and CDESCOMP closes the footer
  // before </pre>.
  EXPECT_NE(s.find("<div id=\"mudapagina\"></div>"), std::string::npos);
  EXPECT_EQ(s.find("\f"), std::string::npos);
  EXPECT_NE(s.find(" Korvo Informatica --</font></pre>\r\n</body>\r\n</html>\r\n"), std::string::npos)
      << s.substr(s.size() - 200);
  // After the page, QUADRO0 is back to its two-character form.
  EXPECT_EQ(rt::getVar("QUADRO0").str().size(), 2u);
}

TEST_F(RelgeralTest, ToPdfThroughTheHtmlPseudoPrinter) {
  if (plat::findProgram("weasyprint").empty() || plat::findProgram("pdftotext").empty())
    GTEST_SKIP() << "weasyprint or poppler-utils missing";
  add(120);
  rt::publicVar("MAPEARPORTA", Value("PDF"));
  rt::publicVar("DISPOSITIVO", Value("rel.htm"));
  // Enter answers the printer prompt and Esc closes the file-ready dialogue, in that order.
  h->probe([] {}).type({con::key::Enter}).probe([] {}).type({con::key::Esc});  // prompt; file-ready dialogue
  RELGERAL(list({}), list({Value(".T.")}), list({Value("Clientes"), Value(60), Value(80)}), list({}),
           list({list({Value("NOME"), Value(0), Value(1)})}));
  std::string pdf = dir() + "/REL.PDF";
  ASSERT_TRUE(plat::fileExists(pdf));
  EXPECT_FALSE(plat::fileExists("rel.htm"));
  auto text = plat::programOutput(plat::findProgram("pdftotext"), {"-layout", pdf, "-"});
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("NOME120"), std::string::npos);
  // 120 records at 53 a page need 53 + 53 + 14, so three pages.
  EXPECT_NE(text->find("PAG..: 003"), std::string::npos) << "120 records on 53 a page\n" << *text;
  // One PDF page per report page: the page breaks are the report's.
  size_t pages = static_cast<size_t>(std::count(text->begin(), text->end(), '\f'));
  EXPECT_GE(pages, 3u);
}

TEST_F(RelgeralTest, MissingFolderInTheDeviceIsToldAndNothingIsLost) {
  add(2);
  tables::area()->goTo(2);
  // The template makes nao_existe/rel.prn, a file in a folder that does not exist.
  rt::publicVar("DISPOSITIVO", Value("nao_existe/|'rel'|.prn"));
  h->probe([] {}).type({con::key::Enter});
  RELGERAL(list({Value("CID")}), list({Value(".T.")}), list({}), list({}), list({list({Value("NOME")})}));
  ASSERT_FALSE(errors.empty());
  // The reported filename names rel.prn, and the caller's area, record 2 and open areas are as
  // before, with no output left open.
  EXPECT_NE(errors.back().filename.find("rel.prn"), std::string::npos) << errors.back().filename;
  EXPECT_EQ(tables::currentArea(), area);
  EXPECT_EQ(tables::area()->recNo(), 2u);
  EXPECT_EQ(tables::usedAreas().size(), 1u);
  EXPECT_FALSE(currentOutput().isOpen());
}

// A program that loaded no printer definition gets the chosen one (here the
// built-in, without a printer table) and its compressed-print sequences;
// sequences a program set itself stay.
TEST_F(RelgeralTest, APrinterIsPreparedForAProgramThatLoadedNone) {
  // All three variables are released, as for a program that loaded no printer. The values expected
  // are LPT1 and the two one-byte sequences shown.
  for (const char* name : {"DISPOSITIVO", "CCOMP", "CDESCOMP"}) rt::releaseVar(name);
  prepareReportPrinter();
  EXPECT_EQ(rt::getVar("DISPOSITIVO").string(), "LPT1");
  EXPECT_EQ(rt::getVar("CCOMP").string(), "\x0f");
  EXPECT_EQ(rt::getVar("CDESCOMP").string(), "\x12");

  rt::publicVar("DISPOSITIVO", Value("rel.prn"));
  rt::publicVar("CCOMP", Value("<c>"));
  rt::releaseVar("CDESCOMP");
  rt::releaseVar("COMP_OFF");
  // A second preparation keeps DISPOSITIVO and CCOMP as the program set them; with CDESCOMP and
  // COMP_OFF released, CDESCOMP becomes empty instead of the default.
  prepareReportPrinter();
  EXPECT_EQ(rt::getVar("DISPOSITIVO").string(), "rel.prn");
  EXPECT_EQ(rt::getVar("CCOMP").string(), "<c>");
  EXPECT_EQ(rt::getVar("CDESCOMP").string(), "");
}

}  // namespace
}  // namespace kor::printing::test
