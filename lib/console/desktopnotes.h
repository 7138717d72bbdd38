// The desktop notes the main screen shows: a text file named after the
// program with the extension ".DSK" in the current folder, one note per
// line as KEY=text (keys in upper case, lines ended by CR LF).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace kor::con {

// The notes file: `base` trimmed (the program's base name when empty) + ".DSK".
std::string desktopNotesFile(std::string_view base = {});
// DESKTOPLOG: with a text, adds the line KEY=text (after removing the key's
// lines first when `append` is given and false); without one, removes every
// line of the key. Returns the file's new contents; a file left empty or
// blank is deleted.
std::string DESKTOPLOG(std::string_view key, const Value& text = {}, const Value& append = {},
                       std::string_view base = {});
// The notes' lines (of up to 100 characters), in file order.
std::vector<std::string> desktopNoteLines();
// Sets the note for a key, replacing an earlier one. False when the file
// cannot be written.
bool setDesktopNote(std::string_view key, std::string_view text);
// Removes the note for a key (nothing when there is none).
bool removeDesktopNote(std::string_view key);
// The note for a key, "" when there is none.
std::string desktopNote(std::string_view key);

}  // namespace kor::con
