// NTX keys: a key expression's value as the index's fixed-size bytes.
#include "tables/engine/ntxkey.h"

#include <cmath>
#include <cstring>

#include "values/textform.h"

namespace kor::tables::ntx {

// Memo values key like text; any type not listed here gives nullopt, so nothing of that type can
// be keyed.
std::optional<KeyType> keyTypeOf(const Value& v) {
  switch (v.type()) {
    case VType::Text:
    case VType::Memo:
      return KeyType::Text;
    case VType::Number:
      return KeyType::Number;
    case VType::Date:
      return KeyType::Date;
    case VType::Logical:
      return KeyType::Logical;
    default:
      return std::nullopt;
  }
}

std::optional<KeyFormat> keyFormatOf(const Value& v) {
  std::optional<KeyType> t = keyTypeOf(v);
  if (!t) return std::nullopt;
  switch (*t) {
    case KeyType::Text:
      return KeyFormat{*t, int(v.textLen()), 0};
    case KeyType::Number:
      return KeyFormat{*t, ownWidth(v), v.decimals()};
    case KeyType::Date:
      return KeyFormat{*t, 8, 0};
    case KeyType::Logical:
      return KeyFormat{*t, 1, 0};
  }
  return std::nullopt;
}

// Builds a number key of exactly size bytes; a size of 0 or less gives an empty key and a negative
// decimals count is treated as 0.
std::string numberKey(double n, int size, int decimals) {
  if (size <= 0) return std::string();
  if (decimals < 0) decimals = 0;
  std::string t;
  bool neg = false;
  if (std::isfinite(n)) {
    t = numberText(n, decimals);
    if (!t.empty() && t[0] == '-') {
      neg = true;
      t.erase(0, 1);
    }
  } else {
    neg = n < 0;
    // One byte longer than the key, so the overflow branch below always runs and infinities
    // saturate like values too large to fit.
    t.assign(size_t(size) + 1, '9');  // does not fit: saturates below
  }
  if (t.size() > size_t(size)) {
    // The largest magnitude the key holds: all nines, the point in place.
    t.assign(size_t(size), '9');
    // With size 5 and decimals 2 the key becomes "99.99": the point goes to index 5-2-1 = 2;
    // without decimals it stays all nines.
    if (decimals > 0 && decimals < size) t[size_t(size - decimals - 1)] = '.';
  } else {
    // Left-padded with zeros to the full size: a 3-byte text in a 6-byte key gets three leading
    // zeros.
    t.insert(0, size_t(size) - t.size(), '0');
  }
  // Each digit byte becomes 0x5C minus it ('0' to 0x2C, '9' to 0x23), so a negative key's digit
  // bytes all lie below '0' and a larger magnitude gives smaller bytes; points stay as they are.
  if (neg)
    for (char& c : t)
      if (c >= '0' && c <= '9') c = char(0x5C - c);
  return t;
}

bool appendKey(const Value& v, const KeyFormat& f, std::string& out) {
  std::optional<KeyType> t = keyTypeOf(v);
  // On a type mismatch nothing is appended to out.
  if (!t || *t != f.type) return false;
  const size_t size = size_t(f.size < 0 ? 0 : f.size);
  switch (f.type) {
    case KeyType::Text: {
      std::string_view s = v.str();
      if (s.size() >= size) {
        out.append(s.substr(0, size));
      } else {
        out.append(s);
        out.append(size - s.size(), ' ');
      }
      return true;
    }
    case KeyType::Number:
      out += numberKey(v.num(), f.size, f.decimals);
      return true;
    case KeyType::Date: {
      std::string d = dtos(v.dateTime());
      d.resize(size, ' ');
      out += d;
      return true;
    }
    case KeyType::Logical: {
      std::string l(1, v.log() ? 'T' : 'F');
      l.resize(size, ' ');
      out += l;
      return true;
    }
  }
  return false;
}

std::optional<std::string> encodeKey(const Value& v, const KeyFormat& f) {
  std::string out;
  if (!appendKey(v, f, out)) return std::nullopt;
  return out;
}

std::optional<std::string> seekKey(const Value& v, const KeyFormat& f) {
  // A text seek value is only cut, never padded, so the seek can match it as a prefix of longer
  // keys.
  if (f.type == KeyType::Text && v.isText()) {
    std::string_view s = v.str();
    return std::string(s.substr(0, size_t(f.size < 0 ? 0 : f.size)));
  }
  return encodeKey(v, f);
}

Value decodeKey(std::string_view key, const KeyFormat& f) {
  switch (f.type) {
    case KeyType::Text:
      return Value(key);
    case KeyType::Number: {
      std::string t(key);
      bool neg = false;
      // The sign is judged by the first byte that is neither point nor blank: below '0' means a
      // complemented negative key.
      for (char c : t)
        if (c != '.' && c != ' ') {
          neg = static_cast<unsigned char>(c) < '0';
          break;
        }
      if (neg)
        for (char& c : t)
          if (c >= 0x23 && c <= 0x2C) c = char(0x5C - c);
      double n = valNumber(t).num();
      return Value::number(neg ? -n : n, f.decimals, f.size);
    }
    case KeyType::Date:
      return Value::date(stod(key));
    case KeyType::Logical:
      return Value::logical(!key.empty() && (key[0] == 'T' || key[0] == 't' || key[0] == 'Y' || key[0] == 'y'));
  }
  return Value();
}

}  // namespace kor::tables::ntx
