// The table services' routines by name: the table object, delimited text
// import and export, the structure change.
#include "runtime/runtime.h"
#include "tables/tablesvc.h"

namespace kor::tables {

void declareTabelaRoutines(rt::RoutineTable& t);

// Adds the table object's routines first, then the routines for delimited text import and export
// and for the structure change, each unpacking its arguments by position.
void declareTableServiceRoutines(rt::RoutineTable& t) {
  declareTabelaRoutines(t);
  t.add("_CSVDBF", [](Args& a) { return Value(_CSVDBF(a[0], a[1], a[2], a[3], a[4], a[5])); }, rt::kEffects);
  t.add("TXTTRAN", [](Args& a) { return Value(TXTTRAN(a[0])); }, rt::kEffects);
  t.add("_TXTDBF", [](Args& a) { return Value(_TXTDBF(a[0], a[1], a[2])); }, rt::kEffects);
  // _DBFCSV has no result, so the routine gives back an empty Value.
  t.add("_DBFCSV", [](Args& a) {
    _DBFCSV(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    return Value();
  }, rt::kEffects);
  t.add("STRFIELD", [](Args& a) { return Value(STRFIELD(a[0], a[1])); }, rt::kPure);
  t.add("GETFIELDS", [](Args& a) { return GETFIELDS(a[0]); }, rt::kPure);
  t.add("SETFIELDS", [](Args& a) { return SETFIELDS(a[0]); }, rt::kEffects);
  // CRIACAMPO's bool is wrapped as a logical Value. The other routines here either wrap their
  // results in Value or return them as they are.
  t.add("CRIACAMPO", [](Args& a) { return Value::logical(CRIACAMPO(a[0], a[1], a[2], a[3], a[4], a[5])); },
        rt::kEffects);
}

}  // namespace kor::tables
