// Widget benchmarks on the headless console: the file list over a folder of
// many files (read, sorted, drawn, one file marked), and the drop-down list
// of a coded field over a long option list searched by typing.
// KOR_BENCH_SIZE=tiny uses 50 files and 200 options instead of 3,000 and 5,000.
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "testing/bench.h"
#include "console/choices.h"
#include "console/filelist.h"
#include "console/headless.h"
#include "console/listbox.h"
#include "console/routines.h"
#include "console/screen.h"
#include "expr/expr.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/routines.h"

using namespace kor;

namespace {

using kor::testing::benchTiny;

void setUp() {
  static bool installed = false;
  if (!installed) rt::installModules({&values::module(), &expr::module(), &con::module()});
  installed = true;
  con::resetConsole();
}

void BM_FileListOfAFolder(benchmark::State& state) {
  plat::VirtualClock clock;  // the scripted keys' gaps pass at once
  setUp();
  int files = benchTiny() ? 50 : 3000;
  std::string folder = plat::tempDir() + "/kor_widgets_bench_" + std::to_string(plat::processId());
  plat::makeDirs(folder);
  for (int i = 0; i < files; ++i) plat::writeWholeFile(folder + "/F" + std::to_string(i) + ".TXT", "x");
  for (auto _ : state) {
    con::HeadlessBackend& h = con::installHeadless();
    h.type({con::key::End, con::key::Space, con::key::Esc});
    Value marked = con::LISTARQ(Value(folder + "/*.TXT"));
    benchmark::DoNotOptimize(marked);
  }
  for (int i = 0; i < files; ++i) plat::removeFile(folder + "/F" + std::to_string(i) + ".TXT");
  plat::removeDir(folder);
  state.counters["files"] = files;
  con::setBackend(nullptr);
}
BENCHMARK(BM_FileListOfAFolder)->Unit(benchmark::kMillisecond);

void BM_DropDownSearch(benchmark::State& state) {
  plat::VirtualClock clock;
  setUp();
  int found = 0;
  int n = benchTiny() ? 200 : 5000;
  Value options = Value::array();
  for (int i = 0; i < n; ++i) options.push(Value("Opcao numero " + std::to_string(i)));
  for (auto _ : state) {
    con::HeadlessBackend& h = con::installHeadless();
    h.typeText("4999").probe([&] { found = con::runningList().current; }).type({con::key::Enter});
    Value r = con::LIST_BOX(Args{options, Value(5), Value(10)});
    benchmark::DoNotOptimize(r);
  }
  state.counters["options"] = n;
  state.counters["found"] = found;  // 5000 options: option 5000 holds "4999"
  con::setBackend(nullptr);
}
BENCHMARK(BM_DropDownSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
