// Delimited text: the reader's rules, the import (_CSVDBF) of files as
// spreadsheets write them, its refusals of malformed files, the export
// (_DBFCSV), round trips, the field helpers, and independent readers
// (GDAL's ogrinfo, LibreOffice) where they are installed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "tables/csv.h"
#include "tables/engine/dbf.h"
#include "tables/tablesvc.h"
#include "values/charset.h"
#include "values/textform.h"
#include "tables/layer.h"
#include "values/cp850.h"
#include "testing/libreoffice.h"
#include "fixture.h"

namespace kor::tables::testing {
namespace {

using csv::splitValues;

// Runs splitValues with ';' and turns a refusal into a test failure that shows the line, so each
// case below only has to compare the values it gets back.
std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> v;
  EXPECT_TRUE(splitValues(line, ';', v)) << line;
  return v;
}

// The cases give the splitting rules. A separator inside double quotes becomes a blank, so "Rua A;
// 10" comes back as "Rua A  10". A trailing separator adds an empty value. Blanks around the line
// are trimmed. Single quotes also quote. A quote inside an unquoted value stays as it is. An empty
// line gives one empty value.
TEST(CsvReader, SplitsValues) {
  struct Case {
    const char* line;
    std::vector<std::string> values;
  } cases[] = {
      {"1;\"Rua A; 10\";x", {"1", "Rua A  10", "x"}},
      {"a;;c", {"a", "", "c"}},
      {"a;b;", {"a", "b", ""}},
      {"  a;b  ", {"a", "b"}},
      {"\"\";x", {"", "x"}},
      {"\"He said \"\"hi\"\"\";2", {"He said \"hi\"", "2"}},
      {"'quoted';\"dq\"", {"quoted", "dq"}},
      {"12\" pipe;3", {"12\" pipe", "3"}},
      {"\"a\"b\";c", {"a\"b", "c"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.values) << c.line;
  std::vector<std::string> v;
  // A quote that opens a value but never closes makes splitValues return false.
  EXPECT_FALSE(splitValues("1;\"open;2", ';', v));
}

// The reader is fed through a callback that hands out at most 3 bytes per call, so a "\r\n" and
// whole lines are split across reads. Once at reaches the end of data, the callback returns 0. For
// example, "a\r\nb\r\n" is served as "a\r\n" and then "b\r\n". max is the line-length limit given
// to the reader, and the reader's fault after the last line is copied out when asked for.
std::vector<std::string> linesOf(const std::string& data, csv::Fault* fault = nullptr, size_t max = 100) {
  size_t at = 0;
  csv::LineReader r(
      [&](char* buf, int64_t n) {
        // k is the smallest of the space offered, 3, and the bytes still unread.
        int64_t k = std::min<int64_t>(n, static_cast<int64_t>(std::min<size_t>(3, data.size() - at)));
        std::copy(data.data() + at, data.data() + at + k, buf);
        at += static_cast<size_t>(k);
        return k;
      },
      max);
  std::vector<std::string> out;
  std::string line;
  while (r.next(line)) out.push_back(line);
  if (fault) *fault = r.fault();
  return out;
}

TEST(CsvReader, LineEndsOfEveryKind) {
  using V = std::vector<std::string>;
  EXPECT_EQ(linesOf("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(linesOf("a\nb\nc"), (V{"a", "b", "c"}));
  // Lone carriage returns also end lines.
  EXPECT_EQ(linesOf("a\rb\r"), (V{"a", "b"}));
  // Another kind of break inside a line (a break within a cell): a blank.
  EXPECT_EQ(linesOf("a\nx\r\nb\rc\n"), (V{"a", "x", "b c"}));
  // The first break seen fixes the kind of break: here it is "\r\n", so the lone "\n" inside the
  // next line becomes a blank.
  EXPECT_EQ(linesOf("a\r\nx\ny\r\n"), (V{"a", "x y"}));
  // Empty lines are kept as empty strings, and a last line with no break after it is still
  // returned.
  EXPECT_EQ(linesOf("\r\n\r\nz"), (V{"", "", "z"}));
  csv::Fault f;
  // The string is built with an explicit length of 7 so that the NUL byte is part of the data.
  // Reading stops before the line holding it, which leaves only "ok".
  EXPECT_EQ(linesOf(std::string("ok\nb\0d\n", 7), &f), (V{"ok"}));
  EXPECT_EQ(f, csv::Fault::NulByte);
  // A 101-character line is over the default limit of 100 passed in linesOf.
  linesOf("short\n" + std::string(101, 'x') + "\n", &f);
  EXPECT_EQ(f, csv::Fault::LineTooLong);
}

class Csv : public LayerTest {
 protected:
  // The VirtualClock is made after the base fixture is set up and dropped before the base tears
  // down, so it lives only within each test.
  void SetUp() override {
    LayerTest::SetUp();
    clock = std::make_unique<plat::VirtualClock>();
  }
  void TearDown() override {
    clock.reset();
    LayerTest::TearDown();
  }
  void write(const std::string& name, const std::string& bytes) {
    // The file is written in binary mode so that "\r", "\n" and high bytes reach the disk
    // unchanged, with no newline translation.
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The table files in the folder.
  std::vector<std::string> tables() {
    std::vector<std::string> out;
    // The extension is matched without regard to case. The refusal test uses this list to check
    // that no table was left behind.
    for (const auto& e : plat::listDir(dir, "*"))
      if (layer::endsWithNoCase(e.name, ".dbf")) out.push_back(e.name);
    return out;
  }
  // Every record of the current area as {field: value} rows (values trimmed).
  std::vector<std::vector<std::string>> rows() {
    std::vector<std::vector<std::string>> out;
    WorkArea* w = area();
    // Records are walked from goTop with skip(1) until eof, and fields are numbered from 1.
    // Trailing blanks are cut because the fields are fixed width.
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::vector<std::string> r;
      for (int i = 1; i <= w->fieldCount(); ++i) r.push_back(std::string(rtrim(w->getField(i).str())));
      out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 1; i <= area()->fieldCount(); ++i) out.push_back(area()->field(i)->name);
    return out;
  }
  // Runs an import that is refused: the alert is answered, its text kept.
  std::string refused(const Value& name) {
    std::string shown;
    // The probe captures the screen text when the alert appears, and key code 13 is typed to
    // answer it. clearScript then drops anything left of that script so the next test starts
    // clean.
    screen->probe([&] { shown = screen->text(); }).type({13});
    EXPECT_EQ(_CSVDBF(name), "");
    screen->clearScript();
    return shown;
  }
  std::unique_ptr<plat::VirtualClock> clock;
};

TEST_F(Csv, ImportsQuotedValuesWidthsAndHeaderNames) {
  std::string longest(37, 'z');
  // The file opens with an empty line, which is skipped, so the header comes from the first line
  // with text. The header's empty last title adds no field. The ";;" line holds no values and
  // gives no record. Short rows are padded with empty values.
  write("in.csv",
        "\r\n"
        "C\xa2" "digo;Descri\x87\xc6o do item;Valor %;Vazio;\r\n"  // code page 850
        "1;\"Rua A; 10\";x\r\n"
        ";;\r\n"
        "2;" + longest + ";\r\n");
  // The fifth argument is the alias. The returned path is the table now open in the current area.
  std::string t = _CSVDBF(Value(file("in.csv")), Value(), Value(), Value(), Value("IMP"));
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t, area()->path());
  EXPECT_EQ(area()->alias(), "IMP");
  // A title that cannot be used as a name falls back to CAMPO plus its 0-based column, so the
  // second column becomes CAMPO1.
  EXPECT_EQ(names(), (std::vector<std::string>{"CODIGO", "CAMPO1", "VALOR", "VAZIO"}));
  // Widths come from the data: 37 is the longest value in the column, and 1 is the single "x".
  EXPECT_EQ(area()->field(2)->len, 37);
  EXPECT_EQ(area()->field(3)->len, 1);
  EXPECT_EQ(area()->field(4)->len, 10);  // never a value
  EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"1", "Rua A  10", "x", ""}, {"2", longest, "", ""}}));
}

