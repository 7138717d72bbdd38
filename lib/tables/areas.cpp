// Work-area snapshots (SAVEAREA, RESTAREA), record duplication (DUPLREG)
// and the in-use test (EMUSO, _EMUSO).
#include <algorithm>

#include "console/boxes.h"
#include "console/color.h"
#include "console/screen.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/layer.h"
#include "tables/tables.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

// Snapshot elements (1-based positions in the list).
enum Snap : size_t {
  // Indexes run from 0 in the element order of SAVEAREA's array, so kSnapSize is 12, the size
  // RESTAREA requires.
  kArea = 0, kFile, kAlias, kArea2, kSelected, kPosition, kLocks, kFilter, kIndexes, kOrder, kDriver, kFolder,
  kSnapSize
};

// Folder and name of a table path; memory tables keep "MEM:" as folder.
std::string folderOfPath(const std::string& path) {
  // Memory tables keep "MEM:" as their folder, so joinFolder can rebuild them without a path
  // separator.
  if (plat::isMemoryPath(path)) return "MEM:";
  return os::folderOf(path, false, os::nativeStyle());
}

std::string joinFolder(const std::string& folder, const std::string& name) {
  // An empty folder leaves the name as is. A MEM: folder, matched in any case, is prefixed
  // directly, so MEM: and CLI give MEM:CLI.
  if (folder.empty()) return name;
  if (upper(folder) == "MEM:") return "MEM:" + name;
  return os::DIRFILE(folder, name);
}

// Long text is cut to the width. Odd padding puts the extra space on the right: "abc" in width 6
// gets one space left and two right.
std::string padCentre(std::string s, size_t width) {
  if (s.size() >= width) return s.substr(0, width);
  size_t left = (width - s.size()) / 2;
  return std::string(left, ' ') + s + std::string(width - s.size() - left, ' ');
}

// Whether another program has the table open: an exclusive open fails.
bool inUseElsewhere(std::string_view table, const std::string& driver) {
  std::string name = layer::bareTableName(table);
  if (areaOf(defaultAlias(name))) return false;  // open here: no test
  // A table that does not exist is not in use (and would never become free).
  if (!plat::fileExists(tablePath(std::string(alltrim(table))))) return false;
  // Restores the selected area once the probe has opened and closed its own area.
  AreaScope keep(currentArea());
  bool opened = false;
  // Every failure counts as "in use": nothing is shown or logged.
  rt::guard(
      [&] {
        OpenSpec s;
        s.file = std::string(alltrim(table));
        s.driver = driver;
        s.alias = "_Excl";
        // Opens exclusively, which succeeds only when no other program holds the table.
        s.shared = false;
        rt::setNetErr(false);
        if (int n = openTable(s)) {
          opened = true;
          closeArea(n);
        }
      },
      [](rt::ErrorRecord&) {});
  // Clears NetErr again, so the failure of the probe does not leak into the caller's next check.
  rt::setNetErr(false);
  return !opened;
}

// The countdown window; returns when it has counted down to 0.
void countdown(const std::string& table) {
  // Saves the screen outside the guard and restores it after the guard's scope ends, which removes
  // the window once the colour and device come back.
  std::string screen = con::saveScreen();
  {
    con::ScreenStateGuard state;
    con::DESJAN(10, 19, 16, 62, false, "Atenção"_cp);
    uint8_t attr = con::firstAttr(layer::globalText("CCORJAN", "N/w"), 0x70);
    con::writeAt(11, 21, padCentre(std::string("O Arquivo ("_cp) + table + std::string(") está em uso !"_cp), 38), attr);
    con::writeAt(12, 21, padCentre(std::string("É necessário fechar os aplicativos que"_cp), 38), attr);
    con::writeAt(13, 21, padCentre("possam estar utilizando-o.", 38), attr);
    // Counts eleven ticks from 10 down to 0, one second each, before EMUSO tests again.
    for (int n = 10; n >= 0; --n) {
      con::writeAt(15, 21, padCentre("Tentando novamente em " + std::to_string(n) + " segundos", 38), attr);
      con::refresh();
      layer::pause(1);
    }
  }
  con::restoreScreen(screen);
}

}  // namespace

// --- snapshots ----------------------------------------------------------------------------

