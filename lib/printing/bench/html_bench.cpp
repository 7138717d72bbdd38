// Report benchmarks: RELGERAL of 100,000 records to a file device (lines a
// second), and an HTML report of 2,000 lines to PDF against the converter's
// own time on the same page. KOR_BENCH_SIZE=tiny runs small sizes (CI).
// KOR_BENCH_PDF_LINES=N adds one run of an N-line HTML report to PDF
// (BM_LargeHtmlReportToPdf, once: large pages take the converter minutes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/headless.h"
#include "console/keys.h"
#include "console/routines.h"
#include "config/store.h"
#include "errors/handler.h"
#include "expr/expr.h"
#include "host/module.h"
#include "os/module.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "printing/html.h"
#include "printing/module.h"
#include "printing/pdf.h"
#include "printing/relgeral.h"
#include "printing/reportout.h"
#include "runtime/vars.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/tables.h"
#include "values/routines.h"
#include "testing/bench.h"

namespace {

using namespace kor;

using kor::testing::benchTiny;

// Shorthand for the array values that RELGERAL takes as its arguments.
Value list(std::initializer_list<Value> v) { return Value::array(v); }

// Runs its body only once per process, however many benchmarks call it, because the static flag
// keeps the modules from being installed twice.
void setUpProgram() {
  static bool done = false;
  if (done) return;
  done = true;
  // Each process gets its own temporary folder, named by its process id, so runs started at the
  // same time do not share BENCH.DBF or the report files.
  auto dir = std::filesystem::temp_directory_path() / ("kor_print_bench_" + std::to_string(plat::processId()));
  std::filesystem::create_directories(dir);
  // From here on, relative names such as BENCH.DBF, bench.prn, bench.htm and BENCH.PDF resolve
  // inside that folder.
  std::filesystem::current_path(dir);
  rt::installModules({&values::module(), &expr::module(), &tables::engineModule(), &con::module(), &host::module(),
                      &err::module(), &cfg::module(), &tables::module(), &os::module(), &printing::module()});
  con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
}

// Closes every table first so that BENCH.DBF can be created again on a later call, then fills it
// with `records` records.
void makeTable(int records) {
  tables::closeAll();
  tables::createTable("BENCH.DBF", {{"NOME", 'C', 30, 0}, {"VALOR", 'N', 10, 2}, {"COD", 'N', 6, 0}});
  tables::ABREARQ(Value("BENCH"));
  // ABREREG appends all records in one call; for record i the callback returns field positions 1
  // to 3 with their values, e.g. i = 4 gives "CLIENTE 4", 5.00 (4 × 1.25) and 4.
  tables::ABREREG(Value(), static_cast<uint32_t>(records), [](uint32_t i, uint32_t) {
    return std::vector<std::pair<int, Value>>{{1, Value("CLIENTE " + std::to_string(i))},
                                             {2, Value::number(i * 1.25, 2)},
                                             {3, Value(static_cast<int>(i))}};
  });
  // Commits the appended records before any report reads them.
  tables::area()->commit();
}

void BM_RelgeralToFile(benchmark::State& state) {
  setUpProgram();
  int records = benchTiny() ? 2000 : 100000;
  makeTable(records);
  rt::publicVar("DISPOSITIVO", Value("bench.prn"));
  rt::publicVar("CCOMP", Value("\x0f"));
  rt::publicVar("CDESCOMP", Value("\x12"));
  // The detail lines: each inner array begins with a field name, followed by the numbers RELGERAL
  // takes for that field.
  Value detail = list({list({Value("NOME"), Value(0)}), list({Value("VALOR"), Value(32)}),
                       list({Value("COD"), Value(45), Value(1)})});
  for (auto _ : state) {
    // Goes back to the first record on every iteration, so each run reports over all records
    // whatever position the previous run left.
    tables::area()->goTop();
    printing::RELGERAL(list({}), list({Value(".T.")}), list({Value("Bench"), Value(60), Value(80)}), list({}),
                       detail);
  }
  // kIsRate divides records times iterations by the elapsed time: 3 iterations of 100,000 records
  // in 1.5 s give 200,000 lines/s.
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(records) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelgeralToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes an HTML report of n lines on the HTML pseudo-printer's file.
void writePage(const std::string& file, int n) {
  // The file is opened as the current output before INIHTML, so the page head goes into it; each
  // line is then said one row below the last row written.
  printing::currentOutput().open(file);
  printing::INIHTML(Value("Bench"));
  auto& out = printing::currentOutput();
  for (int i = 0; i < n; ++i) out.say(out.line() + 1, 0, "CLIENTE " + std::to_string(i) + "   1.234,56   SP");
}

// Ours: page written, closed and converted (FIMHTML with PDF output).
void BM_HtmlReportToPdf(benchmark::State& state) {
  setUpProgram();
  // Skips rather than fails when no converter exists, so the other benchmarks still run.
  if (!printing::EXISTEHTML2PDF()) {
    state.SkipWithError("no converter");
    return;
  }
  int n = benchTiny() ? 200 : 2000;
  rt::publicVar("MAPEARPORTA", Value("PDF"));
  for (auto _ : state) {
    writePage(plat::absolutePath("bench.htm"), n);
    printing::FIMHTML(Value(), Value::logical(false));
  }
}
BENCHMARK(BM_HtmlReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The converter alone on the same page.
void BM_ConverterAlone(benchmark::State& state) {
  setUpProgram();
  std::string conv = plat::findProgram("weasyprint");
  if (conv.empty()) {
    state.SkipWithError("no converter");
    return;
  }
  int n = benchTiny() ? 200 : 2000;
  // Public variables persist across the benchmarks of one process, so this clears the PDF value
  // that the other cases set.
  rt::publicVar("MAPEARPORTA", Value(""));
  writePage(plat::absolutePath("alone.htm"), n);
  // No FIMHTML runs here, so the closing tags are written by hand and the file is closed, giving
  // the converter a complete page.
  printing::currentOutput().say(printing::currentOutput().line() + 1, 0, "</pre></body></html>");
  printing::currentOutput().close();
  // Only the conversion is timed, because the page is written once before the loop; the input and
  // output names are relative to the temporary folder.
  for (auto _ : state)
    plat::programOutput(conv, {"--encoding", "windows-1252", "alone.htm", "alone.pdf"}, 600000, true);
}
BENCHMARK(BM_ConverterAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// One large page to PDF through FIMHTML, with the converter's outcome.
void BM_LargeHtmlReportToPdf(benchmark::State& state, int n) {
  setUpProgram();
  if (!printing::EXISTEHTML2PDF()) {
    state.SkipWithError("no converter");
    return;
  }
  rt::publicVar("MAPEARPORTA", Value("PDF"));
  std::error_code ec;
  // Removes any earlier BENCH.PDF so the size read afterwards belongs to this run; ec keeps remove
  // from throwing when there is no such file.
  std::filesystem::remove("BENCH.PDF", ec);
  for (auto _ : state) {
    writePage(plat::absolutePath("bench.htm"), n);
    printing::FIMHTML(Value(), Value::logical(false));
  }
  auto size = std::filesystem::file_size("BENCH.PDF", ec);
  // When BENCH.PDF is missing, file_size sets ec instead of throwing, and the counter shows 0.
  state.counters["pdf_bytes"] = ec ? 0.0 : static_cast<double>(size);
  state.counters["lines"] = n;
}

}  // namespace

int main(int argc, char** argv) {
  // Registers the large case only for a positive count: KOR_BENCH_PDF_LINES=5000 adds one
  // 5000-line run, while an unset variable, 0 or text adds nothing; the count is bound as the
  // extra argument.
  if (const char* n = std::getenv("KOR_BENCH_PDF_LINES"); n && std::atoi(n) > 0)
    benchmark::RegisterBenchmark("BM_LargeHtmlReportToPdf", BM_LargeHtmlReportToPdf, std::atoi(n))
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  // Unknown command-line arguments end the run with status 1 instead of being ignored.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
