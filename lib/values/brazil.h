// Brazilian identifiers and numeric rules: the check digits of the company
// number (CNPJ) and of the personal taxpayer number (CPF), the modulus-11
// check digit, rounding by the Brazilian standard (ties to the even digit,
// decided on the decimal digits of the number's text form) and the table of
// the states. The routines here draw nothing: CGC and _CPF, which show
// alerts, are the console's and build on these.
#pragma once

#include <string>
#include <string_view>

#include "values/value.h"

namespace kor {

// The check digit of a text of digits: its digits from right to left times
// the weights 2..9 (repeating), summed; a remainder mod 11 of 0 or 1 gives
// "0", any other r gives 11 - r. "" for an empty text. A character that is
// not a digit counts as 0.
std::string mod11(std::string_view digits);

// How a CNPJ text reads.
struct CnpjCheck {
  enum Kind { kValid, kInvalid, kDigits, kRejected } kind = kInvalid;
  std::string digits;  // kDigits: the two check digits of a 12-digit base
};
// The text as written (with or without ".", "/" and "-"): a 14-digit number
// is valid or invalid, a 12-digit base gives its check digits, a text whose
// first two characters are blanks or letters (other than "NI", which reads
// as "99") is rejected, and any other length is invalid. The empty text is
// valid.
CnpjCheck checkCnpj(std::string_view text);
// The two check digits of a CNPJ base (its first 12 characters count).
std::string cnpjDigits(std::string_view base);

// The two check digits of a CPF from its first nine characters (a
// character that is not a digit counts as 0).
std::string cpfDigits(std::string_view text);
// Whether the text's last two characters are its check digits.
bool cpfValid(std::string_view text);

// ROUNDABNT: the number rounded to `decimals` decimals by the Brazilian
// rule, on the digits of its text form, never by binary arithmetic.
Value roundAbnt(const Value& n, int decimals);

// The name and capital of a state by its code (exact, upper case); false
// when there is no such state.
bool stateInfo(std::string_view code, std::string* name, std::string* capital);

Value MOD11(const Value& digits);
Value ROUNDABNT(const Value& n, const Value& decimals);
Value INFOUFBRASIL(const Value& code);

}  // namespace kor
