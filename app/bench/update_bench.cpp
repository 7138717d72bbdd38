// The whole update run, start to exit, on a generated workload: a tariff
// of 10,500 records against a RICLAS of 10,000 and a RICLA9 of 50,000,
// about 19,000 audited changes. The run goes through the program's start,
// MAIN and shut-down in this process, on a headless console whose operator
// confirms the folder and closes "Atualizado!" as soon as they show.
//
// KOR_BENCH_SIZE=tiny runs a small workload once (CI keeps it building).
// Counters: audit records written, the peak resident memory of the run.
//
// BM_Copies/n runs n copies of the program at once on one folder, each a
// process of this binary (started with KOR_UPDATE_BENCH_RUN=<folder>), all
// with the same tariff: the copies meet on every RICLAS record and on the
// RICLA9 appends. BM_Copies/1 is the same start and run alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "app/tools/sample.h"
#include "app/update.h"
#include "app/writers.h"
#include "console/headless.h"
#include "console/keys.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "startup/program.h"
#include "tables/engine.h"
#include "testing/bench.h"

namespace {

using namespace kor;
namespace fs = std::filesystem;

using kor::testing::benchTiny;

// Presses Enter on the confirmation and on "Atualizado!".
class Operator : public con::HeadlessBackend {
 public:
  std::optional<con::InputEvent> readEvent(int64_t waitMs) override {
    if (!triggers_.empty() && text().find(triggers_.front()) != std::string::npos) {
      triggers_.pop_front();
      return con::InputEvent{con::key::Enter};
    }
    if (waitMs < 0) throw con::ScriptExhausted();
    return std::nullopt;
  }

 private:
  std::deque<std::string> triggers_{"Confirme a pasta do VELTAR", "Atualizado!"};
};

uint32_t recordsOf(const std::string& file) {
  tables::OpenSpec s;
  s.file = file;
  s.alias = "_COUNT";
  s.readOnly = true;
  int n = tables::openTable(s);
  uint32_t count = n ? tables::area(n)->recCount() : 0;
  if (n) tables::closeArea(n);
  return count;
}

app::SampleOptions workload() {
  if (benchTiny()) return {.codes = 200, .tariff = 210, .audit = 500, .changePercent = 14, .newPercent = 0};
  return {.codes = 10000, .tariff = 10500, .audit = 50000, .changePercent = 14, .newPercent = 0};
}

// A fresh copy of the master sample in `work`, KORVO.INI pointing at it.
void prepareWork(const fs::path& master, const fs::path& work) {
  fs::remove_all(work);
  fs::copy(master, work, fs::copy_options::recursive);
  plat::writeWholeFile((work / "WINDOWS" / "KORVO.INI").string(),
                       "[VELTAR]\r\nCAMINHO=" + (work / "VELTAR").string() + "\r\n");
}

// One run of the program in `work` on the headless console; its exit code.
int runIn(const fs::path& work) {
  plat::setEnv("WINDIR", (work / "WINDOWS").string());
  plat::changeDir(work.string());
  con::resetConsole();
  con::setBackend(std::make_unique<Operator>());
  return startup::runApplication([] { app::MAIN(""); });
}

void BM_UpdateRun(benchmark::State& state) {
  app::SampleOptions o = workload();
  fs::path root = fs::temp_directory_path() / ("kor_update_bench_" + std::to_string(plat::processId()));
  fs::path master = root / "master", work = root / "work";
  fs::remove_all(root);
  std::string failure = app::makeSample(master.string(), o);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  startup::installProgram({&app::module()});
  std::string home = plat::currentDir();
  double audits = 0, peak = 0, growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepareWork(master, work);
    uint32_t before = recordsOf((work / "VELTAR" / "RICLA9.DBF").string());
    plat::resetPeakResident();
    int64_t baseline = plat::residentBytes();
    state.ResumeTiming();

    int code = runIn(work);

    state.PauseTiming();
    peak = static_cast<double>(plat::peakResidentBytes());
    growth = peak - static_cast<double>(baseline);
    if (code != 0) state.SkipWithError("the run did not end normally");
    audits = recordsOf((work / "VELTAR" / "RICLA9.DBF").string()) - before;
    con::setBackend(nullptr);
    plat::changeDir(home);
    state.ResumeTiming();
  }
  state.counters["audit_records"] = audits;
  // The peak of the process during the run (the peak is reset before it),
  // and how far it rose above the memory held when the run started.
  state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
  state.counters["growth_MB"] = growth / (1024.0 * 1024.0);
  fs::remove_all(root);
}

BENCHMARK(BM_UpdateRun)->Unit(benchmark::kMillisecond)->Iterations(benchTiny() ? 1 : 3)->UseRealTime();

void BM_Copies(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  fs::path root = fs::temp_directory_path() / ("kor_copies_bench_" + std::to_string(plat::processId()));
  fs::path master = root / "master", work = root / "work";
  fs::remove_all(root);
  std::string failure = app::makeSample(master.string(), workload());
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  const std::string self = plat::executablePath();
  for (auto _ : state) {
    state.PauseTiming();
    prepareWork(master, work);
    state.ResumeTiming();
    std::vector<int64_t> pids;
    for (int i = 0; i < copies; ++i) pids.push_back(plat::startProcess(self, {}, {{"KOR_UPDATE_BENCH_RUN", work.string()}}));
    bool ok = true;
    for (int64_t pid : pids) ok = pid > 0 && plat::waitProcess(pid, 600000) == std::optional<int>(0) && ok;
    if (!ok) state.SkipWithError("a copy did not end normally");
  }
  fs::remove_all(root);
}

BENCHMARK(BM_Copies)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(benchTiny() ? 1 : 3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A copy started by BM_Copies: one run in the folder named.
  if (auto dir = plat::getEnv("KOR_UPDATE_BENCH_RUN")) {
    startup::installProgram({&app::module()});
    return runIn(fs::path(*dir));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
