// The Windows spooler path of platform/printers.h against a real print
// system: under Wine the spooler's printers are the CUPS queues of the
// scheduler CUPS_SERVER names. scripts/wine-printing.sh starts a private
// scheduler with a raw queue whose device appends each job's bytes to a
// file, and runs this program with
//   CUPS_SERVER        the scheduler ("127.0.0.1:PORT"),
//   KOR_SPOOLER_QUEUE  the queue's name,
//   KOR_SPOOLER_OUT    the device's file (a Windows path).
// Without them (a plain run of the suite) the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/printers.h"

namespace kor::plat {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    queue = env("KOR_SPOOLER_QUEUE");
    out = env("KOR_SPOOLER_OUT");
    if (queue.empty() || out.empty() || env("CUPS_SERVER").empty())
      GTEST_SKIP() << "no print queue given (scripts/wine-printing.sh runs these under Wine with a private CUPS)";
  }
  // The device file once it holds `size` bytes more than `before` (the
  // scheduler runs the job after the spooler handed it over), or what it
  // holds after a minute.
  std::string arrived(size_t before, size_t size) {
    std::string got;
    for (int i = 0; i < 600; ++i) {
      got = readWholeFile(out).value_or("");
      if (got.size() >= before + size) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return got.size() >= before ? got.substr(before) : got;
  }
  std::string queue, out;
};

TEST_F(Spooler, TheSchedulersQueueIsAPrinter) {
  auto queues = printerOps().queues();
  ASSERT_TRUE(queues.has_value());
  auto q = std::find_if(queues->begin(), queues->end(), [&](const PrintQueue& p) { return p.name == queue; });
  ASSERT_NE(q, queues->end()) << queue << " is not among " << queues->size() << " printers";
  EXPECT_TRUE(q->accepting);
  EXPECT_FALSE(q->device.empty());
}

// Every byte value, control sequences included, and more than one write's
// worth (the spooler is written a megabyte at a time): the device gets the
// job's bytes exactly, nothing added, nothing translated.
TEST_F(Spooler, RawJobReachesTheDeviceByteForByte) {
  std::string job = "\x1b@\x1b" "E" "Relat\xa2rio\r\n\x0c";
  for (int i = 0; i < 256; ++i) job.push_back(static_cast<char>(i));
  while (job.size() < (1u << 20) + 4096) job += "linha de teste " + std::to_string(job.size()) + "\r\n";
  size_t before = readWholeFile(out).value_or("").size();
  PrintStatus st = printerOps().sendRaw(queue, job, "kor spooler test", 60000);
  ASSERT_TRUE(st.ok()) << st.code << " " << st.message;
  std::string got = arrived(before, job.size());
  ASSERT_EQ(got.size(), job.size());
  EXPECT_TRUE(got == job) << "the bytes differ from the job's";
}

TEST_F(Spooler, AMissingQueueIsAnErrorWithTheSystemsWords) {
  PrintStatus st = printerOps().sendRaw(queue + "_NAO_EXISTE", "x", "kor", 10000);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message.find("OpenPrinter"), std::string::npos) << st.message;
}

}  // namespace
}  // namespace kor::plat
