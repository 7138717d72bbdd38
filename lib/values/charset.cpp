// Character sets: code page 850, Windows-1252, UTF-8 and HTML, and the
// accent conversions of TROCAACENTO.
#include "values/charset.h"

#include <array>
#include <vector>

#include "platform/platform.h"
#include "runtime/frames.h"
#include "values/cp850.h"
#include "values/hooks.h"
#include "values/textform.h"

namespace kor {

namespace values {

namespace {

// Encodes a code point as one, two or three UTF-8 bytes. For example, U+00E3 becomes 0xC3 0xA3:
// 0xE3 >> 6 gives 3 and 0xE3 & 0x3F gives 0x23.
std::string utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// --- the accent table -----------------------------------------------------------

struct AccentRow {
  // Each row holds one character in Windows-1252, CP850, plain ASCII and UTF-8 (or HTML entity)
  // form, so one row serves every conversion direction.
  std::string ansi, oem, plain, utf8;
  std::string printer;     // mode 5 form
  bool oemIsPlain = false;  // rows whose CP850 form is a plain vowel
  bool utf8Only = false;    // row 54: only ever a UTF-8 source
};

// Row data: the letter, its plain form, and the mode 5 accent mark ("'"
// acute, "," cedilla, "~" tilde, "`" grave, "\"" diaeresis; 0 = stays).
struct RowDef {
  char32_t letter;
  char plain;
  char mark;
};

const std::vector<AccentRow>& accentTable() {
  // The table is built once, on first use, by the function-local static. Row numbers count from 1
  // in `defs` order and match the numbers in its comments.
  static const std::vector<AccentRow> rows = [] {
    const RowDef defs[] = {
        {U'Ã', 'A', '~'}, {U'Õ', 'O', '~'}, {U'ã', 'a', '~'}, {U'õ', 'o', '~'},                   // 1-4
        {U'Á', 'A', '\''}, {U'É', 'E', '\''}, {U'Í', 'I', '\''}, {U'Ó', 'O', '\''}, {U'Ú', 'U', '\''},  // 5-9
        {U'á', 'a', '\''}, {U'é', 'e', '\''}, {U'í', 'i', '\''}, {U'ó', 'o', '\''}, {U'ú', 'u', '\''},  // 10-14
        {U'ç', 'c', ','}, {U'Ç', 'C', ','},                                                      // 15-16
        {U'Â', 'A', 0}, {U'Ê', 'E', 0}, {U'Î', 'I', 0}, {U'Ô', 'O', 0}, {U'Û', 'U', 0},          // 17-21
        {U'â', 'a', 0}, {U'ê', 'e', 0}, {U'î', 'i', 0}, {U'ô', 'o', 0}, {U'û', 'u', 0},          // 22-26
        {U'º', 'o', 0}, {U'ª', 'a', 0}, {U'ü', 'u', 0}, {U'à', 'a', 0},                          // 27-30
        {U'&', '&', 0},                                                                          // 31
        {U'ä', 'a', '"'}, {U'Ï', 'I', '"'},                                                      // 32-33
        {U'<', '<', 0}, {U'>', '>', 0},                                                          // 34-35
        {U'Ü', 'U', '"'}, {U'À', 'A', '`'},                                                      // 36-37
        {U'ñ', 'n', '~'}, {U'Ñ', 'N', '~'},                                                      // 38-39
        {U'è', 'e', '`'}, {U'ì', 'i', '`'}, {U'ò', 'o', '`'}, {U'ù', 'u', '`'},                  // 40-43
        {U'È', 'E', '`'}, {U'Ì', 'I', '`'}, {U'Ò', 'O', '`'}, {U'Ù', 'U', '`'},                  // 44-47
        {U'ë', 'e', '"'}, {U'ï', 'i', '"'}, {U'ö', 'o', '"'},                                    // 48-50
        {U'Ä', 'A', '"'}, {U'Ë', 'E', '"'}, {U'Ö', 'O', '"'},                                    // 51-53
        {U'º', 'o', 0},                                                                          // 54
    };
    std::vector<AccentRow> out;
    int number = 0;
    for (const RowDef& d : defs) {
      ++number;
      AccentRow r;
      r.plain = std::string(1, d.plain);
      // Only the low byte of the code point is kept; for the letters here, all below 0x100, that
      // is their Latin-1 byte.
      r.ansi = std::string(1, static_cast<char>(d.letter));  // Windows-1252 = Latin-1 here
      r.oem = std::string(1, static_cast<char>(cp850FromUnicode(d.letter)));
      r.utf8 = utf8Of(d.letter);
      // A marked row prints as letter, backspace and mark to overstrike the accent; for example
      // 'ã' becomes "a\b~". Rows with mark 0 print their CP850 byte.
      r.printer = d.mark ? r.plain + '\b' + d.mark : r.oem;
      switch (number) {
        // Rows 27, 31, 34 and 35 put HTML entity text in the UTF-8 slot, so mode 6 and modes 7/8
        // write or match entities for these characters.
        case 27: r.utf8 = "&deg;"; break;
        case 31: r.utf8 = "&amp;"; break;
        case 34: r.utf8 = "&lt;"; break;
        case 35: r.utf8 = "&gt;"; break;
        // Rows 45 and 52 get a plain vowel as their CP850 form and are flagged, so byteMap never
        // uses that vowel as a source byte.
        case 45: r.oem = "I"; r.oemIsPlain = true; break;
        case 52: r.oem = "E"; r.oemIsPlain = true; break;
        // Row 54 repeats row 27's letter but keeps its real UTF-8 bytes; it is flagged so only
        // modes 7 and 8, which match UTF-8 text, use it.
        case 54: r.utf8Only = true; break;
        default: break;
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return rows;
}

// Per-byte lookup of a character-by-character mode: the replacement of
// each byte, or nullptr to keep it.
using ByteMap = std::array<const std::string*, 256>;

// Builds and caches one 256-entry table per mode on first request. Modes 1, 2, 5 and 6 read CP850
// source bytes, and modes 3 and 4 read Windows-1252 bytes. The mode indexes the arrays directly,
// so callers pass only 1 to 6.
const ByteMap& byteMap(int mode) {
  static std::array<ByteMap, 7> maps;
  static std::array<bool, 7> built{};
  if (!built[mode]) {
    ByteMap& m = maps[mode];
    m.fill(nullptr);
    bool fromOem = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    for (const AccentRow& r : accentTable()) {
      if (r.utf8Only || (fromOem && r.oemIsPlain)) continue;
      unsigned char src = static_cast<unsigned char>((fromOem ? r.oem : r.ansi)[0]);
      if (m[src]) continue;  // the first matching row wins
      // Targets point into the static row vector, which lives for the whole program, so the cached
      // pointers stay valid.
      const std::string* target = nullptr;
      switch (mode) {
        case 1: case 4: target = &r.plain; break;
        case 2: target = &r.ansi; break;
        case 3: target = &r.oem; break;
        case 5: target = &r.printer; break;
        case 6: target = &r.utf8; break;
        default: break;
      }
      m[src] = target;
    }
    built[mode] = true;
  }
  return maps[mode];
}

// Replaces non-overlapping matches from left to right; "aaa" with "aa" gives one replacement. With
// no match the string is not copied.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t pos = s.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  size_t last = 0;
  while (pos != std::string::npos) {
    out.append(s, last, pos - last);
    out.append(to);
    last = pos + from.size();
    pos = s.find(from, last);
  }
  out.append(s, last, std::string::npos);
  s.swap(out);
}

// --- plain code-page mappings ---------------------------------------------------------

// Single-byte tables built once from the system's conversion; when the
// system has none, from the CP850 table (Windows-1252 then read as Latin-1).
struct ByteTables {
  std::array<char, 256> oemToAnsi{}, ansiToOem{};
  std::array<std::string, 256> oemToUtf8;
  // For every byte it first tries the platform converter, accepting only a one-byte result, and
  // otherwise falls back to the CP850 table.
  ByteTables() {
    for (int b = 0; b < 256; ++b) {
      std::string in(1, static_cast<char>(b)), out;
      // Bytes below 0x80 are their own code point; the CP850 table is indexed from 0x80.
      char32_t uni = b < 0x80 ? static_cast<char32_t>(b) : kCp850ToUnicode[b - 0x80];
      if (plat::convertCodePage(in, plat::kCp850, plat::kCp1252, out) && out.size() == 1) {
        oemToAnsi[b] = out[0];
      } else {
        // In the fallback, code points above 0xFF or in 0x80-0x9F have no single Windows-1252 byte
        // here and become '?'.
        oemToAnsi[b] = uni <= 0xFF && !(uni >= 0x80 && uni < 0xA0) ? static_cast<char>(uni) : '?';
      }
      if (plat::convertCodePage(in, plat::kCp1252, plat::kCp850, out) && out.size() == 1) {
        ansiToOem[b] = out[0];
      } else {
        // Windows-1252 bytes 0x80-0x9F are not read as Latin-1 in the fallback and map to '?'.
        int o = b >= 0x80 && b < 0xA0 ? -1 : cp850FromUnicode(static_cast<char32_t>(b));
        ansiToOem[b] = o < 0 ? '?' : static_cast<char>(o);
      }
      // The UTF-8 slot accepts a converter result of any nonempty length; otherwise it encodes the
      // table's code point itself.
      if (!plat::convertCodePage(in, plat::kCp850, plat::kCpUtf8, out) || out.empty()) out = utf8Of(uni);
      oemToUtf8[b] = out;
    }
  }
};

const ByteTables& byteTables() {
  // Built once on first use and shared by all conversion calls.
  static const ByteTables t;
  return t;
}

bool ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// UTF-8 to CP850 with the CP850 table, for a system without a converter.
std::string utf8ToOemOwn(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    size_t len = 0;
    if (c < 0x80) cp = c, len = 1;
    else if (c >= 0xC2 && c <= 0xDF) cp = c & 0x1F, len = 2;
    else if (c >= 0xE0 && c <= 0xEF) cp = c & 0x0F, len = 3;
    else if (c >= 0xF0 && c <= 0xF4) cp = c & 0x07, len = 4;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // A bad lead byte, a truncated sequence or a bad continuation byte writes one '?' and moves on
    // by one byte, so decoding resumes at the next byte.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    int b = cp850FromUnicode(cp);
    // A code point with no CP850 form becomes '?'.
    out += b < 0 ? '?' : static_cast<char>(b);
    i += len;
  }
  return out;
}

// --- HTML ------------------------------------------------------------------------------

// HTML 4 names of the Latin-1 characters 160-255.
constexpr const char* kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// The entities HTMLTOCARAC replaces, in its order.
constexpr const char* kEntityOrder[68] = {
    "Aacute", "aacute", "Acirc",  "acirc",  "Agrave", "agrave", "Aring",  "aring",  "Atilde", "atilde",
    "Auml",   "auml",   "AElig",  "aelig",  "Eacute", "eacute", "Ecirc",  "ecirc",  "Egrave", "egrave",
    "Euml",   "euml",   "ETH",    "eth",    "Iacute", "iacute", "Icirc",  "icirc",  "Igrave", "igrave",
    "Iuml",   "iuml",   "Oacute", "oacute", "Ocirc",  "ocirc",  "Ograve", "ograve", "Oslash", "oslash",
    "Otilde", "otilde", "Ouml",   "ouml",   "Uacute", "uacute", "Ucirc",  "ucirc",  "Ugrave", "ugrave",
    "Uuml",   "uuml",   "Ccedil", "ccedil", "Ntilde", "ntilde", "lt",     "gt",     "amp",    "quot",
    "reg",    "copy",   "Yacute", "yacute", "THORN",  "thorn",  "szlig",  "apos",
};

// The five markup entities are checked first. Latin-1 names map index i to byte 160 + i, so
// "eacute", at index 73, gives byte 233. Unknown names give '?'.
char entityChar(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  for (int i = 0; i < 96; ++i)
    if (name == kLatin1Names[i]) return static_cast<char>(160 + i);
  return '?';
}

// An "&" that already begins an entity reference: a ";" follows before
// any blank.
bool beginsEntity(std::string_view s, size_t amp) {
  // A ';' must come before any blank or the end of the text: "&amp; x" qualifies, while "& b;" and
  // a trailing "&x" do not.
  for (size_t i = amp + 1; i < s.size(); ++i) {
    if (s[i] == ';') return true;
    if (s[i] == ' ') return false;
  }
  return false;
}

// The input is Windows-1252. Bytes 160-255 become named entities, and bytes 128-159 pass through
// unchanged.
std::string htmlEscape(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 4);
  for (size_t i = 0; i < ansi.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(ansi[i]);
    switch (c) {
      // An '&' that already starts a reference is kept as it is, so text that is already escaped
      // is not escaped twice.
      case '&': out += beginsEntity(ansi, i) ? "&" : "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '^': out += "&circ;"; break;
      case '~': out += "&tilde;"; break;
      default:
        if (c >= 160) {
          out += '&';
          out += kLatin1Names[c - 160];
          out += ';';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace

std::string replaceAccents(std::string_view text, int mode, bool showProgress) {
  // Trailing blanks are dropped before any mode, so every mode returns right-trimmed text.
  std::string_view s = rtrim(text);
  if (mode >= 1 && mode <= 6) {
    const ByteMap& m = byteMap(mode);
    std::string out;
    // Modes 5 and 6 can write several bytes per input byte, hence the larger reserve.
    out.reserve(s.size() + (mode == 5 || mode == 6 ? s.size() / 2 : 0));
    int64_t total = static_cast<int64_t>(s.size());
    if (showProgress) progress(0, total);
    for (size_t i = 0; i < s.size(); ++i) {
      const std::string* t = m[static_cast<unsigned char>(s[i])];
      if (t) out += *t;
      else out += s[i];
      // Progress is reported once every 1024 bytes, when the low ten bits of i are all ones,
      // besides the calls at start and end.
      if (showProgress && (i & 0x3FF) == 0x3FF) progress(static_cast<int64_t>(i + 1), total);
    }
    if (showProgress) progress(total, total);
    return out;
  }
  std::string out(s);
  // Modes 7 and 8 run one whole-text replacement per row, in table order, and report progress per
  // row. Any mode outside 1-8 returns the trimmed text unchanged.
  if (mode == 7 || mode == 8) {
    const auto& rows = accentTable();
    int64_t total = static_cast<int64_t>(rows.size());
    if (showProgress) progress(0, total);
    int64_t done = 0;
    for (const AccentRow& r : rows) {
      // Mode 7 turns each row's UTF-8 or entity text into the plain letter, and mode 8 into the
      // CP850 form.
      replaceAll(out, r.utf8, mode == 7 ? r.plain : r.oem);
      if (showProgress) progress(++done, total);
    }
  }
  return out;
}

std::string utf8ToOem(std::string_view s) {
  // ASCII is the same in both encodings and is returned without conversion.
  if (ascii(s)) return std::string(s);
  std::string out;
  // The platform converter is preferred; the table-driven decoder is used only when it fails.
  if (plat::convertCodePage(s, plat::kCpUtf8, plat::kCp850, out)) return out;
  return utf8ToOemOwn(s);
}

std::string oemToUtf8(std::string_view s) {
  if (ascii(s)) return std::string(s);
  const auto& t = byteTables();
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  // Each byte is converted through the per-byte table, so the output can be longer than the input.
  for (char c : s) out += t.oemToUtf8[static_cast<unsigned char>(c)];
  return out;
}

std::string ansiToOem(std::string_view s) {
  const auto& t = byteTables();
  std::string out(s);
  // Converts byte for byte, so the length never changes.
  for (char& c : out) c = t.ansiToOem[static_cast<unsigned char>(c)];
  return out;
}

std::string oemToAnsi(std::string_view s) {
  const auto& t = byteTables();
  std::string out(s);
  for (char& c : out) c = t.oemToAnsi[static_cast<unsigned char>(c)];
  return out;
}

// The text goes to Windows-1252 first because htmlEscape's entity names are indexed by Latin-1
// bytes.
std::string oemToHtml(std::string_view s) { return htmlEscape(oemToAnsi(s)); }

// A lone CR or LF stays inside the line, and the last line is flushed without a trailing <br>.
std::string memoToHtml(std::string_view memo, bool softBreaksAsBlanks) {
  // Split into lines at CR LF (and at soft breaks when they are line
  // breaks); each line is converted on its own and the breaks become <br>.
  std::string out, line;
  auto flush = [&](bool lineBreak) {
    out += oemToHtml(line);
    line.clear();
    if (lineBreak) out += "<br>";
  };
  for (size_t i = 0; i < memo.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(memo[i]);
    // The soft-break byte becomes a blank, or a <br> when soft breaks are line breaks; any LF
    // after it is kept in the line.
    if (c == 141) {
      if (softBreaksAsBlanks) line += ' ';
      else flush(true);
    } else if (c == '\r' && i + 1 < memo.size() && memo[i + 1] == '\n') {
      flush(true);
      ++i;
    } else {
      line += static_cast<char>(c);
    }
  }
  flush(false);
  return out;
}

// This is a strict well-formedness check. It rejects leads 0x80-0xC1 and above 0xF4, and overlong
// three-byte forms after 0xE0, whose second byte must be at least 0xA0. Continuation bytes must be
// 0x80-0xBF. Empty and pure-ASCII texts count as UTF-8.
bool isUtf8(std::string_view s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    size_t len;
    unsigned char lo = 0x80;
    if (c < 0x80) len = 1;
    else if (c >= 194 && c <= 223) len = 2;
    else if (c == 224) len = 3, lo = 160;
    else if (c >= 225 && c <= 239) len = 3;
    else if (c >= 240 && c <= 244) len = 4;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = p[i + k];
      if (d < (k == 1 ? lo : 0x80) || d > 191) return false;
    }
    i += len;
  }
  return true;
}

bool isOem(std::string_view s) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // Any single byte from 129 to 168 marks the text as OEM.
    if (u >= 129 && u <= 168) return true;
  }
  return false;
}

bool isAnsi(std::string_view s) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // Any byte above 223, or equal to 128, marks the text as ANSI.
    if (u > 223 || u == 128) return true;
  }
  return false;
}

std::string_view charsetOf(std::string_view s) {
  // The order matters: pure ASCII passes isUtf8 first and reports "UTF-8", OEM is tested before
  // ANSI, and anything else is reported as "ANSI".
  if (isUtf8(s)) return "UTF-8";
  if (isOem(s)) return "OEM";
  return "ANSI";
}

std::string toOem(std::string_view s) {
  std::string_view cs = charsetOf(s);
  if (cs == "UTF-8") return utf8ToOem(s);
  if (cs == "OEM") return std::string(s);
  return ansiToOem(s);
}

std::string htmlToChars(std::string_view s) {
  std::string out(s);
  if (out.find('&') == std::string::npos) return out;
  // The entities are replaced in list order, so "&amp;eacute;" becomes "&eacute;" and not an
  // accented letter, because "amp" comes later. Names not in the list, such as "nbsp", stay as
  // they are.
  for (const char* name : kEntityOrder) {
    std::string entity = std::string("&") + name + ";";
    replaceAll(out, entity, std::string(1, entityChar(name)));
  }
  return out;
}

std::string urlEncode(std::string_view s) {
  // Only these eleven characters are percent-encoded, in lower-case hex: ' ' becomes "%20" and '/'
  // becomes "%2f". All other bytes, non-ASCII included, pass unchanged.
  static constexpr std::string_view kCoded = " #:?/&<|%>;";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (kCoded.find(c) != std::string_view::npos) {
      unsigned char u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool equalOrContained(std::string_view pattern, std::string_view text) {
  // Without a '*', only exact equality matches. Otherwise every '*' is removed wherever it stands
  // and the rest is searched as a substring: "ab*cd" looks for "abcd", and "*" alone matches any
  // text.
  if (pattern.find('*') == std::string_view::npos) return pattern == text;
  std::string bare;
  for (char c : pattern)
    if (c != '*') bare += c;
  return text.find(bare) != std::string_view::npos;
}

}  // namespace values

// --- routines ------------------------------------------------------------------------------

namespace {
std::string_view textOf(const Value& v) { return v.str(); }
}  // namespace

Value TROCAACENTO(const Value& text, const Value& mode, const Value& progress) {
  KOR_ROUTINE("TROCAACENTO");
  // A mode that is not a number defaults to 1, which gives plain letters from CP850 text.
  int m = mode.isNumber() ? static_cast<int>(mode.integer()) : 1;
  return Value(values::replaceAccents(textOf(text), m, progress.log()));
}

Value TROCAASSENTO(const Value& text, const Value& mode, const Value& progress) {
  KOR_ROUTINE("TROCAASSENTO");
  // Does exactly what TROCAACENTO does.
  int m = mode.isNumber() ? static_cast<int>(mode.integer()) : 1;
  return Value(values::replaceAccents(textOf(text), m, progress.log()));
}

Value IGNORAVOGAIS(const Value& list) {
  KOR_ROUTINE("IGNORAVOGAIS");
  std::vector<Value> out;
  for (const Value& v : list.items()) {
    // "occurs within": the element, upper-cased, is a part of "AEIOU ".
    if (v.isText() && std::string_view("AEIOU ").find(upper(v.str())) != std::string_view::npos)
      out.push_back(Value(""));
    else
      out.push_back(v);
  }
  return Value::array(std::move(out));
}

Value UTF8_TO_OEM(const Value& text) {
  KOR_ROUTINE("UTF8_TO_OEM");
  return Value(values::utf8ToOem(textOf(text)));
}
Value OEM_TO_UTF8(const Value& text) {
  KOR_ROUTINE("OEM_TO_UTF8");
  return Value(values::oemToUtf8(textOf(text)));
}
Value ANSI_TO_OEM(const Value& text) {
  KOR_ROUTINE("ANSI_TO_OEM");
  return Value(values::ansiToOem(textOf(text)));
}
Value OEM_TO_ANSI(const Value& text) {
  KOR_ROUTINE("OEM_TO_ANSI");
  return Value(values::oemToAnsi(textOf(text)));
}
Value OEM_TO_HTML(const Value& text) {
  KOR_ROUTINE("OEM_TO_HTML");
  return Value(values::oemToHtml(textOf(text)));
}
Value MEMOTOHTML(const Value& memo, const Value& softAsBlank) {
  KOR_ROUTINE("MEMOTOHTML");
  // Soft breaks become blanks unless a logical false is passed.
  return Value(values::memoToHtml(textOf(memo), softAsBlank.isLogical() ? softAsBlank.log() : true));
}
Value ISU8(const Value& text) {
  KOR_ROUTINE("ISU8");
  return Value::logical(values::isUtf8(textOf(text)));
}
Value ISOEM(const Value& text) {
  KOR_ROUTINE("ISOEM");
  return Value::logical(values::isOem(textOf(text)));
}
Value ISANSI(const Value& text) {
  KOR_ROUTINE("ISANSI");
  return Value::logical(values::isAnsi(textOf(text)));
}
Value IDCHARSET(const Value& text) {
  KOR_ROUTINE("IDCHARSET");
  return Value(values::charsetOf(textOf(text)));
}
Value XTOOEM(const Value& text) {
  KOR_ROUTINE("XTOOEM");
  // A value that is not text is returned as it is.
  if (!text.isText()) return text;
  return Value(values::toOem(text.str()));
}
Value HTMLTOCARAC(const Value& text) {
  KOR_ROUTINE("HTMLTOCARAC");
  return Value(values::htmlToChars(textOf(text)));
}
Value STRURL(const Value& text) {
  KOR_ROUTINE("STRURL");
  return Value(values::urlEncode(textOf(text)));
}
Value IGUALOUCONTIDO(const Value& pattern, const Value& text) {
  KOR_ROUTINE("IGUALOUCONTIDO");
  return Value::logical(values::equalOrContained(textOf(pattern), textOf(text)));
}

}  // namespace kor
