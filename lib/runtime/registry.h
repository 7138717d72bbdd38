// Routines by name: every routine an expression text, a menu, a key binding
// or a host program may call is registered under its upper-case name with a
// native function taking positional Values (absent = nil).
//
// Registration is explicit: each library module declares its routines in its
// module table (runtime/module.h) and a program installs the modules it
// links. A name is registered once: a second registration under the same
// name is an error, so two modules cannot silently replace each other's
// routine.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace kor::rt {

using NativeFn = std::function<Value(Args& args)>;

enum RoutineFlags : unsigned {
  // Changes something (a table, a file, the screen, a setting) or waits for
  // the user: never run while only an expression's type is asked for.
  kEffects = 0,
  // No side effects: the expression language may evaluate it while only
  // asking for an expression's type.
  kPure = 1,
};

struct Routine {
  std::string name;  // upper case
  NativeFn fn;
  unsigned flags = kEffects;
};

// Registers a routine. Raises std::logic_error when the name is taken.
void registerRoutine(std::string_view name, NativeFn fn, unsigned flags);
// Puts a routine in place of the one registered under the name (or adds
// it), returning the previous one (empty fn when there was none). For tests
// and hosts that stand in for a routine deliberately; RoutineOverride puts
// the previous one back.
Routine replaceRoutine(std::string_view name, NativeFn fn, unsigned flags = kEffects);
// Removes a routine (tests).
void unregisterRoutine(std::string_view name);
// The routine of that name (any case), or nullptr.
const Routine* findRoutine(std::string_view name);
bool routineExists(std::string_view name);
// Calls a routine by name. An unknown name raises the "no function" error
// (generic code 12) and returns what the handler answers.
Value callRoutine(std::string_view name, Args args = {});
std::vector<std::string> routineNames();

// Stands in for a routine while it lives; the previous one (or none) is put
// back when it ends.
class RoutineOverride {
 public:
  RoutineOverride(std::string_view name, NativeFn fn, unsigned flags = kEffects);
  ~RoutineOverride();
  RoutineOverride(const RoutineOverride&) = delete;
  RoutineOverride& operator=(const RoutineOverride&) = delete;

 private:
  std::string name_;
  Routine previous_;
};

}  // namespace kor::rt
