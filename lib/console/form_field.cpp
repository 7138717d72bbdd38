// The field editor: a form field's buffer, cursor, display and the editing
// keys (overstrike, insert, words, the decimal point).
#include "console/form.h"

#include <algorithm>

#include "console/color.h"
#include "console/form_internal.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

// --- the field --------------------------------------------------------------------

Value Field::varGet() const { return block.isBlock() ? evalBlock(block) : Value(); }

// Evaluates the block with the new value as its one argument; a field with no block ignores the
// write, just as varGet then gives nil.
void Field::varPut(const Value& v) {
  if (block.isBlock()) evalBlock(block, Args{v});
}

// While focused the type comes from `original`, the value at focus, so a block that changes the
// variable's type mid-edit does not change how the buffer is parsed. Text and memo both give 'C',
// and any other value type gives 'U'.
char Field::type() {
  Value v = hasFocus ? original : varGet();
  switch (v.type()) {
    case VType::Text:
    case VType::Memo: return 'C';
    case VType::Number: return 'N';
    case VType::Date: return 'D';
    case VType::Logical: return 'L';
    default: return 'U';
  }
}

bool Field::editableType() { return type() != 'U'; }

// The picture is cached only while focused and of the same type; unfocused, it is rebuilt from the
// variable's current value on every call, so redisplay follows outside changes.
const values::FieldPicture& Field::layout() {
  char t = type();
  if (!layout_ || t != layoutType_ || !hasFocus) {
    layout_.emplace(picture, hasFocus ? original : varGet());
    layoutType_ = t;
  }
  return *layout_;
}

int Field::visibleWidth() {
  const values::FieldPicture& fp = layout();
  // Clamped into 0..width: a scrolling picture shows its window, e.g. @S8 over 22 characters gives
  // 8.
  return std::max(0, std::min(fp.visibleWidth(), fp.width()));
}

// Keeps the cursor inside the window. With 8 visible, a 22-character buffer and pos 10, offset
// becomes 3, putting the cursor on the last column. The clamp then holds offset within 0..14.
void Field::scrollToCursor() {
  int vis = visibleWidth();
  if (vis <= 0) return;
  if (pos < offset_) offset_ = pos;
  if (pos >= offset_ + vis) offset_ = pos - vis + 1;
  offset_ = std::clamp(offset_, 0, std::max(0, static_cast<int>(buffer.size()) - vis));
}

int Field::cursorCol() { return col + (pos - offset_); }

// Focused, the raw buffer window is shown; unfocused, the variable's current value is formatted
// afresh. Padding to the visible width overwrites whatever a longer earlier text left on screen.
void Field::display() {
  std::string text;
  int vis = visibleWidth();
  if (hasFocus) {
    scrollToCursor();
    text = buffer.substr(static_cast<size_t>(offset_), static_cast<size_t>(vis));
  } else {
    text = layout().display(varGet()).substr(0, static_cast<size_t>(vis));
  }
  text.resize(static_cast<size_t>(vis), ' ');
  writeAt(row, col, text, hasFocus ? enhancedAttr : unselectedAttr);
  if (hasFocus) setPos(row, cursorCol());
}

// `entry` keeps the value at focus for undo. layout_ is reset before layout() so the picture is
// built for this value and not a stale cached one. Numbers, like @K pictures, are cleared by their
// first typed key.
void Field::setFocus() {
  original = varGet();
  entry = original;
  hasFocus = true;
  layout_.reset();
  const values::FieldPicture& fp = layout();
  buffer = fp.display(original);
  pos = std::max(0, fp.firstEditable());
  offset_ = 0;
  changed = typeOut = rejected = false;
  exitState = kExitNone;
  clearOnType = fp.spec().clearOnType || fp.type() == 'N';
  display();
}

// Nothing is written to the variable here; assign() does that.
void Field::killFocus() {
  hasFocus = false;
  layout_.reset();
  offset_ = 0;
  display();
}

// Reloads the buffer from the variable and drops any pending edit. The cursor is pulled back
// inside a shorter buffer: pos 8 in a new 6-character buffer becomes 5.
void Field::updateBuffer() {
  if (!hasFocus) return display();
  original = varGet();
  layout_.reset();
  buffer = layout().display(original);
  pos = std::clamp(pos, 0, std::max(0, static_cast<int>(buffer.size()) - 1));
  changed = false;
  display();
}

// The picture parses the buffer with `original` as the template for the result's type.
Value Field::unTransform() { return layout().parse(buffer, original); }

void Field::assign() {
  if (!hasFocus) return;
  varPut(unTransform());
}

