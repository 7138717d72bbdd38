// Work-area encryption: the key for an encrypted table, and rewriting a
// table encrypted or plain.
#include "runtime/error.h"
#include "tables/engine/errors.h"
#include "tables/engine/workarea.h"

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
  if (table_->readOnly()) return writable(true);
  if (table_->encrypted() && !decrypt(password)) return false;
  if (table_->memo() && table_->memo()->kind() != dbf::MemoKind::Fpt) {
    rt::ErrorRecord e = dbError(rt::kErrUnsupported, kSubCipher, table_->memo()->path());
    e.canDefault = true;
    raiseOnce(e);
    return false;
  }
  flush();
  bool tookLock = false;
  if (shared() && !fileLocked()) {
    if (!lockFile()) {
      rt::ErrorRecord e = dbError(rt::kErrLock, kSubLock, path());
      e.canDefault = true;
      raiseOnce(e);
      return false;
    }
    tookLock = true;
  }
  bool ok = table_->encryptAll(password);
  if (tookLock) unlock();
  loaded_ = false;
  fresh_ = true;
  return ok;
}

bool WorkArea::decrypt(std::string_view password) {
  if (!table_->encrypted()) return true;
  if (table_->readOnly()) return writable(true);
  while (!table_->setPassword(password))
    if (!wrongPassword(path())) return false;
  flush();
  bool tookLock = false;
  if (shared() && !fileLocked()) {
    if (!lockFile()) {
      rt::ErrorRecord e = dbError(rt::kErrLock, kSubLock, path());
      e.canDefault = true;
      raiseOnce(e);
      return false;
    }
    tookLock = true;
  }
  bool ok = table_->decryptAll();
  if (tookLock) unlock();
  loaded_ = false;
  fresh_ = true;
  return ok;
}
}  // namespace kor::tables
