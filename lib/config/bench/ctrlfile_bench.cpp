// Reading a control file of 2,000 lines at start (C, N, L, D and F lines,
// comments and sections among them): the file read whole and every
// assignment set. The second of waiting LERARQCTRL adds after its last
// line is not part of it. KOR_BENCH_SIZE=tiny reads 200 lines.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/bench.h"
#include "config/ctrlfile.h"
#include "config/store.h"
#include "console/routines.h"
#include "errors/handler.h"
#include "expr/expr.h"
#include "host/memofile.h"
#include "host/module.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "values/routines.h"

namespace {

using namespace kor;

using kor::testing::benchTiny;

struct Folder : kor::testing::BenchCurrentFolder {
  Folder() : BenchCurrentFolder("bench_ctrl") {}
};

std::string controlText(int lines) {
  std::string t = "[GERAL]\r\n";
  for (int i = 0; i < lines - 1; ++i) {
    std::string n = std::to_string(i);
    switch (i % 6) {
      case 0: t += "CPASTA" + n + "=c:\\dados\\empresa" + n + "\r\n"; break;
      case 1: t += "NLIMITE" + n + "=" + n + "\r\n"; break;
      case 2: t += "LATIVO" + n + "=.T.\r\n"; break;
      case 3: t += "DINICIO" + n + "=STOD('20240131')\r\n"; break;
      case 4: t += "FTAXA" + n + "=1.5 * " + n + "\r\n"; break;
      default: t += "// comentario " + n + "\r\n"; break;
    }
  }
  return t;
}

void BM_ReadControlFile(benchmark::State& state) {
  Folder f;
  rt::installModules({&values::module(), &expr::module(), &tables::engineModule(), &con::module(),
                      &host::module(), &err::module(), &cfg::module()});
  const int lines = benchTiny() ? 200 : 2000;
  plat::writeWholeFile("CTRL.INI", controlText(lines));
  for (auto _ : state) {
    std::string text;
    cfg::FMEMOREAD("CTRL.INI", text);
    benchmark::DoNotOptimize(cfg::runCtrlText(text, "CTRL.INI"));
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ReadControlFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
