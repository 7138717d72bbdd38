// The check of the audit trail: every RICLA9 record's check key made again
// from its fields, exactly as the audit writer makes it (checkKey over
// auditKeyPartsOf), and compared with the key it carries. The table is
// opened shared and read-only; nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "values/value.h"

namespace kor::app {

// An audit record whose check key does not match its fields.
struct TrailFault {
  uint32_t recno = 0;
  std::string ncm, campo, usuario;
  Value data;  // DATA as stored
};

struct TrailCheck {
  bool opened = false;  // false: RICLA9 (or its CHAVE field) is not there
  std::string problem;  // why it could not be checked ("" when it was)
  uint64_t records = 0;
  std::vector<TrailFault> faults;
};

// Checks RICLA9.DBF of `folder` (the default folder's table for "").
TrailCheck checkAuditTrail(const std::string& folder = "");

// The report as text lines (CP850): one line per fault, then the totals.
std::vector<std::string> trailReport(const TrailCheck& c);
// The line of one fault: record number, code, field, date, user.
std::string faultLine(const TrailFault& f);

// The exit code of `clasupd --verificar`: 0 when every key holds, 2 when
// any does not, 1 when the trail could not be read.
int trailExitCode(const TrailCheck& c);

// clasupd --verificar: the trail of `folder` (KORVO.INI's for ""), its
// report in `lines`; the exit code.
int verifyCommand(const std::string& folder, std::vector<std::string>& lines);

}  // namespace kor::app
