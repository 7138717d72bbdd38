// The support console's configuration menu and the reading of its control
// file at start.
#include "app/korsup/config_menu.h"

#include "config/ctrlfile.h"
#include "config/editors.h"
#include "config/store.h"
#include "config/switches.h"
#include "runtime/runtime.h"

namespace kor::korsup {

namespace {

// The control file LERINI remembered (CASCINI), else the console's own.
std::string controlFile() {
  // CASCINI is used only when it holds non-empty text; when it is unset, empty or not text, the
  // console's KORSUP.INI is used.
  Value v = rt::getVar("CASCINI");
  return v.isText() && !v.str().empty() ? v.string() : std::string(kControlFile);
}

}  // namespace

// Always reads kControlFile rather than the CASCINI one, and the colours are read before it.
void readControlFile() {
  KOR_ROUTINE("KSLERINI");
  cfg::LERCORES();
  cfg::LERINI(kControlFile, true);
}

BarMenu configMenu() {
  return {"Configuração"_cp.data(),
          Value::array({
              menuItem("&Arquivo de controle...", "KSEDITCTRL()"),
              menuItem("&Chave do arquivo de controle...", "KSCHAVECTRL()"),
              menuItem("-", ""),
              menuItem("&Escolhas lembradas (COOKIE.SYS)...", "KSEDITCOOKIE()"),
              menuItem("&Ler o arquivo de controle de novo", "KSRELER()"),
          })};
}

// Each routine returns the editor's or reader's result as a logical. The file is resolved through
// controlFile() on every call, so a CASCINI set later is followed.
void declareConfigRoutines(rt::RoutineTable& t) {
  t.add("KSEDITCTRL", [](Args&) { return Value::logical(cfg::EDITINI(controlFile())); }, rt::kEffects);
  t.add("KSCHAVECTRL", [](Args&) { return Value::logical(cfg::INIEDIT(Value(), Value(controlFile()))); },
        rt::kEffects);
  t.add("KSEDITCOOKIE", [](Args&) {
    // Edits the file that SYSTOCFG gives for the default store.
    return Value::logical(cfg::EDITINI(cfg::SYSTOCFG(cfg::kDefaultStore)));
  }, rt::kEffects);
  t.add("KSRELER", [](Args&) { return Value::logical(cfg::LERARQCTRL(controlFile())); }, rt::kEffects);
}

}  // namespace kor::korsup
