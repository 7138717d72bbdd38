// Printer ports and network shares (see capture.h).
#include "printing/capture.h"

#include <algorithm>

#include "console/boxes.h"
#include "console/form.h"
#include "console/listbox.h"
#include "console/progress.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "config/store.h"
#include "host/identity.h"
#include "platform/platform.h"
#include "platform/printers.h"
#include "platform/system.h"
#include "printing/device.h"
#include "runtime/runtime.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

// Pads with spaces or cuts to exactly `width` characters: padR("AB", 4) gives "AB  " and
// padR("ABCDE", 4) gives "ABCD".
std::string padR(const std::string& s, size_t width) {
  return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

// Ports such as LPT1 are redirected only where the path separator is a backslash; elsewhere a
// share counts as connected when a print queue serves it.
bool systemHasPorts() { return plat::separator() == '\\'; }

// The trimmed text of a global, or empty when the variable does not exist or holds anything other
// than text.
std::string textGlobal(std::string_view name) {
  if (!rt::varExists(name)) return "";
  Value v = rt::getVar(name);
  return v.isText() ? std::string(alltrim(v.str())) : "";
}

std::string withoutColon(std::string s) {
  if (!s.empty() && s.back() == ':') s.pop_back();
  return s;
}

// A print queue that serves the share (not merely the default queue).
std::string queueServing(const std::string& port, const std::string& share) {
  // With no queue list there is no serving queue. The default flag of every queue is cleared
  // before the lookup, so queueForPort cannot fall back on the default queue.
  auto queues = plat::printerOps().queues();
  if (!queues) return "";
  std::vector<plat::PrintQueue> qs;
  for (plat::PrintQueue q : *queues) {
    q.isDefault = false;
    qs.push_back(q);
  }
  std::string q = queueForPort(qs, "", share).value_or("");
  return q;
}

// Redirects the port to the share: kOk, or the failure.
plat::PrintStatus connectPortToShare(const std::string& port, const std::string& share) {
  if (systemHasPorts()) return plat::printerOps().connectPort(port, share);
  if (!queueServing(port, share).empty()) return {};
  return {plat::kNotFound, "no print queue serves " + share};
}

void cancelPort(const std::string& port) {
  if (systemHasPorts()) plat::printerOps().cancelPort(port, true);
}

// The first and second parts of "\\COMPUTER\PRINTER".
std::pair<std::string, std::string> shareParts(const std::string& share) {
  std::string s(alltrim(share));
  size_t start = s.find_first_not_of("\\/");
  if (start == std::string::npos) return {};
  size_t sep = s.find_first_of("\\/", start);
  if (sep == std::string::npos) return {s.substr(start), ""};
  return {s.substr(start, sep - start), s.substr(sep + 1)};
}

// Upper case without the accents of code page 850's Portuguese letters.
std::string plainUpper(std::string_view s) {
  // from and to pair by position, with 24 letters in each, so every accented letter found in the
  // upper-cased text is replaced by the plain capital at the same place; both cases are listed.
  static const std::string_view from = "ãÃõÕáÁàÀâÂéÉêÊíÍóÓôÔúÚçÇ"_cp;
  static const std::string_view to = "AAOOAAAAAAEEEEIIOOOOUUCC";
  std::string out = upper(s);
  for (char& c : out) {
    size_t p = from.find(c);
    if (p != std::string::npos) c = to[p];
  }
  return out;
}

// Cancels the port, then retries the connection until it succeeds or the user gives up. Passing
// the box value back to MSG_BOX closes it, so the box is closed before each alert and reopened
// before each retry. Choice 1 retries, 2 or 0 returns false, and 3 shows the help, whose second
// button opens the computer's shares through COMSPEC before the next retry.
bool connectWithMessages(const std::string& port, const std::string& share, const std::string& device) {
  Value box = con::MSG_BOX(Value("Desconectando porta... " + port));
  cancelPort(port);
  con::MSG_BOX(box);
  box = con::MSG_BOX(Value("Capturando porta... " + device));
  for (;;) {
    plat::PrintStatus st = connectPortToShare(port, share);
    if (st.ok()) break;
    con::MSG_BOX(box);
    int a = con::MSGALERTA(Value("Erro ao conectar:;" + port + " a " + share),
                           Value::array({Value("Repetir"), Value("Cancelar"), Value("Ajuda")}));
    if (a == 2 || a == 0) return false;
    if (a == 3) {
      std::string computer = shareParts(share).first;
      int h = con::MSGALERTA(Value(captureHelpText(share)),
                             Value::array({Value("Ok"), Value("Tentar abrir \\\\" + computer)}));
      if (h == 2) {
        // Falls back on cmd.exe when COMSPEC is unset.
        std::string comspec = plat::getEnv("COMSPEC").value_or("cmd.exe");
        plat::startProcess(comspec, {"/C", "Start", "\\\\" + computer});
      }
    }
    box = con::MSG_BOX(Value("Capturando porta... " + device));
  }
  con::MSG_BOX(box);
  return true;
}

}  // namespace

