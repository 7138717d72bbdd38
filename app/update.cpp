// The update run: MAIN and its steps (the folder, the backup, the tables,
// the check of the tariff, the import of each record).
#include "app/update.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "app/audit.h"
#include "app/unattended.h"
#include "app/writers.h"
#include "config/store.h"
#include "console/alert.h"
#include "console/boxes.h"
#include "console/progress.h"
#include "console/screen.h"
#include "expr/expr.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "startup/environment.h"
#include "host/identity.h"
#include "tables/engine.h"
#include "tables/engine/locks.h"
#include "tables/tables.h"
#include "values/cp850.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::app {

namespace {

using tables::WorkArea;

// How long the backup waits for writers to let go of RICLAS, and how many
// seconds after the run's stamp it looks for a free backup name.
constexpr int64_t kBackupWaitMillis = 10000;
constexpr int kBackupStampTries = 3600;

// RICLAS records whose audit records go to RICLA9 in one append.
constexpr size_t kGroupRecords = 16;

constexpr int kChoiceOk = 1;
constexpr int kChoiceOther = 2;

// Takes the byte that keeps two copies of this program from appending the
// same new code. Its holder keeps it only while it seeks and appends, so
// the wait is short; a copy that dies loses it with its handle.
void lockNewCodeByte(WorkArea& riclas) {
  const int64_t since = plat::monotonicMillis();
  for (;;) {
    plat::LockResult r = plat::lockRangeWaiting(riclas.table().handle(), kNewCodeLockOffset, 1, true, 3000);
    if (r == plat::LockResult::Locked || r == plat::LockResult::Error) return;
    reportWait(riclas.alias(), plat::monotonicMillis() - since);
  }
}

// Positions RICLAS on a new record holding the code, unless another copy
// of the program appended it meanwhile (then on that record). An append
// that fails - another program holds the append lock - is retried with the
// table layer's waits; the code is never written into a record that was
// not appended for it.
void appendCode(WorkArea& riclas, const std::string& code) {
  KOR_ROUTINE("MAIN");
  lockNewCodeByte(riclas);
  // The byte is let go on every way out. An error's exit path may have
  // closed the table meanwhile (its locks went with it): the area is looked
  // up again, never reached through a reference that may be gone.
  struct Release {
    int number;
    plat::Handle handle;
    ~Release() {
      WorkArea* a = tables::area(number);
      if (a && a->table().handle() == handle) plat::unlockRange(handle, kNewCodeLockOffset, 1);
    }
  } release{riclas.number(), riclas.table().handle()};
  if (riclas.seek(Value(code), false, false)) return;
  KOR_LINE();
  // The record is appended with its code in the one write of the append,
  // so that a run killed here leaves no record without a code.
  const int ncmPos = riclas.fieldPos("NCM");
  auto withCode = [&](uint32_t) { return std::vector<std::pair<int, Value>>{{ncmPos, Value(code)}}; };
  if (!tables::ABREREG(Value(), withCode)) {
    // The table layer gives up only when no table is current; nothing to
    // write into then.
    rt::ErrorRecord e = rt::makeError(rt::kErrAppendLock, "DBFNTX", 1024, "APPEND");
    e.description = "Falha na inclusão do NCM "_cp;
    e.description += code;
    rt::raise(e);
    return;
  }
  // The key is in the index file (the append put it there) before the
  // byte goes, so the next copy's seek finds it.
}

}  // namespace

std::string sourcePath(std::string_view argument) {
  std::string name = argument.empty() ? std::string(kDefaultSource) : std::string(argument);
  name = upper(name);
  for (size_t p; (p = name.find(".DBF")) != std::string::npos;) name.erase(p, 4);
  name += ".DBF";
  return os::_TRUENAME(name);
}

std::string ncmCode(std::string_view text) {
  std::string code;
  for (char c : alltrim(text))
    if (c != '.') code += c;
  if (code.empty()) return code;
  code.resize(8, ' ');
  return code;
}

