// CRIAATALHO: the shortcut's properties from the Part's rules (full target
// path, the program's folder as working folder), written by the platform.
#include "os/shortcut.h"

#include "host/ui.h"
#include "host/files.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "platform/shortcut.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::os {

namespace {

// The program's file name without folder and extension ("VENDAS").
std::string bareName(const std::string& program) {
  // Cuts at the first dot, so "C:\APP\VENDAS.OLD.EXE" gives "VENDAS"; a name without a dot comes
  // back whole.
  std::string name = NOMEARQ(program);
  size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Repeats the platform call until it returns 0. Each failure becomes a create error, marked as
// retryable, and goes to the error handler. Any answer other than Retry ends the attempt quietly,
// so the caller carries on whether or not the shortcut was written.
void save(const plat::ShortcutSpec& spec) {
  for (;;) {
    int rc = plat::createShortcut(spec);
    if (rc == 0) return;
    rt::ErrorRecord e = rt::makeError(rt::kErrCreate, "SHELL", 1, "CRIAATALHO", plat::shortcutPath(spec), rc);
    e.canRetry = true;
    if (rt::raise(e).kind != rt::ErrorAnswer::Retry) return;
  }
}

}  // namespace

// A missing HOMEDRIVE or HOMEPATH counts as empty. On the other branch an empty XDG_DATA_HOME
// falls back to the home folder, just as a missing one does.
std::string quickLaunchFolder() {
  if (nativeStyle().drives)
    return plat::getEnv("HOMEDRIVE").value_or("") + plat::getEnv("HOMEPATH").value_or("") +
           "\\Dados de Aplicativos\\Microsoft\\Internet Explorer\\Quick Launch";
  std::string data = plat::getEnv("XDG_DATA_HOME").value_or("");
  if (data.empty()) data = plat::homeDir() + "/.local/share";
  return data + "/applications";
}

// An empty name, working folder or icon takes its default: the bare target name, the target's own
// folder, or no icon. The box stays open across both saves. The second save reuses the same spec
// with only the folder changed, and it is skipped when that folder cannot be created.
void CRIAATALHO(std::string_view program, std::string_view name, std::string_view workingDir,
                std::string_view description, std::string_view icon, bool quickLaunch) {
  if (program.empty()) return;
  plat::ShortcutSpec spec;
  spec.folder = GETSPECIALFOLDER("Desktop");
  spec.target = _TRUENAME(program);
  spec.name = name.empty() ? bareName(spec.target) : std::string(name);
  spec.workingDir = workingDir.empty() ? NOMEDIR(spec.target, false) : std::string(workingDir);
  spec.description = std::string(description);
  spec.icon = icon.empty() ? std::string() : _TRUENAME(icon);
  int box = err::ui::ops().openBox("Criando atalho...");
  save(spec);
  if (quickLaunch) {
    spec.folder = quickLaunchFolder();
    if (plat::makeDirs(spec.folder) == 0) save(spec);
  }
  err::ui::ops().closeBox(box);
}

// Built once on first use; the same vector is returned on every call.
const std::vector<MakerApplication>& makerApplications() {
  static const std::vector<MakerApplication> apps = {
      {"CLASUPD", std::string("Atualização da Classificação NCM"_cp)},
      {"KORSUP", "Console de Suporte Korvo"},
      {"KORIMP", std::string("Korvo Importação"_cp)},
      {"KOREXP", std::string("Korvo Exportação"_cp)},
      {"KORDRAW", "Korvo Drawback"},
      {"KORCAMB", std::string("Korvo Câmbio"_cp)},
      {"KORFISC", "Korvo Escrita Fiscal"},
  };
  return apps;
}

// The whole path is upper-cased before comparing, so "c:\bin\korimp.exe" yields the bare name
// "KORIMP", which matches that entry. With no match, the fallback name is taken from the program
// as given, keeping its original case.
std::string shortcutName(std::string_view program) {
  std::string path = upper(program);
  for (const MakerApplication& app : makerApplications()) {
    std::string file = NOMEARQ(path);
    size_t dot = file.find('.');
    if ((dot == std::string::npos ? file : file.substr(0, dot)) == app.file) return app.description;
  }
  return bareName(std::string(program));
}

// The same text serves as both the shortcut's name and its description.
void SHORTCUT(std::string_view program) {
  std::string name = shortcutName(program);
  CRIAATALHO(program, name, {}, name);
}

void declareShortcutRoutines(rt::RoutineTable& t) {
  // A non-text argument falls back to the running executable's own path.
  t.add("SHORTCUT", [](Args& a) {
    SHORTCUT(a[0].isText() ? a[0].str() : std::string_view(plat::executablePath()));
    return Value();
  }, rt::kEffects);
  t.add("CRIAATALHO", [](Args& a) {
    // Any argument that is not text is passed on as empty, so CRIAATALHO's defaults apply to it.
    auto text = [&a](size_t i) { return a[i].isText() ? a[i].string() : std::string(); };
    CRIAATALHO(text(0), text(1), text(2), text(3), text(4), a[5].isLogical() && a[5].log());
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::os
