// HTML2PDF, EXISTEHTML2PDF, IMPRIMEHTML and the delivery steps of FIMHTML
// that hand a finished page to another program.
#include "printing/pdf.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "console/boxes.h"
#include "console/screen.h"
#include "host/identity.h"
#include "host/paths.h"
#include "os/shell.h"
#include "os/web.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "printing/browser.h"
#include "printing/reportout.h"
#include "runtime/settings.h"
#include "runtime/vars.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

constexpr int64_t kConverterLimitMs = 600000;  // a converter past this is stopped
constexpr int kDeleteAttempts = 50;
constexpr int kEsc = 27;
constexpr std::string_view kPrintProgramAddress = "http://www.korvo.com.br/arquivos/nodosimp.exe";

std::optional<bool> g_converter;

std::string textVar(std::string_view name) {
  Value v = rt::getVar(name);
  return v.isText() ? v.string() : std::string();
}

#ifndef _WIN32
// The widest line of a page's text, in characters: tags left out, an
// entity counted as one character.
size_t widestLine(std::string_view page) {
  size_t widest = 0, width = 0;
  bool tag = false, entity = false;
  for (char c : page) {
    if (c == '\n') widest = std::max(widest, width), width = 0, tag = entity = false;
    else if (tag) tag = c != '>';
    else if (c == '<') tag = true;
    else if (entity) entity = c != ';' && c != ' ';
    else if (c == '&') entity = true, ++width;
    else if (c != '\r') ++width;
  }
  return std::max(widest, width);
}

// The page's print layout for the converter: the report's lines are never
// cut at the paper's edge. The text shrinks to fit the widest line on A4
// (landscape past 136 columns), at most 10 points.
std::string fitStylesheet(const std::string& html) {
  size_t cols = std::max<size_t>(widestLine(plat::readWholeFile(html).value_or("")), 1);
  bool landscape = cols > 136;
  double usable = landscape ? 277 * 72 / 25.4 : 190 * 72 / 25.4;  // points inside 10 mm margins
  double size = std::min(10.0, usable / (0.6 * static_cast<double>(cols)));
  char css[256];
  std::snprintf(css, sizeof css,
                "@page { size: A4%s; margin: 10mm }\npre { font-size: %.2fpt !important; "
                "line-height: 1.15 !important; }\n",
                landscape ? " landscape" : "", size);
  std::string file = plat::makeTempFile(plat::tempDir(), "kcss");
  if (!file.empty() && plat::writeWholeFile(file, css) != plat::kOk) file.clear();
  return file;
}
#endif

// Runs the converter on a page. Windows: true when it ended (the converter
// names the PDF itself). Linux: true when the PDF was made whole: the
// converter writes a scratch file beside it, which becomes the PDF only
// when the converter ended by itself with success, so that a converter
// that fails, is stopped or runs past its limit leaves no broken PDF that
// would pass for the report.
bool runConverter(const std::string& html, const std::string& pdf, std::string_view option) {
#ifdef _WIN32
  (void)pdf;
  return plat::programOutput(plat::absolutePath("HTML2PDF.EXE"),
                             {os::NOMEDIR(html, false), os::NOMEARQ(html), std::string(option)}, kConverterLimitMs,
                             true)
      .has_value();
#else
  (void)option;
  size_t sep = pdf.find_last_of('/');
  std::string scratch = plat::makeTempFile(sep == std::string::npos ? "." : pdf.substr(0, sep), "kpdf");
  if (scratch.empty()) return false;
  std::vector<std::string> args{"--encoding", "windows-1252"};
  std::string css = fitStylesheet(html);
  if (!css.empty()) args.insert(args.end(), {"-s", css});
  args.insert(args.end(), {html, scratch});
  int status = -1;
  bool ended = plat::programOutput(plat::findProgram("weasyprint"), args, kConverterLimitMs, true, &status)
                   .has_value();
  if (!css.empty()) plat::removeFile(css);
  bool made = ended && status == 0 && plat::statPath(scratch).size > 0 && plat::renameFile(scratch, pdf) == plat::kOk;
  if (!made) plat::removeFile(scratch);
  return made;
#endif
}

bool converterPresent() {
#ifdef _WIN32
  return plat::fileExists(plat::absolutePath("HTML2PDF.EXE")) &&
         plat::fileExists(plat::absolutePath("NRECO.PDFGENERATOR.DLL"));
#else
  return !plat::findProgram("weasyprint").empty();
#endif
}