std::string configuredFolder() {
  KOR_ROUTINE("MAIN");
  std::string file = os::DIRFILE(startup::DIRWINDOWS(), "KORVO.INI");
  Value v = cfg::READMEMO(Value::array({Value("VELTAR"), Value("CAMINHO")}), false, Value(""), file);
  return v.isText() ? std::string(alltrim(v.str())) : std::string();
}

// The product folder the user confirms, or chooses in the folder picker;
// "" when the user gives up.
std::string confirmFolder(std::string folder) {
  KOR_ROUTINE("MAIN");
  int choice = kChoiceOther;
  for (;;) {
    if (!folder.empty()) {
      KOR_LINE();
      choice = con::MSGALERTA(
          Value(std::string("Confirme a pasta do VELTAR que deseja atualizar;;Pasta: ") + folder + ";"),
          Value::array({Value("Ok"), Value("Selecionar outra"), Value("Cancelar")}));
    }
    if (choice == kChoiceOk) return folder;
    if (choice != kChoiceOther) return "";  // "Cancelar" or Esc
    KOR_LINE();
    folder = rt::callRoutine("FBROWSEFORFOLDER",
                             {Value("Indique a pasta do Veltar"), Value(), Value::logical(false)})
                 .string();
  }
}

namespace {

// The tables of the run: the tariff (alias Origem) and RICLAS, by area;
// what the run did, for the summary of a run without an operator.
struct RunTables {
  int sourceArea = 0, riclasArea = 0;
  WorkArea* origem = nullptr;
  WorkArea* riclas = nullptr;
  uint64_t read = 0, newCodes = 0;
};

// A step of the run on the screen, and as a progress line.
void step(const std::string& text) {
  con::outLine(text);
  progressLine(text);
}

// The progress line of every tenth of the tariff read.
void progressTenth(uint64_t done, uint64_t total) {
  if (!unattended().line || total == 0) return;
  if (done * 10 / total == (done - 1) * 10 / total && done != total) return;
  progressLine("Importando: " + std::to_string(done) + " de " + std::to_string(total) + " (" +
               std::to_string(done * 100 / total) + "%)");
}

// The screen as the run wants it: 25 x 80, unless _SETMODE says to keep
// the one the console has.
void prepareScreen() {
  Value setMode = rt::varExists("_SETMODE") ? rt::getVar("_SETMODE") : Value();
  if (setMode.isLogical() && !setMode.log())
    con::inkey(con::Wait::none());
  else
    con::setMode(25, 80);
}

// The folder of a run without an operator: the one given, else KORVO.INI's,
// taken without a dialogue; the run ends when it is not there.
std::string unattendedFolder() {
  std::string folder = unattended().folder.empty() ? configuredFolder() : unattended().folder;
  if (folder.empty()) endUnattended("Pasta do VELTAR nao informada");
  folder = os::_TRUENAME(folder);
  if (!plat::dirExists(folder)) endUnattended("Pasta " + folder + " nao encontrada");
  return folder;
}

// The product folder confirmed by the user and made the default folder,
// with RICLAS.DBF found in it; "" (the user was told) when there is none.
std::string productFolder(std::string* riclasFile) {
  KOR_ROUTINE("MAIN");
  std::string folder = unattended().on ? unattendedFolder() : confirmFolder(configuredFolder());
  if (folder.empty()) return "";
  rt::set(rt::Set::Default, Value(folder));
  *riclasFile = plat::resolveCase(os::DIRFILE(folder, "RICLAS.DBF"));
  if (!plat::fileExists(*riclasFile)) {
    if (unattended().on) endUnattended("Arquivo de classificacao nao encontrado na pasta " + folder);
    con::alert("Arquivo de classificacao nao encontrado na pasta;" + folder);
    return "";
  }
  return folder;
}

// Holds the range of the file lock of the conventional scheme on
// RICLAS.DBF (it covers every record lock and the append byte), shared, so
// that no writer changes the table while it is copied; readers and other
// copies are not kept out. The wait for writers that hold records is
// bounded: they hold them for moments.
class WritersKeptOut {
 public:
  explicit WritersKeptOut(const std::string& file) {
    plat::OpenResult r = plat::openFile(file, plat::Access::Read, plat::Share::DenyNone, plat::Disposition::OpenExisting);
    if (!r.ok()) return;
    h_ = r.handle;
    const int64_t start = plat::monotonicMillis();
    for (int64_t step = 1;; step = std::min<int64_t>(step * 2, 50)) {
      plat::LockResult l = plat::lockRange(h_, tables::kLockBase, tables::kFileLockLen, false);
      if (l == plat::LockResult::Locked) {
        held_ = true;
        return;
      }
      if (l == plat::LockResult::Error || plat::monotonicMillis() - start >= kBackupWaitMillis) return;
      plat::sleepMillis(step);
    }
  }
  ~WritersKeptOut() {
    if (held_) plat::unlockRange(h_, tables::kLockBase, tables::kFileLockLen);
    if (h_ != plat::kNoHandle) plat::closeFile(h_);
  }
  WritersKeptOut(const WritersKeptOut&) = delete;
  WritersKeptOut& operator=(const WritersKeptOut&) = delete;
  bool held() const { return held_; }

