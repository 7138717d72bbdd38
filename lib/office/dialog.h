// The office routines' dialogues, through the host's dialogue seam (the
// console's alert and message box in a program, a script in tests).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/ui.h"
#include "values/value.h"

namespace kor::office {

inline int ask(const Value& message, const std::vector<std::string>& buttons = {"Ok"}, int64_t timeoutMs = 0) {
  return err::ui::alert(message.str(), buttons, timeoutMs);
}

// A message box that stays while the scope lives.
class MessageScope {
 public:
  explicit MessageScope(std::string_view text) {
    if (err::ui::ops().openBox) id_ = err::ui::ops().openBox(text);
  }
  ~MessageScope() {
    if (id_ && err::ui::ops().closeBox) err::ui::ops().closeBox(id_);
  }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

 private:
  int id_ = 0;
};

}  // namespace kor::office
