// ZIP archives: one writer for both systems, on zlib (deflate) with the
// traditional PKWARE password encryption that every unzip tool opens.
//
// The archive is written to a temporary name beside it and renamed over the
// final name only when it is complete, so a failure (a full disk, a file
// that vanished, a file another program changed meanwhile) never leaves a
// half archive under the name. Files are read and written through ops(),
// so tests can make any of those calls fail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kor::plat {

struct ZipFile {
  std::string path;  // the file to read
  std::string name;  // the entry's name inside the archive (code page 850)
};

struct ZipOptions {
  std::string password;  // "" stores the entries without encryption
  int level = 9;         // deflate level
  // Called as the bytes of each entry go in: its index, bytes read so far,
  // its size. Returns false to cancel.
  std::function<bool(size_t index, int64_t done, int64_t total)> progress;
};

// Why an archive was not made.
enum class ZipFault {
  None,
  ReadFailed,    // a file could not be opened or read (osCode says why)
  Changed,       // a file changed size or time while it was read
  TooLarge,      // past 4 GB: an entry, or the archive itself (no ZIP64)
  WriteFailed,   // the archive could not be written (osCode says why)
  Cancelled,     // the progress callback said stop
  Compression,   // zlib refused
};

struct ZipResult {
  ZipFault fault = ZipFault::None;
  int osCode = 0;
  std::string file;  // the file it concerns
  bool ok() const { return fault == ZipFault::None; }
};

// Writes `archive` holding `files` (replacing an existing archive only on
// success). Entry names are stored in UTF-8 (the language-encoding flag).
ZipResult writeZip(const std::string& archive, const std::vector<ZipFile>& files, const ZipOptions& options = {});

// The entries of a ZIP archive, read back from its central directory (for
// the archive's own checks and tests): names in code page 850.
struct ZipEntryInfo {
  std::string name;
  uint32_t crc = 0;
  uint64_t compressedSize = 0, size = 0;
  bool encrypted = false;
  int method = 0;
  uint64_t localOffset = 0;  // of its local header
};
std::vector<ZipEntryInfo> listZip(const std::string& archive, int* error = nullptr);

// Extracts every file entry of an archive (stored or deflated, encrypted
// with the traditional method when a password is given) into `folder`,
// each under its own name without any folder part (so no entry can land
// outside the folder); an existing file of that name is replaced. The full
// names written go to `written`. An OsCode: kOk, kNotFound for a missing
// archive, kInvalidParameter for a damaged one or a wrong password (the
// entries before it stay written).
int extractZip(const std::string& archive, const std::string& folder, std::vector<std::string>& written,
               const std::string& password = "");

// One member of an archive held in memory (an office document read whole):
// stored or deflated, not encrypted, at most maxSize bytes once inflated,
// its checksum verified.
enum class ZipMemberFault { None, NotZip, Missing, Encrypted, Damaged, TooLarge };
ZipMemberFault zipMember(std::string_view archive, std::string_view name, std::string& out, uint64_t maxSize);

}  // namespace kor::plat
