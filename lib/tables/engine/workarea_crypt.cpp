// Work-area encryption: the key for an encrypted table, and rewriting a
// table encrypted or plain.
#include "runtime/error.h"
#include "tables/engine/errors.h"
#include "tables/engine/workarea.h"
#include "tables/engine/workarea_internal.h"

#include <cassert>

namespace kor::tables {

// --- encryption --------------------------------------------------------------------------------------

namespace {
bool wrongPassword(const std::string& path) {
  rt::ErrorRecord e = dbError(rt::kErrOpen, kSubPassword, path, 86);  // 86: invalid password
  e.canDefault = true;
  e.canRetry = true;
  return raiseOnce(e);
}
}  // namespace

bool WorkArea::setPassword(std::string_view password) {
  if (!table_->encrypted()) return true;
  flush();
  while (!table_->setPassword(password))
    if (!wrongPassword(path())) return false;
  loaded_ = false;
  fresh_ = true;
  return true;
}

bool WorkArea::encrypt(std::string_view password) {
  assert(stateOk());
  if (table_->readOnly()) return writable(true);
  if (table_->encrypted() && !decrypt(password)) return false;
  if (table_->memo() && table_->memo()->kind() != dbf::MemoKind::Fpt) {
    rt::ErrorRecord e = dbError(rt::kErrUnsupported, kSubCipher, table_->memo()->path());
    e.canDefault = true;
    raiseOnce(e);
    return false;
  }
  // Only while the table is held alone: another program that has it open
  // keeps the header as it read it and would go on writing records in the
  // form it knows into the rewritten table.
  if (!needExclusive(*this)) return false;
  flush();
  bool ok = table_->encryptAll(password);
  loaded_ = false;
  fresh_ = true;
  return ok;
}

bool WorkArea::decrypt(std::string_view password) {
  assert(stateOk());
  if (!table_->encrypted()) return true;
  if (table_->readOnly()) return writable(true);
  while (!table_->setPassword(password))
    if (!wrongPassword(path())) return false;
  // Only while the table is held alone: another program that has it open
  // keeps the header as it read it and would go on writing records in the
  // form it knows into the rewritten table.
  if (!needExclusive(*this)) return false;
  flush();
  bool ok = table_->decryptAll();
  loaded_ = false;
  fresh_ = true;
  return ok;
}
}  // namespace kor::tables
