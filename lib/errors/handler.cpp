// The runtime error handler: DEFERROR's decision per error, the alert and
// its buttons, the exit path, and the handler's module table.
#include "errors/handler.h"

#include <cstdio>

#include "host/memofile.h"
#include "errors/activitylog.h"
#include "errors/concat.h"
#include "errors/errorlog.h"
#include "host/ui.h"
#include "errors/xtoc.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::err {

namespace {

// One row of the operating system's error table: the code, its text, and an optional hint that
// _DOSMSG adds only in mode 2.
struct DosRow {
  int code;
  std::string_view text;
  std::string_view hint;
};

// The operating system's error texts, in table order (a lookup takes the
// first row of a code).
const DosRow kDosRows[] = {
    {0, "Bem sucedido"_cp, ""},
    {2, "Arquivo näo existe"_cp, ""},
    {3, "Caminho näo existe"_cp, ""},
    {4, "Muitos arquivos abertos"_cp, ""},
    {5, "Acesso negado"_cp, ";Verifique se o arquivo/dispositivo esta em uso ou direitos de acesso"_cp},
    {6, "Invalid handle"_cp, ";O arquivo pode estar corrompido"_cp},
    {8, "Memoria insulficiente"_cp, ""},
    {15, "Especificaçäo de drive invalido"_cp, ""},
    {19, "Disco protegido contra gravaçäo"_cp, ""},
    {21, "Drive näo preparado"_cp, ""},
    {23, "Dados CRC erro"_cp, ""},
    {29, "Erro na gravaçäo"_cp, ";Verifique o espaco disponivel ou direitos de gravação"_cp},
    {30, "Erro na leitura"_cp, ";Verifique os direitos de leitura"_cp},
    {32, "Violação de compartilhamento"_cp, ";Verifique se o arquivo/dispositivo esta em uso ou direitos de acesso"_cp},
    {33, "Violaçäo de bloqueio"_cp, ";Verifique seus direitos de acesso"_cp},
    {34, "Mudança de disco inválido"_cp, ""},
    {35, "FCB indisponível"_cp, ""},
    {36, "Partilha de estouro de buffer"_cp, ""},
    {38, "Não foi possível concluir a operação"_cp, ""},
    {50, "pedido de rede não suportada"_cp, ""},
    {51, "computador remoto não escuta"_cp, ""},
    {52, "Nome duplicado na rede"_cp, ""},
    {53, "Caminho de rede não encontrado"_cp, ""},
    {54, "Rede ocupada"_cp, ""},
    {55, "Dispositivo de rede já não existe"_cp, ""},
    {56, "NETBIOS comando limite excedido"_cp, ""},
    {57, "Erro de sistema, NETBIOS erro"_cp, ""},
    {58, "Resposta incorreta da rede"_cp, ""},
    {59, "erro de rede inesperado"_cp, ""},
    {60, "Adaptador incompatível remoto"_cp, ""},
    {61, "Fila de impressão cheia"_cp, ""},
    {62, "Não há espaço suficiente para o arquivo de impressão"_cp, ""},
    {63, "Arquivo de impressão foi cancelado"_cp, ""},
    {64, "O Nome de rede não está mais disponível"_cp, ";Verifique a conexão com o servidor"_cp},
    {65, "Acesso negado"_cp, ""},
    {66, "Tipo de dispositivo de rede incorreto"_cp, ""},
    {67, "O nome da rede não encontrado"_cp, ""},
    {68, "O nome da rede ultrapassou limite"_cp, ""},
    {69, "NETBIOS ultrapassado o limite da sessão"_cp, ""},
    {70, "Compartilhamento temporariamente em pausa"_cp, ""},
    {71, "Pedido de rede não aceito"_cp, ""},
    {72, "Impressora ou redirecionamento do disco está em pausa"_cp, ""},
    {80, "O arquivo já existe"_cp, ""},
    {82, "Não é possível criar a pasta ou arquivo"_cp, ""},
    {83, "Falha no INT 24"_cp, ""},
    {84, "Limite de redirecionamentos"_cp, ""},
    {85, "Redirecionamento já está em uso"_cp, ""},
    {86, "Senha inválida"_cp, ""},
    {87, "Parâmetro inválido"_cp, ""},
    {88, "Falha de gravação na rede"_cp, ""},
    {89, "Função não suportada pela rede"_cp, ""},
    {90, "Componente obrigatório do sistema não foi instalado"_cp, ""},
    {1130,
     "Não há espaço suficiente no servidor para processar a tarefa ou não foi possível detectar por falta de acesso a unidade"_cp,
     ";Libere espaço no disco ou verifique direitos de acesso"_cp},
    {112, "Espaço insuficiente no disco"_cp, ";Libere espaço no disco"_cp},
    {1202, "Nome local já está em uso"_cp, ";Verifique as conexões em uso ou já mapeadas;"_cp},
};
// Adding or removing a row must also change this count, or the build stops here.
static_assert(std::size(kDosRows) == 55);

// Added by planError to corruption messages for files that are not index files, and to failed
// opens of index files that were not found.
constexpr std::string_view kReindexHint =
    ";Talvez a reindexação resolva o problema;Caso contrário entre em contato com o suporte"_cp;

// The error being handled (the hint of code 1202 names its description).
const rt::ErrorRecord*& currentError() {
  // Set by DEFERROR while it handles an error and put back to the outer value when it leaves. It
  // is null outside handling, so _DOSMSG then leaves the description off code 1202's hint.
  static const rt::ErrorRecord* e = nullptr;
  return e;
}

// Replacements installed through the setters below. An empty one means the built-in path runs:
// tables::closeAll in _SAIR, createFolderWithAlert for "Criar Pasta", and for "Conectar agora"
// nothing before the retry. The module table reports whether connectPort is set.
struct Hooks {
  std::function<void()> closeAllTables;
  std::function<bool(const std::string&)> createFolder;
  std::function<void(const std::string&)> connectPort;
};
// A function-local static, so the hooks exist on first use whatever the order of static
// initialisation.
Hooks& hooks() {
  static Hooks h;
  return h;
}

// A prefix test on the upper-cased AMBIENTE variable: "korvo-dev" matches, "xkorvo" does not. When
// it matches, _SAIR returns after the key instead of ending the program.
bool makerEnvironment() {
  auto a = plat::getEnv("AMBIENTE");
  return a && upper(*a).rfind("KORVO", 0) == 0;
}

// Puts the separator only between items, never before the first, so an empty list gives an empty
// text. Each item goes through textOf.
std::string joined(const std::vector<Value>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : "") + textOf(items[i]);
  return out;
}

