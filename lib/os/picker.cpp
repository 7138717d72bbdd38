// The folder picker and the Save As dialogue.
#include "os/picker.h"

#include <algorithm>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "host/files.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::os {

namespace {

// Decides whether FBROWSEFORFOLDER and SAVEAS try the shell's dialogues first. It starts true, and
// only useSystemDialogs changes it.
bool& systemDialogs() {
  static bool on = true;
  return on;
}

// Holds the reader installed by setFolderReader. While it is empty, readFolders lists folders
// through the platform.
FolderReader& reader() {
  static FolderReader r;
  return r;
}

// The folders of a folder, sorted without regard to case; hidden ones (a
// leading "." on POSIX, the hidden attribute on Windows) left out, as the
// shell's picker leaves them out.
int readFolders(const std::string& folder, std::vector<std::string>& out) {
  // The output is cleared first, so a caller can reuse one vector. An installed reader decides the
  // whole result: its code and list are passed on without filtering or sorting.
  out.clear();
  if (reader()) return reader()(folder, out);
  std::vector<plat::DirEntry> entries;
  int rc = plat::readFolder(folder, entries);
  if (rc != plat::kOk) return rc;
  for (auto& e : entries)
    if (e.info.isDir && !(e.info.attributes & 2)) out.push_back(e.name);
  // Names are compared upper-cased. So "beta" sorts before "Zeta", although a plain byte order
  // would put "Zeta" first.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
  return plat::kOk;
}

// The folder above a full folder path; "" at the root.
std::string parentOf(const std::string& folder) {
  const PathStyle& st = nativeStyle();
  std::string f = folder;
  bool driveRoot = st.drives && f.size() == 3 && f[1] == ':';
  // A root has no parent. That covers "", a lone separator such as "/", and a drive root such as
  // "C:\".
  if (f.empty() || (f.size() == 1 && st.isSep(f[0])) || driveRoot) return "";
  while (f.size() > 1 && st.isSep(f.back())) f.pop_back();
  size_t sep = std::string::npos;
  // Scans backwards for the last separator. For "/home/ana", sep becomes 5 and up becomes "/home".
  for (size_t i = f.size(); i > 0; --i)
    if (st.isSep(f[i - 1])) {
      sep = i - 1;
      break;
    }
  if (sep == std::string::npos) return "";
  // "\\server\share" has nothing above it.
  if (st.drives && f.rfind("\\\\", 0) == 0 && f.find('\\', 2) >= sep) return "";
  std::string up = f.substr(0, sep);
  // "/home" leaves up empty, which gives "/".
  if (up.empty()) return std::string(1, st.sep);         // POSIX root
  // "C:\Users" leaves "C:", which becomes "C:\". Without the separator, "C:" would stand for the
  // drive's current folder.
  if (st.drives && up.size() == 2 && up[1] == ':') up += st.sep;  // "C:\"
  return up;
}

// The root of the drive a full folder path lies on ("C:\\"); "" for other paths.
std::string driveRootOf(const std::string& folder) {
  // Only the colon in the second place is checked. "/x" gives "", and "D:\Dados" gives "D:\".
  if (folder.size() >= 2 && folder[1] == ':') return folder.substr(0, 2) + nativeStyle().sep;
  return "";
}

bool sameFolder(const std::string& a, const std::string& b) {
  // On drive systems the comparison ignores case; elsewhere it is exact. Trailing separators are
  // not normalised, so "C:\A\" and "C:\A" differ.
  return nativeStyle().drives ? upper(a) == upper(b) : a == b;
}

// Whether `folder` is `root` or lies below it.
bool insideFolder(const std::string& folder, const std::string& root) {
  // Walks up the parents until parentOf gives "". With folder "/a/b/c" and root "/a", it checks
  // "/a/b/c", then "/a/b", then "/a", which matches.
  for (std::string f = folder; !f.empty(); f = parentOf(f))
    if (sameFolder(f, root)) return true;
  return false;
}

// A folder name the user typed: one name, without separators or the
// characters no file system here takes in a name.
bool validFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

std::string fitLeft(const std::string& text, size_t width) {
  // Short text is padded to the width. Longer text keeps its end after "...": "/home/user/docs" at
  // width 10 becomes ".../docs"'s tail, "...er/docs".
  if (text.size() <= width) return text + std::string(width - text.size(), ' ');
  return "..." + text.substr(text.size() - (width - 3));
}

// Alert texts.
void cannotOpen(const std::string& folder, int code) {
  con::alert(std::string("Não foi possível abrir a pasta;"_cp) + folder + ";(Erro do DOS " + std::to_string(code) + ")");
}

// Asks for one line of text in a small framed form; nullopt when cancelled.
std::optional<std::string> askLine(const std::string& title, const std::string& label, const std::string& initial,
                                   int width) {
  con::ScreenStateGuard state;
  std::string screen = con::saveScreen();
  // The form is centred on 80 columns. A width of 40 gives left 17 and right 62.
  int top = 10, left = (80 - (width + 6)) / 2, right = left + width + 5;
  con::DESJAN(top, left, top + 4, right, false, title);
  con::writeAt(top + 1, left + 2, label, 0x70);
  std::string text = initial;
  // The text is padded to at least 254 characters, so editing can run past the initial text.
  // alltrim removes the padding on return.
  text.resize(std::max<size_t>(254, text.size()), ' ');
  Value field = con::makeField(
      top + 2, left + 2,
      makeBlock([&text](Args& a) {
        if (a.size() > 0 && !a[0].isNil()) text = a[0].string();
        return Value(text);
      }),
      "CLINHA", "@S" + std::to_string(width), "W+/B,W+/B");
  con::readForm(Value::array({field}));
  int key = con::lastKey();
  con::restoreScreen(screen);
  // Only Esc or the close request cancels. Any other key that ends the form accepts the line.
  if (key == con::key::Esc || key == con::key::Close) return std::nullopt;
  return std::string(alltrim(text));
}

}  // namespace

