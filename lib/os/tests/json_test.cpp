/*
 * Tests the JSON reader parseJson, the writer HASHTOJSON, and JSONTOHASH, which reads through
 * parseJson after dropping line ends and, on a fault, logs it and gives an empty array. parseJson
 * returns a JsonResult whose ok flag tells whether value holds the result or message and errorAt
 * describe the fault and its offset. A second argument set to true makes the top table's keys
 * match without regard to case. shape renders any value as compact text of type letters and
 * contents, so each table case compares one string. A fuzz test mutates a valid document at random
 * and demands either a value that can be written back or a fault placed within the text.
 */
#include "os/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "errors/tests/fixture.h"
#include "platform/platform.h"
#include "values/convert.h"
#include "values/cp850.h"

namespace kor::os {
namespace {

using kor::testing::FolderTest;
using kor::testing::ScriptedUser;

// A compact picture of a parsed value: type letters and contents, so a
// table of cases can say what a document must become.
std::string shape(const Value& v) {
  switch (v.typeLetter()) {
    case 'H': {
      std::string s = "{";
      bool first = true;
      // Pairs are visited in the hash's own order, which the key-order case relies on.
      for (auto& [k, item] : v.hashRep()->pairs) {
        if (!first) s += ",";
        first = false;
        s += k.string() + ":" + shape(item);
      }
      return s + "}";
    }
    case 'A': {
      std::string s = "[";
      for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + shape(v.at(i));
      return s + "]";
    }
    case 'C': return "'" + v.string() + "'";
    // A number shows as its trimmed text and its decimal count, so 1.50 reads "1.50/2" and 2e3
    // reads "2000/0".
    case 'N': return STRTRIM(v).string() + "/" + std::to_string(v.decimals());
    case 'L': return v.log() ? "T" : "F";
    case 'U': return "nil";
    default: return std::string(1, v.typeLetter());
  }
}

TEST(JsonRead, DocumentsBecomeHashesAndArrays) {
  struct Case {
    std::string text, expected;
  };
  // Decimals follow the number's text: "25e-1" becomes 2.5 with one decimal and "-0.125" keeps
  // three; "\n" becomes CR LF while \t, \r, \b and \f are dropped, so "a\tb\rc\bd\fe" reads
  // "abcde".
  const Case cases[] = {
      {R"({"a":1,"b":[true,null],"c":{}})", "{a:1/0,b:[T,nil],c:{}}"},
      {R"({"z":1,"a":2,"m":3})", "{z:1/0,a:2/0,m:3/0}"},  // key order kept
      {R"([1.50, 2e3, -0.125, 25e-1, 1E+2])", "[1.50/2,2000/0,-0.125/3,2.5/1,100/0]"},
      {R"({"t":"[x] {y}"})", "{t:'[x] {y}'}"},  // brackets in a text stay
      {R"(["a\"b", "x\/y", "\{\}\[\]", "c\\d"])", "['a\"b','x/y','{}[]','c\\d']"},
      {R"(["l1\nl2", "a\tb\rc\bd\fe"])", "['l1\r\nl2','abcde']"},
      {R"(["\q"])", "['\\q']"},  // an unknown escape stays as written
      {R"(  [ ]  )", "[]"},
      {R"({"a":{"b":{"c":[{}]}}})", "{a:{b:{c:[{}]}}}"},
      {R"({"k":1,"k":2})", "{k:2/0}"},  // the last of a repeated key wins
      {"\"solo\"", "'solo'"},
  };
  for (const Case& c : cases) {
    JsonResult r = parseJson(c.text);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.message;
    EXPECT_EQ(shape(r.value), c.expected) << c.text;
  }
}

TEST(JsonRead, UnicodeEscapesBecomeCodePage850) {
  JsonResult r = parseJson(R"(["S\u00e3o Jos\u00C9", "\u20ac", "\ud83d\ude00", "\u12"])");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.at(0).string(), std::string("São JosÉ"_cp));
  EXPECT_EQ(r.value.at(1).string(), "?");  // no euro sign in code page 850
  EXPECT_EQ(r.value.at(2).string(), "?");
  EXPECT_EQ(r.value.at(3).string(), "\\u12");
}

