// NTX module benchmarks, keys given directly (no table):
//   build    an index of 8-byte keys over 100,000 records (sort + write)
//   seek     10,500 random seeks in a cached 10,000-key index
//   insert   random inserts into a 50,000-key index, exclusive and shared
// KOR_BENCH_SIZE=tiny shrinks every size so that a run takes about a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/bench.h"
#include "platform/platform.h"
#include "runtime/error.h"
#include "tables/engine/ntx.h"

using namespace kor;
using namespace kor::tables::ntx;

namespace {

using kor::testing::benchTiny;

// Divides a size by 50 for tiny runs: 100,000 keys become 2,000, 10,500 seeks become 210 and
// 50,000 becomes 1,000.
size_t scaled(size_t n) { return benchTiny() ? n / 50 : n; }

std::string benchFile(const char* name) {
  // The directory is made once per process, on the first call, and its name carries the process id
  // so that runs going at the same time keep their files apart; benchFile("") therefore returns
  // the directory with a trailing slash.
  static std::string dir = [] {
    std::string d = plat::tempDir() + "/ntxbench-" + std::to_string(plat::processId());
    plat::makeDirs(d);
    return d;
  }();
  return dir + "/" + name;
}

// Keys are eight-digit zero-padded decimal strings from a seeded Mersenne Twister, so each seed
// gives the same list on every run; 4217 becomes "00004217". Values stay below 10^8, so eight
// digits and the terminator always fit the 16-byte buffer. Duplicate keys can occur.
std::vector<std::string> randomKeys(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> keys(n);
  for (auto& k : keys) {
    char b[16];
    std::snprintf(b, sizeof b, "%08u", uint32_t(rng() % 100000000u));
    k = b;
  }
  return keys;
}

// Every benchmark indexes with this spec; its keySize matches the 8-character keys and the
// KeyList(8) lists.
Spec spec8() {
  Spec s;
  s.keyExpr = "CODIGO";
  s.keySize = 8;
  return s;
}

void BM_Build(benchmark::State& st) {
  const size_t n = scaled(100000);
  std::vector<std::string> keys = randomKeys(n, 1);
  for (auto _ : st) {
    KeyList list(8);
    list.reserve(n);
    for (size_t i = 0; i < n; ++i) list.add(keys[i], uint32_t(i + 1));
    auto ix = Index::create(benchFile("build.ntx"), spec8(), list);
    benchmark::DoNotOptimize(ix.get());
  }
  st.counters["keys"] = double(n);
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

// Argument 0 opens the index exclusive and 1 opens it shared. Probes are drawn from the inserted
// keys, so every seek should hit. An untimed first pass over them warms the cache before timing
// starts.
void BM_Seek(benchmark::State& st) {
  const size_t n = scaled(10000);
  const size_t seeks = scaled(10500);
  std::vector<std::string> keys = randomKeys(n, 2);
  KeyList list(8);
  for (size_t i = 0; i < n; ++i) list.add(keys[i], uint32_t(i + 1));
  OpenOptions opt;
  opt.shared = st.range(0) != 0;
  auto ix = Index::create(benchFile("seek.ntx"), spec8(), list, opt);
  std::mt19937 rng(3);
  std::vector<std::string> probes(seeks);
  for (auto& p : probes) p = keys[rng() % n];
  for (const auto& p : probes) ix->seek(p);  // warm the cache
  size_t found = 0;
  for (auto _ : st) {
    for (const auto& p : probes) found += ix->seek(p);
  }
  // Every probe is an inserted key, so the hit count must equal probes times iterations; 210
  // probes over 5 iterations must give 1050.
  if (found != probes.size() * size_t(st.iterations())) st.SkipWithError("a seek missed");
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(seeks));
  // kIsRate combined with kInvert turns the seek total into seconds per seek rather than seeks per
  // second, scaled in base 1000.
  st.counters["per_seek"] = benchmark::Counter(double(seeks) * double(st.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                   benchmark::Counter::kIs1000);
}
BENCHMARK(BM_Seek)->Arg(0)->Arg(1)->ArgName("shared")->Unit(benchmark::kMillisecond);

// Only the inserts are timed. Rebuilding the base index while timing is paused gives each
// iteration the same starting index and the same added keys, keys[base..base+adds), which is
// 30,000 keys at full size and 600 when tiny.
void BM_Insert(benchmark::State& st) {
  const size_t base = scaled(50000), adds = scaled(30000);
  std::vector<std::string> keys = randomKeys(base + adds, 4);
  OpenOptions opt;
  opt.shared = st.range(0) != 0;
  for (auto _ : st) {
    st.PauseTiming();
    KeyList list(8);
    for (size_t i = 0; i < base; ++i) list.add(keys[i], uint32_t(i + 1));
    auto ix = Index::create(benchFile("insert.ntx"), spec8(), list, opt);
    st.ResumeTiming();
    for (size_t i = base; i < base + adds; ++i) ix->insert(keys[i], uint32_t(i + 1));
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(adds));
}
BENCHMARK(BM_Insert)->Arg(0)->Arg(1)->ArgName("shared")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Engine errors are printed to stderr with their codes and file name, then given the default
  // answer.
  rt::setErrorHandler([](rt::ErrorRecord& r) {
    std::fprintf(stderr, "error %d/%d %s\n", r.genCode, r.subCode, r.filename.c_str());
    return rt::ErrorAnswer::byDefault();
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removes the three index files, then the directory itself: substr drops the trailing slash that
  // benchFile("") ends with.
  for (const char* f : {"build.ntx", "seek.ntx", "insert.ntx"}) plat::removeFile(benchFile(f));
  plat::removeDir(benchFile("").substr(0, benchFile("").size() - 1));
  return 0;
}
