// "Tabelas > Relatório de tabela...": a table of the product folder chosen
// in a list, opened shared and printed by RELGERAL, one column per field
// (as many as fit in 132 columns), on the printer definition loaded by
// LERIMP when the program has it.
#include "app/korsup/report_menu.h"

#include <algorithm>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "printing/relgeral.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/tables.h"
#include "values/textform.h"

namespace kor::korsup {

namespace {

// The page width used when the fields need more than 80 columns.
constexpr int kWide = 132;

Value listOf(std::vector<Value> v) { return Value::array(std::move(v)); }

// Returns "" when the folder has no .dbf files or the user closes the list. listChoose counts from
// 1.
std::string chooseTable() {
  std::vector<std::string> names;
  for (const plat::DirEntry& e : plat::listDir(plat::currentDir(), "*.dbf")) names.push_back(e.name);
  if (names.empty()) {
    con::alert("Nenhuma tabela na pasta do produto.");
    return {};
  }
  std::sort(names.begin(), names.end());
  std::string under = con::saveScreen();
  // The list shows at most 14 rows, and the frame grows with the number of names.
  int rows = std::min(static_cast<int>(names.size()), 14);
  con::DESJAN(4, 25, 5 + rows + 1, 54, false, " Relatório "_cp);
  con::ListSpec list;
  list.top = 5, list.left = 27, list.bottom = 5 + rows, list.right = 52;
  list.items = names;
  int n = con::listChoose(list);
  con::restoreScreen(under);
  return n > 0 ? names[static_cast<size_t>(n - 1)] : std::string();
}

}  // namespace

int reportColumns(Value& heading, Value& detail) {
  std::vector<Value> heads, items;
  tables::WorkArea* a = tables::area();
  int col = 0, total = 0;
  // The first pass sums every field's length, counted as at least 10, plus one space. Memo fields
  // are included. Three fields of length 30 give 93, which is more than 80, so the page is 132
  // wide. With no area, the total is 0, the width is 80 and both lists come back empty.
  for (int i = 1; a && i <= a->fieldCount(); ++i) total += std::max<int>(a->field(i)->len, 10) + 1;
  int width = total > 80 ? kWide : 80;
  for (int i = 1; a && i <= a->fieldCount(); ++i) {
    const auto* f = a->field(i);
    if (f->type == 'M') continue;
    int w = std::max<int>(f->len, static_cast<int>(f->name.size()));
    // A column takes the larger of the field length and the name length, plus a gap. Memo fields
    // are skipped. The first field that does not fit ends the layout, so later and narrower fields
    // are dropped as well.
    if (col + w > width) break;
    heads.push_back(listOf({Value(f->name), Value(col), Value(0), Value(1)}));
    items.push_back(listOf({Value(f->name), Value(col), Value(0), Value(1)}));
    col += w + 1;
  }
  // Only the last heading item and the last detail item get 1 as their third element.
  if (!heads.empty()) heads.back().items()[2] = Value(1), items.back().items()[2] = Value(1);
  heading = listOf(std::move(heads));
  detail = listOf(std::move(items));
  return width;
}

void KSRELATORIO() {
  KOR_ROUTINE("KSRELATORIO");
  std::string table = chooseTable();
  if (table.empty()) return;
  int n = tables::ABREARQ(Value(table), Value(), Value(tables::kShared));
  // ABREARQ gives 0 when the table could not be opened; otherwise it gives the area, which is
  // closed after printing.
  if (n == 0) return;
  printing::prepareReportPrinter();
  Value heading, detail;
  int width = reportColumns(heading, detail);
  tables::area()->goTop();
  std::string title = "Tabela " + upper(table);
  rt::callRoutine("RELGERAL", {listOf({}), listOf({Value(".T.")}), listOf({Value(title), Value(60), Value(width)}),
                               heading, detail});
  tables::closeArea(n);
}

void declareReportMenuRoutines(rt::RoutineTable& t) {
  t.add("KSRELATORIO", [](Args&) {
    KSRELATORIO();
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::korsup
