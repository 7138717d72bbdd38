// VARIANT conversions of the automation bridge: numbers, logicals, dates,
// texts (BSTR UTF-16 <-> code page 850), arrays (SAFEARRAYs of one or two
// dimensions; two give rows of columns, as Excel's ranges hold them) and
// objects.
#include "platform/win32/variant.h"

#include <oleauto.h>

#include "platform/win32/widetext.h"

namespace kor::plat::detail {

namespace {

// A BSTR's text. Trailing NULs are dropped: some servers count the
// terminator in the length (Wine's ExpandEnvironmentStrings does).
std::string bstrText(BSTR b) {
  // A null BSTR stands for an empty string, so it gives an empty text and is never measured.
  if (!b) return std::string();
  std::wstring_view w(b, SysStringLen(b));
  while (!w.empty() && w.back() == L'\0') w.remove_suffix(1);
  // The trimming works on the view alone, so the string the server passed is read but never
  // changed.
  return narrow(w);
}

// Maps one non-array VARIANT to an AutoValue by its vt. Missing values, error values and null
// objects all give the default AutoValue. Integer types become numbers tagged Integer. Anything
// else that converts to a double becomes a plain number. Whatever is left is read through its text
// form.
AutoValue scalar(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_ERROR: return AutoValue();  // missing, or an error value
    case VT_NULL: {
      AutoValue n;
      n.kind = AutoValue::Null;
      return n;
    }
    // Any value other than VARIANT_FALSE counts as true, not only VARIANT_TRUE.
    case VT_BOOL: return AutoValue::ofLogical(v.boolVal != VARIANT_FALSE);
    case VT_DATE: return AutoValue::ofNumber(v.date, AutoValue::Date);
    case VT_BSTR: return AutoValue::ofText(bstrText(v.bstrVal));
    case VT_DISPATCH: {
      AutoValue o;
      if (!v.pdispVal) return o;
      o.kind = AutoValue::Object;
      o.object = wrapDispatch(v.pdispVal);
      return o;
    }
    case VT_UNKNOWN: {
      AutoValue o;
      IDispatch* d = nullptr;
      // The IUnknown is asked for IDispatch. One that has none, or a null pointer, gives the
      // default AutoValue and not an object.
      if (v.punkVal && SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) {
        o.kind = AutoValue::Object;
        o.object = wrapDispatch(d);
        // wrapDispatch takes its own reference, so the one QueryInterface added is given back
        // here.
        d->Release();
      }
      return o;
    }
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT: {
      VARIANT n;
      VariantInit(&n);
      // Every integer width goes through VT_R8. A VT_I4 of 42 gives 42.0 tagged Integer, and
      // toVariant turns that back into a VT_I4.
      if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&v), 0, VT_R8))) return AutoValue();
      // n holds only a double here, so it needs no VariantClear.
      return AutoValue::ofNumber(n.dblVal, AutoValue::Integer);
    }
    default: break;
  }
  VARIANT n;  // single, double, currency, decimal: a number; anything else its text
  VariantInit(&n);
  // VT_R4, VT_CY and VT_DECIMAL come out as untagged numbers. A currency of 1.5 gives 1.5.
  if (SUCCEEDED(VariantChangeType(&n, const_cast<VARIANT*>(&v), 0, VT_R8))) return AutoValue::ofNumber(n.dblVal);
  if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&v), 0, VT_BSTR))) return AutoValue();
  // The BSTR made by the second change is read through the VT_BSTR case above and freed only after
  // that.
  AutoValue t = scalar(n);
  VariantClear(&n);
  return t;
}

// One element of a SAFEARRAY as a VARIANT (cleared by the caller).
bool element(SAFEARRAY* a, VARTYPE vt, LONG* index, VARIANT& out) {
  VariantInit(&out);
  if (vt == VT_VARIANT) return SUCCEEDED(SafeArrayGetElement(a, index, &out));
  out.vt = vt;
  return SUCCEEDED(SafeArrayGetElement(a, index, &out.bVal));  // the union's start, whatever the type
}

// Bytes (VT_UI1 arrays, such as an HTTP body) as a text of those bytes.
AutoValue bytes(SAFEARRAY* a) {
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(a, 1, &lo);
  SafeArrayGetUBound(a, 1, &hi);
  void* data = nullptr;
  AutoValue t = AutoValue::ofText("");
  if (hi >= lo && SUCCEEDED(SafeArrayAccessData(a, &data))) {
    t.text.assign(static_cast<const char*>(data), static_cast<size_t>(hi - lo + 1));
    SafeArrayUnaccessData(a);
  }
  return t;
}