// The search resumes after the inserted text, so a replacement is never scanned again. For
// example, "dato dato" becomes "dado dado" in two passes.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

// The handler's own routines, matched exactly and case-sensitively, so that errorLocation reports
// the first frame outside the error machinery.
bool isErrorSystem(std::string_view routine) {
  for (std::string_view n : {"DEFERROR", "ERRORSYS", "_SAIR", "_ALERTA_ERRO", "GRAVAERROLOG", "SHOWERRO",
                             "SALVATELA", "ERRORMESSAGE"})
    if (routine == n) return true;
  return false;
}

// The print port of an OPERATION such as "LPT1.PRN".
std::string portOf(const std::string& operation) {
  // The search runs on an upper-cased copy, but the result is cut from the original, so "lpt1.prn"
  // gives "lpt1". Without ".PRN" the whole operation comes back.
  std::string up = upper(operation);
  size_t p = up.find(".PRN");
  return p == std::string::npos ? operation : operation.substr(0, p);
}

// Creates a folder tree; on failure asks "Repetir" / "Ignorar" as the
// folder-creation dialogue does.
bool createFolderWithAlert(const std::string& folder) {
  // Loops until the folder exists or the user picks "Ignorar" (answer 2). Any other answer,
  // "Repetir" included, tries again.
  for (;;) {
    int rc = plat::makeDirs(folder);
    if (rc == plat::kOk && plat::dirExists(folder)) return true;
    // The status may be negative; the dialogue shows its absolute value, so -3 and 3 both read
    // "Erro do DOS 3".
    int code = rc < 0 ? -rc : rc;
    int a = ui::alert("Erro do DOS " + std::to_string(code) + " !;Ao criar a pasta " + folder + " !",
                      {"Repetir", "Ignorar"});
    if (a == 2) return false;
  }
}

