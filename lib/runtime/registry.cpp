// Routines by name: the one table of every routine an expression, an index
// key or a host program may call, and the raise-on-missing call.
#include "runtime/registry.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "platform/ascii.h"
#include "runtime/error.h"

namespace kor::rt {

namespace {

// Keyed by the trimmed, upper-case name.
std::unordered_map<std::string, Routine>& table() {
  static std::unordered_map<std::string, Routine> t;
  return t;
}

// " open " and "OPEN" give the same key.
std::string upper(std::string_view s) { return plat::asciiUpper(plat::trimmed(s)); }

}  // namespace

void registerRoutine(std::string_view name, NativeFn fn, unsigned flags) {
  std::string key = upper(name);
  // A duplicate name throws; replaceRoutine redefines an existing one.
  auto [it, added] = table().try_emplace(key, Routine{key, std::move(fn), flags});
  if (!added) throw std::logic_error("routine " + key + " registered twice");
}

Routine replaceRoutine(std::string_view name, NativeFn fn, unsigned flags) {
  std::string key = upper(name);
  auto& t = table();
  Routine previous;
  // A name not yet registered leaves previous empty, with no fn.
  if (auto it = t.find(key); it != t.end()) previous = std::move(it->second);
  t[key] = Routine{key, std::move(fn), flags};
  return previous;
}

void unregisterRoutine(std::string_view name) { table().erase(upper(name)); }

// The previous definition is restored by the destructor, or the name removed if there was none;
// overrides of one name must end in reverse order.
RoutineOverride::RoutineOverride(std::string_view name, NativeFn fn, unsigned flags)
    : name_(upper(name)), previous_(replaceRoutine(name, std::move(fn), flags)) {}

RoutineOverride::~RoutineOverride() {
  if (previous_.fn)
    replaceRoutine(name_, std::move(previous_.fn), previous_.flags);
  else
    unregisterRoutine(name_);
}

// The pointer stays valid until that name is unregistered.
const Routine* findRoutine(std::string_view name) {
  auto& t = table();
  auto it = t.find(upper(name));
  return it == t.end() ? nullptr : &it->second;
}

bool routineExists(std::string_view name) { return findRoutine(name) != nullptr; }

Value callRoutine(std::string_view name, Args args) {
  const Routine* r = nullptr;
  LoopResult found = raiseLoop(
      [&](ErrorRecord& e) {
        if ((r = findRoutine(name))) return true;
        e = makeError(kErrNoFunc, "BASE", 1001, upper(name));
        e.args = args.raw();
        return false;
      },
      {.canDefault = false, .canSubstitute = true});
  if (found.ok) return r->fn(args);
  // Default is not offered; any answer other than Substitute gives an empty Value.
  return found.answer.kind == ErrorAnswer::Substitute ? found.answer.value : Value();
}

std::vector<std::string> routineNames() {
  std::vector<std::string> out;
  for (auto& [k, r] : table()) out.push_back(k);
  // Sorted because the hash table keeps no order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace kor::rt
