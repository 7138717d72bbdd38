// Modules: how each part of the library offers itself to a program.
//
// A module declares, in one table, everything a program must wire when it
// links it:
//   routines     every routine callable by name, each with its flags stated
//                (pure, or with effects);
//   hooks        the seams through which the module reaches something above
//                it (a drawing routine of the values module reaching the
//                console), each able to tell whether it is connected;
//   connections  the hooks of lower modules that this module connects
//                (the console connects the values module's drawing hooks);
//   reset        puts the module's program state back as at start.
//
// A program lists the modules it links, lowest first, and installs them all
// at start (rt::installModules). Installing registers the routines (a name
// declared by two modules is an error), then runs every connection. The
// installed modules are the one place program state is reached from:
// rt::resetModules() resets all of it, highest module first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.h"

namespace kor::rt {

struct RoutineDef {
  std::string name;
  unsigned flags;  // kPure or kEffects, always stated
  NativeFn fn;
};

// Collects a module's routines while its table is built: the module's
// declaring functions add to it one routine after another.
class RoutineTable {
 public:
  void add(std::string_view name, NativeFn fn, unsigned flags) {
    defs_.push_back(RoutineDef{std::string(name), flags, std::move(fn)});
  }
  std::vector<RoutineDef> take() { return std::move(defs_); }

 private:
  std::vector<RoutineDef> defs_;
};

// The routines the declaring functions add, in their order.
template <typename... Declare>
std::vector<RoutineDef> routinesOf(Declare... declare) {
  RoutineTable t;
  (declare(t), ...);
  return t.take();
}

struct HookDef {
  std::string name;                   // "writeAt", known as "values.writeAt"
  std::function<bool()> connected;    // true once something above drives it
};

struct ConnectionDef {
  std::string hook;                   // the hook it connects: "values.writeAt"
  std::function<void()> connect;
};

struct Module {
  std::string name;
  std::vector<RoutineDef> routines;
  std::vector<HookDef> hooks;
  std::vector<ConnectionDef> connections;
  std::function<void()> reset;
};

using ModuleList = std::vector<const Module*>;

// Installs a module once (a second call with the same module does nothing):
// registers its routines, runs its connections. Raises std::logic_error
// when one of its routine names is already registered (naming both
// modules) or when it connects a hook no module installed before it
// declares.
void install(const Module& m);
// Installs each module of the list in its order.
void installModules(const ModuleList& modules);
// The installed modules, in the order they were installed.
const ModuleList& installedModules();
// The module that declared a routine, nullptr for one registered directly.
const Module* moduleOfRoutine(std::string_view name);
// The declared hooks of every installed module that are not connected
// ("module.hook").
std::vector<std::string> unconnectedHooks();
// Resets every installed module's state, the last installed first. The
// routines stay registered and the connections made.
void resetModules();

}  // namespace kor::rt
