// The support console's menu bar: titles on the main screen's menu-bar row,
// each opening a vertical menu below it. Left and Right move between the
// titles (also from inside an open menu), Enter, Down or a title's first
// letter open one, a click on a title opens it; the chosen item's action
// text is evaluated as an expression. Esc on the bar asks to leave.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "values/value.h"

namespace kor::korsup {

struct BarMenu {
  std::string title;  // CP850
  Value items;        // MENUGERAL items: {caption, enabled, hot position, action}
};

// One item of a bar menu: its caption (CP850, "&" before the hot letter),
// the expression run when it is chosen, and whether it is enabled (a
// logical, or a block asked each time the menu opens).
inline Value menuItem(std::string_view caption, std::string_view action, Value enabled = Value::logical(true)) {
  return Value::array({Value(caption), std::move(enabled), Value(), Value(action)});
}

// Runs the bar until the user leaves; returns when Esc was confirmed or an
// action set the leave flag (leaveMenuBar()).
void runMenuBar(std::vector<BarMenu>& menus);
// Ends the running bar after the current action.
void leaveMenuBar();
// The column of each title on the bar.
std::vector<int> titleColumns(const std::vector<BarMenu>& menus);

}  // namespace kor::korsup
