// The Win32 console backend: the screen buffer of a Windows console
// window, its input events and its title.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "console/win32/win32console.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "console/glyphs.h"
#include "console/keys.h"
#include "console/system.h"
#include "values/cp850.h"

namespace kor::con {

namespace {

// A character with no code page 850 byte comes back as 0, which the callers read as no key, so
// typing it produces no event.
int cp850Of(wchar_t ch) {
  int b = cp850FromUnicode(static_cast<char32_t>(ch));
  return b < 0 ? 0 : b;
}

// Keys whose code depends on the modifiers: {plain, Shift, Ctrl, Alt}.
struct Mapped {
  // The codes are chosen in the order Alt, Ctrl, Shift, plain; Shift changes only Tab, and a 0
  // (Alt+Tab) gives no key.
  unsigned vk;
  int plain, shift, ctrl, alt;
};
// Searched front to back by virtual-key code; Ctrl+Esc gives plain Esc.
constexpr Mapped kKeys[] = {
    {VK_UP, key::Up, key::Up, key::CtrlUp, key::AltUp},
    {VK_DOWN, key::Down, key::Down, key::CtrlDown, key::AltDown},
    {VK_LEFT, key::Left, key::Left, key::CtrlLeft, key::AltLeft},
    {VK_RIGHT, key::Right, key::Right, key::CtrlRight, key::AltRight},
    {VK_HOME, key::Home, key::Home, key::CtrlHome, key::AltHome},
    {VK_END, key::End, key::End, key::CtrlEnd, key::AltEnd},
    {VK_PRIOR, key::PgUp, key::PgUp, key::CtrlPgUp, key::AltPgUp},
    {VK_NEXT, key::PgDn, key::PgDn, key::CtrlPgDn, key::AltPgDn},
    {VK_INSERT, key::Ins, key::Ins, key::CtrlIns, key::AltIns},
    {VK_DELETE, key::Del, key::Del, key::CtrlDel, key::AltDel},
    {VK_RETURN, key::Enter, key::Enter, key::CtrlEnter, key::AltEnter},
    {VK_ESCAPE, key::Esc, key::Esc, key::Esc, key::AltEsc},
    {VK_BACK, key::Backspace, key::Backspace, key::CtrlBackspace, key::AltBackspace},
    {VK_TAB, key::Tab, key::ShiftTab, key::CtrlTab, 0},
};

// Console control events arrive on a thread of their own: they only change
// these, and the reading thread takes them.
std::atomic<int> gCloseRequests{0};
// Once set, it stays set until a new backend is constructed, so every later read returns the close
// request.
std::atomic<bool> gConsoleClosing{false};

// How long the handler holds a closing console: the system ends the process
// when the handler returns (and at the latest a few seconds after the
// event), so the program gets this long to run its shut-down.
constexpr DWORD kCloseGraceMillis = 4500;

bool closesTheConsole(unsigned type) {
  return type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
}

}  // namespace

// Returning true tells the system the event is handled, so the default handler does not end the
// process on Ctrl+C or Ctrl+Break; requests add up, so three Ctrl+Breaks before a read give three
// close events.
bool takeConsoleControl(unsigned type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    ++gCloseRequests;
    return true;
  }
  if (closesTheConsole(type)) {
    gConsoleClosing = true;
    return true;
  }
  return false;
}

unsigned beepSound() { return 0xFFFFFFFFu; }

CaptionFlash captionFlash() { return {FLASHW_CAPTION, 1}; }

// Checks run in a fixed order, so Alt beats Ctrl beats Shift; for example, Up with Alt and Ctrl
// held and no character fails the AltGr test and finds the Alt column, giving key::AltUp.
int translateWin32Key(unsigned vk, unsigned state, wchar_t ch) {
  const bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  const bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const bool shift = state & SHIFT_PRESSED;
  // AltGr arrives as Ctrl+Alt with a character: it is that character.
  if (alt && ctrl && ch >= 32) return cp850Of(ch);
  // This is checked before the table so that Ctrl+Break never reaches the character test.
  if (vk == VK_CANCEL) return key::Close;  // Ctrl+Break
  for (const Mapped& m : kKeys)
    if (m.vk == vk) return alt ? m.alt : ctrl ? m.ctrl : shift ? m.shift : m.plain;
  // The number runs from 1 to 12; for example, Shift+F5 gives n = VK_F5 - VK_F1 + 1 = 5 and then
  // key::shiftFn(5).
  if (vk >= VK_F1 && vk <= VK_F12) {
    int n = static_cast<int>(vk - VK_F1) + 1;
    return alt ? key::altFn(n) : ctrl ? key::ctrlFn(n) : shift ? key::shiftFn(n) : key::fn(n);
  }
  // The virtual-key codes of letter and digit keys are their upper-case ASCII codes, so Alt+a
  // passes 'A'; Ctrl+digit is not mapped here and falls through to its character.
  if (alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) return key::alt(static_cast<char>(vk));
  if (ctrl && vk >= 'A' && vk <= 'Z') return key::ctrl(static_cast<char>(vk));
  // Control characters below 32 that no earlier test caught give no key.
  if (ch >= 32) return cp850Of(ch);
  return 0;
}

