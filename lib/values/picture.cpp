// Display pictures: formatting values for fields, columns and reports.
#include "values/picture.h"

#include <cmath>
#include <cstring>

#include "runtime/settings.h"
#include "values/textform.h"

namespace kor::values {

namespace {

// Positions that take a digit in a number template; callers handle ',' and '.' on their own.
bool isNumberSlotChar(char c) { return c == '9' || c == '#' || c == '$' || c == '*'; }
// Template characters that take one character of the text; any other template character is shown
// as a literal.
bool isTextSlotChar(char c) {
  switch (c) {
    case '9': case '#': case 'A': case 'N': case 'X': case '!': case 'L': case 'Y':
    case 'a': case 'n': case 'x': case 'l': case 'y':
      return true;
    default:
      return false;
  }
}

// Bytes from 0x80 up count as letters when upperByte or lowerByte changes them; a byte both leave
// alone is not a letter, except 0xE1.
bool isLetter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c < 0x80) return false;
  return upperByte(c) != c || lowerByte(c) != c || c == 0xE1;  // 0xE1: sharp s
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Yes/no letters of Y positions follow the run-time message language.
char yesLetter() {
  // The comparison ignores case, so a language of "pt" or "PT" gives 'S' and any other gives 'Y'.
  const Value& lang = rt::setting(rt::Set::Language);
  return upper(lang.str()) == "PT" ? 'S' : 'Y';
}

// The number laid out in a template (no decorations, no @E yet). Returns
// false when it does not fit; `out` then holds asterisks in every number
// position and the point.
bool numberInTemplate(double n, std::string_view tmpl, bool withSign, std::string& out) {
  out.assign(tmpl);
  size_t point = tmpl.find('.');
  size_t intEnd = point == std::string_view::npos ? tmpl.size() : point;
  // Digit positions before the point give the integer width and those after give the decimals
  // asked of numberText; "999.99" gives 3 and 2.
  int intSlots = 0, dec = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (!isNumberSlotChar(tmpl[i])) continue;
    if (i < intEnd) ++intSlots;
    else ++dec;
  }
  char buf[1024];
  // Only the magnitude becomes digits; the sign is placed later in a spare position.
  size_t len = numberText(std::fabs(n), dec, buf);
  std::string_view text(buf, len);
  size_t dot = text.find('.');
  std::string_view intDigits = text.substr(0, dot);
  std::string_view fracDigits = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (intDigits == "0" && (intSlots == 0 || !fracDigits.empty())) {
    // "0.50" shows as "  0.50" when there is room, ".50" when not.
    if (intSlots == 0) intDigits = {};
  }
  // A minus is wanted only when the shown text has a non-zero digit, so a negative that numberText
  // shows as "0.00" gets no sign.
  bool sign = withSign && n < 0 && text.find_first_not_of("0.") != std::string_view::npos;

  // Integer positions are filled right to left: digits first, then one '-', then fill. For "9,999"
  // and -12 this gives "  -12", with the comma blank because no digit is left to its left.
  size_t k = intDigits.size();
  char fill = ' ';
  for (size_t i = intEnd; i-- > 0;) {
    char c = tmpl[i];
    if (isNumberSlotChar(c)) {
      // '*' and '$' positions repeat themselves as fill; any other position pads with a blank.
      fill = c == '*' ? '*' : c == '$' ? '$' : ' ';
      if (k > 0) out[i] = intDigits[--k];
      else if (sign) out[i] = '-', sign = false;
      else out[i] = fill;
    } else if (c == ',') {
      // A comma stays only while digits remain to place on its left; otherwise it takes the sign
      // or the fill of the nearest digit position to its left, so "$,$$9" shows 5 as "$$$$5".
      if (k > 0) out[i] = ',';
      else if (sign) out[i] = '-', sign = false;
      else {
        // The fill of the digit position to its left, if any.
        char f = ' ';
        for (size_t j = i; j-- > 0;)
          if (isNumberSlotChar(tmpl[j])) {
            f = tmpl[j] == '*' ? '*' : tmpl[j] == '$' ? '$' : ' ';
            break;
          }
        out[i] = f;
      }
    }
  }
  size_t j = 0;
  // Decimal positions are filled left to right from the fraction digits, with '0' once those run
  // out.
  for (size_t i = intEnd + (point == std::string_view::npos ? 0 : 1); i < tmpl.size(); ++i)
    if (isNumberSlotChar(tmpl[i])) out[i] = j < fracDigits.size() ? fracDigits[j++] : '0';
  // Digits left over (k > 0) or a sign with no position mean overflow: every number position and
  // comma becomes '*', and literals keep their characters.
  if (k == 0 && !sign) return true;
  for (size_t i = 0; i < tmpl.size(); ++i)
    if (isNumberSlotChar(tmpl[i]) || tmpl[i] == ',') out[i] = '*';
  return false;
}

