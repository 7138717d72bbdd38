// The configuration editors and key helpers: EDITINI (a whole text file
// viewed or edited on the screen, with FINDSTR's search), INIEDIT (one key
// of a store file), SETKEYS (saving and clearing the key bindings around a
// dialogue), CHKSTD, and the keys LERINI binds to the editors.
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::cfg {

inline constexpr const char* kEditLog = "LOGINI.LOG";

// EDITINI(file, edit = true, line length = 512): the file in a window,
// edited with the memo editor (Ctrl+W saves, Esc leaves), searched with F3
// and Ctrl+F. A read-only file is only viewed (the hint says so). Saving
// writes the text with a final line end through a scratch file renamed over
// the file; when another program changed the file meanwhile the user is
// asked before it is overwritten, and going back keeps the edited text.
// "Arquivo criado" or "Alterado" goes to LOGINI.LOG. true.
bool EDITINI(const std::string& file, bool edit = true, int lineLength = 512);
// FINDSTR(line length, ask): the search of the running EDITINI: asks for a
// term (window "Procura") with `ask`, with no earlier term, or when the last
// one was empty; moves the editor's cursor to the next line holding it.
void FINDSTR(int lineLength = 512, bool ask = false);
// INIEDIT(-, store file, key): edits one key of a store file (absent or
// missing: the control file in CASCINI). true.
bool INIEDIT(const Value& ignored = {}, const Value& file = {}, const Value& key = {});

// SETKEYS(restore, clear = true, all keys = false): the {code, action} of
// every bound key from -50 to 385, those bindings cleared with `clear`
// (except F1 to F12 unless `all`), then each pair of `restore` bound.
Value SETKEYS(const Value& restore = {}, bool clear = true, bool allKeys = false);
// CHKSTD(): the alert "Sistema não está lendo STD.CH".
void CHKSTD();

// LERINI's bindings: Alt+I (EDITINI of the control file, remembered in
// CASCINI) and Alt+F5 (_ZIPMAIL) when free, Alt+E (INIEDIT of CASCINI).
void bindConfigKeys(const std::string& ctrlFile);

// A path cut to `width` characters for a window's title: its end kept
// behind "..." (the file's name is what tells most).
std::string shortPath(const std::string& path, size_t width);

// Forgets FINDSTR's last term and hit (the module's reset).
void resetEditors();

void declareEditorRoutines(rt::RoutineTable& t);

}  // namespace kor::cfg
