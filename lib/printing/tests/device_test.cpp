// The output channel: how devices resolve, a report to a file device, and
// jobs through the tests' own CUPS scheduler with their control sequences
// intact; failures (missing folder, missing or stopped queue, no
// scheduler, a refused job) reach the error handler and lose nothing.
#include "printing/device.h"

#include <gtest/gtest.h>

#include "errors/tests/fixture.h"
#include "platform/platform.h"
#include "platform/printers.h"
#include "printing/tests/cups.h"
#include "runtime/runtime.h"

namespace kor::printing {
namespace {

using kor::testing::FolderTest;
using testing::sharedCups;

// ESC/P bytes a report sends: compressed, emphasized, a NUL, form feed.
const std::string kReport = std::string("A\x0f" "B\x1b" "EC") + std::string(1, '\0') + "D\x1b\x2d\x01\r\n\x0c";

class DeviceTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    saved_ = rt::setErrorHandler([this](rt::ErrorRecord& e) {
      errors.push_back(e);
      return rt::ErrorAnswer::byDefault();
    });
  }
  void TearDown() override {
    rt::setErrorHandler(saved_);
    plat::printerOps() = plat::defaultPrinterOps();
    FolderTest::TearDown();
  }
  std::vector<rt::ErrorRecord> errors;

 private:
  rt::ErrorHandler saved_;
};

// Port names are accepted case-insensitively and with or without a trailing colon, but a bare
// "LPT", a two-digit port or a name with an extension is rejected. The ".WIN" suffix marks a
// Windows printer; windowsPrinterName strips it, and gives "" when nothing is left or when the
// rest is itself a port name such as PRN.
TEST(DeviceNames, PortsWindowsPrintersAndFiles) {
  for (const char* p : {"LPT1", "lpt2:", "PRN", "COM3", "aux"}) EXPECT_TRUE(isPortName(p)) << p;
  for (const char* p : {"LPT", "LPT10", "REL.TXT", "LPT1.TXT", ""}) EXPECT_FALSE(isPortName(p)) << p;
  EXPECT_TRUE(isWindowsPrinter("epson.win"));
  EXPECT_EQ(windowsPrinterName("EPSON LX.WIN"), "EPSON LX");
  EXPECT_EQ(windowsPrinterName("PRN.WIN"), "");
  EXPECT_EQ(windowsPrinterName(".WIN"), "");
}

TEST(DeviceNames, PortsMapToQueues) {
  // Three fake queues with four fields each; the cases below pick among them by queue name or by
  // the share named in the device field.
  std::vector<plat::PrintQueue> qs = {{"sala", "smb://servidor/epson", true, false},
                                      {"HP", "ipp://10.0.0.2/ipp", true, true},
                                      {"lpt2", "usb://Epson/LX", true, false}};
  struct Case {
    const char* port;
    const char* share;
    const char* queue;
  } cases[] = {
      {"LPT1", "\\\\SERVIDOR\\EPSON", "sala"},  // the queue whose device names the share
      {"LPT1", "\\\\OUTRO\\hp", "HP"},          // the queue named like the share's printer
      {"LPT2", "", "lpt2"},                     // the queue named like the port
      {"LPT3:", "", ""},                        // none: the default queue
  };
  // value_or("?") turns a missing result into "?", which matches no expected name; an empty string
  // is a real result and means the default queue, as for LPT3:.
  for (const Case& c : cases) EXPECT_EQ(queueForPort(qs, c.port, c.share).value_or("?"), c.queue) << c.port;
  // With an empty queue list there is nothing to map, so the result is nullopt rather than the ""
  // that the LPT3: case gets from a non-empty list.
  EXPECT_FALSE(queueForPort({}, "LPT1", "").has_value());
}