TEST_F(Csv, RecognisesTheCodePageOfTheFile) {
  // The same words in the three code pages; mode 3 keeps the accents, the
  // default (4) gives plain letters.
  std::string oem = std::string("Nome;Cidade\r\n") + std::string("Jos\x82;Concei\x87\xc6o\r\n");
  std::string ansi = values::oemToAnsi(oem);
  std::string utf8 = values::oemToUtf8(oem);
  std::string expected = std::string("Conceição"_cp);
  for (const std::string& bytes : {oem, ansi, utf8}) {
    write("cp.csv", bytes);
    ASSERT_FALSE(_CSVDBF(Value(file("cp.csv")), Value(), Value(), Value(), Value("K"), Value(3)).empty());
    EXPECT_EQ(rows().at(0).at(1), expected);
    // The width is 9 for all three files, the length of the expected word. It is the same for the
    // UTF-8 file, whose bytes outnumber its characters.
    EXPECT_EQ(area()->field(2)->len, 9);
    closeArea();
    ASSERT_FALSE(_CSVDBF(Value(file("cp.csv")), Value(), Value(), Value(), Value("K")).empty());
    EXPECT_EQ(rows().at(0).at(1), "Conceicao");
    closeArea();
  }
}

TEST_F(Csv, HeaderlessFilesLfEndsAndNamedTables) {
  // _CabecCSV is made a public array here, and the import fills it with the titles.
  rt::publicVar("_CabecCSV", Value::array());
  write("lf.csv", "a;b;c\n1;2\n\n;;\n3;4;5;6\n");
  // The third argument, true, says the file has no header, so fields are named CAMPO0 onward. The
  // fourth, false, gives a table named starting with "TM" that is left closed, which is why it is
  // opened below. The field count, 4, is set by the widest row.
  std::string t = _CSVDBF(Value(file("lf.csv")), Value(), Value::logical(true), Value::logical(false));
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.rfind("TM", 0), 0u) << t;  // a named table, closed
  EXPECT_EQ(areaOf(t), 0);
  OpenSpec s;
  s.file = t;
  ASSERT_NE(openTable(s), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"CAMPO0", "CAMPO1", "CAMPO2", "CAMPO3"}));
  EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{
                        {"a", "b", "c", ""}, {"1", "2", "", ""}, {"3", "4", "5", "6"}}));
  // Without the flag the first line names the fields; _CabecCSV gets the titles.
  write("h.csv", "\"1st\";\"Nome/Apelido\";x y;NOME\rA;B;C;D\r");
  ASSERT_FALSE(_CSVDBF(Value(file("h.csv"))).empty());
  std::vector<std::string> n = names();
  EXPECT_EQ(n[0], "CAMPO0");   // does not begin with a letter
  EXPECT_EQ(n[1], "CAMPO1");   // 11 characters
  EXPECT_EQ(n[2], "CAMPO2");   // a blank
  EXPECT_EQ(n[3], "NOME");
  Value titles = rt::getVar("_CabecCSV");
  ASSERT_EQ(titles.size(), 4u);
  // The list is 0-based, so at(1) is the second column's title, kept whole without its quotes.
  EXPECT_EQ(titles.at(1).str(), "Nome/Apelido");
  EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"A", "B", "C", "D"}}));
}

