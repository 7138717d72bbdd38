// The ZIP writer (raw deflate from zlib, the traditional PKWARE encryption,
// data descriptors, the central directory) and a reader of the central
// directory. Layout: local header, [12-byte encryption header], data, data
// descriptor, for each entry; then the central directory and its end record.
#include "platform/zip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/crypto.h"
#include "platform/platform.h"

namespace kor::plat {

namespace {

// Sizes and offsets go into 32-bit fields because no ZIP64 records are written, so anything past
// this limit is reported as TooLarge.
constexpr uint64_t kZipLimit = 0xFFFFFFFFull;  // without ZIP64
// General-purpose flag bits: bit 0 marks an encrypted entry, bit 3 puts the CRC and sizes in a
// descriptor after the data, and bit 11 says the name is UTF-8.
constexpr uint16_t kFlagEncrypted = 1, kFlagDescriptor = 8, kFlagUtf8 = 0x800;
// deflateFile reads this many bytes per step and gives deflate an output buffer twice this size.
constexpr size_t kChunk = 1 << 16;

// Little-endian, as ZIP requires: 0x0201 appends the byte 0x01, then 0x02.
void put16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// The caller must make sure 2 (get16) or 4 (get32) bytes are readable at p.
uint32_t get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

// The traditional PKWARE stream cipher: three keys moved by each plain byte.
class Cipher {
 public:
  // The keys start at fixed values and are then moved by each password byte, so the same password
  // always gives the same starting state.
  explicit Cipher(const std::string& password) {
    for (char c : password) update(static_cast<unsigned char>(c));
  }
  // The keystream byte comes from the low 16 bits of k2, and the keys are then moved by the plain
  // byte. Encryption and decryption both do this, so the two sides stay in step.
  unsigned char encrypt(unsigned char plain) {
    unsigned t = (k2_ | 2) & 0xFFFF;
    auto out = static_cast<unsigned char>(plain ^ ((t * (t ^ 1)) >> 8));
    update(plain);
    return out;
  }
  unsigned char decrypt(unsigned char c) {
    unsigned t = (k2_ | 2) & 0xFFFF;
    auto plain = static_cast<unsigned char>(c ^ ((t * (t ^ 1)) >> 8));
    update(plain);
    return plain;
  }

 private:
  uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
  // zlib's crc32 inverts the value before and after its work. Passing ~crc and inverting the
  // result cancels both, which leaves the bare table step the cipher needs.
  static uint32_t crcByte(uint32_t crc, unsigned char b) {
    // One byte of the CRC-32 without the pre- and post-inversion zlib adds.
    unsigned char byte = b;
    return ~static_cast<uint32_t>(crc32(~crc & 0xFFFFFFFFul, &byte, 1)) & 0xFFFFFFFFu;
  }
  void update(unsigned char c) {
    k0_ = crcByte(k0_, c);
    // The arithmetic wraps modulo 2^32 through unsigned overflow.
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = crcByte(k2_, static_cast<unsigned char>(k1_ >> 24));
  }
};

// The archive being written: buffered writes at a running offset.
class Out {
 public:
  // offset_ is the file position of the first byte in buf_. Data is buffered until 1 MiB is held
  // and then written in one call.
  explicit Out(Handle h) : h_(h) {}
  void add(const void* data, size_t n) {
    buf_.append(static_cast<const char*>(data), n);
    // A write failure is recorded in error_ rather than returned from here, so callers must check
    // error().
    if (buf_.size() >= (1u << 20)) flush();
  }
  void add(const std::string& s) { add(s.data(), s.size()); }
  bool flush() {
    // Once an error has been recorded, no further writes are made, and every later flush returns
    // false.
    if (error_ || buf_.empty()) return error_ == 0;
    IoResult r = writeAt(h_, offset_, buf_.data(), static_cast<int64_t>(buf_.size()));
    // A failed write that carries no error code still records kWriteFault, so error() becomes
    // nonzero.
    if (!r.ok()) error_ = r.error ? r.error : kWriteFault;
    offset_ += static_cast<int64_t>(buf_.size());
    buf_.clear();
    return error_ == 0;
  }
  // The offset where the next add() will land, counting bytes still buffered. It is used for entry
  // offsets and for the start of the central directory.
  uint64_t position() const { return static_cast<uint64_t>(offset_) + buf_.size(); }
  int error() const { return error_; }

