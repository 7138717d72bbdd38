// JSONTOHASH and HASHTOJSON: a JSON reader that keeps key order and the
// decimals of number texts, and the library's JSON writer.
#include "os/json.h"

#include <charconv>
#include <cmath>

#include "errors/errorlog.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "runtime/runtime.h"
#include "values/charset.h"
#include "values/convert.h"
#include "values/cp850.h"

namespace kor::os {

namespace {

// Deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxDepth = 512;

// A recursive-descent reader that walks s_ with pos_. Each rule returns false on failure; message_
// keeps the reason, and fault() reports the position where reading stopped.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  JsonResult run(bool topIgnoreCase) {
    JsonResult r;
    skipBlanks();
    Value v;
    // Only the top-level value receives the ignore-case flag. object() reads its members through
    // value(item, depth + 1) with the default false, so nested objects always compare keys with
    // case.
    if (!value(v, 0, topIgnoreCase)) return fault();
    skipBlanks();
    // Anything other than blanks after the first complete value is an error, so "1 2" fails at the
    // '2'.
    if (pos_ != s_.size()) {
      message_ = "texto depois do fim do documento";
      return fault();
    }
    r.ok = true;
    r.value = std::move(v);
    return r;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
  std::string message_;

  JsonResult fault() const {
    JsonResult r;
    r.errorAt = pos_;
    r.message = message_;
    return r;
  }
  // Only the first reason is kept, so the callers that return false as the recursion unwinds
  // cannot replace it with a vaguer one.
  bool fail(std::string_view why) {
    if (message_.empty()) message_ = std::string(why);
    return false;
  }
  bool atEnd() const { return pos_ >= s_.size(); }
  // At the end of the text, peek gives '\0'. In value() that falls to number(), which fails with
  // "valor esperado".
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }
  void skipBlanks() {
    while (!atEnd() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
  }
  bool literal(std::string_view word) {
    // substr stops at the end of the text, so "tru" at the end simply differs from "true" and
    // fails instead of reading past the end.
    if (s_.substr(pos_, word.size()) != word) return fail("palavra desconhecida");
    pos_ += word.size();
    return true;
  }

  bool value(Value& out, int depth, bool ignoreCase = false) {
    if (depth > kMaxDepth) return fail("aninhamento profundo demais");
    switch (peek()) {
      case '{': return object(out, depth, ignoreCase);
      case '[': return array(out, depth);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = Value(text);
        return true;
      }
      case 't': out = Value::logical(true); return literal("true");
      case 'f': out = Value::logical(false); return literal("false");
      case 'n': out = Value(); return literal("null");
      default: return number(out);
    }
  }

  bool object(Value& out, int depth, bool ignoreCase) {
    ++pos_;  // '{'
    out = Value::hash();
    out.hashRep()->ignoreCase = ignoreCase;
    skipBlanks();
    // An empty object is accepted here. After a comma, another key is required, so "{\"a\":1,}"
    // fails with "nome de chave esperado".
    if (peek() == '}') return ++pos_, true;
    for (;;) {
      skipBlanks();
      if (peek() != '"') return fail("nome de chave esperado");
      std::string key;
      if (!string(key)) return false;
      skipBlanks();
      if (peek() != ':') return fail("':' esperado");
      ++pos_;
      skipBlanks();
      Value item;
      if (!value(item, depth + 1)) return false;
      out.set(Value(key), std::move(item));
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') return ++pos_, true;
      return fail("',' ou '}' esperado");
    }
  }

  bool array(Value& out, int depth) {
    ++pos_;  // '['
    out = Value::array();
    skipBlanks();
    if (peek() == ']') return ++pos_, true;
    for (;;) {
      skipBlanks();
      Value item;
      if (!value(item, depth + 1)) return false;
      out.push(std::move(item));
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') return ++pos_, true;
      return fail("',' ou ']' esperado");
    }
  }

  // Four hexadecimal digits after "\u"; -1 when they are not.
  long hex4() {
    if (pos_ + 4 > s_.size()) return -1;
    long v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_ + i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    pos_ += 4;
    return v;
  }