// "." and "," exchanged at the number positions of a laid-out text.
void europeanize(std::string& s, std::string_view tmpl, bool noTemplate) {
  // With no template, every dot and comma is swapped. With one, only characters under number,
  // comma or point positions are swapped, so literal dots in the template stay, and characters
  // past the template's end are skipped.
  for (size_t i = 0; i < s.size(); ++i) {
    if (!noTemplate && (i >= tmpl.size() || !(isNumberSlotChar(tmpl[i]) || tmpl[i] == ',' || tmpl[i] == '.')))
      continue;
    if (s[i] == '.') s[i] = ',';
    else if (s[i] == ',') s[i] = '.';
  }
}

std::string formatNumber(const Value& v, const PictureSpec& sp) {
  double n = v.num();
  // Parentheses and DB carry their own negative mark, so in those cases the layout is built
  // without a minus.
  bool decorated = sp.parenLead || sp.parenTight || sp.debit;
  std::string out;
  bool fits = true;
  int dec = 0;
  if (sp.tmpl.empty()) {
    dec = v.decimals();
    // With no template, the value's own width and decimals decide the layout; a '*' anywhere in
    // strNumber's text is taken as overflow.
    Value shown = decorated ? Value::number(std::fabs(n), v.decimals(), v.width()) : v;
    out = strNumber(shown);
    fits = out.find('*') == std::string::npos;
    if (sp.european) europeanize(out, sp.tmpl, true);
  } else {
    // For the zero test, the decimals are the digit positions after the template's point.
    fits = numberInTemplate(n, sp.tmpl, !decorated, out);
    size_t point = sp.tmpl.find('.');
    if (point != std::string::npos)
      for (size_t i = point + 1; i < sp.tmpl.size(); ++i) dec += isNumberSlotChar(sp.tmpl[i]);
    if (sp.european) europeanize(out, sp.tmpl, false);
  }
  // Zero is judged after rounding to the shown decimals: 0.004 with 2 decimals is zero, so it gets
  // no parentheses, no CR or DB, and @Z blanks it.
  bool zero = roundHalfAway(n, dec) == 0;
  bool negative = n < 0 && !zero;
  // @Z blanks only a value that fitted, keeping the layout's width; an overflowed zero keeps its
  // asterisks.
  if (sp.blankZero && zero && fits) return std::string(out.size(), ' ');
  if (sp.leftAlign) {
    // @B moves the leading blanks to the end, so the width is unchanged.
    size_t lead = out.find_first_not_of(' ');
    if (lead != std::string::npos && lead > 0) out = out.substr(lead) + std::string(lead, ' ');
  }
  if (negative && (sp.parenLead || sp.parenTight)) {
    // @( wraps the whole padded text; @) puts '(' just before the first non-blank, so "  12"
    // becomes "  (12)".
    if (sp.parenLead) {
      out = "(" + out + ")";
    } else {
      size_t lead = out.find_first_not_of(' ');
      if (lead == std::string::npos) lead = out.size();
      out = out.substr(0, lead) + "(" + out.substr(lead) + ")";
    }
  }
  // CR goes on positives and DB on negatives, each adding three characters that
  // FieldPicture::build reserves as Decor slots.
  if (sp.credit && n > 0 && !zero) out += " CR";
  if (sp.debit && negative) out += " DB";
  return out;
}