 private:
  Handle h_;
  int64_t offset_ = 0;
  std::string buf_;
  int error_ = 0;
};

// Filled in while its entry is written and used again for the central record. csize includes the
// 12-byte encryption header when there is one.
struct CentralEntry {
  std::string name;  // UTF-8
  uint16_t flags = 0, time = 0, date = 0;
  uint32_t crc = 0;
  uint64_t csize = 0, usize = 0, offset = 0;
};

// DOS time has 2-second resolution and starts in 1980, so earlier times are clamped to midnight of
// the first day of 1980. For example, 14:30:51 gives (14<<11)|(30<<5)|25 = 29657.
void dosTime(int64_t millis, uint16_t& time, uint16_t& date) {
  LocalTime t = localTime(millis);
  if (t.year < 1980) t = LocalTime{1980, 1, 1, 0, 0, 0, 0, 0};
  time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  date = static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
}

// Names arrive in code page 850. If the conversion fails, the name is used unchanged.
std::string utf8Name(const std::string& name) {
  std::string out;
  if (!convertCodePage(name, kCp850, kCpUtf8, out)) return name;
  return out;
}

// The CRC and both sizes are written as zero because flag bit 3 is set: their real values go in
// the descriptor after the data. The method is 8 (deflate).
std::string localHeader(const CentralEntry& e) {
  std::string b;
  put32(b, 0x04034b50);
  put16(b, 20);
  put16(b, e.flags);
  put16(b, 8);  // deflate
  put16(b, e.time);
  put16(b, e.date);
  put32(b, 0);  // crc and sizes follow the data (descriptor)
  put32(b, 0);
  put32(b, 0);
  // Name length; the extra field length is 0.
  put16(b, static_cast<uint32_t>(e.name.size()));
  put16(b, 0);
  return b + e.name;
}

std::string centralRecord(const CentralEntry& e) {
  std::string b;
  put32(b, 0x02014b50);
  // Made by "Unix", version 2.0: unzip reads the names as UTF-8 only then
  // (for MS-DOS it converts them from the OEM code page whatever the flag).
  put16(b, (3 << 8) | 20);
  // Version needed to extract is 2.0, the same value as in the local header.
  put16(b, 20);
  put16(b, e.flags);
  put16(b, 8);
  put16(b, e.time);
  put16(b, e.date);
  put32(b, e.crc);
  put32(b, static_cast<uint32_t>(e.csize));
  put32(b, static_cast<uint32_t>(e.usize));
  put16(b, static_cast<uint32_t>(e.name.size()));
  // The extra length, comment length, disk number and internal attributes are all zero.
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  // The high 16 bits hold Unix mode 0100644, a regular file with rw-r--r--; the low byte 0x20 is
  // the DOS archive bit.
  put32(b, (0100644u << 16) | 0x20);  // a plain file readable by all; the DOS archive bit
  // The local header's offset; writeAll rejects any entry that starts past kZipLimit.
  put32(b, static_cast<uint32_t>(e.offset));
  return b + e.name;
}

// Compresses one file into the archive. The caller has written its local
// header; this writes the encryption header, the data and the descriptor.
class EntryWriter {
 public:
  // This class holds references to the output, the entry and the options, and it updates the
  // entry's csize, usize and crc as it writes.
  EntryWriter(Out& out, CentralEntry& e, const ZipOptions& o, size_t index)
      : out_(out), e_(e), o_(o), index_(index) {}

  // The steps run in this order: the encryption header goes before the data, then the file is read
  // and deflated, then it is stat'ed again, and only then is the descriptor written.
  ZipResult write(const ZipFile& f, const FileInfo& before) {
    std::unique_ptr<Cipher> cipher;
    if (!o_.password.empty()) cipher = encryptionHeader();
    // cipher_ is valid only while `cipher` lives, which is for this call.
    cipher_ = cipher.get();
    OpenResult in = openFile(f.path, Access::Read, Share::DenyNone, Disposition::OpenExisting);
    if (!in.ok()) return {ZipFault::ReadFailed, in.error, f.path};
    ZipResult r = deflateFile(in.handle, f, before.size);
    closeFile(in.handle);
    if (!r.ok()) return r;
    FileInfo after = statPath(f.path);
    // The entry fails as Changed if the size or mtime moved, or if the bytes read differ from the
    // size first seen. This keeps the CRC and sizes tied to one consistent content.
    if (!after.exists || after.size != before.size || after.mtimeMillis != before.mtimeMillis ||
        e_.usize != static_cast<uint64_t>(before.size))
      return {ZipFault::Changed, 0, f.path};
    // The descriptor holds its signature, the CRC, the compressed size and the uncompressed size,
    // each in 32 bits.
    std::string d;
    put32(d, 0x08074b50);
    put32(d, e_.crc);
    put32(d, static_cast<uint32_t>(e_.csize));
    put32(d, static_cast<uint32_t>(e_.usize));
    out_.add(d);
    return {};
  }

