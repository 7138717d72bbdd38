// NTX orders of work areas and the area's order list.
//
// Upkeep (order.h): beforeChange() keeps the record's old key and whether
// the record was in the order (its condition); afterWrite() compares with
// the new key and inserts, removes or moves the item. Deleted records keep
// their keys. Every change is one locked change of the index file in shared
// use (ntx.h).
//
// Navigation: the work area asks for the neighbour of its record. When the
// index cursor does not stand there (the area went to a record by number,
// or this order changed keys), the record's key is evaluated and the
// cursor put on (key, record), or, for a record the order does not hold,
// on the item after where it would stand.
#include "tables/engine/indexes.h"

#include "values/cp850.h"
#include <algorithm>

#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/errors.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

// The error is defaultable and carries the reason text as cargo. The handler's answer is
// discarded, so each caller goes on to its own failure return.
void raiseIndexError(int gen, int sub, const std::string& file, const std::string& why,
                     const std::string& op = {}) {
  rt::ErrorRecord e = dbError(gen, sub, file, 0, op);
  e.cargo = Value(why);
  e.canDefault = true;
  raiseOnce(e);
}

// True only when the trimmed expression, with a leading "FIELD->" in any case removed, names a
// field of the area; for example " field->NAME " is tested as "NAME".
bool isPlainField(WorkArea& a, std::string_view expr) {
  std::string_view e = alltrim(expr);
  if (e.size() > 7 && upper(e.substr(0, 7)) == "FIELD->") e = e.substr(7);
  return !e.empty() && a.fieldPos(e) > 0;
}

// Where the area stands, to come back to after walking its records.
struct Spot {
  WorkArea& a;
  uint32_t rec;
  // At end of file rec is 0, and back() goes to record 0, the same call wildSeek uses to leave the
  // area at end of file.
  explicit Spot(WorkArea& area) : a(area), rec(area.eof() ? 0 : area.recNo()) {}
  void back() { a.goTo(rec); }
};

}  // namespace

// --- names ---------------------------------------------------------------------------

std::string indexPath(std::string_view name) {
  std::string n(alltrim(name));
  size_t slash = n.find_last_of("/\\");
  std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
  // For a "MEM:" name without a slash, the four prefix characters are dropped from the base, so
  // only the name itself is searched for a dot.
  if (plat::isMemoryPath(n) && slash == std::string::npos) base = n.substr(4);
  // The extension test looks at the base name only, so a dot in a folder does not count:
  // "data.v1/cust" becomes "data.v1/cust.ntx", and "MEM:orders" becomes "MEM:orders.ntx".
  if (base.find('.') == std::string::npos) n += ".ntx";
  if (plat::isMemoryPath(n)) return n;
  std::string full = plat::absolutePath(plat::nativePath(n), rt::defaultFolder());
  return plat::resolveCase(full);
}

// For example "C:\data\cust.ntx" gives "CUST", and "MEM:x.ntx" gives "X".
std::string orderNameOf(std::string_view path) {
  std::string n(path);
  if (plat::isMemoryPath(n)) n = n.substr(4);
  size_t slash = n.find_last_of("/\\");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  size_t dot = n.find_last_of('.');
  if (dot != std::string::npos) n = n.substr(0, dot);
  return upper(alltrim(n));
}

// --- the order ---------------------------------------------------------------------------

NtxOrder::NtxOrder(WorkArea& area, std::unique_ptr<ntx::Index> ix, std::string name)
    : area_(area), ix_(std::move(ix)), name_(std::move(name)) {}

// A block takes precedence and key_ stays uncompiled; evalKey looks at keyBlock_ first for the
// same reason.
bool NtxOrder::compileKey(const std::string& text, const Value& block) {
  if (block.isBlock()) {
    keyBlock_ = block;
    return true;
  }
  key_ = expr::compile(text);
  return key_.valid();
}

// Nil, a non-text value or blank text leaves hasFor_ false, meaning every record. Text that does
// not compile is the only failure.
bool NtxOrder::compileFor(const Value& cond) {
  hasFor_ = false;
  if (cond.isBlock()) {
    forBlock_ = cond;
    hasFor_ = true;
  } else if (cond.isText() && !alltrim(cond.str()).empty()) {
    for_ = expr::compile(alltrim(cond.str()));
    if (!for_.valid()) return false;
    hasFor_ = true;
  }
  return true;
}

