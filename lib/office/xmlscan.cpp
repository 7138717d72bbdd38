// The forward XML scanner of the spreadsheet readers.
#include "office/xmlscan.h"

#include <cstdint>

namespace kor::office {

std::string_view XmlTag::local() const {
  // Any namespace prefix is dropped; "x:row" gives "row".
  size_t c = name.find(':');
  return c == std::string_view::npos ? name : name.substr(c + 1);
}

// Reads the next name="value" pair from attrs, starting at i, and leaves i just past the closing
// quote. Either quote character works. Spaces, though not tabs, may follow '='. Given r="A1"
// t='s', the first call yields r and A1.
bool XmlTag::nextAttr(size_t& i, std::string_view& attrName, std::string_view& value) const {
  while (i < attrs.size() && (attrs[i] == ' ' || attrs[i] == '\t' || attrs[i] == '\r' || attrs[i] == '\n')) ++i;
  if (i >= attrs.size()) return false;
  size_t eq = attrs.find('=', i);
  if (eq == std::string_view::npos) return false;
  std::string_view n = attrs.substr(i, eq - i);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
  size_t q = eq + 1;
  while (q < attrs.size() && attrs[q] == ' ') ++q;
  // A value without quotes, or with no closing quote, ends the scan with false.
  if (q >= attrs.size() || (attrs[q] != '"' && attrs[q] != '\'')) return false;
  size_t close = attrs.find(attrs[q], q + 1);
  if (close == std::string_view::npos) return false;
  attrName = n;
  value = attrs.substr(q + 1, close - q - 1);
  i = close + 1;
  return true;
}

// The first attribute with a matching full name wins. Names are compared as written, prefix
// included.
std::optional<std::string_view> XmlTag::attr(std::string_view attrName) const {
  size_t i = 0;
  std::string_view n, v;
  while (nextAttr(i, n, v))
    if (n == attrName) return v;
  return std::nullopt;
}

// Skips comments, CDATA, declarations and processing instructions, and returns the next start or
// end tag. Text before each tag, and CDATA content, is appended to text when given. False at the
// end of input. An unterminated construct or an empty tag name also sets failed_ and moves to the
// end.
bool XmlScan::next(XmlTag& tag, std::string* text) {
  for (;;) {
    size_t lt = s_.find('<', pos_);
    if (lt == std::string_view::npos) {
      pos_ = s_.size();
      return false;
    }
    if (text) text->append(s_.substr(pos_, lt - pos_));
    std::string_view rest = s_.substr(lt);
    if (rest.substr(0, 4) == "<!--") {
      size_t e = s_.find("-->", lt + 4);
      if (e == std::string_view::npos) break;
      pos_ = e + 3;
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      size_t e = s_.find("]]>", lt + 9);
      if (e == std::string_view::npos) break;
      // CDATA is taken as already unescaped text: mark it so xmlUnescape
      // leaves it alone by escaping its ampersands.
      if (text)
        for (char c : s_.substr(lt + 9, e - lt - 9)) *text += c == '&' ? std::string("&amp;") : std::string(1, c);
      pos_ = e + 3;
      continue;
    }
    if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
      size_t e = s_.find('>', lt);
      if (e == std::string_view::npos) break;
      pos_ = e + 1;
      continue;
    }
    // A tag: quoted attribute values may hold '>'.
    size_t i = lt + 1;
    char quote = 0;
    for (; i < s_.size(); ++i) {
      char c = s_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (i >= s_.size()) break;
    std::string_view inner = s_.substr(lt + 1, i - lt - 1);
    pos_ = i + 1;
    tag = XmlTag{};
    // For "<row r=\"1\"/>" the name is "row", attrs is r="1" and selfClosing is set. A leading '/'
    // marks an end tag.
    if (!inner.empty() && inner[0] == '/') {
      tag.end = true;
      inner.remove_prefix(1);
    }
    if (!inner.empty() && inner.back() == '/') {
      tag.selfClosing = true;
      inner.remove_suffix(1);
    }
    size_t sp = inner.find_first_of(" \t\r\n");
    tag.name = inner.substr(0, sp);
    tag.attrs = sp == std::string_view::npos ? std::string_view() : inner.substr(sp + 1);
    if (tag.name.empty()) break;
    return true;
  }
  failed_ = true;
  pos_ = s_.size();
  return false;
}

namespace {

void appendUtf8(std::string& out, uint32_t cp) {
  // Zero, surrogates and values above 0x10FFFF are written as '?'.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = '?';
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string xmlUnescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    size_t semi = raw.find(';', i);
    // An '&' with no ';' within 12 characters is kept as a literal '&'.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    std::string_view e = raw.substr(i + 1, semi - i - 1);
    if (e == "amp") out += '&';
    else if (e == "lt") out += '<';
    else if (e == "gt") out += '>';
    else if (e == "quot") out += '"';
    else if (e == "apos") out += '\'';
    else if (!e.empty() && e[0] == '#') {
      uint32_t cp = 0;
      bool hex = e.size() > 1 && (e[1] == 'x' || e[1] == 'X');
      // Digits stop being read once the value passes 0x10FFFF, and appendUtf8 then writes '?'. A
      // bad digit or "&#;" leaves 0, which also gives '?'. "&#233;" and "&#xE9;" both give U+00E9
      // as two UTF-8 bytes.
      for (size_t k = hex ? 2 : 1; k < e.size() && cp <= 0x10FFFF; ++k) {
        char c = e[k];
        int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) {
          cp = 0;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      }
      appendUtf8(out, cp);
    } else {
      out.append(raw.substr(i, semi - i + 1));  // unknown: left as written
    }
    i = semi;
  }
  return out;
}

}  // namespace kor::office
