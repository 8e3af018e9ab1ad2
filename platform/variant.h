// platform/variant.h — VARIANT, the tagged value of automation.
//
// A VARIANT is a type code (vt) and a value. It owns what its value points
// to when the type is VT_BSTR (the text), VT_UNKNOWN or VT_DISPATCH (one
// reference) or carries VT_ARRAY (the array); VariantClear gives those back
// and VariantCopy duplicates them. With VT_BYREF the value is a pointer to
// storage somebody else owns, and the VARIANT owns nothing.
//
// A VARIANT is valid after VariantInit or when zeroed (VT_EMPTY); any function
// here that fails leaves the caller's VARIANTs as they were.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <utility>

namespace plat {

using VARTYPE = USHORT;

// Type codes.
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_CY = 6;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_DECIMAL = 14;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
// Modifiers combined with a base type.
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
// A boolean becomes the text "True" or "False" rather than "-1" or "0".
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
// As VARIANT_ALPHABOOL; the texts are always the English ones here.
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

struct SAFEARRAY;
struct VARIANT;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;          // VT_I8
        LONG lVal;               // VT_I4
        BYTE bVal;               // VT_UI1
        SHORT iVal;              // VT_I2
        FLOAT fltVal;            // VT_R4
        DOUBLE dblVal;           // VT_R8
        VARIANT_BOOL boolVal;    // VT_BOOL
        SCODE scode;             // VT_ERROR
        DATE date;               // VT_DATE
        BSTR bstrVal;            // VT_BSTR
        IUnknown* punkVal;       // VT_UNKNOWN
        IDispatch* pdispVal;     // VT_DISPATCH
        SAFEARRAY* parray;       // VT_ARRAY | type
        CHAR cVal;               // VT_I1
        USHORT uiVal;            // VT_UI2
        ULONG ulVal;             // VT_UI4
        ULONGLONG ullVal;        // VT_UI8
        INT intVal;              // VT_INT
        UINT uintVal;            // VT_UINT
        BYTE* pbVal;             // VT_BYREF | VT_UI1, and so on
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;        // VT_BYREF | VT_VARIANT
        void* byref;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};
static_assert(sizeof(VARIANT) == 16);

using VARIANTARG = VARIANT;

// True when vt is a type a VARIANT may hold. VT_CY and VT_DECIMAL are not
// held here (no part of the suite stores them yet).
QAN_EXPORT bool isValidVariantType(VARTYPE vt) noexcept;

// Makes the VARIANT empty without looking at what it held.
QAN_EXPORT void VariantInit(VARIANT* v) noexcept;
// Releases what the VARIANT owns and makes it empty. DISP_E_BADVARTYPE for an
// unknown type, DISP_E_ARRAYISLOCKED for a locked array (the VARIANT is kept).
QAN_EXPORT HRESULT VariantClear(VARIANT* v) noexcept;
// Clears dest and makes it a deep copy of src: texts and arrays duplicated,
// objects given one more reference. By-reference values copy the pointer.
// E_OUTOFMEMORY or DISP_E_BADVARTYPE leave dest as it was.
QAN_EXPORT HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) noexcept;
// As VariantCopy, but a by-reference src is copied as the value it refers to.
// E_INVALIDARG for a null reference or a reference to a by-reference VARIANT.
QAN_EXPORT HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) noexcept;
// Converts src (dereferenced when by-reference) to type vt into dest; dest and
// src may be the same VARIANT. Numbers, booleans, text (decimal numbers, "True"
// and "False"), VT_EMPTY and VT_NULL, and objects between IUnknown and
// IDispatch; dates and text both ways with the locale's pictures
// (platform/locale.h). DISP_E_OVERFLOW when the value does not fit vt,
// DISP_E_TYPEMISMATCH when it cannot be had as vt (text that is not a number
// or not a date, VT_NULL, arrays), E_INVALIDARG for a date value outside the
// years 100 to 9999 as text, DISP_E_BADVARTYPE for an unknown type. dest is
// changed only on success.
QAN_EXPORT HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) noexcept;

// Owns one VARIANT and clears it when it goes. It is a VARIANT, so &v passes
// where a VARIANT* is asked for.
class Variant : public VARIANT {
public:
    Variant() noexcept { VariantInit(this); }
    // Takes over the content of v and leaves v empty.
    explicit Variant(VARIANT&& v) noexcept : VARIANT(v) { VariantInit(&v); }
    Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    Variant& operator=(Variant&& other) noexcept
    {
        if (this != &other) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = other;
            VariantInit(&other);
        }
        return *this;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(this); }

    static Variant ofI2(SHORT value) noexcept { return make(VT_I2, [&](VARIANT& v) { v.iVal = value; }); }
    static Variant ofI4(LONG value) noexcept { return make(VT_I4, [&](VARIANT& v) { v.lVal = value; }); }
    static Variant ofR8(DOUBLE value) noexcept { return make(VT_R8, [&](VARIANT& v) { v.dblVal = value; }); }
    static Variant ofBool(bool value) noexcept
    {
        return make(VT_BOOL, [&](VARIANT& v) { v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; });
    }
    // VT_BSTR of the UTF-8 text; empty when out of memory.
    static Variant ofText(std::string_view utf8) noexcept
    {
        BSTR text = bstrFromUtf8(utf8);
        return text ? make(VT_BSTR, [&](VARIANT& v) { v.bstrVal = text; }) : Variant();
    }

    HRESULT clear() noexcept { return VariantClear(this); }
    // Hands the content to the caller and leaves this empty.
    VARIANT detach() noexcept
    {
        VARIANT out = *this;
        VariantInit(this);
        return out;
    }

private:
    template <class Fill>
    static Variant make(VARTYPE vt, Fill fill) noexcept
    {
        Variant v;
        fill(v);
        v.vt = vt;
        return v;
    }
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

} // namespace plat

using plat::VARIANT;
using plat::VARIANTARG;
using plat::VARTYPE;

using plat::VARIANT_ALPHABOOL;
using plat::VARIANT_LOCALBOOL;
using plat::VARIANT_NOVALUEPROP;
using plat::VT_ARRAY;
using plat::VT_BOOL;
using plat::VT_BSTR;
using plat::VT_BYREF;
using plat::VT_CY;
using plat::VT_DATE;
using plat::VT_DECIMAL;
using plat::VT_DISPATCH;
using plat::VT_EMPTY;
using plat::VT_ERROR;
using plat::VT_I1;
using plat::VT_I2;
using plat::VT_I4;
using plat::VT_I8;
using plat::VT_INT;
using plat::VT_NULL;
using plat::VT_R4;
using plat::VT_R8;
using plat::VT_TYPEMASK;
using plat::VT_UI1;
using plat::VT_UI2;
using plat::VT_UI4;
using plat::VT_UI8;
using plat::VT_UINT;
using plat::VT_UNKNOWN;
using plat::VT_VARIANT;

using plat::DISP_E_ARRAYISLOCKED;
using plat::DISP_E_BADINDEX;
using plat::DISP_E_BADVARTYPE;
using plat::DISP_E_OVERFLOW;
using plat::DISP_E_TYPEMISMATCH;
using plat::STRSAFE_E_INSUFFICIENT_BUFFER;
