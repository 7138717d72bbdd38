// Fuzzing of the memo editor: any bytes as the text (NUL, lone CR, every
// kind of line end), any width, and keys typed into it on the headless
// backend. Checks that the text read and written back unedited is the same
// bytes, and after every key that the wrap kept up to date equals the wrap
// of each line made afresh and that the cursor stands inside the text.
//
// Input layout: byte 0 the width (1..64), then the text up to the first
// 0xFF byte, then keys: bytes below 32 stand for the keys of the table,
// the others are characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/headless.h"
#include "console/keys.h"
#include "console/memoedit.h"
#include "console/screen.h"
#include "runtime/runtime.h"

using namespace kor;

namespace {

constexpr int kKeys[] = {
    con::key::Enter,    con::key::Up,       con::key::Down,     con::key::Left,      con::key::Right,
    con::key::Home,     con::key::End,      con::key::PgUp,     con::key::PgDn,      con::key::Ins,
    con::key::Del,      con::key::Backspace, con::key::Tab,     con::key::CtrlLeft,  con::key::CtrlRight,
    con::key::CtrlPgUp, con::key::CtrlPgDn, con::key::CtrlHome, con::key::CtrlEnd,   537 /* Ctrl+Y */,
    con::key::WheelForward, con::key::WheelBackward, con::key::LeftDown,
};

// Each line wrapped afresh, alone (a line may end in a CR that, written
// out before an LF, would read back as part of the line end).
bool sameWrap(const con::MemoText& t) {
  for (size_t l = 0; l < t.lineCount(); ++l) {
    con::MemoText fresh(t.line(l), t.width());
    if (fresh.subCount(0) != t.subCount(l)) return false;
    for (size_t k = 0; k < t.subCount(l); ++k)
      if (fresh.subBegin({0, k}) != t.subBegin({l, k})) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool once = [] {
    con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
    return true;
  }();
  (void)once;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  int width = 1 + data[0] % 64;
  in.remove_prefix(1);
  size_t cut = in.find('\xFF');
  std::string_view text = in.substr(0, cut);
  std::string_view keys = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  con::MemoSpec spec;
  spec.top = 2, spec.left = 3, spec.bottom = 8, spec.right = 3 + (width > 40 ? 39 : width - 1);
  spec.lineLength = width;
  con::MemoEditor ed(text, spec);
  if (ed.text() != text) std::abort();
  rt::set(rt::Set::Insert, Value::logical(true));
  for (unsigned char c : keys) {
    int k = c < 32 ? kKeys[c % (sizeof kKeys / sizeof kKeys[0])] : c;
    ed.applyKey(k);
    ed.draw();
    if (!sameWrap(ed.content())) std::abort();
    if (ed.line() < 1 || ed.line() > ed.content().lineCount()) std::abort();
    if (ed.column() > ed.content().line(ed.line() - 1).size()) std::abort();
  }
  return 0;
}
