// The support console's configuration: KORSUP.INI read at start (its
// command file offered and run), and the "Configuração" menu editing the
// control file and one of its keys, through a headless console.
#include "app/korsup/config_menu.h"
#include "app/korsup/support.h"

#include "app/korsup/tests/fixture.h"
#include "app/tests/fixture.h"
#include "console/keys.h"
#include "testing/tmux.h"

namespace kor::korsup {
namespace {

using app::testing::Operator;
using con::key::Enter;
using con::key::Esc;
using con::key::Right;

class KorsupConfig : public testing::KorsupTest {
 protected:
  // Each console run here goes to the program's end.
  int runConsole(std::vector<Operator::Answer> answers) { return runConsoleToTheEnd(std::move(answers)); }
  // "<missing>" makes a comparison fail visibly when the file does not exist.
  static std::string read(const std::string& f) { return plat::readWholeFile(f).value_or("<missing>"); }
  // From the first menu of the bar to "Configuração", opened.
  static std::vector<Operator::Answer> openConfigMenu() {
    // Each answer waits for its text on the screen and then presses its key. Four Rights move from
    // the first title to the fifth, which Enter opens.
    return {{"Confirme a pasta", Enter}, {"Tabelas", Right}, {"Auditoria", Right},
            {"Ferramentas", Right},       {"Atualiza", Right}, {"Configura", Enter}};
  }
};

// The control file line CKSLIDO=sim is expected to leave the variable KSLIDO holding "SIM", and
// the same pattern is expected for the command file's KSCOMANDO.
TEST_F(KorsupConfig, ReadsItsControlFileAndOffersTheCommandFileAtStart) {
  ASSERT_EQ(plat::writeWholeFile(product("KORSUP.INI"), "CKSLIDO=sim\r\n"), 0);
  ASSERT_EQ(plat::writeWholeFile(product("KORSUP.RUN"), "CKSCOMANDO=feito\r\n"), 0);
  // On the KORSUP.RUN prompt, Right moves to the other button before Enter. The test then expects
  // the file to be run, deleted and logged in RUNSTART.LOG.
  EXPECT_EQ(runConsole({{"Confirme a pasta", Enter},
                        {"Localizado arquivo: KORSUP.RUN", Right},
                        {"Localizado arquivo: KORSUP.RUN", Enter},
                        {"Tabelas", Esc},
                        {"Encerrar o console", Enter}}),
            0);
  EXPECT_EQ(rt::getVar("KSLIDO").string(), "SIM");
  EXPECT_EQ(rt::getVar("KSCOMANDO").string(), "FEITO");
  EXPECT_FALSE(plat::fileExists(product("KORSUP.RUN")));
  EXPECT_NE(read(product("RUNSTART.LOG")).find("Executado: KORSUP.RUN"), std::string::npos);
}

TEST_F(KorsupConfig, EditsTheControlFileFromTheMenu) {
  ASSERT_EQ(plat::writeWholeFile(product("KORSUP.INI"), "CKSLIDO=sim"), 0);
  std::vector<Operator::Answer> answers = openConfigMenu();
  answers.push_back({"Arquivo de controle", Enter});
  // Ctrl+PgDn, then 'X', then Ctrl+W is expected to save "simX" with a CRLF ending and to log
  // "Alterado" in LOGINI.LOG.
  answers.push_back({"[ESC]=Sai", con::key::CtrlPgDn});
  answers.push_back({"[ESC]=Sai", 'X'});
  answers.push_back({"[ESC]=Sai", con::key::CtrlW});
  answers.push_back({"Configura", Esc});
  answers.push_back({"Encerrar o console", Enter});
  EXPECT_EQ(runConsole(answers), 0);
  EXPECT_EQ(read(product("KORSUP.INI")), "CKSLIDO=simX\r\n");
  EXPECT_NE(read(product("LOGINI.LOG")).find("Alterado"), std::string::npos);
}

TEST_F(KorsupConfig, ChangesOneKeyOfTheControlFileFromTheMenu) {
  ASSERT_EQ(plat::writeWholeFile(product("KORSUP.INI"), "CKSLIDO=sim\r\n"), 0);
  std::vector<Operator::Answer> answers = openConfigMenu();
  // Down selects the second item. Typing NAO in the key's prompt replaces the old value "sim", and
  // the change is logged as "Editado CKSLIDO=NAO".
  answers.push_back({"Chave do arquivo de controle", con::key::Down});
  answers.push_back({"Chave do arquivo de controle", Enter});
  for (char c : std::string("CKSLIDO")) answers.push_back({"Chave:", c});
  answers.push_back({"Chave:", Enter});
  for (char c : std::string("NAO")) answers.push_back({"Antes: sim", c});
  answers.push_back({"Antes: sim", Enter});
  answers.push_back({"Configura", Esc});
  answers.push_back({"Encerrar o console", Enter});
  EXPECT_EQ(runConsole(answers), 0);
  EXPECT_EQ(read(product("KORSUP.INI")), "CKSLIDO=NAO\r\n");
  EXPECT_NE(read(product("LOGINI.LOG")).find("Editado CKSLIDO=NAO"), std::string::npos);
}

#ifdef KORSUP_EXE
// The real program in a tmux pane: the control file edited from the menu
// and saved with Ctrl+W.
TEST_F(KorsupConfig, InARealTerminalEditsTheControlFile) {
  kor::testing::Tmux term{"korsupcfg"};
  // The test is skipped, not failed, where tmux is missing.
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(plat::writeWholeFile(product("KORSUP.INI"), "CKSLIDO=sim\r\n"), 0);
  ASSERT_TRUE(openShell(term));
  ASSERT_TRUE(startKorsup(term, "Tabelas")) << term.pane("t");
  for (int i = 0; i < 4; ++i) term.keys("t", "Right");  // Configuração, the fifth title
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "Arquivo de controle", 10000)) << term.pane("t");
  term.keys("t", "Enter");
  ASSERT_TRUE(term.waitFor("t", "[ESC]=Sai", 10000)) << term.pane("t");
  EXPECT_NE(term.pane("t").find("CKSLIDO=sim"), std::string::npos) << term.pane("t");
  // 'N' is typed at the start of the text, so the saved line becomes "NKSLIDO=sim".
  term.keys("t", "'N'");
  term.keys("t", "C-w");
  // Waits until the editor's footer is gone, which shows that Ctrl+W closed it.
  ASSERT_TRUE(kor::testing::Tmux::waitUntil([&] { return term.pane("t").find("[ESC]=Sai") == std::string::npos; },
                                            10000))
      << term.pane("t");
  term.keys("t", "Escape");
  ASSERT_TRUE(term.waitFor("t", "Encerrar o console", 10000)) << term.pane("t");
  term.keys("t", "Enter");
  // Waits for "EXIT=0" in the pane before reading the saved file.
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 10000)) << term.pane("t");
  EXPECT_EQ(read(product("KORSUP.INI")), "NKSLIDO=sim\r\n");
}
#endif

}  // namespace
}  // namespace kor::korsup
