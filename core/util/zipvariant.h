// core/util/zipvariant.h — compressed byte-array variants.
//
// Records and lists cross processes, machines and cache files as byte-array
// VARIANTs whose bytes are compressed as a whole: a 36-byte header, then an
// implode stream (binary literals, 4096-byte dictionary).
//
//   offset  0  16 bytes  magic GUID {56595842-524B-11D3-A495-00104BF94A28}
//   offset 16  32 bits   format version 0x00010000
//   offset 20  32 bits   header size, 36
//   offset 24  32 bits   total length: header plus compressed bytes
//   offset 28  32 bits   length of the uncompressed bytes
//   offset 32  32 bits   CRC-32 register over the compressed bytes, seeded
//                        0xFFFFFFFF and stored without the final inversion
#pragma once

#include "core/util/memory.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>
#include <cstdint>

// The magic GUID of compressed variants and of the product archive's headers.
inline constexpr std::uint8_t kVyxCompressedMagic[16] = {0x42, 0x58, 0x59, 0x56, 0x4B, 0x52, 0xD3, 0x11,
                                                         0xA4, 0x95, 0x00, 0x10, 0x4B, 0xF9, 0x4A, 0x28};

// Compresses the bytes of a non-empty byte array in place. On failure the
// VARIANT is left as it was (E_FAIL), or empty when the new array could not be
// made after it was cleared (E_OUTOFMEMORY).
QAN_EXPORT_C HRESULT vyxutil_zipCompressVariantSafearray(VARIANT* value);
// Expands a compressed byte array into destination (its old content cleared).
// A source that is not in the compressed form, or whose check register does
// not match, gives E_FAIL and leaves the destination unchanged.
QAN_EXPORT_C HRESULT vyxutil_zipExpandVariantSafearray(VARIANT* destination, const VARIANT* source);
// The same, for a value of a kind that holds at most `most` bytes: one whose
// header states more is refused (E_FAIL) before anything is expanded. An
// expansion never outgrows the length its header states.
QAN_EXPORT_C HRESULT vyxutil_zipExpandVariantSafearrayAtMost(VARIANT* destination, const VARIANT* source,
                                                             std::size_t most);

// While one lives, the values this thread expands together state no more
// than its bytes: one that would take the total past them is refused
// (E_FAIL) before it is expanded, as a damaged value is. A value met again is
// counted again. For what a request makes the server expand before its login
// is known.
class QAN_EXPORT ZipExpansionBudget : public UtlByteBudget {
public:
    explicit ZipExpansionBudget(std::size_t bytes);
};

// The CRC-32 register of the ZIP format (reflected 0xEDB88320). Callers seed
// it and decide whether to invert it at the end, as their formats say.
class QAN_EXPORT Crc32Register {
public:
    explicit Crc32Register(std::uint32_t seed = 0xFFFFFFFFu) : value_(seed) {}
    void add(const void* bytes, std::size_t n);
    std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_;
};
