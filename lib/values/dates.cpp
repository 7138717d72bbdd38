// Dates, times and durations: time stamps, durations in words, UTC.
#include "values/dates.h"

#include <cmath>

#include "platform/platform.h"
#include "runtime/frames.h"
#include "values/convert.h"
#include "values/hooks.h"
#include "values/textform.h"

namespace kor {

namespace values {

// The Julian day comes from the local calendar date and the time is kept as milliseconds since
// midnight; 14:05:07.250 gives ((14*60+5)*60+7)*1000+250 = 50,707,250.
DateTime now() {
  plat::LocalTime t = plat::localTime(plat::nowMillis());
  return DateTime{julianFromYmd(t.year, t.month, t.day),
                  ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millis};
}

double secondsOfDay() {
  DateTime d = now();
  // Truncates to hundredths rather than rounding: 50,707,259 ms gives floor(5,070,725.9)/100 =
  // 50707.25 seconds.
  return std::floor(d.millis / 10.0) / 100.0;
}

namespace {

// Reads up to n digits from position at and stops at the first non-digit, so "1a" reads 1; no
// digit, or a start past the end, gives 0.
int digitsAt(std::string_view s, size_t at, size_t n) {
  int v = 0;
  bool any = false;
  for (size_t i = at; i < at + n && i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') break;
    v = v * 10 + (s[i] - '0');
    any = true;
  }
  return any ? v : 0;
}

// Keeps the last two decimal digits, zero-padded: 7 gives "07", 125 gives "25".
std::string two(int v) {
  std::string s;
  s += static_cast<char>('0' + (v / 10) % 10);
  s += static_cast<char>('0' + v % 10);
  return s;
}

}  // namespace

std::string durationInWords(std::string_view t) {
  // Hours in columns 1-2, minutes 4-5, seconds 7-8, hundredths 10-11.
  int h = digitsAt(t, 0, 2), m = digitsAt(t, 3, 2), s = digitsAt(t, 6, 2), cs = digitsAt(t, 9, 2);
  struct Part {
    int n;
    const char* word;
    bool stopsAfter;
  } parts[] = {{h, "Hora", false}, {m, "Minuto", true}, {s, "Segundo", true}};
  std::string out;
  int separators = 0;
  for (const Part& p : parts) {
    if (p.n == 0) continue;
    // The first joint is ", " and any later one " e ".
    if (!out.empty()) out += separators++ == 0 ? ", " : " e ";
    out += std::to_string(p.n);
    out += ' ';
    out += p.word;
    if (p.n > 1) out += 's';
    // Several minutes or seconds end the list, so "01:02:03" stops at "1 Hora, 2 Minutos"; a
    // single one lets the next unit follow, as in "1 Hora, 1 Minuto e 3 Segundos".
    if (p.stopsAfter && p.n > 1) break;
  }
  // A text with only hundredths set reads as under one second.
  if (out.empty()) return cs > 0 ? "< 1 segundo" : "";
  // With just two parts, the lone ", " becomes " e ", so "1 Hora, 2 Minutos" ends as "1 Hora e 2
  // Minutos".
  if (out.find(" e ") == std::string::npos) {
    size_t pos;
    while ((pos = out.find(", ")) != std::string::npos) out.replace(pos, 2, " e ");
  }
  return out;
}

std::string durationInWords(double seconds) {
  // Whole seconds within one day; a negative duration has no words.
  if (!(seconds >= 0)) return "";
  // Huge counts are first reduced with fmod so the cast to long long below stays in range.
  if (seconds >= 1e15) seconds = std::fmod(seconds, 86400.0);
  // Only the time within one day counts: 90061 seconds gives 3661, which becomes "01:01:01".
  long long s = static_cast<long long>(seconds) % 86400;
  std::string t = two(static_cast<int>(s / 3600)) + ":" + two(static_cast<int>(s / 60 % 60)) + ":" +
                  two(static_cast<int>(s % 60));
  return durationInWords(t);
}

}  // namespace values

Value DATAHORA(const Value& date, const Value& time) {
  KOR_ROUTINE("DATAHORA");
  DateTime now = values::now();
  DateTime d = date.isDate() ? date.dateTime() : now;
  std::string t;
  if (time.isText()) {
    t = time.string();
  } else {
    // A date that carries its own time of day stamps that time.
    t = timeText(date.isDate() && d.hasTime() ? d.millis : now.millis);
  }
  std::string digits;
  for (char c : t)
    if (c != ':') digits += c;
  // The colon-free time is padded with zeros or cut to six digits: "14:05" gives "140500", and
  // "14:05:07:25" gives "140507".
  digits.resize(6, '0');
  return Value(dtos(d) + digits);
}

Value TEMPOEXTENSO(const Value& duration) {
  KOR_ROUTINE("TEMPOEXTENSO");
  // A number is taken as seconds, and anything else as text in the hh:mm:ss column layout.
  if (duration.isNumber()) return Value(values::durationInWords(duration.num()));
  return Value(values::durationInWords(duration.str()));
}

Value TEMPOEST(const Value& start, const Value& done, const Value& total) {
  KOR_ROUTINE("TEMPOEST");
  // Before any unit is done there is nothing to estimate from.
  if (!(done.num() > 0)) return Value("");
  double elapsed = values::secondsOfDay() - start.num();
  if (elapsed < 0) elapsed += 86400;  // the run went past midnight
  if (elapsed < 1) elapsed = 1;
  // The total time is the total divided by the rate done per second, and the words give what
  // remains. For total 100, done 25 and elapsed 60, this is 240 - 60 = 180, or "3 Minutos".
  double estimated = total.num() / (done.num() / elapsed);
  return Value(values::durationInWords(estimated - elapsed));
}

namespace {

bool lastDayOfMonth(int32_t jd) {
  int y, m, d, y2, m2, d2;
  ymdFromJulian(jd, y, m, d);
  ymdFromJulian(jd + 1, y2, m2, d2);
  return m2 != m;
}

}  // namespace

Value PERIODOEXTENSO(const Value& first, const Value& last) {
  KOR_ROUTINE("PERIODOEXTENSO");
  // Without a first date, today is used with no time of day.
  DateTime a = first.isDate() ? first.dateTime() : DateTime{values::now().julian, -1};
  DateTime b = last.isDate() ? last.dateTime() : a;
  if (a.empty() || b.empty()) return Value("");
  int y1, mo1, day1, y2, mo2, day2;
  ymdFromJulian(a.julian, y1, mo1, day1);
  ymdFromJulian(b.julian, y2, mo2, day2);
  std::string d1 = values::two(day1), d2 = values::two(day2);
  std::string m1(values::monthName(mo1)), m2(values::monthName(mo2));
  std::string yy1 = values::two(y1 % 100), yy2 = values::two(y2 % 100);
  // Within one month only the first day and month are kept. Within one year the first year is
  // dropped, so 05/01/21 to 10/02/21 gives "05Janeiro_10Fevereiro21".
  if (mo1 == mo2 && y1 == y2) m2.clear(), d2.clear();
  if (y1 == y2) yy1.clear();
  // A range from a 1st to a month's last day drops both days, so 01/01/21 to 31/01/21 gives
  // "Janeiro21".
  if (d1 == "01" && lastDayOfMonth(b.julian)) d1.clear(), d2.clear();
  std::string tail = d2 + m2 + yy2;
  // When the tail is only the two-digit year, no "_" is placed before it.
  return Value(d1 + m1 + yy1 + (tail.size() > 2 ? "_" : "") + tail);
}

Value FORMATADATAHORA(const Value& dateTime, const Value& mask) {
  KOR_ROUTINE("FORMATADATAHORA");
  DateTime d;
  if (dateTime.isNil()) {
    d = values::now();
  } else if (dateTime.isDate()) {
    d = dateTime.dateTime();
  } else if (dateTime.isText()) {
    Value t = XTOT(dateTime);
    d = t.dateTime();
  }
  if (d.empty()) return Value("");
  int y, m, day;
  ymdFromJulian(d.julian, y, m, day);
  // A date without a time of day prints as 00:00:00.
  int ms = d.hasTime() ? d.millis : 0;
  int secs = ms / 1000;
  std::string out(mask.isText() ? mask.str() : std::string_view("DD/MM/AA hh:mm"));
  auto put = [&out](std::string_view key, const std::string& v) {
    size_t pos;
    while ((pos = out.find(key)) != std::string::npos) out.replace(pos, key.size(), v);
  };
  put("DD", values::two(day));
  put("MM", values::two(m));
  put("hh", values::two(secs / 3600));
  put("mm", values::two(secs / 60 % 60));
  put("ss", values::two(secs % 60));
  // "AAAA" is replaced before "AA" so that a four-digit year mask is not consumed as two "AA"
  // keys.
  put("AAAA", values::two(y / 100) + values::two(y % 100));
  put("AA", values::two(y % 100));
  return Value(out);
}

Value CONVDTUTC(const Value& date, const Value& time) {
  KOR_ROUTINE("CONVDTUTC");
  // An empty date gives ten blanks.
  if (date.dateTime().empty()) return Value(std::string(10, ' '));
  std::string t = time.isText() ? time.string() : "00:00:00";
  Value day = CONVDATA(date, Value(9), Value(), Value("-"));
  // The "-03:00" offset is appended whatever time is passed; without a time text, midnight is
  // used.
  return Value(day.string() + "T" + t + "-03:00");
}

Value SAYDATAHORA(const Value& row, const Value& col, const Value& dateTime) {
  KOR_ROUTINE("SAYDATAHORA");
  std::string t = X_TO_C(dateTime).string();
  // At most 17 characters of the text form are written at the given row and column.
  if (t.size() > 17) t.resize(17);
  values::writeAt(static_cast<int>(row.integer()), static_cast<int>(col.integer()), t);
  return Value();
}

}  // namespace kor