namespace {

// This runs on the system's thread; FALSE passes the event on to the next handler, and the sleep
// keeps the process alive while the reading thread sees gConsoleClosing and shuts down.
BOOL WINAPI onControl(DWORD type) {
  if (!takeConsoleControl(type)) return FALSE;
  if (closesTheConsole(type)) Sleep(kCloseGraceMillis);
  return TRUE;
}

// The glyph a console cell shows for a code page 850 byte, in UTF-16 (every
// glyph of the code page lies in the basic plane).
wchar_t cellGlyph(uint8_t ch) { return ch == 0 ? L' ' : static_cast<wchar_t>(glyphOf(ch)); }

// Keeps a row-major copy of the screen and the range of rows changed since the last present, and
// queues translated input in pending_ between reads.
class Win32Console : public Backend {
 public:
  // It clears the close flags so that a new backend does not inherit requests from an earlier one;
  // with ENABLE_PROCESSED_INPUT off, Ctrl+C arrives as a key event, and ENABLE_EXTENDED_FLAGS
  // without quick-edit lets mouse clicks reach the program.
  Win32Console(HANDLE out, HANDLE in) : out_(out), in_(in) {
    gCloseRequests = 0;
    gConsoleClosing = false;
    GetConsoleMode(in_, &savedInMode_);
    SetConsoleMode(in_, ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
    GetConsoleCursorInfo(out_, &savedCursor_);
    SetConsoleCtrlHandler(onControl, TRUE);
  }
  // This undoes what the constructor changed: the input mode, the cursor and the control handler.
  ~Win32Console() override {
    SetConsoleMode(in_, savedInMode_);
    SetConsoleCursorInfo(out_, &savedCursor_);
    SetConsoleCtrlHandler(onControl, FALSE);
  }

  // Every cell becomes a space in attribute 0x07, and the whole screen is marked changed so that
  // the next present writes every row.
  void resize(int rows, int cols) override {
    rows_ = rows;
    cols_ = cols;
    buf_.assign(static_cast<size_t>(rows * cols), CHAR_INFO{});
    for (auto& c : buf_) {
      c.Char.UnicodeChar = L' ';
      c.Attributes = 0x07;
    }
    COORD size{static_cast<SHORT>(cols), static_cast<SHORT>(rows)};
    SMALL_RECT win{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    // Shrink the window first when the buffer gets smaller, grow it after.
    SetConsoleWindowInfo(out_, TRUE, &win);
    SetConsoleScreenBufferSize(out_, size);
    SetConsoleWindowInfo(out_, TRUE, &win);
    dirtyTop_ = 0;
    dirtyBottom_ = rows - 1;
  }

  // Rows outside the screen and cells past the right edge are dropped; the changed range only
  // widens, and a dirtyTop_ of -1 means it is empty.
  void writeCells(int row, int col, const Cell* cells, int n) override {
    if (row < 0 || row >= rows_) return;
    for (int i = 0; i < n && col + i < cols_; ++i) {
      CHAR_INFO& ci = buf_[static_cast<size_t>(row * cols_ + col + i)];
      ci.Char.UnicodeChar = cellGlyph(cells[i].ch);
      ci.Attributes = cells[i].attr;
    }
    if (dirtyTop_ < 0 || row < dirtyTop_) dirtyTop_ = row;
    if (row > dirtyBottom_) dirtyBottom_ = row;
  }

  // Only the changed rows are sent, as one full-width rectangle; for example, rows 3 to 5 on 80
  // columns write the area (0,3)-(79,5) from the same place in buf_.
  void present(int row, int col, int shape) override {
    if (dirtyTop_ >= 0 && rows_ > 0) {
      COORD size{static_cast<SHORT>(cols_), static_cast<SHORT>(rows_)};
      COORD from{0, static_cast<SHORT>(dirtyTop_)};
      SMALL_RECT area{0, static_cast<SHORT>(dirtyTop_), static_cast<SHORT>(cols_ - 1), static_cast<SHORT>(dirtyBottom_)};
      WriteConsoleOutputW(out_, buf_.data(), size, from, &area);
    }
    dirtyTop_ = -1;
    dirtyBottom_ = -1;
    CONSOLE_CURSOR_INFO ci;
    ci.bVisible = shape != 0;
    // dwSize is the percentage of the cell that the cursor fills: shape 0 hides it, 2 and 4 give
    // half, 3 gives a full block, and any other shape gives 15.
    ci.dwSize = shape == 2 ? 50 : shape == 3 ? 100 : shape == 4 ? 50 : 15;
    SetConsoleCursorInfo(out_, &ci);
    // A negative row or column leaves the cursor where it was.
    if (row >= 0 && col >= 0) SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)});
  }

