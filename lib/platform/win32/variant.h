// VARIANTs and the platform's automation values, both ways, and the
// IDispatch behind an automation object. Internal to the Win32 side.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oaidl.h>

#include <memory>

#include "platform/automation.h"

namespace kor::plat::detail {

// The value of a VARIANT (by-reference ones read through); an IDispatch in
// it becomes an object holding its own reference.
AutoValue fromVariant(const VARIANT& v);
// A VARIANT the caller clears with VariantClear. Empty is the missing
// optional argument.
void toVariant(const AutoValue& a, VARIANT& out);

// An object holding a reference to `d` (AddRef'd here); nullptr for null.
std::shared_ptr<AutoObject> wrapDispatch(IDispatch* d);
// The IDispatch of an object made by wrapDispatch, else nullptr.
IDispatch* dispatchOf(const AutoObject* o);

}  // namespace kor::plat::detail
