// The interruption key (BREAKSIST) and the lookup key (ATIVACONS,
// DESATCONS): their global state, bindings and what they do.
#include "tables/appkeys.h"

#include <cstdio>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "errors/activitylog.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

// Key code for Alt+C. BREAKSIST unbinds this key while it runs and binds it back to itself before
// returning.
constexpr int kAltC = 302;
// Default lookup key for ATIVACONS and DESATCONS when the key argument is not a number.
constexpr int kTab = 9;

// Assigns the variable when it exists and declares it public otherwise, so the globals below can
// be set before any program has declared them.
void setGlobal(std::string_view name, Value v) {
  if (rt::varExists(name))
    rt::assignVar(name, std::move(v));
  else
    rt::publicVar(name, std::move(v));
}

// Blank text counts as not given, the same as a value that is not text.
bool textGiven(const Value& v) { return v.isText() && !alltrim(v.str()).empty(); }

// Nil and any other non-numeric value give the fallback.
int numberOr(const Value& v, int fallback) { return v.isNumber() ? static_cast<int>(v.integer()) : fallback; }

// Builds milliseconds since midnight from the local clock before formatting. For example, 14:05:09
// gives ((14*60+5)*60+9)*1000 = 50709000.
std::string nowText() {
  plat::LocalTime t = plat::localTime(plat::nowMillis());
  return timeText(((t.hour * 60 + t.minute) * 60 + t.second) * 1000);
}

// Turns the local calendar date into a Julian day number and formats it through dtoc.
std::string todayText() {
  plat::LocalTime t = plat::localTime(plat::nowMillis());
  return dtoc(DateTime{julianFromYmd(t.year, t.month, t.day), -1});
}

// "Programa: X Linha: 0012 Variável: Y Data: dd/mm/yy Hora: hh:mm:ss"; the
// first three only when given.
std::string whereLine(const Value& routine, const Value& line, const Value& variable) {
  std::string out;
  // Joins a label and its value with one space. Every label after the first carries its own
  // leading space.
  auto pair = [&out](std::string_view label, const std::string& value) {
    out += std::string(label) + " " + value;
  };
  if (textGiven(routine)) pair("Programa:", routine.string());
  if (line.isNumber()) {
    char digits[16];
    // Zero-pads the line number to at least four digits: 12 becomes 0012, and 12345 stays 12345.
    std::snprintf(digits, sizeof digits, "%04lld", line.integer());
    pair(" Linha:", digits);
  }
  if (textGiven(variable)) pair(" Variável:"_cp, variable.string());
  pair(" Data:", todayText());
  pair(" Hora:", nowText());
  return out;
}

// Closes every table, shows and logs where the program stood, and ends it.
[[noreturn]] void interrupt(const Value& routine, const Value& line, const Value& variable) {
  // Commits and unlocks before closing, so pending writes reach the tables before the areas go
  // away.
  commitAll();
  unlockAll();
  closeAll();
  con::setColor("W/N");
  con::clearScreen();
  con::outText("Sistema Interrompido. ");
  con::outLine("--------------------- ");
  con::outLine(whereLine(routine, line, variable));
  con::outLine("");
  con::refresh();
  std::string log = "Sistema interrompido ";
  // Appends each frame that rt::callStack(2) returns on its own CRLF-separated line of the log
  // entry.
  for (const rt::FrameInfo& f : rt::callStack(2)) log += "\r\n" + rt::locationText(f);
  err::GRAVALOG("ERRO.LOG", Value(log));
  // An interrupted run did not finish its work: callers see a failure.
  rt::exitProgram(1);
}

}  // namespace

