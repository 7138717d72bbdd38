// The spreadsheet routines: starting the application (EXCELNEW), new and
// opened workbooks and templates (NOVAPLANILHA, ABREPLANILHA,
// ABREMODELOEXCEL), saving (XLSSALVARCOMO, EXTENSAOPLAN), a worksheet read
// into a temporary table (_XLSDBF), and writing and formatting cells
// (XLSPUT, XLSFORMATARCELULA, XLSCOLORIR, PLANDRAWLINE, PLANDRAWBOX,
// LINHASDEGRADE, AJUSTARTAMANHO, ORDENARANGE, XLSAPLICAESTILO,
// TOTALCOLUNAS, TOTALLINHAS).
//
// Written once over the automation calls (automation.h): on Windows the
// objects are Excel's, on Linux the library's own application
// (excelapp.h). Global variables read: EXCELAPPLICATION (the ProgID), OEXCEL
// (the application, for the version), OAS (the sheet of PLANDRAWLINE and
// PLANDRAWBOX), NROW; written: _CABECCSV (the header texts of _XLSDBF).
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::office {

Value EXCELNEW(bool showMessage = true);
bool NOVAPLANILHA(Value& app, Value& book, Value& sheet);
bool ABREPLANILHA(const std::string& file, Value& app, Value& book, Value& sheet, bool readOnly = false);
bool ABREMODELOEXCEL(const std::string& templ, const std::string& destination, Value& app, Value& book, Value& sheet,
                     bool readOnly = false, bool old97 = false);
bool XLSSALVARCOMO(const Value& book, const std::string& file, bool quit = false, bool old97 = false);
std::string EXTENSAOPLAN(const Value& app, bool forceOld = false);
// _XLSDBF: the alias of the filled temporary table; nil when the
// application is not available or a rows array was given; "" when the
// user cancelled.
Value _XLSDBF(const std::string& file, const Value& create3, const Value& create4, Value* rows, long long firstRow,
              const Value& create7);
bool XLSPUT(const Value& sheet, const Value& column, long long row, const Value& value, const Value& comment);

void declareSpreadsheetRoutines(rt::RoutineTable& t);
// Forgets the running application and the version read (module reset).
void resetSpreadsheets();

}  // namespace kor::office
