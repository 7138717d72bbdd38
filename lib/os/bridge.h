// The system's automation objects as values: an object of the platform's
// automation layer (COM through IDispatch on Windows) wrapped so that
// scripts and the library call its members by name. `obj:Member(args)` and
// `obj:Member` are a method call or property read, `obj:Member := v` a
// property write; answers come back as values (a returned object is a new
// wrapped object), failures are raised as runtime errors: subsystem WINOLE,
// code 1006, operation "TOLEAUTO:" + member, the server's text as the
// description (kept as the last automation error for the error log).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation.h"
#include "values/value.h"

namespace kor::os {

Value automationValue(std::shared_ptr<plat::AutoObject> object);
// The platform object behind a value made by automationValue, else nullptr.
std::shared_ptr<plat::AutoObject> automationObjectOf(const Value& v);

plat::AutoValue toAutoValue(const Value& v);
Value fromAutoValue(const plat::AutoValue& a);

// The text and code of the last failed automation call ("" and 0: none);
// the error log reads it (the module connects it to the error handler).
std::pair<std::string, long> lastAutomationError();
void resetAutomationError();

}  // namespace kor::os