TEST(JsonRead, BytesOfTextsStayAsTheyStand) {
  std::string text = "[\"" + std::string("ação"_cp) + "\"]";
  JsonResult r = parseJson(text);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.at(0).string(), std::string("ação"_cp));
}

TEST(JsonRead, FaultsAreFoundWithTheirPlace) {
  const std::string bad[] = {"",         "{",          "[1,]",     "{\"a\" 1}", "{\"a\":}", "[\"x]",
                             "tru",      "[1] [2]",    "{a:1}",    "[01x]",     "[1.]",     "[1e]",
                             "[-]",      "[1e999]",    "{\"a\":1,}", "[\"\\"};
  for (const std::string& t : bad) {
    JsonResult r = parseJson(t);
    EXPECT_FALSE(r.ok) << t;
    EXPECT_FALSE(r.message.empty()) << t;
    // errorAt may equal the text's length, for a fault found at its end, such as the empty text.
    EXPECT_LE(r.errorAt, t.size()) << t;
  }
  EXPECT_FALSE(parseJson(std::string(100000, '[')).ok);  // refused, not a crash
}

// Mutations of a valid document (bytes changed, cut, repeated): the reader
// answers each with a value or a fault inside the text, never a crash.
TEST(JsonRead, MutatedDocumentsAreAnsweredSafely) {
  const std::string base = R"({"a":[1.50,-2e3,true,null,{"b":"x\/y\u00e3\n"}],"c":{"d":[[],{}]}})";
  unsigned seed = static_cast<unsigned>(plat::nowMillis());
  std::printf("seed %u\n", seed);
  uint32_t x = seed;
  // A linear congruential step that returns the top 24 bits; the seed is printed so that a failing
  // run can be repeated.
  auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
  const std::string alphabet = "{}[]\",:\\/u0123456789.eE+-truefalsnl \t\r\x80\xff";
  for (int i = 0; i < 20000; ++i) {
    std::string t = base;
    // One to four mutations per copy: replace a byte, insert one, erase up to seven, or repeat up
    // to fifteen bytes in place.
    for (int k = 1 + next() % 4; k > 0; --k) {
      size_t at = next() % (t.size() + 1);
      switch (next() % 4) {
        case 0: if (at < t.size()) t[at] = alphabet[next() % alphabet.size()]; break;
        case 1: t.insert(at, 1, alphabet[next() % alphabet.size()]); break;
        case 2: t.erase(at, next() % 8); break;
        default: t.insert(at, t.substr(at, next() % 16)); break;
      }
    }
    // Odd rounds read with case-free top keys, so both reading modes get the mutated texts.
    JsonResult r = parseJson(t, i % 2);
    if (r.ok) {
      // A value that was read must also be written back without a fault.
      HASHTOJSON(r.value);
    } else {
      ASSERT_LE(r.errorAt, t.size()) << t;
      ASSERT_FALSE(r.message.empty()) << t;
    }
  }
}

TEST(JsonRead, TopKeysWithoutRegardToCase) {
  JsonResult r = parseJson(R"({"Nome":"x","inner":{"Abc":1}})", true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.get(Value("NOME")).string(), "x");
  EXPECT_EQ(r.value.get(Value("nome")).string(), "x");
  EXPECT_TRUE(r.value.get(Value("INNER")).isHash());
  EXPECT_TRUE(r.value.get(Value("INNER")).get(Value("abc")).isNil());  // the top table only
  JsonResult exact = parseJson(R"({"Nome":"x"})");
  EXPECT_TRUE(exact.value.get(Value("NOME")).isNil());
}

class JsonToHash : public FolderTest {};

TEST_F(JsonToHash, LineEndsAreRemovedBeforeReading) {
  // CR and LF are removed from the whole text, inside strings too, so "x\ny" reads "xy".
  Value v = JSONTOHASH("{\"a\":\r\n\"x\ny\"}");
  EXPECT_EQ(v.get(Value("a")).string(), "xy");
}

