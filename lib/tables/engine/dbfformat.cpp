// The DBF file layout: header, field descriptors and field text forms.
#include "tables/engine/dbfformat.h"

#include "values/cp850.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kor::tables::dbf {

namespace {

// Bytes are combined low byte first, so the result does not depend on host byte order.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before shifting, so the top byte cannot overflow a signed int.
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Inverse of u32: 0x01020304 is written as the bytes 04 03 02 01.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A default Parsed{} stands for success; this helper pairs a fault with its message text.
Parsed fail(Fault f, std::string_view detail) { return Parsed{f, std::string(detail)}; }

// Only these first bytes are accepted; any other makes parseHeader report NotDbf.
bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x03: case 0x83: case 0x8B: case 0xF5: case 0x30: case 0x31: case 0x32: return true;
    default: return false;
  }
}

// Type letters other writers use that we can at least read.
bool knownType(char t) { return std::strchr("CNFDLMIBOYT@+GPWVQ0", t) != nullptr && t != '\0'; }

// Fixed lengths of the types that have one.
bool lengthFits(char type, unsigned len, unsigned dec) {
  // parseHeader has already merged both length bytes of a C field and set its dec to 0, so C falls
  // to the default case, which only needs a non-zero length.
  switch (type) {
    case 'D': return len == 8 || len == 4;  // 4: a binary date of the later layout
    case 'L': return len == 1;
    case 'M': case 'G': case 'P': case 'W': return len == 10 || len == 4;
    case 'I': case '+': return len == 4;
    case 'Y': case 'T': case 'O': case '@': return len == 8;
    case 'B': return len == 8 || len == 10;
    case 'N': case 'F': return len >= 1 && len <= 255 && dec <= len;
    default: return len >= 1;
  }
}

}  // namespace

// The final return covers a value outside the enum.
uint8_t versionFor(MemoKind k) {
  switch (k) {
    case MemoKind::None: return 0x03;
    case MemoKind::Dbt: return 0x83;
    case MemoKind::Dbt4: return 0x8B;
    case MemoKind::Fpt: return 0xF5;
  }
  return 0x03;
}

