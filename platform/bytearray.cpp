// platform/bytearray.cpp — byte-array VARIANTs.

#include "platform/bytearray.h"
#include "platform/variant_detail.h"

#include <cstring>

namespace plat {

// Recognises VARIANTs that hold a one-dimensional byte SAFEARRAY, lends out their storage and
// replaces their value. isByteArray is the guard of the other readers: the spans from bytesOf
// point into the array itself, so they last no longer than it does.
bool isByteArray(const VARIANT* v) noexcept
{
    if (v == nullptr || v->vt != (VT_ARRAY | VT_UI1) || v->parray == nullptr)
        return false;
    VARTYPE vt = VT_EMPTY;
    return v->parray->cDims == 1 && SUCCEEDED(SafeArrayGetVartype(v->parray, &vt)) && vt == VT_UI1;
}

bool isNonEmptyByteArray(const VARIANT* v) noexcept
{
    return isByteArray(v) && v->parray->rgsabound[0].cElements > 0;
}

std::span<BYTE> bytesOf(VARIANT* v) noexcept
{
    if (!isByteArray(v))
        return {};
    return {static_cast<BYTE*>(v->parray->pvData), v->parray->rgsabound[0].cElements};
}

std::span<const BYTE> bytesOf(const VARIANT* v) noexcept
{
    return bytesOf(const_cast<VARIANT*>(v));
}

HRESULT replaceWithByteArray(VARIANT* v, const void* data, std::size_t count) noexcept
{
    if (v == nullptr || (data == nullptr && count > 0))
        return E_INVALIDARG;
    if (count > kSafeArrayMaxBytes)
        return E_OUTOFMEMORY;
    SAFEARRAY* psa = detail::createByteVectorToFill(static_cast<ULONG>(count));
    if (psa == nullptr)
        return E_OUTOFMEMORY;
    if (count > 0)
        std::memcpy(psa->pvData, data, count);
    // The new array is filled before the old value goes, so data may point into v's own array.
    // When the clear is refused, only the new array has to be undone.
    const HRESULT hr = VariantClear(v);
    if (FAILED(hr)) {
        SafeArrayDestroy(psa);
        return hr;
    }
    v->vt = VT_ARRAY | VT_UI1;
    v->parray = psa;
    return S_OK;
}

} // namespace plat