// AreaScope makes the order's area current for the evaluation, so field names resolve in it. With
// neither a block nor a valid compiled key, the result is nil.
Value NtxOrder::evalKey() {
  AreaScope here(area_.number());
  if (keyBlock_.isBlock()) return evalBlock(keyBlock_);
  return key_.valid() ? key_.eval() : Value();
}

// A condition giving anything but a logical counts as false, and the record is left out.
bool NtxOrder::forHolds() {
  if (!hasFor_) return true;
  AreaScope here(area_.number());
  Value r = forBlock_.isBlock() ? evalBlock(forBlock_) : for_.eval();
  return r.isLogical() && r.log();
}

// nullopt covers two cases the caller cannot tell apart: the condition failed (nothing raised) or
// the key could not be encoded (error raised).
std::optional<std::string> NtxOrder::currentKey() {
  if (!forHolds()) return std::nullopt;
  Value v = evalKey();
  std::optional<std::string> k = ntx::encodeKey(v, fmt_);
  if (!k)
    raiseIndexError(rt::kErrDataType, kSubDataType, ix_->path(),
                    std::string("a expressão chave deu um valor do tipo "_cp) + v.typeLetter());
  return k;
}

std::unique_ptr<NtxOrder> NtxOrder::open(WorkArea& area, const std::string& path) {
  ntx::OpenOptions o;
  o.shared = area.shared();
  o.readOnly = area.readOnly();
  std::unique_ptr<ntx::Index> ix = ntx::Index::open(path, o);
  if (!ix) return nullptr;
  std::unique_ptr<NtxOrder> ord(new NtxOrder(area, std::move(ix), orderNameOf(path)));
  ntx::Index& x = *ord->ix_;
  if (!ord->compileKey(x.keyExpr(), Value())) return nullptr;
  if (!x.forExpr().empty() && !ord->compileFor(Value(x.forExpr()))) return nullptr;
  // The key's type from the expression; its size must agree with the file.
  Value v = ord->evalKey();
  std::optional<ntx::KeyType> t = ntx::keyTypeOf(v);
  std::string why;
  if (!t) {
    why = std::string("a expressão chave não dá uma chave (tipo "_cp) + v.typeLetter() + ")";
  } else if (*t == ntx::KeyType::Text) {
    size_t len = v.textLen();
    // Text longer than the file's key size is always refused. Shorter text is accepted from an
    // expression but not from a plain field. For example, with key size 10, a field giving 8 bytes
    // is refused, while an expression giving 8 bytes is accepted.
    if (len > size_t(x.keySize()) || (len != size_t(x.keySize()) && isPlainField(area, x.keyExpr())))
      why = std::string("a expressão chave dá "_cp) + std::to_string(len) + std::string(" bytes, o índice guarda "_cp) +
            std::to_string(x.keySize());
  } else if ((*t == ntx::KeyType::Date && x.keySize() != 8) || (*t == ntx::KeyType::Logical && x.keySize() != 1)) {
    why = std::string("tamanho de chave ") + std::to_string(x.keySize()) + " para uma chave " + char(*t);
  }
  if (!why.empty()) {
    raiseIndexError(rt::kErrCorruption, ntx::kSubKeySize, x.path(), why, "open");
    return nullptr;
  }
  // The type comes from the evaluation, and the size and decimals from the file.
  ord->fmt_ = ntx::KeyFormat{*t, x.keySize(), x.keyDecimals()};
  return ord;
}

