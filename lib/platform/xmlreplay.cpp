// An XML tree told to a sink element by element, as the streaming reading
// tells it: used where the document has been read into a tree, and the
// reading that goes through the tree.
#include "platform/xml.h"

namespace kor::plat::detail {

// Depth is bounded by the readers (256 levels), so this recursion is too.
void replayXml(const std::vector<XmlElement>& run, XmlSink& sink) {
  for (const XmlElement& e : run) {
    sink.open(e.name, e.attributes);
    replayXml(e.children, sink);
    XmlClose c;
    c.children = !e.children.empty();
    if (!c.children) c.text = e.text;
    c.cdataFirst = e.cdataFirst;
    c.cdata = e.cdata;
    sink.close(c);
  }
}

XmlRead readThroughTree(std::string_view text, XmlSink& sink) {
  XmlParse tree = parseXml(text);
  XmlRead r;
  r.ok = tree.ok;
  r.status = tree.status;
  r.message = std::move(tree.message);
  r.any = !tree.top.empty();
  if (tree.ok) replayXml(tree.top, sink);
  return r;
}

}  // namespace kor::plat::detail
