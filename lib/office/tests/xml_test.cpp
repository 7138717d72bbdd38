// XML texts into hashes: the shapes of the result, encodings, and hostile
// documents (malformed, external entities, deep, huge).
#include "office/xml.h"

#include <gtest/gtest.h>

#include "office/tests/fixture.h"
#include "values/cp850.h"

namespace kor::office {
namespace {

using kor::testing::ScriptedUser;

using Xml = OfficeTest;

TEST_F(Xml, RepeatedTextElementsGatherUnderThePlural) {
  // Element names become upper-case keys.
  Value h = XMLTOHASH("<a><b>1</b><b>2</b></a>");
  Value a = h.get(Value("A"));
  ASSERT_TRUE(a.isHash());
  // Each name maps to a hash of its occurrences keyed from 1; the first holds B with the text of
  // the first b.
  Value first = a.get(Value(1));
  EXPECT_EQ(first.get(Value("B")).string(), "1");
  // The plural key gathers the text of every b, in document order.
  Value bs = first.get(Value("BS"));
  ASSERT_TRUE(bs.isArray());
  ASSERT_EQ(bs.size(), 2u);
  EXPECT_EQ(bs.at(0).string(), "1");
  EXPECT_EQ(bs.at(1).string(), "2");
}

TEST_F(Xml, DeclarationAttributesAndCdata) {
  Value h = XMLTOHASH("<?xml version=\"1.0\"?>\n<nfe versao=\"4\"><item n=\"1\">A</item><item n=\"2\">B</item>"
                      "<obs><![CDATA[x < y ] z]]></obs><det><p>9</p></det><det><p>8</p></det></nfe>",
                      true, true, {}, true);
  // With attributes and CDATA switched on (second and fifth arguments), attributes go under
  // ATRIBUTO and an element that has attributes keeps its text under Valor.
  Value nfe = h.get(Value("NFE")).get(Value(1));
  EXPECT_EQ(nfe.get(Value("ATRIBUTO")).get(Value("versao")).string(), "4");
  Value item = nfe.get(Value("ITEM"));
  EXPECT_EQ(item.get(Value("Valor")).string(), "A");
  EXPECT_EQ(item.get(Value("ATRIBUTO")).get(Value("n")).string(), "1");
  // ITEM holds only the first item; the second is reached through the plural ITEMS at index 1,
  // counted from zero.
  EXPECT_EQ(nfe.get(Value("ITEMS")).at(1).get(Value("ATRIBUTO")).get(Value("n")).string(), "2");
  EXPECT_EQ(nfe.get(Value("OBS")).string(), "x < y ] z");  // the whole section, "]" included
  Value det = nfe.get(Value("DET"));
  // Repeated elements that have children are keyed by occurrence, so key 2 is the second det.
  EXPECT_EQ(det.get(Value(2)).get(Value("P")).string(), "8");
}

TEST_F(Xml, EncodingsArriveInCodePage850) {
  std::string utf8 = "<a>ação €</a>";
  // UTF-8 text is converted to code page 850; the euro sign, which that code page lacks, becomes
  // "?".
  EXPECT_EQ(XMLTOHASH(utf8).get(Value("A")).string(), std::string("ação "_cp) + "?");
  std::string ansi = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>a\xE7\xE3o</a>";
  EXPECT_EQ(XMLTOHASH(ansi).get(Value("A")).string(), std::string("ação"_cp));
  std::string undeclared = "<a>a\xE7\xE3o</a>";  // not UTF-8, no declaration: Windows-1252
  EXPECT_EQ(XMLTOHASH(undeclared).get(Value("A")).string(), std::string("ação"_cp));
}

TEST_F(Xml, UnparsableTextIsLoggedAndTheErrorResultReturned) {
  ScriptedUser user;
  user.answers = {1};  // "Ok" before the alert closes by itself
  Value h = XMLTOHASH("<a><b></a>");
  EXPECT_TRUE(h.isHash());
  // A failed parse gives an empty hash.
  EXPECT_EQ(h.size(), 0u);
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].timeoutMs, 15000);
  EXPECT_EQ(user.alerts[0].message.rfind("Erro nr. ", 0), 0u);
  EXPECT_NE(read("ERRO.LOG").find("ao ler xml"), std::string::npos);
  // When the caller gives an error result, empty text returns that value and raises no second
  // alert.
  Value custom = XMLTOHASH("", false, false, Value("falhou"));
  EXPECT_EQ(custom.string(), "falhou");
  EXPECT_EQ(user.alerts.size(), 1u);
}

TEST_F(Xml, ExternalEntitiesAreNeverFetched) {
  write("segredo.txt", "SEGREDO");
  std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + dir() +
                    "/segredo.txt\">]><a>[&x;]</a>";
  ScriptedUser user;
  Value h = XMLTOHASH(doc, false, false);
  // The file's contents never reach the element's text.
  EXPECT_EQ(h.get(Value("A")).string().find("SEGREDO"), std::string::npos);
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;&l;&l;&l;&l;\">"
                       "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">]><a>&l3;</a>";
  Value h2 = XMLTOHASH(laughs, false, false);
  // Full expansion would give 64 copies of "lol", which is 192 characters, so fewer than 100 means
  // the nested entities were not fully expanded.
  EXPECT_LT(h2.get(Value("A")).string().size(), 100u);
}

TEST_F(Xml, DeepAndHugeDocuments) {
  ScriptedUser user;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  Value h = XMLTOHASH(deep, false, false);  // refused by the depth limit, not a crash
  EXPECT_TRUE(h.isHash());
  // The refusal is logged like any other parse failure.
  EXPECT_NE(read("ERRO.LOG").find("ao ler xml"), std::string::npos);

#ifdef _WIN32
  return;  // 50 MB through the DOM of Wine's MSXML takes minutes: Linux measures it
#endif
  std::string big = "<r>";
  while (big.size() < 50u * 1024 * 1024) big += "<i>0123456789012345678901234567890123456789</i>";
  big += "</r>";
  Value r = XMLTOHASH(big, false, false);
  Value items = r.get(Value("R")).get(Value(1)).get(Value("IS"));
  // The repeated i texts all gather under the plural IS.
  EXPECT_GT(items.size(), 1000000u);
}

}  // namespace
}  // namespace kor::office