TEST_F(Csv, MalformedFilesAreRefusedAndLeaveNoTable) {
  // _CSVWIDTH sets the line-length limit to 20000, and that number appears in the refusal text.
  // The 1 << 20 character value in long.csv goes past it.
  rt::publicVar("_CSVWIDTH", Value(20000));
  write("quote.csv", "a;b\r\n1;\"never closed\r\n2;3\r\n");
  // The length 10 includes the NUL byte.
  write("zero.csv", std::string("a;b\r\n1;\0\r\n", 10));
  write("long.csv", "a;b\r\n1;" + std::string(1 << 20, 'x') + "\r\n");
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "C" + std::to_string(i) + ";";
  write("wide.csv", wide + "\r\n1\r\n");
  write("empty.csv", "");
  write("blank.csv", "\r\n   \r\n\r\n");
  // A folder named like a file makes opening it fail with DOS error 5 (access denied). The file
  // held open exclusively gives 32 (sharing violation), and the absent file gives 2 (file not
  // found).
  plat::makeDir(file("folder.csv"));
  write("held.csv", "a;b\r\n1;2\r\n");
  struct Case {
    const char* file;
    std::string says;
  } cases[] = {
      {"quote.csv", "Aspas sem fechamento na linha 2"},
      {"zero.csv", "byte 0 na linha 2"},  // not "nul": a device name on Windows
      {"long.csv", "passa de 20000 caracteres"},
      {"wide.csv", "tem 3000 colunas"},
      {"empty.csv", std::string("não tem linhas com dados"_cp)},
      {"blank.csv", std::string("não tem linhas com dados"_cp)},
      {"folder.csv", "dos error 5"},
      {"held.csv", "dos error 32"},
      {"missing.csv", "dos error 2"},
  };
  // held.csv is opened exclusively before any case runs and is closed only after all of them.
  plat::OpenResult held = plat::openFile(file("held.csv"), plat::Access::ReadWrite, plat::Share::Exclusive,
                                         plat::Disposition::OpenExisting);
  ASSERT_TRUE(held.ok());
  for (const Case& c : cases) {
    // Each file is refused both with and without the fourth argument. Either way, the alert must
    // name the cause, and no .dbf file and no open work area may remain.
    for (bool temp : {true, false}) {
      std::string shown;
      screen->probe([&] { shown = screen->text(); }).type({13});
      EXPECT_EQ(_CSVDBF(Value(c.file), Value(), Value(), Value::logical(temp)), "") << c.file;
      screen->clearScript();
      EXPECT_NE(shown.find(c.says), std::string::npos) << c.file << "\n" << shown;
      EXPECT_TRUE(tables().empty()) << c.file;
      EXPECT_TRUE(usedAreas().empty()) << c.file;
    }
  }
  plat::closeFile(held.handle);
}

