// The preview of an update (clasupd --previa): the fitting and comparison
// rules of the update run over the tariff and RICLAS, nothing written (no
// backup, no lock held longer than a read, no audit record, no ATUALIZADO
// stamp). Its list of changes is what the update would then write: one
// entry per field whose value changes, audited or not (the exclusion list),
// in the order the update makes them, with the audit's own texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kor::app {

struct PreviewChange {
  std::string code;           // the 8-character NCM code
  std::string field;          // the RICLAS field
  std::string before, after;  // the audit's texts (ANTES, DEPOIS), uncut
  bool audited = true;        // false for a field of the exclusion list
  bool newCode = false;       // the code is not in RICLAS yet
};

struct PreviewSummary {
  uint64_t codes = 0;      // distinct codes in the tariff
  uint64_t unchanged = 0;  // codes in RICLAS that nothing would change
  uint64_t changed = 0;    // codes in RICLAS with at least one change
  uint64_t added = 0;      // codes the update would add to RICLAS
  uint64_t untouched = 0;  // RICLAS records whose code the tariff lacks
  std::map<std::string, uint64_t> fields;  // changes by field name
};

struct Preview {
  bool ok = false;
  std::string problem;  // why there is no preview (CP850), "" when ok
  PreviewSummary summary;
  std::vector<PreviewChange> changes;
};

// The preview of updating RICLAS of `folder` from the tariff file `source`
// (a full path, as sourcePath gives it).
Preview previewUpdate(const std::string& source, const std::string& folder);

// The summary as text lines (CP850).
std::vector<std::string> previewSummaryLines(const Preview& p);

// Exports: "" on success, else why (CP850). The CSV goes through the table
// layer's export (";", Windows-1252); the spreadsheet is an .xlsx.
std::string exportPreviewCsv(const Preview& p, const std::string& file);
std::string exportPreviewSheet(const Preview& p, const std::string& file);

// The screens: the summary, then the changes in a browse grid (searchable
// by code; exports to CSV and spreadsheet from there).
void showPreview(const Preview& p);

// clasupd --previa [tariff]: the folder given (else KORVO.INI's, confirmed
// as the update confirms it), the preview made and shown.
void previewMain(const std::string& tariff, const std::string& folder);

}  // namespace kor::app
