// platform/variant_detail.h — facts about value types shared by the VARIANT
// and SAFEARRAY code. Not for use outside platform/.
#pragma once

#include "platform/types.h"
#include "platform/variant.h"

namespace plat::detail {

// True for the base types that hold a value: everything a VARIANT may be
// except VT_EMPTY, VT_NULL and VT_VARIANT.
constexpr bool isValueType(VARTYPE base)
{
    switch (base) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

// Size of one value of a base type as a VARIANT or an array stores it.
constexpr UINT valueSize(VARTYPE base)
{
    switch (base) {
    case VT_I1: case VT_UI1:
        return 1;
    case VT_I2: case VT_UI2: case VT_BOOL:
        return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
        return 4;
    case VT_R8: case VT_DATE: case VT_I8: case VT_UI8:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_UNKNOWN:
        return sizeof(IUnknown*);
    case VT_DISPATCH:
        return sizeof(IDispatch*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// A copy of a non-null BSTR, or null for null; `ok` false when out of memory.
inline BSTR copyBstr(BSTR text, bool& ok) noexcept
{
    ok = true;
    if (text == nullptr)
        return nullptr;
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
    ok = copy != nullptr;
    return copy;
}

// A byte array (lower bound 0) of count bytes that the caller fills whole
// before anyone reads it: its bytes are not cleared first.
QAN_EXPORT SAFEARRAY* createByteVectorToFill(ULONG count) noexcept;

} // namespace plat::detail
