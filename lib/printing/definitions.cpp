// Printer definitions (see definitions.h): the built-in definition, LERIMP's
// choice of record, loading a record into the globals, and the HTML
// pseudo-printer.
#include "printing/definitions.h"

#include "config/store.h"
#include "console/boxes.h"
#include "console/screen.h"
#include "errors/activitylog.h"
#include "expr/expr.h"
#include "host/identity.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::printing {

// Each entry holds the global variable, the table field, the expression text stored in the table,
// and the raw bytes with their count. The count is needed because the SUB_OFF entry holds a zero
// byte, which a plain C string would cut off.
const std::array<Sequence, 12> kSequences = {{
    {"COMP_ON", "CI_COMP_ON", "Chr( 15 )", "\x0f", 1},
    {"COMP_OFF", "CI_COMP_OF", "Chr( 18 )", "\x12", 1},
    {"OIT_POL", "CI_OIT_POL", "Chr( 27 ) + Chr( 48 )", "\x1b\x30", 2},
    {"SEX_POL", "CI_SEX_POL", "Chr( 27 ) + Chr( 50 )", "\x1b\x32", 2},
    {"EXP_ON", "CI_EXP_ON", "Chr( 27 ) + Chr( 14 )", "\x1b\x0e", 2},
    {"EXP_OFF", "CI_EXP_OFF", "Chr( 27 ) + Chr( 20 )", "\x1b\x14", 2},
    {"ENF_ON", "CI_ENF_ON", "Chr( 27 ) + Chr( 69 )", "\x1b\x45", 2},
    {"ENF_OFF", "CI_ENF_OFF", "Chr( 27 ) + Chr( 70 )", "\x1b\x46", 2},
    {"SUB_ON", "CI_SUB_ON", "CHR( 27 ) + CHR( 45 ) + Chr( 1 )", "\x1b\x2d\x01", 3},
    {"SUB_OFF", "CI_SUB_OFF", "CHR( 27 ) + CHR( 45 ) + Chr( 0 )", "\x1b\x2d\x00", 3},
    {"ITA_ON", "CI_ITA_ON", "CHR( 27 ) + CHR( 52 )", "\x1b\x34", 2},
    {"ITA_OFF", "CI_ITA_OFF", "CHR( 27 ) + CHR( 53 )", "\x1b\x35", 2},
}};

namespace {

// The default value is added as a fifth element only when one is given.
Value fieldDef(const char* name, const char* type, int len, int dec = 0, Value deflt = {}) {
  std::vector<Value> d{Value(name), Value(type), Value::number(len, 0), Value::number(dec, 0)};
  if (!deflt.isNil()) d.push_back(deflt);
  return Value::array(std::move(d));
}

// Returns "" when the field is missing or does not hold text.
std::string fieldText(tables::WorkArea& a, const char* field) {
  int pos = a.fieldPos(field);
  if (pos <= 0) return "";
  Value v = a.getField(pos);
  return v.isText() ? std::string(alltrim(v.str())) : "";
}

// Returns false when the field is missing or the write fails.
bool putText(tables::WorkArea& a, const char* field, const std::string& text) {
  int pos = a.fieldPos(field);
  return pos > 0 && a.putField(pos, Value(text));
}

// A text SISIMP is put in front of the key. For example, "VENDAS" gives "VENDASIMPRESSORA";
// otherwise the key is "IMPRESSORA".
std::string storeKey() {
  std::string prefix;
  if (rt::varExists("SISIMP")) {
    Value s = rt::getVar("SISIMP");
    if (s.isText()) prefix = s.string();
  }
  return prefix + "IMPRESSORA";
}

// The station table's printer for this station: 0 when the table is
// missing, the station's IMP, or 1 when no row is the station's.
int stationPrinter() {
  if (!plat::fileExists("TERMIMP.DBF")) return 0;
  int previous = tables::currentArea();
  int area = tables::ABREARQ(Value("TERMIMP"), {}, Value::number(tables::kReadOnly, 0), {}, {}, {}, Value("DBFNTX"));
  if (!area) return 0;
  int n = 1;
  std::string me = stationName();
  tables::WorkArea* a = tables::area(area);
  for (a->goTop(); !a->eof(); a->skip(1)) {
    std::string st = upper(fieldText(*a, "ESTACAO"));
    // This is a prefix match on the uppercased ESTACAO field, and the first match wins. For
    // example, station "CAIXA" matches "CAIXA01". A missing IMP field gives 1.
    if (st.rfind(me, 0) == 0) {
      int pos = a->fieldPos("IMP");
      n = pos > 0 ? static_cast<int>(a->getField(pos).integer()) : 1;
      break;
    }
  }
  tables::closeArea(area);
  tables::selectArea(previous);
  return n;
}

}  // namespace

