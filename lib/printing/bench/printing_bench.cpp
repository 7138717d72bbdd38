// Printing speed: a 2,000-line report with control sequences written to a
// file device line by line; the same report handed to a print queue (the
// hand-over faked, so only the job's own work is measured); loading the
// chosen definition (LERIMP) from a table of 20 definitions; and a raw job
// through a private CUPS scheduler until its bytes have reached the device
// (skipped without cupsd).
//
// KOR_BENCH_SIZE=tiny runs each case a fixed small number of times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/store.h"
#include "console/headless.h"
#include "console/routines.h"
#include "errors/handler.h"
#include "expr/expr.h"
#include "host/module.h"
#include "platform/platform.h"
#include "platform/printers.h"
#include "printing/chooser.h"
#include "printing/definitions.h"
#include "printing/device.h"
#include "printing/module.h"
#include "printing/tests/cups.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/tables.h"
#include "values/routines.h"
#include "testing/bench.h"

namespace {

using namespace kor;

using kor::testing::benchTiny;

// 20 lines under KOR_BENCH_SIZE=tiny, 2,000 otherwise.
int reportLines() { return benchTiny() ? 20 : 2000; }

std::string reportLine(int i) {
  return "\x0f" + std::to_string(100000 + i) + std::string(60, '.') + "\x1b\x45 1.234,56\x1b\x46\x12\r\n";
}

// report_bytes is the lines' bytes plus one for the final byte; since it is set on every call, the
// last iteration's count is what gets reported.
void writeReport(printing::PrintJob& job, benchmark::State& state) {
  int64_t bytes = 0;
  for (int i = 0; i < reportLines(); ++i) {
    std::string l = reportLine(i);
    job.write(l);
    bytes += static_cast<int64_t>(l.size());
  }
  job.write("\x0c");
  state.counters["report_bytes"] = static_cast<double>(bytes + 1);
}

void FileDevice(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh job on each iteration, so opening and closing are timed together with the writing.
    auto job = printing::PrintJob::open(printing::DeviceSpec{"REL|1+1|.PRN", "", ""});
    writeReport(*job, state);
    job->close();
  }
}

void QueueDeviceFakeHandOver(benchmark::State& state) {
  // Replaces the queue list with a single EPSON queue, so EPSON.WIN resolves without a real
  // printer.
  plat::printerOps().queues = [] {
    return std::optional<std::vector<plat::PrintQueue>>({{"EPSON", "", true, true}});
  };
  size_t sent = 0;
  // sendRaw only records the size it was handed and reports success, so nothing leaves the
  // process; DoNotOptimize keeps `sent` alive.
  plat::printerOps().sendRaw = [&](const std::string&, const std::string& b, const std::string&, int64_t) {
    sent = b.size();
    return plat::PrintStatus{};
  };
  for (auto _ : state) {
    auto job = printing::PrintJob::open(printing::DeviceSpec{"EPSON.WIN", "", ""});
    writeReport(*job, state);
    job->close();
  }
  benchmark::DoNotOptimize(sent);
  // Restores the real printer operations so that later cases, including the CUPS one, use the
  // system's.
  plat::printerOps() = plat::defaultPrinterOps();
}

void LoadDefinition(benchmark::State& state) {
  printing::preparePrinterTable();
  int area = tables::ABREARQ(Value("CONFIMP"));
  tables::WorkArea* a = tables::area(area);
  // Appends until CONFIMP holds 20 records, each named EPSON plus the record count and given every
  // sequence's expression; a table that already has 20 or more is left as it is.
  while (a->recCount() < 20) {
    a->append();
    a->putField(a->fieldPos("CI_IMPRES"), Value("EPSON" + std::to_string(a->recCount())));
    for (const printing::Sequence& s : printing::kSequences) a->putField(a->fieldPos(s.field), Value(s.expression));
    a->unlock();
  }
  a->commit();
  tables::closeArea(area);
  // Stores 17 as IMPRESSORA, so LERIMP loads the 17th of the 20 definitions.
  cfg::PUTMEMO(Value("IMPRESSORA"), true, Value("17"));
  for (auto _ : state) printing::LERIMP();
  // The label shows IMPRES after the runs, so the loaded definition can be checked.
  state.SetLabel(rt::getVar("IMPRES").string());
}

void CupsRawJob(benchmark::State& state) {
  auto& cups = printing::testing::sharedCups();
  // The shared scheduler is started here and stopped in main after all cases; on failure the case
  // is skipped with its reason, or with "no queue" when no reason is given.
  if (!cups.start() || !cups.addQueue("bench")) {
    state.SkipWithError(cups.why().empty() ? "no queue" : cups.why().c_str());
    return;
  }
  size_t got = 0;
  for (auto _ : state) {
    auto job = printing::PrintJob::open(printing::DeviceSpec{"BENCH.WIN", "", ""});
    writeReport(*job, state);
    job->close();
    // Reads how many bytes queue bench has received after the job closes; the last value read is
    // the one the counter reports.
    got = cups.received("bench").size();
  }
  state.counters["bytes_arrived_total"] = static_cast<double>(got);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // Each process works in its own temporary folder; the previous working folder is restored before
  // that folder is removed.
  const fs::path dir = fs::temp_directory_path() / ("kor_printing_bench_" + std::to_string(plat::processId()));
  fs::create_directories(dir);
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  rt::set(rt::Set::Default, Value(plat::currentDir()));
  con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
  rt::installModules({&values::module(), &expr::module(), &tables::engineModule(), &con::module(),
                      &host::module(), &err::module(), &cfg::module(), &tables::module(), &printing::module()});
  // Each case runs in milliseconds; tiny mode fixes one iteration, a nonzero count fixes that many
  // iterations, and 0 leaves the count to the library.
  auto add = [](const char* name, void (*fn)(benchmark::State&), int iterations) {
    auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
    if (benchTiny()) b->Iterations(1);
    else if (iterations) b->Iterations(iterations);
  };
  add("PrintJob/file_device_2000_lines", FileDevice, 0);
  add("PrintJob/queue_2000_lines_fake_handover", QueueDeviceFakeHandOver, 0);
  add("LERIMP/record_17_of_20", LoadDefinition, 0);
  add("CUPS/raw_job_2000_lines_until_arrived", CupsRawJob, 10);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Tables are closed and the scheduler stopped before leaving and removing the folder; ec keeps
  // remove_all from throwing.
  tables::closeAll();
  printing::testing::sharedCups().stop();
  fs::current_path(old);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
