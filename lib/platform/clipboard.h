// The desktop's clipboard as text: reading it and replacing it.
//
// Texts cross this interface in code page 850 and are converted at the edge:
// UTF-16 on Windows (CF_UNICODETEXT), UTF-8 on Linux. Linux has no clipboard
// of its own outside a desktop session: the text goes through wl-copy /
// wl-paste (Wayland), xclip or xsel (X11), started with an argument list.
// The calls go through a replaceable table so tests can make them fail.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kor::plat {

struct ClipboardResult {
  bool ok = false;
  std::string text;     // read: the clipboard's text (code page 850)
  std::string message;  // why it failed, for the user (code page 850)
};

struct ClipboardOps {
  std::function<ClipboardResult()> getText;
  std::function<ClipboardResult(const std::string& text)> setText;
};

ClipboardOps& clipboardOps();
const ClipboardOps& defaultClipboardOps();
inline ClipboardResult clipboardText() { return clipboardOps().getText(); }
inline ClipboardResult setClipboardText(const std::string& text) { return clipboardOps().setText(text); }

// Tests: installs a table and puts the previous one back when it ends.
class ClipboardScope {
 public:
  ClipboardScope() : saved_(clipboardOps()) {}
  ~ClipboardScope() { clipboardOps() = saved_; }
  ClipboardScope(const ClipboardScope&) = delete;
  ClipboardScope& operator=(const ClipboardScope&) = delete;

 private:
  ClipboardOps saved_;
};

}  // namespace kor::plat
