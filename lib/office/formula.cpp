// Computing and translating the library's formulas.
#include "office/formula.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "office/refs.h"

namespace kor::office {

namespace {

// Each nested formula evaluation passes depth + 1, and at this depth the evaluation fails instead
// of going deeper. A cycle such as A1 holding =B1 while B1 holds =A1 therefore ends as nullopt
// rather than recursing without end.
constexpr int kMaxDepth = 64;  // chains of formulas referring to formulas (and cycles)

// This is a recursive-descent parser over the text after "=", with precedence running expr (+ -),
// then term (* /), then primary. The first error sets ok to false, every loop stops on it, and
// evaluateFormula rejects the result.
struct Parser {
  const Sheet& sheet;
  std::string_view s;
  int depth;
  size_t i = 0;
  bool ok = true;

  void blanks() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  bool eat(char c) {
    blanks();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }

  // A reference "$A$1": column and row, false when there is none here.
  bool ref(int& col, int& row) {
    // The reference is read on a scratch index, and i only moves on success, so a caller can retry
    // the same spot as something else. For "$B$12+1" the letters give "B", the digits give 12, and
    // i ends at the '+' (index 5).
    size_t at = i;
    if (at < s.size() && s[at] == '$') ++at;
    size_t letters = at;
    while (at < s.size() && std::isalpha(static_cast<unsigned char>(s[at]))) ++at;
    if (at == letters || at - letters > 3) return false;
    long long c = columnNumber(s.substr(letters, at - letters));
    if (at < s.size() && s[at] == '$') ++at;
    size_t digits = at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    // A reference needs one to three letters and one to seven digits. A zero from columnNumber
    // means no reference.
    if (at == digits || at - digits > 7 || !c) return false;
    long long r = std::atoll(std::string(s.substr(digits, at - digits)).c_str());
    if (r < 1 || r > kMaxRows) return false;
    col = static_cast<int>(c);
    row = static_cast<int>(r);
    i = at;
    return true;
  }

  // A missing cell, a text or any other kind counts as 0. A formula cell is evaluated again one
  // level deeper, and its failure fails the whole formula while contributing 0.
  double cellValue(int row, int col) {
    const Cell* c = sheet.cell(row, col);
    if (!c) return 0;
    if (const CellExtra* x = sheet.extraOf(*c); x && !x->formula.empty()) {
      if (depth >= kMaxDepth) {
        ok = false;
        return 0;
      }
      auto v = evaluateFormula(sheet, x->formula, depth + 1);
      if (!v) ok = false;
      return v.value_or(0);
    }
    if (c->value.isNumber()) return c->value.num();
    if (c->value.isDate()) return serialOfDate(c->value.dateTime());
    return 0;  // texts count as nothing, as in a sum
  }

  // This is called once "SUM(" has been consumed, and "SUM()" gives 0. Each argument is either a
  // range, whose rectangle is summed in any corner order, or an expression. Arguments are
  // separated by ';' or ','.
  double sumArgs() {
    double total = 0;
    if (eat(')')) return total;
    do {
      blanks();
      size_t save = i;
      int c1, r1, c2, r2;
      // The comma operator skips blanks before the second reference, because ref itself does not
      // skip them.
      if (ref(c1, r1) && eat(':') && (blanks(), ref(c2, r2))) {
        // The cell count is taken in long long so a huge range cannot overflow int. A1:B3 counts 3
        // × 2 = 6 cells.
        if (static_cast<long long>(std::abs(r2 - r1) + 1) * (std::abs(c2 - c1) + 1) > 20'000'000) {
          ok = false;
          return 0;
        }
        for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
          for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c) total += cellValue(r, c);
      } else {
        // A partial match such as "A1+2" may have moved i, so parsing rewinds and reads the whole
        // argument as an expression.
        i = save;
        total += expr();
      }
    } while (ok && (eat(';') || eat(',')));
    if (!eat(')')) ok = false;
    return total;
  }

  double primary() {
    blanks();
    if (i >= s.size()) {
      ok = false;
      return 0;
    }
    if (eat('(')) {
      double v = expr();
      if (!eat(')')) ok = false;
      return v;
    }
    // Unary signs bind tighter than * and /, so "-2*3" is (-2)*3.
    if (eat('-')) return -primary();
    if (eat('+')) return primary();
    if (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.') {
      char* end = nullptr;
      std::string t(s.substr(i, 64));
      // strtod reads a copy of at most 64 characters, and i advances by what it consumed. For
      // "2.5*A1" that is 3 characters.
      double v = std::strtod(t.c_str(), &end);
      i += static_cast<size_t>(end - t.c_str());
      return v;
    }
    size_t save = i;
    int c, r;
    // A reference is tried before a function name, so "SUM(" only reaches the name check because
    // it has no digits after its letters.
    if (ref(c, r)) return cellValue(r, c);
    i = save;
    size_t start = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    std::string name(s.substr(start, i - start));
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The name is compared in upper case, so "soma(" is accepted too.
    if ((name == "SUM" || name == "SOMA") && eat('(')) return sumArgs();
    ok = false;
    return 0;
  }

  // Operators apply left to right, so "8/2*2" gives 8. Division by zero fails the formula.
  double term() {
    double v = primary();
    while (ok) {
      if (eat('*')) v *= primary();
      else if (eat('/')) {
        double d = primary();
        if (d == 0) ok = false;
        else v /= d;
      } else break;
    }
    return v;
  }

  double expr() {
    double v = term();
    while (ok) {
      if (eat('+')) v += term();
      else if (eat('-')) v -= term();
      else break;
    }
    return v;
  }
};

}  // namespace

// The whole text after '=' must be consumed, with trailing blanks allowed, and the result must be
// finite. "=1+2 " gives 3, while "=1+2)" gives nullopt.
std::optional<double> evaluateFormula(const Sheet& sheet, std::string_view formula, int depth) {
  if (formula.empty() || formula[0] != '=') return std::nullopt;
  Parser p{sheet, formula.substr(1), depth};
  double v = p.expr();
  p.blanks();
  if (!p.ok || p.i != p.s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The formula is copied character by character, and a '"' toggles text mode. Outside text, "SOMA("
// becomes "SUM(", "SE(" becomes "IF(", and ';' becomes ','.
std::string fileFormula(std::string_view formula) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < formula.size(); ++i) {
    char c = formula[i];
    if (c == '"') quoted = !quoted;
    if (!quoted) {
      auto word = [&](std::string_view w) {
        // A word matches, in any letter case, only when '(' follows it and no letter or digit
        // precedes it. So in "CASE(" the "SE" is left alone.
        if (formula.size() - i < w.size() + 1 || formula[i + w.size()] != '(') return false;
        for (size_t k = 0; k < w.size(); ++k)
          if (std::toupper(static_cast<unsigned char>(formula[i + k])) != w[k]) return false;
        return i == 0 || !std::isalnum(static_cast<unsigned char>(formula[i - 1]));
      };
      if (word("SOMA")) {
        out += "SUM";
        // Skipping 3 here plus the loop's ++i passes the four letters, and the '(' is copied on
        // the next round. The same holds for SE with 1.
        i += 3;
        continue;
      }
      if (word("SE")) {
        out += "IF";
        i += 1;
        continue;
      }
      if (c == ';') c = ',';
    }
    out += c;
  }
  return out;
}

}  // namespace kor::office
