// Office benchmarks: a 20-column worksheet read into a temporary table
// (_XLSDBF), the same cells written through XLSPUT and saved, against
// libxlsxwriter writing them directly, and XMLTOHASH of a large document.
// KOR_BENCH_SIZE=tiny runs small sizes (CI); the default is the full size
// (100,000 rows; 10 MB of XML).
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/bench.h"
#include "config/store.h"
#include "console/routines.h"
#include "errors/handler.h"
#include "expr/expr.h"
#include "host/module.h"
#include "host/ui.h"
#include "values/routines.h"
#include "office/automation.h"
#include "office/module.h"
#include "office/spreadsheet.h"
#include "office/workbook.h"
#include "office/xml.h"
#include "os/module.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "tables/engine.h"
#include "tables/tables.h"

namespace {

using namespace kor;

using kor::testing::benchTiny;
// 2,000 rows in tiny mode, 100,000 otherwise; every row has kColumns cells.
int rowsWanted() { return benchTiny() ? 2000 : 100000; }
constexpr int kColumns = 20;

// The static initialiser runs once per process, on the first benchmark's call. It makes a
// per-process scratch folder and makes it the current directory, so the relative file names below
// land there. It installs the runtime modules the office routines need and replaces the alert and
// message-box operations with ones that return at once, so nothing waits for a user.
std::string folder() {
  static std::string f = [] {
    auto p = std::filesystem::temp_directory_path() / ("kor_office_bench_" + std::to_string(plat::processId()));
    std::filesystem::create_directories(p);
    std::filesystem::current_path(p);
    rt::installModules({&values::module(), &expr::module(), &tables::engineModule(), &con::module(),
                        &host::module(), &err::module(), &tables::module(), &cfg::module(), &os::module(),
                        &office::module()});
    err::ui::ops().alert = [](std::string_view, const std::vector<std::string>&, int64_t, bool, bool) { return 0; };
    err::ui::ops().openBox = [](std::string_view) { return 1; };
    err::ui::ops().closeBox = [](int) {};
    return p.string();
  }();
  return f;
}

// Row 1 holds headings ("Coluna 3"). Odd columns hold numbers with two decimals, r * 1.25 + c, so
// r = 2, c = 3 gives 5.5. Even columns hold text, so r = 2, c = 4 gives "texto 2-4".
Value cellValue(int r, int c) {
  if (r == 1) return Value("Coluna " + std::to_string(c));
  if (c % 2) return Value::number(r * 1.25 + c, 2);
  return Value("texto " + std::to_string(r) + "-" + std::to_string(c));
}

void writeWithXlsput(const std::string& file, int rows) {
  Value app, book, sheet;
  // NOVAPLANILHA fills app, book and sheet through its reference parameters.
  office::NOVAPLANILHA(app, book, sheet);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= kColumns; ++c) office::XLSPUT(sheet, Value(c), r, cellValue(r, c), Value());
  office::XLSSALVARCOMO(book, file);
  // Close(false) ends the workbook without saving it a second time.
  office::autoGet(book, "Close", {Value::logical(false)});
}

void BM_XlsPut(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    // Each iteration starts from no file, so it measures a full write rather than an overwrite.
    plat::removeFile("xlsput.xlsx");
    writeWithXlsput("xlsput.xlsx", rowsWanted());
  }
  // The counter reports cells written, for example 100,000 × 20 = 2,000,000 at full size.
  state.counters["cells"] = static_cast<double>(rowsWanted()) * kColumns;
}
BENCHMARK(BM_XlsPut)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LibxlsxwriterDirect(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    // libxlsxwriter counts rows and columns from 0 and cellValue counts from 1, hence the +1
    // shifts. Each cell goes to the number or string writer by its value's type.
    lxw_workbook* wb = workbook_new("direct.xlsx");
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < rowsWanted(); ++r)
      for (int c = 0; c < kColumns; ++c) {
        Value v = cellValue(r + 1, c + 1);
        if (v.isNumber()) worksheet_write_number(ws, r, static_cast<lxw_col_t>(c), v.num(), nullptr);
        else worksheet_write_string(ws, r, static_cast<lxw_col_t>(c), v.string().c_str(), nullptr);
      }
    workbook_close(wb);
  }
}
BENCHMARK(BM_LibxlsxwriterDirect)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_XlsDbf(benchmark::State& state) {
  folder();
  // The input file is written once per process folder and shared by the reading benchmarks.
  if (!plat::fileExists("leitura.xlsx")) writeWithXlsput("leitura.xlsx", rowsWanted());
  for (auto _ : state) {
    Value alias = office::_XLSDBF("leitura.xlsx", {}, {}, nullptr, 1, {});
    benchmark::DoNotOptimize(alias);
    // Closing every table lets the next iteration open a fresh temporary table.
    tables::closeAll();
  }
}
BENCHMARK(BM_XlsDbf)->Unit(benchmark::kMillisecond)->Iterations(1);

// The reading alone (the file into the workbook in memory), the first part
// of _XLSDBF's time.
void BM_ReadWorkbook(benchmark::State& state) {
  folder();
  if (!plat::fileExists("leitura.xlsx")) writeWithXlsput("leitura.xlsx", rowsWanted());
  // DoNotOptimize keeps the read result from being discarded as unused.
  for (auto _ : state) benchmark::DoNotOptimize(office::readWorkbookFile("leitura.xlsx"));
}
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LibreOfficeToCsv(benchmark::State& state) {
  folder();
  // Without a soffice program on the path, the benchmark is reported as skipped, with a message.
  std::string soffice = plat::findProgram("soffice");
  if (soffice.empty()) {
    state.SkipWithError("LibreOffice not installed");
    return;
  }
  if (!plat::fileExists("leitura.xlsx")) writeWithXlsput("leitura.xlsx", rowsWanted());
  for (auto _ : state)
    plat::programOutput(soffice, {"-env:UserInstallation=file://" + folder() + "/perfil", "--headless",
                                  "--convert-to", "csv", "--outdir", folder(), "leitura.xlsx"},
                        600000);
}
BENCHMARK(BM_LibreOfficeToCsv)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_XmlToHash(benchmark::State& state) {
  folder();
  // The document grows to 200,000 bytes in tiny mode, or 10 MiB.
  size_t target = benchTiny() ? 200000 : 10u * 1024 * 1024;
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfes>";
  // Records are appended until the size reaches the target. Each has a distinct id and product
  // number, and its name holds non-ASCII text.
  for (int i = 0; doc.size() < target; ++i)
    doc += "<nfe id=\"" + std::to_string(i) + "\"><emit><cnpj>12345678000190</cnpj><nome>Empresa ação</nome></emit>"
           "<det><prod>Produto " + std::to_string(i) + "</prod><qtd>1.50</qtd></det></nfe>";
  doc += "</nfes>";
  for (auto _ : state) benchmark::DoNotOptimize(office::XMLTOHASH(doc, true, false));
  // Reports the document's size in MiB, which at full size is just over 10.
  state.counters["MB"] = static_cast<double>(doc.size()) / (1024 * 1024);
}
BENCHMARK(BM_XmlToHash)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
