// File details as the shell's folder columns show them (FGETFILEDETAIL and
// the look-ups by column number or header name).
//
// Windows reads them from Shell.Application's folder object (GetDetailsOf,
// in the user's language). On Linux the columns the file system can fill
// are given under the Portuguese headers Explorer uses: 0 "Nome",
// 1 "Tamanho", 2 "Tipo de item", 3 "Data de modificação", 6 "Atributos";
// Linux programs carry no product version, so FGETFILEVERSION is nil.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::os {

// FGETFILEDETAIL(file): a hash from column number to {header, value};
// empty when the file does not exist.
Value FGETFILEDETAIL(std::string_view file);
// FGETFILEVERSION(file): the product-version column's value, nil when none.
Value FGETFILEVERSION(std::string_view file);
// FGETFILEINFONAME(file, names...): the value of the last column (1 to 349)
// whose header matches one of the names (accents, case and blanks aside);
// the first name itself when none matches.
Value FGETFILEINFONAME(std::string_view file, const std::vector<Value>& names);
// FGETFILEINFO(file, column): that column's value, nil when absent.
Value FGETFILEINFO(std::string_view file, int column);

void declareFileDetailRoutines(rt::RoutineTable& t);

}  // namespace kor::os
