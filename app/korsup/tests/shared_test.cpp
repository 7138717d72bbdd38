// Two support consoles on one product folder, each in a real terminal
// (two sessions of one tmux server): what one writes in a shared table
// shows in the other's grid at its next look, and an edit of a record the
// other holds locked waits with the lock notice, then writes.
#include <algorithm>
#include <string>
#include <vector>

#include "app/korsup/tests/fixture.h"
#include "testing/tmux.h"
#include "values/textform.h"

namespace kor::korsup {
namespace {

using app::testing::readTable;

class KorsupShared : public testing::KorsupTest {
 protected:
#ifdef KORSUP_EXE
  // korsup started in `session` and RICLAS opened in its grid, in natural
  // order.
  void openRiclas(kor::testing::Tmux& term, const std::string& session) {
    std::vector<std::string> tablesHere;
    for (const plat::DirEntry& e : plat::listDir(product(), "*.dbf")) tablesHere.push_back(e.name);
    std::sort(tablesHere.begin(), tablesHere.end());
    long tableAt = std::find(tablesHere.begin(), tablesHere.end(), "RICLAS.DBF") - tablesHere.begin();
    ASSERT_LT(tableAt, static_cast<long>(tablesHere.size()));
    ASSERT_TRUE(openShell(term, session));
    ASSERT_TRUE(startKorsup(term, "Tabelas", session)) << term.pane(session);
    term.keys(session, "Enter");
    ASSERT_TRUE(term.waitFor(session, "Navegar e editar tabela", 10000)) << term.pane(session);
    term.keys(session, "Enter");
    ASSERT_TRUE(term.waitFor(session, "RICLAS.DBF", 10000)) << term.pane(session);
    for (long i = 0; i < tableAt; ++i) term.keys(session, "Down");
    term.keys(session, "Enter");
    ASSERT_TRUE(term.waitFor(session, "(ordem natural)", 10000)) << term.pane(session);
    term.keys(session, "Enter");
    ASSERT_TRUE(term.waitFor(session, "\u2502 EX", 10000)) << term.pane(session);
  }
  void leave(kor::testing::Tmux& term, const std::string& session) {
    term.keys(session, "Escape");
    ASSERT_TRUE(kor::testing::Tmux::waitUntil(
        [&] { return term.pane(session).find("\u2502 EX") == std::string::npos; }, 10000))
        << term.pane(session);
    term.keys(session, "Escape");
    ASSERT_TRUE(term.waitFor(session, "Encerrar o console", 10000)) << term.pane(session);
    term.keys(session, "Enter");
    ASSERT_TRUE(term.waitFor(session, "EXIT=0", 10000)) << term.pane(session);
  }
#endif
  // The EX cell (three characters after the column separator) of the grid
  // row showing `code` on a screen; "?" when the code is not shown.
  static std::string exShown(const std::string& screen, const std::string& code) {
    const std::string bar = "\u2502 ";
    size_t at = screen.find(code + " " + bar);
    if (at == std::string::npos) return "?";
    std::string cell = screen.substr(at + code.size() + 1 + bar.size(), 3);
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    return cell;
  }
  // A wait for the screen line holding `label` to show `text` in the next
  // columns after it (inside the tool's window).
  static bool labelShows(kor::testing::Tmux& term, const std::string& session, const std::string& label,
                         const std::string& text) {
    return kor::testing::Tmux::waitUntil(
        [&] {
          std::string s = term.pane(session);
          size_t at = s.find(label);
          return at != std::string::npos && s.substr(at, 40).find(text) != std::string::npos;
        },
        10000);
  }
  // A wait (real time: the other program runs) for the EX cell of `code`
  // on a session's screen to read `want`.
  static bool showsEx(kor::testing::Tmux& term, const std::string& session, const std::string& code,
                      const std::string& want) {
    return kor::testing::Tmux::waitUntil([&] { return exShown(term.pane(session), code) == want; }, 15000);
  }
};

#ifdef KORSUP_EXE
TEST_F(KorsupShared, AnEditShowsInTheOtherConsoleAndALockedRecordIsWaitedFor) {
  kor::testing::Tmux term{"korsup"};
  if (!term.available()) GTEST_SKIP() << "tmux is not installed";
  app::testing::TableRows before = readTable(product("RICLAS.DBF"));
  std::string code = before.rows.at(0).at("NCM").string();
  ASSERT_NE(before.rows.at(0).at("EX").string(), "97 ");

  openRiclas(term, "a");
  openRiclas(term, "b");
  ASSERT_TRUE(showsEx(term, "b", code, std::string(rtrim(before.rows.at(0).at("EX").string()))))
      << term.pane("b");

  // Console a edits the first record's EX; console b, left waiting for a
  // key, shows it at its next look.
  term.keys("a", "Right");
  term.keys("a", "Enter");
  term.keys("a", "'97'");
  term.keys("a", "Enter");
  EXPECT_TRUE(showsEx(term, "b", code, "97")) << term.pane("b");

  // Console a holds the record in the field value tool (Alt+B) while its
  // value is typed; b's edit of the same cell waits with the lock notice.
  term.keys("a", "Left");  // the edit moved a on to DESCRICAO: back to NCM, EX beside it
  term.keys("a", "Left");
  term.keys("a", "M-b");
  ASSERT_TRUE(term.waitFor("a", "Arquivo.", 10000)) << term.pane("a");
  term.keys("a", "'RICLAS'");
  term.keys("a", "Enter");
  ASSERT_TRUE(labelShows(term, "a", "Indice..", "RICLAS")) << term.pane("a");
  term.keys("a", "'" + code + "'");
  term.keys("a", "'EX'");
  term.keys("a", "Enter");
  ASSERT_TRUE(labelShows(term, "a", "Valor...", "97")) << term.pane("a");  // a holds the record
  term.keys("b", "Right");
  term.keys("b", "Enter");
  term.keys("b", "'55'");
  term.keys("b", "Enter");
  ASSERT_TRUE(term.waitFor("b", "TRAVADO", 10000)) << term.pane("b");
  EXPECT_NE(term.pane("b").find("(RICLAS)"), std::string::npos) << term.pane("b");

  // a writes and lets go: b takes the record and writes its value over.
  term.keys("a", "'12'");
  term.keys("a", "C-y");
  term.keys("a", "Enter");
  ASSERT_TRUE(kor::testing::Tmux::waitUntil([&] { return term.pane("b").find("TRAVADO") == std::string::npos; },
                                            15000))
      << term.pane("b");
  term.keys("b", "Left");  // b's edit moved it on to DESCRICAO: back to NCM, EX beside it
  term.keys("b", "Left");
  EXPECT_TRUE(showsEx(term, "b", code, "55")) << term.pane("b");
  // a, back in its grid, shows b's value at its next look.
  EXPECT_TRUE(showsEx(term, "a", code, "55")) << term.pane("a");

  leave(term, "a");
  leave(term, "b");
  app::testing::TableRows after = readTable(product("RICLAS.DBF"));
  EXPECT_EQ(after.rows.at(0).at("EX").string(), "55 ");
  std::string log = plat::readWholeFile(product("ALTB.LOG")).value_or("");
  EXPECT_NE(log.find("Campo   : EX\r\nValor   : 12 \r\n"), std::string::npos) << log;
}
#endif

}  // namespace
}  // namespace kor::korsup
