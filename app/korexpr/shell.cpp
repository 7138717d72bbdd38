// korexpr's evaluation of one expression and the report of an error.
#include "app/korexpr/shell.h"

#include <string>

#include "expr/expr.h"
#include "runtime/error.h"
#include "values/convert.h"
#include "values/cp850.h"

namespace kor::korexpr {

namespace {

// Builds the report line by line: the operation and file lines appear only when set, and the
// system error is added to the code line only when osCode is nonzero.
std::string report(const rt::ErrorRecord& e) {
  // An empty description falls back to the generic text for genCode.
  std::string description = e.description.empty() ? std::string(rt::genCodeText(e.genCode)) : e.description;
  std::string out = "Erro: " + description;
  if (!e.operation.empty()) (out += "\nOperação: "_cp) += e.operation;
  if (!e.filename.empty()) out += "\nArquivo: " + e.filename;
  out += "\nSubsistema: " + e.subsystem + "/" + std::to_string(e.subCode);
  (out += "\nCódigo: "_cp) += std::to_string(e.genCode);
  if (e.osCode != 0) out += " (Erro do sistema " + std::to_string(e.osCode) + ")";
  return out;
}

}  // namespace

Outcome evaluate(std::string_view expression) {
  Outcome out;
  Value result;
  // rt::guard runs the evaluation; if an error is raised, the handler fills in the report and done
  // comes back false, so ok stays false.
  bool done = rt::guard([&] { result = expr::evalText(expression); },
                        [&](rt::ErrorRecord& e) { out.text = report(e); });
  if (!done) return out;
  out.ok = true;
  // The result's text form comes from X_TO_C; for example, 12.5 becomes "12,5".
  out.text = X_TO_C(result).string();
  return out;
}

}  // namespace kor::korexpr
