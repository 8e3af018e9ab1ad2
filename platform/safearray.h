// platform/safearray.h — SAFEARRAY, the bounded multi-dimensional array of automation.
//
// An array has one to 65535 dimensions, each with an element count and a
// lower bound, and elements of one type. Elements are stored with the first
// index varying fastest, and rgsabound lists the dimensions last to first
// (rgsabound[0] is the last dimension): for the common one-dimensional array,
// rgsabound[0] is its only dimension. Dimension numbers in the calls count
// from 1 for the first.
//
// An array owns its texts (VT_BSTR), its VARIANT elements' contents and one
// reference per object (VT_UNKNOWN, VT_DISPATCH). While locked (Lock or
// AccessData, counted) it cannot be destroyed: the pointer to its data stays
// good until the matching Unlock.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

namespace plat {

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];   // cDims entries, the last dimension first
};

// fFeatures bits.
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// The largest array data in bytes; larger arrays are refused at creation.
inline constexpr ULONG kSafeArrayMaxBytes = 0x7FFFFFFFu;

// A zeroed array; null when vt is not an element type, cDims is 0, a bound
// would put an index beyond 32 bits, the data would pass kSafeArrayMaxBytes,
// or memory runs out. rgsabound lists the dimensions first to last.
QAN_EXPORT SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) noexcept;
// A one-dimensional array of cElements elements from index lLbound.
QAN_EXPORT SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) noexcept;
// Releases the elements and the array; S_OK for null; DISP_E_ARRAYISLOCKED
// (nothing released) while locked.
QAN_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY* psa) noexcept;
// A deep copy (texts, VARIANTs and references duplicated), unlocked; null in
// and null out for a null array. On failure *out is null.
QAN_EXPORT HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) noexcept;

// E_UNEXPECTED past 65535 locks, or unlocking an unlocked array.
QAN_EXPORT HRESULT SafeArrayLock(SAFEARRAY* psa) noexcept;
QAN_EXPORT HRESULT SafeArrayUnlock(SAFEARRAY* psa) noexcept;
// Locks the array and gives its data.
QAN_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) noexcept;
QAN_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) noexcept;

// Number of dimensions, element size in bytes; 0 for null.
QAN_EXPORT UINT SafeArrayGetDim(SAFEARRAY* psa) noexcept;
QAN_EXPORT UINT SafeArrayGetElemsize(SAFEARRAY* psa) noexcept;
// Bounds of dimension nDim (1 = first); DISP_E_BADINDEX for a dimension it lacks.
QAN_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* out) noexcept;
QAN_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* out) noexcept;
QAN_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* out) noexcept;

// The address of the element at indices (one per dimension, first to last);
// DISP_E_BADINDEX when an index is outside its bounds.
QAN_EXPORT HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** out) noexcept;
// Copies the element into *value: a new BSTR for VT_BSTR, a VariantCopy into
// the (uninitialised) VARIANT at value, a pointer with a reference added for
// objects, the bytes otherwise.
QAN_EXPORT HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* value) noexcept;
// Stores a copy of the value in the element, releasing what it held. value
// is the BSTR itself for VT_BSTR, the object pointer itself for objects, and
// a pointer to the value for every other type (a VARIANT* for VT_VARIANT).
QAN_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, void* value) noexcept;

} // namespace plat

using plat::SAFEARRAY;
using plat::SAFEARRAYBOUND;
