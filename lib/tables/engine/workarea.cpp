// A work area's core: its orders' list, the current record's buffer,
// fields and changes, flush and commit, delete, pack and zap.
#include "tables/engine/workarea.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runtime/error.h"
#include "runtime/settings.h"
#include "tables/engine.h"
#include "tables/engine/errors.h"
#include "tables/engine/workarea_internal.h"

namespace kor::tables {

// --- orders ------------------------------------------------------------------------

void Order::markPresent(std::vector<bool>& seen) {
  // Scopes are not this walk's business: it sees the order as a whole.
  Value top = scope(0), bottom = scope(1);
  setScope(0, Value());
  setScope(1, Value());
  uint64_t keys = 0;
  for (uint32_t r = first(); r != 0; r = next(r)) {
    if (r < seen.size()) seen[r] = true;
    if (++keys > seen.size()) break;  // a damaged order: not this walk's to mend
  }
  setScope(0, top);
  setScope(1, bottom);
}

// --- the natural order ------------------------------------------------------------

// The natural order reads the count as of the area's last lock (the reread
// a lock owes is made here, the first time the count is wanted).
uint32_t NaturalOrder::first() { return area_.lockedCount() ? 1 : 0; }
uint32_t NaturalOrder::last() { return area_.lockedCount(); }
uint32_t NaturalOrder::next(uint32_t rec) { return rec < area_.lockedCount() ? rec + 1 : 0; }
uint32_t NaturalOrder::prev(uint32_t rec) {
  if (rec <= 1) return 0;
  return std::min(rec - 1, area_.lockedCount());
}
uint32_t NaturalOrder::keyCount() { return area_.lockedCount(); }
uint32_t NaturalOrder::keyNo(uint32_t rec) { return rec <= area_.lockedCount() ? rec : 0; }

// --- the area -----------------------------------------------------------------------

WorkArea::WorkArea(int number, std::string alias, std::unique_ptr<DbfTable> table, uint64_t stamp)
    : number_(number), alias_(std::move(alias)), table_(std::move(table)), stamp_(stamp), natural_(*this) {
  buf_.resize(table_->recordLen());
  toEof();
}

WorkArea::~WorkArea() {
  // A destructor cannot pass an error on: a write that fails while an
  // error exit closes the areas has been reported by the handler already.
  try {
    close();
  } catch (...) {
    closed_ = true;
  }
}

void WorkArea::close() {
  if (closed_) return;
  flush();
  writeHeld();
  flushOrders();
  for (auto& o : orders_) o->close();
  orders_.clear();
  controlling_ = 0;
  if (!table_->locks().appending()) table_->locks().unlockAll();
  closed_ = true;
}

const dbf::FieldDesc* WorkArea::field(int pos) const {
  if (pos < 1 || pos > fieldCount()) return nullptr;
  return &table_->fields()[static_cast<size_t>(pos - 1)];
}

int WorkArea::fieldPos(std::string_view name) const {
  // Names are upper case in the table; compare without regard to case and
  // ignore trailing blanks of the name asked for.
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  const auto& fs = table_->fields();
  for (size_t i = 0; i < fs.size(); ++i) {
    const std::string& n = fs[i].name;
    if (n.size() != name.size()) continue;
    bool eq = true;
    for (size_t k = 0; k < n.size() && eq; ++k) {
      char c = name[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      eq = c == n[k];
    }
    if (eq) return static_cast<int>(i + 1);
  }
  return 0;
}

// --- the area's state ---------------------------------------------------------------------
//
// Where the area stands:   [On record n]  <-- goTo/skip/seek -->  [Eof: the phantom]
// What its buffer holds:   Clean --beginChange--> Changing --putField--> Dirty
//                          append (blank) --> Appended (keys owed at the flush)
//                          flush: Dirty/Appended --> Clean (written, keys updated)
// Rules checked at each entry point:
//   - the phantom is never Dirty nor Appended (writing it does nothing);
//   - a Dirty buffer was read whole and its orders were told (Changing);
//   - a Dirty or Appended record may be written: its lock, the file lock or
//     exclusive use is held (every release of a lock flushes first);
//   - a held change (holdWrites) belongs to a record the area holds locked;
//   - no append is half done between calls;
//   - the controlling order is one of the attached ones (0: natural order).
bool WorkArea::stateOk() const {
  if (closed_) return !dirty_;
  if (eof_ && (dirty_ || appended_)) return false;
  if (dirty_ && (!loaded_ || readFailed_ || !changing_)) return false;
  if ((dirty_ || appended_) && !table_->locks().mayWrite(recNo_)) return false;
  for (const auto& held : held_)
    if (!table_->locks().holds(held.first)) return false;
  if (table_->locks().appending()) return false;
  return controlling_ >= 0 && controlling_ <= static_cast<int>(orders_.size());
}

// --- buffer and position ---------------------------------------------------------------

void blankRecord(const DbfTable& t, char* buf) {
  buf[0] = dbf::kLive;
  for (auto& f : t.fields()) dbf::blank(f, buf + f.offset);
}

void WorkArea::position(uint32_t rec, bool fresh, int dir) {
  assert(!dirty_ && rec >= 1);
  recNo_ = rec;
  eof_ = bof_ = false;
  loaded_ = false;
  fresh_ = fresh;
  dir_ = dir;
  changing_ = false;
  appended_ = false;
}

void WorkArea::toEof() {
  assert(!dirty_);
  recNo_ = lockedCount() + 1;
  eof_ = true;
  bof_ = false;
  blankRecord(*table_, buf_.data());
  loaded_ = true;
  readFailed_ = false;
  changing_ = false;
  appended_ = false;
}

bool WorkArea::load() {
  if (loaded_) return !readFailed_;
  loaded_ = true;
  readFailed_ = false;
  if (!held_.empty()) {
    // A held change is the record as it stands (the area holds its lock).
    if (auto it = held_.find(recNo_); it != held_.end()) {
      std::memcpy(buf_.data(), it->second.bytes.data(), buf_.size());
      return true;
    }
  }
  if (!table_->readRecord(recNo_, buf_.data(), fresh_, dir_)) {
    // A stand-in for the reads that follow; never written back.
    blankRecord(*table_, buf_.data());
    readFailed_ = true;
    return false;
  }
  return true;
}

const char* WorkArea::recordBytes() {
  load();
  return buf_.data();
}

bool WorkArea::visible() {
  bool delFilter = rt::deletedFilter();
  if (!delFilter && filter_.empty()) return true;
  if (!load()) return true;
  if (delFilter && buf_[0] == dbf::kDeleted) return false;
  if (filter_.empty()) return true;
  AreaScope here(number_);
  return filter_.test();
}

uint32_t WorkArea::stepVisible(uint32_t from, int dir) {
  uint32_t at = from;
  for (;;) {
    uint32_t r = dir > 0 ? nav().next(at) : nav().prev(at);
    if (r == 0) {
      // Another program may have appended since the count was read.
      if (dir > 0 && controlling_ == 0 && shared()) {
        uint32_t before = cachedCount();
        if (table_->refreshCount() && cachedCount() > before) continue;
      }
      return 0;
    }
    position(r, false, dir);
    if (visible()) return r;
    at = r;
  }
}

uint32_t WorkArea::recCount() {
  if (shared()) table_->refreshCount();
  return cachedCount();
}

bool WorkArea::deleted() {
  if (eof_) return false;
  load();
  return buf_[0] == dbf::kDeleted;
}

// --- fields ------------------------------------------------------------------------------

namespace {
bool isMemoType(const dbf::FieldDesc& f) {
  return f.type == 'M' || ((f.type == 'G' || f.type == 'P' || f.type == 'W' || f.type == 'B') && f.len == 10) ||
         ((f.type == 'G' || f.type == 'P' || f.type == 'W') && f.len == 4);
}
}  // namespace

Value WorkArea::getField(int pos) {
  const dbf::FieldDesc* f = field(pos);
  if (!f) return Value();
  load();
  const char* p = buf_.data() + f->offset;
  if (isMemoType(*f)) {
    uint32_t block = dbf::memoPointer(*f, p);
    std::string text;
    if (block && table_->memo() && !table_->memo()->read(block, text)) text.clear();
    return Value::memo(text);
  }
  return dbf::decode(*f, p);
}

bool WorkArea::writable(bool raise) {
  for (;;) {
    rt::ErrorRecord e;
    if (table_->readOnly()) {
      e = dbError(rt::kErrReadOnly, kSubReadOnly, path());
    } else if (table_->encrypted() && !table_->hasKey()) {
      e = dbError(rt::kErrReadOnly, kSubEncrypted, path());
    } else if (!eof_ && !table_->locks().mayWrite(recNo_)) {
      e = dbError(rt::kErrUnlocked, kSubUnlocked, path());
      e.operation = alias_ + "->" + std::to_string(recNo_);
    } else {
      return true;
    }
    if (!raise) return false;
    if (!rt::retryAsked(e)) return false;
  }
}

bool WorkArea::beginChange() {
  if (!load()) return false;  // never write over a record that could not be read
  if (!changing_) {
    for (auto& o : orders_) o->beforeChange(recNo_);
    changing_ = true;
  }
  return true;
}

bool WorkArea::putField(int pos, const Value& value) {
  assert(stateOk());
  const dbf::FieldDesc* f = field(pos);
  if (!f || eof_) return false;
  if (!writable(true) || !beginChange()) return false;
  char* p = buf_.data() + f->offset;
  auto fail = [&](int gen, int sub) {
    rt::ErrorRecord e = dbError(gen, sub, path());
    e.operation = f->name;
    e.args = {value};
    e.canDefault = true;
    raiseOnce(e);
    return false;
  };
  if (f->type == 'M') {
    if (!value.isText()) return fail(rt::kErrDataType, kSubDataType);
    MemoFile* m = table_->memo();
    if (!m) return fail(rt::kErrDataType, kSubFieldType);
    uint32_t block = 0;
    if (!m->write(dbf::memoPointer(*f, p), value.str(), &block)) return false;
    dbf::encodeMemoPointer(*f, block, p);
    dirty_ = true;
    return true;
  }
  if (!dbf::writableType(f->type)) return fail(rt::kErrDataType, kSubFieldType);
  switch (dbf::encode(*f, value, p)) {
    case dbf::PutResult::Ok:
      dirty_ = true;
      return true;
    case dbf::PutResult::TypeMismatch:
      return fail(rt::kErrDataType, kSubDataType);
    case dbf::PutResult::TooWide:
      return fail(rt::kErrDataWidth, kSubDataWidth);
    case dbf::PutResult::Unsupported:
      return fail(rt::kErrDataType, kSubFieldType);
  }
  return false;
}

// --- records ------------------------------------------------------------------------------

bool WorkArea::flush() {
  if (!dirty_ && !appended_) return true;
  // The change is written once: a write that fails is reported, and the
  // closing of the areas on the error handler's way out does not try it
  // again.
  const bool wasDirty = dirty_, wasAppended = appended_;
  dirty_ = appended_ = changing_ = false;
  bool ok = true;
  if (wasDirty && holding_ && !wasAppended && table_->locks().holds(recNo_) && !table_->locks().fileLocked())
    held_[recNo_] = Held{buf_, true};
  else if (wasDirty)
    ok = table_->writeRecord(recNo_, buf_.data());
  if (ok)
    for (auto& o : orders_) o->afterWrite(recNo_, wasAppended);
  return ok;
}

bool WorkArea::writeHeld(uint32_t rec) {
  if (held_.empty()) return true;
  if (rec) {
    auto it = held_.find(rec);
    if (it == held_.end()) return true;
    bool ok = !it->second.changed || table_->writeRecord(rec, it->second.bytes.data());
    held_.erase(it);
    return ok;
  }
  bool ok = true;
  for (auto& [r, h] : held_)
    if (h.changed) ok = table_->writeRecord(r, h.bytes.data()) && ok;
  held_.clear();
  return ok;
}

void WorkArea::holdWrites(bool on) {
  if (!on) {
    flush();
    writeHeld();
  }
  holding_ = on;
}

void WorkArea::flushOrders() {
  for (auto& o : orders_) o->flush();
}

bool WorkArea::commit() {
  assert(stateOk());
  bool ok = flush();
  ok = writeHeld() && ok;
  flushOrders();
  if (rt::setting(rt::Set::HardCommit).log()) ok = table_->sync() && ok;
  return ok;
}

bool WorkArea::deleteRecord() {
  assert(stateOk());
  if (eof_ || !writable(true) || !beginChange()) return false;
  buf_[0] = dbf::kDeleted;
  dirty_ = true;
  return true;
}

bool WorkArea::recall() {
  assert(stateOk());
  if (eof_ || !writable(true) || !beginChange()) return false;
  buf_[0] = dbf::kLive;
  dirty_ = true;
  return true;
}

bool needExclusive(WorkArea& a) {
  for (;;) {
    rt::ErrorRecord e;
    if (a.readOnly())
      e = dbError(rt::kErrReadOnly, kSubReadOnly, a.path());
    else if (a.shared())
      e = dbError(rt::kErrShared, kSubExclusive, a.path());
    else
      return true;
    if (!rt::retryAsked(e)) return false;
  }
}

bool WorkArea::pack() {
  assert(stateOk());
  if (!needExclusive(*this)) return false;
  if (table_->encrypted() && !table_->hasKey()) return writable(true);
  flush();
  uint32_t count = cachedCount(), out = 0;
  std::vector<char> rec(buf_.size());
  for (uint32_t n = 1; n <= count; ++n) {
    if (!table_->readRecord(n, rec.data(), false, 1)) return false;
    if (rec[0] == dbf::kDeleted) continue;
    ++out;
    if (out != n && !table_->writeRecord(out, rec.data())) return false;
  }
  if (!table_->setCount(out)) return false;
  rebuildOrders();
  goTop();
  return true;
}

bool WorkArea::zap() {
  assert(stateOk());
  if (!needExclusive(*this)) return false;
  flush();
  if (!table_->setCount(0)) return false;
  if (table_->memo() && !table_->memo()->reset()) return false;
  rebuildOrders();
  goTop();
  return true;
}

void WorkArea::rebuildOrders() {
  for (auto& o : orders_) o->rebuild();
}

// --- orders -------------------------------------------------------------------------------------

void WorkArea::attachOrder(std::unique_ptr<Order> o) {
  orders_.push_back(std::move(o));
  if (controlling_ == 0 && orders_.size() == 1) controlling_ = 1;
}

void WorkArea::clearOrders() {
  flush();
  flushOrders();
  for (auto& o : orders_) o->close();
  orders_.clear();
  controlling_ = 0;
}

Order* WorkArea::order(int n) const {
  if (n < 1 || n > orderCount()) return nullptr;
  return orders_[static_cast<size_t>(n - 1)].get();
}

bool WorkArea::setControlling(int n) {
  if (n < 0 || n > orderCount()) return false;
  controlling_ = n;
  return true;
}

Order& WorkArea::nav() { return controlling_ == 0 ? static_cast<Order&>(natural_) : *orders_[controlling_ - 1]; }

}  // namespace kor::tables
