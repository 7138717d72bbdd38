// COPYTOCLIPBOARD and TABLETOCLIPBOARD.
#include "office/clipboard.h"

#include "office/dialog.h"
#include "console/progress.h"
#include "errors/activitylog.h"
#include "expr/expr.h"
#include "office/automation.h"
#include "office/spreadsheet.h"
#include "platform/clipboard.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/order.h"
#include "tables/engine/workarea.h"
#include "values/convert.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

// A failure of the clipboard is said once in an alert and logged.
bool putOnClipboard(const std::string& text) {
  // The returned result carries ok and, on failure, a message.
  plat::ClipboardResult r = plat::setClipboardText(text);
  if (r.ok) return true;
  // The message is logged to ERRO.LOG and then shown in an alert. Callers in this file ignore the
  // false result.
  err::GRAVALOG("ERRO.LOG", Value(r.message));
  ask(Value(r.message));
  return false;
}

// One copied column: its heading and where each record's value comes from.
struct Column {
  std::string heading;
  Value block;  // browser column: its value block; nil: field `field`
  // A 1-based field number of the work area, used only when block is nil.
  int field = 0;
};

// A browser object takes precedence over the work area. Its columns are read through autoGetOr, so
// a missing member gives nil rather than an error.
std::vector<Column> columnsOf(const Value& browser, tables::WorkArea* area) {
  std::vector<Column> cols;
  if (browser.isObject()) {
    long long n = autoGetOr(browser, "ColCount").integer();
    for (long long i = 1; i <= n; ++i) {
      Value c = autoGetOr(browser, "GetColumn", {Value(i)});
      std::string h = autoGetOr(c, "Heading").string();
      // Semicolons in headings become spaces.
      for (char& ch : h)
        if (ch == ';') ch = ' ';
      cols.push_back(Column{h, autoGetOr(c, "Block"), 0});
    }
    return cols;
  }
  if (area)
    for (int i = 1; i <= area->fieldCount(); ++i) cols.push_back(Column{area->field(i)->name, Value(), i});
  return cols;
}

// A column block is evaluated with no arguments; anything that is not a block gives nil.
Value runColumnBlock(const Value& block) {
  if (BlockRep* b = block.blockRep()) {
    Args none;
    return b->fn(none);
  }
  return Value();
}

}  // namespace

// The text is the value's X_TO_C text with every double quote dropped. Byte 141 or CR followed by
// LF becomes one LF, and a lone 141 becomes LF, while a lone CR stays. A cell that held any of
// these is wrapped in quotes, so "a\r\nb" becomes "\"a\nb\"", which splitPasted reads back as one
// cell.
std::string clipboardCell(const Value& v) {
  std::string t = X_TO_C(v).string(), out;
  bool quote = false;
  for (size_t i = 0; i < t.size(); ++i) {
    auto c = static_cast<unsigned char>(t[i]);
    bool pair = i + 1 < t.size() && t[i + 1] == '\n';
    if (c == 141 || c == '\r' || c == '\n') quote = true;
    if ((c == 141 || c == '\r') && pair) {  // a soft or hard line end: one line feed
      out += '\n';
      ++i;
    } else if (c == 141) {
      out += '\n';
    } else if (c != '"') {
      out += static_cast<char>(c);
    }
  }
  return quote ? "\"" + out + "\"" : out;
}

std::string COPYTOCLIPBOARD(const Value& value) {
  // The clipboard is read before it is written, so the result is the previous content, or an empty
  // string when reading failed. A nil value only reads.
  plat::ClipboardResult before = plat::clipboardText();
  if (!value.isNil()) putOnClipboard(X_TO_C(value).string());
  return before.ok ? before.text : std::string();
}

Value TABLETOCLIPBOARD(const Value& browser, bool offerSpreadsheet, const Value& filter) {
  KOR_ROUTINE("TABLETOCLIPBOARD");
  tables::WorkArea* area = tables::area();
  // Returns nil at once when there is neither a work area nor a browser object.
  if (!area && !browser.isObject()) return Value();
  // The box is held in an optional so it can be closed before the final dialogue.
  std::optional<MessageScope> box;
  box.emplace("Processando tabela, aguarde...");
  uint32_t saved = area ? area->recNo() : 0;
  std::vector<Column> cols = columnsOf(browser, area);
  std::string text;
  for (const Column& c : cols) text += c.heading + "\t";
  text += "\r\n";
  uint32_t total = 0;
  // In an ordered area the total is the index's key count. The bar gets at least 1, so a zero
  // total still gives a valid bar.
  if (area) total = area->controlling() ? area->nav().keyCount() : area->recCount();
  Value bar = con::TPROGBAR_INIT(con::TPROGBAR(), Value(static_cast<long long>(std::max<uint32_t>(total, 1))), Value(),
                                 Value(), Value(), Value(), Value::logical(true));
  std::optional<expr::Compiled> condition;
  // The filter is compiled once. A condition that does not compile as valid lets every record
  // through.
  if (filter.isText() && !filter.str().empty()) condition = expr::compile(filter.str());
  long long visited = 0;
  if (area) {
    // visited counts every record scanned, including those the filter drops, and this is the
    // number the final message shows.
    for (area->goTop(); !area->eof(); area->skip(1)) {
      ++visited;
      // When the bar's increment returns false, the scan stops and the text collected so far is
      // still copied.
      if (!con::TPROGBAR_INCREMENTA(bar, Value(1))) break;
      if (condition && condition->valid() && !condition->eval().log()) continue;
      for (size_t i = 0; i < cols.size(); ++i) {
        if (i) text += "\t";
        text += clipboardCell(cols[i].block.isNil() ? area->getField(cols[i].field) : runColumnBlock(cols[i].block));
      }
      text += "\r\n";
    }
    // The record that was current before the scan is restored.
    area->goTo(saved);
  }
  con::TPROGBAR_CLOSE(bar);
  putOnClipboard(text);
  box.reset();
  if (offerSpreadsheet) {
    Value app, book, sheet;
    // The offer to paste is added only when NOVAPLANILHA reports that it created the spreadsheet.
    // Choice 2 is that second button.
    bool created = NOVAPLANILHA(app, book, sheet);
    std::vector<std::string> buttons{"Ok"};
    if (created) buttons.push_back("Colar em um nova planilha Excel");
    int choice = ask(Value(std::string("Os dados foram copiados para a memória;"_cp) +
                                      std::to_string(visited) + " registros"),
                                buttons);
    if (created && choice == 2) {
      // Failures while pasting are logged to ERRO.LOG instead of raised.
      rt::guard(
          [&] {
            // The library's own application shows a workbook by handing
            // its file to the desktop, so the paste comes first there.
            bool own = dispatchOf(app) != nullptr;
            if (!own) autoSet(app, "Visible", Value::logical(true));
            autoGet(sheet, "Paste");
            autoGet(autoGet(sheet, "Range", {Value("A1")}), "Select");
            if (own) autoSet(app, "Visible", Value::logical(true));
          },
          [](rt::ErrorRecord& e) { err::GRAVALOG("ERRO.LOG", Value(e.description)); });
    }
  }
  return Value();
}

void declareClipboardRoutines(rt::RoutineTable& t) {
  t.add("COPYTOCLIPBOARD", [](Args& a) { return Value(COPYTOCLIPBOARD(a[0])); }, rt::kEffects);
  // The routine's second argument is read as a logical value.
  t.add("TABLETOCLIPBOARD", [](Args& a) { return TABLETOCLIPBOARD(a[0], a[1].log(), a[2]); }, rt::kEffects);
}

}  // namespace kor::office