std::string formatText(std::string_view s, const PictureSpec& sp) {
  // @! uppercases the whole source before layout.
  std::string src = sp.upper ? upper(s) : std::string(s);
  if (sp.tmpl.empty()) return src;
  std::string out;
  out.reserve(sp.tmpl.size());
  // j walks the source. Each text slot takes the next character, or a blank past the end, and a
  // '!' slot uppercases just that character.
  size_t j = 0;
  for (char c : sp.tmpl) {
    if (isTextSlotChar(c)) {
      char ch = j < src.size() ? src[j] : ' ';
      ++j;
      if (c == '!') ch = static_cast<char>(upperByte(static_cast<unsigned char>(ch)));
      out += ch;
    } else {
      out += c;
      // Without @R a literal overlays a source character, which is skipped; with @R literals are
      // inserted. "12345" in "99-99" gives "12-45" without @R and "12-34" with it.
      if (!sp.insert) ++j;
    }
  }
  return out;
}

std::string dateFormatFor(const PictureSpec& sp) {
  // @E alone forces a day-first format whose year width follows rt::century(); @E with @D, or no
  // @E, uses the run-time date format.
  if (sp.european && !sp.dateFormat) return rt::century() ? "dd/mm/yyyy" : "dd/mm/yy";
  return std::string(rt::dateFormat());
}

char logicalLetter(bool b, const PictureSpec& sp) {
  size_t first = sp.tmpl.find_first_not_of(' ');
  // A template whose first non-blank is Y or y shows yes/no letters; any other template shows T/F.
  bool yn = first != std::string::npos && (sp.tmpl[first] == 'Y' || sp.tmpl[first] == 'y');
  if (yn) return b ? yesLetter() : 'N';
  return b ? 'T' : 'F';
}

}  // namespace

PictureSpec parsePicture(std::string_view p) {
  PictureSpec sp;
  // A picture that does not start with '@' is all template and sets no functions.
  if (p.empty() || p[0] != '@') {
    sp.tmpl = std::string(p);
    return sp;
  }
  // Function letters run from after '@' to the first blank, and the template is everything after
  // that blank, so "@Z 999" gives functions "Z" and template "999".
  size_t blank = p.find(' ');
  std::string_view fn = p.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
  if (blank != std::string_view::npos) sp.tmpl = std::string(p.substr(blank + 1));
  for (size_t i = 0; i < fn.size(); ++i) {
    // Letters are read without regard to case, and a repeated letter just sets the same flag
    // again.
    switch (std::toupper(static_cast<unsigned char>(fn[i]))) {
      case '!': sp.upper = true; break;
      case 'E': sp.european = true; break;
      case 'R': sp.insert = true; break;
      case 'Z': sp.blankZero = true; break;
      case 'B': sp.leftAlign = true; break;
      case '(': sp.parenLead = true; break;
      case ')': sp.parenTight = true; break;
      case 'C': sp.credit = true; break;
      case 'X': sp.debit = true; break;
      case 'K': sp.clearOnType = true; break;
      case 'A': sp.lettersOnly = true; break;
      case 'D': sp.dateFormat = true; break;
      case 'S': {
        int n = 0;
        while (i + 1 < fn.size() && isDigit(fn[i + 1]) && n < 100000) n = n * 10 + (fn[++i] - '0');
        sp.scroll = n;
        break;
      }
      default: break;  // unknown functions are ignored
    }
  }
  return sp;
}

std::string transform(const Value& v, const PictureSpec& sp) {
  switch (v.type()) {
    case VType::Number: return formatNumber(v, sp);
    case VType::Text:
    case VType::Memo: return formatText(v.str(), sp);
    case VType::Date: return dateToText(v.dateTime(), dateFormatFor(sp));
    case VType::Logical: return std::string(1, logicalLetter(v.log(), sp));
    // Types other than the four handled yield an empty string.
    default: return {};
  }
}

std::string transform(const Value& v, std::string_view picture) {
  return transform(v, parsePicture(picture));
}

// --- form fields ---------------------------------------------------------------

