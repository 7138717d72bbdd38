// CHKVARINI and CHKCFGINI, the feature-switch tests, and LERCORES, the
// colour settings from their defaults and CORES.DBF.
#include "config/switches.h"

#include <cctype>

#include "errors/errorlog.h"
#include "host/identity.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "values/textform.h"
#include "values/textutil.h"

namespace kor::cfg {

namespace {

// Letters, digits and every byte from 0x80 up count as part of an item, so a code is never matched
// inside a longer word that goes on with a non-ASCII letter.
bool isWordChar(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

// A nil default becomes the logical false, so the text branches answer a logical. A default that
// was given passes through with whatever type it has.
Value orFalse(const Value& def) { return def.isNil() ? Value::logical(false) : def; }

// The importer of the current record of RIREGI (or RIREGIES); "" when the
// table is not open or has no such field.
std::string currentImporter(bool riregies) {
  tables::WorkArea* a = tables::area(tables::areaOf(riregies ? "RIREGIES" : "RIREGI"));
  if (!a) return "";
  // A field position of 0 means the table has no such field. Real positions start at 1.
  int pos = a->fieldPos("IMPORTADOR");
  return pos == 0 ? std::string() : std::string(alltrim(a->getField(pos).str()));
}

}  // namespace

// Every occurrence is tried, not only the first. For "0012,001" and "001", the hit at 0 fails
// because '2' follows it, and the hit at 5 succeeds because it runs to the end of the text.
// Stepping by p + 1 also catches overlapping hits.
bool listHolds(std::string_view list, std::string_view code) {
  // find("") matches at position 0 of any list, so without this check an empty code would be in
  // every list.
  if (code.empty()) return false;
  for (size_t p = list.find(code); p != std::string_view::npos; p = list.find(code, p + 1)) {
    bool before = p == 0 || !isWordChar(static_cast<unsigned char>(list[p - 1]));
    size_t end = p + code.size();
    bool after = end == list.size() || !isWordChar(static_cast<unsigned char>(list[end]));
    if (before && after) return true;
  }
  return false;
}

Value CHKVARINI(const std::string& variable, const Value& importer, const Value& def, bool riregies) {
  KOR_ROUTINE("CHKVARINI");
  // The type tests run in a fixed order: logical, then callback, then text. Any other value, such
  // as a number, falls to the default.
  Value v = rt::getVar(variable);
  if (v.isLogical()) return v;
  if (v.isBlock()) return evalBlock(v);
  if (!v.isText()) return orFalse(def);
  std::string list = upper(alltrim(v.str()));
  // Only one leading '!' is removed. "!" alone leaves an empty list, which matches nothing, so it
  // gives true for every importer.
  bool invert = !list.empty() && list[0] == '!';
  if (invert) list.erase(0, 1);
  // An importer passed as text wins. Only when none is passed is the IMPORTADOR field of the
  // current record read.
  std::string code = importer.isText() ? upper(alltrim(importer.str())) : upper(currentImporter(riregies));
  // The GERAL test checks only that the list starts with those letters, not that GERAL is a whole
  // item. "on != invert" flips the result, so "!GERAL" turns the switch off for everyone.
  bool on = list.rfind("GERAL", 0) == 0 || listHolds(list, code);
  return Value::logical(on != invert);
}

Value CHKCFGINI(const std::string& variable, const Value& key, const Value& def, const Value& column) {
  KOR_ROUTINE("CHKCFGINI");
  // Unlike CHKVARINI, a missing variable returns the default untouched, which may be nil rather
  // than false.
  if (!rt::varExists(variable)) return def;
  Value v = rt::getVar(variable);
  if (v.isText()) {
    std::string k = key.isText() ? upper(alltrim(key.str())) : std::string();
    // The list is upper-cased but not trimmed, which is harmless because listHolds needs only
    // non-word boundaries. A key that is not text becomes "" and so never matches.
    return listHolds(upper(v.str()), k) ? Value::logical(true) : orFalse(def);
  }
  if (v.isLogical()) return v;
  if (v.isBlock()) return evalBlock(v, {key});
  if (!v.isArray()) return def;
  // Columns are 1-based, and the default column is 2.
  long col = column.isNumber() ? static_cast<long>(column.integer()) : 2;
  // ASCAN2 gives a 1-based row, with 0 meaning no match. A row keyed GERAL is the fallback.
  long row = static_cast<long>(ASCAN2(v, key, Value(1)).integer());
  if (row == 0) row = static_cast<long>(ASCAN2(v, Value("GERAL"), Value(1)).integer());
  if (row == 0) return def;
  const Value& r = v.at(static_cast<size_t>(row - 1));
  // The col < 1 test has to come before the size_t cast, because a negative column would otherwise
  // wrap to a huge index.
  if (!r.isArray() || col < 1 || static_cast<size_t>(col) > r.size()) return def;
  return r.at(static_cast<size_t>(col - 1));
}

namespace {

struct ColourVar {
  const char* var;
  const char* def;
  const char* field;  // the field of CORES.DBF
};
// CCORGET is not in this table, because it is built from two fields, CORSAY and CORGET.
constexpr ColourVar kColours[] = {
    {"CCORTELA", "BG+/N", "CORTELA"},   {"CCORALERT", "W+/R", "CORALERT"}, {"CCORTITULO", "N/BG", "CORTITULO"},
    {"CCOROPC", "N/W", "COROPC"},       {"CCORMENU", "N/W+", "CORMENU"},   {"CCORAVISO", "N/BG", "CORAVISO"},
    {"CCORDESAT", "BG/W+", "CORDESAT"}, {"CCORBARRA", "W/B", "CORBARRA"},  {"CCORSAY", "B/W", "CORSAY"},
    {"CCORDEST", "R/W", "CORDEST"},     {"CCORJAN", "N/W,W+/N", "CORJAN"},
};

// Every variable is reset first, so a missing table or a failed read leaves the defaults in place,
// not colours left from an earlier call.
void colourDefaults() {
  for (const ColourVar& c : kColours) rt::publicVar(c.var, Value(c.def));
  rt::publicVar("CCORGET", Value("B/W,N/BG,,,B/W"));
  rt::publicVar("NFONTE", Value(0));
  rt::publicVar("LCONFCOR", Value::logical(false));
}

std::string fieldText(tables::WorkArea& a, std::string_view name) {
  int pos = a.fieldPos(name);
  return pos == 0 ? std::string() : std::string(alltrim(a.getField(pos).str()));
}

// Moves to the row for this machine (the first row when none is).
void goToMachineRow(tables::WorkArea& a) {
  a.goTop();
  // Without an ESTACAO field the first row is used. Both sides of the comparison are trimmed and
  // upper-cased.
  if (a.fieldPos("ESTACAO") == 0) return;
  std::string machine = upper(alltrim(startup::machineName()));
  for (; !a.eof(); a.skip(1))
    if (upper(fieldText(a, "ESTACAO")) == machine) return;
  // If no row matches, the loop ends at eof, so this goes back to the first row. On an empty table
  // the area stays at eof, which coloursFrom checks.
  a.goTop();
}

void coloursFrom(tables::WorkArea& a) {
  int confPos = a.fieldPos("CONFCOR");
  // Without a CONFCOR field nothing is read, and LCONFCOR keeps the false set by colourDefaults.
  if (confPos == 0) return;
  goToMachineRow(a);
  if (a.eof()) return;
  bool conf = a.getField(confPos).log();
  if (conf) {
    for (const ColourVar& c : kColours)
      if (a.fieldPos(c.field) != 0) rt::publicVar(c.var, Value(fieldText(a, c.field)));
    // This has the same shape as the default: CORSAY "B/W" and CORGET "N/BG" give
    // "B/W,N/BG,,,B/W". A missing field adds "".
    rt::publicVar("CCORGET", Value(fieldText(a, "CORSAY") + "," + fieldText(a, "CORGET") + ",,," +
                                   fieldText(a, "CORSAY")));
    if (int f = a.fieldPos("FONTE"); f != 0) rt::publicVar("NFONTE", Value(a.getField(f).integer()));
  }
  rt::publicVar("LCONFCOR", Value::logical(conf));
}

}  // namespace

bool LERCORES() {
  KOR_ROUTINE("LERCORES");
  colourDefaults();
  if (!tables::EXISTETABELA("CORES")) return true;
  // The selected area is saved so that opening CORES does not change the caller's current table.
  int previous = tables::currentArea();
  // A damaged CORES.DBF leaves the defaults (the failure is in the error
  // log) rather than stopping the program over its colours.
  rt::guard(
      [&] {
        // A result of 0 means the open failed.
        int n = tables::ABREARQ(Value("CORES"), {}, Value(tables::kShared), {}, {}, Value("KORCORES"));
        if (n == 0) return;
        if (tables::WorkArea* a = tables::area(n)) coloursFrom(*a);
        tables::closeArea(n);
      },
      [](rt::ErrorRecord& e) { err::GRAVAERROLOG(e); });
  // If the guarded block fails after opening, the close above is skipped, so the alias is closed
  // here.
  if (int n = tables::areaOf("KORCORES"); n != 0) tables::closeArea(n);
  tables::selectArea(previous);
  return true;
}

// Arguments are read by position. CHKVARINI's fourth argument goes through log().
void declareSwitchRoutines(rt::RoutineTable& t) {
  t.add("CHKVARINI", [](Args& a) { return CHKVARINI(a[0].string(), a[1], a[2], a[3].log()); }, rt::kEffects);
  t.add("CHKCFGINI", [](Args& a) { return CHKCFGINI(a[0].string(), a[1], a[2], a[3]); }, rt::kEffects);
  t.add("LERCORES", [](Args&) { return Value::logical(LERCORES()); }, rt::kEffects);
}

}  // namespace kor::cfg
