// The table services at their sizes:
//   csv_import:  _CSVDBF of a 200,000-line, 20-column ";" file into a named
//                table; ogr2ogr (GDAL) making a DBF of the same file, when
//                installed
//   csv_export:  _DBFCSV of that table; ogr2ogr writing it as CSV
//   criacampo:   CRIACAMPO adding a field to a 200,000-record table with
//                FPT memos and two indexes; against it, copying the table's
//                files and building its two indexes
// Each reports the peak resident memory of its runs (peak_MB); the import's
// stays flat from the tiny size to the full one. KOR_BENCH_SIZE=tiny makes
// every file 100 times smaller.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/headless.h"
#include "console/routines.h"
#include "console/screen.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/indexes.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/cp850.h"
#include "values/routines.h"
#include "testing/bench.h"

namespace {

using namespace kor;
using namespace kor::tables;

using kor::testing::benchTiny;
// The record count of every generated file and table: 2,000 under the tiny size, 200,000
// otherwise. Each benchmark reports its items as iterations times this number.
uint32_t lines() { return benchTiny() ? 2000 : 200000; }

std::string folder() {
  // The lambda runs only on the first call. The folder's name carries the process id, so two bench
  // processes running at once never write into each other's files.
  static std::string dir = [] {
    std::string d = plat::tempDir() + "/kor_services_bench_" + std::to_string(plat::processId());
    plat::makeDirs(d);
    return d;
  }();
  return dir;
}
std::string file(const std::string& name) { return folder() + "/" + name; }

void setUp() {
  // One-time setup, done once per process. The current folder and SET DEFAULT both point at the
  // scratch folder, so relative table names land there. Errors get their default answer, so no
  // prompt can stop a run. The console is headless.
  static bool done = [] {
    plat::changeDir(folder());
    rt::set(rt::Set::Default, Value(folder()));
    rt::setErrorHandler([](rt::ErrorRecord&) { return rt::ErrorAnswer::byDefault(); });
    con::installHeadless();
    rt::installModules({&values::module(), &expr::module(), &engineModule(), &con::module(), &module()});
    return true;
  }();
  (void)done;
}

// The 20-column file: codes, names with accents and quoted values holding
// the separator, numbers with a decimal comma, dates.
const std::string& csvFile() {
  static std::string path = [] {
    std::string p = file("in.csv");
    std::ofstream out(p, std::ios::binary);
    out << "Codigo;Nome;Cidade;Valor;Data";
    for (int c = 5; c < 20; ++c) out << ";Col" << c;
    out << "\r\n";
    for (uint32_t i = 1; i <= lines(); ++i) {
      out << i << ";Nome " << i << ";\"S\xe3o Paulo; SP\";" << i % 1000 << "," << i % 100 << ";01/02/2024";
      for (int c = 5; c < 20; ++c) out << ";v" << (i * c) % 9973;
      out << "\r\n";
    }
    return p;
  }();
  return path;
}

void peak(benchmark::State& state) {
  // Bytes are turned into MiB by dividing by 1<<20, which is 1,048,576.
  state.counters["peak_MB"] = static_cast<double>(plat::peakResidentBytes()) / (1 << 20);
}

int run(const std::string& program, const std::vector<std::string>& args) {
  // Returns the exit code of the child process. It returns -1 when the process cannot start (pid
  // not above zero) or when no exit code comes back.
  int64_t pid = plat::startProcess(program, args);
  return pid > 0 ? plat::waitProcess(pid).value_or(-1) : -1;
}

bool haveOgr() { return plat::fileExists("/usr/bin/ogr2ogr"); }

// The name of the table made by the last import. The export benchmarks reuse it, and each new
// import run removes it first.
std::string imported;

void BM_CsvImport(benchmark::State& state) {
  setUp();
  csvFile();
  // The peak is reset after the setup and after the CSV is written, so peak_MB covers only the
  // import runs.
  plat::resetPeakResident();
  for (auto _ : state) {
    // The previous run's table files are removed, so every run writes a new table rather than
    // finding one already there.
    if (!imported.empty()) removeTableFiles(imported);
    imported = _CSVDBF(Value(csvFile()), Value(), Value(), Value::logical(false));
    if (imported.empty()) state.SkipWithError("import failed");
  }
  // For example, 3 iterations × 200,000 lines gives 600,000 items.
  state.SetItemsProcessed(state.iterations() * lines());
  peak(state);
}
BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Ogr2ogrImport(benchmark::State& state) {
  if (!haveOgr()) {
    state.SkipWithError("GDAL's ogr2ogr is not installed");
    return;
  }
  // The CSV is written before the timed loop, so the first run does not pay for making it.
  csvFile();
  for (auto _ : state) {
    plat::removeFile(file("ogr.dbf"));
    if (run("/usr/bin/ogr2ogr", {"-f", "ESRI Shapefile", file("ogr.dbf"), csvFile()}) != 0)
      state.SkipWithError("ogr2ogr failed");
  }
  state.SetItemsProcessed(state.iterations() * lines());
}
BENCHMARK(BM_Ogr2ogrImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CsvExport(benchmark::State& state) {
  setUp();
  // When no import has run before (for example, under a benchmark filter), the export imports once
  // here, outside the timed loop.
  if (imported.empty()) imported = _CSVDBF(Value(csvFile()), Value(), Value(), Value::logical(false));
  plat::resetPeakResident();
  for (auto _ : state) _DBFCSV(Value(imported), Value(file("out.csv")));
  state.SetItemsProcessed(state.iterations() * lines());
  peak(state);
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Ogr2ogrExport(benchmark::State& state) {
  // This also skips when no table was imported, because there is then nothing to export.
  if (!haveOgr() || imported.empty()) {
    state.SkipWithError("GDAL's ogr2ogr is not installed");
    return;
  }
  for (auto _ : state) {
    plat::removeFile(file("ogr_out.csv"));
    if (run("/usr/bin/ogr2ogr", {"-f", "CSV", "-lco", "SEPARATOR=SEMICOLON", file("ogr_out.csv"),
                                 tablePath(imported)}) != 0)
      state.SkipWithError("ogr2ogr failed");
  }
  state.SetItemsProcessed(state.iterations() * lines());
}
BENCHMARK(BM_Ogr2ogrExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- the structure change --------------------------------------------------------

const std::vector<std::string> kFiles{"big.dbf", "big.fpt", "bigncm.ntx", "bignome.ntx"};

// Builds the source table once, under orig/. Records are appended in batches: k = min(1000, n -
// first + 1), so n = 2,000 gives two batches of 1,000 records.
void makeBig() {
  static bool made = [] {
    plat::makeDirs(file("orig"));
    std::string t = file("orig/big.dbf");
    createTable(t, {{"NCM", 'C', 8, 0}, {"NOME", 'C', 60, 0}, {"VALOR", 'N', 12, 2}, {"DATA", 'D', 8, 0},
                    {"OBS", 'M', 10, 0}});
    OpenSpec s;
    s.file = t;
    s.shared = false;
    WorkArea* w = area(openTable(s));
    const uint32_t n = lines();
    for (uint32_t first = 1; first <= n; first += 1000) {
      uint32_t k = std::min<uint32_t>(1000, n - first + 1);
      // NCM is 10000000+rec and VALOR is rec*1.25 with 2 decimals, so record 4 gets 10000004 and
      // 5.00.
      w->appendMany(k, [&](uint32_t i, uint32_t rec) {
        return std::vector<std::pair<int, Value>>{{1, Value(std::to_string(10000000 + rec))},
                                                  {2, Value("Nome do item " + std::to_string(rec))},
                                                  {3, Value::number(rec * 1.25, 2)}};
      });
      // first is always 1, 1001, 2001 and so on, so stepping by 2 reaches the odd records only:
      // half the records get an FPT memo.
      for (uint32_t r = first; r < first + k; r += 2) {
        w->goTo(r);
        w->putField(5, Value(std::string("Observação do registro "_cp) + std::to_string(r)));
      }
    }
    for (auto [f, key] : {std::pair{"orig/bigncm", "NCM"}, std::pair{"orig/bignome", "NOME"}}) {
      IndexSpec spec;
      spec.file = file(f);
      spec.key = key;
      orderCreate(*w, spec, true);
    }
    // Everything is closed so the files are complete on disk before putBack copies them.
    closeAll();
    return true;
  }();
  (void)made;
}

// Puts back the untouched table and its indexes. It also removes any .CHG journal left behind, so
// the next CRIACAMPO does not find a change to recover.
void putBack() {
  for (const std::string& f : kFiles) plat::copyFile(file("orig/" + f), file(f));
  for (const auto& e : plat::listDir(folder(), "*.CHG")) plat::removeFile(file(e.name));
}

void BM_Criacampo(benchmark::State& state) {
  setUp();
  makeBig();
  plat::resetPeakResident();
  // Counts the runs so that each run adds a field with a new name: NOVO1, NOVO2 and so on.
  int i = 0;
  for (auto _ : state) {
    // Restoring the files and opening the table are left out of the timing, so only CRIACAMPO is
    // measured.
    state.PauseTiming();
    putBack();
    ABREARQ(Value("big"), Value::array({Value("bigncm"), Value("bignome")}));
    state.ResumeTiming();
    Value def = Value::array({Value("NOVO" + std::to_string(++i)), Value("C"), Value(10), Value(0), Value("x")});
    if (!CRIACAMPO(Value("big"), def)) state.SkipWithError("CRIACAMPO failed");
    state.PauseTiming();
    // Closing the table is also left out of the timing.
    closeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines());
  peak(state);
}
BENCHMARK(BM_Criacampo)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the change cannot do with less: its files copied, its indexes built.
void BM_CopyAndIndexBaseline(benchmark::State& state) {
  setUp();
  makeBig();
  for (auto _ : state) {
    // Only the .dbf and .fpt files are copied; the two indexes are then built on the copy rather
    // than copied.
    for (std::string f : {"big.dbf", "big.fpt"}) plat::copyFile(file("orig/" + f), file("copy_" + f));
    OpenSpec s;
    s.file = file("copy_big.dbf");
    s.shared = false;
    WorkArea* w = area(openTable(s));
    for (auto [f, key] : {std::pair{"copyncm", "NCM"}, std::pair{"copynome", "NOME"}}) {
      IndexSpec spec;
      spec.file = file(f);
      spec.key = key;
      orderCreate(*w, spec, true);
    }
    closeAll();
  }
  state.SetItemsProcessed(state.iterations() * lines());
}
BENCHMARK(BM_CopyAndIndexBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
