// A table's integrity walk: header against file, records, memo blocks.
#include "tables/engine/check.h"

#include <cstdio>

#include "platform/platform.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "tables/engine.h"

namespace kor::tables {

namespace {

// Builds one line from the subsystem, sub code and generic code; the operation, text cargo, OS
// code and file name are appended only when present.
std::string describe(const rt::ErrorRecord& e) {
  std::string s = "error " + e.subsystem + "/" + std::to_string(e.subCode) + " (generic " +
                  std::to_string(e.genCode) + ")";
  if (!e.operation.empty()) s += " " + e.operation;
  if (e.cargo.isText()) s += ": " + e.cargo.string();
  if (e.osCode) s += " [OS " + std::to_string(e.osCode) + "]";
  if (!e.filename.empty()) s += " in " + e.filename;
  return s;
}

const char* memoName(dbf::MemoKind k) {
  switch (k) {
    case dbf::MemoKind::None: return "none";
    case dbf::MemoKind::Dbt: return "DBT";
    case dbf::MemoKind::Dbt4: return "DBT (newer kind)";
    case dbf::MemoKind::Fpt: return "FPT";
  }
  // Reached only for values outside the four enumerators.
  return "?";
}

// The bytes of a text-form field are what its type allows.
bool wellFormed(const dbf::FieldDesc& f, const char* p) {
  // Numeric fields may hold only spaces, signs, points, digits and '*'. An 8-byte date must be all
  // blanks or decode to a non-empty date. A logical's first byte must be one of the listed
  // letters, '?' or a space. Every other type passes.
  switch (f.type) {
    case 'N':
    case 'F':
      for (size_t i = 0; i < f.len; ++i) {
        char c = p[i];
        if (!(c == ' ' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9') || c == '*')) return false;
      }
      return true;
    case 'D': {
      // Dates of any other length are not checked.
      if (f.len != 8) return true;
      bool blank = true;
      for (int i = 0; i < 8; ++i) blank &= p[i] == ' ';
      if (blank) return true;
      Value v = dbf::decode(f, p);
      return !v.dateTime().empty();
    }
    case 'L':
      return std::string_view("TtFfYyNn? ").find(p[0]) != std::string_view::npos;
    default:
      return true;
  }
}

}  // namespace

// While the check runs, a temporary handler collects raised errors, so they never reach the
// caller's handler. drain turns them into problems prefixed with where they arose, and the saved
// handler is put back before each return. Problems beyond maxProblems are dropped while the counts
// go on.
CheckReport checkTable(const std::string& path, size_t maxProblems) {
  CheckReport r;
  std::vector<rt::ErrorRecord> errors;
  rt::ErrorHandler saved = rt::setErrorHandler([&](rt::ErrorRecord& e) {
    errors.push_back(e);
    return rt::ErrorAnswer::byDefault();
  });
  auto problem = [&](std::string s) {
    if (r.problems.size() < maxProblems) r.problems.push_back(std::move(s));
  };
  auto drain = [&](const std::string& where) {
    for (auto& e : errors) problem(where + describe(e));
    errors.clear();
  };

  // The table is opened shared and read-only under an alias made from the free area's number,
  // while the current area is kept in scope.
  AreaScope keep(currentArea());
  OpenSpec spec;
  spec.file = path;
  spec.shared = true;
  spec.readOnly = true;
  spec.alias = "_CHECK" + std::to_string(freeArea());
  int n = openTable(spec);
  drain("open: ");
  // openTable gives 0 on failure; only the open errors are then reported, and opened stays false.
  if (!n) {
    rt::setErrorHandler(saved);
    return r;
  }
  r.opened = true;
  WorkArea* a = area(n);
  const DbfTable& t = a->table();
  const dbf::Header& h = t.header();
  char line[256];
  // The stored year counts from 1900, so 1900 is added before printing.
  std::snprintf(line, sizeof line, "file: %s\nversion: 0x%02X, memo: %s%s\nlast update: %04d-%02d-%02d\n", t.path().c_str(),
                h.version, memoName(h.memoKind), h.laterLayout ? " (later layout, read only)" : "", 1900 + h.year,
                h.month, h.day);
  r.summary += line;
  std::snprintf(line, sizeof line, "records: %u, header length: %u, record length: %u, encrypted: %s, code page: %u\n",
                h.recCount, h.headerLen, h.recordLen, h.encrypted ? "yes" : "no", h.codePage);
  r.summary += line;
  for (size_t i = 0; i < h.fields.size(); ++i) {
    const dbf::FieldDesc& f = h.fields[i];
    std::snprintf(line, sizeof line, "  %3zu %-10s %c %5u %2u  at %u\n", i + 1, f.name.c_str(), f.type, f.len, f.dec,
                  f.offset);
    r.summary += line;
  }

  // The file: whole records, then the end-of-file mark.
  plat::FileInfo fi = plat::statPath(t.path());
  // With a 130-byte header and 10 records of 50 bytes, expected is 630. A size of 630 means no
  // mark, 631 passes silently, 681 reports one unfinished record and 640 reports 9 stray bytes.
  int64_t expected = static_cast<int64_t>(h.headerLen) + static_cast<int64_t>(h.recCount) * h.recordLen;
  if (fi.size == expected)
    r.summary += "end-of-file mark: missing (allowed)\n";
  else if (fi.size > expected + 1 && (fi.size - expected - 1) % h.recordLen == 0)
    // Whole records beyond the count: an append whose program ended between
    // writing its records and the header. Readers go by the count, and the
    // next append writes over them.
    r.summary += "after the counted records: " + std::to_string((fi.size - expected - 1) / h.recordLen) +
                 " records of an append that did not finish (the next append writes over them)\n";
  else if (fi.size > expected + 1)
    problem("the file has " + std::to_string(fi.size - expected - 1) + " bytes after the end-of-file mark");

  // Every record in file order, deleted ones included.
  Value wasDeleted = rt::set(rt::Set::Deleted, Value::logical(false));
  // Deleted is set false above so that the walk visits deleted records too. The loop ends at the
  // header's count or at eof, whichever comes first.
  a->goTop();
  for (uint32_t rec = 1; rec <= h.recCount && !a->eof(); ++rec, a->skip(1)) {
    const char* bytes = a->recordBytes();
    // Errors raised while the record was read are reported under its number.
    drain("record " + std::to_string(rec) + ": ");
    ++r.records;
    // The first byte is the deletion flag; any byte other than the deleted or live marker is
    // reported by its value.
    if (bytes[0] == dbf::kDeleted)
      ++r.deleted;
    else if (bytes[0] != dbf::kLive)
      problem("record " + std::to_string(rec) + ": deleted flag is byte " + std::to_string(static_cast<uint8_t>(bytes[0])));
    // Without a key, an encrypted table's field bytes are cipher text, so the field checks are
    // skipped.
    if (h.encrypted && !t.hasKey()) continue;
    for (int f = 1; f <= a->fieldCount(); ++f) {
      const dbf::FieldDesc& fd = *a->field(f);
      if (!wellFormed(fd, bytes + fd.offset))
        problem("record " + std::to_string(rec) + ": field " + fd.name + " holds \"" +
                std::string(bytes + fd.offset, fd.len) + "\"");
      // Memo fields are read through getField so that memo-file errors reach the collecting
      // handler and are reported under the record and field.
      if (fd.type == 'M') {
        a->getField(f);
        drain("record " + std::to_string(rec) + ", field " + fd.name + ": ");
      }
    }
  }
  // The Deleted setting is restored, the temporary area is closed and the caller's handler comes
  // back last.
  rt::set(rt::Set::Deleted, wasDeleted);
  closeArea(n);
  rt::setErrorHandler(saved);
  return r;
}

}  // namespace kor::tables