// Walks every record of the table (the area standing on each), gathering
// the keys of those the condition admits.
bool NtxOrder::gatherKeys(ntx::KeyList& keys, const IndexSpec* spec) {
  AreaScope here(area_.number());
  Spot spot(area_);
  const uint32_t count = area_.recCount();
  keys.reserve(count);
  // An `every` of 0 is treated as 1, so the modulo below stays defined.
  const uint32_t every = spec && spec->every ? spec->every : 1;
  bool complete = true;
  for (uint32_t r = 1; r <= count; ++r) {
    area_.goTo(r);
    // A goTo that lands at end of file ends the walk early, and that alone does not make it
    // incomplete.
    if (area_.eof()) break;
    // The progress check comes before the record's key. With every = 100 and a stop answered at
    // the first check, the keys hold records 1 to 99.
    if (spec && r % every == 0) {
      bool go = true;
      if (spec->progress.isBlock()) {
        Value ans = evalBlock(spec->progress);
        // Only an explicit logical false stops the build; nil or any other answer goes on.
        go = !(ans.isLogical() && !ans.log());
      }
      if (go && spec->onProgress) go = spec->onProgress(r, count);
      if (!go) {
        complete = false;
        break;
      }
    }
    if (!forHolds()) continue;
    Value v = evalKey();
    std::optional<std::string> k = ntx::encodeKey(v, fmt_);
    if (!k) {
      // During create, ix_ does not exist yet, so the path comes from the spec's file name.
      raiseIndexError(rt::kErrDataType, kSubDataType, ix_ ? ix_->path() : indexPath(spec ? spec->file : ""),
                      std::string("registro ") + std::to_string(r) + std::string(": a expressão chave deu um valor do tipo "_cp) + v.typeLetter());
      // The record gets no key after the raised error, and the walk goes on.
      continue;
    }
    keys.add(*k, r);
  }
  // The area returns to where it stood, whether the walk completed or was stopped.
  spot.back();
  return complete;
}

std::vector<std::pair<std::string, uint32_t>> NtxOrder::recordKeys() {
  ntx::KeyList keys(fmt_.size);
  gatherKeys(keys, nullptr);
  std::vector<std::pair<std::string, uint32_t>> out;
  out.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    out.emplace_back(std::string(keys.key(i), static_cast<size_t>(fmt_.size)), keys.recno(i));
  return out;
}

std::unique_ptr<NtxOrder> NtxOrder::create(WorkArea& area, const IndexSpec& spec) {
  std::string path = indexPath(spec.file);
  std::string tag = upper(alltrim(spec.tag));
  std::unique_ptr<NtxOrder> ord(new NtxOrder(area, nullptr, tag.empty() ? orderNameOf(path) : tag));
  std::string keyText(alltrim(spec.key));
  if (keyText.empty() && spec.keyBlock.isBlock()) keyText = spec.keyBlock.blockRep()->source;
  if (!ord->compileKey(keyText, spec.keyBlock)) return nullptr;
  if (!ord->compileFor(spec.forCond)) return nullptr;
  // The key's format from the first record (the blank record of an empty
  // table).
  Value v;
  {
    AreaScope here(area.number());
    Spot spot(area);
    uint32_t count = area.recCount();
    // This is record 1 in both cases; for an empty table, 1 lies past the last record.
    area.goTo(count ? 1 : count + 1);
    v = ord->evalKey();
    spot.back();
  }
  std::optional<ntx::KeyFormat> f = ntx::keyFormatOf(v);
  // The size must lie between 1 and kMaxKeySize. A format with a bad size raises a limit error,
  // while no format at all raises a data-type error.
  if (!f || f->size < 1 || f->size > ntx::kMaxKeySize) {
    raiseIndexError(f ? rt::kErrLimit : rt::kErrDataType, ntx::kSubKeySize, path,
                    f ? std::string("chave de ") + std::to_string(f->size) + " bytes"
                      : std::string("a expressão chave não dá uma chave (tipo "_cp) + v.typeLetter() + ")",
                    "create");
    return nullptr;
  }
  ord->fmt_ = *f;
  ntx::KeyList keys(f->size);
  // The completion result is not checked, so a stopped build still creates a file holding the keys
  // gathered so far.
  ord->gatherKeys(keys, &spec);
  ntx::Spec s;
  s.keyExpr = keyText;
  if (spec.forCond.isText()) s.forExpr = std::string(alltrim(spec.forCond.str()));
  else if (spec.forCond.isBlock()) s.forExpr = spec.forCond.blockRep()->source;
  s.keySize = f->size;
  // Decimals are kept only for number keys; every other type stores 0.
  s.keyDecimals = f->type == ntx::KeyType::Number ? f->decimals : 0;
  s.unique = spec.unique;
  s.descending = spec.descending;
  ntx::OpenOptions o;
  o.shared = area.shared();
  ord->ix_ = ntx::Index::create(path, s, keys, o);
  if (!ord->ix_) return nullptr;
  // fmt_ takes the decimals written to the file, so later encodings match what the file records.
  ord->fmt_.decimals = s.keyDecimals;
  return ord;
}

