// PDF from HTML report pages, and the hand-over of a finished page: printing
// it (IMPRIMEHTML, the print program, the host's print command) or offering
// to show it.
//
// The converter: on Windows "HTML2PDF.EXE" (with "NRECO.PDFGENERATOR.DLL"
// beside it) in the current folder; on Linux the packaged `weasyprint`,
// which reads the page as Windows-1252 and writes the PDF itself.
#pragma once

#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::printing {

// EXISTEHTML2PDF(): whether the converter is there (looked up once a run).
bool EXISTEHTML2PDF();
// The PDF name of an HTML page: ".HTML", then ".HTM", replaced by ".PDF" in
// the upper-cased name (on POSIX only the file name is upper-cased, the
// folders keep their case).
std::string pdfNameOf(std::string_view html);
// HTML2PDF(page, PDF name (written back), converter option "0"): true when
// the PDF exists afterwards.
bool HTML2PDF(std::string_view html, Value& pdfName, std::string_view option = "0");
// IMPRIMEHTML(page, printer): prints the page and waits; true.
bool IMPRIMEHTML(std::string_view html, std::string_view printer = {});
// Asks "Deseja visualizar a pagina agora ?" and shows or prints the page.
void offerPage(const std::string& file);
// Steps of FIMHTML for jobs that a print program prints (a Windows printer
// through the print program, the host's print command): true when the job
// was one of them and has been printed (the file then closed and deleted).
bool printedByProgram(const std::string& file);

// Forgets the converter look-up (the module's reset).
void resetConverter();

void declarePdfRoutines(rt::RoutineTable& t);

}  // namespace kor::printing
