// The Win32 console backend: the 25 x 80 screen buffer of a Windows console
// window, CP850 cells drawn as Unicode characters, keys and mouse events
// translated into the console's key codes, Ctrl+Break and the window's close
// button delivered as key 256. While the window closes, the control handler
// holds the system's ending of the process back a few seconds, so that the
// program, reading nothing but close requests, runs its shut-down.
#pragma once

#include <memory>

#include "console/backend.h"

namespace kor::con {

// The backend for the process's console (its standard input and output);
// nullptr when they are no console (files, pipes).
std::unique_ptr<Backend> makeWin32ConsoleBackend();
// The backend for a console's input and output handles the caller opened
// ("CONIN$", "CONOUT$"); nullptr when they are no console.
std::unique_ptr<Backend> makeWin32ConsoleBackend(void* input, void* output);

// What a console control event does (the backend's control handler, and its
// tests): Ctrl+Break (and a Ctrl+C signal) is one close request; closing the
// window, logging off and shutting down make every read the close request
// from then on, as the program's input is gone. False for other events.
bool takeConsoleControl(unsigned type);

// The key code of one Windows key event (for the backend and its tests):
// the virtual-key code, the control-key state bits and the typed character
// (UTF-16). 0 when the event gives no key (a bare Shift, say).
int translateWin32Key(unsigned virtualKey, unsigned controlState, wchar_t ch);

// What the dialogues' beep and flash ask of Windows (for the backend and
// its tests): the simple beep (MessageBeep's 0xFFFFFFFF, the same sound on
// every machine whatever its sound scheme) and one flash of the window's
// caption.
unsigned beepSound();
struct CaptionFlash {
  unsigned flags;
  unsigned count;
};
CaptionFlash captionFlash();

}  // namespace kor::con
