// CGC and _CPF: check-digit validation of company and taxpayer numbers
// with the alerts and the key-waiting message the user sees.
#include "console/identifiers.h"

#include "console/alert.h"
#include "console/boxes.h"
#include "runtime/frames.h"
#include "runtime/vars.h"
#include "values/brazil.h"
#include "values/cp850.h"

namespace kor::con {

namespace {

bool checkSwitchedOff() {
  const Value* v = rt::findVar("VERCGC");
  return v && v->isLogical() && !v->log();
}

}  // namespace

Value CGC(const Value& text, const Value& showMessage, const Value& whenInvalid) {
  KOR_ROUTINE("CGC");
  if (checkSwitchedOff()) return Value::logical(true);
  CnpjCheck c = checkCnpj(text.str());
  switch (c.kind) {
    case CnpjCheck::kValid: return Value::logical(true);
    case CnpjCheck::kDigits: return Value(c.digits);
    case CnpjCheck::kRejected:
      alert("     Cgc();Codigo invalido !!");
      return Value();
    case CnpjCheck::kInvalid: break;
  }
  if (showMessage.isLogical() && !showMessage.log()) return Value::logical(false);
  // Character 19 is the double exclamation mark of the console's font.
  MSGOPC(std::string(" CNPJ inválido "_cp) + "\x13  [ENTER]=Continua");
  return whenInvalid.isNil() ? Value::logical(false) : whenInvalid.deref();
}

Value _CPF(const Value& text) {
  KOR_ROUTINE("_CPF");
  if (cpfValid(text.str())) return Value::logical(true);
  alert("CPF Inválido !!!"_cp);
  return Value::logical(false);
}

void declareIdentifierRoutines(rt::RoutineTable& t) {
  t.add("CGC", [](Args& a) { return CGC(a[0], a[1], a[2]); }, rt::kEffects);
  t.add("_CPF", [](Args& a) { return _CPF(a[0]); }, rt::kEffects);
}

}  // namespace kor::con
