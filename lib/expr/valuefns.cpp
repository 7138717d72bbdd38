// The routines that reach the expression language: the fields of the
// current work area (X_TO_X) and the evaluation of expression texts
// (LARGURA, SONUMERO).
#include "expr/valuefns.h"

#include "expr/expr.h"
#include "runtime/frames.h"
#include "values/charset.h"
#include "values/convert.h"
#include "values/textform.h"

namespace kor {

// The field is found in the current area by position when a number is given, or by trimmed name
// when text is given.
Value X_TO_X(const Value& field, const Value& value, const Value& upperCase) {
  KOR_ROUTINE("X_TO_X");
  expr::DataContext* ctx = expr::dataContext();
  if (!ctx) return value.deref();
  int area = ctx->currentArea();
  int pos = 0;
  if (field.isNumber()) pos = static_cast<int>(field.integer());
  else if (field.isText()) pos = ctx->fieldPos(area, alltrim(field.str()));
  // A position of zero or below, from either path, returns the value unfitted, and so does a
  // missing data context.
  if (pos <= 0) return value.deref();
  // The field's type and length are those of its current value (a text
  // field reads at its full width).
  Value current = ctx->fieldGet(area, pos);
  char type = current.typeLetter();
  Value v = value.deref();
  // NIL becomes the empty value of the field's type before fitting.
  if (v.isNil()) {
    switch (type) {
      case 'C': case 'M': v = Value(""); break;
      case 'N': v = Value(0); break;
      case 'D': v = Value::emptyDate(); break;
      case 'L': v = Value::logical(false); break;
      default: return v;  // a field without a type
    }
  }
  switch (type) {
    // Line breaks become blanks, and the text is padded or cut to the width of the field's current
    // text. Upper-casing runs last.
    case 'C': {
      std::string t = X_TO_C(v).string();
      for (char& c : t)
        if (c == '\n' || c == '\r') c = ' ';
      t = values::replaceAccents(t, 4);
      t.resize(current.str().size(), ' ');
      if (upperCase.log()) t = upper(t);
      return Value(t);
    }
    case 'N': return CONVERTEVALOR(v);
    case 'D': return v.isText() ? Value::date(ctod(v.str())) : v;
    default: return v;
  }
}

Value LARGURA(const Value& expression, const Value& mode) {
  KOR_ROUTINE("LARGURA");
  Value v = expr::evalText(expression.str());
  // Only the first byte of the trimmed mode counts, in either case.
  bool decimals = !alltrim(mode.str()).empty() && upperByte(static_cast<unsigned char>(alltrim(mode.str())[0])) == 'D';
  // The count is of digits after the point in the number's text, 0 when there is none: 1.500 gives
  // 3.
  if (decimals) {
    if (!v.isNumber()) return Value(0);
    std::string t(alltrim(strNumber(v)));
    size_t point = t.find('.');
    return Value(point == std::string::npos ? 0 : static_cast<int>(t.size() - point - 1));
  }
  // Otherwise the width is the length of the number's text, of the date's text, or the value's
  // size.
  switch (v.type()) {
    case VType::Number: return Value(static_cast<int>(strNumber(v).size()));
    case VType::Date: return Value(static_cast<int>(dtoc(v.dateTime()).size()));
    default: return Value(static_cast<int>(v.size()));
  }
}

Value SONUMERO(const Value& text) {
  KOR_ROUTINE("SONUMERO");
  // Non-text arguments are rejected before any evaluation.
  if (!text.isText()) return Value::logical(false);
  return Value::logical(expr::evalText(text.str()).isNumber());
}

namespace expr {

void declareValueRoutines(rt::RoutineTable& t) {
  t.add("X_TO_X", [](Args& a) { return X_TO_X(a[0], a[1], a[2]); }, rt::kEffects);
  t.add("LARGURA", [](Args& a) { return LARGURA(a[0], a[1]); }, rt::kEffects);
  t.add("SONUMERO", [](Args& a) { return SONUMERO(a[0]); }, rt::kEffects);
}

}  // namespace expr

}  // namespace kor
