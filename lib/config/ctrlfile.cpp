// Control files: splitting and setting their assignments (LERARQCTRL), the
// command file (LERRUN), the include file and the start-up reading (LERINI).
#include "config/ctrlfile.h"

#include <exception>

#include "config/editors.h"
#include "config/faillog.h"
#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "errors/activitylog.h"
#include "errors/errorlog.h"
#include "expr/expr.h"
#include "host/memofile.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/charset.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::cfg {

namespace {

bool isTypeLetter(char c) {
  switch (c) {
    case 'C': case 'D': case 'L': case 'F': case 'N': case 'B': return true;
    default: return false;
  }
}

// The longest "name=value" an alert shows; longer ones end in "...".
constexpr size_t kShownAssignment = 200;

std::string shownAssignment(const CtrlLine& l) {
  std::string s = l.name + "=" + l.value;
  if (s.size() > kShownAssignment) s = s.substr(0, kShownAssignment) + "...";
  return s;
}

// DEBUGINI: INI.LOG names the line being executed, so a control file that
// ends the program leaves a trace of where.
class DebugTrace {
 public:
  DebugTrace() : on_(rt::getVar("DEBUGINI").log()) {}
  ~DebugTrace() {
    if (!on_) return;
    if (h_ != plat::kNoHandle) plat::closeFile(h_);
    plat::removeFile(kFile);
  }
  DebugTrace(const DebugTrace&) = delete;
  DebugTrace& operator=(const DebugTrace&) = delete;

  void line(size_t n) {
    if (!on_) return;
    while (h_ == plat::kNoHandle) {
      plat::OpenResult r = plat::openFile(kFile, plat::Access::ReadWrite, plat::Share::DenyNone,
                                          plat::Disposition::OpenAlways);
      if (r.ok()) {
        h_ = r.handle;
        break;
      }
      int choice = con::MSGALERTA(Value(std::string("ERRO na criação do arquivo INI.LOG;"_cp) + std::to_string(r.error)),
                                  Value::array({Value("Tentar Novamente"), Value("Cancelar")}));
      if (choice != 1) rt::exitProgram(1);
    }
    std::string text = "Erro na linha: " + std::to_string(n);
    plat::writeAt(h_, 0, text.data(), static_cast<int64_t>(text.size()));
    plat::truncateFile(h_, static_cast<int64_t>(text.size()));
  }

 private:
  static constexpr const char* kFile = "INI.LOG";
  bool on_;
  plat::Handle h_ = plat::kNoHandle;
};

// The alert of a failed assignment; true when the user goes on.
bool askAfterFailure(const rt::ErrorRecord& e, const CtrlLine& l, const std::string& file, size_t lineNo) {
  std::string msg = "Erro " + e.subsystem + "/" + std::to_string(e.subCode) + " " + e.description + ";" +
                    std::string("Na execução do arquivo: "_cp) + file + " linha: " + std::to_string(lineNo) + ";" +
                    shownAssignment(l);
  int choice = con::MSGALERTA(Value(msg), Value::array({Value("Abortar"), Value("Ignorar")}));
  return choice == 2;
}

// The log of the lines read (RUNEXEC.LOG): the entries of up to
// kLogBatch lines are written at once, and always before a failure is
// shown, so the log names the failing line. Writing each line by itself
// rewrites the whole log (up to 63,000 characters) once per line: a
// command file of 100,000 lines would take minutes.
class LineLog {
 public:
  explicit LineLog(std::string file) : file_(std::move(file)) {}
  // Written at the end; while an exception unwinds (the program ending in
  // a line) a write that could raise again is not attempted.
  ~LineLog() {
    if (std::uncaught_exceptions() == 0) flush();
  }
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  void add(std::string_view line) {
    if (file_.empty()) return;
    pending_ += err::semicolonRecord(std::string(line));
    if (++count_ >= kLogBatch) flush();
  }
  void flush() {
    if (pending_.empty()) return;
    err::GRAVALOG(file_, Value(pending_), false, false, false);
    pending_.clear();
    count_ = 0;
  }