  static std::string utf8Of(long cp) {
    std::string u;
    if (cp < 0x80) {
      u += static_cast<char>(cp);
    } else if (cp < 0x800) {
      u += static_cast<char>(0xC0 | (cp >> 6));
      u += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      u += static_cast<char>(0xE0 | (cp >> 12));
      u += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      u += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      u += static_cast<char>(0xF0 | (cp >> 18));
      u += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      u += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      u += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return u;
  }

  // "\uXXXX" (a surrogate pair joined) as code page 850.
  void unicodeEscape(std::string& out) {
    size_t start = pos_ - 2;
    long cp = hex4();
    if (cp < 0) {
      out.append(s_.substr(start, 2));  // not an escape after all: kept as written
      return;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
      size_t save = pos_;
      pos_ += 2;
      long low = hex4();
      if (low >= 0xDC00 && low <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      else pos_ = save;
    }
    // NUL and surrogates left unpaired become '?', as do characters that utf8ToOem gives back as
    // empty.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += '?';
      return;
    }
    std::string oem = values::utf8ToOem(utf8Of(cp));
    out += oem.empty() ? std::string("?") : oem;
  }

  void escape(std::string& out) {
    char c = s_[pos_++];
    switch (c) {
      // Beyond the standard escapes, the braces and brackets are also taken. "\n" becomes a CR LF
      // pair, while \b, \f, \r and \t are dropped altogether.
      case '"': case '/': case '{': case '}': case '[': case ']': case '\\': out += c; break;
      case 'n': out += "\r\n"; break;
      case 'b': case 'f': case 'r': case 't': break;
      case 'u': unicodeEscape(out); break;
      default: out += '\\'; out += c; break;  // unknown: kept as written
    }
  }

  bool string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (atEnd()) return fail("texto sem aspas de fechamento");
      char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character also counts as an unclosed text, so escape() never reads
      // past the end.
      if (atEnd()) return fail("texto sem aspas de fechamento");
      escape(out);
    }
  }

  size_t digits() {
    size_t n = 0;
    while (!atEnd() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_, ++n;
    return n;
  }

  // -?digits[.digits][(e|E)[+-]digits]; the decimals are those written,
  // less the exponent ("1.50" two, "2e3" none, "25e-1" one).
  bool number(Value& out) {
    // Take "25e-1": decimals is 0 and exponent is -1, so dec = 1. For "1.5e2", dec = 1 - 2 = -1,
    // which is clamped to 0. The result is always kept between 0 and 255.
    size_t start = pos_;
    if (peek() == '-') ++pos_;
    // A leading '+', '.' or letter fails here. Leading zeros such as "007" pass, because digits()
    // accepts any run of digits.
    if (digits() == 0) return fail("valor esperado");
    long decimals = 0;
    if (peek() == '.') {
      ++pos_;
      decimals = static_cast<long>(digits());
      if (decimals == 0) return fail("algarismo esperado depois do ponto");
    }
    long exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      bool negative = peek() == '-';
      if (peek() == '+' || peek() == '-') ++pos_;
      size_t expStart = pos_;
      if (digits() == 0) return fail("expoente sem algarismos");
      std::from_chars(s_.data() + expStart, s_.data() + pos_, exponent);
      // The cap only bounds the decimals arithmetic. The value itself is parsed from the full text
      // below, so an exponent that overflows a double makes from_chars fail and gives this fault.
      if (exponent > 400) exponent = 400;  // an overflowing exponent gives the result below
      if (negative) exponent = -exponent;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, v);
    if (ec != std::errc() || !std::isfinite(v)) return fail("número fora dos limites"_cp);
    long dec = decimals - exponent;
    out = Value::number(v, static_cast<int>(dec < 0 ? 0 : dec > 255 ? 255 : dec));
    return true;
  }
};

// Only LF, and CR directly before LF, are removed; a lone CR stays. Line breaks written raw inside
// a JSON text therefore disappear from that text.
std::string withoutLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The variable's value is upper-cased before the prefix test, so its case does not matter.
bool makersEnvironment() {
  auto v = plat::getEnv("AMBIENTE");
  if (!v) return false;
  std::string s = *v;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s.rfind("KORVO", 0) == 0;
}

// When no temporary name could be made, nothing is written and the empty name is passed on to the
// error report.
std::string saveToTempFile(std::string_view text) {
  std::string name = plat::makeTempFile("", "JSO");
  if (!name.empty()) plat::writeWholeFile(name, text);
  return name;
}

