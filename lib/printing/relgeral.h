// RELGERAL: the general list report. The caller describes the whole report
// as data (tables to open, record conditions, page format, heading and
// detail items as expression texts with their columns); the routine prints
// the records of the current work area with the page frame around them, to
// the device of the loaded printer definition, and leaves the caller's area,
// record and filter as it found them.
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::printing {

// RELGERAL(tables, control, page format, heading items, detail items).
void RELGERAL(const Value& tables, const Value& control, const Value& format, const Value& heading,
              const Value& detail);

// Makes the printer ready for a list report printed by a program that may
// not have loaded a printer definition: loads the chosen definition when
// none is loaded yet (LERIMP), and gives CCOMP and CDESCOMP the definition's
// compressed-print sequences (COMP_ON, COMP_OFF) when the program has not
// set them itself. Without it a 132-column report would print uncompressed.
void prepareReportPrinter();

// The fixed company heading printed at the top left of every page (20
// characters), and the footer label.
std::string companyHeading();
// The separator line of a page width: 230 dashes past 80 columns, else 136.
std::string separatorLine(int width);
// The footer: " Korvo Informatica --" padded on the left with dashes.
std::string footerLine(int width);

void declareRelgeralRoutines(rt::RoutineTable& t);

}  // namespace kor::printing
