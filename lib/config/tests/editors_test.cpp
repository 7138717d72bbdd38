// The editors on a headless console: EDITINI editing, searching and
// saving (a file without a final line end, a read-only file, a file another
// program rewrites meanwhile) and INIEDIT changing, adding and confirming
// one key of a store.
#include "config/editors.h"

#include "config/store.h"
#include "config/tests/screen_fixture.h"
#include "console/keys.h"
#include "platform/fault.h"
#include "runtime/runtime.h"

namespace kor::cfg {
namespace {

using con::key::Enter;
using con::key::Esc;
using con::key::Right;

constexpr int kCtrlW = con::key::CtrlW, kCtrlPgDn = con::key::CtrlPgDn, kCtrlF = 518;
const int kF3 = con::key::fn(3);
// Answers keyed on the status line act whenever the editor waits for a key.
const char* const kHint = "[ESC]=Sai";

class EditorTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    resetEditors();  // no search term left by another test
  }
  // This queues one answer per character, each on the same trigger, so the text is typed into the
  // prompt that shows it.
  void type(const std::string& trigger, const std::string& text) {
    for (char c : text) oper->answer({{trigger, static_cast<unsigned char>(c)}});
  }
  std::string log() { return read(kEditLog); }
  // EDITINI, failing with the screen it was left waiting on.
  void editini(const std::string& file) {
    try {
      EXPECT_TRUE(EDITINI(file));
    } catch (const con::ScriptExhausted&) {
      ADD_FAILURE() << "after " << oper->seen().size() << " answers, stuck on:\n" << oper->stuck();
    }
  }
};

TEST_F(EditorTest, EditiniEditsAndSavesAddingTheMissingLineEnd) {
  write("A.TXT", "linha um\r\nlinha dois");
  // Ctrl+PgDn goes to the end of the text, so 'Z' lands after "dois". Saving then adds the missing
  // CRLF.
  oper->answer({{kHint, kCtrlPgDn}, {kHint, 'Z'}, {kHint, kCtrlW}});
  editini("A.TXT");
  expectAllAnswered();
  EXPECT_EQ(read("A.TXT"), "linha um\r\nlinha doisZ\r\n");
  EXPECT_NE(log().find("Alterado "), std::string::npos);
  EXPECT_NE(oper->seen().at(0).find("A.TXT"), std::string::npos);
  EXPECT_NE(oper->seen().at(0).find("[ESC]=Sai, [CTRL+W]=Grava, [Ctrl+F/F3]=Procura"), std::string::npos);
}

TEST_F(EditorTest, EditiniKeepsALongLineAndOddLineEndsWhenSaving) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"a\r\n" + std::string(1 << 20, 'x') + "\r\nfim", "a\r\n" + std::string(1 << 20, 'x') + "\r\nfimZ\r\n"},
      {"um\rdois\nfim", "um\rdois\nfimZ\r\n"},
      {std::string("\x80\xff\x00 bytes\r\nfim", 14), std::string("\x80\xff\x00 bytes\r\nfimZ\r\n", 17)},
  };
  for (const Case& c : cases) {
    write("A.TXT", c.before);
    oper->answer({{kHint, kCtrlPgDn}, {kHint, 'Z'}, {kHint, kCtrlW}});
    editini("A.TXT");
    expectAllAnswered();
    std::string saved = read("A.TXT");
    EXPECT_EQ(saved.size(), c.after.size());
    // The comparison uses == so that a failure prints only the first 40 characters rather than a
    // megabyte.
    EXPECT_TRUE(saved == c.after) << saved.substr(0, 40);
  }
}

TEST_F(EditorTest, EditiniLeftWithEscWritesNothing) {
  write("A.TXT", "texto");
  // Esc leaves without writing, and no edit log is created.
  oper->answer({{kHint, 'Z'}, {kHint, Esc}});
  editini("A.TXT");
  expectAllAnswered();
  EXPECT_EQ(read("A.TXT"), "texto");
  EXPECT_EQ(log(), "<missing>");
}

