// The audit-trail check (clasupd --verificar) over a RICLA9 of 1,000,000
// sealed records (10,000 with KOR_BENCH_SIZE=tiny): every record read from
// a shared, read-only area and its check key made again. The goal is under
// 2 s. The trail is written once, before the timing, with the audit's own
// check key; one record in 100,000 carries a wrong key, so the report is
// not empty.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/audit.h"
#include "app/update.h"
#include "app/verify.h"
#include "platform/platform.h"
#include "startup/program.h"
#include "tables/engine.h"
#include "values/dates.h"
#include "testing/bench.h"

namespace {

using kor::testing::benchTiny;

using namespace kor;
namespace fs = std::filesystem;

uint32_t trailSize() {
  return benchTiny() ? 10000 : 1000000;
}

// RICLA9.DBF of `count` records in `folder`, appended 10,000 at a time.
bool writeTrail(const fs::path& folder, uint32_t count) {
  const std::vector<tables::FieldDef> fields = {
      {"DATA", 'D', 8, 0},  {"HORA", 'C', 8, 0},  {"TERMINAL", 'C', 15, 0}, {"USUARIO", 'C', 20, 0},
      {"MODO", 'C', 1, 0},  {"NCM", 'C', 8, 0},   {"TABELA", 'C', 10, 0},   {"CAMPO", 'C', 10, 0},
      {"EX", 'C', 3, 0},    {"ANTES", 'C', 100, 0}, {"DEPOIS", 'C', 100, 0}, {"CHAVE", 'C', 32, 0},
  };
  std::string file = (folder / "RICLA9.DBF").string();
  if (!tables::createTable(file, fields)) return false;
  tables::OpenSpec s;
  s.file = file;
  s.shared = false;
  int n = tables::openTable(s);
  if (!n) return false;
  tables::WorkArea& a = *tables::area(n);
  const char* names[] = {"II", "IPI", "PIS", "COFINS", "UNIDADE"};
  auto fill = [&](uint32_t, uint32_t rec) {
    app::AuditKeyParts p;
    p.data = Value::date(julianFromYmd(2026, 1 + rec % 12, 1 + rec % 28));
    p.hora = "10:" + std::to_string(10 + rec % 50) + ":00";
    p.terminal = "ESTACAO01      ";
    p.usuario = "operador            ";
    p.modo = "6";
    p.ncm = std::to_string(10000000 + rec % 90000000);
    p.campo = names[rec % 5];
    p.campo.resize(10, ' ');
    p.antes = std::to_string(rec % 20) + ".00";
    p.depois = std::to_string(rec % 17) + ".50";
    p.recno = rec;
    std::string key = rec % 100000 == 7 ? std::string(32, '0') : app::checkKey(p);
    return std::vector<std::pair<int, Value>>{
        {1, p.data},        {2, Value(p.hora)},  {3, Value(p.terminal)}, {4, Value(p.usuario)},
        {5, Value(p.modo)}, {6, Value(p.ncm)},   {7, Value("RICLAS")},   {8, Value(p.campo)},
        {10, Value(p.antes)}, {11, Value(p.depois)}, {12, Value(key)}};
  };
  for (uint32_t done = 0; done < count; done += 10000)
    if (!a.appendMany(std::min<uint32_t>(10000, count - done), fill)) return false;
  tables::closeArea(n);
  return true;
}

void BM_VerifyTrail(benchmark::State& state) {
  fs::path root = fs::temp_directory_path() / ("kor_verify_bench_" + std::to_string(plat::processId()));
  fs::remove_all(root);
  fs::create_directories(root);
  startup::installProgram({&app::module()});
  const uint32_t count = trailSize();
  if (!writeTrail(root, count)) {
    state.SkipWithError("cannot write the trail");
    return;
  }
  app::TrailCheck last;
  for (auto _ : state) last = app::checkAuditTrail(root.string());
  if (last.records != count || last.faults.size() != (count + 99992) / 100000)
    state.SkipWithError("the check did not find what was written");
  state.counters["records"] = static_cast<double>(last.records);
  state.counters["faults"] = static_cast<double>(last.faults.size());
  state.counters["peak_MB"] = static_cast<double>(plat::peakResidentBytes()) / (1024.0 * 1024.0);
  fs::remove_all(root);
}
BENCHMARK(BM_VerifyTrail)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
