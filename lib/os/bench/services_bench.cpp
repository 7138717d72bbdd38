// JSONTOHASH of a 10 MB document, GETINFOWEB of a 1 MB answer from a local
// server, and _COMPACTA of 100 MB of tables beside Info-ZIP's zip -9 -P on
// the same files (the counter zip_ratio is ours over theirs).
// A call through the automation wrapping (BM_AutomationCall).
// KOR_BENCH_SIZE=tiny shrinks the documents and the tables.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/bench.h"
#include "os/bridge.h"
#include "os/compress.h"
#include "os/json.h"
#include "os/web.h"
#include "platform/automation.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace {

using namespace kor;

using kor::testing::benchTiny;

struct Folder : kor::testing::BenchCurrentFolder {
  Folder() : BenchCurrentFolder("osbench") {}
};

// Records as a registry service answers them, about `bytes` long.
std::string document(size_t bytes) {
  std::string s = "[";
  for (int i = 0; s.size() < bytes; ++i) {
    if (i) s += ",";
    s += R"({"cnpj":"123456780001)" + std::to_string(10 + i % 90) +
         R"(","nome":"EMPRESA EXEMPLO \u00c7 LTDA","capital":1500.50,"ativo":true,"socios":[{"nome":"A\/B","q":)" +
         std::to_string(i) + R"(}],"obs":null})";
  }
  return s + "]";
}

void BM_JsonToHash(benchmark::State& state) {
  std::string text = document(benchTiny() ? 100000 : 10000000);
  for (auto _ : state) {
    os::JsonResult r = os::parseJson(text);
    if (!r.ok) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(r.value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonToHash)->Unit(benchmark::kMillisecond);

void BM_GetInfoWeb1MB(benchmark::State& state) {
  Folder f;
  plat::writeWholeFile("WSKORVO.SYS", "PROXY=2\r\n");
  int64_t pid = plat::startProcess("/usr/bin/python3", {KOR_OS_TEST_DIR "/webserver.py", (f.dir / "port").string()});
  std::string port;
  for (int i = 0; i < 3000 && port.empty(); ++i) {
    port = plat::readWholeFile((f.dir / "port").string()).value_or("");
    if (port.empty()) plat::sleepMillis(10);
  }
  if (port.empty()) {
    state.SkipWithError("no local server");
    plat::killProcess(pid);
    return;
  }
  Value address("http://127.0.0.1:" + port + "/size/" + std::to_string(benchTiny() ? 10000 : 1 << 20));
  for (auto _ : state) {
    Value a = os::GETINFOWEB(address);
    if (a.get(Value("nStatus")).integer() != 200) state.SkipWithError("request failed");
  }
  plat::killProcess(pid);
  plat::waitProcess(pid, 10000);
}
BENCHMARK(BM_GetInfoWeb1MB)->Unit(benchmark::kMillisecond);

// Ten DBF tables of one 100-character field, records with repeating codes
// and numbers as NCM tables have them.
void makeTables(int64_t total) {
  const int recordSize = 101;
  for (int t = 0; t < 10; ++t) {
    uint32_t count = static_cast<uint32_t>(total / 10 / recordSize);
    std::string data(32, '\0');
    data[0] = 3;
    data[1] = 126, data[2] = 12, data[3] = 13;
    for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    data[8] = 65, data[9] = 0;  // header: 32 + one field of 32 + the terminator
    data[10] = recordSize, data[11] = 0;
    std::string field(32, '\0');
    field.replace(0, 5, "DADOS");
    field[11] = 'C';
    field[16] = 100;
    data += field + "\r";
    for (uint32_t r = 0; r < count; ++r) {
      std::string rec = " 8471301" + std::to_string(r % 97) + "  PRODUTO DE EXEMPLO " + std::to_string(r * 7919 % 100000) +
                        "      12,50 2026121" + std::to_string(r % 10);
      rec.resize(recordSize, ' ');
      data += rec;
    }
    data += '\x1A';
    plat::writeWholeFile("T" + std::to_string(t) + ".DBF", data);
  }
}

// Processor time in ms: this process's, or its ended children's.
int64_t cpuMillis(int who) {
  struct rusage u;
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

int64_t zipNanos() {
  int64_t t0 = plat::monotonicMillis();
  std::vector<std::string> args = {"-q", "-9", "-P", "20261213", "-j", "base.zip"};
  for (int t = 0; t < 10; ++t) args.push_back("T" + std::to_string(t) + ".DBF");
  int64_t pid = plat::startProcess("zip", args);
  if (pid <= 0 || plat::waitProcess(pid, 600000).value_or(-1) != 0) return -1;
  plat::removeFile("base.zip");
  return (plat::monotonicMillis() - t0) * 1000000;
}

void BM_Compacta100MB(benchmark::State& state) {
  Folder f;
  makeTables(benchTiny() ? (1 << 20) : 100 << 20);
  Value files = Value::array();
  for (int t = 0; t < 10; ++t) files.push(Value("T" + std::to_string(t) + ".DBF"));
  int64_t ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0;
  for (auto _ : state) {
    int64_t t0 = plat::monotonicMillis(), c0 = cpuMillis(RUSAGE_SELF);
    std::string made = os::_COMPACTA(files, (f.dir / "pack").string(), f.dir.string(), "20261213", true);
    ours += plat::monotonicMillis() - t0;
    oursCpu += cpuMillis(RUSAGE_SELF) - c0;
    if (made.empty()) state.SkipWithError("no archive");
    state.PauseTiming();
    int64_t z0 = cpuMillis(RUSAGE_CHILDREN);
    int64_t z = zipNanos();
    theirsCpu += cpuMillis(RUSAGE_CHILDREN) - z0;
    if (z < 0) state.SkipWithError("zip did not run");
    theirs += z / 1000000;
    state.ResumeTiming();
  }
  // Wall times swing with the machine's load; the processor times do not.
  state.counters["zip_ratio"] = theirs > 0 ? static_cast<double>(ours) / static_cast<double>(theirs) : 0;
  state.counters["zip_cpu_ratio"] = theirsCpu > 0 ? static_cast<double>(oursCpu) / static_cast<double>(theirsCpu) : 0;
  state.counters["ours_cpu_s"] = static_cast<double>(oursCpu) / 1000.0 / static_cast<double>(state.iterations());
  state.counters["zip_cpu_s"] = static_cast<double>(theirsCpu) / 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Compacta100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// A member call through the automation wrapping: arguments converted to
// the platform's values and the answer back, against an object that
// answers at once (the cost the library adds to every COM call).
struct Echo : plat::AutoObject {
  plat::AutoResult invoke(const std::string&, Call, const std::vector<plat::AutoValue>& args) override {
    plat::AutoResult r;
    r.ok = true;
    r.value = args.empty() ? plat::AutoValue() : args.front();
    return r;
  }
};

void BM_AutomationCall(benchmark::State& st) {
  Value o = os::automationValue(std::make_shared<Echo>());
  Value self = o;
  Args args{Value("Celula"), Value(42), Value::logical(true)};
  const auto& hook = o.objectRep()->cls->onUnknown;
  for (auto _ : st) benchmark::DoNotOptimize(hook(self, "VALUE", args));
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_AutomationCall);

BENCHMARK_MAIN();