FieldPicture::FieldPicture(std::string_view picture, const Value& value)
    : FieldPicture(parsePicture(picture), value) {}

// Text and memo share the 'C' layout; any other type gets 'U', for which build adds no slots and
// display returns empty.
FieldPicture::FieldPicture(PictureSpec spec, const Value& value) : spec_(std::move(spec)), original_(value) {
  switch (value.type()) {
    case VType::Text:
    case VType::Memo: type_ = 'C'; break;
    case VType::Number: type_ = 'N'; break;
    case VType::Date: type_ = 'D'; break;
    case VType::Logical: type_ = 'L'; break;
    default: type_ = 'U'; break;
  }
  build();
}

std::string FieldPicture::dateFormatOf() const { return dateFormatFor(spec_); }

void FieldPicture::build() {
  // slots_ and tmplChars_ grow in step: tmplChars_[i] is the template character behind slots_[i],
  // which blank and accept read by the same index.
  slots_.clear();
  tmplChars_.clear();
  auto add = [this](Slot s, char t) {
    slots_.push_back(s);
    tmplChars_ += t;
  };
  switch (type_) {
    case 'N': {
      std::string t = spec_.tmpl;
      if (t.empty()) {
        // Without a template, a '9' layout is derived from the value: width 8 with 2 decimals
        // gives 5 integer positions, the point and 2 decimals, "99999.99".
        int w = original_.width() > 0 ? original_.width() : ownWidth(original_);
        int dec = original_.decimals();
        int intW = dec > 0 ? w - dec - 1 : w;
        if (intW < 0) intW = 0;
        t.assign(static_cast<size_t>(intW), '9');
        if (dec > 0) t += '.' + std::string(static_cast<size_t>(dec), '9');
        decimals_ = dec;
      } else {
        decimals_ = 0;
        size_t point = t.find('.');
        if (point != std::string::npos)
          for (size_t i = point + 1; i < t.size(); ++i) decimals_ += isNumberSlotChar(t[i]);
      }
      bool paren = spec_.parenLead || spec_.parenTight;
      // The parenthesis styles reserve one Decor column on each side; display pads positives with
      // blanks to fill them.
      if (paren) add(Slot::Decor, ' ');
      size_t point = t.find('.');
      for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        // Only commas before the point become Comma slots, and pointPos_ records the point's slot
        // index.
        if (isNumberSlotChar(c)) add(Slot::Digit, c);
        else if (i == point) pointPos_ = static_cast<int>(slots_.size()), add(Slot::Point, c);
        else if (c == ',' && (point == std::string::npos || i < point)) add(Slot::Comma, c);
        else add(Slot::Literal, c);
      }
      if (paren) add(Slot::Decor, ' ');
      // Three Decor columns hold " CR" or " DB".
      if (spec_.credit || spec_.debit)
        for (int i = 0; i < 3; ++i) add(Slot::Decor, ' ');
      break;
    }
    case 'C': {
      if (spec_.tmpl.empty()) {
        // Without a template, a text field gets one 'X' slot per character of the original value,
        // so its width is that length.
        for (size_t i = 0; i < original_.str().size(); ++i) add(Slot::Text, 'X');
      } else {
        for (char c : spec_.tmpl) add(isTextSlotChar(c) ? Slot::Text : Slot::Literal, c);
      }
      break;
    }
    case 'D': {
      std::string f = dateFormatOf();
      // Each blank in the rendered empty date becomes a digit slot, and every other character
      // becomes a literal separator.
      std::string shown = dateToText(DateTime{}, f);  // blanks where digits go
      for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == ' ') add(Slot::Digit, '9');
        else add(Slot::Literal, shown[i]);
      }
      break;
    }
    case 'L': {
      size_t first = spec_.tmpl.find_first_not_of(' ');
      char t = first != std::string::npos && (spec_.tmpl[first] == 'Y' || spec_.tmpl[first] == 'y') ? 'Y' : 'L';
      add(Slot::Logical, t);
      break;
    }
    default: break;
  }
}