// Deletes a file, trying at most 50 times; true when it is gone.
bool deleteWithRetries(const std::string& file) {
  for (int i = 0; i < kDeleteAttempts && plat::fileExists(file); ++i)
    if (plat::removeFile(file) != plat::kOk) con::inkey(con::Wait::seconds(0.1));
  return !plat::fileExists(file);
}

// Tells that the PDF was not made (the page stays).
void notMade() { con::MSG_BOX(Value("PDF não gerado !"_cp), Value("W/R"), {}, Value(3)); }

// An existing PDF is replaced; false when the user gives up.
bool makeRoomFor(const std::string& pdf) {
  while (plat::fileExists(pdf)) {
    int rc = plat::removeFile(pdf);
    if (rc == plat::kOk) return true;
    Value buttons = Value::array({Value("Tentar novamente"), Value("Cancelar")});
    std::string msg = "Erro " + std::to_string(rc) + " ao substituir o arquivo " + pdf +
                      std::string(";O arquivo pode estar sendo usado ou o sistema não permissão para sobrescreve-lo"_cp);
    if (con::MSGALERTA(Value(msg), buttons, {}, 5) == 2) {
      notMade();
      return false;
    }
  }
  return true;
}

// Runs the converter and waits for the PDF; true when it exists.
bool convert(const std::string& html, const std::string& pdf, std::string_view option) {
  bool made = runConverter(html, pdf, option);
#ifdef _WIN32
  for (int i = 0; i < 49 && !plat::fileExists(pdf); ++i) con::inkey(con::Wait::seconds(0.5));
  made = plat::fileExists(pdf);
#endif
  return made;
}

// Prints a file on a printer of the system's spooler (Linux): an HTML page
// through its PDF, anything else as it is.
[[maybe_unused]] bool spoolFile(const std::string& file, const std::string& printer) {
  std::string lp = plat::findProgram("lp");
  if (lp.empty()) return false;
  std::string toPrint = file;
  bool page = upper(file).find(".HTM") != std::string::npos;
  if (page) {
    // The PDF goes to a scratch file of its own (the print system knows a
    // PDF by its content, not by its name).
    std::string scratch = EXISTEHTML2PDF() ? plat::makeTempFile(plat::tempDir(), "kpdf") : std::string();
    if (!scratch.empty() && convert(file, scratch, "0")) toPrint = scratch;
    else if (!scratch.empty()) plat::removeFile(scratch);
  }
  std::vector<std::string> args{"-s"};
  if (!printer.empty()) args.insert(args.end(), {"-d", printer});
  args.push_back(toPrint);
  auto out = plat::programOutput(lp, args, 60000, true);
  if (toPrint != file) plat::removeFile(toPrint);
  return out.has_value();
}

// Runs a program with arguments and waits for it.
[[maybe_unused]] void runAndWait(const std::string& program, const std::vector<std::string>& args) {
  plat::programOutput(program, args, kConverterLimitMs, true);
}

// The Windows print program, offered for download when it is missing
// (Escape ends the wait for it); false when it is not there.
[[maybe_unused]] bool printProgramAvailable() {
  std::string exe = plat::absolutePath("NODOSIMP.EXE");
  if (plat::fileExists(exe)) return true;
  Value question("Atenção !;Falta um componente para este recurso;Deseja baixa-lo agora ?"_cp);
  if (con::MSGALERTA(question, Value::array({Value("Sim"), Value("Não"_cp)})) != 1) return false;
  os::DOWNLOADFILE(Value(std::string(kPrintProgramAddress)), Value(exe));
  while (!plat::fileExists(exe))
    if (con::inkey(con::Wait::seconds(0.5)) == kEsc) return false;
  return true;
}

}  // namespace

bool EXISTEHTML2PDF() {
  if (!g_converter) g_converter = converterPresent();
  return *g_converter;
}

void resetConverter() { g_converter.reset(); }

std::string pdfNameOf(std::string_view html) {
  std::string name(html);
#ifdef _WIN32
  name = upper(name);
#else
  size_t sep = name.find_last_of('/');
  size_t from = sep == std::string::npos ? 0 : sep + 1;
  name = name.substr(0, from) + upper(name.substr(from));
#endif
  for (std::string_view ext : {".HTML", ".HTM"})
    if (size_t p = name.find(ext); p != std::string::npos) return name.replace(p, ext.size(), ".PDF");
  return name;
}

