// The support console's "Atualização" menu on the sample, driven through a
// headless console: the check of the audit trail shows its totals; the
// preview shows its summary and its grid, where F2 finds a code.
#include <algorithm>
#include <filesystem>

#include "app/korsup/support.h"
#include "app/preview.h"
#include "app/korsup/tests/fixture.h"
#include "app/tests/fixture.h"
#include "app/update.h"

namespace kor::korsup {
namespace {

using app::testing::Operator;

class UpdateMenu : public testing::KorsupTest {
 protected:
  // The answers that open the menu (the fourth title) and its item n (from 0).
  static std::vector<Operator::Answer> openItem(int n) {
    std::vector<Operator::Answer> a = {{"Confirme a pasta", con::key::Enter}};
    for (int i = 0; i < 3; ++i) a.push_back({"Ferramentas", con::key::Right});
    a.push_back({"Ferramentas", con::key::Enter});
    for (int i = 0; i < n; ++i) a.push_back({"Verificar trilha", con::key::Down});
    a.push_back({"Verificar trilha", con::key::Enter});
    return a;
  }
  static void leave(std::vector<Operator::Answer>& a) {
    a.push_back({"Tabelas", con::key::Esc});
    a.push_back({"Encerrar o console", con::key::Enter});
  }
};

TEST_F(UpdateMenu, TheCheckShowsItsTotals) {
  std::vector<Operator::Answer> a = openItem(0);
  const std::string totals = "Registros verificados: " + std::to_string(sample.audit) +
                             std::string("; chaves que não conferem: 0"_cp);
  a.push_back({totals, con::key::Esc});
  leave(a);
  EXPECT_EQ(runConsole(a), 0) << oper->stuck();
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
}

TEST_F(UpdateMenu, ThePreviewShowsItsSummaryAndFindsACodeInItsGrid) {
  std::filesystem::copy_file(file("GECEX269.DBF"), product("GECEX269.DBF"));
  app::Preview p;  // made with the program's settings, as the console makes it
  startup::runApplication([&] { p = app::previewUpdate(product("GECEX269.DBF"), product()); }, false);
  ASSERT_TRUE(p.ok);
  ASSERT_GT(p.changes.size(), 40u);
  const std::string last = p.changes.back().code;

  std::vector<Operator::Answer> a = openItem(1);
  a.push_back({"Tabela de origem:", con::key::Enter});
  a.push_back({"NCM na tabela de origem: " + std::to_string(p.summary.codes), con::key::Enter});
  a.push_back({"F2=Procura NCM", con::key::fn(2)});
  for (char c : last) a.push_back({"Código NCM:"_cp.data(), c});
  a.push_back({"F2=Procura NCM", con::key::fn(5)});  // the export, from the grid
  a.push_back({"Gravado em", con::key::Enter});
  a.push_back({"F2=Procura NCM", con::key::Esc});
  leave(a);
  EXPECT_EQ(runConsole(a), 0) << oper->stuck();
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  std::string csv = plat::readWholeFile(product("PREVIA.CSV")).value_or("");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(p.changes.size()) + 1);
  // The grid before the search does not show the last code; after it, it does.
  const auto& seen = oper->seen();
  size_t f2 = 0;
  while (f2 < seen.size() && seen[f2].find("F2=Procura NCM") == std::string::npos) ++f2;
  ASSERT_LT(f2 + last.size() + 1, seen.size());
  EXPECT_EQ(seen[f2].find(last), std::string::npos) << seen[f2];
  EXPECT_NE(seen[f2 + last.size() + 1].find(last), std::string::npos) << seen[f2 + last.size() + 1];
}

// F7 in the preview's grid prints the changes as a list report on the
// loaded printer definition (here a file).
TEST_F(UpdateMenu, ThePreviewPrintsItsChanges) {
  std::filesystem::copy_file(file("GECEX269.DBF"), product("GECEX269.DBF"));
  app::Preview p;
  startup::runApplication([&] { p = app::previewUpdate(product("GECEX269.DBF"), product()); }, false);
  ASSERT_TRUE(p.ok);
  ASSERT_FALSE(p.changes.empty());
  std::string out = file("previa.txt");
  rt::publicVar("DISPOSITIVO", Value(out));

  std::vector<Operator::Answer> a = openItem(1);
  a.push_back({"Tabela de origem:", con::key::Enter});
  a.push_back({"NCM na tabela de origem: " + std::to_string(p.summary.codes), con::key::Enter});
  a.push_back({"F7=Imprime", con::key::fn(7)});
  a.push_back({"Prepare a Impressora", con::key::Enter});
  a.push_back({"F7=Imprime", con::key::Esc});
  leave(a);
  EXPECT_EQ(runConsole(a), 0) << oper->stuck();
  EXPECT_EQ(oper->answersLeft(), 0u) << oper->stuck();
  std::string printed = plat::readWholeFile(out).value_or("");
  EXPECT_NE(printed.find("Prévia da atualização"_cp), std::string::npos) << printed.substr(0, 600);
  EXPECT_NE(printed.find(" Korvo Informatica --"), std::string::npos);
  EXPECT_NE(printed.find(p.changes.front().code), std::string::npos);
  EXPECT_NE(printed.find(p.changes.back().code), std::string::npos);
}

}  // namespace
}  // namespace kor::korsup
