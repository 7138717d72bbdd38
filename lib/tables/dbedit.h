// The table browser and editor: the browse grid of the console driven by a
// key handler that edits cells under record locks, deletes records after a
// confirmation, and lets the user add, move and remove columns, which are
// kept per alias in a layout file "TB" + alias + ".SYS" of the current
// folder (none for the temporary "TM" aliases).
//
// Layout file: INI text, CR LF, one section per column the user added,
// named by the heading with capitalised words; keys ORDEM (position) and
// CAMPO (expression text). A damaged file (lines that are not sections or
// keys, a section without CAMPO, an ORDEM that is not a number) loses only
// what cannot be read; a column whose expression no longer compiles (a
// field that was removed) is skipped silently when the layout is loaded.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/browse.h"
#include "runtime/module.h"
#include "values/value.h"

namespace kor::tables {

// One column section of a layout file.
struct LayoutColumn {
  std::string name;   // the section name (heading with capitalised words)
  int order = 0;      // ORDEM
  std::string expr;   // CAMPO
};

// Reads a layout file; empty when it is missing or holds no section.
std::vector<LayoutColumn> readLayout(const std::string& file);
// Writes a layout file (deleted when `cols` is empty).
bool writeLayout(const std::string& file, const std::vector<LayoutColumn>& cols);
// The default layout file of the current area ("TB" + alias + ".SYS"), ""
// for TM aliases and without a table.
std::string defaultLayoutFile();

// TBSAVE(file, heading, expression, position): adds, repositions or (with
// neither expression nor position) removes the heading's section.
void TBSAVE(const std::string& file, const std::string& heading, const Value& expr, const Value& pos);

// The parameters of the key handler, in CTRLDBEDIT's order after the mode,
// column and browse.
struct DbEditOptions {
  Value actions;            // hash key code -> callback
  Value canDelete;          // logical or callback
  int frozen = 0;
  bool edit = false;
  bool invert = false;      // row inversion: never set by the library's callers; ignored
  bool scrollBar = false;
  Value idle;
  bool exitTop = false;
  Value start;
  Value layoutFile;         // nil: the default name
  bool append = false;
  bool exitBottom = false;
};

// CTRLDBEDIT: the key handler (a browse answer 0..2).
int CTRLDBEDIT(int mode, int column, con::Browse& b, const DbEditOptions& o);
// DB_EDIT(columns, actions, coords, canDelete, edit, idle, start, frozen,
// headSep, colSep, readOnly, exitTop, exitBottom).
void DB_EDIT(const Args& a);
// HELPDBEDITA: the help box, closed by a key.
void HELPDBEDITA();
// SELECFIELDS(@name): a field name of the current table picked from a list,
// padded to the length of `current`; `current` unchanged when none picked.
std::string SELECFIELDS(const std::string& current);
// Inserts (or moves) a column at a position: 2, or 0 when it failed (an
// alert "Erro na expressão ..." when interactive).
int insertLayoutColumn(con::Browse& b, const std::string& heading, const std::string& expr, int pos,
                       bool interactive);
// The help box's lines, framed (for tests).
std::vector<std::string> helpLines();

void declareDbEditRoutines(rt::RoutineTable& t);
void resetDbEdit();

}  // namespace kor::tables
