// Calls on automation objects by name, and the wrapping of the library's
// own automation objects.
#include "office/automation.h"

#include <optional>

#include "os/bridge.h"
#include "platform/ascii.h"
#include "runtime/runtime.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

// The unknown-message hook of a wrapped object's class: it keeps the C++
// object alive and forwards every member to it.
struct Forwarder {
  // Shared ownership keeps the wrapped C++ object alive for as long as the class's hook lives, and
  // dispatchOf reads this pointer back to reach the object.
  std::shared_ptr<Dispatch> target;
  std::string className;
  // The message is upper-cased here whatever case the caller used. A name of two or more
  // characters starting with '_' is a write, as autoSet sends it: "_VISIBLE" becomes
  // set("VISIBLE", args[0]) and returns the written value. Any other name is a read or a call.
  Value operator()(Value&, std::string_view message, Args& args) const {
    std::string n = plat::asciiUpper(message);
    if (n.size() > 1 && n[0] == '_') {
      if (target->set(n.substr(1), args[0])) return args[0];
    } else if (std::optional<Value> v = target->call(n, args)) {
      return *v;
    }
    // Reached when set returns false or call returns nullopt. The operation keeps any leading '_',
    // and the description adds the class name.
    return automationFailure(n, className + ": membro desconhecido " + n);
  }
};

// The system's automation objects get member names as the caller wrote
// them (Excel sees "Workbooks", not "WORKBOOKS"); every other object the
// upper-case name.
std::string memberName(const Value& object, std::string_view written, const std::string& upperName) {
  // Only objects that os::automationObjectOf recognises get the name as written.
  return os::automationObjectOf(object) ? std::string(written) : upperName;
}

}  // namespace

// The error is marked defaultable before it is raised. The nil returned afterwards lets callers
// write "return automationFailure(...)".
Value automationFailure(std::string_view operation, std::string_view description) {
  rt::ErrorRecord e = rt::makeError(rt::kErrUnknown, "WINOLE", 1006, std::string(operation));
  e.description = std::string(description);
  e.canDefault = true;
  rt::raise(e);
  return Value();
}

// Lookup order: a plain field (reads without arguments only), then a class method under the
// upper-case name, then the class's unknown-message hook, and failing all three, the automation
// failure.
Value autoGet(const Value& object, std::string_view name, std::vector<Value> args) {
  std::string n = plat::asciiUpper(name);
  ObjectRep* o = object.objectRep();
  if (!o) return automationFailure(n, "Objeto de automação ausente"_cp);
  Args a(std::move(args));
  // A call with arguments, such as Cells(1, 2), never matches a field, even one with the same
  // name.
  if (a.size() == 0)
    if (Value* f = o->field(n)) return *f;
  Value self = object.deref();
  if (o->cls) {
    if (const ClassDef::Method* m = o->cls->method(n)) return (*m)(self, a);
    // The hook gets the name as written for system automation objects and upper-cased for all
    // others.
    if (o->cls->onUnknown) return o->cls->onUnknown(self, memberName(object, name, n), a);
  }
  return automationFailure(n, "Membro desconhecido: " + n);
}

Value autoGetOr(const Value& object, std::string_view name, std::vector<Value> args) {
  Value out;
  // The empty handler swallows any raised error, so out stays nil when the member is missing or
  // the call fails.
  rt::guard([&] { out = autoGet(object, name, std::move(args)); }, [](rt::ErrorRecord&) {});
  return out;
}

// A field is written directly whatever the object's class. Otherwise a write goes to the method
// "_NAME" or to the hook with '_' prefixed, which is how Forwarder tells writes from reads.
void autoSet(const Value& object, std::string_view name, Value value) {
  std::string n = plat::asciiUpper(name);
  ObjectRep* o = object.objectRep();
  if (!o) {
    automationFailure("_" + n, "Objeto de automação ausente"_cp);
    return;
  }
  if (Value* f = o->field(n)) {
    *f = std::move(value);
    return;
  }
  Value self = object.deref();
  Args a{value};
  if (o->cls) {
    if (const ClassDef::Method* m = o->cls->method("_" + n)) {
      (*m)(self, a);
      return;
    }
    if (o->cls->onUnknown) {
      o->cls->onUnknown(self, "_" + memberName(object, name, n), a);
      return;
    }
  }
  automationFailure("_" + n, "Membro desconhecido: " + n);
}

// Each step is a read without arguments on the previous step's result, so a failing step raises
// before later names are tried.
Value autoPath(const Value& object, std::initializer_list<std::string_view> names) {
  Value v = object;
  for (std::string_view n : names) v = autoGet(v, n);
  return v;
}

// Each wrapped object gets a fresh class with no methods, so every member name reaches the
// Forwarder.
Value dispatchObject(std::string className, std::shared_ptr<Dispatch> object) {
  auto cls = std::make_shared<ClassDef>();
  cls->name = className;
  cls->onUnknown = Forwarder{std::move(object), std::move(className)};
  return makeObject(cls);
}

std::shared_ptr<Dispatch> dispatchOf(const Value& object) {
  ObjectRep* o = object.objectRep();
  if (!o || !o->cls) return nullptr;
  // std::function::target yields nullptr when the hook is not a Forwarder, so objects not made by
  // dispatchObject give nullptr.
  const Forwarder* f = o->cls->onUnknown.target<Forwarder>();
  return f ? f->target : nullptr;
}

}  // namespace kor::office
