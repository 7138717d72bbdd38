// Check digits of the Brazilian company and taxpayer numbers, the
// modulus-11 digit, rounding by the Brazilian standard on decimal digits,
// and the table of the states.
#include "values/brazil.h"

#include <array>
#include <cstdlib>

#include "values/cp850.h"
#include "values/routines.h"
#include "values/textform.h"

namespace kor {

namespace {

// Reads the digit at position i as a number, giving 0 for a position past the end and for any byte
// that is not '0'..'9'. Callers can therefore read fixed positions of short or punctuated texts
// without checking bounds.
int digitAt(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  unsigned char c = static_cast<unsigned char>(s[i]);
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Sum of the digits from right to left times the weights 2..9, repeating.
int weightedSum(std::string_view digits) {
  // The weight starts at 2 on the rightmost digit and goes back to 2 after 9. For example, "123"
  // gives 3*2 + 2*3 + 1*4 = 16.
  int sum = 0, weight = 2;
  // The unsigned index counts down from size-1 to 0: the test `i-- > 0` stops before it wraps.
  for (size_t i = digits.size(); i-- > 0;) {
    sum += digitAt(digits, i) * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  return sum;
}

char cnpjDigit(std::string_view base) {
  // A remainder of 0 or 1 makes d 11 or 10, and both become '0'. For a sum of 16, 16 % 11 = 5, so
  // d = 6 and the digit is '6'.
  int d = 11 - weightedSum(base) % 11;
  return static_cast<char>('0' + (d > 9 ? 0 : d));
}

bool isLetterOrBlank(unsigned char c) {
  return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

}  // namespace

std::string mod11(std::string_view digits) {
  if (digits.empty()) return "";
  // For "123" the sum is 16 and r = 5, giving "6". r = 0 gives "0" and r = 1 also gives "0".
  int r = weightedSum(digits) % 11;
  return r < 2 ? "0" : std::to_string(11 - r);
}

std::string cnpjDigits(std::string_view base) {
  // The base is cut or zero-padded to exactly 12 characters, so any input length yields two
  // digits.
  std::string b(base.substr(0, 12));
  b.resize(12, '0');
  // The first digit is appended before the second is computed, so the second covers 13 characters
  // with the new digit weighted 2 and every other weight shifted by one place.
  b += cnpjDigit(b);
  return std::string(1, b[12]) + cnpjDigit(b);
}

CnpjCheck checkCnpj(std::string_view text) {
  // An empty text is accepted as valid and carries no digits.
  if (text.empty()) return {CnpjCheck::kValid, {}};
  std::string t;
  // The separators are stripped first, so "12.345.678/0001-95" counts as 14 characters.
  for (char c : text)
    if (c != '.' && c != '/' && c != '-') t += c;
  // The head comes from the unstripped text, upper-cased and blank-padded to two characters, so a
  // one-character text is tested as that character plus a blank.
  std::string head = upper(text.substr(0, 2));
  head.resize(2, ' ');
  if (head == "NI") {
    // The first two characters of the stripped text are replaced by "99".
    t = t.size() >= 2 ? "99" + t.substr(2) : "99";
  } else if ((isLetterOrBlank(head[0]) && head[0] != 'N') || (isLetterOrBlank(head[1]) && head[1] != 'I')) {
    return {CnpjCheck::kRejected, {}};
  }
  // Lengths are counted after stripping, and a non-digit character left in the text counts as 0 in
  // the digit sums.
  if (t.size() == 12) return {CnpjCheck::kDigits, cnpjDigits(t)};
  if (t.size() != 14) return {CnpjCheck::kInvalid, {}};
  return {cnpjDigits(t) == t.substr(12) ? CnpjCheck::kValid : CnpjCheck::kInvalid, {}};
}

std::string cpfDigits(std::string_view text) {
  int s1 = 0, s2 = 0;
  // The first nine positions are weighted 10 down to 2 for the first digit and 11 down to 3 for
  // the second; a missing position counts as 0.
  for (int i = 1; i <= 9; ++i) {
    int d = digitAt(text, static_cast<size_t>(i - 1));
    s1 += d * (11 - i);
    s2 += d * (12 - i);
  }
  auto digit = [](int sum) { int r = sum % 11; return r < 2 ? 0 : 11 - r; };
  int first = digit(s1);
  // The first check digit joins the second sum with weight 2, so the second digit depends on the
  // first.
  int second = digit(s2 + first * 2);
  return std::string{static_cast<char>('0' + first), static_cast<char>('0' + second)};
}

bool cpfValid(std::string_view text) {
  // The two computed digits are compared with the last two characters of the text, whatever its
  // length.
  return text.size() >= 2 && cpfDigits(text) == text.substr(text.size() - 2);
}

namespace {

// Adds one unit in the last place of a text of digits.
void incrementDigits(std::string& digits) {
  // This is a decimal carry from the right: "199" becomes "200", and "99" runs off the front and
  // becomes "100" through the insert.
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Worked examples for 2 decimals: 2.345 has dropped digit '5', no nonzero tail and an even kept
// last digit 4, so it stays 2.34. 2.355 has an odd last digit, so it becomes 2.36. 2.3451 has a
// nonzero tail, so it becomes 2.35.
Value roundAbnt(const Value& n, int decimals) {
  if (!n.isNumber()) return n.deref();
  int d = decimals < 0 ? 0 : decimals;
  // The number's own decimals, in a width wide enough never to overflow.
  std::string text(alltrim(strNumber(n, 400, n.decimals())));
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string frac = point == std::string::npos ? "" : text.substr(point + 1);
  // Text that is not plain digits around one point, such as an overflow or exponent form, returns
  // the number unchanged.
  if (whole.empty() || !allDigits(whole) || !allDigits(frac)) return n.deref();
  // A number that already has no more decimals than asked for is returned as it is.
  if (frac.size() <= static_cast<size_t>(d)) return n.deref();
  char dropped = frac[static_cast<size_t>(d)];
  bool tail = frac.find_first_not_of('0', static_cast<size_t>(d) + 1) != std::string::npos;
  std::string kept = whole + frac.substr(0, static_cast<size_t>(d));
  // `kept` is never empty because `whole` is not. Its last digit is the last kept decimal, or the
  // units digit when d is 0.
  bool lastOdd = (kept.back() - '0') % 2 == 1;
  bool up = dropped > '5' || (dropped == '5' && (tail || lastOdd));
  if (up) incrementDigits(kept);
  std::string out = kept;
  // A carry that lengthens `kept` (9.99 to one decimal gives "100") only widens the whole part,
  // because the point is placed d digits from the end.
  if (d > 0) out.insert(out.size() - static_cast<size_t>(d), ".");
  double value = std::strtod(out.c_str(), nullptr);
  // The sign is restored only on a nonzero result, so -0.004 rounded to 2 decimals gives 0 and not
  // a negative zero.
  if (negative && value != 0) value = -value;
  return Value::number(value, d);
}

bool stateInfo(std::string_view code, std::string* name, std::string* capital) {
  struct State {
    std::string_view code, name, capital;
  };
  static constexpr std::array<State, 27> kStates{{
      {"AC", "Acre", "Rio Branco"},
      {"AL", "Alagoas", "Maceió"_cp},
      {"AP", "Amapá"_cp, "Macapá"_cp},
      {"AM", "Amazonas", "Manaus"},
      {"BA", "Bahia", "Salvador"},
      {"CE", "Ceará"_cp, "Fortaleza"},
      {"DF", "Distrito Federal", "Brasília"_cp},
      {"ES", "Espírito Santo"_cp, "Vitória"_cp},
      {"GO", "Goiás"_cp, "Goiânia"_cp},
      {"MA", "Maranhão"_cp, "São Luís"_cp},
      {"MT", "Mato Grosso", "Cuiabá"_cp},
      {"MS", "Mato Grosso do Sul", "Campo Grande"},
      {"MG", "Minas Gerais", "Belo Horizonte"},
      {"PA", "Pará"_cp, "Belém"_cp},
      {"PB", "Paraíba"_cp, "João Pessoa"_cp},
      {"PR", "Paraná"_cp, "Curitiba"},
      {"PE", "Pernambuco", "Recife"},
      {"PI", "Piauí"_cp, "Teresina"},
      {"RJ", "Rio de Janeiro", "Rio de Janeiro"},
      {"RN", "Rio Grande do Norte", "Natal"},
      {"RS", "Rio Grande do Sul", "Porto Alegre"},
      {"RO", "Rondônia"_cp, "Porto Velho"},
      {"RR", "Roraima", "Boa Vista"},
      {"SC", "Santa Catarina", "Florianópolis"_cp},
      {"SP", "São Paulo"_cp, "São Paulo"_cp},
      {"SE", "Sergipe", "Aracaju"},
      {"TO", "Tocantins", "Palmas"},
  }};
  // This is a linear, case-sensitive match over the 27 codes. On a miss, `name` and `capital` are
  // left untouched.
  for (const State& s : kStates)
    if (s.code == code) {
      *name = std::string(s.name);
      *capital = std::string(s.capital);
      return true;
    }
  return false;
}

Value MOD11(const Value& digits) { return Value(mod11(digits.str())); }

Value ROUNDABNT(const Value& n, const Value& decimals) {
  // The decimals are truncated to an int; roundAbnt treats a negative count as 0.
  return roundAbnt(n, static_cast<int>(decimals.integer()));
}

Value INFOUFBRASIL(const Value& code) {
  std::string name, capital;
  // A code that is not text, or an unknown code, gives an empty array; otherwise the result is
  // {name, capital}.
  if (!code.isText() || !stateInfo(code.str(), &name, &capital)) return Value::array();
  return Value::array({Value(name), Value(capital)});
}

}  // namespace kor

namespace kor::values {

// Each routine is registered under its upper-case name with the kPure flag, and reads its
// arguments by position from Args.
void declareBrazilRoutines(rt::RoutineTable& t) {
  t.add("MOD11", [](Args& a) { return MOD11(a[0]); }, rt::kPure);
  t.add("ROUNDABNT", [](Args& a) { return ROUNDABNT(a[0], a[1]); }, rt::kPure);
  t.add("INFOUFBRASIL", [](Args& a) { return INFOUFBRASIL(a[0]); }, rt::kPure);
}

}  // namespace kor::values