// A table with every kind of field the export writes.
void makeExportTable(const std::string& name) {
  // The table has two character fields, a numeric field with one decimal, a logical field and a
  // memo. It is opened exclusively under the alias _MK, filled and then closed.
  ASSERT_TRUE(createTable(name, {{"COD", 'C', 6, 0}, {"NOME", 'C', 20, 0}, {"VALOR", 'N', 5, 1},
                                 {"OK", 'L', 1, 0}, {"OBS", 'M', 10, 0}}));
  OpenSpec s;
  s.file = name;
  s.alias = "_MK";
  s.shared = false;
  int n = openTable(s);
  WorkArea* w = area(n);
  struct Row {
    const char *cod, *nome;
    double valor;
    bool ok;
    const char* obs;
  } rows[] = {{"A1", "Ação; \"citação\"", 12.5, true, "linha 1\r\nlinha 2"},
              {"B2", "Plain", -3, false, ""},
              {"C3", "", 0, true, "ç"}};
  for (const Row& r : rows) {
    ASSERT_TRUE(w->append());
    w->putField(1, Value(r.cod));
    w->putField(2, Value(std::string(values::utf8ToOem(r.nome))));
    w->putField(3, Value::number(r.valor, 1));
    w->putField(4, Value::logical(r.ok));
    w->putField(5, Value(values::utf8ToOem(r.obs)));
  }
  closeArea(n);
}