Value SAVEAREA(std::string_view table, bool close, const Value& driver) {
  KOR_ROUTINE("SAVEAREA");
  std::string t(alltrim(table));
  // Finds only a table open under its default alias. A table opened under another alias, or whose
  // file is no longer on disk, gives an empty array.
  int n = areaOf(defaultAlias(t));
  WorkArea* w = n ? area(n) : nullptr;
  if (!w || !plat::fileExists(w->path())) return Value::array();
  std::string drv = driver.isText() && !driver.str().empty() ? driver.string() : defaultDriver();

  // Stores EOF as 0, BOF as -1, and otherwise the record number. RESTAREA decodes the same values.
  Value position;
  if (w->eof())
    position = Value(0);
  else if (w->bof())
    position = Value(-1);
  else
    position = Value(static_cast<unsigned long long>(w->recNo()));
  Value locks = Value::array();
  for (uint32_t r : w->lockList()) locks.push(Value(static_cast<unsigned long long>(r)));
  Value indexes = Value::array();
  // Stores index names without their folder. RESTAREA joins them back onto the saved folder.
  for (const std::string& f : layer::indexFiles(*w)) indexes.push(Value(os::NOMEARQ(f, true)));

  Value snap = Value::array({
      Value(n),
      Value(os::NOMEARQ(w->path(), false)),
      Value(w->alias()),
      Value(n),
      Value::logical(n == currentArea()),
      position,
      locks,
      Value(w->filter().text()),
      indexes,
      Value(w->controlling()),
      Value(drv),
      Value(isSqlDriver(drv) ? std::string() : folderOfPath(w->path())),
  });
  if (close) closeArea(n);
  return snap;
}

void RESTAREA(const Value& snap) {
  KOR_ROUTINE("RESTAREA");
  // Ignores anything shorter than kSnapSize, including the empty array SAVEAREA returns.
  if (!snap.isArray() || snap.size() < kSnapSize) return;
  std::string folder = snap.at(kFolder).string();
  std::string table = joinFolder(folder, snap.at(kFile).string());
  Value indexes = Value::array();
  if (snap.at(kIndexes).isArray())
    for (const Value& i : snap.at(kIndexes).items()) indexes.push(Value(joinFolder(folder, i.string())));
  std::string alias = snap.at(kAlias).string();
  int savedArea = static_cast<int>(snap.at(kArea).integer());

  // The table reopens in the selected area, which the caller leaves free;
  // when it holds a table, that table is not closed for this: the saved
  // area is used when free, else the lowest free one.
  if (!areaOf(alias) && area(currentArea())) selectArea(savedArea > 0 && !area(savedArea) ? savedArea : 0);
  // The area argument is always nonzero, so ABREARQ opens in the area selected above rather than a
  // new one. The nil mode opens the table shared.
  ARQCONS(Value(table), indexes, Value(), Value(), Value(savedArea > 0 ? savedArea : 1), Value(alias),
          snap.at(kDriver));
  int n = areaOf(alias);
  WorkArea* w = n ? area(n) : nullptr;
  if (!w) return;
  // Restores the order only when indexes were saved.
  if (indexes.size() > 0) w->setControlling(static_cast<int>(snap.at(kOrder).integer()));
  // The locks come back beside any the area holds now; one that another
  // instance took meanwhile is not waited for.
  if (snap.at(kLocks).isArray())
    for (const Value& r : snap.at(kLocks).items())
      if (r.num() >= 1) w->lockRecord(static_cast<uint32_t>(r.integer()), false);
  long long pos = snap.at(kPosition).integer();
  // -1 (BOF) goes to the top and steps back one. 0 (EOF) goes to the bottom and steps forward one.
  // Any other value is a record number.
  if (pos == -1) {
    w->goTop();
    w->skip(-1);
  } else if (pos == 0) {
    w->goBottom();
    w->skip(1);
  } else {
    w->goTo(static_cast<uint32_t>(pos));
  }
}

// --- record duplication --------------------------------------------------------------------