 private:
  plat::Handle h_ = plat::kNoHandle;
  bool held_ = false;
};

// The backup stamp `seconds` after the moment `t`: yyyymmddhhmmss.
std::string stampAfter(DateTime t, int seconds) {
  int64_t ms = static_cast<int64_t>(t.millis) + static_cast<int64_t>(seconds) * 1000;
  int32_t days = static_cast<int32_t>(ms / 86400000);
  ms %= 86400000;
  return DATAHORA(Value::date(t.julian + days), Value(timeText(static_cast<int32_t>(ms)))).string();
}

// BK\RICLAS.<stamp>: a copy of RICLAS as it is before the run, taken while
// no writer can change it. An existing backup is never replaced: when the
// stamp is taken (another copy of the program, a rerun in the same
// second), the next free second is. A copy that fails leaves no file, and
// the run goes on without a backup.
void backupRiclas(const std::string& folder, const std::string& riclasFile) {
  std::string backupFolder = os::DIRFILE(folder, "BK");
  startup::CRIADIR(backupFolder, false);
  step("Fazendo backup do RICLAS.DBF...");
  WritersKeptOut lock(riclasFile);
  if (!lock.held()) return;
  DateTime now = values::now();
  for (int later = 0; later < kBackupStampTries; ++later) {
    std::string target = os::DIRFILE(backupFolder, "RICLAS." + stampAfter(now, later));
    if (plat::copyToNewFile(riclasFile, target, true) != plat::kFileExists) return;
  }
}

}  // namespace

std::optional<rt::ErrorRecord> sourceFieldError(WorkArea& origem, WorkArea& riclas, const std::string& source) {
  if (origem.fieldPos("NCM") == 0) {
    rt::ErrorRecord e = rt::makeError(rt::kErrNoVar, "BASE", 1003, "NCM");
    e.description = "Campo NCM não existe na tabela "_cp;
    e.description += source;
    e.filename = source;
    return e;
  }
  for (int i = 1; i <= origem.fieldCount(); ++i) {
    const auto* f = origem.field(i);
    if (f->type == 'C' || f->type == 'M') continue;
    // NCM is read as a text too: a number there would give every record an
    // empty code, so nothing would change although the run says it did.
    int pos = riclas.fieldPos(f->name);
    char target = pos ? riclas.field(pos)->type : '\0';
    if (f->name != "NCM" && target != 'C' && target != 'N' && target != 'D') continue;
    rt::ErrorRecord e = rt::makeError(rt::kErrArg, "BASE", 1102, "ACOMODA");
    e.description = std::string("Campo ") + f->name + std::string(" da tabela de origem não é texto"_cp);
    e.args = {Value(f->name), origem.getField(i)};
    e.filename = source;
    return e;
  }
  return std::nullopt;
}

