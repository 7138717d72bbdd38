#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/win32/win32console.h"
#include "testing/child.h"
#include "values/cp850.h"

namespace kor::con {
namespace {

TEST(Win32Signals, SimpleBeepAndOneCaptionFlash) {
  EXPECT_EQ(beepSound(), 0xFFFFFFFFu);
  CaptionFlash f = captionFlash();
  EXPECT_EQ(f.flags, static_cast<unsigned>(FLASHW_CAPTION));
  EXPECT_EQ(f.count, 1u);
}

TEST(Win32Keys, EventsBecomeTheClassicCodes) {
  struct Case {
    unsigned vk, state;
    wchar_t ch;
    int code;
  } cases[] = {
      {VK_RETURN, 0, L'\r', 13},
      {VK_ESCAPE, 0, 27, 27},
      {VK_UP, 0, 0, 5},
      {VK_DOWN, 0, 0, 24},
      {VK_DOWN, LEFT_ALT_PRESSED, 0, 416},
      {VK_F1, 0, 0, 28},
      {VK_F2, 0, 0, -1},
      {VK_F10, 0, 0, -9},
      {VK_F1, LEFT_ALT_PRESSED, 0, -30},
      {'S', LEFT_ALT_PRESSED, L's', 287},
      {'Q', RIGHT_ALT_PRESSED, L'q', 272},
      {'C', LEFT_CTRL_PRESSED, 3, 515},
      {'W', RIGHT_CTRL_PRESSED, 23, 535},
      {VK_TAB, SHIFT_PRESSED, L'\t', 271},
      {VK_TAB, 0, L'\t', 9},
      {'A', 0, L'a', 'a'},
      {'A', SHIFT_PRESSED, L'A', 'A'},
      {0xDE, 0, L'\u00e7', 0x87},   // ç
      {'E', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED, L'\u20ac', 0},  // € is not in CP850
      {'Q', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED, L'/', '/'},     // AltGr gives the character
      {VK_CANCEL, LEFT_CTRL_PRESSED, 0, 256},
      {VK_SHIFT, SHIFT_PRESSED, 0, 0},
  };
  for (auto& c : cases) EXPECT_EQ(translateWin32Key(c.vk, c.state, c.ch), c.code) << c.vk;
}


// The backend on a console of its own: the test opens the console's input
// and output ("CONIN$", "CONOUT$"), so its own output may go to a file. A
// process without a console skips these; scripts/test-windows.sh runs this
// program under Wine in a terminal, where Wine gives it one.
class Win32Console : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    out_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
    backend_ = makeWin32ConsoleBackend(in_, out_);
    if (!backend_) GTEST_SKIP() << "the process has no console (run it in a console window or a terminal)";
    backend_->resize(25, 80);
    FlushConsoleInputBuffer(in_);
  }
  void TearDown() override {
    backend_.reset();
    if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
    if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
  }
  void put(const INPUT_RECORD& r) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, &r, 1, &written));
  }
  // A key pressed and released.
  void typeKey(WORD vk, DWORD state, wchar_t ch, WORD repeat = 1) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.dwControlKeyState = state;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    put(r);
    r.Event.KeyEvent.bKeyDown = FALSE;
    put(r);
  }
  void mouseEvent(DWORD buttons, DWORD flags, SHORT row, SHORT col) {
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwMousePosition = COORD{col, row};
    r.Event.MouseEvent.dwButtonState = buttons;
    r.Event.MouseEvent.dwEventFlags = flags;
    put(r);
  }
  // The characters and attributes of n cells of the console's buffer.
  std::wstring cells(SHORT row, SHORT col, SHORT n, std::vector<WORD>* attrs = nullptr) {
    std::vector<CHAR_INFO> buf(static_cast<size_t>(n));
    SMALL_RECT area{col, row, static_cast<SHORT>(col + n - 1), row};
    EXPECT_TRUE(ReadConsoleOutputW(out_, buf.data(), COORD{n, 1}, COORD{0, 0}, &area));
    std::wstring text;
    for (auto& c : buf) {
      text += c.Char.UnicodeChar;
      if (attrs) attrs->push_back(c.Attributes);
    }
    return text;
  }
  int next(int64_t waitMs = 1000) {
    auto e = backend_->readEvent(waitMs);
    return e ? e->key : -999;
  }

  HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<Backend> backend_;
};

