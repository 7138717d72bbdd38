// A small forward scanner over XML text, for the spreadsheet file readers:
// tags with their attributes and the text between them, without building a
// tree, so a sheet of a million rows reads in one pass and little memory.
// It never expands entities beyond the five predefined ones and numeric
// character references, and never fetches anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kor::office {

struct XmlTag {
  std::string_view name;   // with its prefix ("table:table-cell")
  std::string_view attrs;  // the raw attribute text
  bool end = false;        // </name>
  bool selfClosing = false;
  // The local name (after any prefix).
  std::string_view local() const;
  // An attribute's raw value by name (prefix included), nullopt when absent.
  std::optional<std::string_view> attr(std::string_view attrName) const;
  // The attributes one by one from `pos` (0 at first): false at the end or
  // at a malformed one, where attr() stops too.
  bool nextAttr(size_t& pos, std::string_view& attrName, std::string_view& value) const;
};

class XmlScan {
 public:
  explicit XmlScan(std::string_view text) : s_(text) {}
  // The next tag; the character data before it goes to `text` (raw, with
  // CDATA sections unwrapped into it when wanted). False at the end or on a
  // damaged document (then failed() is true).
  bool next(XmlTag& tag, std::string* text = nullptr);
  bool failed() const { return failed_; }

 private:
  std::string_view s_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Replaces the predefined entities and character references (UTF-8 out).
std::string xmlUnescape(std::string_view raw);

}  // namespace kor::office