 private:
  Out& out_;
  CentralEntry& e_;
  const ZipOptions& o_;
  size_t index_;
  Cipher* cipher_ = nullptr;

  // Eleven random bytes and a check byte: with the data descriptor, the
  // high byte of the entry's DOS time.
  std::unique_ptr<Cipher> encryptionHeader() {
    // The CRC is not known yet when this header is written, so the check byte comes from the time
    // instead; entryData checks it the same way. csize starts at 12 so that the header counts as
    // compressed data.
    auto c = std::make_unique<Cipher>(o_.password);
    std::array<uint8_t, 12> h{};
    randomBytes(h.data(), 11);
    h[11] = static_cast<uint8_t>(e_.time >> 8);
    for (auto& b : h) b = c->encrypt(b);
    out_.add(h.data(), h.size());
    e_.csize = 12;
    return c;
  }

  // The data is encrypted in place before it is buffered. Encryption keeps the byte count, so
  // csize is correct either way.
  void emit(unsigned char* data, size_t n) {
    if (cipher_)
      for (size_t i = 0; i < n; ++i) data[i] = cipher_->encrypt(data[i]);
    out_.add(data, n);
    e_.csize += n;
  }

  ZipResult deflateFile(Handle in, const ZipFile& f, int64_t expected) {
    z_stream z{};
    // Window bits of -15 give raw deflate with no zlib wrapper; memLevel is 9.
    if (deflateInit2(&z, o_.level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {ZipFault::Compression, 0, f.path};
    std::vector<unsigned char> inBuf(kChunk), outBuf(kChunk * 2);
    uLong crc = crc32(0, nullptr, 0);
    ZipResult r;
    for (bool last = false; !last && r.ok();) {
      // The read offset is usize, the number of bytes read so far (it starts at 0), so the file is
      // read in order without a seek pointer.
      IoResult got = readAt(in, static_cast<int64_t>(e_.usize), inBuf.data(), kChunk);
      if (!got.ok()) {
        r = {ZipFault::ReadFailed, got.error, f.path};
        break;
      }
      // A zero-byte read marks the end, and that pass sends Z_FINISH with no input. An empty file
      // therefore takes one pass and a 100 000-byte file takes three.
      last = got.bytes == 0;
      crc = crc32(crc, inBuf.data(), static_cast<uInt>(got.bytes));
      e_.usize += static_cast<uint64_t>(got.bytes);
      z.next_in = inBuf.data();
      z.avail_in = static_cast<uInt>(got.bytes);
      // Repeats while deflate fills the whole output buffer, because more compressed output may
      // still be pending.
      do {
        z.next_out = outBuf.data();
        z.avail_out = static_cast<uInt>(outBuf.size());
        if (deflate(&z, last ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR) r = {ZipFault::Compression, 0, f.path};
        emit(outBuf.data(), outBuf.size() - z.avail_out);
      } while (z.avail_out == 0 && r.ok());
      // These checks run after every chunk, so an oversized file, a write error or a cancel from
      // the progress callback stops reading early.
      if (e_.usize > kZipLimit || e_.csize > kZipLimit) r = {ZipFault::TooLarge, 0, f.path};
      else if (out_.error()) r = {ZipFault::WriteFailed, out_.error(), f.path};
      else if (o_.progress && !o_.progress(index_, static_cast<int64_t>(e_.usize), expected))
        r = {ZipFault::Cancelled, 0, f.path};
    }
    // The stream is ended on every path. The crc is stored even after a failure, but the caller
    // then drops the entry.
    deflateEnd(&z);
    e_.crc = static_cast<uint32_t>(crc);
    return r;
  }
};

// End of central directory record: both disk numbers are 0, and the entry count is written twice
// (this disk and total). Counts fit in 16 bits because writeAll stops past 0xFFFF files. The
// comment length is 0.
std::string endRecords(const std::vector<CentralEntry>& entries, uint64_t cdStart, uint64_t cdSize) {
  std::string b;
  put32(b, 0x06054b50);
  put16(b, 0);
  put16(b, 0);
  put16(b, static_cast<uint32_t>(entries.size()));
  put16(b, static_cast<uint32_t>(entries.size()));
  put32(b, static_cast<uint32_t>(cdSize));
  put32(b, static_cast<uint32_t>(cdStart));
  put16(b, 0);
  return b;
}

ZipResult writeAll(Out& out, const std::vector<ZipFile>& files, const ZipOptions& o) {
  std::vector<CentralEntry> entries;
  // The 16-bit entry count limits the archive to 0xFFFF files.
  if (files.size() > 0xFFFF) return {ZipFault::TooLarge, 0, ""};
  for (size_t i = 0; i < files.size(); ++i) {
    const ZipFile& f = files[i];
    FileInfo before = statPath(f.path);
    // A missing path or a folder is reported as ReadFailed with kNotFound.
    if (!before.exists || before.isDir) return {ZipFault::ReadFailed, kNotFound, f.path};
    if (static_cast<uint64_t>(before.size) > kZipLimit) return {ZipFault::TooLarge, 0, f.path};
    CentralEntry e;
    e.name = utf8Name(f.name);
    e.flags = kFlagDescriptor | kFlagUtf8 | (o.password.empty() ? 0 : kFlagEncrypted);
    dosTime(before.mtimeMillis, e.time, e.date);
    // The offset is taken before the local header is added, because it must point at that header.
    e.offset = out.position();
    if (e.offset > kZipLimit) return {ZipFault::TooLarge, 0, f.path};
    out.add(localHeader(e));
    ZipResult r = EntryWriter(out, e, o, i).write(f, before);
    if (!r.ok()) return r;
    entries.push_back(std::move(e));
  }
  uint64_t cdStart = out.position();
  for (const CentralEntry& e : entries) out.add(centralRecord(e));
  uint64_t cdSize = out.position() - cdStart;
  // This is checked after the central directory because the end record stores its start and size
  // in 32 bits.
  if (out.position() > kZipLimit) return {ZipFault::TooLarge, 0, ""};
  out.add(endRecords(entries, cdStart, cdSize));
  if (!out.flush()) return {ZipFault::WriteFailed, out.error(), ""};
  return {};
}

}  // namespace

ZipResult writeZip(const std::string& archive, const std::vector<ZipFile>& files, const ZipOptions& options) {
  // The archive is built in a side file, synced, and then renamed over the target. A failure
  // therefore leaves any existing archive untouched, and the side file is removed unless it was
  // renamed.
  std::string temp = archive + ".~zp";
  OpenResult h = openFile(temp, Access::ReadWrite, Share::Exclusive, Disposition::CreateAlways);
  if (!h.ok()) return {ZipFault::WriteFailed, h.error, archive};
  Out out(h.handle);
  ZipResult r = writeAll(out, files, options);
  if (r.ok()) {
    int rc = syncFile(h.handle);
    if (rc) r = {ZipFault::WriteFailed, rc, archive};
  }
  closeFile(h.handle);
  bool renamed = false;
  if (r.ok()) {
    int rc = renameDurably(temp, archive, &renamed);
    if (rc) r = {ZipFault::WriteFailed, rc, archive};
  }
  if (!renamed) removeFile(temp);
  // Write failures from writeAll carry an empty file name, so this fills in the archive's name.
  if (r.fault == ZipFault::WriteFailed && r.file.empty()) r.file = archive;
  return r;
}

namespace {

// The central directory of an archive held in memory; empty when there is
// none (not an archive, or cut short).
std::vector<ZipEntryInfo> centralDirectory(std::string_view data) {
  std::vector<ZipEntryInfo> out;
  // 22 bytes is the size of an end record with no comment.
  if (data.size() < 22) return out;
  auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size();
  size_t end = n - 22;
  // The end record sits in the last 22 bytes plus a comment of up to 65,535 bytes, so the backward
  // scan goes no further than that.
  size_t stop = end > 65557 ? end - 65557 : 0;  // the comment is at most 65,535 bytes
  while (end > stop && get32(p + end) != 0x06054b50) --end;
  // Checked again because the loop also stops at `stop` without a match.
  if (get32(p + end) != 0x06054b50) return out;
  // The total entry count is read from offset 10 and the directory's offset from offset 16.
  uint64_t count = get16(p + end + 10), cd = get32(p + end + 16);
  // Each central record takes at least 46 bytes. The loop stops at the first record that runs past
  // the data or has the wrong signature, so a cut-short directory yields the entries before that
  // point.
  for (uint64_t i = 0; i < count && cd + 46 <= n && get32(p + cd) == 0x02014b50; ++i) {
    ZipEntryInfo e;
    uint32_t nameLen = get16(p + cd + 28), extra = get16(p + cd + 30), comment = get16(p + cd + 32);
    if (cd + 46 + nameLen > n) break;
    e.encrypted = get16(p + cd + 8) & kFlagEncrypted;
    e.method = static_cast<int>(get16(p + cd + 10));
    e.crc = get32(p + cd + 16);
    e.compressedSize = get32(p + cd + 20);
    e.size = get32(p + cd + 24);
    e.localOffset = get32(p + cd + 42);
    std::string raw(data.data() + cd + 46, nameLen);
    // Names are converted from UTF-8 to code page 850 whatever flag bit 11 says, and kept raw if
    // the conversion fails.
    if (!convertCodePage(raw, kCpUtf8, kCp850, e.name)) e.name = raw;
    out.push_back(std::move(e));
    // The next record follows this one's name, extra field and comment.
    cd += 46 + nameLen + extra + comment;
  }
  return out;
}

}  // namespace

std::vector<ZipEntryInfo> listZip(const std::string& archive, int* error) {
  int err = 0;
  auto data = readWholeFile(archive, &err);
  // *error is the read error, or 0. A file that is not an archive gives an empty list with error
  // 0.
  if (error) *error = data ? 0 : err;
  if (!data) return {};
  return centralDirectory(*data);
}

namespace {

// The name's last part; "" for a folder entry or a name that is only dots.
std::string safeName(const std::string& name) {
  // Folder parts, with either separator, are dropped so each file lands directly in the target
  // folder: "a/b/c.txt" gives "c.txt", and "x/.." gives "".
  size_t cut = name.find_last_of("/\\");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (base.find_first_not_of('.') == std::string::npos) return "";
  return base;
}

bool inflateRaw(const unsigned char* data, size_t n, uint64_t size, std::string& out) {
  out.resize(size);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = reinterpret_cast<unsigned char*>(out.data());
  z.avail_out = static_cast<uInt>(size);
  int rc = inflate(&z, Z_FINISH);
  // The entry counts only if the stream ends and fills exactly the claimed size. For an empty
  // entry, inflate can report Z_BUF_ERROR having produced nothing, so that case is also accepted
  // when size is 0.
  bool ok = (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && size == 0)) && z.total_out == size;
  inflateEnd(&z);
  return ok;
}

// One entry's bytes, decrypted and inflated; false when damaged or the
// password is wrong.
bool entryData(const std::string& zip, const ZipEntryInfo& e, const std::string& password, std::string& out) {
  auto* p = reinterpret_cast<const unsigned char*>(zip.data());
  uint64_t at = e.localOffset;
  if (at + 30 > zip.size() || get32(p + at) != 0x04034b50) return false;
  // Data starts after the 30 fixed bytes plus the local header's own name and extra lengths, which
  // may differ from the central record's.
  uint64_t start = at + 30 + get16(p + at + 26) + get16(p + at + 28);
  if (start + e.compressedSize > zip.size()) return false;
  std::string data = zip.substr(start, e.compressedSize);
  if (e.encrypted) {
    if (password.empty() || data.size() < 12) return false;
    Cipher c(password);
    for (char& ch : data) ch = static_cast<char>(c.decrypt(static_cast<unsigned char>(ch)));
    uint16_t flags = get16(p + at + 6);
    auto check = static_cast<unsigned char>(data[11]);
    // With a descriptor the check byte is the high byte of the local header's DOS time (offset
    // 10); without one it is the high byte of the CRC. A wrong password that still matches this
    // one byte is caught by the CRC comparison at the end.
    if (check != ((flags & kFlagDescriptor) ? (get16(p + at + 10) >> 8) : (e.crc >> 24))) return false;
    data.erase(0, 12);
  }
  // Only stored (0) and deflate (8) entries are accepted.
  if (e.method == 0) out = data;
  else if (e.method != 8 || !inflateRaw(reinterpret_cast<const unsigned char*>(data.data()), data.size(), e.size, out))
    return false;
  return crc32(0, reinterpret_cast<const unsigned char*>(out.data()), static_cast<uInt>(out.size())) == e.crc;
}

}  // namespace

int extractZip(const std::string& archive, const std::string& folder, std::vector<std::string>& written,
               const std::string& password) {
  int err = 0;
  auto zip = readWholeFile(archive, &err);
  if (!zip) return err ? err : kNotFound;
  // The archive is read a second time here through listZip. Files written before a failure stay on
  // disk and remain listed in `written`.
  std::vector<ZipEntryInfo> entries = listZip(archive);
  // kInvalidParameter is returned only when no end-record signature occurs anywhere in the file,
  // so an archive with no entries returns kOk.
  if (entries.empty() && zip->size() >= 22 && zip->find("PK\x05\x06") == std::string::npos) return kInvalidParameter;
  for (const ZipEntryInfo& e : entries) {
    std::string name = safeName(e.name);
    if (name.empty()) continue;
    std::string data;
    if (!entryData(*zip, e, password, data)) return kInvalidParameter;
    // Entries whose names share the same last part map to the same target, and the later entry is
    // written last.
    std::string target = folder + std::string(1, separator()) + name;
    int rc = writeWholeFile(target, data);
    if (rc) return rc;
    written.push_back(target);
  }
  return kOk;
}

// Inflates into `out` in pieces, so a size claimed by a damaged header
// costs nothing before the data proves it; false past maxSize or when the
// stream is damaged.
bool inflateBounded(const unsigned char* data, size_t n, uint64_t maxSize, std::string& out, bool& tooLarge) {
  out.clear();
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(data);
  // zlib takes 32-bit input lengths, so larger input is clamped.
  z.avail_in = static_cast<uInt>(std::min<size_t>(n, UINT32_MAX));
  unsigned char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof buf - z.avail_out;
    // The check comes before the append, so `out` never grows past maxSize.
    if (out.size() + got > maxSize) {
      tooLarge = true;
      break;
    }
    out.append(reinterpret_cast<char*>(buf), got);
    // Z_BUF_ERROR after producing output only means the buffer was full, so inflation goes on.
    // Without output no progress is possible, and the loop ends with a failure.
    if (rc == Z_BUF_ERROR && got) rc = Z_OK;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

ZipMemberFault zipMember(std::string_view archive, std::string_view name, std::string& out, uint64_t maxSize) {
  out.clear();
  std::vector<ZipEntryInfo> entries = centralDirectory(archive);
  // An empty directory, whether the data is not a ZIP archive or holds no entries, counts as
  // NotZip.
  if (entries.empty()) return ZipMemberFault::NotZip;
  for (const ZipEntryInfo& e : entries) {
    // Names are compared after conversion to code page 850, and the first match wins.
    if (e.name != name) continue;
    if (e.encrypted) return ZipMemberFault::Encrypted;
    auto* p = reinterpret_cast<const unsigned char*>(archive.data());
    uint64_t at = e.localOffset;
    if (at + 30 > archive.size() || get32(p + at) != 0x04034b50) return ZipMemberFault::Damaged;
    uint64_t start = at + 30 + get16(p + at + 26) + get16(p + at + 28);
    if (start + e.compressedSize > archive.size()) return ZipMemberFault::Damaged;
    // The size the directory claims is checked first. inflateBounded then enforces the same bound
    // against the data itself.
    if (e.size > maxSize) return ZipMemberFault::TooLarge;
    if (e.method == 0) {
      out.assign(archive.data() + start, e.compressedSize);
    } else if (e.method == 8) {
      bool tooLarge = false;
      if (!inflateBounded(p + start, e.compressedSize, maxSize, out, tooLarge))
        return tooLarge ? ZipMemberFault::TooLarge : ZipMemberFault::Damaged;
    } else {
      return ZipMemberFault::Damaged;
    }
    uLong crc = crc32(0, nullptr, 0);
    // The CRC is taken in 1 GiB pieces because crc32 takes 32-bit lengths.
    for (size_t i = 0; i < out.size(); i += 1u << 30)
      crc = crc32(crc, reinterpret_cast<const unsigned char*>(out.data()) + i,
                  static_cast<uInt>(std::min<size_t>(out.size() - i, 1u << 30)));
    if (crc != e.crc) return ZipMemberFault::Damaged;
    return ZipMemberFault::None;
  }
  return ZipMemberFault::Missing;
}

}  // namespace kor::plat