// Names are upper-cased only where the path separator is a backslash. A missing file gets
// attribute -1, so planError adds no attribute word. The empty network name means the print row
// never offers "Conectar agora". fieldInfo fills alias and record number from the current work
// area, and type, length and decimals only when the named field is found there.
HandlerEnv defaultEnv() {
  HandlerEnv env;
  env.upperCaseNames = plat::separator() == '\\';
  env.fullPath = [](const std::string& f) { return os::_TRUENAME(f); };
  env.attributes = [](const std::string& f) {
    plat::FileInfo i = plat::statPath(f);
    return i.exists ? i.attributes : -1;
  };
  env.portNetworkName = [](const std::string&) { return std::string(); };
  env.fieldInfo = [](const std::string& name) {
    HandlerEnv::FieldInfo f;
    if (tables::WorkArea* a = tables::area()) {
      f.alias = a->alias();
      f.recno = static_cast<long>(a->recNo());
      if (const auto* d = a->field(a->fieldPos(name))) {
        f.type = d->type;
        f.len = d->len;
        f.dec = d->dec;
      }
    }
    return f;
  };
  return env;
}

}  // namespace

// Built once on first use. The reference it returns can be changed to replace any part of the
// environment.
HandlerEnv& handlerEnv() {
  static HandlerEnv env = defaultEnv();
  return env;
}

// Each setter moves the function into the hooks. Passing an empty function brings back the
// built-in behaviour.
void setCloseAllTables(std::function<void()> fn) { hooks().closeAllTables = std::move(fn); }
void setCreateFolder(std::function<bool(const std::string&)> fn) { hooks().createFolder = std::move(fn); }
void setConnectPort(std::function<void(const std::string&)> fn) { hooks().connectPort = std::move(fn); }

// Takes the first row with the code; an unknown code gives "". Mode 2 adds ";" and the row's hint,
// and for 1202 during handling also the error's description. For example, _DOSMSG(5, 1) is "Acesso
// negado", while mode 2 appends the hint about the file being in use.
std::string _DOSMSG(int code, int mode) {
  for (const DosRow& r : kDosRows) {
    if (r.code != code) continue;
    std::string t(r.text);
    if (mode == 2 && !r.hint.empty()) {
      t += ";" + std::string(r.hint);
      if (code == 1202 && currentError()) t += currentError()->description;
    }
    return t;
  }
  return "";
}

// Always uses mode 2. It assigns CMSG where it already exists and otherwise creates it as a public
// variable, so callers can read the text back.
std::string DOSERRORMSG(int code) {
  std::string t = _DOSMSG(code, 2);
  if (rt::varExists("CMSG"))
    rt::assignVar("CMSG", Value(t));
  else
    rt::publicVar("CMSG", Value(t));
  return t;
}

namespace {

// The fields of the one-line text; absent ones are those of another type.
struct MessageParts {
  // Above 1 the text opens with "Error", otherwise with "Warning".
  int severity = 0;
  std::optional<std::string> subsystem;
  std::optional<int> subCode;
  std::optional<std::string> description;
  std::string filename, operation;
};

std::string messageText(const MessageParts& p) {
  std::string r = p.severity > 1 ? "Error " : "Warning ";
  r += p.subsystem ? *p.subsystem : "???";
  r += p.subCode ? "/" + std::to_string(*p.subCode) : "/???";
  if (p.description) r += "  " + *p.description;
  if (!p.filename.empty())
    r += ": " + p.filename;
  else if (!p.operation.empty())
    r += ": " + p.operation;
  replaceAll(r, "dato", "dado");
  return r;
}

}  // namespace

