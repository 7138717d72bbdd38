// HTML reports: INIHTML, TAGIMG, FIMHTML, ISHTML, COPIARPARA and the frame
// characters QUADRO0..QUADRO3.
#include "printing/html.h"

#include <array>
#include <utility>

#include "console/boxes.h"
#include "console/screen.h"
#include "errors/concat.h"
#include "expr/expr.h"
#include "host/paths.h"
#include "os/shell.h"
#include "platform/platform.h"
#include "printing/pdf.h"
#include "printing/reportout.h"
#include "runtime/settings.h"
#include "runtime/vars.h"
#include "values/cp850.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

// Looked up by prefix in table order, so "AZ" or "AZUL" finds #0000FF first; only a name such as
// "AZUL E" reaches #000080.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kColours{{
    {"BRANCO", "#FFFFFF"}, {"AMARELO", "#FFFF00"}, {"VERMELHO", "#FF0000"}, {"VERDE", "#00FF00"},
    {"AZUL", "#0000FF"}, {"MAGENTA", "#FF00FF"}, {"CIANO", "#00FFFF"}, {"CINZA", "#C0C0C0"},
    {"AZUL ESCURO", "#000080"}, {"PRETO", "#000000"},
}};
// Sizes 1 to 7 given to INIHTML pick from here, so 3 gives 12; any other number is used as it
// stands.
constexpr std::array<int, 7> kFontSizes{8, 10, 12, 14, 16, 18, 24};
constexpr std::string_view kRights = "Todos os direitos reservados a Korvo Informatica";

std::string textVar(std::string_view name) {
  Value v = rt::getVar(name);
  return v.isText() ? v.string() : std::string();
}
bool logicalVar(std::string_view name, bool otherwise) {
  Value v = rt::getVar(name);
  return v.type() == VType::Logical ? v.log() : otherwise;
}
std::string expand(const Value& templ) { return err::CONCAT(templ).string(); }

// Only `text` is upper-cased, so `part` must be passed in upper case.
bool contains(std::string_view text, std::string_view part) {
  return upper(text).find(part) != std::string::npos;
}

// Nothing of the page is written when the job goes to a Windows printer or
// to the host's print program: they print the text as it is.
bool plainTextJob() {
  // A share beginning with WINDOWS in any case, or an output file whose name contains HOST
  // together with a non-blank share.
  std::string share = textVar("NOMEREMOTO");
  if (upper(share).rfind("WINDOWS", 0) == 0) return true;
  return contains(currentOutput().fileName(), "HOST") && !alltrim(share).empty();
}

std::string styleBody(const std::string& colour, const std::string& back, bool bold, int size) {
  Value style = rt::getVar("ESTILOHTM");
  // A text in ESTILOHTM replaces the whole body rule, lower-cased; the colours, bold and size are
  // then ignored.
  if (style.isText()) return lower(style.str());
  std::string s = "body { color:" + colour + "; background-color:" + back + ";";
  if (bold) s += "font-weight: bold; ";
  if (size > 0) s += " font-size: " + std::to_string(size) + "; ";
  return s + " }";
}

// Builds the page head in order: the title padded with 26 non-breaking spaces; the style plus a
// print rule breaking the page after the element with id mudapagina; a comment with date and
// system unless EMAIL_XML is false; the top image; and an opening <pre> that writeFoot closes.
std::vector<std::string> headLines(const std::string& title, const std::string& style) {
  std::vector<std::string> l{"<html>", "<head>"};
  std::string nbsp;
  for (int i = 0; i < 26; ++i) nbsp += "&nbsp;";
  l.push_back("<title>" + title + " - Korvo Informatica " + nbsp + "</title>");
  l.push_back("<style>" + style + "@media print { #mudapagina {page-break-after:always; }}</STYLE>");
  if (logicalVar("EMAIL_XML", true)) {
    DateTime t = values::now();
    l.push_back("<!--");
    l.push_back("Pagina criada em: " + dtoc(DateTime{t.julian, -1}) + " as " + timeText(t.millis));
    std::string by;
    if (Value s = rt::getVar("CTIT_SIST"); s.isText()) by += "Pelo Sistema " + s.string() + " - ";
    if (Value v = rt::getVar("C_VERSAO"); v.isText()) by += v.string();
    l.push_back(by);
    l.emplace_back(kRights);
    l.push_back("-->");
  }
  l.push_back("</head>");
  l.push_back("<body>");
  if (std::string img = TAGIMG(); !img.empty()) l.push_back(img + "<br>");
  l.push_back("<pre>");
  return l;
}

