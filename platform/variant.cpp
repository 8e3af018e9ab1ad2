// platform/variant.cpp — VARIANT initialise, clear and copy.
//
// Copies are built in a separate VARIANT first and moved into the destination
// only once complete, so a failed copy leaves the destination untouched, and a
// source that lives inside the destination (an element of its array) is read
// before the destination lets go of it.

#include "platform/variant.h"

#include "platform/safearray.h"
#include "platform/variant_detail.h"

#include <cstring>

namespace plat {
namespace {

// Makes `copy` own a duplicate of what the valid VARIANT src owns.
HRESULT duplicate(VARIANT& copy, const VARIANT& src)
{
    copy = src;
    if (src.vt & VT_BYREF)
        return S_OK;
    if (src.vt & VT_ARRAY) {
        copy.parray = nullptr;
        const HRESULT hr = SafeArrayCopy(src.parray, &copy.parray);
        if (FAILED(hr))
            VariantInit(&copy);
        return hr;
    }
    switch (src.vt) {
    case VT_BSTR: {
        bool ok;
        copy.bstrVal = detail::copyBstr(src.bstrVal, ok);
        if (!ok) {
            VariantInit(&copy);
            return E_OUTOFMEMORY;
        }
        break;
    }
    case VT_UNKNOWN:
        if (src.punkVal)
            src.punkVal->AddRef();
        break;
    case VT_DISPATCH:
        if (src.pdispVal)
            src.pdispVal->AddRef();
        break;
    default:
        break;
    }
    return S_OK;
}

// Clears dest and moves value into it; on a failed clear value is released.
HRESULT moveInto(VARIANT* dest, VARIANT& value)
{
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *dest = value;
    VariantInit(&value);
    return S_OK;
}

} // namespace

bool isValidVariantType(VARTYPE vt) noexcept
{
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE modifiers = vt & ~VT_TYPEMASK;
    if (modifiers & ~(VT_ARRAY | VT_BYREF))
        return false;
    if (base == VT_EMPTY || base == VT_NULL)
        return modifiers == 0;
    if (base == VT_VARIANT)
        return modifiers != 0;
    return detail::isValueType(base);
}

void VariantInit(VARIANT* v) noexcept
{
    if (v != nullptr)
        std::memset(static_cast<void*>(v), 0, sizeof *v);
}

HRESULT VariantClear(VARIANT* v) noexcept
{
    if (v == nullptr)
        return E_INVALIDARG;
    if (!isValidVariantType(v->vt))
        return DISP_E_BADVARTYPE;
    if (v->vt & VT_BYREF) {
        VariantInit(v);
        return S_OK;
    }
    if (v->vt & VT_ARRAY) {
        const HRESULT hr = SafeArrayDestroy(v->parray);
        if (FAILED(hr))
            return hr;
        VariantInit(v);
        return S_OK;
    }
    // Emptied before the release, so that an object whose last reference goes
    // and reaches back here finds nothing of its own.
    const VARIANT old = *v;
    VariantInit(v);
    switch (old.vt) {
    case VT_BSTR:
        SysFreeString(old.bstrVal);
        break;
    case VT_UNKNOWN:
        if (old.punkVal)
            old.punkVal->Release();
        break;
    case VT_DISPATCH:
        if (old.pdispVal)
            old.pdispVal->Release();
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) noexcept
{
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    if (!isValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT copy;
    const HRESULT hr = duplicate(copy, *src);
    if (FAILED(hr))
        return hr;
    return moveInto(dest, copy);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) noexcept
{
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    if (!isValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dest, src);
    if (src->byref == nullptr)
        return E_INVALIDARG;

    const VARTYPE target = src->vt & ~VT_BYREF;
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr;
    if (target == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        if (inner->vt == (VT_BYREF | VT_VARIANT))
            return E_INVALIDARG;
        hr = VariantCopyInd(&copy, inner);
    } else {
        // The referenced value, read into a VARIANT of the plain type.
        VARIANT value;
        VariantInit(&value);
        value.vt = target;
        if (target & VT_ARRAY)
            value.parray = *src->pparray;
        else
            std::memcpy(&value.llVal, src->byref, detail::valueSize(target));
        hr = duplicate(copy, value);
    }
    if (FAILED(hr))
        return hr;
    return moveInto(dest, copy);
}

} // namespace plat