TEST_F(EditorTest, EditiniSearchFindsEachHitThenStartsAgain) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "linha " + std::to_string(i) + (i == 20 || i == 31 ? " alvo" : "") + "\r\n";
  write("A.TXT", text);
  oper->answer({{kHint, kCtrlF}});
  type("Procura", "ALVO");
  oper->answer({{"Procura", Enter}, {kHint, kF3}, {kHint, kF3}});
  oper->answer({{"Nenhuma outra ocorrência encontrada !"_cp.data(), Enter}});
  oper->answer({{kHint, kF3}, {kHint, 'Q'}, {kHint, kCtrlW}});
  editini("A.TXT");
  expectAllAnswered();
  std::string saved = read("A.TXT");
  EXPECT_NE(saved.find("\r\nQinha 20 alvo\r\n"), std::string::npos) << saved;  // typed over the hit's first letter
  EXPECT_EQ(saved.find("Qlinha 31"), std::string::npos);
}

TEST_F(EditorTest, EditiniSearchForATermNotThere) {
  write("A.TXT", "um\r\ndois\r\n");
  oper->answer({{kHint, kF3}});  // no earlier term: asks
  type("Procura", "XYZ");
  oper->answer({{"Procura", Enter}, {"Ocorrência não encontrada !"_cp.data(), Enter}, {kHint, Esc}});
  editini("A.TXT");
  expectAllAnswered();
}

TEST_F(EditorTest, EditiniOnAReadOnlyFileOnlyShowsIt) {
  write("A.TXT", "protegido\r\n");
  plat::FaultScope faults;
  auto open = faults.original().open;
  // Only a read-write open of A.TXT is refused. Every other request goes to the saved original
  // open, so the editor falls back to showing the file read-only.
  plat::ops().open = [open](const std::string& p, plat::Access a, plat::Share s, plat::Disposition d) {
    if (a == plat::Access::ReadWrite && p.find("A.TXT") != std::string::npos)
      return plat::OpenResult{plat::kNoHandle, plat::kAccessDenied};
    return open(p, a, s, d);
  };
  oper->answer({{"somente leitura", 'Z'}, {kHint, kCtrlW}});
  editini("A.TXT");
  expectAllAnswered();
  EXPECT_EQ(read("A.TXT"), "protegido\r\n");
  EXPECT_EQ(oper->seen().at(0).find("CTRL+W"), std::string::npos);
}

TEST_F(EditorTest, EditiniAsksBeforeOverwritingAnotherProgramsChange) {
  write("A.TXT", "nosso\r\n");
  oper->answer({{kHint, 'Z'},
                {kHint, 0, [] { write("A.TXT", "do outro programa\r\n"); }},
                {kHint, kCtrlW},
                {"Arquivo alterado por outro programa"_cp.data(), Enter},  // "Voltar à edição"
                {kHint, Esc}});
  editini("A.TXT");
  expectAllAnswered();
  EXPECT_EQ(read("A.TXT"), "do outro programa\r\n");

  oper->answer({{kHint, 'Z'},
                {kHint, 0, [] { write("A.TXT", "outra vez\r\n"); }},
                {kHint, kCtrlW},
                {"Arquivo alterado por outro programa"_cp.data(), Right},
                {"Arquivo alterado por outro programa"_cp.data(), Enter}});  // "Gravar"
  editini("A.TXT");
  expectAllAnswered();
  // Each call to EDITINI reloads the file, so the second call starts from the other program's
  // text.
  EXPECT_EQ(read("A.TXT"), "Zo outro programa\r\n");  // the editor's text, typed over the first letter
}

TEST_F(EditorTest, EditiniCreatesAMissingFileAndNotesIt) {
  oper->answer({{kHint, 'N'}, {kHint, kCtrlW}});
  editini("NOVO.TXT");
  expectAllAnswered();
  // A missing file opens empty and is created on save.
  EXPECT_EQ(read("NOVO.TXT"), "N\r\n");
  EXPECT_NE(log().find("Arquivo criado "), std::string::npos);
}

