// EDITINI, the full-screen view and edit of a text file, and FINDSTR, its
// search.
#include <algorithm>

#include "config/editors.h"
#include "config/store.h"
#include "console/boxes.h"
#include "console/keys.h"
#include "console/memoedit.h"
#include "console/screen.h"
#include "console/screenstate.h"
#include "errors/activitylog.h"
#include "host/memofile.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::cfg {

namespace {

// The state is shared by every FINDSTR call and lives until resetEditors clears it.
struct SearchState {
  std::string term;  // the last term found
  size_t hit = 0;    // its line (from 1), 0 when the next search starts at the top
};
SearchState& search() {
  static SearchState s;
  return s;
}

bool hasFolder(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

bool sameFile(const std::string& a, const std::string& b) {
  return upper(os::_TRUENAME(a)) == upper(os::_TRUENAME(b));
}

// Whether the program may write the file (it exists and opens for writing).
bool writable(const std::string& path) {
  plat::OpenResult r = plat::openFile(path, plat::Access::ReadWrite, plat::Share::DenyNone,
                                      plat::Disposition::OpenExisting);
  if (!r.ok()) return false;
  plat::closeFile(r.handle);
  return true;
}

bool changedOnDisk(const plat::FileInfo& before, const plat::FileInfo& now) {
  return before.exists != now.exists || before.mtimeMillis != now.mtimeMillis || before.size != now.size;
}

// Wraps a C++ action as a key block returning nil. The source text and "EDITINI" label the block.
Value bound(std::function<void()> fn, std::string source) {
  return makeBlock([fn = std::move(fn)](Args&) {
    fn();
    return Value();
  }, std::move(source), "EDITINI");
}

// The text is written only after the user agrees to overwrite another
// program's change; false to go back to the editor.
bool mayOverwrite(const std::string& path, const plat::FileInfo& before) {
  // The disk is compared with the stat taken before editing began. Only choice 2, "Gravar", allows
  // the write.
  if (!changedOnDisk(before, plat::statPath(path))) return true;
  int choice = con::MSGALERTA(Value(std::string("Arquivo alterado por outro programa durante a edição;"_cp) + path +
                                    std::string(";Gravar por cima da alteração?"_cp)),
                              Value::array({Value(std::string("Voltar à edição"_cp)), Value("Gravar")}));
  return choice == 2;
}

}  // namespace

// The tail of the path is kept. A 20-character path at width 10 gives "..." plus its last 7
// characters. At widths of 3 or less, only the last `width` characters are kept.
std::string shortPath(const std::string& path, size_t width) {
  if (path.size() <= width) return path;
  if (width <= 3) return path.substr(path.size() - width);
  return "..." + path.substr(path.size() - (width - 3));
}

void resetEditors() { search() = SearchState{}; }

void FINDSTR(int /*lineLength*/, bool ask) {
  KOR_ROUTINE("FINDSTR");
  con::MemoEditor* ed = con::runningMemo();
  if (!ed) return;
  const int f3 = con::key::fn(3);
  // F3 is unbound during the search, so pressing it in the prompt cannot start a nested FINDSTR.
  // Rebind's destructor restores the old binding on every return.
  Value f3Action = con::setKey(f3, Value());
  struct Rebind {
    int key;
    Value action;
    ~Rebind() { con::setKey(key, action); }
  } rebind{f3, f3Action};

  SearchState& s = search();
  std::string term = s.term;
  // The prompt appears on the first search or on Ctrl+F (ask). The term is padded to 40 blanks to
  // set the input width.
  if (term.empty() || ask) {
    std::string initial = term;
    initial.resize(40, ' ');
    Value typed = con::GET_WINDOW(Args{Value("Procura"), Value(initial), Value("@!")});
      if (con::lastKey() == con::key::Esc || con::lastKey() == con::key::Close) return;
    term = std::string(alltrim(typed.str()));
  }
  if (term.empty()) return;
  std::string wanted = upper(term);
  size_t from = wanted == upper(s.term) ? s.hit : 0;  // 0-based index of the first line searched
  Value box = con::MSG_BOX(Value("Procurando... " + term));
  const con::MemoText& text = ed->content();
  size_t found = 0;
  for (size_t i = from; i < text.lineCount() && found == 0; ++i)
    if (upper(text.line(i)).find(wanted) != std::string::npos) found = i + 1;
  con::MSG_BOX(box);
  if (found != 0) {
    ed->moveTo(found, 0);
    ed->draw();
    s.term = term;
    s.hit = found;
    return;
  }
  // A miss after an earlier hit of the same term reports no further occurrence. Resetting hit to 0
  // makes the next search wrap to the top.
  bool earlier = s.hit != 0 && wanted == upper(s.term);
  s.hit = 0;
  con::MSGALERTA(Value(earlier ? std::string("Nenhuma outra ocorrência encontrada !"_cp) : std::string("Ocorrência não encontrada !"_cp)));
}

bool EDITINI(const std::string& file, bool edit, int lineLength) {
  KOR_ROUTINE("EDITINI");
  if (file.empty()) return true;
  // A line length of zero or less falls back to 512.
  if (lineLength <= 0) lineLength = 512;
  con::BindingsGuard keys;
  con::ScreenStateGuard state;
  std::string under = con::saveScreen();

  con::setKey(con::key::fn(3), bound([lineLength] { FINDSTR(lineLength, false); }, "{|| FINDSTR()}"));
  con::setKey(con::key::ctrl('F'), bound([lineLength] { FINDSTR(lineLength, true); }, "{|| FINDSTR(, .T.)}"));
  std::string store = SYSTOCFG(kDefaultStore);
  if (!sameFile(file, store) && plat::fileExists(store))
    con::setKey(con::key::alt('I'), bound([store] { EDITINI(store); }, "{|| EDITINI(cStore)}"));
  else
    con::setKey(con::key::alt('I'), Value());  // never a second editor on the same file
  con::setKey(con::key::alt('E'), Value());

  const std::string path = os::_TRUENAME(file);
  plat::FileInfo before = plat::statPath(file);
  // Read-only applies only when editing was asked for and an existing file will not open for
  // writing.
  bool readOnly = edit && before.exists && !writable(file);
  if (readOnly) edit = false;
  std::string text;
  if (!FMEMOREAD(file, text)) {
    con::restoreScreen(under);
    return true;
  }

  const int R = con::maxRow(), C = con::maxCol();
  std::string colour = con::textVar("CCORGET", "");
  // The title shows the name as given when it holds a folder, else its true name. It is shortened
  // to C - 8 columns, but never fewer than 10.
  con::DESJAN(4, 0, R - 4, C - 2, false, " " + shortPath(upper(hasFolder(file) ? file : path), static_cast<size_t>(std::max(10, C - 8))) + " ", 13, colour);
  if (!colour.empty()) con::setColor(colour);
  con::setCursor(edit ? con::kCursorNormal : con::kCursorNone);
  con::MSGEXP("[ESC]=Sai, " + std::string(edit ? "[CTRL+W]=Grava," : readOnly ? "somente leitura," : "") +
              " [Ctrl+F/F3]=Procura");

  con::MemoSpec spec;
  spec.top = 5;
  spec.left = 1;
  spec.bottom = R - 5;
  spec.right = C - 3;
  spec.editable = edit;
  spec.lineLength = lineLength;
  // Recording the cursor lets the next memoEdit call, after a declined or failed save, receive the
  // position the user left.
  spec.handler = [&spec](int, con::MemoEditor& ed) {
    spec.startLine = ed.line();
    spec.startCol = ed.column();
    return con::kMemoDefault;
  };
  for (;;) {
    con::MemoResult r = con::memoEdit(text, spec);
    // Leaving without saving (or viewing only) ends the loop. A save repeats it until the file is
    // written.
    if (!edit || !r.saved) break;
    text = r.text;
    // The user's text stays in the editor when the file may not be
    // overwritten or could not be written: nothing typed is lost.
    if (mayOverwrite(path, before) && MEMOWRITE(file, text, true)) break;
  }
  con::restoreScreen(under);

  plat::FileInfo after = plat::statPath(file);
  std::string note;
  // Changes are measured against the stat taken before editing, so a change made by another
  // program is logged as "Alterado" too.
  if (after.exists && !before.exists) note = "Arquivo criado";
  else if (after.exists && changedOnDisk(before, after)) note = "Alterado";
  if (!note.empty()) err::GRAVALOG(kEditLog, Value(note + " " + path));
  return true;
}

}  // namespace kor::cfg