int openPrinterTable() {
  // The printer tables are DBF tables with NTX indexes whatever driver the
  // program uses for its own.
  return tables::ABREARQ(Value(kPrinterTable), {}, {}, {}, {}, {}, Value("DBFNTX"));
}

Value printerTableStructure() {
  // The full layout has the name, a 100-wide device field, twelve 60-wide sequence fields, lines
  // as N 2 with a default of 60, the share and the port.
  std::vector<Value> defs{fieldDef("CI_IMPRES", "C", 10), fieldDef("CI_DISPOS", "C", 100)};
  for (const Sequence& s : kSequences) defs.push_back(fieldDef(s.field, "C", 60));
  defs.push_back(fieldDef("CI_MAX_LIN", "N", 2, 0, Value::number(60, 0)));
  defs.push_back(fieldDef("CI_REMOTO", "C", 50));
  defs.push_back(fieldDef("CI_PORTA", "C", 10));
  return Value::array(std::move(defs));
}

Value printerTableLateFields() {
  // Only these fields are added to an existing table when LERIMP runs.
  return Value::array({fieldDef("CI_DISPOS", "C", 30), fieldDef("CI_MAX_LIN", "N", 2, 0, Value::number(60, 0)),
                       fieldDef("CI_REMOTO", "C", 50)});
}

void setDefaultGlobals() {
  // NIMP and ARQCONF are created only when missing, while the rest are reset on each call.
  // Sequences get their raw bytes here, whereas table fields hold expressions.
  if (!rt::varExists("NIMP")) rt::publicVar("NIMP", Value::number(0, 0));
  if (!rt::varExists("ARQCONF")) rt::publicVar("ARQCONF", Value(""));
  rt::publicVar("IMPRES", Value("PADRAO"));
  rt::publicVar("DISPOSITIVO", Value("LPT1"));
  rt::publicVar("MAPEARPORTA", Value(""));
  rt::publicVar("NOMEREMOTO", Value(""));
  rt::publicVar("MAX_LIN", Value::number(60, 0));
  for (const Sequence& s : kSequences) rt::publicVar(s.var, Value(std::string(s.bytes, s.byteCount)));
}

void loadCurrentDefinition(bool keepEmpty) {
  tables::WorkArea* a = tables::area();
  if (!a) return;
  // The current record of the current area is read. A missing field loads as "".
  rt::assignVar("IMPRES", Value(fieldText(*a, "CI_IMPRES")));
  rt::assignVar("DISPOSITIVO", Value(fieldText(*a, "CI_DISPOS")));
  rt::assignVar("NOMEREMOTO", Value(fieldText(*a, "CI_REMOTO")));
  rt::assignVar("MAPEARPORTA", Value(fieldText(*a, "CI_PORTA")));
  for (const Sequence& s : kSequences) {
    std::string text = fieldText(*a, s.field);
    // With keepEmpty set, a blank field leaves its variable as it was. Without it, the variable is
    // cleared.
    if (text.empty()) {
      if (!keepEmpty) rt::assignVar(s.var, Value(""));
      continue;
    }
    // The stored text is evaluated as an expression. For example, "Chr( 27 ) + Chr( 69 )" yields
    // its two bytes.
    rt::assignVar(s.var, expr::evalText(text));
  }
  int pos = a->fieldPos("CI_MAX_LIN");
  int64_t lines = pos > 0 ? a->getField(pos).integer() : 0;
  // A missing field or a count of zero or less gives 60 lines.
  rt::assignVar("MAX_LIN", Value::number(lines > 0 ? static_cast<double>(lines) : 60, 0));
}

std::string stationName() {
  // ESTACAO is used when it is not blank; otherwise the machine name is used. The result is
  // trimmed and uppercased.
  std::string s = plat::getEnv("ESTACAO").value_or("");
  if (std::string(alltrim(s)).empty()) s = startup::machineName();
  return upper(alltrim(s));
}

int storedPrinterNumber() {
  Value v = cfg::READMEMO(Value(storeKey()), true, Value("0"));
  // A text value is parsed with atoi, so "3 " gives 3 and non-numeric text gives 0.
  return v.isText() ? std::atoi(std::string(alltrim(v.str())).c_str()) : static_cast<int>(v.integer());
}

void storePrinterNumber(int n) { cfg::PUTMEMO(Value(storeKey()), true, Value(std::to_string(n))); }

