// Control files: text files of typed assignments ("CPASTA=C:\DADOS",
// "NTOTAL=12", "LDEBUG=.T.") that the start-up turns into global variables,
// the include file appended once to a control file, and the one-shot
// command file the support staff drop beside it.
//
// A line is split at CR LF, and also at a CR or a LF standing alone (files
// written by other editors). Lines beginning with "[" or "//" and empty
// lines are skipped; so is a line whose first character is not a type letter
// (C D L F N B, any case) or that has no "=" or no name before it. The name
// is the trimmed text between the type letter and the first "="; the value
// everything after it.
//
//   C  the value trimmed and upper-cased
//   D L F B  the value evaluated as an expression text
//   N  the number of the value's leading digits
//
// A name holding "[" names an element of an existing list ("AITENS[2]");
// any other creates (or resets) a program-wide variable.
//
// A failing assignment (the expression raises, the list element does not
// exist) is logged to the error log and offered as "Abortar"/"Ignorar";
// the lines before it stay set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::cfg {

struct CtrlLine {
  char type = 0;      // upper case
  std::string name;   // trimmed
  std::string value;  // untrimmed
};

// The lines of a text: CR LF, a lone CR or a lone LF ends one; a last line
// without an end is a line too.
std::vector<std::string_view> ctrlLines(std::string_view text);
// A line as an assignment, nullopt for a line that is skipped.
std::optional<CtrlLine> parseCtrlLine(std::string_view line);
// The value an assignment stores (evaluating its expression, which may
// raise).
Value ctrlValue(const CtrlLine& l);
// Sets the variable (or list element) of an assignment; a failure is raised
// to the error handler (or the guard around it).
void applyCtrlLine(const CtrlLine& l);

// Runs the lines of a control file's text as LERARQCTRL does. `file` names
// it in messages and is deleted on "Abortar" when `eraseOnAbort` is set;
// each line goes to `log` (when not empty) as a semicolon entry. "Abortar"
// ends the program (exit code 1). Returns the number of assignments made.
size_t runCtrlText(std::string_view text, const std::string& file, const std::string& log = "",
                   bool eraseOnAbort = false);

// LERARQCTRL(file, log, erase on abort): reads the file as above, waits a
// second (a key ends the wait); true.
bool LERARQCTRL(const std::string& file, const std::string& log = "", bool eraseOnAbort = false);
// LERRUN(control file): runs the command file (the name with .RUN) after
// the user's confirmation; the command file is deleted in every case, before
// it runs, so it can never run twice. true when one was found, nil otherwise.
Value LERRUN(const std::string& ctrlFile);
// LERINI(control file, run commands): the start-up reading (century
// window, the Alt+I/Alt+E/Alt+F5 bindings, the include file, the control
// file, the command file, the file named by the environment variable, the
// screen size). true.
bool LERINI(const std::string& ctrlFile, bool runCommands = false);

// The file names derived from a control file's name: the same name with
// another extension ("C:\X\CTRL.INI", ".RUN" -> "C:\X\CTRL.RUN"), the
// include file (IDFILIAL.MEM's content when that file exists, else .INC),
// the environment variable's name (the base name and extension without the
// dot: "CTRLINI").
std::string withExtension(const std::string& file, std::string_view ext);
std::string includeFileFor(const std::string& ctrlFile);
std::string envVarFor(const std::string& ctrlFile);

// The include step of LERINI: appends the include file to the control file
// once, prints what it did, deletes the include file. false when there was
// none.
bool mergeIncludeFile(const std::string& ctrlFile);

void declareCtrlRoutines(rt::RoutineTable& t);

}  // namespace kor::cfg