// An explicit memo version byte decides on its own. Otherwise a memo file is assumed only when
// some field uses one. A B field counts only at length 10, since decode reads the eight-byte form
// as a number.
MemoKind memoKindOf(uint8_t version, const std::vector<FieldDesc>& fields) {
  bool hasMemo = false;
  for (auto& f : fields)
    if (f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' || (f.type == 'B' && f.len == 10))
      hasMemo = true;
  switch (version) {
    case 0x83: return MemoKind::Dbt;
    case 0x8B: return MemoKind::Dbt4;
    case 0xF5: case 0x30: case 0x31: case 0x32: return hasMemo ? MemoKind::Fpt : MemoKind::None;
    default: return hasMemo ? MemoKind::Fpt : MemoKind::None;  // memo fields without a memo mark: see dbf.cpp
  }
}

// Fills h from the first n bytes of p, which may run past the header into records. On a fault h
// keeps whatever was parsed so far. On success every field has its offset and memoKind is set.
Parsed parseHeader(const uint8_t* p, size_t n, Header& h) {
  if (n < 32) return fail(Fault::Truncated, "arquivo menor que um cabeçalho de tabela"_cp);
  // Reset so a Header reused across calls keeps no fields from an earlier parse.
  h = Header{};
  h.version = p[0];
  if (!knownVersion(h.version)) return fail(Fault::NotDbf, std::string("byte de versão desconhecido "_cp) + std::to_string(p[0]));
  h.year = p[1];
  h.month = p[2];
  h.day = p[3];
  h.recCount = u32(p + 4);
  h.headerLen = u16(p + 8);
  h.recordLen = u16(p + 10);
  h.transaction = p[14];
  h.encrypted = p[15];
  std::memcpy(h.multiUser.data(), p + 16, 12);
  h.tableFlags = p[28];
  h.codePage = p[29];
  h.laterLayout = h.version >= 0x30 && h.version <= 0x32;

  // 33 is the smallest possible header: 32 fixed bytes plus the one-byte terminator. A record
  // needs byte 0, which comes before the first field's offset of 1, plus at least one field byte.
  if (h.headerLen < 33) return fail(Fault::BadHeaderLength, std::string("tamanho do cabeçalho "_cp) + std::to_string(h.headerLen));
  if (h.recordLen < 2) return fail(Fault::BadRecordLength, "tamanho do registro " + std::to_string(h.recordLen));
  // Descriptors run from 32 to the terminator, which must lie inside the
  // header length. The scan may look past the header length (into what the
  // caller read) to tell a header length that is too short for its fields
  // from a missing terminator.
  size_t pos = 32;
  // Holds one entry per C field, in field order, so the fallback below can walk it with a running
  // count of C fields.
  std::vector<uint8_t> hiBytes;  // decimals bytes of C fields, for the fallback below
  // A malformed descriptor that reaches the header's last byte is reported as a missing terminator
  // instead. With pos 32 and headerLen 65, the test 64 >= 65 fails and BadField is reported. With
  // headerLen 64 it becomes NoTerminator.
  auto damaged = [&](Fault f, std::string_view why) {
    // A descriptor that does not fit before the header's last byte stands
    // where the terminator belongs.
    if (pos + 32 >= h.headerLen) return fail(Fault::NoTerminator, "descritores de campo sem terminador");
    return fail(f, why);
  };
  for (;;) {
    // When the read bytes run out before a terminator, the result is Truncated if the file is
    // shorter than its declared header, and NoTerminator otherwise.
    if (pos >= n) {
      if (n < h.headerLen) return fail(Fault::Truncated, "o arquivo termina dentro do cabeçalho"_cp);
      return fail(Fault::NoTerminator, "descritores de campo sem terminador");
    }
    if (p[pos] == kTerminator) break;
    if (pos + 32 > n) {
      if (n < h.headerLen) return fail(Fault::Truncated, "o arquivo termina dentro do cabeçalho"_cp);
      return fail(Fault::NoTerminator, "descritores de campo sem terminador");
    }
    // 2046 matches the field limit createTable enforces, so a descriptor area with no terminator
    // stops here.
    if (h.fields.size() >= 2046) return fail(Fault::NoTerminator, "descritores de campo sem terminador");
    const uint8_t* d = p + pos;
    FieldDesc f;
    size_t nl = 0;
    while (nl < 11 && d[nl] != 0) ++nl;
    std::string which = "campo " + std::to_string(h.fields.size() + 1);
    if (nl == 0) return damaged(Fault::BadField, which + " sem nome");
    for (size_t i = 0; i < nl; ++i) {
      unsigned char c = d[i];
      if (c <= 0x20 || c == 0x7F) return damaged(Fault::BadField, which + std::string(" com nome inválido"_cp));
      // Only ASCII lowercase letters are folded to uppercase; other bytes above 0x20 are kept as
      // they are.
      f.name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    f.type = static_cast<char>(d[11] >= 'a' && d[11] <= 'z' ? d[11] - 32 : d[11]);
    if (!knownType(f.type)) return damaged(Fault::BadField, "campo " + f.name + " de tipo desconhecido");
    unsigned len = d[16];
    unsigned dec = d[17];
    // A C field uses the decimals byte as the high byte of its length: len 44 with dec 1 gives 44
    // + 256 = 300. The raw byte is saved so the fallback can undo this.
    if (f.type == 'C') {
      len += 256u * dec;
      hiBytes.push_back(d[17]);
      dec = 0;
    }
    if (len == 0) return damaged(Fault::BadField, "campo " + f.name + " de tamanho 0");
    if (!lengthFits(f.type, len, dec)) return damaged(Fault::BadField, "campo " + f.name + std::string(" de tamanho impossível"_cp));
    f.len = static_cast<uint16_t>(len);
    f.dec = static_cast<uint8_t>(dec);
    h.fields.push_back(std::move(f));
    pos += 32;
  }
  if (h.fields.empty()) return fail(Fault::BadField, "tabela sem campos");
  // The terminator must lie inside the header. With two fields it sits at pos 96, so headerLen
  // must be at least 97.
  if (pos + 1 > h.headerLen)
    return fail(Fault::BadHeaderLength,
                std::string("tamanho do cabeçalho "_cp) + std::to_string(h.headerLen) + " menor que seus " + std::to_string(h.fields.size()) + " campos");

  // Gives each field its offset, starting at 1. Returns 1 plus the sum of the lengths, which is
  // the record length the fields imply.
  auto layout = [&h]() {
    uint32_t off = 1;
    for (auto& f : h.fields) {
      f.offset = off;
      off += f.len;
    }
    return off;
  };
  uint32_t total = layout();
  if (total != h.recordLen) {
    // Writers that do not know long text fields may leave garbage in the
    // decimals byte of a C field; the record length tells which reading is
    // meant.
    size_t ci = 0;
    bool anyHigh = false;
    for (auto& f : h.fields)
      if (f.type == 'C') {
        // Removes the high-byte part again, turning 300 back into 44, but only for C fields whose
        // decimals byte was non-zero.
        if (hiBytes[ci]) {
          f.len = static_cast<uint16_t>(f.len - 256u * hiBytes[ci]);
          anyHigh = true;
        }
        ++ci;
      }
    bool zeroLen = false;
    for (auto& f : h.fields) zeroLen |= f.len == 0;
    // The second reading is kept only if some C field changed, no length fell to 0 and the new sum
    // matches. On success layout() has already rewritten the offsets. On failure the message
    // reports the first sum.
    if (!anyHigh || zeroLen || layout() != h.recordLen)
      return fail(Fault::BadRecordLength, "tamanho do registro " + std::to_string(h.recordLen) + ", mas os campos somam " +
                                               std::to_string(total));
  }
  h.memoKind = memoKindOf(h.version, h.fields);
  return Parsed{};
}

// Only whole records after the header are counted; a partial last record is dropped. With
// headerLen 97, recordLen 10 and fileSize 125, the count is 28 / 10 = 2. The result is clamped to
// the uint32 maximum.
uint32_t recordsInFile(const Header& h, int64_t fileSize) {
  if (fileSize <= h.headerLen || h.recordLen == 0) return 0;
  int64_t n = (fileSize - h.headerLen) / h.recordLen;
  return n > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// A header count above what the file holds is a fault. A lower count passes.
Parsed checkFileSize(const Header& h, int64_t fileSize) {
  if (fileSize < h.headerLen) return fail(Fault::Truncated, "arquivo menor que seu cabeçalho"_cp);
  uint32_t present = recordsInFile(h, fileSize);
  if (h.recCount > present)
    return fail(Fault::CountBeyondEnd, std::string("o cabeçalho conta "_cp) + std::to_string(h.recCount) + " registros, o arquivo tem " +
                                           std::to_string(present));
  return Parsed{};
}

// Bytes this function does not set (12, 13, 30 and 31) stay zero from the memset.
void encodeFixed(const Header& h, uint8_t out[32]) {
  std::memset(out, 0, 32);
  out[0] = h.version;
  out[1] = h.year;
  out[2] = h.month;
  out[3] = h.day;
  put32(out + 4, h.recCount);
  put16(out + 8, h.headerLen);
  put16(out + 10, h.recordLen);
  out[14] = h.transaction;
  out[15] = h.encrypted;
  std::memcpy(out + 16, h.multiUser.data(), 12);
  out[28] = h.tableFlags;
  out[29] = h.codePage;
}

// Recomputes offsets, recordLen and headerLen from the fields: 32 fixed bytes, 32 per descriptor,
// and one terminator. Any values already in h are overwritten. Both lengths are cast to 16 bits,
// so the field count and lengths must already be within createTable's limits: 2046 fields give a
// headerLen of 65505.
std::string buildHeader(Header& h) {
  uint32_t off = 1;
  for (auto& f : h.fields) {
    f.offset = off;
    off += f.len;
  }
  h.recordLen = static_cast<uint16_t>(off);
  h.headerLen = static_cast<uint16_t>(32 + 32 * h.fields.size() + 1);
  // Zero-filled, so unused descriptor bytes and the padding after short names stay zero.
  std::string out(h.headerLen, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  encodeFixed(h, p);
  for (size_t i = 0; i < h.fields.size(); ++i) {
    const FieldDesc& f = h.fields[i];
    uint8_t* d = p + 32 + 32 * i;
    // Names longer than kFieldNameMax are cut.
    std::memcpy(d, f.name.data(), std::min(f.name.size(), kFieldNameMax));
    d[11] = static_cast<uint8_t>(f.type);
    // This is the inverse of parseHeader's C-length rule: 300 is written as 44 in byte 16 and 1 in
    // byte 17.
    if (f.type == 'C') {
      d[16] = static_cast<uint8_t>(f.len & 0xFF);
      d[17] = static_cast<uint8_t>(f.len >> 8);
    } else {
      d[16] = static_cast<uint8_t>(f.len);
      d[17] = f.dec;
    }
  }
  // headerLen - 1 equals 32 + 32 * count, the byte right after the last descriptor.
  p[h.headerLen - 1] = kTerminator;
  return out;
}

// --- values --------------------------------------------------------------------

bool writableType(char t) { return std::strchr("CNFDLMI", t) != nullptr && t != '\0'; }

// Reads a fixed-width numeric field. It skips leading blanks or zero bytes, then takes an optional
// sign, digits and at most one point, and stops at any other character. A blank field gives 0.
// Example: "-12.50" gives mant 1250 and frac 2, so the value is -12.5.
double parseNumber(const char* p, size_t n) {
  size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
  bool neg = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) {
    neg = p[i] == '-';
    ++i;
  }
  uint64_t mant = 0;
  int digits = 0, frac = 0;
  bool point = false;
  size_t start = i;
  for (; i < n; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      if (digits < 18) {
        mant = mant * 10 + static_cast<unsigned>(c - '0');
        // Leading zeros do not count toward the 18-digit limit, so "000123" uses 3 digits. Digits
        // after the point still raise frac even while mant is zero.
        if (mant) ++digits;
        if (point) ++frac;
      } else {
        // Too many digits for the fast path: let the library read it.
        char buf[300];
        // strtod reads from just after the sign, at most 299 bytes; the sign is applied
        // afterwards.
        size_t len = std::min<size_t>(n - start, sizeof buf - 1);
        std::memcpy(buf, p + start, len);
        buf[len] = '\0';
        double v = std::strtod(buf, nullptr);
        return neg ? -v : v;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  double v = static_cast<double>(mant);
  if (frac) v /= kPow10[frac];
  return neg ? -v : v;
}

namespace {

// The little-endian bit pattern is reinterpreted as a signed value.
int32_t i32(const char* p) { return static_cast<int32_t>(u32(reinterpret_cast<const uint8_t*>(p))); }
int64_t i64(const char* p) {
  uint64_t v = 0;
  // The eight little-endian bytes are assembled starting from the most significant one.
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return static_cast<int64_t>(v);
}
// The eight bytes are copied as the bit pattern of a double, not converted.
double f64(const char* p) {
  uint64_t v = static_cast<uint64_t>(i64(p));
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// Only spaces and zero bytes count as blank; an empty range is blank.
bool allBlank(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\0') return false;
  return true;
}

// Returns -1 for any non-digit, so a bad date part can be told apart from a zero.
int digitsAt(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

}  // namespace

// p must point at the field's f.len bytes within the record. Text-like and unknown types come back
// as raw text of exactly f.len bytes, including trailing blanks.
Value decode(const FieldDesc& f, const char* p) {
  switch (f.type) {
    case 'C':
    case 'V':
    case 'Q':
    case '0':
      return Value(std::string_view(p, f.len));
    case 'N':
    case 'F':
      return Value::number(parseNumber(p, f.len), f.dec, f.len);
    case 'D': {
      // A four-byte date is a binary day number. An eight-byte date is YYYYMMDD text, and blank or
      // non-digit text gives an empty date. Month and day are not range-checked here.
      if (f.len == 4) return Value::date(i32(p));
      if (allBlank(p, 8)) return Value::emptyDate();
      int y = digitsAt(p, 4), m = digitsAt(p + 4, 2), d = digitsAt(p + 6, 2);
      if (y < 0 || m < 0 || d < 0) return Value::emptyDate();
      return Value::ymd(y, m, d);
    }
    case 'L':
      // Only T, t, Y or y read as true; anything else, including a blank, is false.
      return Value::logical(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
    case 'I':
    case '+':
      return Value::number(i32(p), 0, 10);
    case 'Y':
      // Y holds a 64-bit integer scaled by 10000, so a stored 125000 reads as 12.5 with 4
      // decimals.
      return Value::number(static_cast<double>(i64(p)) / 10000.0, 4, 20);
    case 'B':
    case 'O':
      // Only the eight-byte forms are doubles; other lengths come back as raw text.
      if (f.len == 8) return Value::number(f64(p), f.dec, 20);
      return Value(std::string_view(p, f.len));
    case 'T': {
      // The field holds a day number followed by milliseconds. Day 0 means empty. A millisecond
      // count outside one day is replaced by 0.
      int32_t jd = i32(p), ms = i32(p + 4);
      if (jd == 0) return Value::emptyDate();
      return Value::date(DateTime{jd, ms >= 0 && ms < 86400000 ? ms : 0});
    }
    default:
      return Value(std::string_view(p, f.len));
  }
}

// A four-byte pointer is binary. Other lengths are read as decimal text with blanks and zero bytes
// skipped, so "       123" gives 123. Any other character ends the scan and returns the digits
// read so far, or 0 if there were none.
uint32_t memoPointer(const FieldDesc& f, const char* p) {
  if (f.len == 4) return static_cast<uint32_t>(i32(p));
  // Ten digits, right-aligned with blanks or leading zeros.
  uint64_t v = 0;
  bool any = false;
  for (size_t i = 0; i < f.len; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<unsigned>(c - '0');
      any = true;
      if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;  // absurd: the memo layer refuses it
    } else if (c != ' ' && c != '\0') {
      return any ? static_cast<uint32_t>(v) : 0;
    }
  }
  return static_cast<uint32_t>(v);
}

// Inverse of memoPointer. In a ten-byte field, block 123 becomes seven blanks followed by "123",
// and block 0 leaves the field all blanks.
void encodeMemoPointer(const FieldDesc& f, uint32_t block, char* p) {
  if (f.len == 4) {
    put32(reinterpret_cast<uint8_t*>(p), block);
    return;
  }
  std::memset(p, ' ', f.len);
  if (block == 0) return;
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, block);
  size_t n = static_cast<size_t>(r.ptr - buf);
  std::memcpy(p + f.len - n, buf, n);
}

// Fills the field with the empty form that decode expects. Binary types get zeros and text-like
// types get blanks. B, D and memo types depend on length: 10 or 8 bytes are blanked, other lengths
// zeroed. An eight-byte B is then re-zeroed because it holds a double.
void blank(const FieldDesc& f, char* p) {
  switch (f.type) {
    case 'I': case '+': case 'Y': case 'T': case 'O': case '@':
      std::memset(p, 0, f.len);
      return;
    case 'B': case 'D': case 'M': case 'G': case 'P': case 'W':
      std::memset(p, f.len == 10 || f.len == 8 ? ' ' : 0, f.len);
      if (f.type == 'B' && f.len == 8) std::memset(p, 0, 8);
      return;
    default:
      std::memset(p, ' ', f.len);
  }
}

PutResult encode(const FieldDesc& f, const Value& v, char* p) {
  switch (f.type) {
    case 'C': {
      if (!v.isText()) return PutResult::TypeMismatch;
      std::string_view s = v.str();
      // Longer text is cut to the field length; shorter text is padded with blanks.
      size_t n = std::min<size_t>(s.size(), f.len);
      std::memcpy(p, s.data(), n);
      std::memset(p + n, ' ', f.len - n);
      return PutResult::Ok;
    }
    case 'N':
    case 'F': {
      if (!v.isNumber()) return PutResult::TypeMismatch;
      double x = v.num();
      if (!std::isfinite(x)) return PutResult::TooWide;
      char buf[1024];
      // The formatted text is right-aligned behind leading blanks: five characters in an
      // eight-byte field get three blanks. Text wider than the field is refused rather than cut.
      size_t n = numberText(x, f.dec, buf);
      if (n > f.len) return PutResult::TooWide;
      std::memset(p, ' ', f.len - n);
      std::memcpy(p + f.len - n, buf, n);
      return PutResult::Ok;
    }
    case 'D': {
      if (!v.isDate()) return PutResult::TypeMismatch;
      // Only the eight-byte text form is written; four-byte binary dates are refused.
      if (f.len != 8) return PutResult::Unsupported;
      DateTime d = v.dateTime();
      if (d.empty()) {
        std::memset(p, ' ', 8);
        return PutResult::Ok;
      }
      int y, m, dd;
      ymdFromJulian(d.julian, y, m, dd);
      // The year must fit four digits. It is written zero-padded, followed by a two-digit month
      // and a two-digit day.
      if (y < 0 || y > 9999) return PutResult::TooWide;
      char buf[9];
      buf[0] = static_cast<char>('0' + y / 1000);
      buf[1] = static_cast<char>('0' + y / 100 % 10);
      buf[2] = static_cast<char>('0' + y / 10 % 10);
      buf[3] = static_cast<char>('0' + y % 10);
      buf[4] = static_cast<char>('0' + m / 10);
      buf[5] = static_cast<char>('0' + m % 10);
      buf[6] = static_cast<char>('0' + dd / 10);
      buf[7] = static_cast<char>('0' + dd % 10);
      std::memcpy(p, buf, 8);
      return PutResult::Ok;
    }
    case 'L':
      if (!v.isLogical()) return PutResult::TypeMismatch;
      p[0] = v.log() ? 'T' : 'F';
      return PutResult::Ok;
    case 'I': {
      if (!v.isNumber()) return PutResult::TypeMismatch;
      // Rounded to a whole number first, then range-checked before the cast, because casting an
      // out-of-range double to int32 is undefined.
      double x = roundHalfAway(v.num(), 0);
      if (!std::isfinite(x) || x < -2147483648.0 || x > 2147483647.0) return PutResult::TooWide;
      put32(reinterpret_cast<uint8_t*>(p), static_cast<uint32_t>(static_cast<int32_t>(x)));
      return PutResult::Ok;
    }
    default:
      return PutResult::Unsupported;
  }
}

}  // namespace kor::tables::dbf
