// LISTARQ and TECLAS.
#include "console/filelist.h"

#include <algorithm>
#include <cstdio>

#include "console/boxes.h"
#include "console/color.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/picture.h"
#include "values/textform.h"

namespace kor::con {

namespace {

constexpr char kMark = '\xfb';  // the check mark of code 251

// The size feeds the selected-bytes total. The text is the shown line, whose last character holds
// the mark.
struct FileLine {
  std::string name;
  int64_t size = 0;
  std::string text;
  bool marked = false;
};

// The file list being run (innermost last).
struct FileListState {
  // Entry i of `shown` is always the text of `lines[i]`, in sorted order; TECLAS rewrites both
  // together.
  std::vector<FileLine> lines;
  Value shown;  // the lines' texts, read again by the chooser
  double total = 0;
};
// A stack, so a LISTARQ started while another one's chooser runs gets its own state; TECLAS always
// works on the innermost, which is the last entry.
std::vector<FileListState>& lists() {
  static std::vector<FileListState> s;
  return s;
}

// Bits 1, 2, 4 and 32 give R, H, S and A in that order, so 33 gives "RA"; any other bit adds
// nothing.
std::string attributeText(int attributes) {
  std::string s;
  if (attributes & 1) s += 'R';
  if (attributes & 2) s += 'H';
  if (attributes & 4) s += 'S';
  if (attributes & 32) s += 'A';
  return s;
}

// Names are padded to nameWidth so the columns line up. The time fields are taken modulo 100 to
// keep two digits each. The line ends in two spaces, and TECLAS turns the last one into the mark.
std::string lineText(const plat::DirEntry& e, size_t nameWidth) {
  plat::LocalTime t = plat::localTime(e.info.mtimeMillis);
  std::string date = dateToText(DateTime{julianFromYmd(t.year, t.month, t.day), -1}, rt::dateFormat());
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  std::string name = e.name;
  name.resize(std::max(nameWidth, name.size()), ' ');
  return " " + name + " " + values::transform(Value(static_cast<long long>(e.info.size)), "@E 999,999,999,999") +
         " " + date + " " + time + " " + attributeText(e.info.attributes) + "  ";
}

// Adds a separator only when the folder does not already end with one, so the root "/" gives "/x",
// not "//x".
std::string inFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == plat::separator()) return folder + name;
  return folder + std::string(1, plat::separator()) + name;
}

void showTotal(double total) {
  writeAt(20, 15, "Bytes Selecionados " + values::transform(Value::number(total), "@E 99,999,999,999"));
}

}  // namespace

