// Installing modules: their routines into the registry, their connections
// run; and the walks over every installed module (hooks left unconnected,
// the reset of all program state).
#include "runtime/module.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/ascii.h"

namespace kor::rt {

namespace {

struct Installed {
  ModuleList modules;
  std::map<std::string, const Module*, std::less<>> owner;  // routine name (upper case) -> module
};

Installed& installed() {
  static Installed s;
  return s;
}

void registerAll(const Module& m) {
  auto& st = installed();
  for (const RoutineDef& r : m.routines) {
    std::string key = plat::asciiUpper(r.name);
    if (auto it = st.owner.find(key); it != st.owner.end())
      throw std::logic_error("routine " + key + " declared by both " + it->second->name + " and " + m.name);
    if (routineExists(key)) throw std::logic_error("routine " + key + " of " + m.name + " is already registered");
    registerRoutine(key, r.fn, r.flags);
    st.owner.emplace(key, &m);
  }
}

bool hookDeclared(std::string_view full) {
  for (const Module* m : installed().modules)
    for (const HookDef& h : m->hooks)
      if (full == m->name + "." + h.name) return true;
  return false;
}

}  // namespace

void install(const Module& m) {
  auto& st = installed();
  if (std::find(st.modules.begin(), st.modules.end(), &m) != st.modules.end()) return;
  // A module connects only hooks of modules below it, installed before it.
  for (const ConnectionDef& c : m.connections)
    if (!hookDeclared(c.hook))
      throw std::logic_error(m.name + " connects " + c.hook + ", which no module installed before it declares");
  registerAll(m);
  st.modules.push_back(&m);
  for (const ConnectionDef& c : m.connections) c.connect();
}

void installModules(const ModuleList& modules) {
  for (const Module* m : modules) install(*m);
}

const ModuleList& installedModules() { return installed().modules; }

const Module* moduleOfRoutine(std::string_view name) {
  auto& owner = installed().owner;
  auto it = owner.find(plat::asciiUpper(name));
  return it == owner.end() ? nullptr : it->second;
}

std::vector<std::string> unconnectedHooks() {
  std::vector<std::string> out;
  for (const Module* m : installed().modules)
    for (const HookDef& h : m->hooks)
      if (!h.connected()) out.push_back(m->name + "." + h.name);
  return out;
}

void resetModules() {
  auto& mods = installed().modules;
  for (auto it = mods.rbegin(); it != mods.rend(); ++it)
    if ((*it)->reset) (*it)->reset();
}

}  // namespace kor::rt
