// Automation objects on Linux: the system has no COM classes, so every
// ProgID is not available and the callers keep their own objects.
#include "platform/internal.h"

namespace kor::plat::detail {

AutoCreated osCreateAutoObject(const std::string&) { return AutoCreated{nullptr, AutoFault::NotAvailable, ""}; }

}  // namespace kor::plat::detail