TEST_F(Csv, ExportWritesWindows1252WithTheChosenFields) {
  makeExportTable("exp");
  _DBFCSV(Value("exp"), Value(file("all.csv")));
  // By default the header holds the field names. Numbers get a decimal comma and one decimal
  // place, logicals become Verdadeiro or Falso, a "\r\n" in a memo becomes a blank, and each line
  // ends with "\r\n".
  EXPECT_EQ(read("all.csv"),
            "COD;NOME;VALOR;OK;OBS\r\n"
            "A1;A\xe7\xe3o cita\xe7\xe3o;12,5;Verdadeiro;linha 1 linha 2\r\n"  // ";" and quotes gone
            "B2;Plain;-3,0;Falso;\r\n"
            "C3;;0,0;Verdadeiro;\xe7\r\n");
  EXPECT_EQ(areaOf("DbfCsv"), 0);  // opened and closed by the export

  // Quote flag, a condition, fields left out (the last one: every line ends
  // with the separator), own headers.
  _DBFCSV(Value("exp"), Value(file("some.csv")), Value(";"), Value("VALOR > 0"), Value(), Value(),
          Value::array({Value(std::string("Código"_cp)), Value("Nome")}), Value::logical(true),
          Value::array({Value("OK"), Value("obs")}));
  EXPECT_EQ(read("some.csv"), "C\xf3" "digo;Nome;VALOR;\r\n\"A1\";\"A\xe7\xe3o cita\xe7\xe3o\";12,5;\r\n");
  // Another separator is taken out of the values too; no header.
  _DBFCSV(Value("exp"), Value(file("nohead.csv")), Value(","), Value("COD = 'B2'"), Value(), Value::logical(true));
  EXPECT_EQ(read("nohead.csv"), "B2,Plain,-30,Falso,\r\n");
  // An open table stays open, on its record.
  OpenSpec s;
  s.file = "exp";
  int n = openTable(s);
  area(n)->goTo(2);
  _DBFCSV(Value("exp"), Value(file("open.csv")));
  // The export reuses the table already open. It leaves that area on record 2 and writes the same
  // text as with the table closed.
  EXPECT_EQ(area(n)->recNo(), 2u);
  EXPECT_EQ(read("open.csv"), read("all.csv"));
}

TEST_F(Csv, RoundTripKeepsValuesAccentsAndEmptyColumns) {
  makeExportTable("exp");
  _DBFCSV(Value("exp"), Value(file("rt.csv")), Value(), Value(), Value(), Value(), Value(), Value::logical(true));
  // Mode 3 keeps the accents, so the values come back in OEM as they were stored. The separator
  // and quotes removed during the export do not return.
  ASSERT_FALSE(_CSVDBF(Value(file("rt.csv")), Value(), Value(), Value(), Value("BACK"), Value(3)).empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"COD", "NOME", "VALOR", "OK", "OBS"}));
  std::vector<std::vector<std::string>> r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0][1], values::utf8ToOem("Ação citação"));
  // VALOR comes back as the character text "12,5", as it was exported.
  EXPECT_EQ(r[0][2], "12,5");
  EXPECT_EQ(r[0][4], "linha 1 linha 2");
  EXPECT_EQ(r[2][1], "");
  EXPECT_EQ(r[2][4], values::utf8ToOem("ç"));
}