TEST_F(JsonToHash, MalformedTextIsSavedLoggedShownAndGivesAnEmptyList) {
  ScriptedUser user;
  Value v = JSONTOHASH("{\"a\":[1,2}");
  EXPECT_TRUE(v.isArray());
  EXPECT_EQ(v.size(), 0u);
  std::string log = read("ERRO.LOG");
  size_t at = log.find("Processando string JSON;verifique : ");
  ASSERT_NE(at, std::string::npos) << log;
  // The named file holds the text that failed.
  size_t end = log.find_first_of("\r\n", at);
  // 36 is the length of "Processando string JSON;verifique : "; what follows it, up to the line
  // end, is the name of the file holding the failed text.
  std::string file = log.substr(at + 36, end - at - 36);
  while (!file.empty() && file.back() == ' ') file.pop_back();
  EXPECT_EQ(read(file), "{\"a\":[1,2}") << file;
  // The saved file is removed so it does not outlive the test.
  plat::removeFile(file);
}

TEST_F(JsonToHash, MakersEnvironmentKeepsEveryTextInATemporaryFile) {
  // With AMBIENTE set like this, every text read is also saved, even one that parses.
  plat::setEnv("AMBIENTE", "korvo-dev");
  std::string tmp = dir() + "/tmp";
  plat::makeDir(tmp);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* var : {"TMPDIR", "TEMP", "TMP"}) {  // the temporary folder on either system
    saved.emplace_back(var, plat::getEnv(var));
    plat::setEnv(var, tmp);
  }
  // Counted before and after, so exactly one new file must appear in the temporary folder.
  auto before = plat::listDir(tmp).size();
  Value v = JSONTOHASH("[1]");
  plat::unsetEnv("AMBIENTE");
  for (auto& [var, old] : saved)
    if (old) plat::setEnv(var, *old);
    else plat::unsetEnv(var);
  EXPECT_EQ(v.size(), 1u);
  auto after = plat::listDir(tmp);
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(read(tmp + "/" + after.back().name), "[1]");
}

TEST(HashToJson, TheLibrarysLayout) {
  Value t = Value::hash();
  t.set(Value("a"), Value(1));
  t.set(Value("b"), Value("x/y"));
  // "/" is written as "\/", and passing false drops the outer braces.
  EXPECT_EQ(HASHTOJSON(t), "{ \"a\": 1, \"b\": \"x\\/y\" }");
  EXPECT_EQ(HASHTOJSON(t, false), "\"a\": 1, \"b\": \"x\\/y\"");

  Value inner = Value::hash();
  inner.set(Value("e"), Value::logical(true));
  Value d = Value::hash();
  d.set(Value("d"), inner);
  // A hash inside a hash is written as an array holding one object.
  EXPECT_EQ(HASHTOJSON(d), "{ \"d\": [ { \"e\": true } ] }");

  Value misc = Value::hash();
  misc.set(Value("n"), Value::number(1.5, 2));
  misc.set(Value("z"), Value());
  misc.set(Value("q"), Value("say \"hi\""));
  misc.set(Value("l"), Value::array({Value("a"), Value(2)}));
  misc.set(Value("o"), Value::array({t}));
  EXPECT_EQ(HASHTOJSON(misc),
            "{ \"n\": 1.50, \"z\": null, \"q\": \"say \\\"hi\\\"\", \"l\": [ \"a\", 2 ], "
            "\"o\": [ { \"a\": 1, \"b\": \"x\\/y\" } ] }");
  EXPECT_EQ(HASHTOJSON(Value::array({t, inner})), "[ { \"a\": 1, \"b\": \"x\\/y\" }, { \"e\": true } ]");
}

TEST(HashToJson, ReadsBackWhatItWrites) {
  JsonResult r = parseJson(R"({"id":7,"nome":"A\/B","ok":false,"itens":[{"v":1.25},{"v":null}]})");
  ASSERT_TRUE(r.ok);
  // Writing and then reading again must give the same shape.
  std::string text = HASHTOJSON(r.value);
  JsonResult again = parseJson(text);
  ASSERT_TRUE(again.ok) << text;
  EXPECT_EQ(shape(again.value), shape(r.value));
}

}  // namespace
}  // namespace kor::os
