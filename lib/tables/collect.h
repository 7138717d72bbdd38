// Routines over table records and memo files: EXTRAI_REG collects an
// expression's values over records, TAMMAXDBT watches the size of a
// table's memo file.
#pragma once

#include "runtime/module.h"
#include "values/value.h"

namespace kor::tables {

// The size above which a memo file is reported.
constexpr int64_t kMemoWatchLimit = 25'000'000;

// EXTRAI_REG(expression, table, indexes, condition, key, while, separator
// = "{}"): the expression's values over records, as an array ("{}") or a
// text joined by the separator. Without a while-condition only the current
// (or sought) record is taken.
Value EXTRAI_REG(const Value& expression, const Value& table = {}, const Value& indexes = {},
                 const Value& condition = {}, const Value& key = {}, const Value& whileCondition = {},
                 const Value& separator = {});
// TAMMAXDBT(table without extension, -, -, notice): when the table's memo
// file (.DBT, else .FPT) is larger than kMemoWatchLimit, a TAMDBT.LOG entry
// in the table's folder and the notice as the table's desktop note; when
// smaller, the note removed.
Value TAMMAXDBT(const Value& table, const Value& notice = {});

void declareCollectRoutines(rt::RoutineTable& t);

}  // namespace kor::tables