void useSystemDialogs(bool on) { systemDialogs() = on; }
bool systemDialogsUsed() { return systemDialogs(); }

FolderReader setFolderReader(FolderReader r) {
  // The previous reader is returned, so a test can put it back afterwards.
  FolderReader old = std::move(reader());
  reader() = std::move(r);
  return old;
}

std::string browseFolderOnConsole(const std::string& title, const std::string& rootArg, bool newFolder,
                                  const std::string& startArg) {
  KOR_ROUTINE("FBROWSEFORFOLDER");
  con::ScreenStateGuard state;
  std::string screen = con::saveScreen();
  const int top = 3, left = 9, bottom = 21, right = 70;
  const int listTop = top + 3, listBottom = bottom - 3;
  const size_t inner = static_cast<size_t>(right - left - 1);
  // The root is turned into a full name, so the sameFolder comparisons against parentOf results
  // can match.
  std::string root = rootArg.empty() ? std::string() : _TRUENAME(rootArg);
  // Where the browser opens: the start folder when it lies inside the root,
  // else the root, else the current folder.
  std::string folder = root.empty() ? DIRETORIO() : root;
  if (!startArg.empty()) {
    std::string start = _TRUENAME(startArg);
    // A start folder outside the root is ignored.
    if (root.empty() || insideFolder(start, root)) folder = start;
  }
  std::vector<std::string> folders;
  // Start in a folder that can be read: the start folder or one above it.
  while (readFolders(folder, folders) != plat::kOk) {
    std::string up = parentOf(folder);
    // The loop never climbs above the root. It can exit with folders empty, because a failed
    // readFolders leaves the list cleared.
    if (up.empty() || (!root.empty() && sameFolder(folder, root))) break;
    folder = up;
  }
  const std::string kChoose = "[Selecionar esta pasta]";
  const std::string kUp = "..";
  const std::string kNew = "[Nova pasta]";
  // Where the system has drives and no root holds the browser, ".." at a
  // drive's root lists the drives (the folder "" stands for that list).
  const std::vector<std::string> drives = root.empty() ? plat::driveRoots() : std::vector<std::string>();
  std::string result;
  // initial is the 1-based position in items that starts highlighted.
  int initial = 1;
  std::string highlight;  // a folder to highlight when the list is built
  for (;;) {
    const bool atDrives = folder.empty();
    // The ".." entry is left out in two cases: in the drive list, or at a file-system root or the
    // given root when there is no drive list. With drives, a drive root still shows "..", which
    // leads to the drive list.
    const bool atTop = atDrives || ((parentOf(folder).empty() || (!root.empty() && sameFolder(folder, root))) &&
                                    drives.empty());
    std::vector<std::string> items;
    if (!atDrives) items.push_back(kChoose);
    if (!atTop) items.push_back(kUp);
    if (newFolder && !atDrives) items.push_back(kNew);
    // This counts the fixed entries. Any 1-based position above it is a folder, or a drive in the
    // drive list.
    size_t firstFolder = items.size();
    for (auto& f : atDrives ? drives : folders) {
      items.push_back(f);
      // When the remembered highlight is in the new list, initial moves to its 1-based position.
      if (!highlight.empty() && sameFolder(f, highlight)) initial = static_cast<int>(items.size());
    }
    highlight.clear();
    {
      con::DispGuard buffered;
      con::DESJAN(top, left, bottom, right, false, title);
      con::writeAt(top + 1, left + 1, " " + fitLeft(atDrives ? std::string("Unidades") : folder, inner - 2) + " ",
                   0x70);
      con::writeAt(top + 2, left + 1, std::string(inner, static_cast<char>("─"_cp[0])), 0x70);
      con::writeAt(bottom - 2, left + 1, std::string(inner, static_cast<char>("─"_cp[0])), 0x70);
      con::writeAt(bottom - 1, left + 1, fitLeft(" Enter=Abrir  F10=Escolher  Backspace=Acima  Esc=Cancelar", inner),
                   0x70);
    }
    con::ListSpec spec;
    spec.top = listTop;
    spec.left = left + 2;
    spec.bottom = listBottom;
    spec.right = right - 2;
    spec.items = items;
    spec.initial = std::min<int>(initial, static_cast<int>(items.size()));
    // For keys the list passes on as exceptions, Enter, Ctrl+Enter, a double click, Backspace and
    // F10 select the highlighted item, and lastKey then tells which key did it. Esc and the close
    // request abort, giving 0. Printable keys jump by letter.
    spec.handler = [](int mode, int, int) {
      if (mode != con::kListException) return static_cast<int>(con::kListContinue);
      int k = con::lastKey();
      switch (k) {
        case con::key::Enter:
        case con::key::CtrlEnter:
        case con::key::LeftDouble:
        case con::key::Backspace:
        case con::key::fn(10):
          return static_cast<int>(con::kListSelect);
        case con::key::Esc:
        case con::key::Close:
          return static_cast<int>(con::kListAbort);
        default:
          return static_cast<int>(k >= 32 && k < 256 ? con::kListGoto : con::kListContinue);
      }
    };
    // The list's colours apply only during listChoose; the previous setting is put back straight
    // after.
    std::string oldColour = con::setColor("N/W,W+/B,,,N/W");
    int n = con::listChoose(spec);
    con::setColor(oldColour);
    int key = con::lastKey();
    if (n == 0) break;  // Esc, the close request: cancelled
    const std::string& item = items[static_cast<size_t>(n) - 1];
    bool isFolder = static_cast<size_t>(n) > firstFolder;
    // The folder an entry names: a drive in the list of drives is its root.
    auto entered = [&](const std::string& name) { return atDrives ? name : dirFile(folder, name, nativeStyle()); };
    std::string target;
    bool toDrives = false;
    // Backspace acts as ".." whatever is highlighted. At the top it leaves target empty, so the
    // list is simply redrawn.
    if (key == con::key::Backspace || item == kUp) {
      if (!atTop) {
        // Above a drive's root lies the list of drives.
        target = parentOf(folder);
        // parentOf gives "" only at a root. Since atTop is false there, a drive list exists.
        toDrives = target.empty();
      }
    } else if (key == con::key::fn(10) || key == con::key::CtrlEnter) {
      // The highlighted folder; on the other entries the folder shown.
      result = isFolder ? entered(item) : folder;
      break;
    } else if (item == kChoose) {
      result = folder;
      break;
    } else if (item == kNew) {
      std::optional<std::string> name = askLine("Nova pasta", "Nome da pasta:", "", 40);
      // A cancelled or blank name does nothing. An invalid one is reported, and a created folder
      // becomes the target and is opened.
      if (name && !name->empty() && !validFolderName(*name)) {
        con::alert(std::string("Nome de pasta inválido:;"_cp) + *name);
      } else if (name && !name->empty()) {
        std::string made = dirFile(folder, *name, nativeStyle());
        int rc = plat::makeDir(made);
        if (rc != plat::kOk)
          con::alert(std::string("Não foi possível criar a pasta;"_cp) + made + ";(Erro do DOS " + std::to_string(rc) +
                     ")");
        else
          target = made;
      }
    } else if (isFolder) {
      target = entered(item);
    }
    if (toDrives) {
      // The drive just left is remembered, so the drive-list entry equal to it (ignoring case) is
      // highlighted.
      highlight = driveRootOf(folder);
      folder.clear();
      folders.clear();
      initial = 1;
      continue;
    }
    // When there is nothing to open, the same entry stays highlighted. This happens on Backspace
    // at the top, or after a cancelled or failed new folder.
    if (target.empty()) {
      initial = n;
      continue;
    }
    std::vector<std::string> next;
    // The target is read before the browser switches to it, so an unreadable folder leaves the
    // browser where it was.
    int rc = readFolders(target, next);
    if (rc != plat::kOk) {
      cannotOpen(target, rc);
      initial = n;
      continue;
    }
    // Going up leaves the folder we came from highlighted.
    if (item == kUp || key == con::key::Backspace) highlight = NOMEARQ(folder);
    folder = target;
    folders = std::move(next);
    initial = 1;
  }
  // The screen is restored on every exit. result stays "" when cancelled.
  con::restoreScreen(screen);
  return result;
}

