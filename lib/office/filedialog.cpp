// BUSCAARQUIVO and the console's open-file list.
#include "office/filedialog.h"

#include <algorithm>

#include "config/store.h"
#include "console/boxes.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

constexpr const char* kTitle = "Selecione um arquivo para importar";

// The public ATIPOARQUIVO array takes precedence over the argument. When it is not an array and
// the argument is, the argument is stored there (assigned if the variable exists, else created
// public), so later calls reuse it. The all-files filter is always appended, so the result is
// never empty.
std::vector<plat::FileFilter> fileTypes(const Value& given) {
  Value list = rt::getVar("ATIPOARQUIVO");
  if (!list.isArray()) {
    list = given;
    if (given.isArray()) {
      if (rt::varExists("ATIPOARQUIVO")) rt::assignVar("ATIPOARQUIVO", given);
      else rt::publicVar("ATIPOARQUIVO", given);
    }
  }
  std::vector<plat::FileFilter> out;
  if (list.isArray()) {
    // A two-text array such as {"CSV", "*.csv"} is read as a single description/pattern pair.
    // Otherwise each element with at least two items becomes a pair.
    if (list.size() == 2 && list.at(0).isText() && list.at(1).isText()) {
      out.push_back({list.at(0).string(), list.at(1).string()});
    } else {
      for (const Value& pair : list.items())
        if (pair.isArray() && pair.size() >= 2) out.push_back({pair.at(0).string(), pair.at(1).string()});
    }
  }
  out.push_back({"Todos os arquivos (*.*)", "*.*"});
  return out;
}

// Examples: "/home/a.txt" gives "/home", "/a.txt" gives "/" (root kept when the cut is at 0), and
// "a.txt" gives "".
std::string folderPart(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : (cut == 0 ? path.substr(0, 1) : path.substr(0, cut));
}

// Only spaces are removed; an all-space text yields "".
std::string trim(std::string s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// Rebuilds the listing on each pass when the folder or filter changes. Returns the full path of
// the chosen file, or "" on abort, and always restores the saved screen.
std::string pickFileOnConsole(const std::vector<plat::FileFilter>& types, const std::string& start,
                              const std::string& title) {
  std::string saved = con::saveScreen();
  std::string folder = start.empty() ? plat::currentDir() : start;
  size_t type = 0;
  std::string chosen;
  for (;;) {
    std::vector<std::string> items{".."};
    // ".." targets the parent folder. When folderPart is empty (a bare relative name), it stays on
    // the current folder.
    std::vector<std::string> targets{folderPart(folder).empty() ? folder : folderPart(folder)};
    std::vector<plat::DirEntry> entries = plat::listDir(folder);
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (auto& e : entries)
      if (e.info.isDir && !e.name.empty() && e.name[0] != '.') {
        items.push_back("[" + e.name + "]");
        // No slash is added after a folder of size 1 such as "/", so its children become "/usr"
        // rather than "//usr".
        targets.push_back(folder + (folder.size() > 1 ? "/" : "") + e.name);
      }
    size_t folders = items.size();
    for (auto& e : entries)
      if (!e.info.isDir && plat::wildMatch(types[type].pattern, e.name)) {
        items.push_back(e.name);
        targets.push_back(folder + (folder.size() > 1 ? "/" : "") + e.name);
      }
    con::DESJAN(3, 8, 21, 71, false, title);
    // Keeps the last 57 characters behind "...", so the header is at most 60 wide.
    std::string head = folder.size() > 60 ? "..." + folder.substr(folder.size() - 57) : folder;
    con::MSGEXP(head + "  [F3] " + types[type].description, 22);
    bool nextType = false;
    con::ListSpec spec;
    spec.top = 4;
    spec.left = 9;
    spec.bottom = 20;
    spec.right = 70;
    spec.items = items;
    // F3 sets nextType before aborting, so the loop can tell a filter switch from a real abort.
    // Enter (13) selects, Esc (27) aborts, and other keys fall through to the list's goto
    // handling.
    spec.handler = [&](int mode, int, int) {
      if (mode != con::kListException) return static_cast<int>(con::kListContinue);
      int key = con::lastKey();
      if (key == -2) {  // F3
        nextType = true;
        return static_cast<int>(con::kListAbort);
      }
      if (key == 13 || key == 1006) return static_cast<int>(con::kListSelect);
      if (key == 27 || key == 256) return static_cast<int>(con::kListAbort);
      return static_cast<int>(con::kListGoto);
    };
    int pick = con::listChoose(spec);
    if (nextType) {
      // Wraps from the last filter back to the first.
      type = (type + 1) % types.size();
      continue;
    }
    // pick is 1-based; zero or below means the list was aborted.
    if (pick <= 0) break;
    size_t i = static_cast<size_t>(pick - 1);
    if (i < folders) {
      folder = targets[i];
      continue;
    }
    chosen = targets[i];
    break;
  }
  con::restoreScreen(saved);
  return chosen;
}

Value BUSCAARQUIVO(Args& args) {
  KOR_ROUTINE("BUSCAARQUIVO");
  std::vector<plat::FileFilter> types = fileTypes(args[1]);
  // The starting directory is restored after the dialog, whichever picker ran.
  std::string before = plat::currentDir();
  cfg::ActiveField* field = cfg::currentActiveField();
  std::string fieldText = field ? trim(field->value.isText() ? field->value.string() : field->editText) : "";
  std::string folder = args[2].isText() && !args[2].str().empty() ? args[2].string() : before;
  std::string name;
  // When the active field already names a file, the dialog opens in that file's folder with the
  // name preselected.
  if (!fieldText.empty()) {
    std::string full = plat::absolutePath(fieldText);
    folder = folderPart(full);
    size_t cut = full.find_last_of("/\\");
    name = cut == std::string::npos ? full : full.substr(cut + 1);
  }
  std::string picked;
  // The shell dialog is used when available; an empty result from it counts as cancelled. Without
  // it, the console list is used.
  if (auto shell = plat::shellOpenFiles(types, folder, name, kTitle, "*.csv")) {
    if (!shell->empty()) picked = shell->front();
  } else {
    picked = pickFileOnConsole(types, folder, kTitle);
  }
  plat::changeDir(before);
  if (picked.empty()) return Value();
  // A name inside the current folder is made relative to it.
  std::string prefix = before + std::string(1, plat::separator());
  // Example: before "/home/u" and picked "/home/u/data/x.csv" give "data/x.csv".
  if (picked.compare(0, prefix.size(), prefix) == 0) picked = picked.substr(prefix.size());
  // A by-reference first argument receives the name. Otherwise the name is typed into the active
  // field, padded with spaces to the field's text width so any old text is overwritten; a
  // 10-character name in a 20-wide field gets 10 spaces.
  if (args.size() > 0 && args.raw()[0].isRef()) {
    args.set(0, Value(trim(picked)));
  } else if (field) {
    size_t width = field->value.isText() ? field->value.str().size() : picked.size();
    std::string padded = picked.size() < width ? picked + std::string(width - picked.size(), ' ') : picked;
    con::pushKeys(padded);
    con::pushKey(1);  // Home
  }
  return Value();
}

void declareFileDialogRoutines(rt::RoutineTable& t) { t.add("BUSCAARQUIVO", BUSCAARQUIVO, rt::kEffects); }

}  // namespace kor::office