namespace {

// Opens RICLA9, RICLAS and the tariff shared, and adds the index keys a
// killed writer left out. False (the error handler has been told) when a
// table did not open.
bool openTables(const std::string& source, RunTables& t) {
  KOR_ROUTINE("MAIN");
  step("Abrindo tabelas...");
  KOR_LINE();
  tables::ABREARQ(Value("RICLA9"), Value("RICLA9"), Value(tables::kShared));
  KOR_LINE();
  t.riclasArea = tables::ABREARQ(Value("RICLAS"), Value("RICLAS"), Value(tables::kShared));
  KOR_LINE();
  t.sourceArea = tables::ABREARQ(Value(source), Value(), Value(tables::kShared), Value(), Value(), Value("Origem"));
  t.origem = tables::area(t.sourceArea);
  t.riclas = tables::area(t.riclasArea);
  if (!t.origem || !t.riclas) return false;

  // A copy of this program (or another program) that was killed between
  // writing a record and its index keys left the record out of its index:
  // the keys are added before the run seeks or appends anything.
  if (WorkArea* audit = tables::area(tables::areaOf("RICLA9"))) audit->addMissingKeys();
  t.riclas->addMissingKeys();
  return true;
}

// Whether the tariff can be written into RICLAS (see sourceFieldError);
// the error is raised here, before anything changes.
bool sourceFieldsFit(const RunTables& t, const std::string& source) {
  KOR_ROUTINE("MAIN");
  std::optional<rt::ErrorRecord> e = sourceFieldError(*t.origem, *t.riclas, source);
  if (!e) return true;
  KOR_LINE();
  rt::raise(*e);
  return false;
}

// RICLAS records taken in a group: each stays locked, its changes gathered
// (not made) in the group's audit batch, until the audit records of the
// whole group have gone to RICLA9 in one append; then the changes are made
// and the records written and released. A group costs one append and one
// index change of RICLA9 instead of one per record, and no change reaches
// RICLAS before its audit records: a failed append drops the group's
// changes. Other programs never see a record half changed: it is locked
// from before its change is gathered until it is written.
class RecordGroup {
 public:
  explicit RecordGroup(RunTables& t) : t_(t) { t_.riclas->holdWrites(true); }
  RecordGroup(const RecordGroup&) = delete;
  RecordGroup& operator=(const RecordGroup&) = delete;

  // The audit records of the group, then its changes; the records
  // released. A failed append ends the run here (the error handler has
  // been told and let the run go on), with the group's records as they
  // were.
  void end() {
    if (audits_) {
      bool ok = audits_->flush();
      audits_.reset();
      if (!ok) {
        tables::closeAll();
        rt::exitProgram(1);
      }
    }
    t_.riclas->unlock();
    records_.clear();
  }

  // The last group ended, the held writes given up (nothing is held then).
  void finish() {
    end();
    t_.riclas->holdWrites(false);
  }

  // Locks the record the area stands on and opens its place in the group.
  // The group ends first when the record is in it already (a code twice in
  // the tariff: its first change must be made before the second is
  // compared) and before a wait for a record another program holds (two
  // copies never wait on each other's groups).
  void take() {
    const uint32_t rec = t_.riclas->recNo();
    if (std::find(records_.begin(), records_.end(), rec) != records_.end()) restartOn(rec);
    if (!t_.riclas->lockRecord(0, false)) {
      restartOn(rec);
      tables::BLOQREG();
    }
    records_.push_back(rec);
    if (!audits_) audits_.emplace();
  }

  bool full() const { return records_.size() >= kGroupRecords; }

 private:
  // Ends the group and stands on `rec` again (the changes moved the area).
  void restartOn(uint32_t rec) {
    end();
    t_.riclas->goTo(rec);
  }