std::string FieldPicture::display(const Value& v) const {
  std::string out;
  switch (type_) {
    case 'N': {
      // A non-number shows the blank mask instead.
      if (!v.isNumber()) return blank();
      if (spec_.tmpl.empty()) {
        // The field's own layout: its width and decimals, whatever the value.
        int inner = 0;
        // inner counts the digit and point slots, so the value is reformatted to the field's width
        // and decimals_, not its own.
        for (Slot s : slots_) inner += s == Slot::Digit || s == Slot::Point;
        out = formatNumber(Value::number(v.num(), decimals_, inner), spec_);
      } else {
        out = formatNumber(v, spec_);
      }
      // Positives carry no parentheses: their columns stay blank.
      if ((spec_.parenLead || spec_.parenTight) && out.find('(') == std::string::npos) out = " " + out + " ";
      break;
    }
    // A value that is not text shows as empty and is then padded with blanks below.
    case 'C': out = v.isText() ? formatText(v.str(), spec_) : std::string(); break;
    case 'D': out = v.isDate() ? dateToText(v.dateTime(), dateFormatOf()) : blank(); break;
    case 'L': out = std::string(1, logicalLetter(v.log(), spec_)); break;
    default: return {};
  }
  // For the four known types the result is padded or cut to the slot count, so it lines up with
  // slots_ position by position.
  if (out.size() < slots_.size()) out.append(slots_.size() - out.size(), ' ');
  else if (out.size() > slots_.size()) out.resize(slots_.size());
  return out;
}

// The empty mask shows literals as in the template and the point as '.' or ',' by @E; every other
// slot is blank.
std::string FieldPicture::blank() const {
  std::string out;
  for (size_t i = 0; i < slots_.size(); ++i) {
    switch (slots_[i]) {
      case Slot::Literal: out += tmplChars_[i]; break;
      case Slot::Point: out += spec_.european ? ',' : '.'; break;
      default: out += ' '; break;
    }
  }
  return out;
}

// Only digit, text and logical slots take typing; out-of-range positions are not editable.
bool FieldPicture::editable(int pos) const {
  if (pos < 0 || pos >= width()) return false;
  Slot s = slots_[static_cast<size_t>(pos)];
  return s == Slot::Digit || s == Slot::Text || s == Slot::Logical;
}

int FieldPicture::firstEditable() const { return nextEditable(-1); }
int FieldPicture::lastEditable() const { return prevEditable(width()); }
// The search starts at pos + 1, with anything below -1 treated as -1, and returns -1 when nothing
// is found; firstEditable passes -1 and lastEditable passes width().
int FieldPicture::nextEditable(int pos) const {
  for (int i = pos < -1 ? 0 : pos + 1; i < width(); ++i)
    if (editable(i)) return i;
  return -1;
}
int FieldPicture::prevEditable(int pos) const {
  // A pos above width() is clamped to width() before stepping back.
  for (int i = (pos > width() ? width() : pos) - 1; i >= 0; --i)
    if (editable(i)) return i;
  return -1;
}