  // A negative waitMs waits with no limit; the unsigned tick difference still holds across the
  // tick counter's wrap, and a 250 ms wait runs slices of 100, 100 and 50 ms before it returns
  // nullopt.
  std::optional<InputEvent> readEvent(int64_t waitMs) override {
    DWORD start = GetTickCount();
    for (;;) {
      // A closing console answers every read with the close request; each
      // Ctrl+Break is one.
      if (gConsoleClosing) return InputEvent{key::Close};
      if (gCloseRequests > 0) {
        --gCloseRequests;
        return InputEvent{key::Close};
      }
      if (!pending_.empty()) {
        InputEvent e = pending_.front();
        pending_.pop_front();
        return e;
      }
      DWORD left = INFINITE;
      if (waitMs >= 0) {
        DWORD spent = GetTickCount() - start;
        if (spent >= static_cast<DWORD>(waitMs)) left = 0;
        else left = static_cast<DWORD>(waitMs) - spent;
      }
      // Wake up now and then to see a close request from the control handler.
      DWORD slice = left == INFINITE ? 100 : std::min<DWORD>(left, 100);
      // Up to 32 records are read at once; key-ups give no event, in which case the loop works out
      // the time left again and waits on.
      if (WaitForSingleObject(in_, slice) == WAIT_OBJECT_0) {
        INPUT_RECORD rec[32];
        DWORD got = 0;
        if (ReadConsoleInputW(in_, rec, 32, &got))
          for (DWORD i = 0; i < got; ++i) take(rec[i]);
      } else if (left != INFINITE && left <= slice) {
        if (!pending_.empty()) continue;
        return std::nullopt;
      }
    }
  }

  bool inputGone() const override { return gConsoleClosing; }

  // Both queues are emptied: keys the console still holds and events already translated.
  void discardTypeahead() override {
    FlushConsoleInputBuffer(in_);
    pending_.clear();
  }

  // Set by a buffer-size event and cleared by this read, so a burst of resizes is reported once.
  bool needsRepaint() override { return std::exchange(repaint_, false); }

  // Bytes below 0x80 pass through unchanged, and the upper half is looked up in kCp850ToUnicode at
  // c - 0x80.
  void setTitle(std::string_view cp850) override {
    std::wstring w;
    for (unsigned char c : cp850) w += c < 0x80 ? static_cast<wchar_t>(c) : static_cast<wchar_t>(kCp850ToUnicode[c - 0x80]);
    SetConsoleTitleW(w.c_str());
  }
  void beep() override { MessageBeep(beepSound()); }
  // Beep accepts only 37 to 32767 Hz, so other pitches are skipped silently; the duration is
  // truncated to whole milliseconds.
  void tone(double hz, double seconds) override {
    if (hz >= 37 && hz <= 32767) Beep(static_cast<DWORD>(hz), static_cast<DWORD>(seconds * 1000));
  }
  void flash() override {
    FLASHWINFO fi{};
    fi.cbSize = sizeof fi;
    fi.hwnd = GetConsoleWindow();
    CaptionFlash f = captionFlash();
    fi.dwFlags = f.flags;
    fi.uCount = f.count;
    if (fi.hwnd) FlashWindowEx(&fi);
  }
  // The bits are 1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt (the high bit means held), then 16
  // Scroll Lock, 32 Num Lock, 64 Caps Lock and 128 Insert (the low bit means toggled on); left
  // Shift with Caps Lock on gives 66.
  int shiftState() override {
    int s = 0;
    if (GetKeyState(VK_RSHIFT) & 0x8000) s |= 1;
    if (GetKeyState(VK_LSHIFT) & 0x8000) s |= 2;
    if (GetKeyState(VK_CONTROL) & 0x8000) s |= 4;
    if (GetKeyState(VK_MENU) & 0x8000) s |= 8;
    if (GetKeyState(VK_SCROLL) & 1) s |= 16;
    if (GetKeyState(VK_NUMLOCK) & 1) s |= 32;
    if (GetKeyState(VK_CAPITAL) & 1) s |= 64;
    if (GetKeyState(VK_INSERT) & 1) s |= 128;
    return s;
  }

