// Field fitting and change audit: every field write of the update run.
//
// ACOMODA fits one source text to the type of the RICLAS field of the same
// name; GRAVAALTERACAONCM writes field values into the current RICLAS
// record and appends, for each value that really changes a field, an audit
// record to RICLA9 sealed with an MD5 check key.
//
// Decisions where the rules leave room (see docs/clasupd.md):
// - The exclusion list is matched by whole field names: "II" is audited,
//   although it occurs inside "INICIO_II".
// - Dates are written into the field as dates, never through their
//   two-digit-year text, so a year outside 1940-2039 keeps its century; the
//   audit texts of such dates carry four-digit years (dd/mm/yyyy) so they
//   read back unambiguously. Dates inside the window keep the "dd/mm/yy" text.
// - A number is compared and audited as it will be stored: rounded to the
//   field's decimals. A source 1.234 into N(6,2) stores 1.23; a second run
//   with the same source then sees no change.
// - A RICLA9 without the field EX still gets its audit records (without
//   EX); the first such write of a run notes it in ERRO.LOG.
// - An audit append that cannot get its lock waits (ABREREG without limit)
//   instead of being lost.
// - While an AuditBatch is open, the audit records of an already open
//   RICLA9 are gathered and appended together when the batch is flushed,
//   and the RICLAS fields they record (of one record or of several the
//   caller holds locked) are set only after that append: a failed append (a
//   full disk) leaves the RICLAS records as they were. One append and one
//   index change carry them all.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/module.h"
#include "tables/engine.h"
#include "values/value.h"

namespace kor::app {

// The exclusion list, as the product gives it.
inline constexpr std::string_view kExclusionList =
    "NCM;DESCRICAO;INICIO_II;FIM_II;INICIO_IPI;FIM_IPI;INICIO_PIS;FIM_PIS;INICIO_COF;FIM_COF;FIM;INCLUSAO;ALTERACAO;"
    "ATUALIZADO";
// Whether a field (upper case) is written without audit.
bool excludedFromAudit(std::string_view field);

// The value ACOMODA makes of a source value for a field of this type (C,
// N, D from a text; L and M as given); nothing for a type it cannot tell.
std::optional<Value> fitSourceValue(char type, const Value& value);

// What writing `value` into a field holding `stored` means to the audit:
// the value as it will be stored, whether the comparison calls it a change,
// and the audit's texts of before and after (ANTES and DEPOIS, before they
// are cut to their fields' widths).
struct FieldComparison {
  Value fresh;
  bool differs = false;
  std::string before, after;
};
FieldComparison compareField(const tables::dbf::FieldDesc& desc, const Value& stored, const Value& value);

// ACOMODA(field name, source text).
void ACOMODA(const std::string& field, const Value& value);

// GRAVAALTERACAONCM(map of field name to new value, mode, inclusion,
// deletion). Runs on the current RICLAS record, which the caller has locked.
void GRAVAALTERACAONCM(const Value& fields, const Value& mode, bool inclusion = false, bool deletion = false);

// Gathers the audit records written while it is open (one at a time; the
// innermost open one gathers), and the RICLAS field values they record,
// keyed by record number: the changes of several RICLAS records, each held
// locked by the caller until the batch is flushed. flush() appends the
// records and then sets the fields; a batch closed without a flush, or
// whose append failed, drops both, so that no change reaches RICLAS without
// its audit records.
class AuditBatch {
 public:
  AuditBatch();
  ~AuditBatch();
  AuditBatch(const AuditBatch&) = delete;
  AuditBatch& operator=(const AuditBatch&) = delete;
  // Appends the gathered records to RICLA9 in one append, waiting while
  // another program holds the append lock, then sets the gathered fields,
  // record by record (the area ends on the last record changed). False
  // (the error handler has been told) when the append failed: the fields
  // are then dropped, every record left as it was.
  bool flush();

  struct Pending;
  void add(Pending&& record);
  // A field value to set in record `rec` of area `area` once the records
  // are in. The area holds the record's lock until the flush.
  void put(int area, uint32_t rec, int pos, const Value& v);

 private:
  struct FieldWrite {
    int area;
    uint32_t rec;
    int pos;
    Value value;
  };
  AuditBatch* outer_;
  std::unique_ptr<std::vector<Pending>> pending_;
  std::unique_ptr<std::vector<FieldWrite>> writes_;
};

// A new update run: whether this station's earlier records of today must be
// recognised is read again at its first batch.
void startAuditRun();
// The audit records appended since the run began.
uint64_t auditRecordsAppended();

// The values an audit record's check key is made from, as stored.
struct AuditKeyParts {
  Value data;             // DATA (date)
  std::string hora, terminal, usuario, modo, ncm, campo, antes, depois;
  uint32_t recno = 0;
};
// The check key: 32 lower-case hexadecimal digits of the MD5 of the parts.
std::string checkKey(const AuditKeyParts& p);
// The parts of the current RICLA9 record (the area must be current).
AuditKeyParts auditKeyPartsOfCurrent();
// The parts of the record an audit area stands on.
AuditKeyParts auditKeyPartsOf(tables::WorkArea& a);
// The positions of the key's fields in an audit table (0: not there), for
// reading the parts of many records.
struct AuditFieldPositions {
  explicit AuditFieldPositions(tables::WorkArea& a);
  int data, hora, terminal, usuario, modo, ncm, campo, antes, depois;
};
AuditKeyParts auditKeyPartsOf(tables::WorkArea& a, const AuditFieldPositions& at);

// The text of a value in the audit (X_TO_C, but four-digit years for dates
// outside the century window).
std::string auditText(const Value& v);

void declareRoutines(rt::RoutineTable& t);

}  // namespace kor::app
