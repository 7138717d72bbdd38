// Calls on automation objects by name, as a script makes them: a property
// read or a method call (autoGet), a property write (autoSet), whatever
// the object is (the library's own spreadsheet application or any other
// object CRIAOBJETO gives). A call the object does not answer raises the
// automation failure (WINOLE 1006) to the error handler, as a failing COM
// call does; autoGetOr turns any failure into nil instead.
//
// Also the way the library's own automation objects are made: a C++ object
// answering get, set and call by name, wrapped into a Value of class name
// `className`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace kor::office {

Value autoGet(const Value& object, std::string_view name, std::vector<Value> args = {});
Value autoGetOr(const Value& object, std::string_view name, std::vector<Value> args = {});
void autoSet(const Value& object, std::string_view name, Value value);
// Reads a path of properties: autoPath(app, {"ActiveWorkbook", "Name"}).
Value autoPath(const Value& object, std::initializer_list<std::string_view> names);

// Raises the automation failure for `operation` with `description`.
Value automationFailure(std::string_view operation, std::string_view description);

class Dispatch {
 public:
  virtual ~Dispatch() = default;
  // A property read or method call (name upper case); nullopt when the
  // object has no such member.
  virtual std::optional<Value> call(const std::string& name, Args& args) = 0;
  // A property write; false when the object has no such property.
  virtual bool set(const std::string& name, const Value& value) {
    (void)name;
    (void)value;
    return false;
  }
};

Value dispatchObject(std::string className, std::shared_ptr<Dispatch> object);
// The C++ object behind a Value made by dispatchObject, nullptr otherwise.
std::shared_ptr<Dispatch> dispatchOf(const Value& object);

}  // namespace kor::office