// <img src="X" and, for a list, its further elements as attributes.
std::string imageOfList(const Value& list) {
  // Each element is expanded by CONCAT. The first becomes src and the rest are appended as raw
  // attribute text.
  const auto& items = list.items();
  if (items.empty()) return {};
  std::string tag = "<img src=\"" + expand(items[0]) + "\"";
  for (size_t i = 1; i < items.size(); ++i) tag += " " + expand(items[i]);
  return tag + ">";
}

void writeLines(ReportOutput& out, const std::vector<std::string>& lines) {
  // A new line is started before every line but the first, so the output ends on the last line
  // written and callers step one further.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.moveTo(out.line() + 1, 0);
    out.write(lines[i]);
  }
}

void writeFoot(ReportOutput& out) {
  std::vector<std::string> l{"</pre>"};
  Value bottom = rt::getVar("HTM_IMAGER");
  // A text HTM_IMAGER gives an <image> tag and a non-empty array gives one built by imageOfList;
  // each is followed by <br>.
  if (bottom.isText()) l.push_back("<image src=\"" + expand(bottom) + "\">"), l.emplace_back("<br>");
  if (bottom.isArray() && !bottom.items().empty()) l.push_back(imageOfList(bottom)), l.emplace_back("<br>");
  l.emplace_back("</body>");
  l.emplace_back("</html>");
  writeLines(out, l);
  out.moveTo(out.line() + 1, 0);
}

// After the page is closed: PDF, copy, Windows printing or the browser.
bool deliverPage(const std::string& file, bool show, const Value& copyTo) {
  // PDF is tried only for pages (a name containing .HTM) mapped to PDF with a converter present.
  // If the conversion fails, the page falls through to the HTML handling below.
  std::string mapping = upper(alltrim(textVar("MAPEARPORTA")));
  bool page = contains(file, ".HTM");
  if (page && mapping == "PDF" && EXISTEHTML2PDF()) {
    Value pdf;
    if (HTML2PDF(file, pdf)) {
      if (copyTo.isText() && !alltrim(copyTo.str()).empty()) COPIARPARA(pdf.str(), copyTo.str(), ".pdf");
      os::START(pdf.str());
      // The HTML page is removed once the PDF has been made and opened.
      plat::removeFile(file);
      return true;
    }
  }
  if (copyTo.isText() && !alltrim(copyTo.str()).empty() && page) COPIARPARA(file, copyTo.str());
  // Pages mapped to WINDOWS are printed and never shown; every path answers true.
  if (page && mapping == "WINDOWS") {
    IMPRIMEHTML(file, textVar("NOMEREMOTO"));
    return true;
  }
  if (show) offerPage(file);
  return true;
}

}  // namespace

// An empty name gives `otherwise`; else the result is the first colour beginning with the
// upper-cased name. "ver" matches VERMELHO before VERDE, giving #FF0000.
std::string htmlColour(std::string_view name, std::string_view otherwise) {
  std::string n = upper(name);
  if (n.empty()) return std::string(otherwise);
  for (const auto& [colour, value] : kColours)
    if (colour.substr(0, n.size()) == n) return std::string(value);
  return std::string(otherwise);
}

// In a page the box-drawing characters are replaced by plain characters; FIMHTML puts the
// box-drawing sets back.
void setFrameCharacters(bool htmlPage) {
  if (htmlPage) {
    rt::publicVar("QUADRO0", Value(" -"));
    for (auto name : {"QUADRO1", "QUADRO2", "QUADRO3"}) rt::publicVar(name, Value(" + "));
    return;
  }
  rt::publicVar("QUADRO0", Value("│─"_cp));
  rt::publicVar("QUADRO1", Value("┌┬┐"_cp));
  rt::publicVar("QUADRO2", Value("├┼┤"_cp));
  rt::publicVar("QUADRO3", Value("└┴┘"_cp));
}

