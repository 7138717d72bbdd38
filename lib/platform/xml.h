// XML documents read into a plain tree of elements (names, attributes,
// texts), for the library's XML routines. Linux reads with libxml2,
// Windows with MSXML.
//
// Safe by construction: no external entity or DTD is ever fetched (no
// network, no file), entities declared inside the document are not
// expanded (their references are left out of the text), and nesting
// deeper than the parser's own limit (256 levels) fails the document
// instead of exhausting the stack. Names, attribute values and texts come
// out in code page 850 whatever the document's encoding; a text without an
// encoding declaration that is not UTF-8 is read as Windows-1252.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kor::plat {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  std::string text;           // the element's text: its text and CDATA children joined
  bool cdataFirst = false;    // its first child is a CDATA section
  std::string cdata;          // that section's content
  std::vector<XmlElement> children;  // child elements in document order
};

struct XmlParse {
  bool ok = false;
  int status = 0;       // the parser's error code when not ok
  std::string message;  // the parser's message when not ok (code page 850)
  std::vector<XmlElement> top;  // the document's top-level elements
};

XmlParse parseXml(std::string_view text);

}  // namespace kor::plat