TEST_F(EditorTest, IniEditChangesAKeyAndLogsIt) {
  write("LOJA.INI", "[GERAL]\r\nCAMINHO=C:\\A\r\nOUTRA=1\r\n");
  // The key is typed in lower case and still matches CAMINHO. The prompt shows the old value.
  type("Chave:", "caminho");
  oper->answer({{"Chave:", Enter}});
  type("Antes: C:\\A", "C:\\B");
  oper->answer({{"Antes: C:\\A", Enter}});
  INIEDIT(Value(), Value("LOJA.INI"));
  expectAllAnswered();
  EXPECT_EQ(read("LOJA.INI"), "[GERAL]\r\nCAMINHO=C:\\B\r\nOUTRA=1\r\n");
  EXPECT_NE(log().find("Editado CAMINHO=C:\\B"), std::string::npos);
  EXPECT_TRUE(oper->sawText(std::string("Alteração de configuração (..."_cp)));
  EXPECT_TRUE(oper->sawText("LOJA.INI)"));
}

TEST_F(EditorTest, LongPathsInTitlesKeepTheirEnd) {
  EXPECT_EQ(shortPath("C:\\A\\B.INI", 20), "C:\\A\\B.INI");
  // Twelve characters keep the end of the path: "..." plus the last nine, "NGA\B.INI".
  EXPECT_EQ(shortPath("C:\\PASTA\\LONGA\\B.INI", 12), "...NGA\\B.INI");
}

TEST_F(EditorTest, IniEditConfirmingTheSameValueWritesAndLogsNothing) {
  write("LOJA.INI", "CAMINHO=c:\\a\r\n");
  oper->answer({{"Antes: c:\\a", Enter}});
  // Passing the key as the third argument skips the "Chave:" prompt.
  INIEDIT(Value(), Value("LOJA.INI"), Value("CAMINHO"));
  expectAllAnswered();
  EXPECT_EQ(read("LOJA.INI"), "CAMINHO=c:\\a\r\n");
  EXPECT_EQ(log(), "<missing>");
}

TEST_F(EditorTest, IniEditAddsAMissingKeyOnlyWhenAsked) {
  write("LOJA.INI", "A=1\r\n");
  type("Chave:", "NOVA");
  // Enter on the not-found alert cancels. Right then Enter adds the key, and the value is
  // upper-cased to X1 and appended after the last line.
  oper->answer({{"Chave:", Enter}, {"Chave não encontrada !"_cp.data(), Enter}});  // "Cancela"
  INIEDIT(Value(), Value("LOJA.INI"));
  expectAllAnswered();
  EXPECT_EQ(read("LOJA.INI"), "A=1\r\n");

  type("Chave:", "NOVA");
  oper->answer({{"Chave:", Enter}, {"Chave não encontrada !"_cp.data(), Right}, {"Chave não encontrada !"_cp.data(), Enter}});
  type("Valor:", "x1");
  oper->answer({{"Valor:", Enter}});
  INIEDIT(Value(), Value("LOJA.INI"));
  expectAllAnswered();
  EXPECT_EQ(read("LOJA.INI"), "A=1\r\nNOVA=X1\r\n");
  EXPECT_NE(log().find("Incluido NOVA=X1"), std::string::npos);
}

TEST_F(EditorTest, IniEditByNameTakesAFileGivenFirstAsTheStore) {
  write("TBRICLAS.SYS", "[NCM]\r\nPOS=1\r\n");
  rt::publicVar("CASCINI", Value("CTRL.INI"));
  oper->answer({{"TBRICLAS.SYS)", Esc}});
  // Called by name, a first text argument that names a file becomes the store, and the title shows
  // it.
  rt::callRoutine("INIEDIT", {Value("TBRICLAS.SYS")});
  expectAllAnswered();
}

TEST_F(EditorTest, IniEditWithoutAStoreUsesTheControlFileInCascini) {
  write("CTRL.INI", "CX=1\r\n");
  rt::publicVar("CASCINI", Value("CTRL.INI"));
  oper->answer({{"CTRL.INI", Esc}});
  INIEDIT();
  expectAllAnswered();
}

}  // namespace
}  // namespace kor::cfg