// Semicolons separate the alert's lines, as in the other alerts in this file. A trimmed share
// longer than 15 characters adds a hint, and the advice naming the computer and the upper-cased
// printer is wrapped at 50 columns, each piece ending in a semicolon.
std::string captureHelpText(const std::string& share) {
  auto [computer, printer] = shareParts(share);
  std::string t(
      "Problemas ao capturar porta de impressão, verifique:;;1. Se o nome do computador esta correto  ;"
      "2. Se o computador remoto esta ligado    ;3. Se o nome do compartilhamento é válido;"_cp);
  if (std::string(alltrim(share)).size() > 15)
    t += "   ( Utilize um nome de compartilhamento com menos ;    de 15 caracteres)                              ;;";
  else
    t += ";";
  std::string advice = "( No Windows clique em \"Iniciar\", \"Executar\" e digite \\\\" + computer +
                       " pressione <ENTER>, na lista que aparece deve existir uma impressora chamada \"" +
                       upper(printer) + "\" )";
  for (const std::string& line : con::wrapText(advice, 50)) t += line + ";";
  return t;
}

// An empty share is never captured. With ports, port lpt2 and share \\srv\hp match when LPT2: is
// connected to \\SRV\HP; without ports, any queue serving the share counts, whatever the port.
bool CAPTURADO(const std::string& port, const std::string& share) {
  std::string want = upper(alltrim(share));
  if (want.empty()) return false;
  if (systemHasPorts()) return upper(plat::networkConnection(withoutColon(upper(port)) + ":")) == want;
  return !queueServing(port, share).empty();
}

bool CAPIMP(bool messages) {
  std::string device = textGlobal("DISPOSITIVO");
  std::string share = textGlobal("NOMEREMOTO");
  std::string port = textGlobal("MAPEARPORTA");
  // The port is MAPEARPORTA, else DISPOSITIVO, else LPT2. There is nothing to capture, and the
  // result is true, when NOMEREMOTO is empty or DISPOSITIVO names something other than an LPT
  // port.
  if (port.empty()) port = device.empty() ? "LPT2" : device;
  if (share.empty() || !(device.empty() || upper(device).find("LPT") != std::string::npos)) return true;
  // CAPTURALPT1 counts only when it exists and holds a logical true.
  bool keepLpt1 = rt::varExists("CAPTURALPT1") && rt::getVar("CAPTURALPT1").isLogical() &&
                  rt::getVar("CAPTURALPT1").log();
  std::string machine = upper(alltrim(startup::machineName()));
  // A substring test: a machine named PC1 also matches the share \\PC10\HP.
  if (!machine.empty() && upper(share).find(machine) != std::string::npos && !keepLpt1) {
    // The printer is this machine's own: print to its local port.
    rt::assignVar("DISPOSITIVO", Value("LPT1"));
    cancelPort("LPT1");
    return true;
  }
  if (CAPTURADO(port, share)) return true;
  // With messages the interactive loop runs; without them the port is cancelled and a single
  // connection attempt decides the result.
  if (messages) return connectWithMessages(port, share, device);
  cancelPort(port);
  return connectPortToShare(port, share).ok();
}