TEST_F(Csv, FieldHelpers) {
  makeTable("t", 2);
  OpenSpec s;
  s.file = "t";
  ASSERT_NE(openTable(s), 0);
  area()->goTo(2);
  EXPECT_EQ(STRFIELD(Value("VALOR")), "    3.00");
  // The name is matched without regard to case. Given a value, the result keeps the 8-character
  // width with two decimals, so 12.345 shows as 12.35.
  EXPECT_EQ(STRFIELD(Value("valor"), Value::number(12.345, 3)), "   12.35");
  // NADA is not a field and is dropped. Each result is a pair whose second item, at(1), is the
  // value.
  Value got = GETFIELDS(Value::array({Value("NCM"), Value("NADA"), Value("valor")}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at(0).at(1).str(), "10000002");
  // The record is locked before SETFIELDS writes NOME. The empty result here comes back even
  // though NADA is in the list.
  area()->lockRecord();
  EXPECT_EQ(SETFIELDS(Value::array({Value::array({Value("NOME"), Value("novo")}),
                                    Value::array({Value("NADA"), Value("x")})}))
                .size(),
            0u);
  EXPECT_EQ(std::string(rtrim(area()->getField(2).str())), "novo");
}

// --- independent readers ------------------------------------------------------

bool have(const std::string& program) {
  // Only these two folders are searched.
  for (const char* d : {"/usr/bin/", "/usr/local/bin/"})
    if (plat::fileExists(std::string(d) + program)) return true;
  return false;
}

// Runs a program with an argument list and waits for it; its exit code.
int run(const std::string& program, const std::vector<std::string>& args) {
  // A pid of 0 or less means the start failed. No exit code within the 120000 wait also gives -1.
  int64_t pid = plat::startProcess(program, args);
  if (pid <= 0) return -1;
  return plat::waitProcess(pid, 120000).value_or(-1);
}

TEST_F(Csv, GdalReadsTheImportedTableAndTheExport) {
  if (!have("ogr2ogr")) GTEST_SKIP() << "GDAL (gdal-bin) is not installed";
  write("g.csv", "Cod;Nome;Valor\r\n1;\"Rua A; 10\";2,5\r\n2;Beta;\r\n");
  std::string t = _CSVDBF(Value(file("g.csv")), Value(), Value(), Value::logical(false));
  ASSERT_FALSE(t.empty());
  // ogr2ogr converts the imported .dbf to CSV. The expected text shows the header's names, the
  // blanked separator inside "Rua A  10", and "2,5" kept as text.
  ASSERT_EQ(run("/usr/bin/ogr2ogr", {"-f", "CSV", file("g_out.csv"), tablePath(t)}), 0);
  EXPECT_EQ(read("g_out.csv"), "COD,NOME,VALOR\n\"1\",Rua A  10,\"2,5\"\n\"2\",Beta,\n");

  makeExportTable("exp");
  _DBFCSV(Value("exp"), Value(file("e.csv")), Value(), Value(), Value(), Value(), Value(), Value::logical(true));
  // The export is read directly as a CSV source. When written back with commas, values that hold a
  // comma come out quoted.
  ASSERT_EQ(run("/usr/bin/ogr2ogr", {"-f", "CSV", file("e_out.csv"), file("e.csv")}), 0);
  std::string back = read("e_out.csv");
  EXPECT_NE(back.find("B2,Plain,\"-3,0\",Falso,"), std::string::npos) << back;
  EXPECT_NE(back.find("A1,A\xe7\xe3o cita\xe7\xe3o,\"12,5\""), std::string::npos) << back;
}

// LibreOffice opens the export as a user would, told that it is Windows-1252
// text (what the export writes), and shows every accent. The text columns
// are compared; the numbers follow LibreOffice's own locale.
TEST_F(Csv, LibreOfficeOpensTheExportWithItsAccents) {
  std::string soffice = kor::testing::findLibreOffice();
  if (soffice.empty())
    GTEST_SKIP() << "LibreOffice (soffice) is not installed: the export is not read back by LibreOffice";
  makeExportTable("exp");
  _DBFCSV(Value("exp"), Value(file("lo.csv")));
  kor::testing::LibreOfficeText r =
      kor::testing::libreOfficeToCsv(soffice, file("lo.csv"), file("lo"), kor::testing::TextImport{';', '"', plat::kCp1252});
  ASSERT_TRUE(r.ok()) << r.error;
  auto rows = kor::testing::csvRows(r.csv);
  ASSERT_EQ(rows.size(), 4u) << r.csv;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"COD", "NOME", "VALOR", "OK", "OBS"}));
  // Every row must have five columns, so no value was split at a separator.
  for (auto& row : rows) ASSERT_EQ(row.size(), 5u) << r.csv;
  EXPECT_EQ(rows[1][1], "Ação citação");
  EXPECT_EQ(rows[1][4], "linha 1 linha 2");
  EXPECT_EQ(rows[2][3], "Falso");
  EXPECT_EQ(rows[3][4], "ç");
}

