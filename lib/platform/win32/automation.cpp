// Automation objects on Windows: COM classes by ProgID (the running
// instance from the running-object table first, else a new one), called by
// member name through IDispatch. Each object holds one reference to its
// IDispatch and releases it when the last holder lets go; the count of
// those references is kept for the tests' leak check.
#include <cstdio>

#include "platform/internal.h"
#include "platform/win32/variant.h"
#include "platform/win32/widetext.h"

namespace kor::plat::detail {

namespace {

// COM for the program's thread, started on first use and kept for the run
// (the objects live as long as the values that hold them).
void startCom() {
  static const bool started = [] {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;  // already on in the other mode: use it
  }();
  (void)started;
}

std::string systemMessage(HRESULT hr) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return w.empty() ? std::string("Erro ") + code : narrow(w) + " (" + code + ")";
}

std::string bstrText(BSTR b) { return b ? narrow(std::wstring_view(b, SysStringLen(b))) : std::string(); }

// The failure of an Invoke: the server's own description when it raised an
// exception, else the system's message for the code.
AutoResult failure(HRESULT hr, EXCEPINFO& info, const std::string& name) {
  AutoResult r;
  r.code = hr;
  if (hr == DISP_E_EXCEPTION) {
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    r.error = bstrText(info.bstrDescription);
    if (info.scode) r.code = info.scode;
    else if (info.wCode) r.code = info.wCode;
    if (r.error.empty()) r.error = bstrText(info.bstrSource);
  }
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  if (r.error.empty()) r.error = systemMessage(static_cast<HRESULT>(r.code));
  r.error = name + ": " + r.error;
  return r;
}

class ComObject : public AutoObject {
 public:
  explicit ComObject(IDispatch* d) : d_(d) {
    d_->AddRef();
    ++autoReferenceCount();
  }
  ~ComObject() override {
    d_->Release();
    --autoReferenceCount();
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  IDispatch* dispatch() const { return d_; }

  AutoResult invoke(const std::string& name, Call how, const std::vector<AutoValue>& args) override {
    std::wstring w = wide(name);
    LPOLESTR names[1] = {w.data()};
    DISPID id = 0;
    EXCEPINFO info{};
    HRESULT hr = d_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return failure(hr, info, name);
    std::vector<VARIANT> v(args.size());
    for (size_t i = 0; i < args.size(); ++i) toVariant(args[i], v[args.size() - 1 - i]);  // last first
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{v.data(), nullptr, static_cast<UINT>(v.size()), 0};
    WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    if (how == Call::Put) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
      flags = DISPATCH_PROPERTYPUT;
    }
    VARIANT result;
    VariantInit(&result);
    UINT badArg = 0;
    hr = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, &badArg);
    bool refused = hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_TYPEMISMATCH;  // no exception text to free
    if (refused && how == Call::Put && !args.empty() && args.back().kind == AutoValue::Object)
      hr = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUTREF, &params, &result, &info, &badArg);
    for (VARIANT& a : v) VariantClear(&a);
    if (FAILED(hr)) {
      VariantClear(&result);
      return failure(hr, info, name);
    }
    AutoResult r;
    r.ok = true;
    r.value = fromVariant(result);
    VariantClear(&result);
    return r;
  }

 private:
  IDispatch* d_;
};

}  // namespace

std::shared_ptr<AutoObject> wrapDispatch(IDispatch* d) { return d ? std::make_shared<ComObject>(d) : nullptr; }

IDispatch* dispatchOf(const AutoObject* o) {
  auto c = dynamic_cast<const ComObject*>(o);
  return c ? c->dispatch() : nullptr;
}

AutoCreated osCreateAutoObject(const std::string& progId) {
  startCom();
  std::wstring w = wide(progId);
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(w.c_str(), &clsid))) return AutoCreated{nullptr, AutoFault::NotRegistered, ""};
  IUnknown* running = nullptr;
  IDispatch* d = nullptr;
  if (SUCCEEDED(GetActiveObject(clsid, nullptr, &running))) {
    running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
    running->Release();
  }
  HRESULT hr = S_OK;
  if (!d)
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&d));
  if (FAILED(hr) || !d) return AutoCreated{nullptr, AutoFault::Failed, progId + ": " + systemMessage(hr)};
  AutoCreated made{wrapDispatch(d), AutoFault::None, ""};
  d->Release();  // the object holds its own reference
  return made;
}

}  // namespace kor::plat::detail
