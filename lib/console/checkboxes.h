// Radio buttons (RADIO_BUTTON), check boxes drawn in place (CHECK_BOX) and
// the scrolling check list (CHECK_BOX2).
//
// Labels carry a hot letter after "&"; a label without one gets "&" put in
// front, in the caller's list. CHECK_BOX leaves the states in the option
// list ({label, checked, routine}) and the bit mask in NGRAVA; asked to
// remember, it keeps each state per user and calling routine in the
// widgets' store (console/widgets.h) under the routine's name and the label
// without "&" and blanks, upper case, as ".T." or ".F.".
#pragma once

#include "values/value.h"

namespace kor::con {

// RADIO_BUTTON(row, col, labels, orientation, start, wrap, gap).
Value RADIO_BUTTON(const Args& a);
// CHECK_BOX(row, col, options, orientation, wrap, title, no shadow, remember).
bool CHECK_BOX(const Args& a);
// CHECK_BOX2(options, title, row, col).
bool CHECK_BOX2(const Args& a);

}  // namespace kor::con
