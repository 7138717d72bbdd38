// HTML reports: the page head and foot written around a report's lines on
// the HTML pseudo-printer, the images at top and bottom, the frame
// characters text reports draw boxes with, and the hand-over of the finished
// page (PDF, printing, the browser).
#pragma once

#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::printing {

// INIHTML(title, text colour, background, bold, font size index 1-7 or a
// size): writes the page head to the current report output; true.
bool INIHTML(const Value& title = {}, const Value& textColour = {}, const Value& background = {},
             const Value& bold = {}, const Value& fontSize = {});
// TAGIMG(): the top image tag ("" without HTM_IMAGEC).
std::string TAGIMG();
// FIMHTML(expression, show, copy destination): closes the page and the
// output, then delivers the file; true.
bool FIMHTML(const Value& expression = {}, const Value& show = {}, const Value& copyTo = {});
// ISHTML(name): the upper-cased name contains ".HTM" or ".T2H".
bool ISHTML(std::string_view name);
// COPIARPARA(source, destination, extension): copies the source to the
// destination's folder and name with that extension; true when copied.
bool COPIARPARA(std::string_view source, std::string_view destination, std::string_view extension = {});

// The frame characters QUADRO0..QUADRO3: the HTML ones while a page is
// open, the line-drawing ones otherwise.
void setFrameCharacters(bool htmlPage);
// The colour value of a colour name ("AZUL" -> "#0000FF"), `otherwise` for
// an unknown name.
std::string htmlColour(std::string_view name, std::string_view otherwise);

void declareHtmlRoutines(rt::RoutineTable& t);

}  // namespace kor::printing
