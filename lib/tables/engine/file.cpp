// One open file of the engine over the platform layer, with its read-ahead.
#include "tables/engine/file.h"

#include "tables/engine/errors.h"

namespace kor::tables {

// Every record made here names the "DBFNTX" subsystem along with the operation, the file path and
// the OS code, so a handler can tell which file failed and why.
rt::ErrorRecord dbError(int genCode, int subCode, const std::string& file, int osCode, const std::string& operation) {
  rt::ErrorRecord e = rt::makeError(genCode, "DBFNTX", subCode, operation, file, osCode);
  return e;
}

// True only when the retry loop ends with the attempt returning true; the attempt fills the record
// on each failed try, and that record is what the loop raises.
bool tryRaising(const std::function<bool(rt::ErrorRecord&)>& attempt) { return rt::raiseLoop(attempt).ok; }

// Raises the record once; true only for a Retry answer, so a default or any other answer gives
// false.
bool raiseOnce(rt::ErrorRecord rec) { return rt::raise(rec).kind == rt::ErrorAnswer::Retry; }

// A self-move is skipped. Otherwise this object's own handle is closed first, and the source is
// left with kNoHandle so its later close() leaves the moved handle open.
EngineFile& EngineFile::operator=(EngineFile&& o) noexcept {
  if (this != &o) {
    close();
    h_ = o.h_;
    path_ = std::move(o.path_);
    o.h_ = plat::kNoHandle;
  }
  return *this;
}

// Resetting to kNoHandle makes a second close() do nothing.
void EngineFile::close() {
  if (h_ != plat::kNoHandle) plat::closeFile(h_);
  h_ = plat::kNoHandle;
}

// Each operation tries once without the error machinery; only a failure
// goes through the retry loop with its error record.
bool EngineFile::read(int64_t off, void* buf, int64_t n, int64_t* got) {
  if (plat::IoResult r = plat::readAt(h_, off, buf, n); r.ok()) {
    *got = r.bytes;
    return true;
  }
  return tryRaising([&](rt::ErrorRecord& e) {
    plat::IoResult r = plat::readAt(h_, off, buf, n);
    if (r.ok()) {
      *got = r.bytes;
      return true;
    }
    e = dbError(rt::kErrRead, kSubRead, path_, r.error);
    return false;
  });
}

bool EngineFile::readExact(int64_t off, void* buf, int64_t n, int shortSub) {
  // A short read fails as well. With the call ok but fewer bytes, the record gets the caller's
  // shortSub and OS code 0. For example, 512 bytes asked at an offset 300 bytes before the end
  // reports shortSub, not kSubRead.
  if (plat::IoResult r = plat::readAt(h_, off, buf, n); r.ok() && r.bytes == n) return true;
  return tryRaising([&](rt::ErrorRecord& e) {
    plat::IoResult r = plat::readAt(h_, off, buf, n);
    if (r.ok() && r.bytes == n) return true;
    e = dbError(rt::kErrRead, r.ok() ? shortSub : kSubRead, path_, r.ok() ? 0 : r.error);
    return false;
  });
}

bool EngineFile::write(int64_t off, const void* buf, int64_t n) {
  if (plat::IoResult r = plat::writeAt(h_, off, buf, n); r.ok() && r.bytes == n) return true;
  return tryRaising([&](rt::ErrorRecord& e) {
    plat::IoResult r = plat::writeAt(h_, off, buf, n);
    if (r.ok() && r.bytes == n) return true;
    // A write that returns ok but short has no OS code, so kWriteFault stands in its place.
    e = dbError(rt::kErrWrite, kSubWrite, path_, r.ok() ? plat::kWriteFault : r.error);
    return false;
  });
}

bool EngineFile::truncate(int64_t size) {
  // Unlike read and write, there is no first try outside the loop; a nonzero platform code goes
  // straight into the record.
  return tryRaising([&](rt::ErrorRecord& e) {
    int rc = plat::truncateFile(h_, size);
    if (rc == 0) return true;
    e = dbError(rt::kErrWrite, kSubWrite, path_, rc);
    return false;
  });
}

bool EngineFile::sync() {
  return tryRaising([&](rt::ErrorRecord& e) {
    int rc = plat::syncFile(h_);
    if (rc == 0) return true;
    e = dbError(rt::kErrWrite, kSubWrite, path_, rc);
    return false;
  });
}

// No retry and no error record; the platform's answer is returned as it is.
int64_t EngineFile::size() { return plat::fileSize(h_); }

}  // namespace kor::tables