// With restore, a variable moved since focus is set back to `entry`. Either way the buffer is
// rebuilt from `entry`.
void Field::undo(bool restore) {
  if (!hasFocus) return;
  bool varMoved = !rt::valuesEqual(varGet(), entry, true);
  if (restore && varMoved) {
    varPut(entry);
    varMoved = false;
  }
  original = entry;
  layout_.reset();
  buffer = layout().display(original);
  pos = std::max(0, layout().firstEditable());
  // The variable was written while the field was edited (before a bound
  // key's action): leaving the field writes the value at the focus back.
  changed = varMoved;
  display();
}

std::string Field::editText() { return hasFocus ? buffer : layout().display(varGet()); }

// Puts the cursor back on the first editable place and re-arms clear-on-type, keeping the buffer
// as it is.
void Field::rearm() {
  if (!hasFocus) return;
  const values::FieldPicture& fp = layout();
  pos = std::max(0, fp.firstEditable());
  clearOnType = fp.spec().clearOnType || fp.type() == 'N';
  typeOut = false;
  display();
}

void Field::clearAll() {
  buffer = layout().blank();
  pos = std::max(0, layout().firstEditable());
  changed = true;
  clearOnType = false;
  display();
}

// Only dates are checked. A buffer with no digit counts as an empty date and passes, while one
// with digits that do not parse to a date is bad.
bool Field::badInput() {
  if (!hasFocus) return false;
  if (layout().type() == 'D') {
    bool typed = std::any_of(buffer.begin(), buffer.end(), [](char c) { return c >= '0' && c <= '9'; });
    return typed && unTransform().dateTime().empty();
  }
  return false;
}

// Out-of-range positions are ignored, so callers may pass -1 or a position past the end.
void Field::put(int p, char c) {
  if (p >= 0 && p < static_cast<int>(buffer.size())) buffer[static_cast<size_t>(p)] = c;
}

namespace {

// What typing `c` at the cursor puts there: a number (or an @K field) is
// cleared by its first key, the cursor moves onto an editable position, and
// the picture decides the character. Nothing when the key is refused or the
// field is typed out (the flags say which).
std::optional<char> typedChar(Field& f, const values::FieldPicture& fp, char c) {
  // Clearing happens only on the first editable place; moving the cursor first (home, left,
  // right…) drops the flag instead.
  if (f.clearOnType && f.pos == fp.firstEditable()) f.buffer = fp.blank();
  f.clearOnType = false;
  if (!fp.editable(f.pos)) {
    // A key typed on a literal goes to the next editable place, and with none left the field is
    // typed out and the key is dropped.
    int n = fp.nextEditable(f.pos);
    if (n < 0) {
      f.typeOut = true;
      return std::nullopt;
    }
    f.pos = n;
  }
  std::optional<char> ok = fp.accept(f.pos, c);
  f.rejected = !ok;
  return ok;
}

// After a character went in: on to the next editable position, or typed out.
void afterTyped(Field& f, const values::FieldPicture& fp) {
  // When typed out, the cursor stays on the position just written.
  f.changed = true;
  int n = fp.nextEditable(f.pos);
  if (n < 0) f.typeOut = true;
  else f.pos = n;
  f.display();
}

}  // namespace

void Field::overstrike(char c) {
  const values::FieldPicture& fp = layout();
  std::optional<char> ok = typedChar(*this, fp, c);
  if (!ok) return;
  put(pos, *ok);
  afterTyped(*this, fp);
}

void Field::insert(char c) {
  const values::FieldPicture& fp = layout();
  if (fp.type() != 'C') return overstrike(c);  // numbers, dates and logicals have fixed places
  std::optional<char> ok = typedChar(*this, fp, c);
  if (!ok) return;
  // Shift the run of editable positions from the cursor one place right;
  // the run ends at the first literal, and its last character is lost.
  int end = pos;
  while (fp.editable(end + 1)) ++end;
  // With editable places 0..4 holding "abcd " and pos 1, typing x gives "axbcd".
  for (int p = end; p > pos; --p) put(p, buffer[static_cast<size_t>(p - 1)]);
  put(pos, *ok);
  afterTyped(*this, fp);
}

// The Insert setting is read on each key, so READINSERT takes effect at once.
void Field::type(char c) {
  if (rt::setting(rt::Set::Insert).log())
    insert(c);
  else
    overstrike(c);
}

// Closes the gap within the run of editable places up to the next literal and blanks the run's
// end: "abcde" with pos 1 becomes "acde ". On a literal nothing happens.
void Field::del() {
  const values::FieldPicture& fp = layout();
  if (!fp.editable(pos)) return;
  clearOnType = false;
  int end = pos;
  while (fp.editable(end + 1)) ++end;
  for (int p = pos; p < end; ++p) put(p, buffer[static_cast<size_t>(p + 1)]);
  put(end, ' ');
  changed = true;
  display();
}

