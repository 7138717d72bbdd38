// GETDATETIME and SHOWGETDATETIME: a date-time field edited as a date
// sub-field and a time sub-field, and the redisplay of such fields.
#include "console/formdatetime.h"

#include <cstdio>
#include <memory>
#include <string>

#include "console/form.h"
#include "console/screen.h"
#include "runtime/frames.h"
#include "runtime/settings.h"
#include "values/convert.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::con {

namespace {

// The two parts being edited.
struct Parts {
  Value date;        // a date
  Value time;        // "hh:mm:ss"
};

// Keeps only the digits, so "12:34:56" gives "123456".
std::string digitsOf(std::string_view text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// "hhmmss" as "hh:mm:ss", padded with "0" on the right.
std::string timeText(std::string digits) {
  // "1234" gives "12:34:00"; digits past the sixth are dropped.
  digits.resize(6, '0');
  return digits.substr(0, 2) + ":" + digits.substr(2, 2) + ":" + digits.substr(4, 2);
}

// A text value is read as "YYYYMMDD" followed by up to six time digits, with missing ones taken as
// zero. For a date-time value, 45296000 ms gives 45296 s, or "12:34:56"; a negative time gives
// "00:00:00".
Parts split(const Value& v) {
  if (v.isText()) {
    std::string_view s = v.str();
    return {Value::date(stod(s.substr(0, 8))), Value(timeText(std::string(s.size() > 8 ? s.substr(8, 6) : ""))) };
  }
  DateTime d = v.dateTime();
  int seconds = d.hasTime() ? d.millis / 1000 : 0;
  if (seconds < 0) seconds = 0;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
  return {Value::date(d.julian), Value(timeText(buf))};
}

// The result takes the original's form: text becomes dtos plus six digits, otherwise milliseconds.
// "12:34:56" gives ((12*60+34)*60+56)*1000 = 45296000.
Value joined(const Value& original, const Parts& p) {
  std::string digits = digitsOf(p.time.str());
  digits.resize(6, '0');
  if (original.isText()) return Value(dtos(p.date.dateTime()) + digits);
  int millis = ((std::stoi(digits.substr(0, 2)) * 60 + std::stoi(digits.substr(2, 2))) * 60 +
                std::stoi(digits.substr(4, 2))) * 1000;
  return Value::date(DateTime{p.date.julian(), millis});
}

// A getter/setter over one of the parts.
Value partBlock(std::shared_ptr<Parts> parts, Value Parts::*member) {
  // Called with an argument, the block stores it. Both sub-fields and validTime share one Parts
  // through the shared pointer, so the read's edits reach `joined`.
  return makeBlock([parts, member](Args& a) -> Value {
    if (a.size() > 0) (*parts).*member = a[0];
    return (*parts).*member;
  });
}

}  // namespace

Value GETDATETIME() {
  KOR_ROUTINE("GETDATETIME");
  // Exit is forced true for the sub-read and restored on both return paths.
  Value exitBefore = rt::set(rt::Set::Exit, Value::logical(true));
  Value active = activeField();
  Field* f = fieldOf(active);
  if (!f) {
    rt::set(rt::Set::Exit, exitBefore);
    return Value::logical(false);
  }
  Value original = f->varGet();
  auto parts = std::make_shared<Parts>(split(original));
  writeAt(f->row, f->col, std::string(18, ' '));
  Value validTime = makeBlock([parts](Args&) {
    // A time whose digits do not form a valid time of day keeps the cursor in the time sub-field.
    return Value::logical(values::readTimeOfDay(timeText(digitsOf(parts->time.str()))) >= 0);
  });
  Value form = Value::array({
      makeField(f->row, f->col, partBlock(parts, &Parts::date), "DATA"),
      makeField(f->row, f->col + 9, partBlock(parts, &Parts::time), "HORA", "99:99:99", {}, {}, validTime),
  });
  readForm(form);
  // Stored back even when the sub-read ended with Esc.
  putActiveField(joined(original, *parts));
  rt::set(rt::Set::Exit, exitBefore);
  return Value::logical(false);
}

Value SHOWGETDATETIME(const Value& fields) {
  KOR_ROUTINE("SHOWGETDATETIME");
  // Without an array, a copy of the current form's field list is used.
  Value list = fields.isArray() ? fields.deref() : Value::array(currentFieldList().items());
  for (const Value& item : list.items()) {
    Field* f = fieldOf(item);
    if (!f) continue;
    Value v = f->varGet();
    // Only dates that carry a time part are redrawn.
    if (v.isDate() && v.dateTime().hasTime()) SAYDATAHORA(Value(f->row), Value(f->col), v);
  }
  return Value();
}

void declareDateTimeFieldRoutines(rt::RoutineTable& t) {
  t.add("GETDATETIME", [](Args&) { return GETDATETIME(); }, rt::kEffects);
  t.add("SHOWGETDATETIME", [](Args& a) { return SHOWGETDATETIME(a[0]); }, rt::kEffects);
}

}  // namespace kor::con
