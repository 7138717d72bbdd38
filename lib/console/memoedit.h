// The memo editor: a text edited in a rectangle of the screen, word
// wrapped, with the console's editing keys.
//
// Keys: the arrows; Home and End (the display line's ends); PgUp and PgDn
// (a window's height); Ctrl+PgUp or Ctrl+Home and Ctrl+PgDn or Ctrl+End
// (the text's start and end); Ctrl+Left and Ctrl+Right (words); characters
// (typed over the text in overwrite mode); Enter (splits the line);
// Backspace and Del (joining lines at their ends); Tab (blanks to the next
// tab stop); Ins (insert or overwrite, the insert setting, with the
// cursor's shape); Ctrl+Y (deletes the hard line the cursor is on); Ctrl+W
// (leaves, saving); Esc or the close request (leaves without saving); a
// left click places the cursor, the wheel moves it by three lines. Key
// bindings run while the editor waits (it waits with waitKey).
//
// Read-only: the same movement, no change; Ctrl+W leaves as Esc does.
//
// Lines longer than the window (a line length wider than it) scroll
// sideways with the cursor.
//
// The key handler, when given, is called with a mode and the editor and
// answers what to do:
//   mode kMemoStart before the first key, kMemoIdle when no key is
//   waiting, kMemoKey for every key that is not a binding, before the
//   editor applies it (lastKey() tells which);
//   answer kMemoDefault (apply the key as usual), kMemoIgnore (drop it),
//   kMemoSave (leave saving), kMemoAbort (leave without saving).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/memoedit_text.h"

namespace kor::con {

enum MemoMode : int { kMemoIdle = 0, kMemoKey = 1, kMemoStart = 3 };
enum MemoAnswer : int { kMemoDefault = 0, kMemoIgnore = 1, kMemoSave = 2, kMemoAbort = 3 };

class MemoEditor;
using MemoHandler = std::function<int(int mode, MemoEditor& ed)>;

struct MemoSpec {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool editable = true;
  int lineLength = 0;  // display line width; 0 = the window's width
  int tabSize = 4;
  MemoHandler handler;
  // Where the cursor starts: hard line (from 1) and byte in it (from 0).
  size_t startLine = 1, startCol = 0;
};

struct MemoResult {
  std::string text;   // the text as left (saved or not)
  bool saved = false;  // left with Ctrl+W (or the handler's kMemoSave)
  bool changed = false;
  int exitKey = 0;     // the key that ended the edit
};

class MemoEditor {
 public:
  MemoEditor(std::string_view text, const MemoSpec& spec);
  // Runs the editor until it is left.
  MemoResult run();

  // --- for handlers and bound actions ----------------------------------------
  const MemoText& content() const { return text_; }
  std::string text() const { return text_.text(); }
  bool changed() const { return changed_; }
  // The cursor: hard line from 1, byte in it from 0.
  size_t line() const { return cur_.line + 1; }
  size_t column() const { return cur_.off; }
  void moveTo(size_t line, size_t column);
  // Applies one key as the editor does (movement or editing).
  void applyKey(int key);
  // Draws what changed.
  void draw();

 private:
  int height() const { return spec_.bottom - spec_.top + 1; }
  int viewWidth() const { return spec_.right - spec_.left + 1; }
  void typeChar(char c);
  void moveRows(long n);
  void moveWord(int dir);
  void scrollToCursor();
  void edited();
  void clickAt(int row, int col);

  MemoSpec spec_;
  MemoText text_;
  MemoPos cur_;
  size_t wantCol_ = 0;  // the column Up and Down keep
  MemoRow top_;         // the display line at the window's top
  size_t leftCol_ = 0;  // sideways scroll
  bool changed_ = false;
};

// Edits a text in a rectangle (see MemoEditor).
MemoResult memoEdit(std::string_view text, const MemoSpec& spec);
// The editor that is running (innermost), nullptr when none: for actions
// bound to keys (a search that moves the cursor).
MemoEditor* runningMemo();
// Forgets the editors being run (the console's reset).
void resetMemoEditors();

}  // namespace kor::con
