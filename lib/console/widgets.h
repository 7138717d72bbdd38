// The selection widgets, the screen-state guard and special inputs, the
// file list, the variable list and the field histories: their routines by
// name, their shared helpers and the store they remember choices in.
//
// Choices remembered per user (check-box states, field histories) go to
// the configuration store, which lies above the console: the console
// declares the hook (setWidgetStore) and the start-up connects it to the
// store. Without a connection the values are kept for the run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::con {

// Where the widgets keep what they remember. `file` empty: the store's
// default file; `perUser`: the key gets the user's prefix.
struct WidgetStore {
  // The stored text, or "" when the key is absent.
  std::function<std::string(const std::string& file, const std::string& key, bool perUser)> read;
  // Writes a key (remove: deletes it).
  std::function<void(const std::string& file, const std::string& key, bool perUser, const std::string& value,
                     bool remove)>
      write;
};
void setWidgetStore(WidgetStore store);
bool widgetStoreSet();
std::string widgetStoreRead(const std::string& file, const std::string& key, bool perUser);
void widgetStoreWrite(const std::string& file, const std::string& key, bool perUser, const std::string& value,
                      bool remove = false);

// Helpers the widget files share.
// Writes a program-wide variable (assigns the visible one when it exists).
void setGlobal(std::string_view name, Value v);
// The routine that called the innermost library routine, "(b)" removed.
std::string callingRoutine();
// A label without its hot-letter mark "&", and its hot letter (upper case, 0: none).
std::string labelText(std::string_view label);
unsigned char hotLetter(std::string_view label);
// Puts "&" in front of a label that has none.
std::string withHotMark(std::string_view label);
// Draws a label with its hot letter in another colour; returns its width.
int drawLabel(int row, int col, std::string_view label, uint8_t attr, uint8_t hotAttr);

void declareChoiceRoutines(rt::RoutineTable& t);
void declareCheckRoutines(rt::RoutineTable& t);
void declareScreenStateRoutines(rt::RoutineTable& t);
void declareFileListRoutines(rt::RoutineTable& t);
void declareHistoryRoutines(rt::RoutineTable& t);
void declareFormHelperRoutines(rt::RoutineTable& t);
// All of the above.
void declareWidgetRoutines(rt::RoutineTable& t);

// Forgets what the widgets hold for the run (remembered values without a
// store, search texts, open drop-downs).
void resetWidgets();
void resetChoices();
void resetHistories();

}  // namespace kor::con
