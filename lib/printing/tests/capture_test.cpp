// Ports and shares on the headless console: the progress bar of the
// shared-printer scan (_IMPCOMP) and Esc during it, CAPIMP's answers when a
// redirection fails ("Repetir", "Ajuda" and its "Tentar abrir", "Cancelar"),
// and SETPRINT.
#include "printing/capture.h"

#include <functional>

#include "printing/definitions.h"
#include "printing/tests/fixture.h"
#include "values/cp850.h"

namespace kor::printing {
namespace {

namespace key = con::key;
using testing::PrintingTest;

// The bar's window on 25 rows by 80 columns: caption on row 9, track on
// row 10, from column 20.
constexpr int kCaptionRow = 9, kTrackRow = 10, kTrackCol = 20;

class Capture : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    setDefaultGlobals();
  }
  // A network of `computers` (\\PC1..\\PCn), each sharing one printer
  // (IMPn); `onScan(i)` runs when computer i is listed.
  void network(int computers, std::function<void(int)> onScan) {
    plat::printerOps().netView = [=, this](const std::vector<std::string>& args) -> std::optional<std::string> {
      if (args.empty()) {
        std::string list;
        for (int i = 1; i <= computers; ++i) list += "\\\\PC" + std::to_string(i) + "\r\n";
        return list + "Comando concluido.\r\n";
      }
      int i = std::stoi(args[0].substr(4));
      ++scanned;
      if (onScan) onScan(i);
      return "Nome          Tipo\r\nIMP" + std::to_string(i) + "          Impressao\r\n";
    };
  }
  // The bar cells ("█") on the track row.
  int barCells() const {
    std::string row = screen->rowText(kTrackRow).substr(kTrackCol, 40);
    int n = 0;
    for (char c : row) n += c == '\xdb';
    return n;
  }
  int scanned = 0;
};

TEST_F(Capture, TheScanOfTheNetworkShowsAProgressBarByComputer) {
  struct Seen {
    std::string caption;
    int cells;
    std::string title;
  };
  std::vector<Seen> seen;
  con::setTitle("Sistema");
  network(4, [&](int) { seen.push_back({screen->rowText(kCaptionRow), barCells(), screen->titleText()}); });
  screen->type({key::Enter});
  std::string before = screen->text();
  EXPECT_EQ(_IMPCOMP().string(), "\\\\PC1\\IMP1");
  ASSERT_EQ(seen.size(), 4u);
  const int percent[] = {0, 25, 50, 75};
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    std::string caption = "Carregando impressoras da rede... " + std::to_string(percent[i]) + "%";
    EXPECT_NE(seen[i].caption.find(caption), std::string::npos) << seen[i].caption;
    EXPECT_EQ(seen[i].cells, percent[i] * 40 / 100);
    EXPECT_EQ(seen[i].title, "Sistema - " + std::to_string(percent[i]) + "%");
  }
  // Closed: the screen under the bar and the title are back.
  EXPECT_EQ(screen->text(), before);
  EXPECT_EQ(screen->titleText(), "Sistema");
}

TEST_F(Capture, EscDuringTheScanStopsItAndListsWhatWasFound) {
  // Esc comes in while the second computer is listed.
  network(5, [&](int i) {
    if (i == 2) clock.advance(50);
  });
  std::string list;
  screen->type({key::Esc}, 20).probe([&] { list = screen->text(); }, 100).type({key::Down, key::Enter});
  EXPECT_EQ(_IMPCOMP().string(), "\\\\PC2\\IMP2");
  EXPECT_EQ(scanned, 2);
  EXPECT_NE(list.find("\\\\PC1\\IMP1"), std::string::npos);
  EXPECT_EQ(list.find("\\\\PC3"), std::string::npos);
  EXPECT_NE(list.find("Impressoras compartilhadas"), std::string::npos);
}

// --- CAPIMP when the redirection fails -------------------------------------------

// A share that is not served (no queue here, the connection refused where
// ports are redirected) until `served` is set.
class FailingShare : public Capture {
 protected:
  void SetUp() override {
    Capture::SetUp();
    rt::assignVar("DISPOSITIVO", Value("LPT2"));
    rt::assignVar("NOMEREMOTO", Value("\\\\SRV\\HP"));
    plat::printerOps().queues = [this] {
      std::vector<plat::PrintQueue> qs;
      if (served) qs.push_back({"hp", "smb://SRV/HP", true, false});
      return std::optional<std::vector<plat::PrintQueue>>(qs);
    };
    plat::printerOps().connectPort = [this](const std::string&, const std::string&) {
      ++connects;
      return served ? plat::PrintStatus{} : plat::PrintStatus{53, "network path not found"};
    };
    plat::printerOps().cancelPort = [](const std::string&, bool) { return plat::PrintStatus{}; };
  }
  bool served = false;
  int connects = 0;
};

