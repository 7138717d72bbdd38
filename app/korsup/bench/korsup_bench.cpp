// Speed of the support console: a menu of the main menu bar drawn and one
// key handled in it (goal under 1 ms), and the program's start up to its
// main screen with the menu bar drawn (goal under 100 ms), both on the
// headless console in-process, on the sample product folder.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/korsup/support.h"
#include "app/tools/sample.h"
#include "console/headless.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "startup/program.h"
#include "tables/engine.h"
#include "testing/bench.h"

namespace {

using namespace kor;

// The sample product folder and its Windows folder, made once.
const std::string& sampleRoot() {
  static const std::string root = [] {
    std::string r = kor::testing::benchFolder("korsup_bench");
    app::SampleOptions o;
    o.codes = kor::testing::benchTiny() ? 20 : 300;
    o.tariff = o.codes;
    o.audit = 10;
    app::makeSample(r, o);
    plat::setEnv("WINDIR", r + "/WINDOWS");
    return r;
  }();
  return root;
}

void freshProgram() {
  plat::changeDir(sampleRoot());
  rt::resetSettings();
  rt::resetVars();
  con::resetConsole();
  startup::installProgram({&korsup::module()});
}

void BM_MenuDrawAndOneKey(benchmark::State& state) {
  freshProgram();
  auto owned = std::make_unique<con::HeadlessBackend>();
  con::HeadlessBackend* console = owned.get();
  con::setBackend(std::move(owned));
  std::vector<korsup::BarMenu> menus = korsup::supportMenus();
  for (auto _ : state) {
    console->clearScript();
    console->type({con::key::Down, con::key::Esc}, 0);
    benchmark::DoNotOptimize(con::MENUGERAL(Value(2), Value(1), {}, {}, menus[2].items));
  }
  con::setBackend(nullptr);
}
BENCHMARK(BM_MenuDrawAndOneKey)->Unit(benchmark::kMicrosecond);

// Answers the folder's confirmation, notes the moment the menu bar shows,
// then leaves the program.
class StartWatcher : public con::HeadlessBackend {
 public:
  std::chrono::steady_clock::time_point barShown;
  bool shown = false;
  std::optional<con::InputEvent> readEvent(int64_t waitMs) override {
    std::string screen = text();
    if (!shown && screen.find(" Tabelas ") != std::string::npos) {
      barShown = std::chrono::steady_clock::now();
      shown = true;
      return con::InputEvent{con::key::Esc};
    }
    if (screen.find("Encerrar o console") != std::string::npos) return con::InputEvent{con::key::Enter};
    if (!shown && screen.find("Confirme a pasta") != std::string::npos) return con::InputEvent{con::key::Enter};
    return HeadlessBackend::readEvent(waitMs);
  }
};

void BM_StartToMainScreen(benchmark::State& state) {
  for (auto _ : state) {
    freshProgram();
    auto owned = std::make_unique<StartWatcher>();
    StartWatcher* watcher = owned.get();
    con::setBackend(std::move(owned));
    auto start = std::chrono::steady_clock::now();
    startup::runApplication([] { korsup::MAIN(); });
    if (!watcher->shown) {
      state.SkipWithError("the main screen never showed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(watcher->barShown - start).count());
    tables::closeAll();
    con::setBackend(nullptr);
  }
}
BENCHMARK(BM_StartToMainScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