bool HTML2PDF(std::string_view html, Value& pdfName, std::string_view option) {
  if (!EXISTEHTML2PDF()) return false;
  std::string page = os::_TRUENAME(html);
  std::string pdf = pdfNameOf(page);
  pdfName = Value(pdf);
  rt::publicVar("CARQPDF", Value(pdf));
  con::MSGEXP("Gerando PDF... (" + pdf + ")");
  if (!makeRoomFor(pdf)) return false;
  if (convert(page, pdf, option.empty() ? "0" : option)) return true;
  notMade();
  return false;
}

bool IMPRIMEHTML(std::string_view html, std::string_view printer) {
  std::string page = os::_TRUENAME(html);
#ifdef _WIN32
  std::string rundll = os::DIRFILE(os::DIRFILE(startup::DIRWINDOWS(), "SYSTEM32"), "rundll32.exe");
  std::vector<std::string> args{"mshtml.dll,PrintHTML", page};
  if (!printer.empty()) args.emplace_back(printer);
  runAndWait(rundll, args);
#else
  spoolFile(page, std::string(alltrim(printer)));
#endif
  return true;
}

void offerPage(const std::string& file) {
  std::vector<Value> choices{Value("Sim"), Value("Não"_cp)};
  bool printing = false;
  if (rt::routineExists("CHKVARINI")) printing = rt::callRoutine("CHKVARINI", {Value("PRINTHTML")}).log();
  if (printing) choices.emplace_back("Imprimir");
  int answer = con::MSGALERTA(Value("Deseja visualizar a pagina agora ?"), Value::array(choices));
  if (answer == 1) {
    Value start = rt::getVar("CMDSTART");
    if (start.log())
      CMDNAVEG(file);
    else
      os::SHELL_EXECUTE(file);
  } else if (answer == 3) {
    os::SHELL_EXECUTE(file, 2);
    con::inkey(con::Wait::seconds(5));
    deleteWithRetries(file);
  }
}

bool printedByProgram(const std::string& file) {
  std::string share = textVar("NOMEREMOTO");
  std::string upperFile = upper(file);
  bool windows = upper(share).rfind("WINDOWS", 0) == 0;
  bool host = upperFile.find("HOST") != std::string::npos && !alltrim(share).empty();
  if (windows && upperFile.find(".HTM") != std::string::npos) {
#ifdef _WIN32
    if (!printProgramAvailable()) return false;
#endif
    closeCurrentJob();
    std::string printer(alltrim(share.size() > 8 ? std::string_view(share).substr(8) : std::string_view()));
    con::MSGEXP("Visualizando impressão..."_cp);
#ifdef _WIN32
    runAndWait(plat::absolutePath("NODOSIMP.EXE"), {file, "80", printer});
#else
    spoolFile(file, printer);
#endif
    con::MSGEXP(std::string("Aguardando impressão... ("_cp) + share + ")");
    deleteWithRetries(file);
    return true;
  }
  if (!host) return false;
  closeCurrentJob();
  con::MSGEXP(std::string("Enviando impressão... ("_cp) + share + ")");
#ifdef _WIN32
  std::vector<std::string> args;
  if (upper(share).find(upper(plat::hostName())) == std::string::npos) args.push_back("/D:\"" + share + "\"");
  args.push_back(file);
  runAndWait(os::_CMD(2), args);
#else
  std::string queue = share.substr(share.find_last_of("\\/") == std::string::npos ? 0 : share.find_last_of("\\/") + 1);
  spoolFile(file, std::string(alltrim(queue)));
#endif
  con::MSGEXP(std::string("Aguardando impressão... ("_cp) + share + ")");
  deleteWithRetries(file);
  return true;
}

void declarePdfRoutines(rt::RoutineTable& t) {
  t.add("EXISTEHTML2PDF", [](Args&) { return Value::logical(EXISTEHTML2PDF()); }, rt::kEffects);
  t.add("HTML2PDF", [](Args& a) {
    Value name;
    bool ok = HTML2PDF(a[0].str(), name, a[2].isText() ? a[2].str() : std::string_view("0"));
    a.set(1, name);
    return Value::logical(ok);
  }, rt::kEffects);
  t.add("IMPRIMEHTML", [](Args& a) { return Value::logical(IMPRIMEHTML(a[0].str(), a[1].str())); }, rt::kEffects);
}

}  // namespace kor::printing
