// The two XML readings compared: element by element (what XMLTOHASH uses)
// against the tree (parseXml + nodeRunToHash), over the documents of the
// XML tests, hand-made corner cases (whitespace beside comments and CDATA,
// namespaces, references, document type declarations, damaged texts) and
// generated documents. The hashes, or the failures, must be the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "office/tests/fixture.h"
#include "office/xml.h"
#include "platform/xml.h"

namespace kor::office {
namespace {

using kor::testing::ScriptedUser;

// A value written out whole (types, texts, nesting and order), for
// comparing two results.
void dump(const Value& v, std::string& out) {
  if (v.isHash()) {
    out += "{";
    for (const auto& [k, x] : v.hashRep()->pairs) {
      dump(k, out);
      out += "=>";
      dump(x, out);
      out += ",";
    }
    out += "}";
  } else if (v.isArray()) {
    out += "[";
    for (const Value& x : v.items()) {
      dump(x, out);
      out += ",";
    }
    out += "]";
  } else if (v.isNumber()) {
    out += "#" + std::to_string(v.integer());
  } else {
    out += "\"" + v.string() + "\"";
  }
}

std::string dump(const Value& v) {
  std::string s;
  dump(v, s);
  return s;
}

// A sink that keeps nothing (for the failures of the element-by-element
// reading).
struct NoSink : plat::XmlSink {
  void open(std::string_view, plat::XmlAttributes) override {}
  void close(const plat::XmlClose&) override {}
};

// "<a>x</a>" in UTF-16 with its byte order mark; the length comes from the
// array, so the bytes after the last NUL are never read.
std::string utf16Doc() {
  static const char bytes[] = "\xFF\xFE<\0a\0>\0x\0<\0/\0a\0>\0";
  return std::string(bytes, sizeof bytes - 1);
}

class XmlReaders : public OfficeTest {
 protected:
  // Both readings of `doc` with every combination of the flags.
  void compare(const std::string& doc) {
    SCOPED_TRACE(doc.size() < 400 ? doc : doc.substr(0, 400) + "...");
    plat::XmlParse tree = plat::parseXml(doc);
    NoSink none;
    plat::XmlRead read = plat::readXml(doc, none);
    ASSERT_EQ(read.ok, tree.ok);
    if (!tree.ok) {
      EXPECT_EQ(read.status, tree.status);
      EXPECT_EQ(read.message, tree.message);
      ++failures;
      return;
    }
    EXPECT_EQ(read.any, !tree.top.empty());
    for (bool attributes : {false, true})
      for (bool cdata : {false, true}) {
        Value streamed = XMLTOHASH(doc, attributes, false, {}, cdata);
        EXPECT_EQ(dump(streamed), dump(nodeRunToHash(tree.top, attributes, cdata)))
            << "attributes " << attributes << " cdata " << cdata;
      }
    ++successes;
  }
  int successes = 0, failures = 0;
  ScriptedUser user;
};

TEST_F(XmlReaders, TheTestsDocumentsAndCornerCases) {
  const std::vector<std::string> docs = {
      // the XML tests' documents
      "<a><b>1</b><b>2</b></a>",
      "<?xml version=\"1.0\"?>\n<nfe versao=\"4\"><item n=\"1\">A</item><item n=\"2\">B</item>"
      "<obs><![CDATA[x < y ] z]]></obs><det><p>9</p></det><det><p>8</p></det></nfe>",
      "<a>ação €</a>",
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>a\xE7\xE3o</a>",
      "<a>a\xE7\xE3o</a>",
      "<a><b></a>",
      "",
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///nada/segredo.txt\">]><a>[&x;]</a>",
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;\">]><a>&l2;</a>",
      // whitespace beside other nodes
      "<a> </a>", "<a> <![CDATA[x]]></a>", "<a><![CDATA[x]]> </a>", "<a> <!--c--> <![CDATA[x]]></a>",
      "<a><!--c--> x<!--d--> <![CDATA[y]]></a>", "<a> x <b/> y </a>", "<a>\r\n <b>1</b>\r\n</a>",
      "<a><b>  </b><b>\t</b></a>", "<a>&#32;<![CDATA[x]]></a>", "<a>&lt; <!--c--> </a>", "<a> <?p d?> </a>",
      "<a xml:space=\"preserve\"> <b> </b> <![CDATA[x]]></a>", "<a xml:space=\"default\"> <![CDATA[x]]></a>",
      "<a xml:space=\"odd\"> <![CDATA[x]]></a>", "<a><b xml:space=\"preserve\"><c> <!--k--> </c></b></a>",
      "<a>" + std::string(700, ' ') + "<![CDATA[x]]></a>", "<a>" + std::string(299, ' ') + "x<!--c-->  </a>",
      // CDATA sections joined, first or not
      "<a><![CDATA[x]]><![CDATA[y]]><b/></a>", "<a><![CDATA[x]]><!--c--><![CDATA[y]]></a>",
      "<a>t<![CDATA[x]]></a>", "<a><![CDATA[]]></a>", "<a><![CDATA[" + std::string(5000, 'c') + "]]><b>1</b></a>",
      // names, namespaces and attribute values
      "<n:a xmlns:n=\"u\" n:x=\"1\" y=\"2\"><n:b>1</n:b></n:a>", "<p:a q:x=\"1\"><p:b/></p:a>",
      "<a p:x=\"1\" q:x=\"2\" xmlns:p=\"u1\" xmlns:q=\"u2\"/>", "<a x=\"&amp;&lt;&#38;&#x41;&quot;\" y=\"a&#10;b\tc\">1</a>",
      "<a xml:lang=\"pt\" xmlns=\"urn:x\">1</a>", "<A><a>1</a><A>2</A></A>", "<a><b>1</b><b><c/></b><b>2</b></a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\">\xE7</a>", "\xEF\xBB\xBF<a>bom</a>",
      utf16Doc(),
      // document type declarations
      "<!DOCTYPE a><a> <![CDATA[x]]></a>", "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b (#PCDATA)>]><a> <b> </b> </a>",
      "<!DOCTYPE a [<!ATTLIST a d CDATA \"padrao\">]><a>1</a>", "<!DOCTYPE a [<!ENTITY e \"v\">]><a x=\"&e;\">&e;t</a>",
      // damaged
      "<a>&nada;</a>", "<a x=\"1\" x=\"2\"/>", "<a>\x01</a>", "<a></b>", "<a/><b/>", "texto", "<a", "<?xml?><a/>",
      "   ", "<!--so comentario-->", "<a><![CDATA[x]></a>", "<a>\xC3</a>",
  };
  for (const std::string& doc : docs) compare(doc);
  EXPECT_GT(successes, 40);
  EXPECT_GT(failures, 8);
}

// Random documents built from the pieces the corner cases are made of, and
// some of them cut or with a byte changed.
std::string generated(std::mt19937& rng, int depth) {
  static const char* pieces[] = {" ", "\n  ", "\r\n", "\t", "x", "texto ", "&lt;", "&#32;", "&#x20;", "&amp;",
                                 "<![CDATA[c]]>", "<![CDATA[ ]]>", "<!--k-->", "<?p d?>", "ç", "\xE2\x82\xAC"};
  static const char* names[] = {"a", "b", "Item", "p:c", "n:d", "e"};
  static const char* attrs[] = {"", " a=\"1\"", " v=\"&amp;x&#38; y\"", " xml:space=\"preserve\"",
                                " xml:space=\"default\"", " xmlns:n=\"urn:n\"", " n:k=\"2\" k=\"3\"", " q:z=\"4\""};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::string name = names[pick(std::size(names))];
  std::string s = "<" + name + attrs[pick(std::size(attrs))];
  if (pick(8) == 0) return s + "/>";
  s += ">";
  int n = static_cast<int>(pick(6));
  for (int i = 0; i < n; ++i) {
    if (depth < 5 && pick(3) == 0) s += generated(rng, depth + 1);
    else s += pieces[pick(std::size(pieces))];
  }
  return s + "</" + name + ">";
}

TEST_F(XmlReaders, GeneratedDocuments) {
  std::mt19937 rng(20261213);
  for (int i = 0; i < 3000; ++i) {
    std::string doc = (i % 3 ? "" : "<?xml version=\"1.0\"?>\n") + generated(rng, 0);
    if (i % 7 == 0 && doc.size() > 2) doc.resize(rng() % doc.size());
    if (i % 11 == 0 && !doc.empty()) doc[rng() % doc.size()] = static_cast<char>("<>&]x \"'"[rng() % 8]);
    compare(doc);
    if (HasFailure()) break;
  }
  EXPECT_GT(successes, 1000);
  EXPECT_GT(failures, 100);
}

}  // namespace
}  // namespace kor::office
