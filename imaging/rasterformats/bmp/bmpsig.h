// imaging/rasterformats/bmp/bmpsig.h — the two-byte signature that opens a
// bitmap file, a bitmap array or one of the icon and pointer kinds an array
// may hold. The bitmap reader starts each entry with it and the built-in
// module's format test runs it alone.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class ByteSrc;

// The signatures, as the first two bytes read little-endian.
enum : std::uint16_t {
    kBmpSignatureArray = 'B' | 'A' << 8,
    kBmpSignatureBitmap = 'B' | 'M' << 8,
    kBmpSignatureIcon = 'I' | 'C' << 8,
    kBmpSignatureColourIcon = 'C' | 'I' << 8,
    kBmpSignatureColourPointer = 'C' | 'P' << 8,
    kBmpSignaturePointer = 'P' | 'T' << 8,
};

// The compression codes of a bitmap's information header.
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kHuffman1D = 3, kRle24 = 4 };

// Reads the signature and moves the source back by what it read: 1105 when
// fewer than 2 bytes, 1107 for another signature.
Error BmpTestSignature(ByteSrc& source, std::uint16_t& signature);

} // namespace vexa