std::string ERRORMESSAGE(const rt::ErrorRecord& e) {
  return messageText({e.severity, e.subsystem, e.subCode, e.description, e.filename, e.operation});
}

std::string ERRORMESSAGE(const Value& error) {
  ObjectRep* o = error.objectRep();
  auto get = [o](const char* name) {
    const Value* f = o ? o->field(name) : nullptr;
    return f ? *f : Value();
  };
  auto text = [&](const char* name) {
    Value v = get(name);
    return v.isText() ? std::optional<std::string>(v.string()) : std::nullopt;
  };
  MessageParts p;
  p.severity = static_cast<int>(get("SEVERITY").integer());
  p.subsystem = text("SUBSYSTEM");
  if (Value c = get("SUBCODE"); c.isNumber()) p.subCode = static_cast<int>(c.integer());
  p.description = text("DESCRIPTION");
  p.filename = text("FILENAME").value_or("");
  p.operation = text("OPERATION").value_or("");
  return messageText(p);
}

// Seconds become milliseconds rounded half up, so 2.5 gives 2500. With no timeout, a first button
// "Repetir" in any case gives 5000 ms; otherwise 0 is passed.
int _ALERTA_ERRO(const std::string& message, const std::vector<std::string>& buttons,
                 std::optional<double> timeoutSeconds) {
  KOR_ROUTINE("_ALERTA_ERRO");
  int64_t ms = 0;
  if (timeoutSeconds)
    ms = static_cast<int64_t>(*timeoutSeconds * 1000.0 + 0.5);
  else if (!buttons.empty() && upper(buttons[0]) == "REPETIR")
    ms = 5000;
  return ui::alert(message, buttons, ms, true, true);
}

// Returns the first stack entry with a positive line that is not one of the handler's routines, or
// "" when there is none.
std::string errorLocation(const rt::ErrorRecord& e) {
  for (const rt::StackEntry& s : e.stack)
    if (s.line > 0 && !isErrorSystem(s.routine)) return rt::locationText(rt::FrameInfo{s.module, s.routine, s.line});
  return "";
}

// Adds the OS code as an extra line; osCode 32 gives message + ";(Erro do DOS 32)".
std::string Plan::alertText(const rt::ErrorRecord& e) const {
  return e.osCode ? message + ";(Erro do DOS " + std::to_string(e.osCode) + ")" : message;
}

// Errors answered without a dialogue. An open failing on a sharing violation, or an append lock,
// takes the default only when the record allows one. A division by zero yields 0.
std::optional<rt::ErrorAnswer> silentAnswer(const rt::ErrorRecord& e) {
  if ((e.genCode == rt::kErrOpen && e.osCode == plat::kSharingViolation && e.canDefault) ||
      (e.genCode == rt::kErrAppendLock && e.canDefault))
    return rt::ErrorAnswer::byDefault();
  if (e.genCode == rt::kErrZeroDiv) return rt::ErrorAnswer::substitute(Value(0));
  return std::nullopt;
}