std::optional<char> FieldPicture::accept(int pos, char c) const {
  // Returns the character to store, possibly changed, or nullopt to refuse the key.
  if (!editable(pos)) return std::nullopt;
  unsigned char u = static_cast<unsigned char>(c);
  char t = tmplChars_[static_cast<size_t>(pos)];
  switch (slots_[static_cast<size_t>(pos)]) {
    case Slot::Digit:
      // Digit slots take digits and blanks. '+' and '-' are allowed only in number fields, not in
      // date fields, which also use digit slots.
      if (isDigit(c) || c == ' ') return c;
      if (type_ == 'N' && (c == '-' || c == '+')) return c;
      return std::nullopt;
    case Slot::Logical: {
      char up = static_cast<char>(std::toupper(u));
      bool yes = up == 'T' || up == 'Y' || up == 'S';
      bool no = up == 'F' || up == 'N';
      if (!yes && !no) return std::nullopt;
      // Any of T/Y/S or F/N is accepted and stored as the letter the field shows, so typing 't'
      // into a Y field stores yesLetter().
      return logicalLetter(yes, spec_);
    }
    case Slot::Text: {
      bool ok = true;
      // The template character picks the check regardless of its case, so 'a' and 'A' both accept
      // letters only.
      switch (std::toupper(static_cast<unsigned char>(t))) {
        case '9': ok = isDigit(c); break;
        case '#': ok = isDigit(c) || c == ' ' || c == '+' || c == '-'; break;
        case 'A': ok = isLetter(u); break;
        case 'N': ok = isLetter(u) || isDigit(c); break;
        case 'L': {
          char up = static_cast<char>(std::toupper(u));
          ok = up == 'T' || up == 'F' || up == 'Y' || up == 'N';
          break;
        }
        case 'Y': {
          char up = static_cast<char>(std::toupper(u));
          ok = up == 'Y' || up == 'N';
          break;
        }
        default: break;  // X and !: anything
      }
      // @A refuses non-letters on top of the slot's own check.
      if (spec_.lettersOnly && !isLetter(u)) ok = false;
      if (!ok) return std::nullopt;
      char up = std::toupper(static_cast<unsigned char>(t));
      // With @!, in '!' slots, and for L or Y slots the character is stored uppercased; otherwise
      // it is kept as typed.
      if (spec_.upper || t == '!' || up == 'L' || up == 'Y') return static_cast<char>(upperByte(u));
      return c;
    }
    default: return std::nullopt;
  }
}

Value FieldPicture::parse(std::string_view text, const Value& original) const {
  // Text as long as the slot count is read slot by slot, so literals can be recognised; text of
  // any other length treats every character as text.
  bool positional = text.size() == slots_.size();
  auto slotAt = [&](size_t i) { return positional ? slots_[i] : Slot::Text; };
  switch (type_) {
    case 'N': {
      bool neg = false;
      std::string digits;
      char decimalMark = spec_.european ? ',' : '.';
      char thousands = spec_.european ? '.' : ',';
      bool seenPoint = false;
      // Digits are collected with at most one decimal mark. '-', '(' or "DB" make the number
      // negative, while thousands marks and fill are skipped, so "(1.234,50)" under @E gives
      // -1234.50.
      for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        Slot s = slotAt(i);
        if (s == Slot::Literal) continue;
        if (isDigit(c)) digits += c;
        else if (c == '-' || c == '(') neg = true;
        else if (c == decimalMark && !seenPoint) digits += '.', seenPoint = true;
        else if (c == 'D' && i + 1 < text.size() && text[i + 1] == 'B') neg = true;
        else if (c == thousands || c == ' ' || c == '*' || c == '$' || c == '+' || c == ')') continue;
      }
      Value n = valNumber(digits);
      // The result is rounded to the field's decimals; x == 0 turns a negated zero into plain 0.
      double x = roundHalfAway(n.num(), decimals_);
      if (neg) x = -x;
      if (x == 0) x = 0;
      // The width comes from the value passed as original, not from the text.
      return Value::number(x, decimals_, original.width());
    }
    case 'C': {
      std::string collected;
      size_t n = std::min(text.size(), positional ? slots_.size() : text.size());
      for (size_t i = 0; i < n; ++i) {
        Slot s = slotAt(i);
        // With @R, literal columns are dropped; without it they stay in the text.
        if (s == Slot::Literal && spec_.insert) continue;
        collected += text[i];
      }
      std::string_view orig = original.str();
      // Text shorter than the original keeps the original's tail: "xy" over "abcdef" gives
      // "xycdef".
      if (orig.size() > collected.size()) collected.append(orig.substr(collected.size()));
      return original.isMemo() ? Value::memo(collected) : Value(collected);
    }
    case 'D': return Value::date(textToDate(text, dateFormatOf(), rt::epoch()));
    case 'L': {
      // The first non-blank decides: T, Y or S give true and anything else false; an all-blank
      // text gives false.
      for (size_t i = 0; i < text.size(); ++i) {
        char up = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (up == ' ') continue;
        return Value::logical(up == 'T' || up == 'Y' || up == 'S');
      }
      return Value::logical(false);
    }
    default: return original;
  }
}

}  // namespace kor::values
