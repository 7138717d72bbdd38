// XML on Linux read element by element: libxml2's SAX2 interface with the
// options of the tree reading (posix/xml.cpp), the elements told to a sink
// as they close, so no tree is built and freed.
//
// The results match the tree reading's. Two things of the tree are kept up
// for that:
// - whitespace: with blanks dropped, libxml2 decides whether a run of
//   whitespace is kept by looking at the element being filled (whether it
//   has children yet, whether its first and last children are texts). Each
//   open element has a small stand-in node whose first and last children
//   stand for the kinds the tree would hold, so the parser decides as it
//   does for the tree.
// - CDATA: adjacent sections make one node in the tree, so they do here.
// A document with a document type declaration (entities, defaults) is read
// through the tree and told to the sink from it.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/xml.h"

namespace kor::plat {

namespace {

// UTF-8 into code page 850 (texts without non-ASCII bytes as they are).
void toCp850(std::string_view utf8, std::string& out) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || !convertCodePage(utf8, kCpUtf8, kCp850, out)) out.assign(utf8);
}

std::string_view view(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string_view(); }

// The tree's name of an element or attribute: the local name, or
// "prefix:name" when the prefix is bound to no namespace.
void qualifiedName(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, std::string& utf8) {
  utf8.clear();
  if (prefix && !uri) {
    utf8 += view(prefix);
    utf8 += ':';
  }
  utf8 += view(local);
}

void appendUtf8(unsigned long cp, std::string& out) {
  auto put = [&](unsigned long b) { out += static_cast<char>(b); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | cp >> 6), put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | cp >> 12), put(0x80 | (cp >> 6 & 0x3F)), put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | cp >> 18), put(0x80 | (cp >> 12 & 0x3F)), put(0x80 | (cp >> 6 & 0x3F)), put(0x80 | (cp & 0x3F));
  }
}

// An attribute's value as the tree holds it: with entity substitution off
// the parser leaves "&" as "&#38;" (and any entity as its reference), which
// the tree turns back into text; a reference to an entity other than the
// predefined ones is no text.
void attributeValue(std::string_view raw, std::string& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    size_t end = raw.find(';', i);
    if (end == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    std::string_view ref = raw.substr(i + 1, end - i - 1);
    if (!ref.empty() && ref[0] == '#') {
      unsigned long cp = 0;
      bool hex = ref.size() > 1 && ref[1] == 'x';
      for (char c : ref.substr(hex ? 2 : 1)) {
        int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0 || cp > 0x10FFFF) break;
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
      }
      if (cp && cp <= 0x10FFFF) appendUtf8(cp, out);
    } else if (const xmlEntity* e = xmlGetPredefinedEntity(reinterpret_cast<const xmlChar*>(std::string(ref).c_str()))) {
      out += view(e->content);
    }
    i = end;
  }
}

// Stand-ins for the kinds of child the parser's whitespace rule asks about.
xmlNode gTextChild = [] {
  xmlNode n{};
  n.type = XML_TEXT_NODE;
  return n;
}();
xmlNode gOtherChild = [] {
  xmlNode n{};
  n.type = XML_COMMENT_NODE;
  return n;
}();

enum class Last { None, Text, Cdata, Other };

struct Frame {
  xmlNode mirror{};  // the element as the whitespace rule sees it
  Last last = Last::None;
  bool children = false;    // child elements
  bool cdataFirst = false;
  bool cdataOpen = false;   // the first child, a CDATA section, is still being read
  std::string text, cdata;  // UTF-8
};

// Deeper than the parser allows (256 levels), with room to spare.
constexpr int kMaxFrames = 300;

struct Reader {
  xmlParserCtxtPtr ctxt = nullptr;
  XmlSink* sink = nullptr;
  std::unique_ptr<Frame[]> frames = std::make_unique<Frame[]>(kMaxFrames);
  int depth = 0;  // open elements
  bool any = false;
  bool hasDtd = false;
  bool tooDeep = false;
  std::string name, value;
  std::vector<std::pair<std::string, std::string>> attributes;
  size_t attributeCount = 0;
  std::string out, out2;

  Frame* top() { return depth ? &frames[depth - 1] : nullptr; }

  // A child node of the open element (of the kind `kind`).
  void child(Frame& f, Last kind) {
    xmlNode* stand = kind == Last::Text ? &gTextChild : &gOtherChild;
    f.cdataOpen = false;
    if (f.last == Last::None) f.mirror.children = stand;
    f.mirror.last = stand;
    f.last = kind;
  }
};

// The reading under way on this thread (the callbacks get the parser's
// context only).
thread_local Reader* tCurrent = nullptr;

Reader& readerOf(void*) { return *tCurrent; }

void onStart(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int, const xmlChar**,
             int nAttributes, int, const xmlChar** attrs) {
  Reader& r = readerOf(ctx);
  if (Frame* parent = r.top()) {
    r.child(*parent, Last::Other);
    parent->children = true;
    parent->text.clear();
  }
  if (r.depth >= kMaxFrames) {
    r.tooDeep = true;
    xmlStopParser(r.ctxt);
    return;
  }
  Frame& f = r.frames[r.depth++];
  f.mirror = xmlNode{};
  f.mirror.type = XML_ELEMENT_NODE;
  f.last = Last::None;
  f.children = f.cdataFirst = f.cdataOpen = false;
  f.text.clear();
  f.cdata.clear();
  r.ctxt->node = &f.mirror;
  if (r.depth == 1) r.any = true;

  r.attributeCount = static_cast<size_t>(nAttributes);
  if (r.attributes.size() < r.attributeCount) r.attributes.resize(r.attributeCount);
  for (size_t i = 0; i < r.attributeCount; ++i) {
    const xmlChar** a = attrs + 5 * i;
    qualifiedName(a[0], a[1], a[2], r.name);
    toCp850(r.name, r.attributes[i].first);
    attributeValue(std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3])), r.value);
    toCp850(r.value, r.attributes[i].second);
  }
  qualifiedName(local, prefix, uri, r.name);
  toCp850(r.name, r.out);
  r.sink->open(r.out, XmlAttributes(r.attributes.data(), r.attributeCount));
}

void onEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Reader& r = readerOf(ctx);
  Frame* f = r.top();
  if (!f) return;
  XmlClose c;
  c.children = f->children;
  if (!f->children) {
    toCp850(f->text, r.out);
    c.text = r.out;
  }
  c.cdataFirst = f->cdataFirst;
  if (f->cdataFirst) {
    toCp850(f->cdata, r.out2);
    c.cdata = r.out2;
  }
  r.sink->close(c);
  --r.depth;
  r.ctxt->node = r.depth ? &r.frames[r.depth - 1].mirror : nullptr;
}

void onCharacters(void* ctx, const xmlChar* s, int len) {
  Reader& r = readerOf(ctx);
  Frame* f = r.top();
  if (!f) return;
  r.child(*f, Last::Text);
  if (!f->children) f->text.append(reinterpret_cast<const char*>(s), static_cast<size_t>(len));
}

void onCdata(void* ctx, const xmlChar* s, int len) {
  Reader& r = readerOf(ctx);
  Frame* f = r.top();
  if (!f) return;
  std::string_view part(reinterpret_cast<const char*>(s), static_cast<size_t>(len));
  if (f->last != Last::Cdata) {  // a section right after another joins its node
    bool first = f->last == Last::None;
    r.child(*f, Last::Cdata);
    if (first) f->cdataFirst = f->cdataOpen = true;
  }
  if (f->cdataOpen) f->cdata.append(part);
  if (!f->children) f->text.append(part);
}

void onOther(Reader& r) {
  if (Frame* f = r.top()) r.child(*f, Last::Other);
}
void onComment(void* ctx, const xmlChar*) { onOther(readerOf(ctx)); }
void onInstruction(void* ctx, const xmlChar*, const xmlChar*) { onOther(readerOf(ctx)); }
void onReference(void* ctx, const xmlChar*) { onOther(readerOf(ctx)); }

// A document type declaration: the document is read through the tree.
void onDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Reader& r = readerOf(ctx);
  r.hasDtd = true;
  xmlStopParser(r.ctxt);
}

void ignoreBlanks(void*, const xmlChar*, int) {}
void quietErrors(void*, const char*, ...) {}

xmlSAXHandler handler() {
  xmlSAXHandler h{};
  h.initialized = XML_SAX2_MAGIC;
  h.startElementNs = onStart;
  h.endElementNs = onEnd;
  h.characters = onCharacters;
  h.ignorableWhitespace = ignoreBlanks;
  h.cdataBlock = onCdata;
  h.comment = onComment;
  h.processingInstruction = onInstruction;
  h.reference = onReference;
  h.internalSubset = onDoctype;
  h.externalSubset = onDoctype;
  return h;
}

}  // namespace

XmlRead readXml(std::string_view text, XmlSink& sink) {
  XmlRead result;
  if (text.size() > static_cast<size_t>(INT32_MAX)) {
    result.status = XML_ERR_DOCUMENT_END;
    result.message = "Documento grande demais";
    return result;
  }
  if (text.empty()) {  // as the tree reading: no parser for no bytes
    result.status = -1;
    result.message = "XML malformado";
    return result;
  }
  xmlSetGenericErrorFunc(nullptr, quietErrors);
  xmlResetLastError();
  const char* encoding = detail::xmlIsWindows1252(text) ? "windows-1252" : nullptr;
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
  Reader r;
  r.sink = &sink;
  r.ctxt = xmlNewParserCtxt();
  if (!r.ctxt) {
    result.status = XML_ERR_NO_MEMORY;
    result.message = "XML malformado";
    return result;
  }
  *r.ctxt->sax = handler();
  Reader* outer = tCurrent;
  tCurrent = &r;
  xmlDoc* doc = xmlCtxtReadMemory(r.ctxt, text.data(), static_cast<int>(text.size()), "noname.xml", encoding, options);
  tCurrent = outer;
  bool wellFormed = r.ctxt->wellFormed && !r.hasDtd && !r.tooDeep;
  if (doc) xmlFreeDoc(doc);
  r.ctxt->node = nullptr;
  xmlFreeParserCtxt(r.ctxt);
  if (r.hasDtd) {
    xmlResetLastError();
    return detail::readThroughTree(text, sink);
  }
  if (r.tooDeep) {
    xmlResetLastError();
    result.status = XML_ERR_INTERNAL_ERROR;
    result.message = "Documento com aninhamento profundo demais";
    return result;
  }
  if (!wellFormed) {
    const xmlError* e = xmlGetLastError();
    result.status = e ? e->code : -1;
    std::string message;
    if (e && e->message) toCp850(e->message, message);
    result.message = message.empty() ? "XML malformado" : message;
    while (!result.message.empty() && (result.message.back() == '\n' || result.message.back() == ' '))
      result.message.pop_back();
    xmlResetLastError();
    return result;
  }
  result.ok = true;
  result.any = r.any;
  return result;
}

}  // namespace kor::plat
