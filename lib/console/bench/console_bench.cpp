// Console benchmarks: a progress bar advanced once per record and drawn to
// the terminal backend on a pseudo-terminal (the update run's loop), and
// saving and restoring the whole screen.
// KOR_BENCH_SIZE=tiny runs a few hundred steps instead of 10,000.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "testing/bench.h"
#include "expr/expr.h"
#include "values/routines.h"
#include "console/headless.h"
#include "console/progress.h"
#include "console/routines.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/bench/ptysink.h"
#include "runtime/runtime.h"

using namespace kor;

namespace {

using kor::testing::benchTiny;

// The step count is fixed before the timed loop starts, so every iteration of one benchmark
// performs the same number of increments.
int steps() { return benchTiny() ? 300 : 10000; }

using con::bench::PtySink;

void BM_ProgressBarOnTerminal(benchmark::State& state) {
  PtySink pty;
  // The console is reset before the pseudo-terminal backend is installed, so state left by an
  // earlier benchmark does not carry into this one.
  con::resetConsole();
  if (!pty.install()) {
    state.SkipWithError("no terminal");
    return;
  }
  rt::installModules({&values::module(), &expr::module(), &con::module()});
  // CNCM must exist before the caption block first reads it with getVar inside the bar's drawing.
  rt::publicVar("CNCM", Value(""));
  con::setTitle("Utilitário de atualização"_cp);
  int n = steps();
  for (auto _ : state) {
    // The caption is evaluated when the bar draws, so it shows the value CNCM holds at that
    // moment; after the first assignment it reads "Lendo 10000000".
    Value caption = makeBlock([](Args&) { return Value("Lendo " + rt::getVar("CNCM").string()); });
    Value bar = con::TPROGBAR_INIT(con::TPROGBAR(), Value(n), caption, Value::logical(true));
    for (int i = 0; i < n; ++i) {
      // For i below 10,000, 10000000 + i always has eight digits, so every caption has the same
      // length.
      rt::assignVar("CNCM", Value(std::to_string(10000000 + i)));
      con::TPROGBAR_INCREMENTA(bar, Value(1));
    }
    con::TPROGBAR_CLOSE(bar);
  }
  state.counters["steps"] = n;
  // PtySink counts every byte written since it was built, including the title and the setup
  // output; kAvgIterations divides that total by the number of iterations.
  state.counters["bytes_per_run"] =
      benchmark::Counter(static_cast<double>(pty.bytes.load()), benchmark::Counter::kAvgIterations);
  // The backend built on the slave side is detached here, before the PtySink destructor at scope
  // end closes those streams and descriptors.
  con::setBackend(nullptr);
}
BENCHMARK(BM_ProgressBarOnTerminal)->Unit(benchmark::kMillisecond);

// The same loop on the headless backend: the facility's own cost.
void BM_ProgressBarHeadless(benchmark::State& state) {
  con::resetConsole();
  con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
  rt::installModules({&values::module(), &expr::module(), &con::module()});
  rt::publicVar("CNCM", Value(""));
  int n = steps();
  for (auto _ : state) {
    Value caption = makeBlock([](Args&) { return Value("Lendo " + rt::getVar("CNCM").string()); });
    Value bar = con::TPROGBAR_INIT(con::TPROGBAR(), Value(n), caption, Value::logical(true));
    for (int i = 0; i < n; ++i) {
      rt::assignVar("CNCM", Value(std::to_string(10000000 + i)));
      con::TPROGBAR_INCREMENTA(bar, Value(1));
    }
    con::TPROGBAR_CLOSE(bar);
  }
  state.counters["steps"] = n;
  con::setBackend(nullptr);
}
BENCHMARK(BM_ProgressBarHeadless)->Unit(benchmark::kMillisecond);

void BM_SaveRestoreWholeScreen(benchmark::State& state) {
  con::resetConsole();
  con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
  // Row r gets 80 copies of 'A' + r (row 0 'A', row 1 'B'), so the saved screen is not blank.
  for (int r = 0; r <= con::maxRow(); ++r) con::writeAt(r, 0, std::string(80, static_cast<char>('A' + r)), 0x1F);
  for (auto _ : state) {
    std::string saved = con::saveScreen();
    con::restoreScreen(saved);
    // Keeps the saved buffer alive as an observable result, so the save and restore are not
    // discarded.
    benchmark::DoNotOptimize(saved.data());
  }
  con::setBackend(nullptr);
}
BENCHMARK(BM_SaveRestoreWholeScreen)->Unit(benchmark::kMicrosecond);

// Restoring alternately two different whole screens on the terminal: every
// cell changes each time.
void BM_RestoreChangedScreenOnTerminal(benchmark::State& state) {
  PtySink pty;
  con::resetConsole();
  if (!pty.install()) {
    state.SkipWithError("no terminal");
    return;
  }
  // Only the first byte of the converted literal is passed as the fill character.
  con::fillRect(0, 0, con::maxRow(), con::maxCol(), static_cast<uint8_t>("░"_cp[0]), 0x1B);
  std::string a = con::saveScreen();
  // The second fill changes both the character and the attribute of every cell, so the snapshots a
  // and b differ everywhere.
  con::fillRect(0, 0, con::maxRow(), con::maxCol(), 'x', 0x4F);
  std::string b = con::saveScreen();
  bool flip = false;
  for (auto _ : state) {
    // The screen holds b after the second fill, and flip starts false, so the first restore
    // redraws b over itself; from then on a and b alternate.
    con::restoreScreen(flip ? a : b);
    flip = !flip;
  }
  con::setBackend(nullptr);
}
BENCHMARK(BM_RestoreChangedScreenOnTerminal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
