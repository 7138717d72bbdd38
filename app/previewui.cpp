// The preview on the screen and in files: the summary box, the changes in a
// browse grid over a scratch table (indexed by code, so a code is found by
// a seek), and the exports to CSV (the table layer's export of that scratch
// table) and to a spreadsheet (.xlsx).
#include <memory>

#include "app/preview.h"
#include "app/update.h"
#include "console/alert.h"
#include "console/boxes.h"
#include "console/browse.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/screen.h"
#include "host/paths.h"
#include "office/workbook.h"
#include "platform/platform.h"
#include "printing/relgeral.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/indexes.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/charset.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::app {

namespace {

using tables::WorkArea;

constexpr int kTextWidth = 254;

const char* yesNo(bool b) { return b ? "Sim" : "Não"; }

// The scratch table of the changes (NCM, CAMPO, ANTES, DEPOIS, AUDITADO,
// NOVO), removed with its index when the object ends.
class ChangeTable {
 public:
  explicit ChangeTable(const Preview& p) {
    base_ = tables::ARQTMP(Value("PRV"), Value(plat::tempDir()));
    const std::vector<tables::FieldDef> fields = {
        {"NCM", 'C', 8, 0},           {"CAMPO", 'C', 10, 0},      {"ANTES", 'C', kTextWidth, 0},
        {"DEPOIS", 'C', kTextWidth, 0}, {"AUDITADO", 'C', 3, 0}, {"NOVO", 'C', 3, 0},
    };
    if (!tables::createTable(file(), fields)) return;
    tables::OpenSpec s;
    s.file = file();
    // The alias is the file's own name, drawn at random: the grid's table
    // and an export's may be open at once.
    s.shared = false;
    area_ = tables::openTable(s);
    WorkArea* a = area_ ? tables::area(area_) : nullptr;
    if (!a) return;
    for (const PreviewChange& c : p.changes) {
      a->append();
      a->putField(1, Value(c.code));
      a->putField(2, Value(c.field));
      a->putField(3, Value(c.before));
      a->putField(4, Value(c.after));
      a->putField(5, Value(yesNo(c.audited)));
      a->putField(6, Value(yesNo(c.newCode)));
    }
    a->commit();
    tables::IndexSpec ix;
    ix.file = base_ + ".ntx";
    ix.key = "NCM";
    if (auto order = tables::NtxOrder::create(*a, ix)) a->attachOrder(std::move(order));
    a->setControlling(a->orderCount() > 0 ? 1 : 0);
    a->goTop();
  }
  ~ChangeTable() {
    if (area_) tables::closeArea(area_);
    plat::removeFile(base_ + ".ntx");
    tables::removeTableFiles(file());
  }
  ChangeTable(const ChangeTable&) = delete;
  ChangeTable& operator=(const ChangeTable&) = delete;

  std::string file() const { return base_ + ".DBF"; }
  int area() const { return area_; }