TEST_F(DeviceTest, AReportToAFileTemplateArrivesWhole) {
  // The part between bars in DISPOSITIVO is evaluated: "REL|1+1|.PRN" gives 1+1 = 2, so the target
  // is REL2.PRN.
  rt::publicVar("DISPOSITIVO", Value("REL|1+1|.PRN"));
  auto job = PrintJob::open("teste");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->destination().target, "REL2.PRN");
  // The first write ends right after ESC E, five bytes in, so the file must join the two writes
  // without adding or dropping a byte, NUL included.
  ASSERT_TRUE(job->write(kReport.substr(0, 5)));
  ASSERT_TRUE(job->write(kReport.substr(5)));
  EXPECT_TRUE(job->close());
  EXPECT_EQ(read("REL2.PRN"), kReport);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DeviceTest, TheHtmlPseudoPrintersDeviceWritesIntoItsFolder) {
  // The folder must exist before the job opens; makeDir gives 0 on success.
  ASSERT_EQ(plat::makeDir("EMAIL"), 0);
  // A backslash separates the folder, and 'REL'+'01' evaluates to REL01, so the page is read back
  // as EMAIL/REL01.HTM.
  auto job = PrintJob::open(DeviceSpec{"EMAIL\\|'REL'+'01'|.HTM", "", ""});
  ASSERT_TRUE(job);
  job->write("<b>ok</b>");
  EXPECT_TRUE(job->close());
  EXPECT_EQ(read("EMAIL/REL01.HTM"), "<b>ok</b>");
}

TEST_F(DeviceTest, AFileInAMissingFolderIsACreationErrorNamingIt) {
  // NAOHA does not exist, so the open fails, and one error reaches the handler with the create
  // code, the path-not-found system code and a filename that names REL.TXT.
  auto job = PrintJob::open(DeviceSpec{"NAOHA/REL.TXT", "", ""});
  EXPECT_FALSE(job);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, rt::kErrCreate);
  EXPECT_EQ(errors[0].osCode, plat::kPathNotFound);
  EXPECT_NE(errors[0].filename.find("REL.TXT"), std::string::npos);
}

TEST_F(DeviceTest, ARefusedJobIsReportedAndKeptInARescueFile) {
  // The fake sendRaw always refuses, and the fixture's handler answers the default. The test
  // expects exactly one send, no second attempt, and a kErrPrint error whose operation is
  // EPSON.PRN although the device was EPSON.WIN. The bytes must survive in the rescue file.
  int tries = 0;
  plat::printerOps().queues = [] {
    return std::optional<std::vector<plat::PrintQueue>>({{"EPSON", "", true, true}});
  };
  plat::printerOps().sendRaw = [&](const std::string&, const std::string&, const std::string&, int64_t) {
    ++tries;
    return plat::PrintStatus{plat::kNotReady, "lp: falhou"};
  };
  auto job = PrintJob::open(DeviceSpec{"EPSON.WIN", "", ""});
  ASSERT_TRUE(job);
  job->write(kReport);
  EXPECT_FALSE(job->close());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, rt::kErrPrint);
  EXPECT_EQ(errors[0].subsystem, "TERM");
  EXPECT_EQ(errors[0].operation, "EPSON.PRN");
  EXPECT_TRUE(errors[0].canRetry);
  ASSERT_FALSE(job->rescueFile().empty());
  EXPECT_EQ(read(job->rescueFile()), kReport);
  EXPECT_EQ(tries, 1);
}

TEST_F(DeviceTest, ARetriedJobThatGoesThroughLeavesNoRescueFile) {
  int tries = 0;
  // Replacing the fixture's handler means errors stays empty here; TearDown still restores the
  // handler saved in SetUp.
  rt::setErrorHandler([](rt::ErrorRecord&) { return rt::ErrorAnswer::retry(); });
  plat::printerOps().queues = [] {
    return std::optional<std::vector<plat::PrintQueue>>({{"EPSON", "", true, true}});
  };
  std::string sent;
  plat::printerOps().sendRaw = [&](const std::string&, const std::string& b, const std::string&, int64_t) {
    // The first send fails and the retry answer makes the job send again; the second send records
    // the bytes and returns a default status, which counts as success.
    if (++tries == 1) return plat::PrintStatus{plat::kNotReady, "sem papel"};
    sent = b;
    return plat::PrintStatus{};
  };
  auto job = PrintJob::open(DeviceSpec{"EPSON.WIN", "", ""});
  ASSERT_TRUE(job);
  job->write(kReport);
  EXPECT_TRUE(job->close());
  EXPECT_EQ(sent, kReport);
  EXPECT_TRUE(job->rescueFile().empty());
  // A successful retry must leave no rescue file behind, checked by name pattern in the current
  // folder.
  EXPECT_TRUE(plat::listDir(".", "IMPRES*.PRN").empty());
}

