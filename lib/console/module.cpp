// The console's module table, and what the console draws for the value
// library: its console lines, its text at a position and its progress bar
// over a saved screen.
#include <cstdint>
#include <string>

#include "console/boxes.h"
#include "console/browse.h"
#include "console/form.h"
#include "console/listbox.h"
#include "console/memoedit.h"
#include "console/menu.h"
#include "console/progress.h"
#include "console/routines.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "values/hooks.h"

namespace kor::con {

namespace {

// The bar a long conversion shows and the screen under it.
struct ConversionBar {
  std::string under;
  Value bar;
  int64_t shown = 0;  // the count the bar stands at
  bool open = false;
};
ConversionBar& conversionBar() {
  static ConversionBar b;
  return b;
}

void conversionProgress(int64_t done, int64_t total) {
  ConversionBar& c = conversionBar();
  if (done == 0 && !c.open) {
    c.under = saveScreen();
    c.bar = TPROGBAR_INIT(TPROGBAR(), Value::number(static_cast<double>(total)));
    c.open = true;
    TPROGBAR_SHOW(c.bar);  // at 0 %, so even a short conversion shows its bar
  }
  if (!c.open) return;
  if (done >= total) {
    TPROGBAR_CLOSE(c.bar);
    restoreScreen(c.under);
    c = ConversionBar{};
    return;
  }
  if (done <= c.shown) return;
  TPROGBAR_INCREMENTA(c.bar, Value::number(static_cast<double>(done - c.shown)));
  c.shown = done;
}

void resetState() {
  conversionBar() = ConversionBar{};
  resetLists();
  resetWidgets();
  resetBrowses();
  resetMemoEditors();
  resetMenus();
  resetForms();
  resetBoxes();
  resetConsole();
}

}  // namespace

void connectValueHooks() {
  values::ConsoleHooks& h = values::consoleHooks();
  h.writeLine = [](std::string_view line) {
    outLine(line);
    refresh();
  };
  h.writeAt = [](int r, int c, std::string_view text) {
    writeAt(r, c, text);
    refresh();
  };
  h.progress = conversionProgress;
}

const rt::Module& module() {
  static const rt::Module m{
      "console",
      rt::routinesOf(declareRoutines),
      {{"tableProbe", tableProbeSet}, {"answerMemory", answerMemorySet}, {"widgetStore", widgetStoreSet}},
      {
          {"values.writeLine", connectValueHooks},
          {"values.writeAt", connectValueHooks},
          {"values.progress", connectValueHooks},
      },
      resetState,
  };
  return m;
}

}  // namespace kor::con
