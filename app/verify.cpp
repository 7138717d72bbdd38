// The audit-trail check: each RICLA9 record read in its physical order
// from a shared, read-only area, its check key made again by the audit
// writer's own code and compared with the key it carries.
#include "app/verify.h"

#include "app/audit.h"
#include "app/update.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "tables/engine.h"
#include "values/cp850.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::app {

namespace {

// Opens RICLA9 shared and read-only in its own area; 0 when it is not
// there (a table that is there and does not open is the error handler's).
int openTrail(const std::string& folder) {
  tables::OpenSpec s;
  s.file = folder.empty() ? tables::tablePath("RICLA9") : plat::resolveCase(os::DIRFILE(folder, "RICLA9.DBF"));
  if (!plat::fileExists(s.file)) return 0;
  s.alias = "_TRILHA";
  s.shared = true;
  s.readOnly = true;
  return tables::openTable(s);
}

// The area opened for the check, closed (and the previous area made
// current again) on every way out.
struct TrailArea {
  int previous = tables::currentArea();
  int number = 0;
  ~TrailArea() {
    if (number) tables::closeArea(number);
    tables::selectArea(previous);
  }
};

}  // namespace

TrailCheck checkAuditTrail(const std::string& folder) {
  TrailCheck c;
  TrailArea trail;
  trail.number = openTrail(folder);
  tables::WorkArea* a = trail.number ? tables::area(trail.number) : nullptr;
  if (!a) {
    c.problem = "RICLA9 não encontrado ou não pôde ser aberto"_cp;
    return c;
  }
  const int keyPos = a->fieldPos("CHAVE");
  if (keyPos == 0) {
    c.problem = "RICLA9 não tem o campo CHAVE"_cp;
    return c;
  }
  c.opened = true;
  const AuditFieldPositions at(*a);
  for (a->goTop(); !a->eof(); a->skip(1)) {
    ++c.records;
    const AuditKeyParts parts = auditKeyPartsOf(*a, at);
    const Value stored = a->getField(keyPos);
    if (stored.isText() && alltrim(stored.str()) == checkKey(parts)) continue;
    c.faults.push_back({parts.recno, std::string(alltrim(parts.ncm)), std::string(alltrim(parts.campo)),
                        std::string(alltrim(parts.usuario)), parts.data});
  }
  return c;
}

std::string faultLine(const TrailFault& f) {
  std::string date = f.data.isDate() ? auditText(f.data) : std::string();
  return "Registro " + std::to_string(f.recno) + ": NCM " + f.ncm + ", campo " + f.campo + ", em " + date +
         ", por " + f.usuario + std::string(" - chave não confere"_cp);
}

std::vector<std::string> trailReport(const TrailCheck& c) {
  std::vector<std::string> lines;
  if (!c.opened) {
    lines.push_back(c.problem);
    return lines;
  }
  for (const TrailFault& f : c.faults) lines.push_back(faultLine(f));
  lines.push_back("Registros verificados: " + std::to_string(c.records) + std::string("; chaves que não conferem: "_cp) +
                  std::to_string(c.faults.size()));
  return lines;
}

int verifyCommand(const std::string& folder, std::vector<std::string>& lines) {
  std::string where = folder.empty() ? configuredFolder() : folder;
  if (where.empty()) {
    lines.push_back("Pasta do VELTAR nao informada");
    return 1;
  }
  TrailCheck c = checkAuditTrail(os::_TRUENAME(where));
  lines = trailReport(c);
  return trailExitCode(c);
}

int trailExitCode(const TrailCheck& c) {
  if (!c.opened) return 1;
  return c.faults.empty() ? 0 : 2;
}

}  // namespace kor::app
