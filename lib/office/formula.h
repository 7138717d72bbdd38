// The formulas the library writes, computed over the in-memory workbook so
// a saved file carries each formula's value (a reader that does not
// recalculate shows it): numbers, cell references, ranges inside SUM/SOMA,
// + - * / and parentheses. Anything else has no value here (nullopt).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "office/workbook.h"

namespace kor::office {

std::optional<double> evaluateFormula(const Sheet& sheet, std::string_view formula, int depth = 0);
// The formula as the file format writes it: English function names (SOMA
// SUM, SE IF) and "," between arguments.
std::string fileFormula(std::string_view formula);

}  // namespace kor::office