void reportFault(const JsonResult& r, const std::string& savedIn) {
  rt::ErrorRecord e = rt::makeError(rt::kErrSyntax, "JSON", 1, "Processando string JSON;verifique : " + savedIn);
  // The position is 1-based and counts within the text with its line ends removed, which is the
  // text the temporary file holds.
  e.description = r.message + std::string(" (posição "_cp) + std::to_string(r.errorAt + 1) + ")";
  err::SHOWERRO(e);
}

// --- writer ---------------------------------------------------------------

void writeValue(std::string& out, const Value& v, bool braces);

// The key is written in its text form without escaping, so a quote inside a key ends up unescaped
// in the output.
std::string label(const Value& key) { return "\"" + X_TO_C(key).string() + "\": "; }

// Only the first element is checked; the rest of the list is written with writeList whatever their
// kinds.
bool isListOfTables(const Value& v) { return v.isArray() && v.size() > 0 && v.at(0).isHash(); }

// Backslash before every double quote and every slash.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '/') out += '\\';
    out += c;
  }
  return out;
}

void writeList(std::string& out, const Value& list) {
  out += "[ ";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    writeValue(out, list.at(i), true);
  }
  out += " ]";
}

// A list that is not a list of tables: texts quoted as they stand, other
// values in their text form.
void writePlainList(std::string& out, const Value& list) {
  out += "[ ";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    const Value& item = list.at(i);
    // Texts in plain lists are not passed through escaped(), unlike single text values.
    if (item.isText()) out += "\"" + item.string() + "\"";
    else out += X_TO_C(item).string();
  }
  out += " ]";
}

void writeElement(std::string& out, const Value& v) {
  if (isListOfTables(v)) writeList(out, v);
  else if (v.isArray()) writePlainList(out, v);
  else if (v.isLogical()) out += v.log() ? "true" : "false";
  else if (v.isNumber()) out += STRTRIM(v).string();
  else if (v.isNil()) out += "null";
  else out += "\"" + escaped(X_TO_C(v, Value(), Value::logical(true)).str()) + "\"";
}

void writeTable(std::string& out, const Value& table, bool braces) {
  if (braces) out += "{ ";
  bool first = true;
  for (auto& [key, item] : table.hashRep()->pairs) {
    if (!first) out += ", ";
    first = false;
    out += label(key);
    // A nested table is written wrapped in a list, as "key": [ { ... } ], with its own braces
    // always on.
    if (item.isHash()) {
      out += "[ ";
      writeTable(out, item, true);
      out += " ]";
    } else {
      writeElement(out, item);
    }
  }
  // With braces false, the outer table's pairs are written with no braces around them.
  if (braces) out += " }";
}

void writeValue(std::string& out, const Value& v, bool braces) {
  if (v.isHash()) writeTable(out, v, braces);
  else if (v.isArray()) writeList(out, v);
  else writeElement(out, v);
}

}  // namespace

JsonResult parseJson(std::string_view text, bool topIgnoreCase) { return Reader(text).run(topIgnoreCase); }

// In the environment that makersEnvironment detects, the cleaned text is saved before parsing;
// otherwise it is saved only after a failure. A failure shows the error and returns an empty
// array.
Value JSONTOHASH(std::string_view text, bool caseSensitive) {
  std::string clean = withoutLineEnds(text);
  std::string savedIn;
  if (makersEnvironment()) savedIn = saveToTempFile(clean);
  // caseSensitive is inverted to become the reader's ignore-case flag, which applies only to the
  // top-level object.
  JsonResult r = parseJson(clean, !caseSensitive);
  if (r.ok) return r.value;
  if (savedIn.empty()) savedIn = saveToTempFile(clean);
  reportFault(r, savedIn);
  return Value::array();
}

std::string HASHTOJSON(const Value& v, bool braces) {
  std::string out;
  writeValue(out, v, braces);
  return out;
}

void declareJsonRoutines(rt::RoutineTable& t) {
  t.add("JSONTOHASH", [](Args& a) {
    // When the second argument is not logical, it defaults to true, so keys are case-sensitive
    // unless false is passed.
    return JSONTOHASH(a[0].str(), a[1].isLogical() ? a[1].log() : true);
  }, rt::kEffects);
  t.add("HASHTOJSON", [](Args& a) {
    // Braces default to true when the second argument is not logical.
    return Value(HASHTOJSON(a[0], a[1].isLogical() ? a[1].log() : true));
  }, rt::kPure);
}

}  // namespace kor::os