std::string FBROWSEFORFOLDER(std::string_view titleArg, std::string_view root, std::optional<bool> newFolder) {
  KOR_ROUTINE("FBROWSEFORFOLDER");
  std::string title = titleArg.empty() ? std::string("Indique uma pasta") : std::string(titleArg);
  bool allowNew = newFolder.value_or(true);
  // The shell's dialogue is tried first. The console browser runs only when it yields no value.
  if (systemDialogs())
    if (auto chosen = plat::shellBrowseForFolder(title, std::string(root), allowNew)) return *chosen;
  return browseFolderOnConsole(title, std::string(root), allowNew);
}

namespace {

// The extension a filter's pattern gives ("*.csv" -> ".csv"); "" for "*.*".
std::string patternExtension(const std::string& pattern) {
  // Only the first pattern before ';' counts. "*.csv;*.txt" gives ".csv"; "*.*" gives ".*", which
  // holds '*', so "". "data" gives "".
  std::string p = pattern.substr(0, pattern.find(';'));
  size_t dot = p.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = p.substr(dot);
  return ext.find_first_of("*?") == std::string::npos ? ext : std::string();
}

}  // namespace

std::string saveAsOnConsole(const std::vector<plat::FileFilter>& filtersArg, const std::string& initialName) {
  KOR_ROUTINE("SAVEAS");
  // The filters are copied so a catch-all filter can be added when none are given. This keeps
  // filters[type] valid throughout.
  std::vector<plat::FileFilter> filters = filtersArg;
  if (filters.empty()) filters.push_back({"Todos os arquivos", "*.*"});
  con::ScreenStateGuard state;
  con::BindingsGuard bindings;
  std::string screen = con::saveScreen();
  const int top = 8, left = 8, bottom = 16, right = 71;
  // With these bounds the width is 52; the @S52 fields scroll past that.
  const int width = right - left - 11;
  std::string folderText = DIRETORIO();
  std::string nameText = initialName;
  // A 0-based index into filters. It changes only through F3.
  size_t type = 0;
  auto padded = [](std::string s) {
    s.resize(std::max<size_t>(254, s.size()), ' ');
    return s;
  };
  folderText = padded(folderText);
  nameText = padded(nameText);
  auto drawType = [&] {
    std::string t = filters[type].description + " (" + filters[type].pattern + ")";
    con::writeAt(top + 5, left + 2, "Tipo:  " + fitLeft(t, static_cast<size_t>(width + 2)), 0x70);
  };
  auto draw = [&] {
    con::DispGuard buffered;
    con::DESJAN(top, left, bottom, right, false, "Salvar como");
    con::writeAt(top + 2, left + 2, "Pasta:", 0x70);
    con::writeAt(top + 3, left + 2, "Nome: ", 0x70);
    drawType();
    con::writeAt(bottom - 1, left + 2, " Enter=Salvar  F2=Pastas  F3=Tipo  Esc=Cancelar", 0x70);
  };
  Value folderField = con::makeField(top + 2, left + 9,
                                     makeBlock([&](Args& a) {
                                       if (a.size() > 0 && !a[0].isNil()) folderText = a[0].string();
                                       return Value(folderText);
                                     }),
                                     "CPASTA", "@S" + std::to_string(width), "W+/B,W+/B");
  Value nameField = con::makeField(top + 3, left + 9,
                                   makeBlock([&](Args& a) {
                                     if (a.size() > 0 && !a[0].isNil()) nameText = a[0].string();
                                     return Value(nameText);
                                   }),
                                   "CNOME", "@S" + std::to_string(width), "W+/B,W+/B");
  // F2: the folder browser fills the folder; F3: the file type.
  con::setKey(con::key::fn(2), makeBlock([&](Args&) {
                std::string typed(alltrim(folderText));
                std::string chosen = browseFolderOnConsole("Indique uma pasta", "", true,
                                                           plat::dirExists(typed) ? typed : std::string());
                if (!chosen.empty()) {
                  folderText = padded(chosen);
                  // The field being edited shows it by itself; the other one here.
                  if (con::Field* f = con::fieldOf(folderField); f && !f->hasFocus) f->display();
                }
                return Value();
              }));
  con::setKey(con::key::fn(3), makeBlock([&](Args&) {
                std::vector<std::string> items;
                for (auto& f : filters) items.push_back(f.description + " (" + f.pattern + ")");
                con::ScreenStateGuard inner;
                std::string under = con::saveScreen();
                // The pop-up shows at most 8 rows; longer lists scroll inside it.
                int h = std::min<int>(static_cast<int>(items.size()), 8);
                con::DESJAN(top + 5, left + 8, top + 6 + h, right - 2, false, "Tipo");
                con::ListSpec spec;
                spec.top = top + 6;
                spec.left = left + 9;
                spec.bottom = top + 5 + h;
                spec.right = right - 3;
                spec.items = items;
                spec.initial = static_cast<int>(type) + 1;
                con::setColor("N/W,W+/B,,,N/W");
                int n = con::listChoose(spec);
                con::restoreScreen(under);
                // Cancelling the list keeps the previous type. The type line is redrawn either
                // way.
                if (n > 0) type = static_cast<size_t>(n) - 1;
                drawType();
                return Value();
              }));
  std::string result;
  // readForm's start position is 1-based: 2 focuses the name and 1 the folder.
  int start = 2;  // the name
  for (;;) {
    draw();
    con::readForm(Value::array({folderField, nameField}), start);
    int key = con::lastKey();
    if (key == con::key::Esc || key == con::key::Close) break;
    std::string folder(alltrim(folderText)), name(alltrim(nameText));
    // An empty name sends the focus back to the name field.
    if (name.empty()) {
      start = 2;
      continue;
    }
    // An absolute name ignores the folder field. A relative name is joined onto it, then made a
    // full path.
    std::string full = _TRUENAME(plat::isAbsolute(name) ? name : dirFile(folder, name, nativeStyle()));
    std::string dir = NOMEDIR(full, false);
    if (!plat::dirExists(dir)) {
      con::alert(std::string("A pasta não existe:;"_cp) + dir);
      // When the folder is missing, the focus goes to the folder field.
      start = 1;
      continue;
    }
    // "relatorio" with a "*.txt" filter becomes "relatorio.txt". With "*.*" it gets ".csv".
    if (EXTENSAOARQ(full).empty()) {
      std::string ext = patternExtension(filters[type].pattern);
      full += ext.empty() ? std::string(".csv") : ext;
    }
    // For an existing file, only the first button, "Sim", accepts. Any other answer returns to the
    // name.
    if (plat::statPath(full).exists) {
      int a = con::alert(std::string("O arquivo;"_cp) + full + std::string(";já existe. Deseja substituí-lo?"_cp),
                         {"Sim", std::string("Não"_cp)});
      if (a != 1) {
        start = 2;
        continue;
      }
    }
    result = full;
    break;
  }
  con::restoreScreen(screen);
  return result;
}