// Changes e first: the filename is upper-cased where names are, and made a full path unless it
// contains "MEM:". The index-file test and the messages then use that form. The branches are
// tested in order and the first match sets the message and buttons.
Plan planError(rt::ErrorRecord& e, const HandlerEnv& env) {
  if (!e.filename.empty()) {
    if (env.upperCaseNames) e.filename = upper(e.filename);
    if (e.filename.find("MEM:") == std::string::npos) e.filename = env.fullPath(e.filename);
  }
  const std::string& op = e.operation;
  const int g = e.genCode, os = e.osCode;
  const bool indexFile = upper(e.filename).find(upper(env.indexExt)) != std::string::npos;
  // A missing path on a named operation adds the operation to the message and a "Criar Pasta"
  // button.
  const bool makeFolder = os == plat::kPathNotFound && !op.empty();
  std::optional<std::string> m;
  std::optional<std::vector<std::string>> b;
  std::string hint;
  Plan plan;

  // Print failures on a ".PRN" operation from the TERM subsystem with subCode 0 or 2014.
  if ((g == rt::kErrPrint || g == rt::kErrCreate) && upper(op).find(".PRN") != std::string::npos &&
      e.subsystem == "TERM" && (e.subCode == 0 || e.subCode == 2014)) {
    std::string net = env.portNetworkName(portOf(op));
    m = "Erro ao imprimir em ";
    if (!net.empty()) *m += ";(" + net + ")";
    if (makeFolder) *m += ";" + op;
    b = {"Ok", "Repetir"};
    if (!net.empty()) b->push_back("Conectar agora");
    if (makeFolder) b->push_back("Criar Pasta");
  } else if (g == rt::kErrCreate) {
    m = "Erro criando arquivo";
    if (makeFolder) *m += ";" + op;
    b = {"Ok", "Repetir"};
    if (makeFolder) b->push_back("Criar Pasta");
  } else if (g == rt::kErrWrite) {
    m = std::string("Erro de gravação/escrita"_cp);
    b = {"Ok", "Repetir"};
  } else if (g == rt::kErrShared) {
    m = "Erro 37;" + std::string(alltrim(e.description)) + ";" + std::string(alltrim(e.filename));
    b = {"Ok", "Repetir"};
  } else if (g == rt::kErrNoVar) {
    m = std::string("Variavel não existe : "_cp) + op + ";\"" + errorLocation(e) + "\"";
  } else if (g == rt::kErrSyntax && e.subsystem == "BASE" && e.subCode == 1449) {
    m = "Erro de sintaxe BASE/1449;" + joined(e.args, ";");
  } else if (g == rt::kErrCorruption || (os == 38 && indexFile)) {
    m = "Erro " + e.subsystem + "/" + std::to_string(e.subCode) + " na abertura do arquivo;" + e.filename +
        ";O arquivo pode estar corrompido";
    if (indexFile) {
      *m += std::string(";É necessário reindexar sua base de dados"_cp);
    } else if (!e.filename.empty()) {
      *m += std::string(kReindexHint);
    } else if (Value a = rt::getVar("_abrindo"); a.isText() && !a.empty()) {
      *m += ";na abertura de " + a.string();
    }
    *m += ";";
    b = {"Ok"};
  } else if (g == rt::kErrOpen && os == plat::kTooManyOpen) {
    // No message is set here, so the standard one-line text is shown. DEFERROR first asks about
    // configuring.
    plan.askConfigure = true;
    b = {"Ok"};
  } else if (g == rt::kErrOpen && (os == plat::kNotFound || os == plat::kAccessDenied)) {
    if (os == plat::kNotFound && indexFile) hint = std::string(kReindexHint);
    b = {"Ok", "Repetir"};
  } else if (g == rt::kErrDataWidth && !op.empty()) {
    HandlerEnv::FieldInfo f = env.fieldInfo(op);
    m = "Erro " + e.subsystem + "/" + std::to_string(e.subCode) + " Tamanho do dado muito longo:;" + f.alias + "->" +
        op + ", " + std::string(1, f.type) + ", " + std::to_string(f.len) + ", " + std::to_string(f.dec) + "(" +
        std::to_string(f.recno) + ")";
  } else if (g == rt::kErrNoOrder) {
    // Clearing this removes "Default" from the standard buttons built below.
    e.canDefault = false;
  } else if (g == rt::kErrArg || g == rt::kErrBound) {
    m = ";" + e.description + ";" + op + ";" + joined(e.args, ", ") + ";;Informe o suporte tecnico;\"" +
        upper(errorLocation(e)) + "\"";
  }

  // The operating system's word on it, and the file with its attributes.
  std::string dos;
  // An unknown code still adds ";" followed by an empty text. Only the exact attribute values 1, 2
  // and 4 are named, so a combined value such as 3 adds nothing.
  if (os != 0) {
    dos = ";" + _DOSMSG(os, 2);
    if (!e.filename.empty()) {
      dos += ";(" + e.filename;
      switch (env.attributes(e.filename)) {
        case 1: dos += " \"Read-Only\""; break;
        case 2: dos += " \"Hidden\""; break;
        case 4: dos += " \"System\""; break;
        default: break;
      }
      dos += ")";
    }
  }
  // The hint is appended even when there is no OS code, so a not-found index open still gets the
  // reindex advice.
  dos += hint;
  // A row that left M unset shows the standard one-line text, followed by
  // the operating system's part.
  plan.message = (m ? *m : ERRORMESSAGE(e)) + dos;
  // Branches without their own buttons get "Quit" plus "Retry" and "Default" as the record allows;
  // for example, canRetry without canDefault gives {"Quit", "Retry"}.
  if (b) {
    plan.buttons = *b;
  } else {
    plan.buttons = {"Quit"};
    if (e.canRetry) plan.buttons.push_back("Retry");
    if (e.canDefault) plan.buttons.push_back("Default");
  }
  return plan;
}