TEST_F(Win32Console, CellsShowTheCodePageGlyphsInTheirColours) {
  // A letter, a frame corner, an accented letter, the bullet of byte 7 and
  // the empty byte, each in its colour.
  const Cell row[] = {{'A', 0x1E}, {0xC9, 0x70}, {0x87, 0x4F}, {7, 0x07}, {0, 0x2A}};
  backend_->writeCells(2, 3, row, 5);
  backend_->present(2, 5, 1);
  std::vector<WORD> attrs;
  EXPECT_EQ(cells(2, 3, 5, &attrs), L"A\u2554\u00e7\u2022 ");
  EXPECT_EQ(attrs, (std::vector<WORD>{0x1E, 0x70, 0x4F, 0x07, 0x2A}));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out_, &info));
  EXPECT_EQ(info.dwCursorPosition.X, 5);
  EXPECT_EQ(info.dwCursorPosition.Y, 2);
  // Cursor shapes: 0 hidden, 1 normal (a line), 3 the full block.
  CONSOLE_CURSOR_INFO cursor{};
  ASSERT_TRUE(GetConsoleCursorInfo(out_, &cursor));
  EXPECT_TRUE(cursor.bVisible);
  EXPECT_EQ(cursor.dwSize, 15u);
  backend_->present(2, 5, 3);
  ASSERT_TRUE(GetConsoleCursorInfo(out_, &cursor));
  EXPECT_EQ(cursor.dwSize, 100u);
  backend_->present(2, 5, 0);
  ASSERT_TRUE(GetConsoleCursorInfo(out_, &cursor));
  EXPECT_FALSE(cursor.bVisible);
}

TEST_F(Win32Console, KeysAndMouseArriveAsTheClassicCodes) {
  typeKey(VK_F1, 0, 0);
  typeKey('S', LEFT_ALT_PRESSED, L's');
  typeKey(0xDE, 0, L'\u00e7');  // ç
  typeKey('C', LEFT_CTRL_PRESSED, 3);
  typeKey(VK_SHIFT, SHIFT_PRESSED, 0);  // a bare Shift gives nothing
  typeKey('X', 0, L'x', 3);             // held: three times
  mouseEvent(FROM_LEFT_1ST_BUTTON_PRESSED, 0, 10, 20);
  mouseEvent(0, 0, 10, 20);
  mouseEvent(static_cast<DWORD>(120) << 16, MOUSE_WHEELED, 4, 4);
  EXPECT_EQ(next(), key::F1);
  EXPECT_EQ(next(), key::alt('S'));
  EXPECT_EQ(next(), 0x87);
  EXPECT_EQ(next(), key::ctrl('C'));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(next(), 'x') << i;
  auto press = backend_->readEvent(1000);
  ASSERT_TRUE(press);
  EXPECT_EQ(press->key, key::LeftDown);
  EXPECT_EQ(press->row, 10);
  EXPECT_EQ(press->col, 20);
  EXPECT_EQ(next(), key::LeftUp);
  EXPECT_EQ(next(), key::WheelForward);
  EXPECT_EQ(next(0), -999);  // nothing else
  // Typed but not read: dropped.
  typeKey('A', 0, L'a');
  backend_->discardTypeahead();
  EXPECT_EQ(next(50), -999);
}

TEST_F(Win32Console, ControlEventsAreTheCloseRequest) {
  // Ctrl+Break: one close request.
  EXPECT_TRUE(takeConsoleControl(CTRL_BREAK_EVENT));
  EXPECT_EQ(next(0), key::Close);
  EXPECT_EQ(next(0), -999);
  EXPECT_FALSE(backend_->inputGone());
  // The same through the system: the console's control handler.
  bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
  int got = sent ? next(3000) : -999;
  if (got == -999 && !kor::testing::layer().empty())
    kor::testing::noteLayerLimit(std::string("Ctrl+Break sent to its console ") +
                                 (sent ? "did not reach the process's control handler" : "was refused"));
  else
    EXPECT_EQ(got, key::Close);
  EXPECT_FALSE(takeConsoleControl(12345));
  // The window closing: every read is the close request from then on.
  EXPECT_TRUE(takeConsoleControl(CTRL_CLOSE_EVENT));
  EXPECT_TRUE(backend_->inputGone());
  EXPECT_EQ(next(0), key::Close);
  EXPECT_EQ(next(-1), key::Close);
}

TEST_F(Win32Console, TitleIsTheTextInUnicode) {
  backend_->setTitle("Atualiza\x87\xC6o");  // "Atualização" in code page 850
  wchar_t title[64] = {};
  ASSERT_GT(GetConsoleTitleW(title, 64), 0u);
  EXPECT_EQ(std::wstring(title), L"Atualiza\u00e7\u00e3o");
}

}  // namespace
}  // namespace kor::con
