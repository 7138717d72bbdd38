// Template expansion (CONCAT): literal text, expressions between bars, the
// bar-on-its-own-line marker, the line-break marker, the type check and the
// error alerts with their log entries.
#include "errors/concat.h"

#include <string>

#include "errors/ui.h"
#include "errors/errorlog.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "runtime/error.h"
#include "runtime/frames.h"
#include "runtime/vars.h"
#include "values/convert.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::err {

namespace {

constexpr std::string_view kBarLine = "\r\n|\r\n";
constexpr std::string_view kBarMarker = "@#@";

// In one pass, so that a long template with many markers stays linear.
void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  size_t p = s.find(what);
  if (p == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  size_t from = 0;
  for (; p != std::string::npos; p = s.find(what, from)) {
    out.append(s, from, p - from);
    out += with;
    from = p + what.size();
  }
  out.append(s, from, std::string::npos);
  s = std::move(out);
}

bool alertsOn() {
  const Value* v = rt::findVar("MSG_CONCAT");
  return !v || !v->isLogical() || v->log();
}

bool debugOn() {
  const Value* v = rt::findVar("DBGCONCAT");
  return v && v->log();
}

// The type check before evaluation: false (after the alert) when the
// expression names something unknown or does not parse.
bool typesWell(std::string_view expression, std::string_view templ) {
  std::string type = expr::typeOf(expression);
  if (type != "U" && type != "UE") return true;
  std::string message = std::string("Atençäo;Expressao inválida;"_cp) + std::string(expression) + ";" +
                        std::string("Verificar configuraçäo "_cp);
  if (ui::alert(message, {" Ok ", "Mostrar string"}) == 2) ui::alert(templ, {"Ok"});
  return false;
}

// Evaluates one expression; on a failure the alert, the error-log entry,
// and `previous` as its value.
Value evaluate(std::string_view expression, const Value& previous, bool alerts) {
  Value out;
  bool ok = rt::guard([&] { out = expr::evalText(expression); },
                      [&](rt::ErrorRecord& rec) {
                        if (alerts) ui::alert(std::string("Expressão inválida;"_cp) + std::string(expression), {"Ok"});
                        GRAVAERROLOG(rec);
                      });
  return ok ? out : previous;
}

std::string textOf(const Value& v) {
  if (v.isText()) return v.string();
  if (v.isDate()) return dtoc(v.dateTime());
  if (v.isNil()) return "";
  return X_TO_C(v).string();
}

// The result so far: a text, or out of text mode the last value that was
// not a text.
struct Result {
  std::string text;
  Value value;
  bool isText = true;

  // Texts join; out of text mode any other value takes the result's place.
  void append(const Value& piece, bool textMode) {
    if (textMode || piece.isText()) {
      std::string add = textOf(piece);
      if (add.empty()) return;
      if (!isText) text = textOf(value);
      isText = true;
      text += add;
    } else {
      value = piece;
      isText = false;
    }
  }
};

}  // namespace

Value CONCAT(const Value& templ, const Value& trim, const Value& whenEmpty, const Value& textMode) {
  KOR_ROUTINE("CONCAT");
  if (!templ.isText()) return templ.deref();
  bool text = !textMode.isLogical() || textMode.log();
  bool alerts = alertsOn();
  bool check = !rt::varExists("CHKCONCAT") && alerts;
  std::string rest = trim.isLogical() && !trim.log() ? templ.string() : std::string(alltrim(templ.str()));
  replaceAll(rest, kBarLine, kBarMarker);
  Result result;
  Value last;
  size_t at = 0;  // the rest of the template starts here
  for (;;) {
    std::string_view tail = std::string_view(rest).substr(at);
    size_t bar = tail.find('|');
    if (bar == std::string_view::npos || alltrim(tail) == "|") {
      result.append(Value(tail), text);
      break;
    }
    result.append(Value(tail.substr(0, bar)), text);
    std::string_view afterBar = tail.substr(bar + 1);
    size_t close = afterBar.find('|');
    std::string_view expression = afterBar.substr(0, close);
    if (check && !typesWell(expression, templ.str())) return templ.deref();
    if (debugOn()) plat::writeWholeFile("CONCAT.LOG", expression);
    last = evaluate(expression, last, alerts);
    at += bar + 1 + (close == std::string_view::npos ? afterBar.size() : close + 1);
    Value piece = !whenEmpty.isNil() && last.empty() ? whenEmpty.deref() : last;
    result.append(piece, text);
  }
  if (!result.isText) return result.value;
  replaceAll(result.text, kBarMarker, kBarLine);
  replaceAll(result.text, "@QL@", "\r\n");
  return Value(result.text);
}

void declareConcatRoutines(rt::RoutineTable& t) {
  // Evaluates expressions, shows alerts and writes logs.
  t.add("CONCAT", [](Args& a) { return CONCAT(a[0], a[2], a[3], a[4]); }, rt::kEffects);
}

}  // namespace kor::err