// The conversion's plumbing, checked with a stand-in for soffice (a shell
// script) where LibreOffice is not installed: the arguments reach it as a
// list (a folder name with a blank and an accent stays one argument, the
// profile goes as a file URL), the CSV is read from where soffice writes
// it, and a failed conversion says why.
TEST_F(Csv, LibreOfficeConversionPassesItsArgumentsAndReadsItsOutput) {
#ifdef _WIN32
  GTEST_SKIP() << "the stand-in for soffice is a POSIX shell script";
#else
  const std::string stub = file("soffice");
  // The script writes each argument on its own line to args.txt. If STUB_EXIT is set, it exits
  // with that code. Otherwise it writes a fixed CSV into the folder given after --outdir, named
  // after the last argument with its extension changed to .csv.
  write("soffice",
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + file("args.txt") + "\"\n"
        "[ -n \"$STUB_EXIT\" ] && exit \"$STUB_EXIT\"\n"
        "out=; prev=; last=\n"
        "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; last=$a; done\n"
        "name=${last##*/}\n"
        "printf 'COD;NOME\\nA1;\"A\\303\\247\\303\\243o; \"\"x\"\"\"\\n' > \"$out/${name%.*}.csv\"\n");
  // owner_all makes the script executable so it can be started as a program.
  std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  write("lo.csv", "x");
  // The blank and the accent in the folder name check that an argument is never split apart or
  // mangled on its way to the program.
  const std::string work = file("pasta com espa\xc3\xa7o");
  kor::testing::LibreOfficeText r = kor::testing::libreOfficeToCsv(stub, file("lo.csv"), work, kor::testing::TextImport{});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(kor::testing::csvRows(r.csv),
            (std::vector<std::vector<std::string>>{{"COD", "NOME"}, {"A1", "Ação; \"x\""}}));
  std::vector<std::string> args;
  std::istringstream lines(read("args.txt"));
  for (std::string l; std::getline(lines, l);) args.push_back(l);
  EXPECT_EQ(args, kor::testing::libreOfficeCsvArgs(file("lo.csv"), work + "/out", work + "/profile", kor::testing::TextImport{}));
  ASSERT_EQ(args.size(), 8u);
  EXPECT_EQ(args[0], "-env:UserInstallation=" + kor::testing::fileUrl(work + "/profile"));
  EXPECT_NE(args[0].find("pasta%20com%20espa%C3%A7o/profile"), std::string::npos) << args[0];
  // 59 and 34 are the ASCII codes of ';' and '"'.
  EXPECT_EQ(args[2], "--infilter=CSV:59,34,ANSI,1");
  EXPECT_EQ(args[4], "csv:Text - txt - csv (StarCalc):59,34,76,1");

  // STUB_EXIT makes the script exit before writing any CSV. It is unset straight away so that
  // later conversions run normally.
  plat::setEnv("STUB_EXIT", "3");
  r = kor::testing::libreOfficeToCsv(stub, file("lo.csv"), work);
  plat::unsetEnv("STUB_EXIT");
  EXPECT_EQ(r.error, stub + " ended with 3");
  // Code page 850 has no LibreOffice name, so the conversion reports that instead of converting.
  EXPECT_EQ(kor::testing::libreOfficeToCsv(stub, file("lo.csv"), work, kor::testing::TextImport{';', '"', 850}).error,
            "no LibreOffice name for code page 850");
#endif
}

}  // namespace
}  // namespace kor::tables::testing
