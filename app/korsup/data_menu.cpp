// The support console's "Dados" menu and the actions behind its items.
// Files are chosen with the library's pickers: the open-file list (the
// shell's dialogue where the system has one) for a table or a file to
// read, the Save As form for a file to write.
#include "app/korsup/data_menu.h"

#include <string>
#include <vector>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "office/clipboard.h"
#include "office/filedialog.h"
#include "office/spreadsheet.h"
#include "os/compress.h"
#include "os/picker.h"
#include "os/web.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/convert.h"
#include "values/textform.h"

namespace kor::korsup {

namespace {

const plat::FileFilter kTables{"Tabelas", "*.dbf"};
const plat::FileFilter kCsv{"Texto delimitado", "*.csv"};
const plat::FileFilter kSheets{"Planilhas", "*.xlsx"};

// One file to read, chosen in the product folder; "" when none was. The
// shell's dialogue is used where Save As uses it.
std::string openFile(const plat::FileFilter& type, const std::string& title) {
  std::vector<plat::FileFilter> types{type, {"Todos os arquivos", "*.*"}};
  std::string folder = plat::currentDir();
  if (os::systemDialogsUsed())
    if (auto shell = plat::shellOpenFiles(types, folder, "", title, type.pattern.substr(1)))
      return shell->empty() ? std::string() : shell->front();
  return office::pickFileOnConsole(types, folder, title);
}

// The table's name without folder and extension: the default name of the
// file written from it.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Opens a table shared and read-only in a new area; 0 when it could not be.
int openForReading(const std::string& table) {
  return tables::ABREARQ(Value(table), Value(), Value(tables::kReadOnly), {}, {}, Value("KSDADOS"));
}

// "Exportar tabela para CSV": the table's records with a header line, ";"
// between fields.
void KSCSVEXP() {
  KOR_ROUTINE("KSCSVEXP");
  std::string table = openFile(kTables, "Tabela a exportar");
  if (table.empty()) return;
  std::string out = os::SAVEAS({kCsv}, baseName(table) + ".csv");
  if (out.empty()) return;
  tables::_DBFCSV(Value(table), Value(out), Value(";"));
  if (plat::fileExists(out)) con::alert("Tabela exportada para;" + out);
}

// Copies the imported records of the current (temporary) area into a new
// table of the product folder named after the file read, after asking
// before a table of that name is replaced; the area is closed.
void keepImported(const std::string& file) {
  int temp = tables::currentArea();
  std::string made = baseName(file) + ".dbf";
  if (plat::fileExists(made) &&
      con::alert("A tabela " + made + std::string(" já existe. Substituir?"_cp), {"Sim", std::string("Não"_cp)}) != 1) {
    tables::closeArea(temp);
    return;
  }
  uint32_t copied = tables::copyTo(*tables::area(temp), made, {}, tables::Scope{});
  tables::closeArea(temp);
  con::alert("Tabela criada:;" + made + ";" + std::to_string(copied) + " registros");
}

// "Importar CSV para tabela": the file read into a temporary table, kept
// under the file's name.
void KSCSVIMP() {
  KOR_ROUTINE("KSCSVIMP");
  std::string file = openFile(kCsv, "Arquivo a importar");
  if (file.empty()) return;
  if (tables::_CSVDBF(Value(file)).empty()) return;  // refused, the user was told why
  keepImported(file);
}

// Writes the current area's records under a header row of field names into
// a sheet; false when a cell could not be written.
bool fillSheet(tables::WorkArea& a, const Value& sheet) {
  int fields = a.fieldCount();
  for (int c = 1; c <= fields; ++c)
    if (!office::XLSPUT(sheet, Value(c), 1, Value(a.field(c)->name), Value())) return false;
  long long row = 2;
  for (a.goTop(); !a.eof(); a.skip(1), ++row)
    for (int c = 1; c <= fields; ++c) {
      Value v = a.getField(c);
      if (v.isText()) v = Value(std::string(rtrim(v.str())));
      if (!office::XLSPUT(sheet, Value(c), row, v, Value())) return false;
    }
  return true;
}

// "Exportar tabela para planilha": a new workbook with the table's fields
// as columns, saved where the user says.
void KSXLSEXP() {
  KOR_ROUTINE("KSXLSEXP");
  std::string table = openFile(kTables, "Tabela a exportar");
  if (table.empty()) return;
  std::string out = os::SAVEAS({kSheets}, baseName(table) + ".xlsx");
  if (out.empty()) return;
  int n = openForReading(table);
  if (n == 0) return;
  Value app, book, sheet;
  bool ok = office::NOVAPLANILHA(app, book, sheet) && fillSheet(*tables::area(n), sheet);
  tables::closeArea(n);
  if (ok) ok = office::XLSSALVARCOMO(book, out, true);
  if (ok) con::alert("Planilha gravada em;" + out);
}

// "Importar planilha para tabela": the first sheet read (its first row the
// field names) and copied to a new table beside the spreadsheet.
void KSXLSIMP() {
  KOR_ROUTINE("KSXLSIMP");
  std::string file = openFile(kSheets, "Planilha a importar");
  if (file.empty()) return;
  Value alias = office::_XLSDBF(file, Value(), Value(), nullptr, 1, Value());
  if (!alias.isText() || alias.str().empty()) {
    if (alias.isNil()) con::alert("Não foi possível ler a planilha."_cp);
    return;
  }
  keepImported(file);
}

// "Copiar tabela para a área de transferência": the records as tab-separated
// lines.
void KSCLIPBOARD() {
  KOR_ROUTINE("KSCLIPBOARD");
  std::string table = openFile(kTables, "Tabela a copiar");
  if (table.empty()) return;
  int n = openForReading(table);
  if (n == 0) return;
  office::TABLETOCLIPBOARD();
  tables::closeArea(n);
  con::alert("Tabela copiada para a área de transferência."_cp);
}

// Asks for a CNPJ in a one-field box; "" when the user gave up.
std::string askCnpj() {
  std::string under = con::saveScreen();
  con::DESJAN(10, 15, 14, 64, false, " Consulta de CNPJ ");
  con::writeAt(12, 17, "CNPJ:");
  rt::privateVar("KSCNPJ", Value(std::string(14, ' ')));
  Value field = con::fieldForVariable(12, 23, "KSCNPJ", "@R 99.999.999/9999-99");
  con::readForm(Value::array({field}));
  int last = con::lastKey();
  std::string typed(alltrim(rt::getVar("KSCNPJ").str()));
  con::restoreScreen(under);
  return last == con::key::Esc ? std::string() : typed;
}

// One answer value as text: lists and objects joined, the rest as X_TO_C.
std::string answerText(const Value& v) {
  if (v.isHash() || v.isArray()) {
    std::string out;
    auto add = [&](const Value& x) {
      std::string t = answerText(x);
      if (t.empty()) return;
      if (!out.empty()) out += v.isHash() ? " - " : "; ";
      out += t;
    };
    if (v.isHash())
      for (const auto& [key, value] : v.hashRep()->pairs) add(value);
    else
      for (const Value& x : v.items()) add(x);
    return out;
  }
  return std::string(alltrim(X_TO_C(v).str()));
}

// The answer's keys and values, one line each, in a framed list.
void showAnswer(const std::string& cnpj, const Value& answer) {
  std::vector<std::string> lines;
  for (const auto& [key, value] : answer.hashRep()->pairs) {
    std::string line = X_TO_C(key).string() + ": " + answerText(value);
    lines.push_back(line.size() > 74 ? line.substr(0, 74) : line);
  }
  if (lines.empty()) lines.push_back("(resposta vazia)");
  std::string under = con::saveScreen();
  int rows = std::min(static_cast<int>(lines.size()), 17);
  con::DESJAN(3, 1, 4 + rows + 1, 78, false, " CNPJ " + cnpj + " ");
  con::ListSpec list;
  list.top = 4;
  list.left = 3;
  list.bottom = 4 + rows - 1;
  list.right = 76;
  list.items = lines;
  con::listChoose(list);
  con::restoreScreen(under);
}

// "Consultar CNPJ": the registry's answer for a typed CNPJ.
void KSCNPJ() {
  KOR_ROUTINE("KSCNPJ");
  std::string cnpj = askCnpj();
  if (cnpj.empty()) return;
  if (cnpj.size() != 14) {
    con::alert("O CNPJ tem 14 dígitos."_cp);
    return;
  }
  Value answer = os::WSCONSCNPJ(Value(cnpj));
  if (!answer.isHash()) {
    con::alert("Sem resposta da consulta do CNPJ " + cnpj + ".;Veja a conexão e o serviço (CNPJ_SERVICO em WSKORVO.SYS)."_cp.data());
    return;
  }
  showAnswer(cnpj, answer);
}

Value none(void (*action)()) {
  action();
  return Value();
}

}  // namespace

BarMenu dataMenu() {
  return {"Dados",
          Value::array({
              menuItem("&Exportar tabela para CSV...", "KSCSVEXP()"),
              menuItem("&Importar CSV para tabela...", "KSCSVIMP()"),
              menuItem("-", ""),
              menuItem("Exportar tabela para &planilha...", "KSXLSEXP()"),
              menuItem("Importar p&lanilha para tabela...", "KSXLSIMP()"),
              menuItem("Copiar tabela para a área de &transferência"_cp, "KSCLIPBOARD()"),
              menuItem("-", ""),
              menuItem("Compactar e e&nviar arquivos  Alt+F5", "_ZIPMAIL()"),
              menuItem("Consultar &CNPJ...", "KSCNPJ()"),
          })};
}

void declareDataRoutines(rt::RoutineTable& t) {
  t.add("KSCSVEXP", [](Args&) { return none(KSCSVEXP); }, rt::kEffects);
  t.add("KSCSVIMP", [](Args&) { return none(KSCSVIMP); }, rt::kEffects);
  t.add("KSXLSEXP", [](Args&) { return none(KSXLSEXP); }, rt::kEffects);
  t.add("KSXLSIMP", [](Args&) { return none(KSXLSIMP); }, rt::kEffects);
  t.add("KSCLIPBOARD", [](Args&) { return none(KSCLIPBOARD); }, rt::kEffects);
  t.add("KSCNPJ", [](Args&) { return none(KSCNPJ); }, rt::kEffects);
}

}  // namespace kor::korsup
