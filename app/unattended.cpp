// Runs without an operator: the progress lines, the error handler that ends
// the run instead of asking, and the watcher of lock waits.
#include "app/unattended.h"

#include <cstdio>

#include "errors/activitylog.h"
#include "errors/errorlog.h"
#include "errors/handler.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/lockwatch.h"
#include "tables/tables.h"

namespace kor::app {

namespace {

// The error handler of a run without an operator: the cases the library
// answers silently go to the handler that was there; every other error is
// logged and ends the run.
rt::ErrorHandler& attendedHandler() {
  static rt::ErrorHandler h;
  return h;
}

rt::ErrorAnswer answerError(rt::ErrorRecord& e) {
  if (err::silentAnswer(e) && attendedHandler()) return attendedHandler()(e);
  err::GRAVAERROLOG(e);
  progressLine(err::ERRORMESSAGE(e));
  tables::closeAll();
  rt::exitProgram(kExitError);
}

// The watcher of the table layer's lock waits.
void watchWait(tables::WorkArea& area, int64_t waited) { reportWait(area.alias(), waited); }

}  // namespace

void reportWait(const std::string& alias, int64_t waited) {
  const Unattended& u = unattended();
  if (!u.on) return;
  if (u.waitMillis >= 0 && waited >= u.waitMillis)
    endUnattended("Registro travado em " + alias + ": espera de " + std::to_string(u.waitMillis / 1000) +
                      " s esgotada",
                  kExitWaitTimeout);
  progressLine("Registro travado em " + alias + ", aguardando (" + std::to_string(waited / 1000) + " s)");
}

Unattended& unattended() {
  static Unattended u;
  return u;
}

void resetUnattended() {
  unattended() = Unattended{};
  tables::setLockWaitWatcher({});
}

void progressLine(const std::string& text) {
  if (unattended().line) unattended().line(text);
}

std::function<void(const std::string&)> standardErrorLines() {
  return [](const std::string& text) {
    std::string utf8;
    if (!plat::convertCodePage(text, plat::kCp850, plat::kCpUtf8, utf8)) utf8 = text;
    utf8 += "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
  };
}

void endUnattended(const std::string& message, int code) {
  err::GRAVALOG("ERRO.LOG", Value(message));
  progressLine(message);
  tables::closeAll();
  rt::exitProgram(code);
}

void takeOperatorsPlace() {
  attendedHandler() = rt::setErrorHandler(answerError);
  tables::setLockWaitWatcher(watchWait);
}

}  // namespace kor::app
