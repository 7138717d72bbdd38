// Dynamic variables: public and private variables by name.
#include "runtime/vars.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "platform/ascii.h"
#include "runtime/frames.h"

namespace kor::rt {

namespace {

// One declaration of a name: depth 0 for a public, otherwise the frame depth at which the private
// was declared. The cell is shared, so references handed out by varRef keep pointing at the live
// value.
struct Binding {
  int depth;  // 0 = program-wide
  Value cell; // a Ref value owning the CellRep
};

// For each upper-case name, a stack of bindings: the public, if any, at the front, privates in
// depth order after it, and the back is the one visible. version grows on each binding change.
// declaredAt[d] lets dropPrivates find what depth d declared.
struct Store {
  uint64_t version = 1;
  std::unordered_map<std::string, std::vector<Binding>> byName;
  std::vector<std::vector<std::string>> declaredAt;  // names declared private per depth
};

Store& store() {
  static Store s;
  return s;
}

// Names are trimmed of spaces and tabs and upper-cased, so " x" and "X" name the same variable.
std::string upperName(std::string_view s) { return plat::asciiUpper(plat::trimmed(s, " \t")); }

Value newCell(Value init) {
  auto* c = new CellRep();
  c->value = std::move(init);
  Value r = Value::ref(c);
  --c->refs;  // Value::ref took its own reference
  return r;
}

// A public redeclared gets its value replaced in place; a new public goes to the front so any
// private stays visible over it. A private at the back's depth is overwritten; a private at a new
// depth is pushed and recorded. Example: X declared at depth 2 twice gives one binding, and a
// further declaration at depth 3 hides it.
void declare(const std::string& key, int d, Value init) {
  auto& s = store();
  ++s.version;
  auto& list = s.byName[key];
  if (d == 0) {
    for (auto& b : list)
      if (b.depth == 0) {
        b.cell.derefMut() = std::move(init);
        return;
      }
    list.insert(list.begin(), Binding{0, newCell(std::move(init))});
    return;
  }
  if (!list.empty() && list.back().depth == d) {
    list.back().cell.derefMut() = std::move(init);
    return;
  }
  list.push_back(Binding{d, newCell(std::move(init))});
  if (static_cast<int>(s.declaredAt.size()) <= d) s.declaredAt.resize(d + 1);
  s.declaredAt[d].push_back(key);
}

Binding* visible(std::string_view name) {
  auto& s = store();
  auto it = s.byName.find(upperName(name));
  if (it == s.byName.end() || it->second.empty()) return nullptr;
  return &it->second.back();
}

}  // namespace

void publicVar(std::string_view name, Value init) { declare(upperName(name), 0, std::move(init)); }

void privateVar(std::string_view name, Value init) { declare(upperName(name), depth(), std::move(init)); }

bool varExists(std::string_view name) { return visible(name) != nullptr; }

Value* findVar(std::string_view name) {
  Binding* b = visible(name);
  return b ? &b->cell.derefMut() : nullptr;
}

CellRep* findCell(std::string_view name) {
  Binding* b = visible(name);
  return b ? b->cell.cell() : nullptr;
}

Value getVar(std::string_view name) {
  Value* v = findVar(name);
  return v ? *v : Value();
}

// Assigns to whichever binding is visible, public or private. An unknown name becomes a private at
// the current depth.
void assignVar(std::string_view name, Value v) {
  if (Value* p = findVar(name)) {
    *p = std::move(v);
    return;
  }
  privateVar(name, std::move(v));
}

// A missing name is first created as a nil private, so the returned reference always has a cell;
// writes through it change the variable.
Value varRef(std::string_view name) {
  if (!varExists(name)) privateVar(name);
  return Value::ref(findCell(name));
}

// Pops the visible binding, even a public one. A private's name is removed from its depth's list
// so dropPrivates will not pop again. An emptied list is erased, so varExists answers false.
void releaseVar(std::string_view name) {
  auto& s = store();
  auto it = s.byName.find(upperName(name));
  if (it == s.byName.end() || it->second.empty()) return;
  ++s.version;
  int d = it->second.back().depth;
  it->second.pop_back();
  if (d > 0 && d < static_cast<int>(s.declaredAt.size())) {
    auto& names = s.declaredAt[d];
    auto pos = std::find(names.begin(), names.end(), it->first);
    if (pos != names.end()) names.erase(pos);
  }
  if (it->second.empty()) s.byName.erase(it);
}

// For "A[2][ 3 ]": element 2 (1-based) of A, then element 3 of that. Text without '[' gives the
// variable itself. A missing ']', a non-numeric index, a non-array or an index out of range gives
// nullptr.
Value* varElement(std::string_view text) {
  size_t br = text.find('[');
  Value* v = findVar(text.substr(0, br));
  while (v && br != std::string_view::npos) {
    size_t close = text.find(']', br);
    if (close == std::string_view::npos) return nullptr;
    std::string_view num = text.substr(br + 1, close - br - 1);
    while (!num.empty() && num.front() == ' ') num.remove_prefix(1);
    while (!num.empty() && num.back() == ' ') num.remove_suffix(1);
    long idx = 0;
    auto res = std::from_chars(num.data(), num.data() + num.size(), idx);
    if (res.ec != std::errc() || res.ptr != num.data() + num.size()) return nullptr;
    if (!v->isArray() || idx < 1 || static_cast<size_t>(idx) > v->size()) return nullptr;
    v = &v->derefMut().atRef(static_cast<size_t>(idx - 1));
    br = text.find('[', close);
  }
  return v;
}

// Publics come first, then privates, each group sorted; a name is classed by its visible binding.
std::vector<std::string> varNames() {
  std::vector<std::string> pub, priv;
  for (auto& [name, list] : store().byName) {
    if (list.empty()) continue;
    (list.back().depth == 0 ? pub : priv).push_back(name);
  }
  std::sort(pub.begin(), pub.end());
  std::sort(priv.begin(), priv.end());
  pub.insert(pub.end(), priv.begin(), priv.end());
  return pub;
}

// Pops the bindings that depth d declared, only where the back is still at d. Depth 0 and unknown
// depths are ignored.
void dropPrivates(int d) {
  auto& s = store();
  if (d <= 0 || d >= static_cast<int>(s.declaredAt.size())) return;
  if (!s.declaredAt[d].empty()) ++s.version;
  for (auto& key : s.declaredAt[d]) {
    auto it = s.byName.find(key);
    if (it == s.byName.end()) continue;
    auto& list = it->second;
    if (!list.empty() && list.back().depth == d) list.pop_back();
    if (list.empty()) s.byName.erase(it);
  }
  s.declaredAt[d].clear();
}

uint64_t bindingsVersion() { return store().version; }

void resetVars() {
  ++store().version;
  store().byName.clear();
  store().declaredAt.clear();
}

}  // namespace kor::rt