TEST_F(DeviceTest, AQueueJobDroppedWithoutCloseIsKeptNotSent) {
  int sends = 0;
  plat::printerOps().queues = [] {
    return std::optional<std::vector<plat::PrintQueue>>({{"EPSON", "", true, true}});
  };
  plat::printerOps().sendRaw = [&](const std::string&, const std::string&, const std::string&, int64_t) {
    ++sends;
    return plat::PrintStatus{};
  };
  {
    auto job = PrintJob::open(DeviceSpec{"EPSON.WIN", "", ""});
    ASSERT_TRUE(job);
    job->write(kReport);
  }
  // Dropping the job sends nothing; its bytes go to IMPRES001.PRN instead.
  EXPECT_EQ(sends, 0);
  EXPECT_EQ(read("IMPRES001.PRN"), kReport);
}

// --- through the private scheduler ------------------------------------------

class CupsTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // When the shared scheduler cannot start, the test is skipped with the reason, not failed;
    // DeviceTest::SetUp runs first, so the handler is already installed.
    if (!sharedCups().start()) GTEST_SKIP() << sharedCups().why();
  }
};

TEST_F(CupsTest, AWindowsPrinterDeviceSendsTheBytesIntact) {
  ASSERT_TRUE(sharedCups().addQueue("EPSON"));
  // The second argument is the job's title; the queue must receive kReport byte for byte.
  auto job = PrintJob::open(DeviceSpec{"EPSON.WIN", "", ""}, "relatorio");
  ASSERT_TRUE(job);
  job->write(kReport);
  EXPECT_TRUE(job->close());
  EXPECT_EQ(sharedCups().received("EPSON"), kReport);
  EXPECT_TRUE(errors.empty());
}

TEST_F(CupsTest, APortRedirectedToAShareReachesTheShareQueue) {
  ASSERT_TRUE(sharedCups().addQueue("matricial"));
  // LPT1 redirected to the share \\SERVIDOR\MATRICIAL resolves to the lower-case queue
  // "matricial", matched by the share's printer name.
  auto job = PrintJob::open(DeviceSpec{"LPT1", "\\\\SERVIDOR\\MATRICIAL", ""});
  ASSERT_TRUE(job);
  EXPECT_EQ(job->destination().target, "matricial");
  job->write("linha 1\r\n" + kReport);
  EXPECT_TRUE(job->close());
  EXPECT_EQ(sharedCups().received("matricial"), "linha 1\r\n" + kReport);
}

TEST_F(CupsTest, AMissingOrStoppedQueueIsAPrinterError) {
  ASSERT_TRUE(sharedCups().addQueue("parada"));
  ASSERT_TRUE(sharedCups().disableQueue("parada"));
  // Both a queue that does not exist and one that is disabled make open fail. Each failure adds a
  // kErrPrint error with the same sub-code.
  EXPECT_FALSE(PrintJob::open(DeviceSpec{"NAOEXISTE.WIN", "", ""}));
  EXPECT_FALSE(PrintJob::open(DeviceSpec{"PARADA.WIN", "", ""}));
  ASSERT_EQ(errors.size(), 2u);
  for (const rt::ErrorRecord& e : errors) {
    EXPECT_EQ(e.genCode, rt::kErrPrint);
    EXPECT_EQ(e.subCode, 2014);
  }
  EXPECT_EQ(errors[0].operation, "NAOEXISTE.PRN");
}

TEST_F(CupsTest, NoSchedulerIsAPrinterErrorNotAHang) {
  std::string server = sharedCups().server();
  // setEnv restores CUPS_SERVER before the first ASSERT, so a failing assertion cannot leave the
  // variable pointing at the dead port.
  plat::setEnv("CUPS_SERVER", "127.0.0.1:9");  // nothing listens there
  auto job = PrintJob::open(DeviceSpec{"LPT1", "", ""});
  plat::setEnv("CUPS_SERVER", server);
  EXPECT_FALSE(job);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].operation, "LPT1.PRN");
}

}  // namespace
}  // namespace kor::printing