std::string STATUSIMP(const std::string& port) {
  std::string p = withoutColon(upper(alltrim(port)));
  std::string name;
  // With ports, an LPT port's local printer is tried first, then its network connection; otherwise
  // the queue for the port and NOMEREMOTO is looked up. When nothing is found, only the label
  // remains.
  if (systemHasPorts()) {
    if (p.rfind("LPT", 0) == 0) name = plat::printerOnPort(p + ":");
    if (name.empty()) name = plat::networkConnection(p + ":");
  } else if (!p.empty()) {
    auto queues = plat::printerOps().queues();
    if (queues) name = queueForPort(*queues, p, textGlobal("NOMEREMOTO")).value_or("");
  }
  return "   Nome Remoto : " + name;
}

std::vector<std::string> netViewComputers(const std::string& output) {
  std::vector<std::string> out;
  for (const std::string& line : cfg::splitLines(output))
    if (line.rfind("\\\\", 0) == 0) out.push_back(std::string(alltrim(line.substr(0, 23))));
  return out;
}

std::vector<std::string> netViewPrinterShares(const std::string& output) {
  const std::vector<std::string> lines = cfg::splitLines(output);
  // The language is chosen by whether TYPE appears anywhere; the column is that of the first line
  // holding the heading, and 14 when no line holds it.
  const bool english = upper(output).find("TYPE") != std::string::npos;
  const std::string heading = english ? "TYPE" : "TIPO";
  size_t column = 14;
  for (const std::string& l : lines) {
    size_t at = upper(l).find(heading);
    if (at != std::string::npos) {
      column = at;
      break;
    }
  }
  std::vector<std::string> shares;
  for (const std::string& l : lines) {
    // Lines too short to reach the column are skipped, so substr never starts past the end.
    if (l.size() <= column) continue;
    std::string type = plainUpper(l.substr(column, 9));
    // Accents are removed first, so a type written with accents still matches IMPRESSAO; the share
    // name is the line's first 12 characters, trimmed.
    if (type.rfind("IMPRESSAO", 0) == 0 || type.rfind("PRINT", 0) == 0) {
      std::string name(alltrim(l.substr(0, 12)));
      if (!name.empty()) shares.push_back(name);
    }
  }
  return shares;
}

namespace {

// The printer shares of each computer ("\\COMPUTER\SHARE" padded to 30),
// under a progress bar that advances by computer. Esc between two computers
// stops the scan (and is taken, so that the list of what was found so far
// is not closed by it).
std::vector<std::string> printerSharesOf(const std::vector<std::string>& computers) {
  std::vector<std::string> entries;
  // At least 1, so the bar has a nonzero total even when there are no computers.
  const double total = static_cast<double>(std::max<size_t>(computers.size(), 1));
  Value bar = con::TPROGBAR_INIT(con::TPROGBAR(), Value::number(total, 0), Value("Carregando impressoras da rede..."));
  con::TPROGBAR_SHOW(bar);
  for (const std::string& computer : computers) {
    // nextKey only looks at the key; inkey then takes it away.
    if (con::nextKey() == 27) {
      con::inkey(con::Wait::none());
      break;
    }
    if (auto shares = plat::printerOps().netView({computer}))
      for (const std::string& s : netViewPrinterShares(*shares)) entries.push_back(padR(computer + "\\" + s, 30));
    con::TPROGBAR_INCREMENTA(bar, Value(1));
  }
  con::TPROGBAR_CLOSE(bar);
  return entries;
}

// The command line that runs `command` with its output and errors sent to
// the null device. A POSIX shell gets the command as a group, so that every
// part of a command of several parts is quiet, not only the last.
std::string quietCommand(const std::string& command) {
  // On Windows only standard output goes to nul. Elsewhere "a; b" becomes "{ a; b\n} >/dev/null
  // 2>&1", where the newline ends the last command even when it has no semicolon.
  if (systemHasPorts()) return command + " >nul";
  return "{ " + command + "\n} >/dev/null 2>&1";
}

}  // namespace

