// The widgets' store connection, their shared helpers, and the list of
// their routines for the console's module table.
#include "console/widgets.h"

#include <map>

#include "console/screen.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

namespace {

// This is a function-local static built on first use, shared by every function here.
WidgetStore& store() {
  static WidgetStore s;
  return s;
}

// Without a store: the values of this run, by file, user flag and key.
std::map<std::string, std::string>& runValues() {
  static std::map<std::string, std::string> m;
  return m;
}

// The file and key are upper-cased, so "cfg"/"x" and "CFG"/"X" share one entry. With perUser set,
// the result is "CFG|U|X".
std::string runKey(const std::string& file, const std::string& key, bool perUser) {
  return upper(file) + (perUser ? "|U|" : "|-|") + upper(key);
}

}  // namespace

void setWidgetStore(WidgetStore s) { store() = std::move(s); }
// This needs both hooks. The reads and writes test each hook alone, so a store with only read
// still falls back to the run values for writes.
bool widgetStoreSet() { return bool(store().read) && bool(store().write); }

std::string widgetStoreRead(const std::string& file, const std::string& key, bool perUser) {
  if (store().read) return store().read(file, key, perUser);
  auto it = runValues().find(runKey(file, key, perUser));
  return it == runValues().end() ? std::string() : it->second;
}

void widgetStoreWrite(const std::string& file, const std::string& key, bool perUser, const std::string& value,
                      bool remove) {
  if (store().write) return store().write(file, key, perUser, value, remove);
  // Without remove, operator[] inserts the key or overwrites it.
  if (remove)
    runValues().erase(runKey(file, key, perUser));
  else
    runValues()[runKey(file, key, perUser)] = value;
}

void setGlobal(std::string_view name, Value v) {
  if (rt::varExists(name))
    rt::assignVar(name, std::move(v));
  else
    rt::publicVar(name, std::move(v));
}

std::string callingRoutine() {
  // The rfind at position 0 tests for a prefix, so "(b)MAIN" becomes "MAIN".
  std::string name = rt::routineAt(1);
  if (name.rfind("(b)", 0) == 0) name.erase(0, 3);
  return name;
}

std::string labelText(std::string_view label) {
  std::string out;
  // Every '&' is dropped, not only the first.
  for (char c : label)
    if (c != '&') out += c;
  return out;
}

unsigned char hotLetter(std::string_view label) {
  size_t p = label.find('&');
  // Only the first '&' counts, and a trailing '&' means no hot letter. "&Save" gives 'S'.
  if (p == std::string_view::npos || p + 1 >= label.size()) return 0;
  return upperByte(static_cast<unsigned char>(label[p + 1]));
}

std::string withHotMark(std::string_view label) {
  if (label.find('&') != std::string_view::npos) return std::string(label);
  return "&" + std::string(label);
}

int drawLabel(int row, int col, std::string_view label, uint8_t attr, uint8_t hotAttr) {
  std::string shown = labelText(label);
  writeAt(row, col, shown, attr);
  size_t p = label.find('&');
  // The hot letter's column equals p, because only '&' characters are removed and p is the first
  // one. For "Sa&ve" at column 10, "Save" is drawn and 'v' is redrawn at column 12.
  if (p != std::string_view::npos && p + 1 < label.size()) writeAt(row, col + static_cast<int>(p), label.substr(p + 1, 1), hotAttr);
  return static_cast<int>(shown.size());
}

void declareWidgetRoutines(rt::RoutineTable& t) {
  declareChoiceRoutines(t);
  declareCheckRoutines(t);
  declareScreenStateRoutines(t);
  declareFileListRoutines(t);
  declareHistoryRoutines(t);
  declareFormHelperRoutines(t);
}

// Run values are cleared even when a store is connected, since the store keeps its own.
void resetWidgets() {
  runValues().clear();
  resetChoices();
  resetHistories();
}

}  // namespace kor::con
