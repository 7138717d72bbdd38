// Cell references, formula texts and cell text cleaning for spreadsheets:
// XLSREFCOL, XLSNCOLUNA, XLSRANGE, XLSFORMULA, XLSTRANSLATE, XLSSOMARANGE,
// XLSSOMA, LIMPASTRING and XLSMEMO. Plain text work, no automation calls
// except the country query of XLSTRANSLATE.
#pragma once

#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::office {

// The column letters of a column number: 1 "A" ... 26 "Z", 27 "AA" ...
// 702 "ZZ", 703 "AAA" ... 16384 "XFD"; "" outside 1..16384.
std::string columnLetters(long long column);
// The inverse: "A" 1, "AB" 28, "XFD" 16384; 0 for anything else.
long long columnNumber(std::string_view letters);

std::string XLSREFCOL(const Value& column, const Value& row = {}, bool absolute = false);
long long XLSNCOLUNA(std::string_view letters);
std::string XLSRANGE(const Value& col1, const Value& row1, const Value& col2 = {}, const Value& row2 = {},
                     bool absolute = false);
std::string XLSFORMULA(const Value& first, std::string_view op, const Value& second, std::string_view wrapper = "",
                       bool leadingEquals = true);
std::string XLSTRANSLATE(const Value& application, std::string_view name);
std::string XLSSOMARANGE(const Value& range, const Value& application);
std::string XLSSOMA(const Value& columns, const Value& row, const Value& application);
std::string LIMPASTRING(std::string_view text);
std::string XLSMEMO(std::string_view memo);

void declareRefRoutines(rt::RoutineTable& t);

}  // namespace kor::office