void DUPLREG(const Value& condition, const Value& replacements, const Value& fromCurrent) {
  KOR_ROUTINE("DUPLREG");
  WorkArea* w = requireArea("DUPLREG");
  if (!w) return;
  int home = w->number();
  // When fromCurrent is not logical, the condition is scanned as from the current record (rest
  // true).
  bool rest = fromCurrent.isLogical() ? fromCurrent.log() : true;

  Scope scope;
  bool hasCondition = condition.isBlock() || (condition.isText() && !alltrim(condition.str()).empty());
  // Without a condition only the current record is copied. At EOF nothing is duplicated.
  if (!hasCondition) {
    // Only the current record.
    if (w->eof()) return;
    scope.record = w->recNo();
  } else {
    scope.forCond = Condition(condition);
    scope.rest = rest;
  }

  std::string tmp;
  // The temporary table goes to memory when ARQMEMORIA says so. Otherwise it goes to the TEMP
  // folder, or to the system temp folder when TEMP is empty.
  if (ARQMEMORIA()) {
    tmp = ARQTMP(Value(), Value(), Value::logical(true));
  } else {
    std::string t = plat::getEnv("TEMP").value_or("");
    tmp = ARQTMP(Value(), Value(t.empty() ? plat::tempDir() : t));
  }
  struct Cleanup {
    std::string file;
    // Removes the temporary table's files when DUPLREG returns, whichever branch it took.
    ~Cleanup() { removeTableFiles(file); }
  } cleanup{tmp};

  // Keeps the home area selected at the end, after the temporary area has been opened and closed.
  AreaScope keep(home);
  copyTo(*w, tmp, {}, scope);

  // Each replacement is a {field, value} pair applied to every copied record. Shorter entries, and
  // names that are not fields of the copy, are skipped.
  if (replacements.isArray() && replacements.size() > 0) {
    OpenSpec s;
    s.file = tmp;
    s.alias = "_DUPLREG";
    s.shared = false;
    // If the exclusive open fails, the copies are appended without replacements.
    if (int n = openTable(s)) {
      WorkArea* t = area(n);
      for (t->goTop(); !t->eof(); t->skip(1))
        for (const Value& r : replacements.items()) {
          if (!r.isArray() || r.size() < 2) continue;
          if (int pos = t->fieldPos(r.at(0).str())) t->putField(pos, r.at(1));
        }
      closeArea(n);
    }
  }
  // The copies are appended only if the home area is still open, so every selected record then
  // appears twice in the table.
  if (WorkArea* back = area(home)) appendFrom(*back, tmp, {}, Scope{});
}

// --- in use ----------------------------------------------------------------------------------

bool EMUSO(std::string_view table, bool ask, bool withCountdown, const Value& driver) {
  KOR_ROUTINE("EMUSO");
  std::string drv = driver.isText() && !driver.str().empty() ? driver.string() : ASSOCIATABELA(table);
  std::string shown(alltrim(table));
  for (;;) {
    bool inUse = inUseElsewhere(table, drv);
    // Without ask, the first test is the answer. A free table returns false at once in either
    // case.
    if (!inUse || !ask) return inUse;
    if (withCountdown) {
      // With the countdown there is no way out of the loop until the table is free.
      countdown(shown);
      continue;
    }
    int b = layer::alert(std::string("Atenção !;O Arquivo ("_cp) + shown + std::string(") está em uso !;"_cp) +
                             std::string("É necessário fechar os aplicativos que;"_cp) +
                             "possam estar utilizando-o.             ",
                         {"Tentar novamente", "Cancelar"});
    // Only answer 1 (Tentar novamente) retries. Any other answer reports the table as in use.
    if (b != 1) return true;
  }
}

bool _EMUSO(std::string_view file) {
  KOR_ROUTINE("_EMUSO");
  // CNETUSE holds a shell command. When it is blank, the test always reports not in use.
  std::string cmd = layer::globalText("CNETUSE");
  if (alltrim(cmd).empty()) return false;
  std::string out = layer::globalText("CARQTMP");
  // Output goes to CARQTMP, or, when that is blank, to a TXT file named by ARQTMP in the temp
  // folder.
  if (alltrim(out).empty()) out = os::DIRFILE(plat::tempDir(), ARQTMP(Value("NU")) + ".TXT");
  plat::runShell(cmd + " > \"" + out + "\"");
  std::string text = plat::readWholeFile(out).value_or("");
  plat::removeFile(out);
  std::string name(alltrim(file));
  // A case-insensitive search for the name in the command's output. A blank name is never reported
  // as in use.
  return !name.empty() && layer::containsNoCase(text, name);
}

}  // namespace kor::tables
