// EXTRAI_REG over records, and the memo file size watch with its log entry
// and desktop note.
#include "tables/collect.h"

#include "expr/collect.h"

#include <filesystem>
#include <fstream>

#include "console/desktopnotes.h"
#include "values/textform.h"
#include "tables/tests/fixture.h"

namespace kor::tables::testing {
namespace {

using Collect = LayerTest;

// Turns each item into its text with the padding trimmed, so results compare as plain strings.
std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : list.items()) out.push_back(std::string(alltrim(v.str())));
  return out;
}

TEST_F(Collect, ExtraiRegTakesTheCurrentRecordWithoutAWhileCondition) {
  makeTable("itens", 5);
  makeTable("outra", 1);
  // ARQCONS opens OUTRA and selects it, which makes it the area the calls below must restore.
  ASSERT_TRUE(ARQCONS(Value("outra")));
  int other = currentArea();
  // With ITENS not open and no while condition, only the current record is taken: record 1 right
  // after opening.
  Value one = EXTRAI_REG(Value("NCM"), Value("itens"));
  EXPECT_EQ(texts(one), std::vector<std::string>{"10000001"});
  EXPECT_EQ(currentArea(), other);        // the area before is selected again
  EXPECT_EQ(areaOf("ITENS"), 0);          // opened by the call, closed again

  ASSERT_TRUE(ARQCONS(Value("itens")));
  area()->goTo(2);
  selectArea(other);
  // The fourth argument filters and the sixth stops the scan. VALOR is 1.5 per record, so from
  // record 2: 3.00 is taken, 4.50 is filtered out, 6.00 is taken and 7.50 ends the scan.
  Value some = EXTRAI_REG(Value("NCM"), Value("itens"), {}, Value("VALOR <> 4.5"), {}, Value("VALOR < 7"));
  EXPECT_EQ(texts(some), (std::vector<std::string>{"10000002", "10000004"}));
  EXPECT_NE(areaOf("ITENS"), 0);          // it was open before: it stays open
  EXPECT_EQ(currentArea(), other);

  selectArea(areaOf("ITENS"));
  area()->goTop();
  // A seventh argument turns the result into one string joined by that separator.
  Value text = EXTRAI_REG(Value("VALOR"), {}, {}, {}, {}, Value(".T."), Value(";"));
  EXPECT_EQ(text.string(), "1,50;3,00;4,50;6,00;7,50");
  area()->goTop();
  // A false filter with an empty separator gives an empty string.
  EXPECT_EQ(EXTRAI_REG(Value("NOME"), {}, {}, Value(".F."), {}, {}, Value("")).string(), "");
}

TEST_F(Collect, ExtraiMatRunsOverPositions) {
  Value list = Value::array({Value(10), Value(20), Value(30)});
  rt::publicVar("ALISTA", list);
  // N_ELEM is the 1-based position, so element 2 is skipped and the result holds {20, 60}.
  Value r = expr::EXTRAI_MAT(list, Value("ALISTA[N_ELEM] * 2"), Value("N_ELEM != 2"));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r.at(1).integer(), 60);
  EXPECT_EQ(expr::EXTRAI_MAT(list, Value("N_ELEM"), {}, Value(", ")).string(), "1, 2, 3");
  Value h = Value::hash();
  h.set(Value("k"), Value("v"));
  rt::publicVar("HTAB", h);
  EXPECT_EQ(expr::HGETVALUEEX(Value("HTAB"), Value("k"), Value("-")).string(), "v");
  EXPECT_EQ(expr::HGETVALUEEX(Value("HTAB"), Value("x"), Value("-")).string(), "-");
  // A variable that is not a hash gives the default.
  EXPECT_EQ(expr::HGETVALUEEX(Value("ALISTA"), Value("k"), Value("-")).string(), "-");
}

// Opening in append mode creates a missing file without truncating it, and resize_file then sets
// the exact size.
void sized(const std::string& path, uintmax_t size) {
  { std::ofstream(path, std::ios::binary | std::ios::app); }
  std::filesystem::resize_file(path, size);
}

TEST_F(Collect, TammaxdbtWatchesDbtAndFptMemoFiles) {
  for (const char* ext : {".DBT", ".FPT"}) {
    std::string memo = std::string("notas") + ext;
    // One byte over the limit triggers both the desktop note and the log entry.
    sized(file(memo), static_cast<uintmax_t>(kMemoWatchLimit) + 1);
    TAMMAXDBT(Value("notas"), Value("Memo grande"));
    EXPECT_EQ(con::desktopNote("notas"), "Memo grande") << ext;
    std::string log = plat::readWholeFile("TAMDBT.LOG").value_or("");
    EXPECT_NE(log.find(std::string("Arquivo       : notas") + ext), std::string::npos) << log;
    // The limit plus one byte is the size written above.
    EXPECT_NE(log.find("Tamanho       : 25000001"), std::string::npos);
    EXPECT_NE(log.find("Usuario foi alertado com uma mensagem na tela principal"), std::string::npos);

    // A file exactly at the limit clears the note.
    sized(file(memo), static_cast<uintmax_t>(kMemoWatchLimit));
    TAMMAXDBT(Value("notas"), Value("Memo grande"));
    EXPECT_EQ(con::desktopNote("notas"), "") << ext;
    // Removing the memo lets the next extension start without it.
    std::filesystem::remove(file(memo));
  }
  // No memo file: nothing at all.
  con::setDesktopNote("semmemo", "antiga");
  // Without a memo file the previous note stays untouched.
  TAMMAXDBT(Value("semmemo"), Value("x"));
  EXPECT_EQ(con::desktopNote("semmemo"), "antiga");
  // The log goes to the table's folder.
  std::filesystem::create_directories(file("sub"));
  sized(file("sub/grande.DBT"), static_cast<uintmax_t>(kMemoWatchLimit) + 10);
  // A table path with a folder puts TAMDBT.LOG in that folder.
  TAMMAXDBT(Value("sub/grande"), Value("y"));
  EXPECT_TRUE(plat::fileExists(file("sub/TAMDBT.LOG")));
}

}  // namespace
}  // namespace kor::tables::testing
