// EXTRAI_MAT and HGETVALUEEX: expression texts evaluated over an array's
// positions and against a hash named by a text.
#include "expr/collect.h"

#include "expr/expr.h"
#include "runtime/frames.h"
#include "runtime/vars.h"
#include "values/convert.h"

namespace kor::expr {

// Blocks run through evalBlock and texts through evalText. Any other type, including nil and
// numbers, yields nil with no error.
Value evalExpression(const Value& expression) {
  if (expression.isBlock()) return evalBlock(expression);
  if (expression.isText()) return evalText(expression.str());
  return Value();
}

// Nil and an empty text count as holding, so EXTRAI_MAT with no condition collects every position.
// Otherwise the expression's logical value decides.
bool conditionHolds(const Value& condition) {
  if (condition.isNil() || (condition.isText() && condition.str().empty())) return true;
  return evalExpression(condition).log();
}

// With separator ", ", collecting "A" into "" gives "A" and then "B" gives "A, B": no separator
// comes before the first value. Values that are not text are converted with X_TO_C first.
void collectInto(Value& result, const Value& v, std::string_view separator) {
  if (result.isArray()) {
    result.push(v);
    return;
  }
  std::string text = result.string();
  if (!text.empty()) text += separator;
  text += v.isText() ? v.string() : X_TO_C(v).string();
  result = Value(text);
}

// The "{}" separator, which is also what a non-text separator becomes, selects an array result;
// any other separator gives a text. A non-array list returns the empty result at once. N_ELEM is
// created public when missing and set to 1..size before each position, so both texts can read it.
Value EXTRAI_MAT(const Value& list, const Value& expression, const Value& condition, const Value& separator) {
  KOR_ROUTINE("EXTRAI_MAT");
  std::string sep = separator.isText() ? separator.string() : "{}";
  Value result = sep == "{}" ? Value::array() : Value("");
  if (!list.isArray()) return result;
  if (!rt::varExists("N_ELEM")) rt::publicVar("N_ELEM");
  for (size_t i = 1; i <= list.size(); ++i) {
    rt::assignVar("N_ELEM", Value(static_cast<int>(i)));
    if (conditionHolds(condition)) collectInto(result, evalExpression(expression), sep);
  }
  return result;
}

// The name is evaluated as a text or block, and only a hash is searched for the key. Any other
// outcome returns the fallback dereferenced.
Value HGETVALUEEX(const Value& name, const Value& key, const Value& fallback) {
  KOR_ROUTINE("HGETVALUEEX");
  Value h = evalExpression(name);
  const Value* found = h.isHash() ? h.find(key) : nullptr;
  return found ? *found : fallback.deref();
}

void declareCollectRoutines(rt::RoutineTable& t) {
  t.add("EXTRAI_MAT", [](Args& a) { return EXTRAI_MAT(a[0], a[1], a[2], a[3]); }, rt::kEffects);
  t.add("HGETVALUEEX", [](Args& a) { return HGETVALUEEX(a[0], a[1], a[2]); }, rt::kEffects);
}

}  // namespace kor::expr