// A one-dimensional array becomes a flat list. A two-dimensional one becomes a list of rows, each
// an Array of column values. A range with bounds 1..3 and 1..2 gives 3 rows of 2. A
// one-dimensional VT_UI1 array becomes text. Any other number of dimensions gives an empty Array.
AutoValue array(SAFEARRAY* a, VARTYPE vt) {
  AutoValue out;
  out.kind = AutoValue::Array;
  UINT dims = SafeArrayGetDim(a);
  if (dims == 1 && vt == VT_UI1) return bytes(a);
  if (dims < 1 || dims > 2) return out;
  LONG lo[2] = {0, 0}, hi[2] = {-1, 0};
  for (UINT d = 0; d < dims; ++d) {
    SafeArrayGetLBound(a, d + 1, &lo[d]);
    SafeArrayGetUBound(a, d + 1, &hi[d]);
  }
  // With one dimension the second range is set to 0..0, so the inner loop runs exactly once for
  // each index of the first.
  if (dims == 1) hi[1] = lo[1] = 0;
  for (LONG r = lo[0]; r <= hi[0]; ++r) {
    AutoValue row;
    row.kind = AutoValue::Array;
    for (LONG c = lo[1]; c <= hi[1]; ++c) {
      LONG index[2] = {r, c};
      VARIANT e;
      // An element that can't be read is skipped, so a row may come out shorter than the array's
      // width.
      if (!element(a, vt, index, e)) continue;
      (dims == 1 ? out : row).items.push_back(fromVariant(e));
      VariantClear(&e);
    }
    if (dims == 2) out.items.push_back(std::move(row));
  }
  return out;
}

// Builds a zero-based, one-dimensional array of VARIANTs. A nested Array becomes a nested VARIANT
// array through toVariant, not a second dimension. The result is null only when the array itself
// can't be created.
SAFEARRAY* toSafeArray(const std::vector<AutoValue>& items) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  if (!a) return nullptr;
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
    VARIANT e;
    toVariant(items[static_cast<size_t>(i)], e);
    // SafeArrayPutElement stores its own copy, so the local VARIANT is cleared right after.
    SafeArrayPutElement(a, &i, &e);  // copies
    VariantClear(&e);
  }
  return a;
}

}  // namespace

AutoValue fromVariant(const VARIANT& v) {
  // By-reference VARIANTs are copied into a plain VARIANT and read from that copy. The copy is
  // freed after it has been read.
  if (v.vt & VT_BYREF) {
    VARIANT plain;
    VariantInit(&plain);
    if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(&v)))) return AutoValue();
    AutoValue a = fromVariant(plain);
    VariantClear(&plain);
    return a;
  }
  // The element type is the vt without its flag bits. A VT_ARRAY with a null array pointer gives
  // the default AutoValue.
  if (v.vt & VT_ARRAY) return v.parray ? array(v.parray, static_cast<VARTYPE>(v.vt & VT_TYPEMASK)) : AutoValue();
  return scalar(v);
}

void toVariant(const AutoValue& a, VARIANT& out) {
  VariantInit(&out);
  switch (a.kind) {
    case AutoValue::Empty:
      // VT_ERROR with DISP_E_PARAMNOTFOUND is the automation mark for an omitted optional
      // argument.
      out.vt = VT_ERROR;
      out.scode = DISP_E_PARAMNOTFOUND;
      break;
    case AutoValue::Null: out.vt = VT_NULL; break;
    case AutoValue::Logical:
      out.vt = VT_BOOL;
      out.boolVal = a.logical ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case AutoValue::Integer:
      // Values that fit a 32-bit LONG go as VT_I4, which truncates a fraction (2.7 goes as 2).
      // Larger ones, such as 3e9, stay doubles.
      if (a.number >= -2147483648.0 && a.number <= 2147483647.0) {
        out.vt = VT_I4;
        out.lVal = static_cast<LONG>(a.number);
      } else {
        out.vt = VT_R8;
        out.dblVal = a.number;
      }
      break;
    case AutoValue::Number:
      out.vt = VT_R8;
      out.dblVal = a.number;
      break;
    case AutoValue::Date:
      out.vt = VT_DATE;
      out.date = a.number;
      break;
    case AutoValue::Text: {
      std::wstring w = wide(a.text);
      out.vt = VT_BSTR;
      // The text is converted from code page 850 to UTF-16 and copied into a new BSTR, which the
      // caller's VariantClear frees.
      out.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
      break;
    }
    case AutoValue::Array:
      out.vt = VT_ARRAY | VT_VARIANT;
      out.parray = toSafeArray(a.items);
      // If the array can't be created, the VARIANT is left empty rather than VT_ARRAY with a null
      // pointer.
      if (!out.parray) out.vt = VT_EMPTY;
      break;
    case AutoValue::Object:
      // An object that has no IDispatch leaves out as VT_EMPTY, as VariantInit set it.
      if (IDispatch* d = dispatchOf(a.object.get())) {
        // The extra reference belongs to the VARIANT, and the caller's VariantClear releases it.
        d->AddRef();
        out.vt = VT_DISPATCH;
        out.pdispVal = d;
      }
      break;
  }
}

}  // namespace kor::plat::detail
