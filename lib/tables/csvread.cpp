// The delimited-text reader: lines, values and the code page of a file
// (see csv.h for the rules).
#include "tables/csv.h"

#include "values/charset.h"

namespace kor::tables::csv {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

LineReader::LineReader(ReadFn read, size_t maxLine) : read_(std::move(read)), maxLine_(maxLine), buf_(kChunk) {}

bool LineReader::fill() {
  if (eof_) return false;
  int64_t n = read_(buf_.data(), static_cast<int64_t>(buf_.size()));
  if (n < 0) {
    fault_ = Fault::ReadFailed;
    eof_ = true;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<size_t>(n);
  return true;
}

int LineReader::peek() {
  if (pos_ >= len_ && !fill()) return -1;
  return static_cast<unsigned char>(buf_[pos_]);
}

bool LineReader::next(std::string& line) {
  line.clear();
  if (fault_ != Fault::None) return false;
  if (peek() < 0) return false;
  ++lineNo_;
  for (;;) {
    // The run of ordinary bytes up to the next CR, LF or NUL goes in whole.
    size_t start = pos_;
    while (pos_ < len_) {
      char c = buf_[pos_];
      if (c == '\r' || c == '\n' || c == '\0') break;
      ++pos_;
    }
    line.append(buf_.data() + start, pos_ - start);
    consumed_ += pos_ - start;
    if (line.size() > maxLine_) {
      fault_ = Fault::LineTooLong;
      return false;
    }
    int c = peek();
    if (c < 0) return fault_ == Fault::None;  // the last line has no end
    if (c != '\r' && c != '\n' && c != 0) continue;  // the run went on past the buffer
    ++pos_;
    ++consumed_;
    if (c == 0) {
      fault_ = Fault::NulByte;
      return false;
    }
    if (c == '\r') {
      // CR LF ends a line in a file of any kind.
      if (peek() == '\n') {
        ++pos_;
        ++consumed_;
        if (end_ == LineEnd::Unknown) end_ = LineEnd::CrLf;
        return true;
      }
      if (end_ == LineEnd::Unknown || end_ == LineEnd::Cr) {
        end_ = LineEnd::Cr;
        return true;
      }
    } else {  // '\n'
      if (end_ == LineEnd::Unknown || end_ == LineEnd::Lf) {
        end_ = LineEnd::Lf;
        return true;
      }
    }
    // A line break of another kind than the file's: a blank.
    line.push_back(' ');
  }
}

bool splitValues(std::string_view line, char sep, std::vector<std::string>& values) {
  values.clear();
  size_t b = 0, e = line.size();
  while (b < e && line[b] == ' ') ++b;
  while (e > b && line[e - 1] == ' ') --e;
  std::string_view s = line.substr(b, e - b);
  std::string cur;
  size_t i = 0;
  bool atStart = true;  // right after a separator (or at the start)
  while (i <= s.size()) {
    if (i == s.size()) {
      values.push_back(std::move(cur));
      break;
    }
    char c = s[i];
    if (atStart && c == '"') {
      // A quoted stretch: find its closing quote, one followed by a
      // separator or by the end, "" counting as one quote.
      std::string content;
      size_t j = i + 1;
      bool closed = false;
      while (j < s.size()) {
        if (s[j] == '"') {
          if (j + 1 < s.size() && s[j + 1] == '"') {
            content.push_back('"');
            j += 2;
            continue;
          }
          if (j + 1 == s.size() || s[j + 1] == sep) {
            closed = true;
            break;
          }
          content.push_back('"');
          ++j;
          continue;
        }
        content.push_back(s[j] == sep ? ' ' : s[j]);
        ++j;
      }
      if (!closed) return false;
      cur += content;
      i = j + 1;  // on the separator or the end
      atStart = false;
      continue;
    }
    if (c == sep) {
      values.push_back(std::move(cur));
      cur.clear();
      atStart = true;
      ++i;
      continue;
    }
    cur.push_back(c);
    atStart = false;
    ++i;
  }
  for (std::string& v : values) {
    // Enclosing apostrophes (or quotes the rules above left) go.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && (v.back() == '"' || v.back() == '\''))
      v = v.substr(1, v.size() - 2);
    while (!v.empty() && v.back() == ' ') v.pop_back();
  }
  return true;
}

bool onlySeparators(std::string_view line, char sep) {
  for (char c : line)
    if (c != ' ' && c != sep) return false;
  return true;
}

void CharsetProbe::see(std::string_view piece) {
  if (utf8_ && !values::isUtf8(piece)) utf8_ = false;
  if (!oem_)
    for (unsigned char c : piece)
      if (c >= 129 && c <= 168) {
        oem_ = true;
        break;
      }
}

size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace kor::tables::csv
