// server/repository/velcordoc/latebound.cpp — calls by member name on the
// outside components' automation objects, and the small text helpers.

#include "server/repository/velcordoc/objdinternal.h"

#include "platform/bstr.h"

#include <cstring>

namespace objd {

Args args() { return {}; }
Variant text(const std::string& s) { return Variant::ofText(s); }
Variant number(double n) { return Variant::ofR8(n); }
Variant integer(LONG n) { return Variant::ofI4(n); }
Variant boolean(bool b) { return Variant::ofBool(b); }

Variant object(const Disp& d)
{
    Variant v;
    v.vt = plat::VT_DISPATCH;
    v.pdispVal = d.get();
    if (d.get())
        d.get()->AddRef();
    return v;
}

Variant dateValue(double n)
{
    Variant v;
    v.vt = plat::VT_DATE;
    v.date = n;
    return v;
}

Disp held(plat::IDispatch* p)
{
    if (p)
        p->AddRef();
    return Disp(p);
}

Outcome invoke(const Disp& target, const char* name, Args arguments, WORD flags)
{
    Outcome r;
    if (!target) {
        r.hr = E_POINTER;
        return r;
    }
    plat::Bstr wide(plat::bstrFromUtf8(name));
    LPOLESTR names[] = {wide.get()};
    plat::DISPID id = 0;
    r.hr = target.get()->GetIDsOfNames(plat::GUID_NULL, names, 1, 0x400, &id);
    if (FAILED(r.hr))
        return r;
    // Arguments travel last-first.
    std::vector<VARIANT> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        reversed.push_back(*it);
    plat::DISPID putId = plat::DISPID_PROPERTYPUT;
    const bool isPut = flags & (plat::DISPATCH_PROPERTYPUT | plat::DISPATCH_PROPERTYPUTREF);
    plat::DISPPARAMS params{reversed.data(), isPut ? &putId : nullptr, static_cast<UINT>(reversed.size()),
                            isPut ? 1u : 0u};
    EXCEPINFO exception{};
    UINT argumentError = 0;
    r.hr = target.get()->Invoke(id, plat::GUID_NULL, 0x400, flags, &params, &r.value, &exception, &argumentError);
    if (r.hr == DISP_E_EXCEPTION)
        r.code = exception.wCode;
    plat::SysFreeString(exception.bstrSource);
    plat::SysFreeString(exception.bstrDescription);
    plat::SysFreeString(exception.bstrHelpFile);
    return r;
}

HRESULT put(const Disp& target, const char* name, Variant value, bool byReference)
{
    return invoke(target, name, args(std::move(value)), byReference ? plat::DISPATCH_PROPERTYPUTREF : plat::DISPATCH_PROPERTYPUT)
        .hr;
}

HRESULT callObject(Disp* out, const Disp& target, const char* name, Args arguments, WORD* code)
{
    Outcome r = invoke(target, name, std::move(arguments));
    if (code)
        *code = r.code;
    if (FAILED(r.hr))
        return r.hr;
    if (r.value.vt != plat::VT_DISPATCH || r.value.pdispVal == nullptr)
        return E_FAIL;
    r.value.pdispVal->AddRef();
    *out = Disp(r.value.pdispVal);
    return S_OK;
}

HRESULT callText(std::string* out, const Disp& target, const char* name, Args arguments)
{
    out->clear();
    Outcome r = invoke(target, name, std::move(arguments));
    if (FAILED(r.hr))
        return r.hr;
    if (r.value.vt == plat::VT_EMPTY || r.value.vt == plat::VT_NULL)
        return S_OK;
    Variant t;
    const HRESULT hr = plat::VariantChangeType(&t, &r.value, 0, plat::VT_BSTR);
    if (FAILED(hr))
        return hr;
    *out = plat::bstrToUtf8(t.bstrVal);
    return S_OK;
}

HRESULT callLong(LONG* out, const Disp& target, const char* name, Args arguments)
{
    Outcome r = invoke(target, name, std::move(arguments));
    if (FAILED(r.hr))
        return r.hr;
    Variant n;
    const HRESULT hr = plat::VariantChangeType(&n, &r.value, 0, plat::VT_I4);
    if (FAILED(hr))
        return hr;
    *out = n.lVal;
    return S_OK;
}

HRESULT callBool(bool* out, const Disp& target, const char* name, Args arguments)
{
    Outcome r = invoke(target, name, std::move(arguments));
    *out = SUCCEEDED(r.hr) && r.value.vt == plat::VT_BOOL && r.value.boolVal == plat::VARIANT_TRUE;
    return r.hr;
}

HRESULT callVoid(const Disp& target, const char* name, Args arguments)
{
    return invoke(target, name, std::move(arguments)).hr;
}

std::string fieldText(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }

void storeText(char* field, std::size_t size, const std::string& value)
{
    if (size == 0)
        return;
    const std::size_t n = std::min(value.size(), size - 1);
    std::memcpy(field, value.data(), n);
    std::memset(field + n, 0, size - n);
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace objd
