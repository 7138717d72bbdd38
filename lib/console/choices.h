// The drop-down list of a coded form field (LIST_BOX, its key handler
// FCT_ACH and ELEM_ACH), and the helpers over option lists: RETELEM (the
// text of a code), SETAOPCOES / SETAVALOP (check states from and to a bit
// mask: option i is the bit of value 2^(i-1)) and CHECK_BOXLIST.
//
// A coded field is three variables from one stem: G<stem> the text the form
// field edits, C<stem> the option's number as zero-padded digits, A<stem>
// the option list. LIST_BOX runs as the field's entry condition: it shows
// the current option with a "▼" beside it, opens the list on Alt+Down,
// Ctrl+Down, Space or a click, stores the choice into both variables and
// places a key so that the form moves on (the key that decided, an Enter
// for the opening keys, a Down for the rest); CULT_TECLA gets the key.
#pragma once

#include "values/value.h"

namespace kor::con {

// LIST_BOX(options, row, col, width, enabled, screen type, list top,
// question, lines, element, start, title): false when no option is enabled.
Value LIST_BOX(const Args& a);
// FCT_ACH(mode, current, relative row): the list action.
int FCT_ACH(int mode, int current, int relativeRow);
// ELEM_ACH(list, text): the first option whose trimmed text begins with the
// text's first letter (any case), or 1.
int ELEM_ACH(const Value& list, const Value& text);
Value RETELEM(const Value& list, const Value& code, const Value& element = {}, const Value& trim = {});
bool SETAOPCOES(Value list, const Value& mask, const Value& element = {});
double SETAVALOP(const Value& list, const Value& element = {});
std::string CHECK_BOXLIST(const Value& list);

// The display text of an option: a text, or a row's elements as texts
// joined with "-" (only element `element` when it is from 1).
std::string optionText(const Value& option, int element);

}  // namespace kor::con
