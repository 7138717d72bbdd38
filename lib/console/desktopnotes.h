// The desktop notes the main screen shows: a text file named after the
// program with the extension ".DSK" in the current folder, one note per
// line as KEY=text (keys in upper case, lines ended by CR LF).
#pragma once

#include <string>
#include <string_view>

namespace kor::con {

// The notes file: the program's base name + ".DSK".
std::string desktopNotesFile();
// Sets the note for a key, replacing an earlier one. False when the file
// cannot be written.
bool setDesktopNote(std::string_view key, std::string_view text);
// Removes the note for a key (nothing when there is none).
bool removeDesktopNote(std::string_view key);
// The note for a key, "" when there is none.
std::string desktopNote(std::string_view key);

}  // namespace kor::con
