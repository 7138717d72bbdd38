// Memo files beside a table: reading, writing and allocating memo blocks.
#include "tables/engine/memo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tables/engine/crypt.h"
#include "tables/engine/errors.h"
#include "tables/engine/locks.h"
#include "values/cp850.h"

namespace kor::tables {

namespace {

uint32_t be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void putBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
uint32_t le32(const uint8_t* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The largest memo this engine reads or writes: far above anything a table
// of this kind holds, and it keeps a damaged length from asking for gigabytes.
constexpr uint64_t kMaxMemo = 256ull << 20;
// How far beyond the end of the file a next-free block may lie before it
// counts as damage (blocks other writers reserved but have not filled yet).
constexpr uint64_t kMaxGap = 4096;
// The run of blocks one allocation reserves for the memos that follow.
constexpr uint32_t kReserveBytes = 8192;

// Holds the allocation lock of a shared memo file for a scope.
class AllocLock {
 public:
  AllocLock(plat::Handle h, bool shared) : h_(h), shared_(shared) {}
  bool take() {
    if (!shared_) return held_ = true;
    held_ = lockBriefly(h_, kLockBase, 1);
    return held_;
  }
  ~AllocLock() {
    if (held_ && shared_) plat::unlockRange(h_, kLockBase, 1);
  }

 private:
  plat::Handle h_;
  bool shared_;
  bool held_ = false;
};

}  // namespace

std::unique_ptr<MemoFile> MemoFile::open(dbf::MemoKind kind, const std::string& path, plat::Access a, plat::Share s,
                                         bool shared, int* osError) {
  plat::OpenResult r = plat::openFile(path, a, s, plat::Disposition::OpenExisting);
  if (!r.ok()) {
    *osError = r.error;
    return nullptr;
  }
  *osError = 0;
  return std::unique_ptr<MemoFile>(new MemoFile(kind, EngineFile(r.handle, path), shared));
}

int MemoFile::create(dbf::MemoKind kind, const std::string& path, uint16_t blockSize) {
  plat::OpenResult r = plat::openFile(path, plat::Access::ReadWrite, plat::Share::Exclusive,
                                      plat::Disposition::CreateAlways);
  if (!r.ok()) return r.error;
  uint8_t h[512] = {};
  size_t n = 512;
  switch (kind) {
    case dbf::MemoKind::Fpt: {
      if (blockSize < 32) blockSize = 64;
      uint32_t first = (512 + blockSize - 1) / blockSize;
      putBe32(h, first);
      h[6] = static_cast<uint8_t>(blockSize >> 8);
      h[7] = static_cast<uint8_t>(blockSize);
      break;
    }
    case dbf::MemoKind::Dbt4:
      putLe32(h, 1);
      h[20] = 0x00;
      h[21] = 0x02;  // 512
      break;
    default:
      putLe32(h, 1);
      h[16] = 0x03;
      break;
  }
  plat::IoResult w = plat::writeAt(r.handle, 0, h, static_cast<int64_t>(n));
  int rc = w.ok() ? 0 : w.error;
  plat::closeFile(r.handle);
  return rc;
}

bool MemoFile::damaged(int sub, std::string_view what) {
  rt::ErrorRecord e = dbError(sub == kSubMemoHeader ? rt::kErrOpen : rt::kErrRead, sub, path());
  e.cargo = Value(what);
  e.canDefault = true;
  raiseOnce(e);
  return false;
}

bool MemoFile::checkHeader() {
  uint8_t h[32];
  int64_t got = 0;
  if (!file_.read(0, h, sizeof h, &got)) return false;
  if (got < 8) return damaged(kSubMemoHeader, "cabeçalho do memo"_cp);
  switch (kind_) {
    case dbf::MemoKind::Fpt:
      blockSize_ = static_cast<uint32_t>(h[6] << 8 | h[7]);
      // Some writers keep the block size of 512 byte headers as 0.
      if (blockSize_ == 0) return damaged(kSubMemoHeader, "bloco de memo de tamanho 0");
      break;
    case dbf::MemoKind::Dbt4:
      blockSize_ = got >= 22 ? static_cast<uint32_t>(h[20] | h[21] << 8) : 512;
      if (blockSize_ == 0) blockSize_ = 512;
      if (blockSize_ < 32) return damaged(kSubMemoHeader, "tamanho de bloco de memo inválido"_cp);
      break;
    default:
      blockSize_ = 512;
      break;
  }
  return true;
}

bool MemoFile::readNextFree(uint32_t* next) {
  uint8_t h[4];
  if (!file_.readExact(0, h, 4, kSubMemoHeader)) return false;
  *next = kind_ == dbf::MemoKind::Fpt ? be32(h) : le32(h);
  return true;
}

bool MemoFile::writeNextFree(uint32_t next) {
  uint8_t h[4];
  if (kind_ == dbf::MemoKind::Fpt)
    putBe32(h, next);
  else
    putLe32(h, next);
  return file_.write(0, h, 4);
}

bool MemoFile::fitsKnownSize(uint64_t end) {
  if (knownSize_ >= 0 && static_cast<uint64_t>(knownSize_) >= end) return true;
  // The file only grows while it is shared (emptying it needs exclusive
  // use): a size learnt once stays a lower bound, asked again only when a
  // memo seems to reach past it.
  knownSize_ = file_.size();
  return knownSize_ >= 0 && static_cast<uint64_t>(knownSize_) >= end;
}

void MemoFile::grewTo(uint64_t end) {
  if (knownSize_ >= 0 && static_cast<uint64_t>(knownSize_) < end) knownSize_ = static_cast<int64_t>(end);
}

bool MemoFile::read(uint32_t block, std::string& out) {
  out.clear();
  if (block == 0) return true;
  uint64_t off = static_cast<uint64_t>(block) * blockSize_;
  if (block < headerBlocks()) return damaged(kSubMemoPointer, "ponteiro de memo " + std::to_string(block) + std::string(" dentro do cabeçalho"_cp));
  auto beyondEnd = [&] {
    return damaged(kSubMemoPointer, "ponteiro de memo " + std::to_string(block) + " além do fim do arquivo de memo");
  };

  if (kind_ == dbf::MemoKind::Dbt) {
    // Up to the first 1A, or the end of the file.
    std::vector<char> buf;
    uint64_t pos = off;
    for (;;) {
      char chunk[4096];
      int64_t got = 0;
      if (!file_.read(static_cast<int64_t>(pos), chunk, sizeof chunk, &got)) return false;
      if (got <= 0) {
        if (pos == off) return beyondEnd();
        break;
      }
      const char* end = static_cast<const char*>(std::memchr(chunk, dbf::kEofMark, static_cast<size_t>(got)));
      if (end) {
        out.append(chunk, static_cast<size_t>(end - chunk));
        return true;
      }
      out.append(chunk, static_cast<size_t>(got));
      if (out.size() > kMaxMemo) return damaged(kSubMemoBlock, "memo no bloco " + std::to_string(block) + " sem fim");
      pos += static_cast<uint64_t>(got);
    }
    return true;
  }

  // The block's head and, for most memos, the whole text in one read; the
  // end of the file shows as a short read.
  uint8_t first[512];
  int64_t got = 0;
  if (!file_.read(static_cast<int64_t>(off), first, sizeof first, &got)) return false;
  if (got <= 0) return beyondEnd();
  if (got < 8) return damaged(kSubMemoBlock, "bloco de memo " + std::to_string(block) + " incompleto");
  std::memcpy(last_, first, static_cast<size_t>(got));
  lastGot_ = got;
  lastBlock_ = block;
  const uint8_t* h = first;
  uint64_t len;
  if (kind_ == dbf::MemoKind::Fpt) {
    len = be32(h + 4);
  } else {  // newer DBT: marker FF FF 08 00, length counting the 8 bytes
    if (!(h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) || le32(h + 4) < 8)
      return damaged(kSubMemoBlock, "bloco de memo " + std::to_string(block) + " sem sua marca");
    len = le32(h + 4) - 8;
  }
  auto absurd = [&] {
    return damaged(kSubMemoBlock, "bloco de memo " + std::to_string(block) + " declara " + std::to_string(len) + " bytes");
  };
  if (len > kMaxMemo) return absurd();
  const uint64_t inFirst = std::min<uint64_t>(len, static_cast<uint64_t>(got) - 8);
  if (inFirst < len) {
    // A declared length past the end of the file is damage: asked before
    // the memory for it is taken.
    if (!fitsKnownSize(off + 8 + len)) return absurd();
    out.resize(static_cast<size_t>(len));
    std::memcpy(out.data(), first + 8, static_cast<size_t>(inFirst));
    int64_t rest = 0;
    int64_t want = static_cast<int64_t>(len - inFirst);
    if (!file_.read(static_cast<int64_t>(off + 8 + inFirst), out.data() + inFirst, want, &rest)) return false;
    if (rest < want) return absurd();
  } else {
    out.assign(reinterpret_cast<const char*>(first + 8), static_cast<size_t>(len));
  }
  if (cipher_ && kind_ == dbf::MemoKind::Fpt) cipher_->memo(block, reinterpret_cast<uint8_t*>(out.data()), out.size());
  return true;
}

uint32_t MemoFile::blocksOf(uint32_t block, std::string_view same, bool* isSame) {
  if (isSame) *isSame = false;
  if (block < headerBlocks()) return 0;
  uint64_t off = static_cast<uint64_t>(block) * blockSize_;
  if (kind_ == dbf::MemoKind::Dbt) {
    std::string old;
    if (!read(block, old)) return 0;
    // At least the text and one end mark were allocated.
    return static_cast<uint32_t>((old.size() + 1 + blockSize_ - 1) / blockSize_);
  }
  // The head of the old memo and, when the new bytes are given, as many of
  // the old bytes to compare them with.
  std::vector<uint8_t> h(std::max<size_t>(8, same.size()));
  int64_t got = 0;
  if (block == lastBlock_ && (static_cast<size_t>(lastGot_) >= h.size() || lastGot_ < static_cast<int64_t>(sizeof last_))) {
    // Read under the record's lock still held: the bytes are as kept.
    got = std::min<int64_t>(lastGot_, static_cast<int64_t>(h.size()));
    std::memcpy(h.data(), last_, static_cast<size_t>(got));
  } else if (!file_.read(static_cast<int64_t>(off), h.data(), static_cast<int64_t>(h.size()), &got)) {
    return 0;
  }
  if (got < 8) return 0;
  uint64_t len = kind_ == dbf::MemoKind::Fpt ? be32(h.data() + 4) + 8ull : le32(h.data() + 4);
  if (!fitsKnownSize(off + len)) return 0;
  if (isSame)
    *isSame = !same.empty() && len == same.size() && static_cast<uint64_t>(got) >= len &&
              std::memcmp(h.data(), same.data(), same.size()) == 0;
  return static_cast<uint32_t>((len + blockSize_ - 1) / blockSize_);
}

bool MemoFile::write(uint32_t oldBlock, std::string_view text, uint32_t* block) {
  *block = 0;
  if (text.empty()) return true;
  if (text.size() > kMaxMemo) {
    rt::ErrorRecord e = dbError(rt::kErrDataWidth, kSubDataWidth, path());
    e.canDefault = true;
    raiseOnce(e);
    return false;
  }
  if (kind_ == dbf::MemoKind::Dbt && text.find(static_cast<char>(dbf::kEofMark)) != std::string_view::npos) {
    rt::ErrorRecord e = dbError(rt::kErrDataType, kSubMemoByte, path());
    e.canDefault = true;
    raiseOnce(e);
    return false;
  }
  // The bytes as they go to the file.
  std::string data;
  size_t headLen = kind_ == dbf::MemoKind::Dbt ? 0 : 8;
  data.resize(headLen);
  if (kind_ == dbf::MemoKind::Fpt) {
    putBe32(reinterpret_cast<uint8_t*>(data.data()), 1);
    putBe32(reinterpret_cast<uint8_t*>(data.data()) + 4, static_cast<uint32_t>(text.size()));
  } else if (kind_ == dbf::MemoKind::Dbt4) {
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    p[0] = 0xFF;
    p[1] = 0xFF;
    p[2] = 0x08;
    p[3] = 0x00;
    putLe32(p + 4, static_cast<uint32_t>(text.size() + 8));
  }
  data.append(text);
  if (kind_ == dbf::MemoKind::Dbt) data.append("\x1A\x1A");
  uint32_t need = static_cast<uint32_t>((data.size() + blockSize_ - 1) / blockSize_);

  // In place when it fits the old blocks. Encrypted memos always take new
  // blocks, so that no counter of the stream cipher is used twice.
  uint32_t target = 0;
  bool same = false;
  if (oldBlock && !cipher_ && blocksOf(oldBlock, data, &same) >= need) {
    // The very bytes are there already: nothing to write.
    if (same) {
      *block = oldBlock;
      return true;
    }
    target = oldBlock;
  }

  if (!target && !(target = allocate(need))) return false;
  if (cipher_ && kind_ == dbf::MemoKind::Fpt) cipher_->memo(target, reinterpret_cast<uint8_t*>(data.data()) + 8, text.size());
  // Whole blocks, so the file always ends on a block boundary.
  if (target != oldBlock || kind_ == dbf::MemoKind::Dbt) data.resize(static_cast<size_t>(need) * blockSize_, '\0');
  if (!file_.write(static_cast<int64_t>(target) * blockSize_, data.data(), static_cast<int64_t>(data.size())))
    return false;
  grewTo(static_cast<uint64_t>(target) * blockSize_ + data.size());
  if (target == lastBlock_) lastBlock_ = 0;
  *block = target;
  return true;
}

uint32_t MemoFile::allocate(uint32_t need) {
  if (resEnd_ - resNext_ >= need) {
    uint32_t at = resNext_;
    resNext_ += need;
    return at;
  }
  AllocLock lock(file_.handle(), shared_);
  if (!lock.take()) {
    if (rt::retryAsked(dbError(rt::kErrLock, kSubLock, path()))) return allocate(need);
    return 0;
  }
  uint32_t next = 0;
  if (!readNextFree(&next)) return 0;
  // Never below the end of the file: a next-free value that lags behind
  // (damage, another writer's crash) must not hand out used blocks. One
  // far beyond the end is damage too: the end of the file is then used,
  // instead of growing the file by gigabytes.
  int64_t size = file_.size();
  uint64_t endBlock = size > 0 ? (static_cast<uint64_t>(size) + blockSize_ - 1) / blockSize_ : 0;
  uint64_t first = next > endBlock + kMaxGap ? endBlock : std::max<uint64_t>(next, endBlock);
  first = std::max<uint64_t>(first, headerBlocks());
  const uint32_t run = std::max(need, kReserveBytes / blockSize_);
  if (first + run > 0xFFFFFFFFull) {
    rt::ErrorRecord e = dbError(rt::kErrLimit, kSubWrite, path());
    e.canDefault = true;
    raiseOnce(e);
    return 0;
  }
  if (!writeNextFree(static_cast<uint32_t>(first + run))) return 0;
  resNext_ = static_cast<uint32_t>(first + need);
  resEnd_ = static_cast<uint32_t>(first + run);
  return static_cast<uint32_t>(first);
}

// What is left of the reserved run goes back when the header still ends
// there (nobody allocated after it).
void MemoFile::giveBackReserve() {
  if (resNext_ == resEnd_) return;
  const uint32_t from = resNext_, to = resEnd_;
  resNext_ = resEnd_ = 0;
  if (shared_ && plat::lockRange(file_.handle(), kLockBase, 1, true) != plat::LockResult::Locked) return;
  uint8_t h[4];
  int64_t got = 0;
  if (file_.read(0, h, 4, &got) && got == 4 && (kind_ == dbf::MemoKind::Fpt ? be32(h) : le32(h)) == to) {
    // Not below the end of the file: the file ends on the last block written.
    int64_t size = file_.size();
    uint64_t endBlock = size > 0 ? (static_cast<uint64_t>(size) + blockSize_ - 1) / blockSize_ : 0;
    writeNextFree(static_cast<uint32_t>(std::max<uint64_t>(from, endBlock)));
  }
  if (shared_) plat::unlockRange(file_.handle(), kLockBase, 1);
}

MemoFile::~MemoFile() {
  try {
    giveBackReserve();
  } catch (...) {
    // A failure here costs unused blocks, nothing else.
  }
}

bool MemoFile::wipe(uint32_t block) {
  uint32_t n = blocksOf(block);
  if (!n) return true;
  std::vector<char> zeros(static_cast<size_t>(n) * blockSize_, '\0');
  return file_.write(static_cast<int64_t>(block) * blockSize_, zeros.data(), static_cast<int64_t>(zeros.size()));
}

bool MemoFile::reset() {
  knownSize_ = -1;
  lastBlock_ = 0;
  resNext_ = resEnd_ = 0;
  uint32_t first = kind_ == dbf::MemoKind::Fpt ? headerBlocks() : 1;
  if (!file_.truncate(static_cast<int64_t>(first) * blockSize_)) return false;
  return writeNextFree(first);
}

}  // namespace kor::tables

namespace kor::tables {

bool MemoFile::copyTo(const std::string& path, int* osError) {
  *osError = plat::kOk;
  plat::OpenResult out = plat::openFile(path, plat::Access::ReadWrite, plat::Share::DenyNone,
                                        plat::Disposition::CreateAlways);
  if (!out.ok()) {
    *osError = out.error;
    return false;
  }
  std::vector<char> buf(1 << 20);
  int64_t off = 0, got = 0;
  bool ok = true;
  while (ok) {
    if (!file_.read(off, buf.data(), static_cast<int64_t>(buf.size()), &got)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    plat::IoResult w = plat::writeAt(out.handle, off, buf.data(), got);
    if (!w.ok()) {
      *osError = w.error;
      ok = false;
    }
    off += got;
  }
  if (ok && (*osError = plat::syncFile(out.handle)) != plat::kOk) ok = false;
  plat::closeFile(out.handle);
  return ok;
}

}  // namespace kor::tables