// Writes the one-line text and the stack, then closes the tables through the hook or
// tables::closeAll. Keys typed ahead are cleared so that only a new key goes on. Outside the
// maker's environment it sets exit code 1, queues Enter and ends the program.
void _SAIR(const rt::ErrorRecord& e) {
  KOR_ROUTINE("_SAIR");
  ui::ops().cursorBelowScreen();
  std::string t = "\r\n" + ERRORMESSAGE(e);
  if (e.osCode) t += "( DOS ERROR " + std::to_string(e.osCode) + ")";
  for (const rt::StackEntry& s : e.stack)
    t += "\r\nCalled from " + rt::locationText(rt::FrameInfo{s.module, s.routine, s.line});
  ui::ops().writeError(t);
  if (hooks().closeAllTables)
    hooks().closeAllTables();
  else
    tables::closeAll();
  ui::ops().writeError("\r\nPressione qualquer tecla...\r\n");
  ui::ops().clearKeys();
  ui::waitKey(-1);
  if (makerEnvironment()) return;
  rt::setExitCode(1);
  ui::ops().pushKey(13);
  rt::exitProgram(1);
}

namespace {

// Reaches its own text only when _SAIR returned. It then writes the plan's message with the stack
// and ends the program anyway.
[[noreturn]] void exitAfterError(const rt::ErrorRecord& e, const Plan& p) {
  _SAIR(e);
  // The maker's own environment: _SAIR came back after the key.
  std::string t = p.message;
  if (e.osCode) t += " (DOS Error " + std::to_string(e.osCode) + ") ";
  for (const rt::StackEntry& s : e.stack)
    t += "\r\nCalled from " + rt::locationText(rt::FrameInfo{s.module, s.routine, s.line});
  ui::ops().writeError(t + "\r\n");
  rt::setExitCode(1);
  ui::ops().pushKey(13);
  rt::exitProgram(1);
}

}  // namespace

