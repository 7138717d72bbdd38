// Browse grid and memo editor benchmarks:
//   browse_*        one movement of the grid over a 1,000,000-record table
//                   indexed on its code, then the grid settled and drawn
//                   (headless, and into a pseudo-terminal); the process's
//                   resident memory is reported beside
//   browse_watch    one look of the grid's watch that finds nothing new
//   memo_type_end   one character typed at the end of a 500 KB text, and
//                   the editor's window drawn
// KOR_BENCH_SIZE=tiny divides the table by 50 and the text by 10.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/bench.h"
#include "console/browse.h"
#include "console/headless.h"
#include "console/keys.h"
#include "console/memoedit.h"
#include "console/routines.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/bench/ptysink.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/indexes.h"
#include "values/routines.h"

using namespace kor;

namespace {

using kor::testing::benchTiny;

uint32_t records() { return benchTiny() ? 20000 : 1000000; }

// The table, made once per size in the temporary folder and kept there for
// later runs.
void openTable() {
  static bool done = [] {
    std::string dir = plat::tempDir() + "/kor-browse-bench";
    plat::makeDirs(dir);
    rt::set(rt::Set::Default, Value(dir));
    rt::set(rt::Set::HardCommit, Value::logical(false));
    rt::installModules({&values::module(), &expr::module(), &tables::engineModule(), &con::module()});
    std::string name = "B" + std::to_string(records());
    bool fresh = !plat::fileExists(dir + "/" + name + ".dbf") || !plat::fileExists(dir + "/" + name + ".ntx");
    if (fresh) {
      plat::removeFile(dir + "/" + name + ".dbf");
      tables::createTable(name, {{"CODE", 'C', 8, 0}, {"NAME", 'C', 30, 0}, {"QTY", 'N', 10, 2}, {"DATA", 'D', 8, 0}});
    }
    tables::OpenSpec s;
    s.file = name;
    tables::WorkArea* w = tables::area(tables::openTable(s));
    if (fresh) {
      w->appendMany(records(), [](uint32_t i, uint32_t) {
        // Codes in a scrambled order, so the index order is not the record order.
        uint32_t c = (i * 7919u) % 100000000u;
        char b[16];
        std::snprintf(b, sizeof b, "%08u", c);
        return std::vector<std::pair<int, Value>>{{1, Value(b)},
                                                  {2, Value("Produto " + std::to_string(i))},
                                                  {3, Value::number(i * 0.25, 2)},
                                                  {4, Value::ymd(2020 + int(i % 5), 1 + int(i % 12), 1 + int(i % 28))}};
      });
      w->unlock();
      tables::IndexSpec ix;
      ix.file = name;
      ix.key = "CODE";
      tables::orderCreate(*w, ix);
    } else {
      tables::orderListAdd(*w, name);
    }
    w->goTop();
    return true;
  }();
  (void)done;
}

con::Browse grid() {
  con::Browse b(3, 1, 21, 77);
  for (const char* f : {"CODE", "NAME", "QTY", "DATA"}) b.addColumn(*con::columnFromText(f));
  b.addColumn(*con::columnFromText("QTY * 2", "Dobro", "@E 999,999,999.99"));
  b.stabilize();
  return b;
}

using con::bench::PtySink;

// One movement, settled and drawn, per iteration; `back` undoes the
// movement when the grid hit an end (or every other time, when alternating).
void moveBench(benchmark::State& state, int key, int back, bool terminal, bool alternate = false) {
  con::resetConsole();
  PtySink* pty = nullptr;
  if (terminal) {
    pty = new PtySink;
    if (!pty->install()) {
      delete pty;
      state.SkipWithError("no terminal");
      return;
    }
  } else {
    con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
  }
  openTable();
  con::Browse b = grid();
  bool forward = true;
  for (auto _ : state) {
    b.applyKey(forward ? key : back);
    b.stabilize();
    con::refresh();
    if (alternate || b.hitTop() || b.hitBottom()) {
      b.setHitTop(false), b.setHitBottom(false);
      forward = !forward;
    }
  }
  state.counters["records"] = records();
  state.counters["resident_MB"] = static_cast<double>(plat::residentBytes()) / (1024.0 * 1024.0);
  con::setBackend(nullptr);
  delete pty;
}

void BM_BrowsePgDn(benchmark::State& s) { moveBench(s, con::key::PgDn, con::key::CtrlPgUp, false); }
void BM_BrowsePgUp(benchmark::State& s) { moveBench(s, con::key::PgUp, con::key::CtrlPgDn, false); }
void BM_BrowseBottomTop(benchmark::State& s) { moveBench(s, con::key::CtrlPgDn, con::key::CtrlPgUp, false); }
void BM_BrowseEndHome(benchmark::State& s) { moveBench(s, con::key::End, con::key::Home, false, true); }
void BM_BrowseCellRight(benchmark::State& s) { moveBench(s, con::key::Right, con::key::Left, false, true); }
void BM_BrowseCellDown(benchmark::State& s) { moveBench(s, con::key::Down, con::key::Up, false); }
void BM_BrowsePgDnTerminal(benchmark::State& s) { moveBench(s, con::key::PgDn, con::key::CtrlPgUp, true); }
void BM_BrowseBottomTopTerminal(benchmark::State& s) { moveBench(s, con::key::CtrlPgDn, con::key::CtrlPgUp, true); }
// One look of the watch that finds nothing changed: the rows shown read
// again from the file, compared, nothing drawn.
void BM_BrowseWatchLook(benchmark::State& state) {
  con::resetConsole();
  con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
  openTable();
  con::Browse b = grid();
  b.applyKey(con::key::PgDn);
  b.stabilize();
  for (auto _ : state)
    if (b.refreshChanged()) state.SkipWithError("a look found a change nobody made");
  state.counters["records"] = records();
  con::setBackend(nullptr);
}

BENCHMARK(BM_BrowsePgDn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseWatchLook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowsePgUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseBottomTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseEndHome)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseCellRight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseCellDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowsePgDnTerminal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseBottomTopTerminal)->Unit(benchmark::kMicrosecond);

void BM_MemoTypeAtEnd(benchmark::State& state) {
  con::resetConsole();
  con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
  rt::set(rt::Set::Insert, Value::logical(true));
  size_t size = benchTiny() ? 50000 : 500000;
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "Linha " + std::to_string(i) + " de um texto longo com algumas palavras para quebrar\r\n";
  con::MemoSpec spec;
  spec.top = 5, spec.left = 10, spec.bottom = 19, spec.right = 69;
  con::MemoEditor ed(text, spec);
  ed.applyKey(con::key::CtrlPgDn);
  for (auto _ : state) {
    ed.applyKey('a');
    ed.draw();
    con::refresh();
  }
  state.counters["text_KB"] = static_cast<double>(size) / 1000.0;
  con::setBackend(nullptr);
}
BENCHMARK(BM_MemoTypeAtEnd)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
