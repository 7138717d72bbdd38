// Call frames: the stack of active routines and their locations.
#include "runtime/frames.h"


#include "platform/ascii.h"
#include "runtime/vars.h"

namespace kor::rt {

namespace {

// One active routine: module base name, routine name and current line.
struct Frame {
  std::string module;
  std::string routine;
  int line = 0;
};

// The active frames are the first `used` of `frames`: slots above stay, so
// that entering a routine reuses the strings of an earlier one instead of
// allocating (routines are entered hundreds of thousands of times a run).
struct Stack {
  std::vector<Frame> frames;
  size_t used = 0;
  size_t size() const { return used; }
  bool empty() const { return used == 0; }
  Frame& back() { return frames[used - 1]; }
  Frame& operator[](size_t i) { return frames[i]; }
  Frame& push() {
    if (used == frames.size()) frames.emplace_back();
    return frames[used++];
  }
  void pop_back() { --used; }
};

// The single process-wide stack of frames.
Stack& stack() {
  static Stack s;
  return s;
}

// Cuts at the last slash or backslash: "src\\app.prg" gives "app.prg".
std::string_view baseView(std::string_view path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

std::string baseName(std::string_view path) { return std::string(baseView(path)); }

}  // namespace

FrameGuard::FrameGuard(std::string_view routine, const char* file, int line) {
  Frame& f = stack().push();
  // A null file yields an empty module; the routine name is stored in upper case.
  f.module.assign(baseView(file ? file : ""));
  f.routine.assign(routine);
  plat::makeAsciiUpper(f.routine);
  f.line = line;
}

// Module and routine are stored as given, without cutting the path or changing case.
FrameGuard::FrameGuard(std::string_view module, std::string_view routine, int line) {
  Frame& f = stack().push();
  f.module.assign(module);
  f.routine.assign(routine);
  f.line = line;
}

FrameGuard::~FrameGuard() {
  // Privates of this depth are dropped before the pop, while depth() still counts this frame; the
  // empty check covers a stack already cleared by resetFrames().
  int d = depth();
  dropPrivates(d);
  if (!stack().empty()) stack().pop_back();
}

void setLine(int line) {
  if (!stack().empty()) stack().back().line = line;
}

int depth() { return static_cast<int>(stack().size()); }

// Level 0 is the innermost frame; a level out of range gives "" here and 0 in lineAt.
std::string routineAt(int level) {
  auto& s = stack();
  if (level < 0 || level >= static_cast<int>(s.size())) return "";
  return s[s.size() - 1 - level].routine;
}

int lineAt(int level) {
  auto& s = stack();
  if (level < 0 || level >= static_cast<int>(s.size())) return 0;
  return s[s.size() - 1 - level].line;
}

std::string moduleAt(int level) {
  auto& s = stack();
  if (level < 0 || level >= static_cast<int>(s.size())) return "";
  return s[s.size() - 1 - level].module;
}

// Innermost first, leaving out the `skip` innermost frames; a skip beyond the depth gives an empty
// list.
std::vector<FrameInfo> callStack(int skip) {
  std::vector<FrameInfo> out;
  auto& s = stack();
  for (int i = static_cast<int>(s.size()) - 1 - skip; i >= 0; --i)
    out.push_back(FrameInfo{s[i].module, s[i].routine, s[i].line});
  return out;
}

// Strips the directory and the last extension: "src/app.prg" gives "app"; a name starting with its
// only dot, as ".cfg", is kept whole.
std::string moduleBase(std::string_view module) {
  std::string b = baseName(module);
  size_t dot = b.find_last_of('.');
  if (dot != std::string::npos && dot > 0) b.resize(dot);
  return b;
}

std::string fullLocationText(const FrameInfo& f) {
  return moduleBase(f.module) + "->" + f.routine + "(" + std::to_string(f.line) + ")";
}

std::string locationText(const FrameInfo& f) {
  std::string name = f.routine;
  if (name.rfind("(b)", 0) == 0) name = name.substr(3);
  std::string mod = plat::asciiUpper(moduleBase(f.module));
  // The module is omitted when its upper-case base contains the routine name, with a leading "(b)"
  // ignored: module "main.prg" with routine "MAIN" at 12 gives "MAIN(12)", "util.prg" with "OPEN"
  // at 3 gives "util->OPEN(3)"; the printed routine keeps the prefix.
  bool omit = mod.empty() || (!name.empty() && mod.find(plat::asciiUpper(name)) != std::string::npos);
  std::string text = omit ? std::string() : moduleBase(f.module) + "->";
  return text + f.routine + "(" + std::to_string(f.line) + ")";
}

// Pops innermost first, so privates are dropped from the deepest level down.
void resetFrames() {
  while (!stack().empty()) {
    dropPrivates(depth());
    stack().pop_back();
  }
}

}  // namespace kor::rt
