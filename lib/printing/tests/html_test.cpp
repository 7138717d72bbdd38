// HTML report pages: the head and foot exactly as written, colours and
// images, the frame characters, the PDF made by the real converter and read
// back, and the failures (no converter, a PDF that cannot be replaced).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/processes.h"
#include "platform/system.h"
#include "printing/html.h"
#include "printing/pdf.h"
#include "console/keys.h"
#include "printing/tests/html_fixture.h"
#include "runtime/vars.h"
#include "values/cp850.h"

namespace kor::printing::test {
namespace {

// HtmlTest adds a helper that writes a whole two-line page into rel.htm and returns the file's
// bytes.
class HtmlTest : public PrintingTest {
 protected:
  // Opens a page, writes its head, two report lines, and closes it without
  // offering to show it; the file's text.
  std::string page(const Value& title, const Value& colour = {}, const Value& back = {}) {
    EXPECT_TRUE(currentOutput().open("rel.htm"));
    INIHTML(title, colour, back);
    // line() is read again for each say, so the second line lands one row below the first.
    currentOutput().say(currentOutput().line(), 0, "linha 1");
    currentOutput().say(currentOutput().line() + 1, 0, "linha 2");
    FIMHTML({}, Value::logical(false));
    return read("rel.htm");
  }
};

TEST_F(HtmlTest, HeadAndFootAsWritten) {
  rt::publicVar("EMAIL_XML", Value::logical(false));
  std::string nbsp;
  // The title is followed by 26 "&nbsp;" entities before </title>.
  for (int i = 0; i < 26; ++i) nbsp += "&nbsp;";
  std::string expected =
      "<html>\r\n<head>\r\n<title>Vendas - Korvo Informatica " + nbsp + "</title>\r\n"
      "<style>body { color:#0000FF; background-color:#FFFFFF; }"
      "@media print { #mudapagina {page-break-after:always; }}</STYLE>\r\n"
      "</head>\r\n<body>\r\n<pre>\r\nlinha 1\r\nlinha 2</pre>\r\n</body>\r\n</html>\r\n";
  // With "azul" the text colour is #0000FF on the default #FFFFFF background. Lines are joined
  // with CR LF, and the last line is closed by </pre> with no line end.
  EXPECT_EQ(page(Value("Vendas"), Value("azul")), expected);
}

TEST_F(HtmlTest, UnknownColoursBoldSizeAndComment) {
  rt::publicVar("CTIT_SIST", Value("Estoque"));
  rt::publicVar("C_VERSAO", Value("1.2"));
  ASSERT_TRUE(currentOutput().open("rel.htm"));
  // The unknown colours ROXO and LARANJA fall back to #000000 and #FFFFFF, bold true adds
  // font-weight, and size 3 shows as font-size 12. The page's comment carries CTIT_SIST and
  // C_VERSAO.
  INIHTML(Value("T"), Value("ROXO"), Value("LARANJA"), Value::logical(true), Value(3));
  FIMHTML({}, Value::logical(false));
  std::string s = read("rel.htm");
  EXPECT_NE(s.find("body { color:#000000; background-color:#FFFFFF;font-weight: bold;  font-size: 12;  }"),
            std::string::npos) << s;
  EXPECT_NE(s.find("<!--\r\nPagina criada em: "), std::string::npos);
  EXPECT_NE(s.find("Pelo Sistema Estoque - 1.2\r\n"), std::string::npos);
}

TEST_F(HtmlTest, StyleVariableAndTitleTemplate) {
  rt::publicVar("EMAIL_XML", Value::logical(false));
  // ESTILOHTM replaces the default style and reaches the page in lower case. TITLEHTML wins over
  // the title argument, with its bar template evaluated, so |1+1| gives 2.
  rt::publicVar("ESTILOHTM", Value("BODY { COLOR:RED }"));
  rt::publicVar("TITLEHTML", Value("Rel |1+1|"));
  std::string s = page(Value("ignorado"));
  EXPECT_NE(s.find("<title>Rel 2 - Korvo"), std::string::npos) << s;
  EXPECT_NE(s.find("<style>body { color:red }@media"), std::string::npos) << s;
}

TEST_F(HtmlTest, ImagesTopAndBottom) {
  rt::publicVar("EMAIL_XML", Value::logical(false));
  rt::publicVar("HTM_IMAGEC", Value("logo.png"));
  // A plain HTM_IMAGEC gives the src followed by an empty align slot, hence the two spaces.
  // HTM_ALIGN fills that slot, and the array form puts its second element, as written, where the
  // align part was.
  EXPECT_EQ(TAGIMG(), "<img src=\"logo.png\"  >");
  rt::publicVar("HTM_ALIGN", Value("right"));
  EXPECT_EQ(TAGIMG(), "<img src=\"logo.png\" align=\"right\" >");
  rt::publicVar("HTM_IMAGEC", Value::array({Value("a.png"), Value("width=\"10\"")}));
  EXPECT_EQ(TAGIMG(), "<img src=\"a.png\" width=\"10\">");
  rt::publicVar("HTM_IMAGER", Value("fim.png"));
  // HTM_IMAGEC appears above <pre> with a <br>, and HTM_IMAGER appears after </pre> as an <image>
  // tag.
  std::string s = page(Value("x"));
  EXPECT_NE(s.find("<body>\r\n<img src=\"a.png\" width=\"10\"><br>\r\n<pre>"), std::string::npos) << s;
  EXPECT_NE(s.find("</pre>\r\n<image src=\"fim.png\">\r\n<br>\r\n</body>"), std::string::npos) << s;
}

TEST_F(HtmlTest, FrameCharactersWhileAPageIsOpenAndAfter) {
  // Both variables are released first, so the values checked below must come from the open and the
  // page calls themselves.
  rt::releaseVar("QUADRO1");
  rt::releaseVar("QUADRO0");
  ASSERT_TRUE(currentOutput().open("rel.htm"));
  EXPECT_EQ(rt::getVar("QUADRO1").str(), "┌┬┐"_cp) << "a job's first opening makes them";
  INIHTML(Value("x"));
  // While a page is open the frame variables hold plain ASCII; FIMHTML puts the CP850 box
  // characters back.
  EXPECT_EQ(rt::getVar("QUADRO0").str(), " -");
  EXPECT_EQ(rt::getVar("QUADRO2").str(), " + ");
  FIMHTML({}, Value::logical(false));
  EXPECT_EQ(rt::getVar("QUADRO0").str(), "│─"_cp);
  EXPECT_EQ(rt::getVar("QUADRO3").str(), "└┴┘"_cp);
}

TEST_F(HtmlTest, AccentsReachThePageInWindows1252) {
  rt::publicVar("EMAIL_XML", Value::logical(false));
  ASSERT_TRUE(currentOutput().open("rel.htm"));
  INIHTML(Value("x"));
  // The text is given in CP850 and must reach the file in Windows-1252, where ç is E7 and ã is E3.
  currentOutput().write("Ação"_cp);
  FIMHTML({}, Value::logical(false));
  EXPECT_NE(read("rel.htm").find("A\xE7\xE3o"), std::string::npos);
}

TEST_F(HtmlTest, NamesAndCopies) {
  EXPECT_TRUE(ISHTML("REL.T2H"));
  EXPECT_TRUE(ISHTML("a/rel.htm"));
  EXPECT_FALSE(ISHTML("rel.txt"));
#ifdef _WIN32
  // On Windows the whole path is upper-cased; elsewhere the folders keep their case and only the
  // base name becomes upper case with .PDF, for .htm and .html alike.
  EXPECT_EQ(pdfNameOf("c:\\rel\\vendas.htm"), "C:\\REL\\VENDAS.PDF");
#else
  EXPECT_EQ(pdfNameOf("/tmp/Rel/vendas.htm"), "/tmp/Rel/VENDAS.PDF");
  EXPECT_EQ(pdfNameOf("/x/a.html"), "/x/A.PDF");
#endif
  write("a.pdf", "PDF");
  std::filesystem::create_directory("saida");
  // A target without an extension gets .pdf; the third argument replaces the target's own
  // extension, so outro.txt becomes outro.doc.
  EXPECT_TRUE(COPIARPARA("a.pdf", "saida/relatorio"));
  EXPECT_EQ(read("saida/relatorio.pdf"), "PDF");
  EXPECT_TRUE(COPIARPARA("a.pdf", "saida/outro.txt", "doc"));
  EXPECT_EQ(read("saida/outro.doc"), "PDF");
}

TEST_F(HtmlTest, WithoutTheConverterThePageStaysAndIsOffered) {
  rt::publicVar("MAPEARPORTA", Value("PDF"));
  std::string path = plat::getEnv("PATH").value_or("");
  // PATH is pointed at the scratch folder, which holds no converter, and resetConverter is called
  // after that change.
  plat::setEnv("PATH", dir());
  resetConverter();
  ASSERT_TRUE(currentOutput().open("rel.htm"));
  INIHTML(Value("x"));
  bool offered = false;
  // The probe reads the screen before Esc is typed, so offered records whether the view question
  // was shown.
  h->probe([&] { offered = screenShows("Deseja visualizar a pagina agora ?"); }).type({27});
  FIMHTML();
  // PATH is restored before the checks; the HTML page must remain and no PDF may appear.
  plat::setEnv("PATH", path);
  EXPECT_TRUE(plat::fileExists("rel.htm"));
  EXPECT_FALSE(plat::fileExists("REL.PDF"));
  EXPECT_TRUE(offered);
}

// haveTools is true only when both weasyprint and pdftotext are on PATH.
bool haveTools() {
  return !plat::findProgram("weasyprint").empty() && !plat::findProgram("pdftotext").empty();
}

TEST_F(HtmlTest, RealPdfReadBackAndRendered) {
  if (!haveTools()) GTEST_SKIP() << "weasyprint or poppler-utils missing (scripts/deps.d/printing-html.txt)";
  rt::publicVar("MAPEARPORTA", Value("PDF"));
  rt::publicVar("EMAIL_XML", Value::logical(false));
  ASSERT_TRUE(currentOutput().open(dir() + "/vendas.htm"));
  INIHTML(Value("Vendas"));
  for (int i = 1; i <= 120; ++i)
    currentOutput().say(currentOutput().line() + 1, 0, "Cliente " + std::to_string(i) + std::string(" São Paulo"_cp));
  h->type({27});  // the file-ready dialogue
  FIMHTML();
  std::string pdf = dir() + "/VENDAS.PDF";
  ASSERT_TRUE(plat::fileExists(pdf));
  // After a conversion the .htm is removed, and CARQPDF holds the full PDF path.
  EXPECT_FALSE(plat::fileExists("vendas.htm"));
  EXPECT_EQ(rt::getVar("CARQPDF").str(), pdf);
  auto text = plat::programOutput(plat::findProgram("pdftotext"), {pdf, "-"});
  ASSERT_TRUE(text);
  // pdftotext writes UTF-8, so the ã written in CP850 reads back as C3 A3.
  EXPECT_NE(text->find("Cliente 1 S\xC3\xA3o Paulo"), std::string::npos);
  EXPECT_NE(text->find("Cliente 120 "), std::string::npos);
  EXPECT_NE(text->find("\f"), std::string::npos) << "120 lines fill more than one page";
  // Only the first page is rendered, at 30 dpi, to page*.png; a PNG over 200 bytes counts as a
  // rendered page.
  plat::programOutput(plat::findProgram("pdftoppm"), {"-png", "-r", "30", "-f", "1", "-l", "1", pdf, "page"});
  bool rendered = false;
  for (auto& e : std::filesystem::directory_iterator(dir()))
    if (e.path().extension() == ".png" && e.file_size() > 200) rendered = true;
  EXPECT_TRUE(rendered);
}

TEST_F(HtmlTest, APdfThatCannotBeReplacedIsReportedNotLost) {
  if (plat::findProgram("weasyprint").empty()) GTEST_SKIP() << "weasyprint missing";
  write("rel.htm", "<html><body>x</body></html>");
  write("REL.PDF", "old");
  auto saved = plat::ops().remove;
  // Removal of any path containing REL.PDF now returns 5, a failure code, so the old PDF cannot be
  // replaced; every other path goes to the saved function.
  plat::ops().remove = [&](const std::string& p) { return p.find("REL.PDF") != std::string::npos ? 5 : saved(p); };
  h->type({con::key::Right, con::key::Enter});  // "Cancelar"
  Value name;
  // The conversion must report failure and leave the old REL.PDF and the HTML page untouched.
  EXPECT_FALSE(HTML2PDF("rel.htm", name));
  // The real remove is put back before the checks, so a failed expectation cannot leave the fake
  // installed.
  plat::ops().remove = saved;
  EXPECT_EQ(read("REL.PDF"), "old");
  EXPECT_TRUE(plat::fileExists("rel.htm"));
}

// A converter that fails, or is stopped, after writing part of its PDF:
// no PDF passes for the report, the page stays, and the user is told.
TEST_F(HtmlTest, AConverterThatFailsOrIsStoppedLeavesNoPdfAndSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "the converter here is HTML2PDF.EXE";
#else
  const std::string bin = dir() + "/bin";
  ASSERT_EQ(plat::makeDir(bin), plat::kOk);
  std::string path = plat::getEnv("PATH").value_or("");
  // bin goes first on PATH, so the fake weasyprint written below is found before any real one.
  plat::setEnv("PATH", bin + ":" + path);
  // Two ways of ending: a non-zero exit status, and the script killing its own shell with SIGKILL.
  for (std::string end : {"exit 1", "kill -9 $$"}) {
    SCOPED_TRACE(end);
    // The converter writes a beginning of a PDF to its last argument.
    ASSERT_EQ(plat::writeWholeFile(bin + "/weasyprint",
                                   "#!/bin/sh\nfor a; do out=$a; done\nprintf '%%PDF-1.7 incompleto' > \"$out\"\n" + end + "\n"),
              plat::kOk);
    ASSERT_EQ(plat::runShell("chmod +x " + bin + "/weasyprint"), 0);
    resetConverter();
    write("rel.htm", "<html><body><pre>linha</pre></body></html>");
    // The screen is cleared so that screenShows sees only this round's message.
    con::clearScreen();
    Value name;
    EXPECT_FALSE(HTML2PDF("rel.htm", name));
    EXPECT_TRUE(screenShows("PDF não gerado !"_cp));
    EXPECT_FALSE(plat::fileExists("REL.PDF"));
    EXPECT_TRUE(plat::fileExists("rel.htm"));
    std::vector<plat::DirEntry> left = plat::listDir(dir(), "*.TMP");
    // The stream after EXPECT is evaluated only when the check fails, so front() is called only on
    // a non-empty list.
    EXPECT_TRUE(left.empty()) << left.front().name;
  }
  // PATH is restored and the converter reset, so later tests do not find the fake script.
  plat::setEnv("PATH", path);
  resetConverter();
#endif
}

}  // namespace
}  // namespace kor::printing::test
