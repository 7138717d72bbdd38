// Work-area appends and locks: the append protocol (one record or a run
// of whole records), missing keys, record and file locks and their release.
#include <cassert>
#include <cstring>

#include "runtime/error.h"
#include "tables/engine.h"
#include "tables/engine/errors.h"
#include "tables/engine/workarea.h"
#include "tables/engine/workarea_internal.h"

namespace kor::tables {

// --- appends ----------------------------------------------------------------------------------

bool WorkArea::append() { return appendMany(1, BatchFill()); }

bool WorkArea::append(const AppendFill& fill) {
  if (!fill) return appendMany(1, BatchFill());
  return appendMany(1, [&fill](uint32_t, uint32_t rec) { return fill(rec); });
}

bool WorkArea::appendMany(uint32_t count, const BatchFill& fillValues) {
  assert(stateOk());
  rt::setNetErr(false);
  if (count == 0) return true;
  assert(count == 1 || fillValues);
  for (;;) {
    rt::ErrorRecord e;
    if (table_->readOnly())
      e = dbError(rt::kErrReadOnly, kSubReadOnly, path());
    else if (table_->encrypted() && !table_->hasKey())
      e = dbError(rt::kErrReadOnly, kSubEncrypted, path());
    else
      break;
    if (!rt::retryAsked(e)) return false;
  }
  found_ = false;
  forgetMemoRead();
  writeHeld();  // the append releases the area's record locks
  // A change of the current record is written, and its keys put into the
  // orders, before the append: the append releases the record's lock, and
  // another program may lock and change the record the moment it goes.
  if (!flush()) return false;
  uint32_t prev = recNo_;
  const size_t rl = buf_.size();
  std::vector<char>& blank = blank_;
  blank.resize(rl);
  blankRecord(*table_, blank.data());
  // The new records as written: their keys are made from these bytes.
  std::vector<char>& made = made_;
  made.resize(rl * count);
  uint32_t first = 0;
  LockSet& locks = table_->locks();
  // The area's record locks go (the file lock stays), the new ones' stay.
  auto releaseOthers = [&] {
    std::vector<uint32_t> held = locks.records();
    for (uint32_t r : held)
      if (first == 0 || r < first || r >= first + count) locks.unlockRecord(r);
  };
  for (;;) {
    bool lockFailed = false, written = false;
    // The values are encoded into each record as it is written, and into
    // the area's copy of it.
    std::function<void(uint32_t, uint32_t, char*)> fill = [&](uint32_t i, uint32_t n, char* record) {
      if (fillValues) {
        for (const auto& [pos, v] : fillValues(i, n)) {
          const dbf::FieldDesc* f = field(pos);
          // A value that does not fit its field leaves it blank, as documented.
          if (f && f->type != 'M' && dbf::writableType(f->type)) dbf::encode(*f, v, record + f->offset);
        }
      }
      std::memcpy(made.data() + size_t(i) * rl, record, rl);
    };
    bool ok = table_->appendRecords(count, blank.data(), &first, &lockFailed, nullptr, prev, &written, &fill);
    if (ok) break;
    first = 0;
    releaseOthers();
    if (!lockFailed) return false;  // a write error, raised already
    rt::ErrorRecord e = dbError(rt::kErrAppendLock, kSubAppendLock, path());
    if (rt::retryAsked(e)) continue;
    rt::setNetErr(true);
    return false;
  }
  releaseOthers();
  eof_ = bof_ = false;
  loaded_ = true;
  readFailed_ = false;
  dirty_ = false;
  const uint32_t last = first + count - 1;
  if (!fillValues) {
    // A blank record: the orders learn of it at the flush, after the
    // program has set its fields.
    recNo_ = first;
    std::memcpy(buf_.data(), made.data(), rl);
    appended_ = true;
    changing_ = true;  // an appended record has no old keys
    return true;
  }
  // Records appended whole get their keys at once, so that the table and
  // its indexes differ for as short a time as can be; all the keys of a run
  // of records go into each index in one change.
  for (auto& o : orders_) o->beginBatch();
  for (uint32_t i = 0; i < count; ++i) {
    recNo_ = first + i;
    std::memcpy(buf_.data(), made.data() + size_t(i) * rl, rl);
    for (auto& o : orders_) o->afterWrite(recNo_, true);
  }
  for (auto& o : orders_) o->endBatch();
  appended_ = changing_ = false;
  // Only the last record stays locked, as after any append.
  if (count > 1) locks.unlockRun(first, last - 1);
  return true;
}

uint32_t WorkArea::addMissingKeys() {
  uint32_t added = 0;
  if (readOnly() || orders_.empty()) return 0;
  flush();
  const uint32_t count = recCount();
  const uint32_t home = recNo_;
  for (auto& o : orders_) {
    // Every record in the order is met once walking it; an order with a
    // condition may leave records out on purpose, and those its condition
    // keeps out stay out (afterWrite adds only keys the condition admits).
    std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
    o->markPresent(seen);
    for (uint32_t r = 1; r <= count; ++r) {
      if (seen[r]) continue;
      bool heldHere = table_->locks().holds(r);
      if (!heldHere && !lockRecord(r, false)) continue;  // its writer is alive
      // Looked up once more under the lock: a walk made while other
      // programs change the index may miss a key that is there.
      if (goTo(r) && o->keyNo(r) == 0) {
        o->afterWrite(r, true);
        if (o->keyNo(r) != 0) ++added;
      }
      if (!heldHere) unlock(r);
    }
  }
  if (home) goTo(home);
  else goTop();
  return added;
}

// --- locks ------------------------------------------------------------------------------------

bool WorkArea::lockRecord(uint32_t rec, bool releaseOthers, int64_t waitMillis) {
  assert(stateOk());
  if (rec == 0) {
    // The phantom record holds nothing to protect; locking it would take
    // the byte the next append locks.
    if (eof_) return true;
    rec = recNo_;
  }
  if (rec > cachedCount()) {
    table_->refreshCount();
    if (rec > cachedCount()) return false;
  }
  flush();
  LockSet& locks = table_->locks();
  if (releaseOthers) {
    std::vector<uint32_t> held = locks.records();
    for (uint32_t r : held)
      if (r != rec) {
        writeHeld(r);
        locks.unlockRecord(r);
      }
  }
  for (;;) {
    plat::LockResult r = locks.lockRecord(rec, waitMillis);
    if (r == plat::LockResult::Busy) return false;
    if (r == plat::LockResult::Locked) break;
    rt::ErrorRecord e = dbError(rt::kErrLock, kSubLock, path());
    if (!rt::retryAsked(e)) return false;
  }
  forgetMemoRead();
  if (shared()) {
    // The count is reread when it is next wanted (lockedCount), not here:
    // a lock taken to change a record needs the record, not the count.
    table_->markCountStale();
    if (rec == recNo_ && !eof_) {
      loaded_ = false;
      fresh_ = true;
      changing_ = false;
      // Kept while the lock is held, unless already kept (a held change is
      // the record as it stands).
      if (load() && holding_ && !table_->locks().fileLocked()) held_.try_emplace(rec, Held{buf_, false});
    }
  }
  return true;
}

bool WorkArea::lockFile() {
  assert(stateOk());
  flush();
  writeHeld();
  LockSet& locks = table_->locks();
  while (!locks.records().empty()) locks.unlockRecord(locks.records().back());
  for (;;) {
    plat::LockResult r = locks.lockFile();
    if (r == plat::LockResult::Busy) return false;
    if (r == plat::LockResult::Locked) break;
    rt::ErrorRecord e = dbError(rt::kErrLock, kSubLock, path());
    if (!rt::retryAsked(e)) return false;
  }
  forgetMemoRead();
  if (shared()) {
    table_->refreshCount();
    table_->dropWindow();
    if (!eof_) {
      loaded_ = false;
      fresh_ = true;
      changing_ = false;
      load();
    }
  }
  return true;
}

void WorkArea::unlock(uint32_t rec) {
  assert(stateOk());
  forgetMemoRead();
  LockSet& locks = table_->locks();
  if (rec == 0) {
    flush();
    writeHeld();
    flushOrders();
    locks.unlockAll();
    return;
  }
  if (rec == recNo_) flush();
  writeHeld(rec);
  flushOrders();
  locks.unlockRecord(rec);
}

std::vector<uint32_t> WorkArea::lockList() const { return table_->locks().records(); }
}  // namespace kor::tables
