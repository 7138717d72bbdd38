// Printer definitions: the table CONFIMP.DBF (one definition per record,
// record number = printer number), the station table TERMIMP.DBF, the
// chosen printer in the configuration store, and LERIMP, which loads the
// chosen definition into the global variables the report writers use
// (IMPRES, DISPOSITIVO, NOMEREMOTO, MAPEARPORTA, MAX_LIN and the twelve
// control sequences). Also the HTML pseudo-printer (ADIC_IMAIL).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::printing {

inline constexpr const char* kPrinterTable = "CONFIMP";
inline constexpr int kChooserKey = 528;  // opens CONFIMP from anywhere once LERIMP has run

// One control sequence: its global variable, its field, the default
// definition's expression text and the bytes in force before any definition
// is read.
struct Sequence {
  const char* var;
  const char* field;
  const char* expression;
  const char* bytes;
  size_t byteCount;
};
extern const std::array<Sequence, 12> kSequences;

// Opens CONFIMP shared with the DBF/NTX driver; its area (now current), 0
// when it could not be opened.
int openPrinterTable();

// The full structure of CONFIMP as CRIACAMPO definitions, and the three
// fields LERIMP adds to an older table.
Value printerTableStructure();
Value printerTableLateFields();

// Sets the globals to the built-in definition (PADRAO on LPT1, Epson
// sequences, 60 lines).
void setDefaultGlobals();
// Loads the definition of the current record of the current area into the
// globals. An empty sequence field gives "" (or, with keepEmpty, leaves the
// global as it is). A sequence text that does not evaluate is a runtime
// error.
void loadCurrentDefinition(bool keepEmpty = false);

// The station's name: ESTACAO from the environment, else the machine's
// network name; trimmed and upper case.
std::string stationName();
// The chosen printer number in the store ("IMPRESSORA" after SISIMP, per
// user) and writing it back.
int storedPrinterNumber();
void storePrinterNumber(int n);

// The record LERIMP takes when the stored number is `n` (0: none chosen;
// TERMIMP already applied) in the current area; 0 when none.
uint32_t chosenRecord(int n);

// LERIMP(configuration name).
void LERIMP(const Value& configName = {});
// Fills the current record with the HTML pseudo-printer (the record is
// locked by the caller).
void fillHtmlDefinition();
// ADIC_IMAIL(): appends the HTML pseudo-printer to CONFIMP and makes its folder.
void ADIC_IMAIL();

void declareDefinitionRoutines(rt::RoutineTable& t);

}  // namespace kor::printing