 private:
  std::string base_;
  int area_ = 0;
};

// Asks for a text in a one-field box; nil when the user gave up.
Value askText(std::string_view title, std::string_view label, std::string_view picture, size_t width) {
  std::string under = con::saveScreen();
  con::DESJAN(10, 10, 14, 69, false, title);
  con::writeAt(12, 12, label);
  rt::privateVar("CLPRVRESP", Value(std::string(width, ' ')));
  Value field = con::fieldForVariable(12, 12 + static_cast<int>(label.size()) + 1, "CLPRVRESP", picture);
  con::readForm(Value::array({field}));
  int last = con::lastKey();
  Value answer = rt::getVar("CLPRVRESP");
  con::restoreScreen(under);
  return last == con::key::Esc ? Value() : answer;
}

// F2: the first change of a code typed by the user: its record number (the
// grid is made again there), 0 when there is none.
uint32_t findCode(int areaNo) {
  Value typed = askText(" Procurar NCM ", "Código NCM:"_cp, "@R 9999.99.99", 8);
  if (!typed.isText()) return 0;
  std::string code = ncmCode(typed.str());
  WorkArea* a = tables::area(areaNo);
  if (code.empty() || !a) return 0;
  uint32_t keep = a->recNo();
  if (a->seek(Value(code), false, false)) return a->recNo();
  a->goTo(keep);
  con::alert("NCM " + code + std::string(" sem alterações na prévia"_cp));
  return 0;
}

// F5 / F6: an export into the product folder, the user told where.
void exportTo(const Preview& p, bool sheet) {
  std::string file = os::DIRFILE(plat::currentDir(), sheet ? "PREVIA.XLSX" : "PREVIA.CSV");
  std::string why = sheet ? exportPreviewSheet(p, file) : exportPreviewCsv(p, file);
  if (why.empty()) con::alert("Gravado em;" + file);
  else con::alert(std::string("Não foi possível gravar;"_cp) + file + ";" + why);
}

// F7: the changes as a list report (RELGERAL) on the printer definition
// LERIMP loads: code, field, the first 48 characters of the values before
// and after, audited and new, on 132 columns.
void printChanges(int areaNo) {
  WorkArea* a = tables::area(areaNo);
  if (!a || !rt::routineExists("RELGERAL")) {
    con::alert(std::string("Impressão indisponível"_cp));
    return;
  }
  printing::prepareReportPrinter();
  struct Col {
    const char* heading;
    const char* item;
    int col;
  };
  const Col cols[] = {{"NCM", "NCM", 0},         {"CAMPO", "CAMPO", 10},     {"ANTES", "LEFT(ANTES, 48)", 22},
                      {"DEPOIS", "LEFT(DEPOIS, 48)", 72}, {"AUD.", "AUDITADO", 122}, {"NOVO", "NOVO", 127}};
  std::vector<Value> heading, detail;
  for (const Col& c : cols) {
    int last = &c == &cols[5] ? 1 : 0;  // the last item ends the line
    heading.push_back(Value::array({Value(c.heading), Value(c.col), Value(last), Value(1)}));
    detail.push_back(Value::array({Value(c.item), Value(c.col), Value(last), Value(1)}));
  }
  uint32_t keep = a->recNo();
  a->goTop();
  rt::callRoutine("RELGERAL", {Value::array({}), Value::array({Value(".T.")}),
                               Value::array({Value(std::string("Prévia da atualização"_cp)), Value(60), Value(132)}),
                               Value::array(std::move(heading)), Value::array(std::move(detail))});
  if (WorkArea* back = tables::area(areaNo)) back->goTo(keep);
}

con::BrowseColumn column(std::string heading, int pos, int width) {
  con::BrowseColumn c;
  c.heading = std::move(heading);
  c.width = width;
  c.fn = [pos] {
    WorkArea* a = tables::area();
    return a ? a->getField(pos) : Value("");
  };
  return c;
}

// The grid, made again on the record a search found (a grid is anchored on
// the record its area stands on when it is made).
void browseChanges(const Preview& p, ChangeTable& t) {
  tables::selectArea(t.area());
  con::DESJAN(1, 0, 23, 79, false, std::string(" Prévia: alterações "_cp));
  con::writeAt(22, 2, "F2=Procura NCM  F5=Exporta CSV  F6=Exporta planilha  F7=Imprime  Esc=Sai");
  for (uint32_t found = 1; found;) {
    found = 0;
    con::Browse b(2, 1, 21, 78);
    b.addColumn(column("NCM", 1, 8));
    b.addColumn(column("Campo", 2, 10));
    b.addColumn(column("Antes", 3, 22));
    b.addColumn(column("Depois", 4, 22));
    b.addColumn(column("Aud.", 5, 4));
    b.addColumn(column("Novo", 6, 4));
    con::runBrowse(b, [&p, &found](int mode, con::Browse& br) {
      if (mode != con::kBrowseKey) return static_cast<int>(con::kBrowseContinue);
      const int key = con::lastKey();
      if (key == con::key::Esc) return static_cast<int>(con::kBrowseEnd);
      if (key == con::key::fn(2)) {
        found = findCode(br.area());
        if (found) return static_cast<int>(con::kBrowseEnd);
      } else if (key == con::key::fn(5)) {
        exportTo(p, false);
      } else if (key == con::key::fn(6)) {
        exportTo(p, true);
      } else if (key == con::key::fn(7)) {
        printChanges(br.area());
      } else {
        return static_cast<int>(con::kBrowseContinue);
      }
      return static_cast<int>(con::kBrowseRedraw);
    });
    // The grid's end put the area back on its own row: the record found is
    // gone to again for the next grid.
    if (found)
      if (WorkArea* a = tables::area(t.area())) a->goTo(found);
  }
}

}  // namespace

std::string exportPreviewCsv(const Preview& p, const std::string& file) {
  ChangeTable t(p);
  if (!t.area()) return std::string("tabela temporária não criada"_cp);
  tables::closeArea(t.area());
  plat::removeFile(file);
  tables::_DBFCSV(Value(t.file()), Value(file));
  return plat::fileExists(file) ? std::string() : std::string("exportação falhou"_cp);
}

std::string exportPreviewSheet(const Preview& p, const std::string& file) {
  office::Workbook wb;
  office::Sheet& sheet = *wb.addSheet("Previa");
  const char* heads[] = {"NCM", "CAMPO", "ANTES", "DEPOIS", "AUDITADO", "NOVO"};
  for (int c = 0; c < 6; ++c) sheet.cellAt(1, c + 1).value = Value(heads[c]);
  int row = 2;
  for (const PreviewChange& ch : p.changes) {
    const std::string texts[] = {ch.code, ch.field, ch.before, ch.after, yesNo(ch.audited), yesNo(ch.newCode)};
    for (int c = 0; c < 6; ++c) sheet.cellAt(row, c + 1).value = Value(values::oemToAnsi(texts[c]));
    ++row;
  }
  return office::writeXlsx(wb, file);
}

void showPreview(const Preview& p) {
  std::string under = con::saveScreen();
  if (!p.ok) {
    con::alert(p.problem);
    return;
  }
  std::vector<std::string> lines = previewSummaryLines(p);
  const int bottom = std::min(23, 4 + static_cast<int>(lines.size()));
  con::DESJAN(2, 10, bottom, 69, false, std::string(" Prévia da atualização "_cp));
  for (size_t i = 0; i < lines.size() && 3 + static_cast<int>(i) < bottom - 1; ++i)
    con::writeAt(3 + static_cast<int>(i), 12, lines[i]);
  int key = con::MSGOPC(" [Enter]=Alterações  [Esc]=Sai "_cp);
  con::restoreScreen(under);
  if (key == con::key::Esc) return;
  ChangeTable t(p);
  if (t.area()) browseChanges(p, t);
  con::restoreScreen(under);
}

void previewMain(const std::string& tariff, const std::string& folder) {
  KOR_ROUTINE("MAIN");
  std::string source = sourcePath(tariff);
  std::string where = folder.empty() ? confirmFolder(configuredFolder()) : os::_TRUENAME(folder);
  if (where.empty()) return;
  rt::set(rt::Set::Default, Value(where));
  plat::changeDir(where);
  showPreview(previewUpdate(source, where));
}

}  // namespace kor::app
