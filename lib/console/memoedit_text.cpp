// The memo editor's text model (memoedit_text.h): hard lines with their
// own line ends, wrapped incrementally into display lines.
#include "console/memoedit_text.h"

#include <algorithm>

namespace kor::con {

// Splits at each '\n'; a '\r' or '\x8D' just before it joins the line end. "ab\r\ncd\n" gives "ab"
// ending "\r\n", "cd" ending "\n" and a last empty line with no end, so text() rebuilds the same
// bytes.
MemoText::MemoText(std::string_view text, int width) : width_(std::max(1, width)) {
  size_t start = 0;
  bool first = true;
  for (;;) {
    size_t nl = text.find('\n', start);
    Line l;
    if (nl == std::string_view::npos) {
      l.text = std::string(text.substr(start));
    } else {
      size_t endLen = 1;
      if (nl > start && (text[nl - 1] == '\r' || text[nl - 1] == '\x8D')) endLen = 2;
      l.text = std::string(text.substr(start, nl + 1 - endLen - start));
      l.end = std::string(text.substr(nl + 1 - endLen, endLen));
      // Soft returns are passed over, so lines made by split take the first hard line end.
      if (first && l.end != "\x8D\n") {
        newLineEnd_ = l.end;
        first = false;
      }
    }
    wrapAll(l);
    lines_.push_back(std::move(l));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

std::string MemoText::text() const {
  size_t n = 0;
  // Sizes the whole text first so the appends never reallocate.
  for (const Line& l : lines_) n += l.text.size() + l.end.size();
  std::string out;
  out.reserve(n);
  for (const Line& l : lines_) out.append(l.text).append(l.end);
  return out;
}

void MemoText::setWidth(int width) {
  width_ = std::max(1, width);
  // Any break may move with the width, so each line is wrapped from scratch.
  for (Line& l : lines_) wrapAll(l);
}

// --- wrapping ------------------------------------------------------------------------

// Where the display line beginning at `start` ends: after its last blank
// that fits, else at the width; npos when the rest fits.
size_t MemoText::nextBreak(const std::string& s, size_t start) const {
  // Example, width 5, "ab cdefg": 8 bytes do not fit, the scan from byte 4 down finds the blank at
  // 2 and breaks at 3; "cdefg" then fits. The scan stops above start, so no display line is empty.
  size_t w = static_cast<size_t>(width_);
  if (s.size() - start <= w) return std::string::npos;
  for (size_t q = start + w - 1; q > start; --q)
    if (s[q] == ' ') return q + 1;
  return start + w;
}

void MemoText::wrapAll(Line& l) const {
  // starts always holds 0, so an empty line still has one display line.
  l.starts.assign(1, 0);
  for (size_t s = 0;;) {
    size_t b = nextBreak(l.text, s);
    if (b == std::string::npos) break;
    l.starts.push_back(static_cast<uint32_t>(b));
    s = b;
  }
}

void MemoText::rewrap(Line& l, size_t off, long delta) const {
  std::vector<uint32_t> old = std::move(l.starts);
  // The display line holding off, then the one before it; breaks up to it are kept and wrapping
  // restarts there.
  size_t k = static_cast<size_t>(std::upper_bound(old.begin(), old.end(), off) - old.begin()) - 1;
  if (k > 0) --k;  // a blank typed may let the line before break later
  l.starts.assign(old.begin(), old.begin() + static_cast<long>(k) + 1);
  size_t editEnd = off + static_cast<size_t>(std::max(0L, delta));
  for (size_t s = old[k];;) {
    size_t b = nextBreak(l.text, s);
    if (b == std::string::npos) return;
    l.starts.push_back(static_cast<uint32_t>(b));
    s = b;
    // Breaks inside inserted bytes have no old break to match. Example: "ab cdefg" at width 5 has
    // starts {0,3}; inserting "x" at 0 gives break 4, which was old break 3, so the rest of the
    // old breaks are copied, shifted by 1.
    if (b < editEnd) continue;
    // From a break that was a break before the edit on, nothing changes.
    long was = static_cast<long>(b) - delta;
    auto it = std::lower_bound(old.begin() + static_cast<long>(k), old.end(), static_cast<uint32_t>(std::max(0L, was)));
    if (was >= 0 && it != old.end() && *it == static_cast<uint32_t>(was)) {
      for (++it; it != old.end(); ++it) l.starts.push_back(static_cast<uint32_t>(static_cast<long>(*it) + delta));
      return;
    }
  }
}

// --- editing -------------------------------------------------------------------------------

void MemoText::insert(MemoPos at, std::string_view bytes) {
  Line& l = lines_[at.line];
  l.text.insert(at.off, bytes);
  rewrap(l, at.off, static_cast<long>(bytes.size()));
}

void MemoText::erase(MemoPos at, size_t n) {
  Line& l = lines_[at.line];
  // An erase never crosses the line end; join does that.
  n = std::min(n, l.text.size() - at.off);
  if (n == 0) return;
  l.text.erase(at.off, n);
  rewrap(l, at.off, -static_cast<long>(n));
}

void MemoText::split(MemoPos at) {
  Line& l = lines_[at.line];
  Line rest;
  rest.text = l.text.substr(at.off);
  // The first part takes newLineEnd_ and the rest keeps the old end, so splitting the last line
  // leaves the new last line without one.
  rest.end = l.end;
  l.text.resize(at.off);
  l.end = newLineEnd_;
  wrapAll(l);
  wrapAll(rest);
  lines_.insert(lines_.begin() + static_cast<long>(at.line) + 1, std::move(rest));
}

void MemoText::join(size_t n) {
  if (n + 1 >= lines_.size()) return;
  Line& l = lines_[n];
  size_t off = l.text.size();
  Line& next = lines_[n + 1];
  l.text += next.text;
  l.end = next.end;
  lines_.erase(lines_.begin() + static_cast<long>(n) + 1);
  // The appended bytes are re-wrapped as an insert at the old end.
  rewrap(lines_[n], off, static_cast<long>(lines_[n].text.size() - off));
}

void MemoText::removeLine(size_t n) {
  // The sole line is emptied, not removed, so the text keeps one line.
  if (lines_.size() == 1) {
    lines_[0].text.clear();
    wrapAll(lines_[0]);
    return;
  }
  if (n + 1 == lines_.size()) lines_[n - 1].end.clear();  // the new last line ends the text
  lines_.erase(lines_.begin() + static_cast<long>(n));
}

// --- display lines ------------------------------------------------------------------------

size_t MemoText::subEnd(MemoRow r) const {
  const Line& l = lines_[r.line];
  return r.sub + 1 < l.starts.size() ? l.starts[r.sub + 1] : l.text.size();
}

MemoRow MemoText::rowOf(MemoPos p) const {
  const std::vector<uint32_t>& s = lines_[p.line].starts;
  size_t sub = static_cast<size_t>(std::upper_bound(s.begin(), s.end(), p.off) - s.begin()) - 1;
  return {p.line, sub};
}

bool MemoText::nextRow(MemoRow& r) const {
  if (r.sub + 1 < lines_[r.line].starts.size()) {
    ++r.sub;
    return true;
  }
  if (r.line + 1 >= lines_.size()) return false;
  r = {r.line + 1, 0};
  return true;
}

bool MemoText::prevRow(MemoRow& r) const {
  if (r.sub > 0) {
    --r.sub;
    return true;
  }
  if (r.line == 0) return false;
  // Going back across hard lines lands on the previous line's last display line.
  r = {r.line - 1, lines_[r.line - 1].starts.size() - 1};
  return true;
}

}  // namespace kor::con
