// core/util/oleauto.cpp — automation values and properties by name.

#include "core/util/oleauto.h"

#include "core/util/vyxtime.h"
#include "platform/bstr.h"

#include <cstring>

namespace {

using plat::Variant;

constexpr plat::LCID kUserDefaultLocale = 0x400;

bool isNamed(const char* name) { return name != nullptr && *name != '\0'; }

HRESULT dispatchIdOf(IDispatch* object, const char* name, DISPID* id)
{
    plat::Bstr text = plat::Bstr::fromUtf8(name);
    if (!text.get())
        return E_OUTOFMEMORY;
    LPOLESTR names[1] = {text.get()};
    return object->GetIDsOfNames(GUID_NULL, names, 1, kUserDefaultLocale, id);
}

// Reads a property by name into *value (a fresh, empty VARIANT).
HRESULT readProperty(IDispatch* object, const char* name, VARIANT* value)
{
    if (object == nullptr || !isNamed(name))
        return E_INVALIDARG;
    DISPID id = 0;
    const HRESULT hr = dispatchIdOf(object, name, &id);
    if (FAILED(hr))
        return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, GUID_NULL, kUserDefaultLocale, plat::DISPATCH_PROPERTYGET, &none, value, nullptr,
                          nullptr);
}

// Sets a property by name; objects, arrays and references are put by
// reference first.
HRESULT writeProperty(IDispatch* object, const char* name, VARIANT* value)
{
    DISPID id = 0;
    const HRESULT found = dispatchIdOf(object, name, &id);
    if (FAILED(found))
        return found;
    DISPID named = plat::DISPID_PROPERTYPUT;
    DISPPARAMS params{value, &named, 1, 1};
    const VARTYPE base = value->vt & VT_TYPEMASK;
    if (base == VT_DISPATCH || base == VT_UNKNOWN || (value->vt & (VT_ARRAY | VT_BYREF))) {
        const HRESULT hr = object->Invoke(id, GUID_NULL, kUserDefaultLocale, plat::DISPATCH_PROPERTYPUTREF, &params,
                                          nullptr, nullptr, nullptr);
        if (SUCCEEDED(hr))
            return hr;
    }
    return object->Invoke(id, GUID_NULL, kUserDefaultLocale, plat::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                          nullptr);
}

// Converts the VARIANT in place to vt; false when it does not.
bool convertInPlace(VARIANT* value, VARTYPE vt)
{
    return value->vt == vt || SUCCEEDED(plat::VariantChangeType(value, value, 0, vt));
}

} // namespace

HRESULT vyxutil_oleGetDispatchFromVariant(IDispatch** variable, VARIANT* value)
{
    if (variable == nullptr || value == nullptr)
        return E_INVALIDARG;
    if (*variable) {
        (*variable)->Release();
        *variable = nullptr;
    }
    if (value->vt != VT_DISPATCH || value->pdispVal == nullptr)
        return E_FAIL;
    *variable = value->pdispVal;
    plat::VariantInit(value);   // the reference moved, nothing to release
    return S_OK;
}

HRESULT vyxutil_oleGetBoolFromVariant(int* out, VARIANT* value)
{
    if (out)
        *out = 0;
    if (value == nullptr)
        return E_INVALIDARG;
    const bool converted = convertInPlace(value, VT_BOOL);
    if (converted && out)
        *out = value->boolVal == VARIANT_TRUE ? 1 : 0;
    plat::VariantClear(value);
    if (!converted)
        return E_FAIL;
    return out ? S_OK : E_INVALIDARG;
}

HRESULT vyxutil_oleGetLongFromVariant(LONG* out, VARIANT* value)
{
    if (out)
        *out = 0;
    if (value == nullptr)
        return E_INVALIDARG;
    const bool converted = convertInPlace(value, VT_I4);
    if (converted && out)
        *out = value->lVal;
    plat::VariantClear(value);
    if (!converted)
        return E_FAIL;
    return out ? S_OK : E_INVALIDARG;
}

HRESULT vyxutil_oleGetStringFromVariant(char* out, std::size_t size, VARIANT* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    if (out == nullptr || size == 0) {
        plat::VariantClear(value);
        return E_INVALIDARG;
    }
    std::memset(out, 0, size);
    HRESULT hr = S_OK;
    const VARTYPE base = value->vt & ~VT_BYREF;
    if (base == VT_NULL) {
        // the empty text
    } else if (base == VT_DATE) {
        VARIANT date{};
        date.vt = VT_DATE;
        date.date = (value->vt & VT_BYREF) ? *value->pdate : value->date;
        hr = vyxutil_oleGetVyxTimeStringFromDateVariant(out, size, &date) == S_OK ? S_OK : E_FAIL;
    } else if (convertInPlace(value, VT_BSTR)) {
        plat::bstrToUtf8(out, size, value->bstrVal);   // cut to fit, as the buffer allows
    } else {
        hr = E_FAIL;
    }
    plat::VariantClear(value);
    return hr;
}

HRESULT vyxutil_oleDispatchGetDispatchProperty(IDispatch** variable, const char* name, IDispatch* object)
{
    if (variable == nullptr)
        return E_INVALIDARG;
    Variant value;
    const HRESULT hr = readProperty(object, name, &value);
    if (FAILED(hr))
        return hr;
    return vyxutil_oleGetDispatchFromVariant(variable, &value);
}

HRESULT vyxutil_oleDispatchGetLongProperty(LONG* out, const char* name, IDispatch* object)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = 0;
    Variant value;
    const HRESULT hr = readProperty(object, name, &value);
    if (SUCCEEDED(hr))
        vyxutil_oleGetLongFromVariant(out, &value);
    return hr;
}

HRESULT vyxutil_oleDispatchGetBooleanProperty(int* out, const char* name, IDispatch* object)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = 0;
    Variant value;
    const HRESULT hr = readProperty(object, name, &value);
    if (FAILED(hr))
        return hr;
    return vyxutil_oleGetBoolFromVariant(out, &value);
}

HRESULT vyxutil_oleDispatchGetStringProperty(char* out, std::size_t size, const char* name, IDispatch* object)
{
    if (out == nullptr || size == 0)
        return E_INVALIDARG;
    out[0] = '\0';
    Variant value;
    const HRESULT hr = readProperty(object, name, &value);
    if (FAILED(hr))
        return hr;
    return vyxutil_oleGetStringFromVariant(out, size, &value);
}

HRESULT vyxutil_oleDispatchSetStringProperty(IDispatch* object, const char* name, const char* value)
{
    if (!isNamed(name) || value == nullptr || object == nullptr)
        return E_INVALIDARG;
    Variant current;
    HRESULT hr = readProperty(object, name, &current);
    if (FAILED(hr))
        return hr;
    Variant text = Variant::ofText(value);
    if (text.vt != VT_BSTR)
        return E_OUTOFMEMORY;
    if (current.vt != VT_BSTR && !convertInPlace(&text, current.vt))
        return E_FAIL;
    return writeProperty(object, name, &text);
}