Value _IMPCOMP() {
  Value status = con::MSG_BOX(Value("Carregando compartilhamentos..."));
  auto list = plat::printerOps().netView({});
  con::MSG_BOX(status);
  std::vector<std::string> entries;
  // Without a net view listing, or with no shares found, the alert is shown and an empty string
  // returned.
  if (list) entries = printerSharesOf(netViewComputers(*list));
  if (entries.empty()) {
    con::MSGALERTA(Value("Atenção !;Não existem impressoras compartilhadas;ou não foi possível detectar !;;Isto pode "
                         "ocorrer caso seu computador não;esteja ligado a uma rede ou não tenha acesso;a outros "
                         "computadores da rede."_cp));
    return Value("");
  }
  std::string screen = con::saveScreen();
  con::DESJAN(4, 14, 15, 60, false, "Impressoras compartilhadas");
  con::MSGEXP("[ENTER]=Seleciona , [ESC]=Sai");
  std::vector<Value> items;
  for (const std::string& e : entries) items.push_back(Value(e));
  Value chosen = con::ACHOICE(Value::number(5, 0), Value::number(15, 0), Value::number(14, 0),
                              Value::number(59, 0), Value::array(std::move(items)));
  con::restoreScreen(screen);
  int n = static_cast<int>(chosen.integer());
  // ACHOICE returns the 1-based position of the choice; 0 or less means nothing was chosen.
  if (n <= 0) return Value("");
  std::string pick(alltrim(entries[static_cast<size_t>(n - 1)]));
  // Into the field being read (the form's own, whether or not the program
  // installed the field memory's view of it).
  if (con::ActiveFieldView f; con::activeFieldView(f)) {
    // Padded to the field's current width so the field keeps its length; a field that holds no
    // text takes the pick's own length.
    size_t width = f.value.isText() ? f.value.str().size() : pick.size();
    con::putActiveField(Value(padR(pick, width)));
  }
  return Value(pick);
}

// The screen is saved before the command and restored after it; `result` is returned unchanged,
// whatever the command does.
Value SETPRINT(const std::string& command, const Value& result) {
  std::string screen = con::saveScreen();
  plat::runShell(quietCommand(command));
  con::restoreScreen(screen);
  return result;
}

std::string portNetworkName(const std::string& port) {
  std::string p = withoutColon(upper(alltrim(port)));
  if (systemHasPorts()) return plat::networkConnection(p + ":");
  std::string own = textGlobal("MAPEARPORTA");
  if (own.empty()) own = textGlobal("DISPOSITIVO");
  // Without ports the only known mapping is the program's own: port lpt2: with MAPEARPORTA "LPT2"
  // (or, when that is empty, DISPOSITIVO "LPT2") gives NOMEREMOTO, and any other port gives an
  // empty string.
  return upper(withoutColon(own)) == p ? textGlobal("NOMEREMOTO") : "";
}

void connectPortNow(const std::string& port) {
  std::string p = withoutColon(upper(alltrim(port)));
  std::string share = portNetworkName(p);
  // A port with no known share is left untouched.
  if (share.empty()) return;
  connectWithMessages(p, share, p);
}

void declareCaptureRoutines(rt::RoutineTable& t) {
  // A missing or non-logical argument means no messages.
  t.add("CAPIMP", [](Args& a) { return Value::logical(CAPIMP(a.size() > 0 && a[0].isLogical() && a[0].log())); },
        rt::kEffects);
  t.add("CAPTURADO", [](Args& a) {
    return Value::logical(CAPTURADO(a.size() > 0 ? a[0].string() : "", a.size() > 1 ? a[1].string() : ""));
  }, rt::kEffects);
  t.add("STATUSIMP", [](Args& a) { return Value(STATUSIMP(a.size() > 0 ? a[0].string() : "")); }, rt::kEffects);
  t.add("_IMPCOMP", [](Args&) { return _IMPCOMP(); }, rt::kEffects);
  t.add("SETPRINT", [](Args& a) {
    return SETPRINT(a.size() > 0 ? a[0].string() : "", a.size() > 1 ? a[1] : Value(""));
  }, rt::kEffects);
}

}  // namespace kor::printing
