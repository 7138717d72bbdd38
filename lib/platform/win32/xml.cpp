// XML on Windows: the system's MSXML DOM (6.0, else 3.0) through COM, with
// external resources and validation off and document type declarations
// refused; the tree is copied into plain elements as on Linux, and the
// element-by-element reading walks that copy.
//
// Where MSXML cannot do what the Linux reader does, the safe way is taken:
// MSXML would expand the entities a document declares, so a document with a
// document type declaration is a parse failure here (on Linux its entity
// references are left out of the text). Whitespace-only texts are dropped
// on both sides.
#include "platform/xml.h"

#include <windows.h>
#include <msxml2.h>

#include <cstdint>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/win32/widetext.h"

namespace kor::plat {

namespace {

using detail::narrow;

// Releases a COM interface at the end of its scope.
template <typename T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T** out() { return &p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// A BSTR the callee filled, freed at the end of its scope.
struct Bstr {
  BSTR s = nullptr;
  ~Bstr() { SysFreeString(s); }
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  std::string text() const { return s ? narrow(std::wstring_view(s, SysStringLen(s))) : std::string(); }
};

// COM for the calling thread for the length of one parse (a thread that
// already has it in another mode keeps it).
struct ComScope {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(init)) CoUninitialize();
  }
};

HRESULT createDocument(IXMLDOMDocument2** doc) {
  // IXMLDOMDocument2's interface identifier, as published with MSXML (the
  // compiler's headers declare the interface without it).
  IID iid;
  if (FAILED(IIDFromString(L"{2933BF95-7B36-11D2-B20E-00C04F983E60}", &iid))) return E_FAIL;
  for (const wchar_t* progId : {L"Msxml2.DOMDocument.6.0", L"Msxml2.DOMDocument.3.0"}) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progId, &clsid))) continue;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(doc))))
      return S_OK;
  }
  return E_FAIL;
}

void setProperty(IXMLDOMDocument2* doc, const wchar_t* name, VARIANT value) {
  BSTR n = SysAllocString(name);
  doc->setProperty(n, value);  // a property this MSXML lacks is left at its default
  SysFreeString(n);
}

void configure(IXMLDOMDocument2* doc) {
  doc->put_async(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);
  doc->put_preserveWhiteSpace(VARIANT_FALSE);
  VARIANT yes;
  VariantInit(&yes);
  yes.vt = VT_BOOL;
  yes.boolVal = VARIANT_TRUE;
  setProperty(doc, L"ProhibitDTD", yes);
  VARIANT no = yes;
  no.boolVal = VARIANT_FALSE;
  setProperty(doc, L"AllowDocumentFunction", no);
  setProperty(doc, L"AllowXsltScript", no);
  VARIANT depth;
  VariantInit(&depth);
  depth.vt = VT_I4;
  depth.lVal = 256;
  setProperty(doc, L"MaxElementDepth", depth);
}

// The document's bytes as a byte array for load(): MSXML then reads the
// encoding from the bytes themselves, as libxml2 does.
bool loadBytes(IXMLDOMDocument2* doc, std::string_view bytes, VARIANT_BOOL* ok) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!a) return false;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(a, &data))) {
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(a);
  }
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = a;
  HRESULT hr = doc->load(v, ok);
  VariantClear(&v);
  return SUCCEEDED(hr) || hr == S_FALSE;
}

std::string nodeText(IXMLDOMNode* n) {
  Bstr b;
  n->get_text(&b.s);
  return b.text();
}

std::string nodeName(IXMLDOMNode* n) {
  Bstr b;
  n->get_nodeName(&b.s);
  return b.text();
}

void copyAttributes(IXMLDOMNode* n, XmlElement& e) {
  Ref<IXMLDOMNamedNodeMap> attrs;
  if (FAILED(n->get_attributes(attrs.out())) || !attrs) return;
  long count = 0;
  attrs->get_length(&count);
  for (long i = 0; i < count; ++i) {
    Ref<IXMLDOMNode> a;
    if (SUCCEEDED(attrs->get_item(i, a.out())) && a) e.attributes.emplace_back(nodeName(a.p), nodeText(a.p));
  }
}