// A nested call writes the one-line text and ends the program. Done runs on every way out: it
// lowers the depth, restores the outer record and releases E. Silent answers return before E is
// published; the net-error flag is set for them, except for division by zero.
rt::ErrorAnswer DEFERROR(rt::ErrorRecord& e) {
  KOR_ROUTINE("DEFERROR");
  // An error raised while an error is being handled cannot be handled by
  // the same dialogue again: say what it was and end.
  static int depth = 0;
  if (depth > 0) {
    ui::ops().writeError("\r\n" + ERRORMESSAGE(e) + "\r\n");
    rt::exitProgram(1);
  }
  ++depth;
  const rt::ErrorRecord* outer = currentError();
  struct Done {
    const rt::ErrorRecord* outer;
    ~Done() {
      --depth;
      currentError() = outer;
      rt::releaseVar("E");
    }
  } done{outer};

  ui::ops().flush();
  if (auto a = silentAnswer(e)) {
    if (e.genCode != rt::kErrZeroDiv) rt::setNetErr(true);
    return *a;
  }
  currentError() = &e;
  // Routines called during handling can read the error as the public E.
  rt::publicVar("E", errorObject(e));

  Plan plan = planError(e);
  if (plan.askConfigure) {
    int a = _ALERTA_ERRO(std::string("Atençao !;É necessário configurar os arquivos do sistema;operacional para o "
                                     "correto funcionamento do sistema"_cp),
                         {"Configurar agora", "Cancelar"});
    // "Configurar agora" takes the exit path at once; in the maker's own
    // environment _SAIR comes back after its key and the handling goes on.
    if (a == 1) _SAIR(e);
  }
  const std::string text = plan.alertText(e);
  int choice = 0;
  // The alert is repeated until it returns the number of an existing button.
  while (choice < 1 || choice > static_cast<int>(plan.buttons.size()))
    choice = _ALERTA_ERRO(text, plan.buttons);
  // The screen image and the log entry are written whatever button is chosen, before acting on it.
  SALVATELA();
  GRAVAERROLOG(e);

  const std::string& button = plan.buttons[choice - 1];
  if (button == "Retry" || button == "Repetir") return rt::ErrorAnswer::retry();
  if (button == "Default") return rt::ErrorAnswer::byDefault();
  if (button == "Criar Pasta") {
    // The folder part of the operation's full path; the hook or the built-in creation runs, and
    // then the operation is retried.
    std::string folder = os::folderOf(handlerEnv().fullPath(e.operation), false, os::nativeStyle());
    if (hooks().createFolder)
      hooks().createFolder(folder);
    else
      createFolderWithAlert(folder);
    return rt::ErrorAnswer::retry();
  }
  if (button == "Conectar agora") {
    if (hooks().connectPort) hooks().connectPort(portOf(e.operation));
    return rt::ErrorAnswer::retry();
  }
  // Any other button, such as "Quit" or "Ok", ends the program.
  exitAfterError(e, plan);  // "Quit", "Ok"
}

// From here on, runtime errors go to DEFERROR.
void ERRORSYS() { rt::setErrorHandler(DEFERROR); }

// Writes ERRO.SCR: a date and time line, the screen rows, then the call stack from SALVATELA's
// caller, one frame per line.
void SALVATELA() {
  KOR_ROUTINE("SALVATELA");
  // Any failure while building or writing the image is ignored.
  rt::guard(
      [] {
        plat::LocalTime t = plat::localTime(plat::nowMillis());
        // Room for "HH:MM:SS" and its terminator; 9:05:03 prints as "09:05:03".
        char hms[16];
        std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        std::string text = dtoc(DateTime{julianFromYmd(t.year, t.month, t.day), -1}) + " " + hms + "\r\n";
        text += PRINTSCREEN();
        auto frames = rt::callStack(1);  // from SALVATELA's caller
        for (size_t i = 0; i < frames.size(); ++i) text += (i ? "\r\n" : "") + rt::fullLocationText(frames[i]);
        cfg::MEMOWRITE("ERRO.SCR", text);
      },
      [](rt::ErrorRecord&) {});
}

// Each screen row ends with CR LF, the last one included.
std::string PRINTSCREEN() {
  std::string out;
  for (const std::string& row : ui::ops().screenRows()) out += row + "\r\n";
  return out;
}

