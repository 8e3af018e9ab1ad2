// platform/bytearray.h — byte-array VARIANTs.
//
// A byte array is a VARIANT of type VT_ARRAY | VT_UI1 holding a
// one-dimensional array: the form in which records and lists cross module
// and machine boundaries, and in which they are compressed and cached.
#pragma once

#include "platform/export.h"
#include "platform/safearray.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>
#include <span>

namespace plat {

// True for a VARIANT that holds such an array (by value, not null).
QAN_EXPORT bool isByteArray(const VARIANT* v) noexcept;
QAN_EXPORT bool isNonEmptyByteArray(const VARIANT* v) noexcept;
// The array's bytes; empty when v is not a byte array.
QAN_EXPORT std::span<const BYTE> bytesOf(const VARIANT* v) noexcept;
QAN_EXPORT std::span<BYTE> bytesOf(VARIANT* v) noexcept;
// Makes v a new byte array (lower bound 0) holding a copy of the count bytes
// at data, after clearing what v held. E_OUTOFMEMORY when the array cannot be
// made and E_INVALIDARG for a null v or null data with a count: v is then
// unchanged. A failed clear (locked array) is returned and v is unchanged.
QAN_EXPORT HRESULT replaceWithByteArray(VARIANT* v, const void* data, std::size_t count) noexcept;

// A byte-array Variant holding the bytes; empty when the array cannot be made.
inline Variant byteArrayVariant(std::span<const BYTE> bytes) noexcept
{
    Variant v;
    replaceWithByteArray(&v, bytes.data(), bytes.size());
    return v;
}

} // namespace plat