uint32_t chosenRecord(int n) {
  tables::WorkArea* a = tables::area();
  if (!a) return 0;
  uint32_t count = a->recCount();
  // A number within 1..count is used as is. For example, with 5 records, n 7 falls through to the
  // search.
  if (n > 0 && static_cast<uint32_t>(n) <= count) return static_cast<uint32_t>(n);
  // The last HTML or EMAIL definition (a blank name counts too).
  for (uint32_t r = count; r >= 1; --r) {
    a->goTo(r);
    // Searching for an empty name returns 0, so a blank name matches. The search moves the record
    // pointer, and callers go to the returned record afterwards.
    if (std::string("HTML;EMAIL").find(fieldText(*a, "CI_IMPRES")) != std::string::npos) return r;
  }
  // None: the first definition, also for a number past the table (a record
  // past the end would load empty values).
  return count > 0 ? 1 : 0;
}

void LERIMP(const Value& configName) {
  KOR_ROUTINE("LERIMP");
  // The defaults are set first, so the globals exist even when there is no printer table.
  setDefaultGlobals();
  rt::publicVar("ARQCONF", configName.isText() ? configName : Value(""));
  con::setKey(kChooserKey, Value("CONFIMP"));
  int n = storedPrinterNumber();
  rt::assignVar("NIMP", Value::number(n, 0));
  if (!plat::fileExists("ConfImp.Dbf")) return;
  tables::CRIACAMPO(Value(kPrinterTable), printerTableLateFields());
  // A stored number of 0 falls back to the station table's printer.
  if (n == 0) n = stationPrinter();
  int previous = tables::currentArea();
  int area = openPrinterTable();
  if (!area) return;
  uint32_t rec = chosenRecord(n);
  if (rec > 0) {
    tables::area(area)->goTo(rec);
    loadCurrentDefinition();
    // NIMP and the store take the record actually loaded, which may differ from the number asked
    // for.
    rt::assignVar("NIMP", Value::number(rec, 0));
    storePrinterNumber(static_cast<int>(rec));
  }
  tables::closeArea(area);
  tables::selectArea(previous);
}

void fillHtmlDefinition() {
  tables::WorkArea* a = tables::area();
  if (!a) return;
  // The output folder is EMAIL when that directory exists, otherwise HTML.
  std::string folder = plat::dirExists("EMAIL") ? "EMAIL" : "HTML";
  putText(*a, "CI_IMPRES", "HTML");
  putText(*a, "CI_DISPOS", folder + "\\|ARQREF()|.HTM");
  // The tags are stored as quoted strings because loadCurrentDefinition evaluates each field. For
  // example, "\"<b>\"" yields <b>. Fields not set here keep their values.
  putText(*a, "CI_COMP_ON", "\"<font size=1>\"");
  putText(*a, "CI_COMP_OF", "\"</font>\"");
  putText(*a, "CI_EXP_ON", "\"<font size=4>\"");
  putText(*a, "CI_EXP_OFF", "\"</font>\"");
  putText(*a, "CI_ENF_ON", "\"<b>\"");
  putText(*a, "CI_ENF_OFF", "\"</b>\"");
  int pos = a->fieldPos("CI_MAX_LIN");
  if (pos > 0) a->putField(pos, Value::number(60, 0));
}

void ADIC_IMAIL() {
  KOR_ROUTINE("ADIC_IMAIL");
  Value box = con::MSG_BOX(Value("Aguarde adicionando configurações..."_cp));
  int previous = tables::currentArea();
  // The table is brought to its full structure before the HTML definition is appended. The
  // previous area and the message box are restored afterwards.
  tables::CRIACAMPO(Value(kPrinterTable), printerTableStructure());
  int area = openPrinterTable();
  if (area) {
    tables::WorkArea* a = tables::area(area);
    if (a->append()) {
      fillHtmlDefinition();
      a->commit();
      a->unlock();
    }
    tables::closeArea(area);
  }
  tables::selectArea(previous);
  plat::makeDirs(plat::dirExists("EMAIL") ? "EMAIL" : "HTML");
  con::MSG_BOX(box);
  con::MSGALERTA(Value(" Configuração criada ! "_cp));
}

void declareDefinitionRoutines(rt::RoutineTable& t) {
  t.add("LERIMP", [](Args& a) {
    // With no argument, nil is passed, so ARQCONF becomes "".
    LERIMP(a.size() > 0 ? a[0] : Value());
    return Value();
  }, rt::kEffects);
  t.add("ADIC_IMAIL", [](Args&) {
    ADIC_IMAIL();
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::printing
