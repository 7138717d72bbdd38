// The support console's start, its menus and the services behind them.
#include "app/korsup/support.h"

#include <algorithm>

#include "app/korsup/clasupd_menu.h"
#include "app/korsup/config_menu.h"
#include "app/korsup/data_menu.h"
#include "app/korsup/report_menu.h"
#include "app/update.h"
#include "console/alert.h"
#include "console/boxes.h"
#include "console/desktopnotes.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/listbox.h"
#include "console/mainscreen.h"
#include "console/screen.h"
#include "os/compress.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/textform.h"

namespace kor::korsup {

namespace {

constexpr std::string_view kTitle = "Korvo - Console de Suporte";

// An item enabled while the program has a routine (one the item's action
// does not name itself).
Value whenRoutine(std::string name) {
  // The block runs each time the menu opens, so the item follows routineExists at that moment. The
  // name is captured by value.
  return makeBlock([name](Args&) { return Value::logical(rt::routineExists(name)); }, "{|| routine}", "KORSUP");
}

// Asks for a value in a one-field box; nil when the user gave up.
Value askText(std::string_view title, std::string_view label, std::string_view picture, size_t width) {
  // The answer lives in the private variable KSRESPOSTA, filled with `width` spaces so the field
  // has that width. Esc gives nil. Any other exit returns the text, even blank, and the screen is
  // restored in both cases.
  std::string under = con::saveScreen();
  con::DESJAN(10, 15, 14, 64, false, title);
  con::writeAt(12, 17, label);
  rt::privateVar("KSRESPOSTA", Value(std::string(width, ' ')));
  Value field = con::fieldForVariable(12, 17 + static_cast<int>(label.size()) + 1, "KSRESPOSTA", picture);
  con::readForm(Value::array({field}));
  int last = con::lastKey();
  Value answer = rt::getVar("KSRESPOSTA");
  con::restoreScreen(under);
  return last == con::key::Esc ? Value() : answer;
}

// A field missing from the table gives "". Dates go through dtoc, and other values are
// right-trimmed.
std::string fieldText(tables::WorkArea& a, std::string_view name) {
  int pos = a.fieldPos(name);
  if (pos == 0) return "";
  Value v = a.getField(pos);
  if (v.isDate()) return dtoc(v.dateTime());
  return std::string(rtrim(v.str()));
}

// The audit records of one code in the browse grid, read-only: RICLA9 in
// the order of its index, scoped to the code (newest last).
void showHistory(const std::string& code) {
  std::string under = con::saveScreen();
  con::DESJAN(3, 0, 22, 79, false, std::string(" Histórico do NCM "_cp) + code + " ");
  // The current area is remembered so it can be selected again after RICLA9 is closed.
  int was = tables::currentArea();
  int n = tables::ABREARQ(Value("RICLA9"), Value("RICLA9"), Value(tables::kReadOnly), {}, {}, Value("KSRICLA9"));
  if (n != 0) {
    tables::DBORDSCOPE(Value(code));
    tables::area(n)->goTop();
    // End of file right after goTop means the scope holds no record for this code.
    if (tables::area(n)->eof()) {
      con::writeAt(5, 2, "Nenhuma alteração registrada para este código."_cp);
      con::MSGOPC(" [Enter]=Continua ");
    } else {
      Value columns = Value::array({Value("DATA"), Value("HORA"), Value("USUARIO"), Value("CAMPO"), Value("ANTES"),
                                    Value("DEPOIS")});
      Value box = Value::array({Value(4), Value(1), Value(21), Value(77)});
      rt::callRoutine("DB_EDIT", {columns, Value(), box});
    }
    tables::closeArea(n);
  }
  if (tables::area(was)) tables::selectArea(was);
  con::restoreScreen(under);
}

void KSHISTORICO() {
  KOR_ROUTINE("KSHISTORICO");
  Value typed = askText(" Histórico de alterações "_cp, "Código NCM:"_cp, "@R 9999.99.99", 8);
  // Esc or a non-text answer stops here. So does a code that ncmCode turns into "".
  if (!typed.isText()) return;
  std::string code = app::ncmCode(typed.str());
  if (code.empty()) return;
  showHistory(code);
}

// Chooses one of `names` in a framed list; "" when none was chosen.
std::string chooseFrom(std::string_view title, const std::vector<std::string>& names) {
  // An empty list returns "" without drawing anything. listChoose counts from 1, and 0 means
  // nothing was chosen.
  if (names.empty()) return "";
  std::string under = con::saveScreen();
  int rows = std::min(static_cast<int>(names.size()), 14);
  con::DESJAN(4, 25, 5 + rows + 1, 54, false, title);
  con::ListSpec list;
  list.top = 5;
  list.left = 27;
  list.bottom = 5 + rows;
  list.right = 52;
  list.items = names;
  int n = con::listChoose(list);
  con::restoreScreen(under);
  return n > 0 ? names[static_cast<size_t>(n - 1)] : std::string();
}

// The names of the product folder's files matching a pattern, sorted.
std::vector<std::string> folderFiles(std::string_view pattern) {
  std::vector<std::string> names;
  for (const plat::DirEntry& e : plat::listDir(plat::currentDir(), pattern)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

// "Tabelas > Navegar e editar tabela...": a table of the product folder,
// one of the index files present (or the natural order), opened shared
// and browsed with cell editing and deletion (each under a record lock).
void KSTABELA() {
  KOR_ROUTINE("KSTABELA");
  std::vector<std::string> tablesHere = folderFiles("*.dbf");
  if (tablesHere.empty()) {
    con::alert("Nenhuma tabela na pasta do produto.");
    return;
  }
  std::string table = chooseFrom(" Tabela ", tablesHere);
  if (table.empty()) return;
  const std::string natural = "(ordem natural)";
  // The natural order is always offered first, followed by the sorted .ntx files.
  std::vector<std::string> orders{natural};
  for (const std::string& f : folderFiles("*.ntx")) orders.push_back(f);
  std::string index = chooseFrom(" Índice "_cp, orders);
  if (index.empty()) return;
  // The last four characters, the extension, are cut to give the index name. "RICLA9.ntx" becomes
  // "RICLA9".
  Value indexes = index == natural ? Value() : Value(index.substr(0, index.size() - 4));
  std::string under = con::saveScreen();
  int n = tables::ABREARQ(Value(table), indexes, Value(tables::kShared));
  // Returning here needs no restore, because nothing has been drawn over the saved screen yet.
  if (n == 0) return;
  con::DESJAN(1, 0, 23, 79, false, " " + table + " ");
  rt::callRoutine("DB_EDIT", {Value(), Value(), Value(), Value::logical(true), Value::logical(true)});
  tables::closeArea(n);
  con::restoreScreen(under);
}

void KSNOTAS() {
  KOR_ROUTINE("KSNOTAS");
  Value key = askText(" Notas da área de trabalho "_cp, "Chave:", "@!", 10);
  // A blank key ends the routine before the text is asked for.
  if (!key.isText() || alltrim(key.str()).empty()) return;
  Value text = askText(" Notas da área de trabalho "_cp, "Texto (vazio apaga):", "@S28", 78);
  if (!text.isText()) return;
  std::string k(alltrim(key.str()));
  // Blank text logs the key alone, and other text is stored trimmed. The main screen is then
  // redrawn with no title or subtitle arguments.
  if (alltrim(text.str()).empty())
    con::DESKTOPLOG(k);
  else
    con::DESKTOPLOG(k, Value(alltrim(text.str())), Value::logical(false));
  con::MENUPRINC({}, {}, Value::logical(false));
}

void declareRoutines(rt::RoutineTable& t) {
  t.add("KSHISTORICO", [](Args&) {
    KSHISTORICO();
    return Value();
  }, rt::kEffects);
  t.add("KSTABELA", [](Args&) {
    KSTABELA();
    return Value();
  }, rt::kEffects);
  t.add("KSNOTAS", [](Args&) {
    KSNOTAS();
    return Value();
  }, rt::kEffects);
  // KSSAIR only raises the leave flag, so the bar stops once this action returns.
  t.add("KSSAIR", [](Args&) {
    leaveMenuBar();
    return Value();
  }, rt::kEffects);
}

}  // namespace

std::vector<std::string> auditHistory(const std::string& code) {
  std::vector<std::string> lines;
  // Unlike showHistory, RICLA9 is opened shared here. The result is empty when the table cannot be
  // opened or the seek finds nothing.
  int n = tables::ABREARQ(Value("RICLA9"), Value("RICLA9"), Value(tables::kShared), {}, {}, Value("KSRICLA9"));
  if (n == 0) return lines;
  tables::WorkArea* a = tables::area(n);
  if (a->seek(Value(code), true, false)) {
    // Records are read while the NCM field starts with the code. For the code "01012100", only NCM
    // values beginning with those 8 characters are listed, and the first other value ends the
    // loop.
    for (; !a->eof() && a->getField(a->fieldPos("NCM")).str().substr(0, code.size()) == code; a->skip(1)) {
      std::string line = fieldText(*a, "DATA") + " " + fieldText(*a, "HORA") + " " + fieldText(*a, "USUARIO") + " " +
                         fieldText(*a, "CAMPO") + ": " + fieldText(*a, "ANTES") + " -> " + fieldText(*a, "DEPOIS");
      lines.push_back(line);
    }
  }
  tables::closeArea(n);
  return lines;
}

std::vector<BarMenu> supportMenus() {
  std::vector<BarMenu> menus;
  // Items built with whenRoutine show disabled when the named routine is missing. Items without
  // that argument are always enabled.
  menus.push_back({"Tabelas", Value::array({menuItem("&Navegar e editar tabela...", "KSTABELA()", whenRoutine("DB_EDIT")),
                                            menuItem("&Relatório de tabela..."_cp, "KSRELATORIO()", whenRoutine("RELGERAL"))})});
  menus.push_back({"Auditoria", Value::array({menuItem("&Histórico de um NCM..."_cp, "KSHISTORICO()")})});
  menus.push_back({"Ferramentas", Value::array({
                                      menuItem("&Valor de campo       Alt+B", "CAMPOVALOR()"),
                                      menuItem("&Estrutura de campo  Ctrl+B", "DBEDTFIELD()"),
                                      menuItem("-", ""),
                                      menuItem("&Notas da área de trabalho "_cp, "KSNOTAS()"),
                                      menuItem("&Impressoras...", "CONFIMP()", whenRoutine("CONFIMP")),
                                  })});
  menus.push_back(clasupdMenu());
  menus.push_back(configMenu());
  menus.push_back(dataMenu());
  menus.push_back({"Sair", Value::array({menuItem("&Encerrar", "KSSAIR()")})});
  return menus;
}

void MAIN() {
  KOR_ROUTINE("MAIN");
  std::string folder = app::confirmFolder(app::configuredFolder());
  // An empty folder, meaning the confirmation was refused, ends the program before any screen is
  // drawn.
  if (folder.empty()) return;
  rt::set(rt::Set::Default, Value(folder));
  plat::changeDir(folder);  // the desktop notes and logs belong to the product folder
  readControlFile();
  con::MENUPRINC(Value(kTitle), Value("Pasta: " + folder), Value::logical(false));
  // Ctrl+B is bound only when DBEDTFIELD exists and the key has no binding yet, so an existing
  // binding is kept.
  if (rt::routineExists("DBEDTFIELD") && !con::hasBinding(con::key::ctrl('B')))
    con::setKey(con::key::ctrl('B'), Value("DBEDTFIELD"));
  std::vector<BarMenu> menus = supportMenus();
  runMenuBar(menus);
}

bool compressRequested(const std::vector<std::string>& args) {
  // The argument is upper-cased before the comparison, so any case matches.
  for (const std::string& a : args)
    if (upper(a) == os::kCompressArgument) return true;
  return false;
}

int compressAndEnd() {
  KOR_ROUTINE("MAIN");
  // An empty result from the compression counts as failure and gives 1.
  return os::compressStandardSet().empty() ? 1 : 0;
}

const rt::Module& module() {
  // Built once on first call. routinesOf joins the routines of every menu file into one module.
  static const rt::Module m{"korsup",
                            rt::routinesOf(declareRoutines, declareConfigRoutines, declareReportMenuRoutines,
                                           declareClasupdMenuRoutines, declareDataRoutines),
                            {}, {}, [] {}};
  return m;
}

}  // namespace kor::korsup