 private:
  static constexpr int kLogBatch = 200;
  std::string file_, pending_;
  int count_ = 0;
};

[[noreturn]] void abortReading(const std::string& file, bool eraseOnAbort) {
  con::inkey(con::Wait::seconds(1));
  if (eraseOnAbort && !file.empty()) plat::removeFile(file);
  rt::exitProgram(1);  // the line log was written before the alert
}

// A control file's text as CP850: a file written as UTF-8 (an editor of
// another system) is converted, so its accented values read as they look.
std::string asCp850(std::string text) {
  bool ascii = true;
  for (unsigned char c : text)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (!ascii && values::isUtf8(text)) return values::utf8ToOem(text);
  return text;
}

std::string upperName(const std::string& file) { return upper(file); }

}  // namespace

std::vector<std::string_view> ctrlLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::optional<CtrlLine> parseCtrlLine(std::string_view line) {
  if (line.empty() || line[0] == '[' || line.substr(0, 2) == "//") return std::nullopt;
  char type = static_cast<char>(upperByte(static_cast<unsigned char>(line[0])));
  if (!isTypeLetter(type)) return std::nullopt;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = alltrim(line.substr(1, eq - 1));
  if (name.empty()) return std::nullopt;
  return CtrlLine{type, std::string(name), std::string(line.substr(eq + 1))};
}

Value ctrlValue(const CtrlLine& l) {
  switch (l.type) {
    case 'C': return Value(upper(alltrim(l.value)));
    case 'N': return valNumber(l.value);
    default: return expr::evalText(l.value);
  }
}

void applyCtrlLine(const CtrlLine& l) {
  Value v = ctrlValue(l);
  if (l.name.find('[') == std::string::npos) {
    rt::publicVar(l.name, std::move(v));
    return;
  }
  Value* element = rt::varElement(l.name);
  if (!element) {
    rt::ErrorRecord rec = rt::makeError(rt::kErrBound, "BASE", 1133, l.name);
    rec.args = {Value(l.name)};
    rt::raise(rec);
    return;
  }
  *element = std::move(v);
}

size_t runCtrlText(std::string_view rawText, const std::string& file, const std::string& log, bool eraseOnAbort) {
  KOR_ROUTINE("LERARQCTRL");
  std::string text = asCp850(std::string(rawText));
  DebugTrace trace;
  LineLog lineLog(log);
  size_t lineNo = 0, set = 0;
  for (std::string_view raw : ctrlLines(text)) {
    ++lineNo;
    trace.line(lineNo);
    std::optional<CtrlLine> l = parseCtrlLine(raw);
    if (!l) continue;
    lineLog.add(raw);
    rt::ErrorRecord failure;
    bool ok = rt::guard([&] { applyCtrlLine(*l); }, [&](rt::ErrorRecord& e) { failure = e; });
    if (ok) {
      ++set;
      continue;
    }
    lineLog.flush();
    err::GRAVAERROLOG(failure);
    if (!askAfterFailure(failure, *l, file, lineNo)) abortReading(file, eraseOnAbort);
  }
  return set;
}

bool LERARQCTRL(const std::string& file, const std::string& log, bool eraseOnAbort) {
  KOR_ROUTINE("LERARQCTRL");
  std::string text;
  if (!FMEMOREAD(file, text)) return true;
  runCtrlText(text, upperName(file), log, eraseOnAbort);
  con::inkey(con::Wait::seconds(1));
  return true;
}

Value LERRUN(const std::string& ctrlFile) {
  KOR_ROUTINE("LERRUN");
  std::string run = withExtension(ctrlFile, ".RUN");
  if (!plat::fileExists(run)) return Value();
  std::string shown = upper(run);
  std::string message = "Localizado arquivo: " + shown + ";;" +
                        std::string("Arquivo utilizado para execução de comandos;"_cp) +
                        "que podem afetar o funcionamento do sistema;" + "portanto somente deve ser executado sob;" +
                        std::string("orientação do suporte técnico."_cp);
  int choice = con::MSGALERTA(Value(message), Value::array({Value(std::string(" Cancela Operação "_cp)),
                                                            Value(std::string(" Continua Execução "_cp))}));
  // Read, then delete before running: a command that ends the program (or
  // a crash) can then never make it run a second time.
  std::string text;
  bool read = choice == 2 && FMEMOREAD(run, text);
  if (plat::removeFile(run) != 0 && plat::fileExists(run)) {
    err::GRAVALOG(kErrorLog, Value("Erro ao apagar o arquivo de comandos " + shown));
    con::MSGALERTA(Value(std::string("Não foi possível apagar o arquivo;"_cp) + shown + std::string(";Comandos não executados."_cp)));
    return Value::logical(true);
  }
  if (read) {
    err::GRAVALOG("RUNSTART.LOG", Value("Executado: " + shown));
    runCtrlText(text, shown, "RUNEXEC.LOG", false);
    con::inkey(con::Wait::seconds(1));
  }
  return Value::logical(true);
}

