// The memo editor's text: hard lines (paragraphs) each wrapped into display
// lines of a given width, edited in place.
//
// Each hard line keeps its own line end as it came ("\r\n", "\n", or the
// soft return "\x8D\n"; none for the last), so a text read and written
// back unedited is the same bytes. Lines made by splitting take the text's
// first line end ("\r\n" when it has none). Any other byte, NUL included,
// is text.
//
// Wrapping: a display line holds at most `width` bytes; it breaks after
// the last blank that lets it fit, or, in a word longer than the width,
// at the width. An edit re-wraps only from the display line before it,
// and stops as soon as a break falls where an old one (shifted by the
// edit) did, so typing in a text of megabytes, or in a line of 64 KB,
// costs about one display line of work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kor::con {

// A place in the text: hard line (0-based) and byte offset in it.
struct MemoPos {
  size_t line = 0;
  size_t off = 0;
  bool operator==(const MemoPos& o) const { return line == o.line && off == o.off; }
};

// A display line: hard line and display line within it (0-based).
struct MemoRow {
  size_t line = 0;
  size_t sub = 0;
  bool operator==(const MemoRow& o) const { return line == o.line && sub == o.sub; }
};

class MemoText {
 public:
  MemoText(std::string_view text, int width);

  std::string text() const;
  size_t lineCount() const { return lines_.size(); }
  const std::string& line(size_t n) const { return lines_[n].text; }
  int width() const { return width_; }
  void setWidth(int width);

  // --- editing (positions must be valid) ------------------------------------
  void insert(MemoPos at, std::string_view bytes);
  void erase(MemoPos at, size_t n);
  // Splits a hard line at a position: the rest becomes the next line.
  void split(MemoPos at);
  // Joins hard line n with the next one.
  void join(size_t n);
  // Removes hard line n (the last one left is emptied instead).
  void removeLine(size_t n);

  // --- display lines ----------------------------------------------------------
  size_t subCount(size_t line) const { return lines_[line].starts.size(); }
  // The bytes of a display line [begin, end) within its hard line.
  size_t subBegin(MemoRow r) const { return lines_[r.line].starts[r.sub]; }
  size_t subEnd(MemoRow r) const;
  // The display line holding a position.
  MemoRow rowOf(MemoPos p) const;
  // The neighbouring display line; false at the text's ends.
  bool nextRow(MemoRow& r) const;
  bool prevRow(MemoRow& r) const;
  MemoRow lastRow() const { return {lines_.size() - 1, lines_.back().starts.size() - 1}; }

 private:
  struct Line {
    std::string text;
    std::string end;              // the line end after it ("" for the last)
    std::vector<uint32_t> starts;  // offsets where its display lines begin; starts[0] = 0
  };
  void wrapAll(Line& l) const;
  // Re-wraps after an edit at `off` that grew the line by `delta` bytes
  // (shrank when negative).
  void rewrap(Line& l, size_t off, long delta) const;
  size_t nextBreak(const std::string& s, size_t start) const;

  std::vector<Line> lines_;
  std::string newLineEnd_ = "\r\n";
  int width_;
};

}  // namespace kor::con
