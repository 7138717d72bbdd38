// The support console on the sample data, driven through a headless
// console by an operator: the folder confirmed, the menu bar, the audit
// history of a code, the desktop notes, and leaving.
#include "app/korsup/support.h"

#include "app/tests/fixture.h"
#include "console/desktopnotes.h"
#include "console/menu.h"
#include "testing/tmux.h"

namespace kor::korsup {
namespace {

using app::testing::Operator;
using app::testing::readTable;

class Korsup : public app::testing::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    startup::installProgram({&module()});
    makeSampleHere();
  }
  int runConsole(std::vector<Operator::Answer> answers) {
    auto op = std::make_unique<Operator>(std::move(answers));
    oper = op.get();
    con::setBackend(std::move(op));
    return startup::runApplication([] { MAIN(); });
  }
  // The code of the first audit record and how many records it has.
  std::pair<std::string, size_t> auditedCode() {
    app::testing::TableRows audit = readTable(product("RICLA9.DBF"));
    std::string code = audit.rows.at(0).at("NCM").string();
    size_t n = 0;
    for (auto& r : audit.rows) n += r.at("NCM").string() == code;
    return {code, n};
  }
};

TEST_F(Korsup, ShowsTheAuditHistoryOfACodeFromTheMenuBar) {
  auto [code, records] = auditedCode();
  std::vector<Operator::Answer> answers = {{"Confirme a pasta", con::key::Enter},
                                           {"Auditoria", con::key::Right},
                                           {"Auditoria", con::key::Enter},
                                           {"Histórico de um NCM"_cp.data(), con::key::Enter}};
  for (char c : code) answers.push_back({"Código NCM:"_cp.data(), c});
  answers.push_back({"->", con::key::Esc});
  answers.push_back({"Tabelas", con::key::Esc});
  answers.push_back({"Encerrar o console", con::key::Enter});
  int code0 = -1;
  try {
    code0 = runConsole(answers);
  } catch (...) {
    ADD_FAILURE() << oper->stuck() << "\nanswers left " << oper->answersLeft();
  }
  EXPECT_EQ(code0, 0) << oper->stuck();
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();

  std::vector<std::string> lines = auditHistory(code);
  EXPECT_EQ(lines.size(), records);
  std::string listScreen = oper->seen().at(4 + code.size());
  EXPECT_NE(listScreen.find(lines.back().substr(0, 60)), std::string::npos) << listScreen;
  EXPECT_NE(listScreen.find(code), std::string::npos);
}

TEST_F(Korsup, ItemsOfRoutinesTheProgramLacksAreDisabledAndTheMainScreenIsTheLibrarys) {
  std::vector<BarMenu> menus = supportMenus();
  bool browseOn = rt::routineExists("DB_EDIT");
  EXPECT_EQ(con::itemEnabled(menus[0].items.at(0)), browseOn);
  EXPECT_TRUE(con::itemEnabled(menus[1].items.at(0)));
  EXPECT_EQ(con::itemEnabled(menus[2].items.at(0)), rt::routineExists("CAMPOVALOR"));

  EXPECT_EQ(runConsole({{"Confirme a pasta", con::key::Enter},
                        {"Tabelas", con::key::Esc},
                        {"Encerrar o console", con::key::Enter}}),
            0);
  std::string main = oper->seen().at(1);
  EXPECT_NE(main.find(" Korvo - Console de Suporte "), std::string::npos);
  EXPECT_NE(main.find("Korvo Informática"_cp.data()), std::string::npos);
}

TEST_F(Korsup, CancellingTheFolderEndsAtOnce) {
  EXPECT_EQ(runConsole({{"Confirme a pasta", con::key::Esc}}), 0);
}

#ifdef KORSUP_EXE
// The real program in a tmux pane: the bar by a mouse click, the history by
// keys, leaving with the terminal given back.
TEST_F(Korsup, InARealTerminal) {
  kor::testing::Tmux term("korsup");
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  auto [code, records] = auditedCode();
  rt::set(rt::Set::Default, Value(product()));
  std::vector<std::string> lines = auditHistory(code);
  tables::closeAll();
  ASSERT_FALSE(lines.empty());
  term.newSession("t", "'env TERM=tmux-256color PS1=\"$ \" sh'");
  ASSERT_TRUE(term.waitFor("t", "$", 10000));
  term.run("send-keys -t t 'cd " + dir + " && WINDIR=" + file("WINDOWS") + " " + KORSUP_EXE + "; echo EXIT=$?' Enter");
  ASSERT_TRUE(term.waitFor("t", "Confirme a pasta", 20000)) << term.pane("t");
  term.run("send-keys -t t Enter");
  ASSERT_TRUE(term.waitFor("t", "Ferramentas", 20000)) << term.pane("t");
  // A left click on "Auditoria" (row 1, column 13), press and release.
  term.run("send-keys -t t -H 1b 5b 3c 30 3b 31 34 3b 32 4d 1b 5b 3c 30 3b 31 34 3b 32 6d");
  ASSERT_TRUE(term.waitFor("t", "Histórico de um NCM", 20000)) << term.pane("t");
  term.run("send-keys -t t Enter");
  ASSERT_TRUE(term.waitFor("t", "Código NCM:", 20000)) << term.pane("t");
  term.run("send-keys -t t '" + code + "' Enter");
  ASSERT_TRUE(term.waitFor("t", "->", 20000)) << term.pane("t");
  std::string shown = term.pane("t");
  EXPECT_NE(shown.find(code), std::string::npos) << shown;
  term.run("send-keys -t t Escape");
  term.run("send-keys -t t Escape");
  ASSERT_TRUE(term.waitFor("t", "Encerrar o console", 20000)) << term.pane("t");
  term.run("send-keys -t t Enter");
  ASSERT_TRUE(term.waitFor("t", "EXIT=0", 20000)) << term.pane("t");
  EXPECT_EQ(term.pane("t").find("Ferramentas"), std::string::npos);  // the shell's screen is back
}
#endif

}  // namespace
}  // namespace kor::korsup