// An array in HTM_IMAGEC ignores HTM_ALIGN; a text is expanded and may carry the alignment;
// anything else gives no tag.
std::string TAGIMG() {
  Value top = rt::getVar("HTM_IMAGEC");
  if (top.isArray()) return imageOfList(top);
  if (!top.isText()) return {};
  std::string tag = "<img src=\"" + expand(top) + "\" ";
  if (Value align = rt::getVar("HTM_ALIGN"); align.isText()) tag += "align=\"" + align.string() + "\"";
  return tag + " >";
}

bool INIHTML(const Value& title, const Value& textColour, const Value& background, const Value& bold,
             const Value& fontSize) {
  int size = 0;
  // The size is worked out before the plain-text test. Plain-text jobs get nothing written and
  // keep the box-drawing frame characters.
  if (fontSize.isNumber()) {
    long long n = fontSize.integer();
    size = n >= 1 && n <= 7 ? kFontSizes[static_cast<size_t>(n - 1)] : static_cast<int>(n);
  }
  if (plainTextJob()) return true;
  std::string colour = htmlColour(textColour.isText() ? textColour.str() : "PRETO", "#000000");
  std::string back = htmlColour(background.isText() ? background.str() : "BRANCO", "#FFFFFF");
  std::string heading = title.isText() ? title.string() : std::string();
  // TITLEHTML, when it is text, replaces the title argument after expansion.
  if (Value t = rt::getVar("TITLEHTML"); t.isText()) heading = expand(t);
  setFrameCharacters(true);
  ReportOutput& out = currentOutput();
  writeLines(out, headLines(heading, styleBody(colour, back, bold.log(), size)));
  out.moveTo(out.line() + 1, 0);
  return true;
}

bool FIMHTML(const Value& expression, const Value& show, const Value& copyTo) {
  ReportOutput& out = currentOutput();
  // With no open output, or a file printed by a program, this returns true without writing the
  // foot.
  if (!out.isOpen()) return true;
  std::string file = out.fileName();
  if (printedByProgram(file)) return true;
  writeFoot(out);
  setFrameCharacters(false);
  // The job is closed before the closing expression runs and before delivery, so conversion and
  // copying see the complete file.
  closeCurrentJob();
  if (expression.isText() && !expression.str().empty()) expr::evalText(expression.str());
  con::clearKeys();
  // A logical `show` wins; otherwise VISUALHTML decides, taken as true when it is not logical.
  bool showIt = show.type() == VType::Logical ? show.log() : logicalVar("VISUALHTML", true);
  return deliverPage(file, showIt, copyTo);
}

bool ISHTML(std::string_view name) {
  std::string n = upper(name);
  return n.find(".HTM") != std::string::npos || n.find(".T2H") != std::string::npos;
}

bool COPIARPARA(std::string_view source, std::string_view destination, std::string_view extension) {
  std::string from = os::_TRUENAME(source);
  std::string to = os::_TRUENAME(destination);
  std::string ext(extension);
  // A dot before the last separator is not an extension: C:\A.B\FILE has none.
  auto extOf = [](const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t sep = path.find_last_of("\\/");
    return dot == std::string::npos || (sep != std::string::npos && dot < sep) ? std::string() : path.substr(dot);
  };
  std::string destExt = extOf(to);
  // The extension is the given one, else the destination's, else the source's, with a dot added.
  // The destination's own extension is dropped first, so destination RELAT.TXT with "pdf" gives
  // RELAT.pdf.
  if (ext.empty()) ext = destExt.empty() ? extOf(from) : destExt;
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  if (!destExt.empty()) to.resize(to.size() - destExt.size());
  return plat::copyFile(from, to + ext, false) == plat::kOk;
}

void declareHtmlRoutines(rt::RoutineTable& t) {
  // Arguments are taken by position; ISHTML alone is registered as pure.
  t.add("INIHTML", [](Args& a) { return Value::logical(INIHTML(a[0], a[1], a[2], a[3], a[4])); }, rt::kEffects);
  t.add("TAGIMG", [](Args&) { return Value(TAGIMG()); }, rt::kEffects);
  t.add("FIMHTML", [](Args& a) { return Value::logical(FIMHTML(a[0], a[1], a[2])); }, rt::kEffects);
  t.add("ISHTML", [](Args& a) { return Value::logical(ISHTML(a[0].str())); }, rt::kPure);
  t.add("COPIARPARA", [](Args& a) {
    return Value::logical(COPIARPARA(a[0].str(), a[1].str(), a[2].str()));
  }, rt::kEffects);
}

}  // namespace kor::printing