std::string SAVEAS(const std::vector<plat::FileFilter>& filters, std::string_view initialName) {
  KOR_ROUTINE("SAVEAS");
  // The shell's dialogue gets the title "Salvar como" and the extension "csv".
  if (systemDialogs())
    if (auto chosen = plat::shellSaveAs(filters, std::string(initialName), "Salvar como", "csv")) return *chosen;
  return saveAsOnConsole(filters, std::string(initialName));
}

void declarePickerRoutines(rt::RoutineTable& t) {
  t.add("FBROWSEFORFOLDER", [](Args& a) {
    std::optional<bool> flag;
    // A non-logical third argument leaves the flag empty, so new folders are allowed.
    if (a[2].isLogical()) flag = a[2].log();
    return Value(FBROWSEFORFOLDER(a[0].str(), a[1].str(), flag));
  }, rt::kEffects);
  t.add("SAVEAS", [](Args& a) {
    std::vector<plat::FileFilter> filters;
    if (a[0].isArray())
      for (size_t i = 0; i < a[0].size(); ++i) {
        const Value& f = a[0].at(i);
        if (f.isArray() && f.size() >= 2) filters.push_back({f.at(0).string(), f.at(1).string()});
      }
    return Value(SAVEAS(filters, a[1].str()));
  }, rt::kEffects);
}

}  // namespace kor::os