// Nesting deeper than this fails the document, as on Linux; checked here
// as well because not every MSXML honours MaxElementDepth.
constexpr int kMaxDepth = 256;

// False when the element nests deeper than kMaxDepth.
bool copyElement(IXMLDOMNode* n, XmlElement& e, int depth) {
  if (depth > kMaxDepth) return false;
  e.name = nodeName(n);
  copyAttributes(n, e);
  Ref<IXMLDOMNodeList> kids;
  if (FAILED(n->get_childNodes(kids.out())) || !kids) return true;
  long count = 0;
  kids->get_length(&count);
  for (long i = 0; i < count; ++i) {
    Ref<IXMLDOMNode> c;
    if (FAILED(kids->get_item(i, c.out())) || !c) continue;
    DOMNodeType type = NODE_INVALID;
    c->get_nodeType(&type);
    if (type == NODE_CDATA_SECTION) {
      std::string t = nodeText(c.p);
      if (i == 0) {
        e.cdataFirst = true;
        e.cdata = t;
      }
      e.text += t;
    } else if (type == NODE_TEXT) {
      e.text += nodeText(c.p);
    } else if (type == NODE_ELEMENT) {
      e.children.emplace_back();
      if (!copyElement(c.p, e.children.back(), depth + 1)) return false;
    }
  }
  return true;
}

void parseFailure(IXMLDOMDocument2* doc, XmlParse& r) {
  Ref<IXMLDOMParseError> err;
  long code = -1;
  Bstr reason;
  if (SUCCEEDED(doc->get_parseError(err.out())) && err) {
    err->get_errorCode(&code);
    err->get_reason(&reason.s);
  }
  r.status = code ? static_cast<int>(code) : -1;
  r.message = reason.text();
  while (!r.message.empty() && (r.message.back() == '\n' || r.message.back() == '\r' || r.message.back() == ' '))
    r.message.pop_back();
  if (r.message.empty()) r.message = "XML malformado";
}

}  // namespace

XmlParse parseXml(std::string_view text) {
  XmlParse r;
  if (text.size() > static_cast<size_t>(INT32_MAX)) {
    r.status = -1;
    r.message = "Documento grande demais";
    return r;
  }
  std::string converted;
  if (detail::xmlIsWindows1252(text) && convertCodePage(text, kCp1252, kCpUtf8, converted))
    text = converted;  // no declaration and not UTF-8: Windows-1252
  ComScope com;
  Ref<IXMLDOMDocument2> doc;
  if (FAILED(createDocument(doc.out()))) {
    r.status = -1;
    r.message = "leitor XML (MSXML) indisponivel";
    return r;
  }
  configure(doc.p);
  VARIANT_BOOL ok = VARIANT_FALSE;
  if (!loadBytes(doc.p, text, &ok) || ok != VARIANT_TRUE) {
    parseFailure(doc.p, r);
    return r;
  }
  Ref<IXMLDOMNodeList> kids;
  if (SUCCEEDED(doc->get_childNodes(kids.out())) && kids) {
    long count = 0;
    kids->get_length(&count);
    for (long i = 0; i < count; ++i) {
      Ref<IXMLDOMNode> c;
      DOMNodeType type = NODE_INVALID;
      if (FAILED(kids->get_item(i, c.out())) || !c || FAILED(c->get_nodeType(&type)) || type != NODE_ELEMENT) continue;
      r.top.emplace_back();
      if (!copyElement(c.p, r.top.back(), 1)) {
        r.top.clear();
        r.status = -1;
        r.message = "Documento com aninhamento profundo demais";
        return r;
      }
    }
  }
  r.ok = true;
  return r;
}

// Element by element over the tree MSXML builds, so both ways give the
// same elements.
XmlRead readXml(std::string_view text, XmlSink& sink) { return detail::readThroughTree(text, sink); }

}  // namespace kor::plat
