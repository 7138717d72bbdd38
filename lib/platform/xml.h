// XML documents for the library's XML routines, read either into a plain
// tree of elements (names, attributes, texts) or element by element into a
// receiver that keeps what it wants (no tree built). Linux reads with
// libxml2, Windows with MSXML (there the element-by-element reading walks
// the tree, so both ways give the same elements).
//
// Safe by construction: no external entity or DTD is ever fetched (no
// network, no file), entities declared inside the document are not
// expanded (their references are left out of the text), and nesting
// deeper than the parser's own limit (256 levels) fails the document
// instead of exhausting the stack. Names, attribute values and texts come
// out in code page 850 whatever the document's encoding; a text without an
// encoding declaration that is not UTF-8 is read as Windows-1252.
#pragma once

#include <span>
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

using XmlAttributes = std::span<const std::pair<std::string, std::string>>;

// What an element holds, told when it closes. The texts stay valid only
// during the call.
struct XmlClose {
  std::string_view text;   // as XmlElement::text; empty when it has child elements
  bool cdataFirst = false;  // as XmlElement::cdataFirst
  std::string_view cdata;   // as XmlElement::cdata
  bool children = false;    // it has child elements
};

// Receives the elements of a document in document order: open(), the
// element's child elements, close(). After a failed reading what it has
// received is incomplete and is to be dropped.
class XmlSink {
 public:
  virtual ~XmlSink() = default;
  virtual void open(std::string_view name, XmlAttributes attributes) = 0;
  virtual void close(const XmlClose& element) = 0;
};

struct XmlRead {
  bool ok = false;
  int status = 0;       // as XmlParse
  std::string message;  // as XmlParse
  bool any = false;     // a top-level element was read
};

// Reads the document into the sink, with the same elements, texts and
// failures as parseXml.
XmlRead readXml(std::string_view text, XmlSink& sink);

namespace detail {
// The elements of a tree told to a sink (what readXml does over a tree).
void replayXml(const std::vector<XmlElement>& run, XmlSink& sink);
// readXml through parseXml's whole tree, then told to the sink: Windows'
// way, and the POSIX way for a document with a type declaration.
XmlRead readThroughTree(std::string_view text, XmlSink& sink);
}  // namespace detail

}  // namespace kor::plat
