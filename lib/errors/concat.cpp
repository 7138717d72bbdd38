// Template expansion (CONCAT): literal text, expressions between bars, the
// bar-on-its-own-line marker, the line-break marker, the type check and the
// error alerts with their log entries.
#include "errors/concat.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/ui.h"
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

// A template read once: its pieces of literal text, each followed by an
// expression (compiled when it parses), and the literal tail.
struct Piece {
  std::string literal;
  std::string expression;
  std::optional<expr::Compiled> compiled;
};
struct Parsed {
  std::vector<Piece> pieces;
  std::string tail;
};

Parsed parse(std::string rest) {
  replaceAll(rest, kBarLine, kBarMarker);
  Parsed out;
  size_t at = 0;  // the rest of the template starts here
  for (;;) {
    std::string_view tail = std::string_view(rest).substr(at);
    size_t bar = tail.find('|');
    if (bar == std::string_view::npos || alltrim(tail) == "|") {
      out.tail = std::string(tail);
      return out;
    }
    std::string_view afterBar = tail.substr(bar + 1);
    size_t close = afterBar.find('|');
    std::string_view expression = afterBar.substr(0, close);
    out.pieces.push_back(Piece{std::string(tail.substr(0, bar)), std::string(expression),
                               expr::tryCompile(expression)});
    at += bar + 1 + (close == std::string_view::npos ? afterBar.size() : close + 1);
  }
}

// Templates are expanded again and again (a report title on every page):
// each is read once and kept, up to a bound.
class TemplateCache {
 public:
  std::shared_ptr<const Parsed> get(std::string_view templ, bool trim) {
    Map& map = trim ? trimmed_ : asIs_;
    auto it = map.find(templ);
    if (it != map.end()) return it->second;
    if (map.size() >= kMaxTemplates) map.clear();
    auto parsed = std::make_shared<const Parsed>(parse(trim ? std::string(alltrim(templ)) : std::string(templ)));
    map.emplace(std::string(templ), parsed);
    return parsed;
  }
  void clear() {
    trimmed_.clear();
    asIs_.clear();
  }

 private:
  // Looked up by the template's text without copying it.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, std::shared_ptr<const Parsed>, TextHash, std::equal_to<>>;
  static constexpr size_t kMaxTemplates = 512;
  Map trimmed_, asIs_;
};

TemplateCache& cache() {
  static TemplateCache c;
  return c;
}

// The type check before evaluation: false (after the alert) when the
// expression names something unknown or does not parse.
bool typesWell(const Piece& p, std::string_view templ) {
  std::string type = p.compiled ? p.compiled->typeLetter() : std::string("UE");
  if (type != "U" && type != "UE") return true;
  std::string message = std::string("Atençäo;Expressao inválida;"_cp) + p.expression + ";" +
                        std::string("Verificar configuraçäo "_cp);
  if (ui::alert(message, {" Ok ", "Mostrar string"}) == 2) ui::alert(templ, {"Ok"});
  return false;
}

// Evaluates one expression; on a failure the alert, the error-log entry,
// and `previous` as its value.
Value evaluate(const Piece& p, const Value& previous, bool alerts) {
  Value out;
  bool ok = rt::guard([&] { out = p.compiled ? p.compiled->eval() : expr::evalText(p.expression); },
                      [&](rt::ErrorRecord& rec) {
                        if (alerts) ui::alert(std::string("Expressão inválida;"_cp) + p.expression, {"Ok"});
                        GRAVAERROLOG(rec);
                      });
  return ok ? out : previous;
}

// A template whose expansion outgrows the longest text (a template that
// expands itself, reusing the previous value, doubles at every level):
// logged and shown as a string overflow, and the expansion stops.
void reportOverflow(bool alerts) {
  rt::ErrorRecord e = rt::makeError(rt::kErrStrOverflow, "BASE", expr::kSubStrOverflow, "CONCAT");
  rt::guard([&] { rt::raise(e); }, [&](rt::ErrorRecord& rec) { GRAVAERROLOG(rec); });
  if (alerts) ui::alert(std::string("Expressão inválida;"_cp) + "CONCAT", {"Ok"});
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

  bool overflow = false;  // the text would have passed the longest text allowed

  void appendText(std::string_view add) {
    if (add.empty() || overflow) return;
    if (!isText) text = textOf(value);
    isText = true;
    if (text.size() + add.size() > expr::limits().maxText) {
      overflow = true;
      return;
    }
    text += add;
  }
  // Texts join; out of text mode any other value takes the result's place.
  void append(const Value& piece, bool textMode) {
    if (piece.isText()) {
      appendText(piece.str());
    } else if (textMode) {
      appendText(textOf(piece));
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
  bool debug = debugOn();
  std::shared_ptr<const Parsed> parsed = cache().get(templ.str(), !trim.isLogical() || trim.log());
  Result result;
  Value last;
  for (const Piece& p : parsed->pieces) {
    result.appendText(p.literal);
    if (check && !typesWell(p, templ.str())) return templ.deref();
    if (debug) plat::writeWholeFile("CONCAT.LOG", p.expression);
    last = evaluate(p, last, alerts);
    result.append(!whenEmpty.isNil() && last.empty() ? whenEmpty.deref() : last, text);
    if (result.overflow) break;
  }
  result.appendText(parsed->tail);
  if (result.overflow) reportOverflow(alerts);
  if (!result.isText) return result.value;
  replaceAll(result.text, kBarMarker, kBarLine);
  replaceAll(result.text, "@QL@", "\r\n");
  return Value(result.text);
}

void resetTemplates() { cache().clear(); }

void declareConcatRoutines(rt::RoutineTable& t) {
  // Evaluates expressions, shows alerts and writes logs.
  t.add("CONCAT", [](Args& a) { return CONCAT(a[0], a[2], a[3], a[4]); }, rt::kEffects);
}

}  // namespace kor::err