uint32_t NtxOrder::first() {
  // first() and last() move the cursor themselves, so it stands where the area is about to go.
  trusted_ = true;
  return ix_->goTop() ? here() : 0;
}

uint32_t NtxOrder::last() {
  trusted_ = true;
  return ix_->goBottom() ? here() : 0;
}

bool NtxOrder::syncTo(uint32_t rec) {
  // This is the fast path: the cursor is already on rec. Record 0 never takes it and always leads
  // to a fresh lookup.
  if (trusted_ && here() == rec && rec) return true;
  trusted_ = true;
  Value v = evalKey();
  std::optional<std::string> k = ntx::encodeKey(v, fmt_);
  // When the key cannot be encoded, the cursor goes to the top and the result is false, so next()
  // answers with the top record.
  if (!k) {
    ix_->goTop();
    return false;
  }
  return ix_->gotoItem(*k, rec, true);
}

uint32_t NtxOrder::next(uint32_t rec) {
  // When rec is not held, the cursor already stands on the item after its place. For example, with
  // keys A (record 1) and C (record 3) and record 2's key B not held, the cursor is on C and 3 is
  // returned.
  if (!syncTo(rec)) return here();  // already on the item after it
  return ix_->next() ? here() : 0;
}

uint32_t NtxOrder::prev(uint32_t rec) {
  // The result is not needed here. In the example above, the cursor on C moves back to A, which is
  // before B's place.
  syncTo(rec);
  return ix_->prev() ? here() : 0;
}

SeekResult NtxOrder::seek(const Value& key, bool soft, bool last) {
  std::optional<std::string> k = ntx::seekKey(key, fmt_);
  // trusted_ is set even when the key type is refused; the cursor then stays wherever it was.
  trusted_ = true;
  if (!k) {
    raiseIndexError(rt::kErrDataType, kSubDataType, ix_->path(),
                    std::string("valor do tipo ") + key.typeLetter() + std::string(" procurado num índice "_cp) + char(fmt_.type), "seek");
    return SeekResult{};
  }
  bool found = ix_->seek(*k, soft, last);
  // The record is 0 when the seek leaves the cursor on no key.
  return SeekResult{here(), found};
}

// Counts above the 32-bit range are clamped to 0xFFFFFFFF.
uint32_t NtxOrder::keyCount() { return uint32_t(std::min<uint64_t>(ix_->keyCount(), 0xFFFFFFFFu)); }

uint32_t NtxOrder::keyNo(uint32_t rec) {
  // The result is 0 at end of file, for record 0, and for a record the order does not hold.
  if (rec == 0 || area_.eof()) return 0;
  if (!syncTo(rec)) return 0;
  return uint32_t(ix_->keyNo());
}

Value NtxOrder::keyValue() {
  // The key goes through encoding and decoding, so it comes back in the form the index stores. The
  // condition is not consulted.
  if (area_.eof()) return Value();
  Value v = evalKey();
  std::optional<std::string> k = ntx::encodeKey(v, fmt_);
  return k ? ntx::decodeKey(*k, fmt_) : Value();
}

// which 0 sets the top scope, and any other value the bottom. Nil clears the scope. On a type
// error, the scope stays as it was.
void NtxOrder::setScope(int which, const Value& v) {
  std::optional<std::string> bytes;
  if (!v.isNil()) {
    bytes = ntx::seekKey(v, fmt_);
    if (!bytes) {
      raiseIndexError(rt::kErrDataType, kSubDataType, ix_->path(),
                      std::string("escopo do tipo ") + v.typeLetter() + std::string(" num índice "_cp) + char(fmt_.type), "scope");
      return;
    }
  }
  if (which == 0) {
    scopeTop_ = v;
    ix_->setTopScope(bytes);
  } else {
    scopeBottom_ = v;
    ix_->setBottomScope(bytes);
  }
}