 private:
  // A key event is queued once per repeat and at least once; a mouse press or release is found by
  // comparing with the previous buttons, checking left, then right, then middle, so a record
  // reports one change.
  void take(const INPUT_RECORD& r) {
    if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) {
      int k = translateWin32Key(r.Event.KeyEvent.wVirtualKeyCode, r.Event.KeyEvent.dwControlKeyState,
                                r.Event.KeyEvent.uChar.UnicodeChar);
      for (WORD n = 0; k != 0 && n < std::max<WORD>(1, r.Event.KeyEvent.wRepeatCount); ++n) pending_.push_back(InputEvent{k});
    } else if (r.EventType == MOUSE_EVENT) {
      const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
      int row = m.dwMousePosition.Y, col = m.dwMousePosition.X;
      DWORD now = m.dwButtonState;
      int code = 0;
      if (m.dwEventFlags & MOUSE_WHEELED) {
        // The signed high word of the button state gives the wheel direction, and a positive value
        // means forward.
        code = static_cast<SHORT>(HIWORD(m.dwButtonState)) > 0 ? key::WheelForward : key::WheelBackward;
      } else if (m.dwEventFlags & DOUBLE_CLICK) {
        code = (now & FROM_LEFT_1ST_BUTTON_PRESSED) ? key::LeftDouble : key::RightDouble;
      } else if (m.dwEventFlags & MOUSE_MOVED) {
        code = key::MouseMove;
      } else {
        // For example, buttons_ = 1 (left held) and now = 3 give changed = 2, so the event is
        // RightDown.
        DWORD changed = now ^ buttons_;
        if (changed & FROM_LEFT_1ST_BUTTON_PRESSED) code = (now & FROM_LEFT_1ST_BUTTON_PRESSED) ? key::LeftDown : key::LeftUp;
        else if (changed & RIGHTMOST_BUTTON_PRESSED) code = (now & RIGHTMOST_BUTTON_PRESSED) ? key::RightDown : key::RightUp;
        else if (changed & FROM_LEFT_2ND_BUTTON_PRESSED) code = (now & FROM_LEFT_2ND_BUTTON_PRESSED) ? key::MiddleDown : key::MiddleUp;
      }
      // This is updated for every mouse record, moves included, so the next press or release is
      // compared with the latest state.
      buttons_ = now;
      if (code) pending_.push_back(InputEvent{code, row, col});
    } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      repaint_ = true;
    }
  }

  HANDLE out_, in_;
  DWORD savedInMode_ = 0;
  CONSOLE_CURSOR_INFO savedCursor_{};
  int rows_ = 0, cols_ = 0;
  std::vector<CHAR_INFO> buf_;
  // Both are -1 when no row has changed since the last present.
  int dirtyTop_ = -1, dirtyBottom_ = -1;
  std::deque<InputEvent> pending_;
  DWORD buttons_ = 0;
  bool repaint_ = false;
};

}  // namespace

// GetConsoleMode fails for handles that are not a console, so both are checked before the
// constructor changes any console mode.
std::unique_ptr<Backend> makeWin32ConsoleBackend(void* input, void* output) {
  HANDLE in = static_cast<HANDLE>(input), out = static_cast<HANDLE>(output);
  DWORD mode;
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode) ||
      !GetConsoleMode(out, &mode))
    return nullptr;
  return std::make_unique<Win32Console>(out, in);
}

std::unique_ptr<Backend> makeWin32ConsoleBackend() {
  return makeWin32ConsoleBackend(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
}

std::unique_ptr<Backend> openSystemConsole() { return makeWin32ConsoleBackend(); }

}  // namespace kor::con