// At the first editable place there is no previous one, so nothing is deleted.
void Field::backspace() {
  const values::FieldPicture& fp = layout();
  int p = fp.prevEditable(pos);
  if (p < 0) return;
  pos = p;
  del();
}

// Blanks every editable place from the cursor to the end of the buffer, across literals, leaving
// the literals as they are.
void Field::delEnd() {
  const values::FieldPicture& fp = layout();
  for (int p = pos; p < static_cast<int>(buffer.size()); ++p)
    if (fp.editable(p)) put(p, ' ');
  clearOnType = false;
  changed = true;
  display();
}

void Field::home() {
  pos = std::max(0, layout().firstEditable());
  clearOnType = false;
  display();
}

// "ab   " puts the cursor on 2; a full "abcde" has no next place after 4, so it goes to the last
// one, 4; an all-blank buffer gives the first editable place.
void Field::end() {
  const values::FieldPicture& fp = layout();
  // After the last character typed, or on the last position when full.
  int last = -1;
  for (int p = 0; p < static_cast<int>(buffer.size()); ++p)
    if (fp.editable(p) && !isBlank(buffer[static_cast<size_t>(p)])) last = p;
  int n = last < 0 ? fp.firstEditable() : fp.nextEditable(last);
  pos = std::max(0, n < 0 ? fp.lastEditable() : n);
  clearOnType = false;
  display();
}

// At the first place the cursor stays, but clear-on-type is still dropped so the next key edits
// rather than blanks.
void Field::left() {
  int p = layout().prevEditable(pos);
  if (p >= 0) pos = p;
  clearOnType = false;
  display();
}

void Field::right() {
  int p = layout().nextEditable(pos);
  if (p >= 0) pos = p;
  clearOnType = false;
  display();
}

// Skips blanks backwards, then goes to the start of that word: in "ab cd" from 4 the cursor goes
// to 3. With only blanks before it, p ends at -1 and the cursor does not move.
void Field::wordLeft() {
  const values::FieldPicture& fp = layout();
  int p = fp.prevEditable(pos);
  while (p >= 0 && isBlank(buffer[static_cast<size_t>(p)])) p = fp.prevEditable(p);
  while (p >= 0 && fp.prevEditable(p) >= 0 && !isBlank(buffer[static_cast<size_t>(fp.prevEditable(p))])) p = fp.prevEditable(p);
  if (p >= 0) pos = p;
  clearOnType = false;
  display();
}

// Skips the rest of this word, then the blanks: in "ab cd" from 0 the cursor goes to 3. Running
// off the end leaves it where it was.
void Field::wordRight() {
  const values::FieldPicture& fp = layout();
  int p = pos;
  while (p >= 0 && !isBlank(buffer[static_cast<size_t>(p)])) p = fp.nextEditable(p);
  while (p >= 0 && isBlank(buffer[static_cast<size_t>(p)])) p = fp.nextEditable(p);
  if (p >= 0) pos = p;
  clearOnType = false;
  display();
}

// Counts the places up to the next word and calls del that many times at the same cursor. In "ab
// cd" from 0 the count is 3, giving "cd   ". At least one character is always deleted.
void Field::delWordRight() {
  const values::FieldPicture& fp = layout();
  // Delete up to the start of the next word.
  int count = 0;
  int p = pos;
  while (p >= 0 && !isBlank(buffer[static_cast<size_t>(p)])) ++count, p = fp.nextEditable(p);
  while (p >= 0 && isBlank(buffer[static_cast<size_t>(p)])) ++count, p = fp.nextEditable(p);
  for (int i = 0; i < std::max(count, 1); ++i) del();
}

// After wordLeft, the editable places between the new cursor and the old one are deleted: "ab cd"
// from 4 moves to 3, counts 1, and gives "ab d ".
void Field::delWordLeft() {
  int before = pos;
  wordLeft();
  int count = 0;
  const values::FieldPicture& fp = layout();
  for (int p = pos; p >= 0 && p < before; p = fp.nextEditable(p)) ++count;
  for (int i = 0; i < count; ++i) del();
}

// Only for numeric pictures that have a point. The buffer is reparsed and redisplayed, so the
// digits typed so far line up with the point, and the cursor goes to the first place after it.
void Field::toDecPos() {
  const values::FieldPicture& fp = layout();
  if (fp.type() != 'N' || fp.pointPos() < 0) return;
  Value v = unTransform();
  buffer = fp.display(v);
  int n = fp.nextEditable(fp.pointPos());
  if (n >= 0) pos = n;
  clearOnType = false;
  changed = true;
  display();
}

}  // namespace kor::con
