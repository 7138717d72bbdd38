// The environment guard (AMBIENTE, class TAMBIENTE), the one-field input
// window (GET_WINDOW) and masked secret entry (GETSECRET with its field
// reader GETPASSWORD).
//
// A TAMBIENTE object holds the whole screen (CTELA), every program setting
// by number (HSETS), the current folder when asked (DIRCORRENTE), the
// cursor (NLINHA, NCOLUNA) and the selected work area when asked
// (NAREAANT). Close puts them back; so does the release of the object's
// last reference, so a routine that keeps one in a local variable leaves
// the caller's world as it found it. The work area is read and selected
// through the table engine's routines by name (SELECT, DBSELECTAREA), which
// lie below the console but are reached only where a program installed
// them; the folder through the platform.
#pragma once

#include "values/value.h"

namespace kor::con {

// AMBIENTE(save area): a new guard with its snapshot taken.
Value AMBIENTE(bool saveArea = false);
// A guard without a snapshot (TAMBIENTE()), its Init and Close.
Value TAMBIENTE();
Value TAMBIENTE_INIT(Value self, bool saveFolder, bool saveArea);
Value TAMBIENTE_CLOSE(Value self);

// GET_WINDOW(title, value, picture, -, -, row, left, keep blanks, empty
// allowed, history, leave with Up/Down, hint).
Value GET_WINDOW(const Args& a);
// GETSECRET(value, row, col, -, label).
Value GETSECRET(const Args& a);
// GETPASSWORD(field, length): the reader of a masked field.
void GETPASSWORD(Value field, const Value& length = {});

// Where GET_WINDOW puts its window and its input (for tests).
struct InputWindowLayout {
  int top = 0, left = 0, bottom = 0, right = 0;
  int inputRow = 0, inputCol = 0, visible = 0;
};
InputWindowLayout inputWindowLayout(const Args& a);

}  // namespace kor::con
