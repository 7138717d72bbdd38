// Wrapping the platform's automation objects into values: member calls by
// name, values converted both ways, failures raised.
#include "os/bridge.h"

#include <cmath>

#include "runtime/runtime.h"

namespace kor::os {

namespace {

std::pair<std::string, long>& lastError() {
  static std::pair<std::string, long> e;
  return e;
}

// The automation date of day 0 (30 Dec 1899) as a Julian day number.
int32_t oleEpoch() {
  static const int32_t j = julianFromYmd(1899, 12, 30);
  return j;
}

// Decimals to show a number with: none for whole numbers, else as few as
// keep it (up to 9).
int decimalsOf(double n) {
  int d = 0;
  for (double scaled = n; d < 9 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, std::fabs(scaled)); ++d)
    scaled *= 10;
  return d;
}

Value raiseFailure(const std::string& member, const plat::AutoResult& r) {
  lastError() = {r.error, r.code};
  rt::ErrorRecord e = rt::makeError(rt::kErrUnknown, "WINOLE", 1006, "TOLEAUTO:" + member);
  e.description = r.error;
  e.osCode = static_cast<int>(r.code);
  e.canDefault = true;
  rt::raise(e);
  return Value();
}

// The class hook of a wrapped object: it keeps the object alive and sends
// every member to it ("_Name" is the write of Name).
struct Member {
  std::shared_ptr<plat::AutoObject> target;
  Value operator()(Value&, std::string_view message, Args& args) const {
    bool put = message.size() > 1 && message[0] == '_';
    std::string name(put ? message.substr(1) : message);
    std::vector<plat::AutoValue> in;
    in.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i) in.push_back(toAutoValue(args[i]));
    plat::AutoResult r = target->invoke(name, put ? plat::AutoObject::Call::Put : plat::AutoObject::Call::Get, in);
    if (!r.ok) return raiseFailure(name, r);
    return put && !args.raw().empty() ? args[0].deref() : fromAutoValue(r.value);
  }
};

}  // namespace

Value automationValue(std::shared_ptr<plat::AutoObject> object) {
  if (!object) return Value();
  auto cls = std::make_shared<ClassDef>();
  cls->name = "TOLEAUTO";
  cls->onUnknown = Member{std::move(object)};
  return makeObject(cls);
}

std::shared_ptr<plat::AutoObject> automationObjectOf(const Value& v) {
  ObjectRep* o = v.objectRep();
  if (!o || !o->cls) return nullptr;
  const Member* m = o->cls->onUnknown.target<Member>();
  return m ? m->target : nullptr;
}

plat::AutoValue toAutoValue(const Value& value) {
  const Value& v = value.deref();
  switch (v.type()) {
    case VType::Text:
    case VType::Memo: return plat::AutoValue::ofText(v.string());
    case VType::Logical: return plat::AutoValue::ofLogical(v.log());
    case VType::Number: {
      double n = v.num();
      bool whole = v.decimals() == 0 && n == std::floor(n) && std::fabs(n) < 2147483648.0;
      return plat::AutoValue::ofNumber(n, whole ? plat::AutoValue::Integer : plat::AutoValue::Number);
    }
    case VType::Date: {
      DateTime d = v.dateTime();
      if (d.empty()) return plat::AutoValue();
      double day = d.julian - oleEpoch() + (d.hasTime() ? d.millis / 86400000.0 : 0.0);
      return plat::AutoValue::ofNumber(day, plat::AutoValue::Date);
    }
    case VType::Array: {
      plat::AutoValue a;
      a.kind = plat::AutoValue::Array;
      for (size_t i = 0; i < v.size(); ++i) a.items.push_back(toAutoValue(v.at(i)));
      return a;
    }
    case VType::Object: {
      plat::AutoValue o;
      if ((o.object = automationObjectOf(v))) o.kind = plat::AutoValue::Object;
      return o;
    }
    default: return plat::AutoValue();  // nil and what automation has no form for: the missing argument
  }
}

Value fromAutoValue(const plat::AutoValue& a) {
  switch (a.kind) {
    case plat::AutoValue::Logical: return Value::logical(a.logical);
    case plat::AutoValue::Integer: return Value::number(a.number, 0);
    case plat::AutoValue::Number: return Value::number(a.number, decimalsOf(a.number));
    case plat::AutoValue::Text: return Value(a.text);
    case plat::AutoValue::Date: {
      double day = std::floor(a.number);
      auto millis = static_cast<int32_t>(std::lround((a.number - day) * 86400000.0));
      return Value::date(DateTime{oleEpoch() + static_cast<int32_t>(day), millis > 0 ? millis : -1});
    }
    case plat::AutoValue::Array: {
      std::vector<Value> items;
      for (const plat::AutoValue& i : a.items) items.push_back(fromAutoValue(i));
      return Value::array(std::move(items));
    }
    case plat::AutoValue::Object: return automationValue(a.object);
    default: return Value();
  }
}

std::pair<std::string, long> lastAutomationError() { return lastError(); }

void resetAutomationError() { lastError() = {}; }

}  // namespace kor::os
