// The preview's model: the tariff read against RICLAS through the update's
// own fitting (fitSourceValue) and comparison (compareField), the values
// the update would write kept aside so that a code met twice is compared
// with what its first record would have left. Both tables are opened
// shared and read-only; nothing is locked or written.
#include "app/preview.h"

#include <map>
#include <memory>
#include <set>

#include "app/audit.h"
#include "app/update.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "tables/engine.h"
#include "tables/engine/indexes.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::app {

namespace {

using tables::WorkArea;

// Areas opened for the preview, closed (the previous area current again)
// on every way out.
struct ReadOnlyAreas {
  int previous = tables::currentArea();
  std::vector<int> opened;
  ~ReadOnlyAreas() {
    for (int n : opened) tables::closeArea(n);
    tables::selectArea(previous);
  }
  WorkArea* open(const std::string& file, const std::string& alias) {
    tables::OpenSpec s;
    s.file = file;
    s.alias = alias;
    s.shared = true;
    s.readOnly = true;
    int n = tables::openTable(s);
    if (n == 0) return nullptr;
    opened.push_back(n);
    return tables::area(n);
  }
};

// RICLAS opened with its index by code, as the update seeks in it.
WorkArea* openRiclas(ReadOnlyAreas& areas, const std::string& folder, std::string& problem) {
  std::string file = plat::resolveCase(os::DIRFILE(folder, "RICLAS.DBF"));
  if (!plat::fileExists(file)) {
    problem = "Arquivo de classificacao nao encontrado na pasta " + folder;
    return nullptr;
  }
  WorkArea* riclas = areas.open(file, "_PRVRICLAS");
  std::string index = plat::resolveCase(os::DIRFILE(folder, "RICLAS.ntx"));
  std::unique_ptr<tables::NtxOrder> order = riclas ? tables::NtxOrder::open(*riclas, index) : nullptr;
  if (!riclas || !order) {
    problem = std::string("RICLAS ou seu índice não pôde ser aberto na pasta "_cp) + folder;
    return nullptr;
  }
  riclas->attachOrder(std::move(order));
  riclas->setControlling(1);
  return riclas;
}

// What the update would leave in the fields of one RICLAS record (by field
// position), beyond what the record holds now.
struct PendingRecord {
  std::map<int, Value> values;
  bool isNew = false;
};

// The run over the tariff.
class PreviewRun {
 public:
  PreviewRun(WorkArea& origem, WorkArea& riclas, Preview& p) : origem_(origem), riclas_(riclas), p_(p) {}

  void run() {
    const int ncmPos = origem_.fieldPos("NCM");
    for (origem_.goTop(); !origem_.eof(); origem_.skip(1)) {
      Value ncm = origem_.getField(ncmPos);
      std::string code = ncmCode(ncm.isText() ? ncm.str() : std::string_view());
      if (!code.empty()) record(code);
    }
    summarise();
  }

 private:
  // One tariff record: its fields compared with the record of its code.
  void record(const std::string& code) {
    PendingRecord* pending;
    bool found = riclas_.seek(Value(code), false, false);
    if (found) {
      pending = &byRecord_[riclas_.recNo()];
    } else {
      // Not in RICLAS: the update appends it; a second record of the code
      // finds that one. A blank record's values stand for the new one's.
      pending = &newCodes_[code];
      pending->isNew = true;
    }
    seen_.insert(code);
    for (int i = 1; i <= origem_.fieldCount(); ++i) {
      const std::string& name = origem_.field(i)->name;
      if (name == "NCM") continue;
      int pos = riclas_.fieldPos(name);
      if (pos == 0) continue;
      const auto* desc = riclas_.field(pos);
      std::optional<Value> fitted = fitSourceValue(desc->type, origem_.getField(i));
      if (!fitted) continue;
      auto held = pending->values.find(pos);
      Value stored = held != pending->values.end() ? held->second : riclas_.getField(pos);
      FieldComparison cmp = compareField(*desc, stored, *fitted);
      // The update writes the value whether or not the comparison calls it
      // a change (a text that begins the stored one replaces it).
      pending->values[pos] = cmp.fresh;
      if (!cmp.differs) continue;
      p_.changes.push_back({code, name, cmp.before, cmp.after, !excludedFromAudit(name), pending->isNew});
      ++p_.summary.fields[name];
      changedCodes_.insert(code);
    }
  }

  void summarise() {
    PreviewSummary& s = p_.summary;
    s.codes = seen_.size();
    s.added = newCodes_.size();
    for (const std::string& code : seen_) {
      if (newCodes_.count(code)) continue;
      if (changedCodes_.count(code)) ++s.changed;
      else ++s.unchanged;
    }
    // RICLAS records whose code the tariff does not bring.
    riclas_.setControlling(0);
    const int pos = riclas_.fieldPos("NCM");
    for (riclas_.goTop(); !riclas_.eof(); riclas_.skip(1)) {
      Value v = riclas_.getField(pos);
      std::string code = v.isText() ? v.string() : std::string();
      code.resize(8, ' ');  // a tariff code is 8 characters
      if (!seen_.count(code)) ++s.untouched;
    }
  }

  WorkArea& origem_;
  WorkArea& riclas_;
  Preview& p_;
  std::map<uint32_t, PendingRecord> byRecord_;
  std::map<std::string, PendingRecord> newCodes_;
  std::set<std::string> seen_, changedCodes_;
};

}  // namespace

Preview previewUpdate(const std::string& source, const std::string& folder) {
  Preview p;
  if (!plat::fileExists(source)) {
    p.problem = "Arquivo " + source + " nao encontrado!";
    return p;
  }
  ReadOnlyAreas areas;
  WorkArea* riclas = openRiclas(areas, folder, p.problem);
  if (!riclas) return p;
  WorkArea* origem = areas.open(source, "_PRVORIGEM");
  if (!origem) {
    p.problem = std::string("A tabela de origem não pôde ser aberta: "_cp) + source;
    return p;
  }
  if (std::optional<rt::ErrorRecord> e = sourceFieldError(*origem, *riclas, source)) {
    p.problem = e->description;
    return p;
  }
  PreviewRun(*origem, *riclas, p).run();
  p.ok = true;
  return p;
}

std::vector<std::string> previewSummaryLines(const Preview& p) {
  if (!p.ok) return {p.problem};
  const PreviewSummary& s = p.summary;
  std::vector<std::string> lines{
      "NCM na tabela de origem: " + std::to_string(s.codes),
      std::string("  sem alteração: "_cp) + std::to_string(s.unchanged),
      "  alterados: " + std::to_string(s.changed),
      "  novos: " + std::to_string(s.added),
      "NCM do RICLAS fora da tabela de origem: " + std::to_string(s.untouched),
      "Campos alterados: " + std::to_string(p.changes.size()),
  };
  for (const auto& [field, n] : s.fields) {
    std::string line = "  " + field;
    line.resize(14, ' ');
    lines.push_back(line + std::to_string(n) + (excludedFromAudit(field) ? " (sem auditoria)" : ""));
  }
  return lines;
}

}  // namespace kor::app