void NtxOrder::beforeChange(uint32_t rec) {
  changeRec_ = rec;
  std::optional<std::string> k = currentKey();
  // changeIn_ is false both when the condition fails and when the key could not be made;
  // afterWrite then treats the record as not in the order.
  changeIn_ = k.has_value();
  if (k) changeKey_ = std::move(*k);
}

void NtxOrder::afterWrite(uint32_t rec, bool appended) {
  // A read-only index gets no upkeep; changeRec_ is not reset in that case.
  if (ix_->readOnly()) return;
  std::optional<std::string> k = currentKey();
  // This order's changes move keys around the cursor, so the next navigation must find the record
  // again.
  trusted_ = false;
  // A record whose change did not start with beforeChange is treated like a new one and can only
  // gain a key.
  if (appended || rec != changeRec_) {
    // A new record (or one whose change began unseen): it may only gain a key.
    if (k && batching_ && appended)
      batch_.emplace_back(std::move(*k), rec);
    else if (k)
      ix_->insert(*k, rec);
  } else if (changeIn_ && k) {
    // An unchanged key leaves the file untouched.
    if (*k != changeKey_) ix_->replace(changeKey_, *k, rec);
  } else if (changeIn_) {
    // The record was in the order but now has no key (the condition fails or encoding failed), so
    // its old key is removed.
    ix_->remove(changeKey_, rec);
  } else if (k) {
    ix_->insert(*k, rec);
  }
  // Reset so that a later afterWrite without beforeChange is treated as a new record.
  changeRec_ = 0;
}

// Records beyond the vector's size are ignored; a failed read leaves `seen` as it was.
void NtxOrder::markPresent(std::vector<bool>& seen) {
  std::vector<uint32_t> recs;
  if (!ix_->recordNumbers(recs)) return;
  for (uint32_t r : recs)
    if (r < seen.size()) seen[r] = true;
}

void NtxOrder::endBatch() {
  batching_ = false;
  if (batch_.empty()) return;
  std::vector<std::pair<std::string, uint32_t>> keys;
  // swap empties batch_ before the insert, so the keys are handed over only once.
  keys.swap(batch_);
  trusted_ = false;
  ix_->insertMany(keys);
}

bool NtxOrder::reindex() {
  // The key size comes from the file, not from fmt_.
  ntx::KeyList keys(ix_->keySize());
  gatherKeys(keys, nullptr);
  trusted_ = false;
  return ix_->rebuild(keys);
}

void NtxOrder::rebuild() { reindex(); }



uint32_t NtxOrder::gotoKeyNo(uint64_t n) {
  trusted_ = true;
  return ix_->gotoKeyNo(n) ? here() : 0;
}

uint32_t NtxOrder::wildSeek(std::string_view pattern, uint32_t rec, bool fromRec, bool backwards) {
  bool on;
  // With fromRec, the search starts after rec. If rec is held, the cursor steps on. If not, it
  // already stands on the item after rec's place, and that item is tested first. Going backwards,
  // prev() applies in both cases.
  if (fromRec && rec) {
    bool in = syncTo(rec);
    if (backwards)
      on = ix_->prev();
    else
      on = in ? ix_->next() : ix_->onKey();
  } else {
    trusted_ = true;
    on = backwards ? ix_->goBottom() : ix_->goTop();
  }
  while (on) {
    // Trailing blanks of the stored key are trimmed before matching, so a padded "AB" key can
    // match a pattern like "AB".
    if (plat::wildMatch(pattern, rtrim(ix_->key()), false)) return here();
    on = backwards ? ix_->prev() : ix_->next();
  }
  return 0;
}

// --- the order list --------------------------------------------------------------------

bool orderListAdd(WorkArea& a, std::string_view file) {
  // Pending record writes are flushed before the new order evaluates keys on the table.
  a.flush();
  std::unique_ptr<NtxOrder> o = NtxOrder::open(a, indexPath(file));
  if (!o) return false;
  a.attachOrder(std::move(o));
  return true;
}

void orderListClear(WorkArea& a) { a.clearOrders(); }