bool posixSystem() { return plat::separator() == '/'; }

TEST_F(FailingShare, RepetirAndAjudaTryAgainUntilTheShareAnswers) {
  std::vector<std::string> shown;
  auto look = [&] { shown.push_back(screen->text()); };
  std::string record = plat::absolutePath("comspec.txt");
  std::string recorder = plat::absolutePath("comspec.sh");
  std::optional<std::string> oldComspec = plat::getEnv("COMSPEC");
  if (posixSystem()) {
    ASSERT_EQ(plat::writeWholeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$*\" > " + record + ".tmp && mv " + record +
                                                 ".tmp " + record + "\n"),
              plat::kOk);
    ASSERT_EQ(plat::runShell("chmod +x " + recorder), 0);
    plat::setEnv("COMSPEC", recorder);
  }
  screen->probe(look).type({'r'})                           // the first failure: "Repetir"
      .probe(look).type({'a'})                              // the second: "Ajuda"
      .probe(look).type({posixSystem() ? 't' : 'o'})       // the help: "Tentar abrir \\SRV" (or "Ok")
      .probe([&] { look(); served = true; }).type({'r'});  // the share answers now
  bool ok = CAPIMP(true);
  if (oldComspec) plat::setEnv("COMSPEC", *oldComspec);
  else plat::unsetEnv("COMSPEC");

  EXPECT_TRUE(ok);
  ASSERT_EQ(shown.size(), 4u);
  for (int i : {0, 1, 3}) EXPECT_NE(shown[i].find("Erro ao conectar:"), std::string::npos) << i;
  EXPECT_NE(shown[0].find("LPT2 a \\\\SRV\\HP"), std::string::npos);
  EXPECT_NE(shown[2].find("Problemas ao capturar porta de impressão, verifique:"_cp), std::string::npos);
  EXPECT_NE(shown[2].find("Tentar abrir \\\\SRV"), std::string::npos);
  EXPECT_NE(shown[2].find("chamada \"HP\""), std::string::npos);
  EXPECT_EQ(text("DISPOSITIVO"), "LPT2");
  if (posixSystem()) {
    // The help's second answer starts the command interpreter on \\SRV.
    int64_t deadline = plat::defaultOps().monotonicMillis() + 10000;
    while (!plat::fileExists(record) && plat::defaultOps().monotonicMillis() < deadline)
      plat::defaultOps().sleep(5);
    EXPECT_EQ(read(record), "/C Start \\\\SRV\n");
  }
  if (!posixSystem()) {
    EXPECT_EQ(connects, 4);
  }
}

TEST_F(FailingShare, CancelarOrEscGivesUpWithoutMapping) {
  for (int answer : {int{'c'}, int{key::Esc}}) {
    SCOPED_TRACE(answer);
    screen->type({answer});
    EXPECT_FALSE(CAPIMP(true));
    EXPECT_FALSE(CAPTURADO("LPT2", "\\\\SRV\\HP"));
    EXPECT_EQ(screen->scriptLeft(), 0u);
  }
  // Without messages nothing is asked.
  EXPECT_FALSE(CAPIMP(false));
}

// --- SETPRINT -----------------------------------------------------------------------

TEST_F(Capture, SetprintRunsTheCommandQuietlyAndGivesBackItsSecondArgument) {
  if (!posixSystem()) GTEST_SKIP() << "the command below is a POSIX shell's";
  con::say(3, 5, "ANTES");
  std::string before = screen->text();
  // Every part of the command has its output and errors on the null device
  // (the shell's own descriptors, seen by its built-in test).
  Value r = SETPRINT("echo saida; [ /proc/self/fd/1 -ef /dev/null ] && [ /proc/self/fd/2 -ef /dev/null ] && "
                     ": > quieto.txt; echo >&2 erro",
                     Value::number(7, 0));
  EXPECT_EQ(r.integer(), 7);
  EXPECT_TRUE(plat::fileExists("quieto.txt"));
  EXPECT_EQ(screen->text(), before);
  // A command that fails changes nothing either; the result defaults to "".
  EXPECT_EQ(SETPRINT("exit 3").string(), "");
  EXPECT_EQ(screen->text(), before);
}

}  // namespace
}  // namespace kor::printing
