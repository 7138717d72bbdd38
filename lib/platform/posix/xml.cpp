// XML on Linux: libxml2, with network access, DTD loading and entity
// substitution all off; the tree is copied into plain elements.
#include "platform/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/internal.h"
#include "platform/platform.h"

namespace kor::plat {

namespace {

std::string cp850(const xmlChar* s) {
  if (!s) return {};
  std::string utf8(reinterpret_cast<const char*>(s)), out;
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return utf8;
  if (!convertCodePage(utf8, kCpUtf8, kCp850, out)) return utf8;
  return out;
}

// Depth is bounded by the parser (256 levels without XML_PARSE_HUGE), so
// this recursion is too.
void copyElement(xmlNode* n, XmlElement& e) {
  e.name = cp850(n->name);
  for (xmlAttr* a = n->properties; a; a = a->next) {
    std::string value;
    for (xmlNode* t = a->children; t; t = t->next)
      if (t->type == XML_TEXT_NODE) value += reinterpret_cast<const char*>(t->content);
    e.attributes.emplace_back(cp850(a->name), cp850(reinterpret_cast<const xmlChar*>(value.c_str())));
  }
  std::string text;
  bool first = true;
  for (xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_CDATA_SECTION_NODE) {
      if (first) {
        e.cdataFirst = true;
        e.cdata = cp850(c->content);
      }
      if (c->content) text += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_TEXT_NODE) {
      if (c->content) text += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_ELEMENT_NODE) {
      e.children.emplace_back();
      copyElement(c, e.children.back());
    }
    first = false;
  }
  e.text = cp850(reinterpret_cast<const xmlChar*>(text.c_str()));
}

// libxml2 reports errors through a global callback unless told otherwise:
// keep them off the terminal.
void quietErrors(void*, const char*, ...) {}

}  // namespace

XmlParse parseXml(std::string_view text) {
  XmlParse r;
  xmlSetGenericErrorFunc(nullptr, quietErrors);
  const char* encoding = nullptr;
  if (detail::xmlIsWindows1252(text)) encoding = "windows-1252";
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
  if (text.size() > static_cast<size_t>(INT32_MAX)) {
    r.status = XML_ERR_DOCUMENT_END;
    r.message = "Documento grande demais";
    return r;
  }
  xmlResetLastError();  // a failure must not carry an earlier document's message
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "noname.xml", encoding, options);
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    r.status = e ? e->code : -1;
    r.message = e && e->message ? cp850(reinterpret_cast<const xmlChar*>(e->message)) : "XML malformado";
    while (!r.message.empty() && (r.message.back() == '\n' || r.message.back() == ' ')) r.message.pop_back();
    xmlResetLastError();
    return r;
  }
  for (xmlNode* n = xmlDocGetRootElement(doc); n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    r.top.emplace_back();
    copyElement(n, r.top.back());
  }
  xmlFreeDoc(doc);
  r.ok = true;
  return r;
}

}  // namespace kor::plat
