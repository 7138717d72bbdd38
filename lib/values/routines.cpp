// The value library's module: its routines by name (conversion, dates,
// character sets) and the console hooks its drawing routines reach.
#include "values/routines.h"

#include "runtime/module.h"
#include "values/charset.h"
#include "values/convert.h"
#include "values/dates.h"
#include "values/hooks.h"

namespace kor::values {

namespace {

// Each routine is registered under its language name, with a lambda that reads its arguments from
// Args by position. The flag tells the expression type check whether the routine has effects (see
// the note in module()).
void declareRoutines(rt::RoutineTable& t) {
  // Conversion and formatting.
  t.add("X_TO_C", [](Args& a) { return X_TO_C(a[0], a[1], a[2], a[3], a[4]); }, rt::kPure);
  t.add("CTOX", [](Args& a) { return CTOX(a[0], a[1]); }, rt::kPure);
  t.add("CTOA", [](Args& a) { return CTOA(a[0], a[1], a[2]); }, rt::kPure);
  t.add("CTOV", [](Args& a) { return CTOV(a[0]); }, rt::kPure);
  t.add("CONVERTEVALOR", [](Args& a) { return CONVERTEVALOR(a[0]); }, rt::kPure);
  t.add("VALTRIM", [](Args& a) { return VALTRIM(a[0]); }, rt::kPure);
  t.add("CONVNUM", [](Args& a) { return CONVNUM(a[0], a[1], a[2], a[3], a[4]); }, rt::kPure);
  t.add("CONVDATA", [](Args& a) { return CONVDATA(a[0], a[1], a[2], a[3]); }, rt::kPure);
  t.add("CONVCHAR", [](Args& a) { return CONVCHAR(a[0], a[1], a[2]); }, rt::kPure);
  t.add("STRTRIM", [](Args& a) { return STRTRIM(a[0], a[1], a[2], a[3]); }, rt::kPure);
  t.add("LENX", [](Args& a) { return LENX(a[0]); }, rt::kPure);
  t.add("TRANSFTRIM", [](Args& a) { return TRANSFTRIM(a[0], a[1]); }, rt::kPure);
  t.add("MTOC", [](Args& a) { return MTOC(a[0], a[1]); }, rt::kPure);
  t.add("XTOT", [](Args& a) { return XTOT(a[0]); }, rt::kPure);
  t.add("SODIGITO", [](Args& a) { return SODIGITO(a[0], a[1]); }, rt::kPure);
  t.add("VARVAZIA", [](Args& a) { return VARVAZIA(a[0]); }, rt::kPure);
  t.add("CASADEC", [](Args& a) { return CASADEC(a[0], a[1]); }, rt::kPure);
  t.add("INTEIRO", [](Args& a) { return INTEIRO(a[0], a[1]); }, rt::kPure);
  t.add("TRUNCAVAL", [](Args& a) { return TRUNCAVAL(a[0], a[1]); }, rt::kPure);
  t.add("PORCENTO", [](Args& a) { return PORCENTO(a[0], a[1], a[2]); }, rt::kPure);
  // BYTESTOX returns the number and writes the unit into argument slot 1 with a.set, yet it is
  // still registered as pure.
  t.add("BYTESTOX", [](Args& a) {
    Value unit;
    Value n = BYTESTOX(a[0], &unit);
    a.set(1, unit);
    return n;
  }, rt::kPure);
  t.add("CONCATCHAR", [](Args& a) { return CONCATCHAR(a[0], a[1], a[2]); }, rt::kPure);
  // Dates and durations.
  t.add("DATAHORA", [](Args& a) { return DATAHORA(a[0], a[1]); }, rt::kPure);
  t.add("TEMPOEXTENSO", [](Args& a) { return TEMPOEXTENSO(a[0]); }, rt::kPure);
  t.add("TEMPOEST", [](Args& a) { return TEMPOEST(a[0], a[1], a[2]); }, rt::kPure);
  t.add("PERIODOEXTENSO", [](Args& a) { return PERIODOEXTENSO(a[0], a[1]); }, rt::kPure);
  t.add("FORMATADATAHORA", [](Args& a) { return FORMATADATAHORA(a[0], a[1]); }, rt::kPure);
  t.add("CONVDTUTC", [](Args& a) { return CONVDTUTC(a[0], a[1]); }, rt::kPure);
  // SAYDATAHORA is the only date routine marked kEffects.
  t.add("SAYDATAHORA", [](Args& a) { return SAYDATAHORA(a[0], a[1], a[2]); }, rt::kEffects);
  // Character sets.
  // With its third argument these draw a progress bar over a saved screen.
  t.add("TROCAACENTO", [](Args& a) { return TROCAACENTO(a[0], a[1], a[2]); }, rt::kEffects);
  // TROCAASSENTO is registered with the same three arguments and flag as TROCAACENTO.
  t.add("TROCAASSENTO", [](Args& a) { return TROCAASSENTO(a[0], a[1], a[2]); }, rt::kEffects);
  // The remaining character-set routines are all pure and take one or two arguments.
  t.add("IGNORAVOGAIS", [](Args& a) { return IGNORAVOGAIS(a[0]); }, rt::kPure);
  t.add("UTF8_TO_OEM", [](Args& a) { return UTF8_TO_OEM(a[0]); }, rt::kPure);
  t.add("OEM_TO_UTF8", [](Args& a) { return OEM_TO_UTF8(a[0]); }, rt::kPure);
  t.add("ANSI_TO_OEM", [](Args& a) { return ANSI_TO_OEM(a[0]); }, rt::kPure);
  t.add("OEM_TO_ANSI", [](Args& a) { return OEM_TO_ANSI(a[0]); }, rt::kPure);
  t.add("OEM_TO_HTML", [](Args& a) { return OEM_TO_HTML(a[0]); }, rt::kPure);
  t.add("MEMOTOHTML", [](Args& a) { return MEMOTOHTML(a[0], a[1]); }, rt::kPure);
  t.add("ISU8", [](Args& a) { return ISU8(a[0]); }, rt::kPure);
  t.add("ISOEM", [](Args& a) { return ISOEM(a[0]); }, rt::kPure);
  t.add("ISANSI", [](Args& a) { return ISANSI(a[0]); }, rt::kPure);
  t.add("IDCHARSET", [](Args& a) { return IDCHARSET(a[0]); }, rt::kPure);
  t.add("XTOOEM", [](Args& a) { return XTOOEM(a[0]); }, rt::kPure);
  t.add("HTMLTOCARAC", [](Args& a) { return HTMLTOCARAC(a[0]); }, rt::kPure);
  t.add("STRURL", [](Args& a) { return STRURL(a[0]); }, rt::kPure);
  t.add("IGUALOUCONTIDO", [](Args& a) { return IGUALOUCONTIDO(a[0], a[1]); }, rt::kPure);
}

}  // namespace

// The module is built once, on the first call, and shared. Its probes call consoleHooks() each
// time they run, so they report whether a hook is connected now, not when the module was built.
const rt::Module& module() {
  // X_TO_C stays pure: the console line DEBUGX_TO_C asks for is a
  // diagnostic, not an effect an expression's type check must avoid.
  static const rt::Module m{
      "values",
      rt::routinesOf(declareRoutines),
      {
          {"writeLine", [] { return bool(consoleHooks().writeLine); }},
          {"writeAt", [] { return bool(consoleHooks().writeAt); }},
          {"progress", [] { return bool(consoleHooks().progress); }},
      },
      {},
      {},
  };
  return m;
}

}  // namespace kor::values
