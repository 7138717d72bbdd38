// SETKEYS, CHKSTD and the key bindings LERINI makes for the editors.
#include "config/editors.h"

#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "runtime/runtime.h"

namespace kor::cfg {

namespace {

// The keys SETKEYS leaves bound unless allKeys is set: F1, the codes -1 to -9, and the codes -40
// and -41.
bool isFunctionKey(int code) {
  if (code == con::key::F1 || code == -40 || code == -41) return true;
  return code >= -9 && code <= -1;
}

// Empty when CASCINI is absent or not a text. INIEDIT's storeFor then treats it as no name given.
std::string cascIni() {
  Value v = rt::getVar("CASCINI");
  return v.isText() ? v.string() : std::string();
}

}  // namespace

// Each binding is saved before it is cleared, so the returned pairs hold the old bindings.
// Restoring runs after clearing, so a pair may rebind a cleared key. Codes outside -50..385 are
// neither saved nor cleared, yet restore accepts any code. Pairs without a numeric first item are
// skipped.
Value SETKEYS(const Value& restore, bool clear, bool allKeys) {
  KOR_ROUTINE("SETKEYS");
  Value saved = Value::array();
  for (int code : con::boundKeys()) {
    if (code < -50 || code > 385) continue;
    saved.push(Value::array({Value(code), con::keyAction(code)}));
    if (clear && (allKeys || !isFunctionKey(code))) con::setKey(code, Value());
  }
  if (restore.isArray())
    for (const Value& pair : restore.items())
      if (pair.isArray() && pair.at(0).isNumber()) con::setKey(static_cast<int>(pair.at(0).integer()), pair.at(1));
  return saved;
}

void CHKSTD() { con::MSGALERTA(Value(std::string("Sistema não está lendo STD.CH"_cp))); }

void bindConfigKeys(const std::string& ctrlFile) {
  const int altI = con::key::alt('I'), altE = con::key::alt('E'), altF5 = con::key::altFn(5);
  if (!con::hasBinding(altI)) {
    if (!rt::varExists("CASCINI")) rt::publicVar("CASCINI", Value(ctrlFile));
    con::setKey(altI, makeBlock([ctrlFile](Args&) {
                  EDITINI(ctrlFile);
                  return Value();
                }, "{|| EDITINI(cAscIni)}", "LERINI"));
  }
  if (!con::hasBinding(altF5) && rt::routineExists("_ZIPMAIL"))
    con::setKey(altF5, makeBlock([](Args&) { return rt::callRoutine("_ZIPMAIL"); }, "{|| _ZIPMAIL()}", "LERINI"));
  // Alt+E is always rebound, and it reads CASCINI when pressed, not when bound.
  con::setKey(altE, makeBlock([](Args&) {
                INIEDIT(Value(), Value(cascIni()));
                return Value();
              }, "{|| INIEDIT(, cAscIni)}", "LERINI"));
}

}  // namespace kor::cfg
