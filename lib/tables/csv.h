// The delimited-text reader under the import: lines out of a stream of
// bytes, values out of a line, the code page a file is written in.
//
// Lines. CR LF ends a line in any file; a lone LF or a lone CR ends one
// when it is the first line end of the file (an LF file, a CR file), and is
// otherwise read as a blank (a line break within a spreadsheet cell of a
// CR LF file). A NUL byte or a line longer than the limit stops the
// reader with an error that names the line.
//
// Values. The line is trimmed and read between separators; a value that
// opens with a double quote right after a separator (or at the start) runs
// to the next double quote followed by a separator (or the end): inside it
// a separator is turned into a blank, "" stands for one double quote, and
// the enclosing quotes go. A value enclosed in apostrophes (or in double
// quotes left over) loses them too. A quote that opens and never closes is
// reported, so the caller can join the next line to it.
//
// Nothing here touches the OS: the bytes come from a reading function, so
// the fuzz target and the tests feed the reader from memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kor::tables::csv {

enum class LineEnd { Unknown, CrLf, Lf, Cr };

enum class Fault { None, ReadFailed, NulByte, LineTooLong, UnclosedQuote };

// Reads lines from a byte source. `read` fills up to n bytes and returns how
// many it gave (0 at the end, < 0 on a failure).
class LineReader {
 public:
  using ReadFn = std::function<int64_t(char* buf, int64_t n)>;
  LineReader(ReadFn read, size_t maxLine);

  // The next line into `line` (without its end); false at the end of the
  // input or on a fault.
  bool next(std::string& line);
  Fault fault() const { return fault_; }
  // The number of the last line read (from 1); on a fault, the line at fault.
  uint64_t lineNo() const { return lineNo_; }
  // Bytes taken from the source so far.
  uint64_t consumed() const { return consumed_; }
  LineEnd lineEnd() const { return end_; }

 private:
  bool fill();
  int peek();
  ReadFn read_;
  size_t maxLine_;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
  LineEnd end_ = LineEnd::Unknown;
  Fault fault_ = Fault::None;
  uint64_t lineNo_ = 0;
  uint64_t consumed_ = 0;
};

// Splits a line into its values (see above). Returns false when a quoted
// value does not close; `values` then holds what came before it.
bool splitValues(std::string_view line, char sep, std::vector<std::string>& values);

// Whether a line holds nothing but blanks and separators.
bool onlySeparators(std::string_view line, char sep);

// Follows the code page of a text seen piece by piece (whole lines), by the
// rules of the character-set recognition: UTF-8 when every piece is valid
// UTF-8, else code page 850 when a byte lies in 129..168, else
// Windows-1252.
class CharsetProbe {
 public:
  void see(std::string_view piece);
  bool utf8() const { return utf8_; }
  bool oem() const { return !utf8_ && oem_; }

 private:
  bool utf8_ = true;
  bool oem_ = false;
};

// The number of characters of a UTF-8 text (bytes that do not continue a
// sequence).
size_t utf8Length(std::string_view s);

}  // namespace kor::tables::csv