Value LISTARQ(const Value& maskArg, const Value& fullPaths) {
  KOR_ROUTINE("LISTARQ");
  std::string mask = maskArg.isText() && !alltrim(maskArg.str()).empty() ? std::string(alltrim(maskArg.str())) : "*.*";
  std::string normal = plat::nativePath(mask);
  size_t cut = normal.find_last_of(plat::separator());
  std::string folder = cut == std::string::npos ? plat::currentDir() : normal.substr(0, cut == 0 ? 1 : cut);
  std::string pattern = cut == std::string::npos ? normal : normal.substr(cut + 1);
  // A colon or a leading separator makes the title show the mask as typed; otherwise the current
  // folder is put in front of it.
  bool absolute = mask.find(':') != std::string::npos || (!normal.empty() && normal[0] == plat::separator());
  std::string title = absolute ? mask : plat::currentDir() + std::string(1, plat::separator()) + mask;
  // "*.*" means every file, also names without a point.
  if (pattern == "*.*") pattern = "*";

  std::vector<plat::DirEntry> entries;
  for (plat::DirEntry& e : plat::listDir(folder, pattern))
    if (!e.info.isDir) entries.push_back(std::move(e));
  // The name column is at least 12 wide and widens to the longest name.
  size_t nameWidth = 12;
  for (const plat::DirEntry& e : entries) nameWidth = std::max(nameWidth, e.name.size());
  FileListState st;
  for (const plat::DirEntry& e : entries) st.lines.push_back({e.name, e.info.size, lineText(e, nameWidth), false});
  // Each line begins with a space and the padded name, so sorting by the whole text orders the
  // files by name.
  std::sort(st.lines.begin(), st.lines.end(), [](const FileLine& x, const FileLine& y) { return x.text < y.text; });
  st.shown = Value::array();
  for (const FileLine& l : st.lines) st.shown.push(Value(l.text));

  std::string under = saveScreen();
  ScreenStateGuard screenState;
  bool conf = configuredColours();
  setColor(conf ? textVar("CCORGET", "N/W,W/N") : std::string("N/W,W/N"));
  uint8_t jan = firstAttr(conf ? textVar("CCORJAN", "N/W") : std::string("N/W"), 0x70);
  DESJAN(3, 10, 20, 65, false, title);
  writeAt(4, 12, "Arquivo          Tamanho       Data     Hora   Selc.", jan);
  writeAt(5, 10, "\xc3" + std::string(54, '\xc4') + "\xb4", jan);
  setGlobal("NSELEC", Value(0));
  // The state is pushed before listChoose so that TECLAS, called back from it, finds the state.
  // The Pop guard removes it on every way out, exceptions included.
  lists().push_back(std::move(st));
  struct Pop {
    ~Pop() { lists().pop_back(); }
  } pop;
  ListSpec spec;
  spec.top = 6;
  spec.bottom = 19;
  spec.left = 11;
  spec.right = 64;
  for (const FileLine& l : lists().back().lines) spec.items.push_back(l.text);
  spec.source = lists().back().shown;
  spec.handler = [](int mode, int cur, int rel) { return TECLAS(mode, cur, rel); };
  // With no files, the chooser is skipped and an empty array is returned.
  if (!spec.items.empty()) listChoose(spec);

  Value result = Value::array();
  for (const FileLine& l : lists().back().lines) {
    if (!l.marked) continue;
    // Marked files come back in the sorted order, as full paths only when the second argument is
    // logical true.
    result.push(Value(fullPaths.isLogical() && fullPaths.log() ? inFolder(folder, l.name) : l.name));
  }
  restoreScreen(under);
  return result;
}

int TECLAS(int mode, int current, int relativeRow) {
  (void)relativeRow;
  // Called outside a LISTARQ, there is no state, so the list just continues.
  if (lists().empty()) return kListContinue;
  FileListState& st = lists().back();
  if (mode == kListHitTop) pushKey(key::CtrlPgDn);
  if (mode == kListHitBottom) pushKey(key::CtrlPgUp);
  if (mode != kListException) return kListContinue;
  int k = lastKey();
  // Aborting keeps the marks already made, and LISTARQ still returns those files.
  if (k == key::Esc || k == key::Close) return kListAbort;
  if (k == key::Space || k == key::Enter) {
    // A current position outside 1..number of lines is ignored.
    if (current < 1 || current > static_cast<int>(st.lines.size())) return kListContinue;
    FileLine& l = st.lines[static_cast<size_t>(current - 1)];
    l.marked = !l.marked;
    l.text.back() = l.marked ? kMark : ' ';
    // The total rises by the size when a file is marked and falls when it is unmarked. For
    // example, marking files of 1,000 and 2,500 bytes and then unmarking the first leaves 2,500,
    // which NSELEC and row 20 then show.
    st.total += l.marked ? static_cast<double>(l.size) : -static_cast<double>(l.size);
    st.shown.items()[static_cast<size_t>(current - 1)] = Value(l.text);
    setGlobal("NSELEC", Value::number(st.total));
    showTotal(st.total);
    return kListContinue;
  }
  // Every key other than Esc, Close, Space and Enter returns kListGoto.
  return kListGoto;
}

void declareFileListRoutines(rt::RoutineTable& t) {
  t.add("LISTARQ", [](Args& a) { return LISTARQ(a[0], a[1]); }, rt::kEffects);
  t.add("TECLAS", [](Args& a) {
    // Arguments that are not numbers reach TECLAS as 0.
    return Value(TECLAS(a[0].isNumber() ? static_cast<int>(a[0].integer()) : 0,
                        a[1].isNumber() ? static_cast<int>(a[1].integer()) : 0,
                        a[2].isNumber() ? static_cast<int>(a[2].integer()) : 0));
  }, rt::kEffects);
}

}  // namespace kor::con
