// Automation objects, the part common to both systems: the tests' maker
// asked before the system's classes, and the count of held references.
#include "platform/automation.h"

#include "platform/internal.h"

namespace kor::plat {

namespace {

AutoMaker& maker() {
  static AutoMaker m;
  return m;
}

}  // namespace

long& detail::autoReferenceCount() {
  static long count = 0;
  return count;
}

void setAutoMaker(AutoMaker m) { maker() = std::move(m); }

long liveAutoReferences() { return detail::autoReferenceCount(); }

AutoCreated createAutoObject(const std::string& progId) {
  if (maker())
    if (std::shared_ptr<AutoObject> o = maker()(progId)) return AutoCreated{std::move(o), AutoFault::None, ""};
  return detail::osCreateAutoObject(progId);
}

}  // namespace kor::plat