bool orderListRebuild(WorkArea& a) {
  if (a.readOnly()) {
    raiseIndexError(rt::kErrReadOnly, kSubReadOnly, a.path(), std::string("reindexação de tabela aberta só para leitura"_cp), "reindex");
    return false;
  }
  a.flush();
  // In shared use the file lock keeps every other program from changing
  // records (or appending) while the keys are read and written.
  bool tookLock = false;
  // The lock is taken only when not already held, and only a lock taken here is released.
  if (a.shared() && !a.fileLocked()) {
    if (!a.lockFile()) {
      raiseIndexError(rt::kErrLock, kSubLock, a.path(), std::string("a reindexação exige o travamento do arquivo"_cp), "reindex");
      return false;
    }
    tookLock = true;
  }
  bool ok = true;
  for (int n = 1; n <= a.orderCount(); ++n)
    if (auto* o = dynamic_cast<NtxOrder*>(a.order(n))) ok = o->reindex() && ok;
  if (tookLock) a.unlock();
  a.goTop();
  return ok;
}

int orderPosition(WorkArea& a, const Value& which) {
  if (which.isNil()) return a.controlling();
  if (which.isNumber()) {
    long long n = which.integer();
    return n >= 0 && n <= a.orderCount() ? int(n) : -1;
  }
  if (!which.isText()) return -1;
  std::string want = upper(alltrim(which.str()));
  if (want.empty()) return -1;
  // Order names are matched before key expressions, and the first match wins in each pass.
  for (int n = 1; n <= a.orderCount(); ++n)
    if (upper(a.order(n)->name()) == want) return n;
  for (int n = 1; n <= a.orderCount(); ++n)
    if (upper(alltrim(a.order(n)->keyExpr())) == want) return n;
  return -1;
}

bool setOrderFocus(WorkArea& a, const Value& which) {
  int n = orderPosition(a, which);
  if (n < 0) return false;
  a.flush();
  return a.setControlling(n);
}

bool orderCreate(WorkArea& a, const IndexSpec& spec, bool additive) {
  a.flush();
  // The file is replaced: an attached order on it goes first.
  std::string path = indexPath(spec.file);
  if (!additive) {
    a.clearOrders();
  } else {
    for (int n = 1; n <= a.orderCount(); ++n)
      if (a.order(n)->bagName() == path) {
        // When additive, finding the file attached detaches every order, not only the one on that
        // file.
        orderListClear(a);  // the order list has no single detach: start over without it
        break;
      }
  }
  std::unique_ptr<NtxOrder> o = NtxOrder::create(a, spec);
  if (!o) return false;
  a.attachOrder(std::move(o));
  // The new order was attached last, so its position equals the order count.
  a.setControlling(a.orderCount());
  a.goTop();
  return true;
}

NtxOrder* ntxOrder(WorkArea& a, int n) {
  // Position 0 means the controlling order; an order that is not an NTX order gives nullptr.
  return dynamic_cast<NtxOrder*>(a.order(n == 0 ? a.controlling() : n));
}

bool wildSeek(WorkArea& a, std::string_view pattern, bool fromCurrent, bool backwards) {
  a.flush();
  NtxOrder* o = ntxOrder(a);
  if (!o) {
    rt::ErrorRecord e = dbError(rt::kErrNoOrder, kSubNoOrder, a.path(), 0, "ORDWILDSEEK");
    e.canDefault = true;
    raiseOnce(e);
    return false;
  }
  uint32_t from = a.eof() ? 0 : a.recNo();
  // Continuing from the current record applies only when the area stands on a record.
  bool cont = fromCurrent && from;
  for (;;) {
    uint32_t r = o->wildSeek(pattern, from, cont, backwards);
    if (!r) break;
    a.goTo(r);
    // Deleted records under the deleted filter, and records the filter
    // hides, are passed over.
    bool visible = !(rt::deletedFilter() && a.deleted());
    if (visible && !a.filter().empty()) {
      AreaScope here(a.number());
      visible = a.filter().test();
    }
    if (visible) {
      a.setFound(true);
      return true;
    }
    // The search resumes after the hidden record, which makes the loop move forward each time.
    from = r;
    cont = true;
  }
  // With no visible match, the area goes to record 0 (end of file) and found is cleared.
  a.goTo(0);
  a.setFound(false);
  return false;
}

}  // namespace kor::tables
