// NAVEGADOR and CMDNAVEG: finding the browser and opening a page with it.
//
// Windows runs the command as written through MYRUN. Linux has no START
// command: the page goes to the desktop's opener (xdg-open) unless the
// environment variable CMDNAVEG names a browser program, which is started
// with the file as its one argument (never through a shell).
#include "printing/browser.h"

#include "errors/activitylog.h"
#include "host/paths.h"
#include "os/shell.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "runtime/vars.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

std::string env(const char* name) { return plat::getEnv(name).value_or(""); }

bool oldDos() { return upper(plat::osVersionText()).rfind("DOS 5", 0) == 0; }

}  // namespace

std::string NAVEGADOR() {
  std::string comspec = upper(env("COMSPEC"));
  if (size_t p = comspec.find("COMMAND.COM"); p != std::string::npos) comspec.replace(p, 11, "CMD.EXE");
  if (!comspec.empty() && plat::fileExists(comspec)) return comspec + " /C START";
  for (const char* ie : {"C:\\ARQUIV~1\\INTERN~1\\IEXPLORE.EXE", "C:\\PROGRA~1\\INTERN~1\\IEXPLORE.EXE"})
    if (plat::fileExists(ie)) return ie;
  if (std::string b = env("CMDNAVEG"); !b.empty()) return b;
#ifndef _WIN32
  return plat::findProgram("xdg-open");
#else
  return {};
#endif
}

std::string browserCommand(std::string_view file) {
  std::string f(file);
  std::string envBrowser = env("CMDNAVEG");
  if (!oldDos() && envBrowser.empty()) return "START " + f;
  if (rt::getVar("LOADHIGH").log()) return "LH START " + f;
  std::string browser = NAVEGADOR();
  if (browser.empty()) return {};
  if (!envBrowser.empty()) return browser + f;
  if (f.size() > 1 && f[1] == ':') return browser + " " + os::_TRUENAME(f);
  std::string here = os::DIRETORIO();
  if (here.empty() || (here.back() != '\\' && here.back() != '/')) here += plat::separator();
  return browser + " " + here + f;
}

void CMDNAVEG(std::string_view file) {
  std::string command = browserCommand(file);
  if (command.empty()) return;
  if (rt::getVar("CMDHTM").log()) err::GRAVALOG("CMDHTML.LOG", Value(command));
#ifdef _WIN32
  os::MYRUN(command);
#else
  std::string browser = env("CMDNAVEG");
  if (browser.empty() || rt::getVar("LOADHIGH").log()) {
    os::SHELL(std::string(file));
    return;
  }
  std::string program = plat::findProgram(std::string(alltrim(browser)));
  if (!program.empty()) plat::startProcess(program, {os::_TRUENAME(file)});
#endif
}

void declareBrowserRoutines(rt::RoutineTable& t) {
  t.add("NAVEGADOR", [](Args&) { return Value(NAVEGADOR()); }, rt::kEffects);
  t.add("CMDNAVEG", [](Args& a) {
    CMDNAVEG(a[0].str());
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::printing