  RunTables& t_;
  std::optional<AuditBatch> audits_;
  std::vector<uint32_t> records_;
};

// Gathers one tariff record's fields for the RICLAS record of its code
// (appended when new) in the group.
void updateRecord(RunTables& t, RecordGroup& group, const std::string& code) {
  KOR_ROUTINE("MAIN");
  tables::selectArea(t.riclasArea);
  if (!t.riclas->seek(Value(code), false, false)) {
    // The append releases the area's record locks: the group ends first.
    group.end();
    appendCode(*t.riclas, code);
    ++t.newCodes;
  }
  KOR_LINE();
  group.take();
  for (int i = 1; i <= t.origem->fieldCount(); ++i) {
    const std::string& name = t.origem->field(i)->name;
    if (name == "NCM") continue;
    KOR_LINE();
    ACOMODA(name, t.origem->getField(i));
  }
  if (group.full()) group.end();
}

// Every tariff record, with the progress bar.
void importRecords(RunTables& t) {
  KOR_ROUTINE("MAIN");
  step("Importando dados...");
  std::string code;
  Value bar = con::TPROGBAR();
  // The tariff's count, read once: asking it per record would read a shared
  // table's header again each time.
  const uint64_t total = t.origem->recCount();
  con::TPROGBAR_INIT(bar, Value(static_cast<int>(total)),
                     makeBlock([&code](Args&) { return Value("Lendo " + code); }, "{|| \"Lendo \" + cNCM}"),
                     Value::logical(true));
  const int ncmPos = t.origem->fieldPos("NCM");
  RecordGroup group(t);
  tables::selectArea(t.sourceArea);
  t.origem->goTop();
  while (!t.origem->eof()) {
    con::TPROGBAR_INCREMENTA(bar, Value(1));
    progressTenth(++t.read, total);
    KOR_LINE();
    Value ncm = t.origem->getField(ncmPos);
    code = ncmCode(ncm.isText() ? ncm.str() : std::string_view());
    if (!code.empty()) updateRecord(t, group, code);
    tables::selectArea(t.sourceArea);
    t.origem->skip(1);
  }
  tables::selectArea(t.riclasArea);
  group.finish();
  tables::commitAll();
  tables::closeAll();
  con::TPROGBAR_CLOSE(bar);
}

}  // namespace

void MAIN(const std::string& argument) {
  KOR_ROUTINE("MAIN");
  startAuditRun();
  startup::WINTITULO("Utilitário de atualização"_cp);
  std::string source = sourcePath(argument);
  prepareScreen();
  if (!plat::fileExists(source)) {
    if (unattended().on) endUnattended("Arquivo " + source + " nao encontrado!");
    con::outLine("Arquivo " + source + " nao encontrado!");
    return;
  }
  std::string riclasFile;
  std::string folder = productFolder(&riclasFile);
  if (folder.empty()) return;
  backupRiclas(folder, riclasFile);
  RunTables t;
  if (!openTables(source, t) || !sourceFieldsFit(t, source)) return;
  importRecords(t);
  if (unattended().on) {
    progressLine("Atualizado: " + std::to_string(t.read) + " registros lidos, " + std::to_string(t.newCodes) +
                 " NCM novos, " + std::to_string(auditRecordsAppended()) + std::string(" alterações auditadas"_cp));
    return;
  }
  con::alert("Atualizado!", {"Ok"});
}

void runUnattended(const std::string& argument) {
  takeOperatorsPlace();
  MAIN(argument);
}

namespace {

void declareUpdateRoutines(rt::RoutineTable& t) {
  t.add("MAIN", [](Args& a) {
    MAIN(a[0].isText() ? a[0].string() : std::string());
    return Value();
  }, rt::kEffects);
}

}  // namespace

const rt::Module& module() {
  static const rt::Module m{
      "clasupd",
      rt::routinesOf(declareRoutines, declareWriterRoutines, declareUpdateRoutines),
      {},
      {},
      [] {
        startAuditRun();
        resetUnattended();
      },
  };
  return m;
}

}  // namespace kor::app