Value BREAKSIST(const Value& routine, const Value& line, const Value& variable) {
  KOR_ROUTINE("BREAKSIST");
  // Keeps the previous device so it can be restored before returning. Output meanwhile goes to the
  // screen.
  Value device = rt::set(rt::Set::Device, Value("SCREEN"));
  rt::set(rt::Set::Cancel, Value::logical(false));
  // Switches cancel off and unbinds the key, so pressing it again does not re-enter this routine
  // while it runs.
  con::setKey(kAltC, Value());
  // Creates LSTTBREAK and CROTBREAK with defaults when they are missing or of the wrong type, so
  // the tests below never read nil.
  if (!rt::getVar("LSTTBREAK").isLogical()) setGlobal("LSTTBREAK", Value::logical(false));
  if (!rt::getVar("CROTBREAK").isText()) setGlobal("CROTBREAK", Value(""));

  Value result = Value::logical(true);
  // While LSTTBREAK is false, the call only runs the pending routine. LSTTBREAK is set true at the
  // end, so every later call asks for confirmation.
  if (rt::getVar("LSTTBREAK").log()) {
    int answer = con::alert(" Confirma Interrupçâo do Sistema "_cp, {" Sim ", std::string(" Nâo "_cp)});
    // Only answer 1 (Sim) ends the program. Any other answer falls through and the key is bound
    // again.
    if (answer == 1) interrupt(routine, line, variable);
  } else {
    std::string pending(alltrim(rt::getVar("CROTBREAK").str()));
    // The pending routine runs only if it exists under its upper-cased name. Its result replaces
    // true as the return value.
    if (!pending.empty() && rt::routineExists(upper(pending))) result = rt::callRoutine(upper(pending));
    // Clears the name whether or not the routine ran, so each name set in CROTBREAK fires at most
    // once.
    rt::assignVar("CROTBREAK", Value(""));
  }
  rt::assignVar("LSTTBREAK", Value::logical(true));
  con::setKey(kAltC, Value("BREAKSIST"));
  rt::set(rt::Set::Device, device);
  return result;
}

bool ATIVACONS(const Value& hint, const Value& area, const Value& search, const Value& state, const Value& keyV,
               const Value& routine, const Value& table, const Value& alias, const Value& mode) {
  KOR_ROUTINE("ATIVACONS");
  // The key defaults to Tab and the routine to ConsTab. A blank text routine name leaves the key
  // unbound below.
  int key = numberOr(keyV, kTab);
  std::string name = routine.isText() ? std::string(alltrim(routine.str())) : std::string("ConsTab");
  setGlobal("NTECLACONS", Value(key));
  setGlobal("CFUNCCONS", Value(name));
  setGlobal("LSTTPESQ", search.isLogical() ? search : Value::logical(true));
  setGlobal("NSTTCONS", state.isNumber() ? state : Value(1));
  setGlobal("NCONTEXCL", Value(0));
  if (textGiven(hint)) con::MSGEXP(hint.str());
  // A nonzero area wins. The table is opened only when no area is given, in the mode passed, or in
  // mode 0 when that is not a number.
  if (numberOr(area, 0) != 0)
    selectArea(numberOr(area, 0));
  else if (textGiven(table))
    ABREARQ(table, {}, Value(numberOr(mode, 0)), {}, {}, alias);
  // The key runs the routine by name with the key handler's three arguments.
  con::setKey(key, name.empty() ? Value() : Value(name));
  return true;
}

bool DESATCONS(const Value& hint, const Value& keyV, const Value& alias, const Value& area) {
  KOR_ROUTINE("DESATCONS");
  // Unbinds the key whatever it was bound to.
  con::setKey(numberOr(keyV, kTab), Value());
  if (textGiven(hint)) con::MSGEXP(hint.str());
  if (textGiven(alias)) {
    // AreaScope selects the alias only for the close. closeArea(0) then closes that area, and only
    // when the scope reports ok.
    AreaScope scope(alltrim(alias.str()));
    if (scope.ok()) closeArea(0);
  }
  // A number selects by area number and text selects by alias. With neither, the selection is left
  // as the close left it.
  if (area.isNumber())
    selectArea(static_cast<int>(area.integer()));
  else if (textGiven(area))
    selectAlias(alltrim(area.str()));
  // Empties APSQGLOBAL only when it already holds an array.
  if (rt::getVar("APSQGLOBAL").isArray()) rt::assignVar("APSQGLOBAL", Value::array());
  return true;
}

// Each wrapper passes its positional arguments straight through and wraps any logical result in a
// Value.
void declareAppKeyRoutines(rt::RoutineTable& t) {
  t.add("BREAKSIST", [](Args& a) { return BREAKSIST(a[0], a[1], a[2]); }, rt::kEffects);
  t.add("ATIVACONS", [](Args& a) {
    return Value::logical(ATIVACONS(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
  }, rt::kEffects);
  t.add("DESATCONS", [](Args& a) { return Value::logical(DESATCONS(a[0], a[1], a[2], a[3])); }, rt::kEffects);
}

}  // namespace kor::tables