std::string withExtension(const std::string& file, std::string_view ext) {
  size_t slash = file.find_last_of("\\/:");
  size_t dot = file.rfind('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? file.substr(0, dot)
                                                                                            : file;
  return base + std::string(ext);
}

std::string includeFileFor(const std::string& ctrlFile) {
  if (plat::fileExists("IDFILIAL.MEM")) {
    std::optional<std::string> id = plat::readWholeFile("IDFILIAL.MEM");
    std::string name;
    for (char c : id.value_or("")) if (c != '\r' && c != '\n') name += c;
    name = std::string(alltrim(name));
    if (!name.empty()) return name;
  }
  return withExtension(ctrlFile, ".INC");
}

std::string envVarFor(const std::string& ctrlFile) {
  size_t slash = ctrlFile.find_last_of("\\/:");
  std::string base = upper(slash == std::string::npos ? ctrlFile : ctrlFile.substr(slash + 1));
  std::string out;
  for (char c : base) if (c != '.') out += c;
  return out;
}

bool mergeIncludeFile(const std::string& ctrlFile) {
  std::string inc = includeFileFor(ctrlFile);
  if (!plat::fileExists(inc)) return false;
  // An include naming the control file itself would be "already added" and
  // then deleted: the control file would be lost.
  if (upper(os::_TRUENAME(inc)) == upper(os::_TRUENAME(ctrlFile))) return false;
  std::string incText, ctrlText;
  if (!FMEMOREAD(inc, incText) || !FMEMOREAD(ctrlFile, ctrlText)) return false;
  if (ctrlText.find(incText) != std::string::npos) {
    con::outLine(std::string("Configurações já adicionadas anteriormente !"_cp));
  } else {
    ctrlText += std::string("\r\n// Configuração incluida em "_cp) + dtoc(values::now()) + "\r\n" + incText;
    if (!MEMOWRITE(ctrlFile, ctrlText)) return false;  // the include stays for the next start
    con::outLine(std::string("Configurações adicionadas !"_cp));
  }
  con::inkey(con::Wait::seconds(1));
  plat::removeFile(inc);
  return true;
}

bool LERINI(const std::string& ctrlFile, bool runCommands) {
  KOR_ROUTINE("LERINI");
  Value year = rt::getVar("SETYEAR");
  rt::set(rt::Set::Epoch, year.isNumber() ? Value(year.integer()) : Value(1940));
  bindConfigKeys(ctrlFile);
  std::string file = ctrlFile;
  mergeIncludeFile(file);
  if (plat::fileExists(file)) LERARQCTRL(file);
  if (runCommands) LERRUN(file);
  if (std::optional<std::string> other = plat::getEnv(envVarFor(file)); other && !other->empty() &&
                                                                          plat::fileExists(*other))
    LERARQCTRL(*other);
  if (con::maxRow() + 1 != 25) {
    Value mode = rt::getVar("_SETMODE");
    if (mode.isLogical() && !mode.log())
      con::inkey(con::Wait::none());
    else
      con::setMode(25, 80);
  }
  return true;
}

void declareCtrlRoutines(rt::RoutineTable& t) {
  t.add("LERINI", [](Args& a) { return Value::logical(LERINI(a[0].string(), a[1].log())); }, rt::kEffects);
  t.add("LERARQCTRL", [](Args& a) {
    return Value::logical(LERARQCTRL(a[0].string(), a[1].string(), a[2].log()));
  }, rt::kEffects);
  t.add("LERRUN", [](Args& a) { return LERRUN(a[0].string()); }, rt::kEffects);
}

}  // namespace kor::cfg