namespace {

// Adapters from argument lists. Missing or mistyped arguments take defaults: mode 1 for _DOSMSG,
// {"Ok"} for an _ALERTA_ERRO without buttons, "ERRO.LOG" for the log file, and true for GRAVALOG's
// third and fourth flags.
void declareRoutines(rt::RoutineTable& t) {
  auto opt = [](const Value& v) { return v.isNumber() ? std::optional<int>(static_cast<int>(v.integer())) : std::nullopt; };
  t.add("_DOSMSG", [](Args& a) {
    return Value(_DOSMSG(static_cast<int>(a[0].integer()), a[1].isNumber() ? static_cast<int>(a[1].integer()) : 1));
  }, rt::kEffects);
  t.add("DOSERRORMSG", [](Args& a) { return Value(DOSERRORMSG(static_cast<int>(a[0].integer()))); }, rt::kEffects);
  t.add("ERRORMESSAGE", [](Args& a) { return Value(ERRORMESSAGE(a[0])); }, rt::kEffects);
  t.add("_ALERTA_ERRO", [](Args& a) {
    std::vector<std::string> buttons;
    if (a[1].isArray())
      for (const Value& b : a[1].items()) buttons.push_back(textOf(b));
    if (buttons.empty()) buttons.push_back("Ok");
    std::optional<double> t;
    if (a[3].isNumber()) t = a[3].num();
    return Value(_ALERTA_ERRO(a[0].isText() ? a[0].string() : textOf(a[0]), buttons, t));
  }, rt::kEffects);
  // Works on a copy of the record, so changes DEFERROR makes to it stay inside. Retry returns
  // true, a substitute returns its value, and anything else returns false.
  t.add("DEFERROR", [](Args& a) {
    rt::ErrorRecord e = errorRecordOf(a[0]);
    rt::ErrorAnswer ans = DEFERROR(e);
    if (ans.kind == rt::ErrorAnswer::Retry) return Value::logical(true);
    if (ans.kind == rt::ErrorAnswer::Substitute) return ans.value;
    return Value::logical(false);
  }, rt::kEffects);
  t.add("ERRORSYS", [](Args&) {
    ERRORSYS();
    return Value();
  }, rt::kEffects);
  t.add("_SAIR", [](Args& a) {
    _SAIR(errorRecordOf(a[0]));
    return Value();
  }, rt::kEffects);
  t.add("SALVATELA", [](Args&) {
    SALVATELA();
    return Value();
  }, rt::kEffects);
  t.add("PRINTSCREEN", [](Args&) { return Value(PRINTSCREEN()); }, rt::kEffects);
  t.add("GRAVAERROLOG", [](Args& a) {
    GRAVAERROLOG(errorRecordOf(a[0]), a[1].isText() ? a[1].string() : "ERRO.LOG");
    return Value();
  }, rt::kEffects);
  t.add("SHOWERRO", [opt](Args& a) {
    SHOWERRO(errorRecordOf(a[0]), opt(a[1]));
    return Value();
  }, rt::kEffects);
  t.add("GRAVALOG", [opt](Args& a) {
    GRAVALOG(a[0].string(), a[1], a[2].isLogical() ? a[2].log() : true, a[3].isLogical() ? a[3].log() : true,
             a[4].log(), opt(a[5]));
    return Value();
  }, rt::kEffects);
  t.add("GETCALLSTACK", [](Args&) { return GETCALLSTACK(); }, rt::kEffects);
  // Accepts an error object, whose stack is used, or an array of {module, routine, line} entries.
  // Anything else gives an empty stack.
  t.add("STACK", [](Args& a) {
    std::vector<rt::StackEntry> st;
    if (a[0].isObject()) {
      st = errorRecordOf(a[0]).stack;
    } else if (a[0].isArray()) {
      for (const Value& x : a[0].items())
        st.push_back(rt::StackEntry{x.at(0).string(), x.at(1).string(), static_cast<int>(x.at(2).integer())});
    }
    return Value(STACK(st));
  }, rt::kEffects);
  t.add("ROTINAANTERIOR", [](Args&) { return ROTINAANTERIOR(); }, rt::kEffects);
}

}  // namespace

// Built once: the module "errors", with routines from this file and from CONCAT's table, hooks the
// host can query by name, and resetTemplates as its reset step.
const rt::Module& module() {
  static const rt::Module m{
      "errors",
      rt::routinesOf(declareRoutines, declareConcatRoutines),
      {{"connectPort", [] { return bool(hooks().connectPort); }},
       {"automationErrorSource", automationErrorSourceConnected}},
      {},
      resetTemplates,
  };
  return m;
}

}  // namespace kor::err
