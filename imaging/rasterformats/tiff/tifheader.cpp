// imaging/rasterformats/tiff/tifheader.cpp — the TIFF file header.

#include "imaging/rasterformats/tiff/tifheader.h"

#include "imaging/api/bytesrc.h"
#include "imaging/rasterformats/rasterio.h"

#undef VEXA_UNIT
// Decodes the fixed start of a TIFF stream byte by byte, so the result is the same whatever the
// byte order of the host. Each check that fails returns at once.
#define VEXA_UNIT "dstifpa1"

namespace vexa {

namespace {
constexpr std::uint16_t kTiffVersion = 42;
constexpr std::uint32_t kDetailVersion = 11;
constexpr std::uint32_t kDetailFirstDirectory = 17;
constexpr std::uint32_t kDetailByteOrder = 18;
} // namespace

Error TiffReadHeader(ByteSrc& source, std::uint32_t& firstDirectory, bool& bigEndian)
{
    firstDirectory = 0;
    bigEndian = false;
    std::int32_t position = 0;
    Error result = 0;
    if (passOn(result, source.seek(0, kSeekStart, position), VEXA_UNIT, __LINE__))
        return result;
    std::uint8_t h[8];
    std::int32_t got = 0;
    if (passOn(result, source.read(h, sizeof h, got), VEXA_UNIT, __LINE__))
        return result;
    if (got < 8)
        return makeError(raster::kErrShort, VEXA_UNIT, __LINE__);
    if (h[0] == 'I' && h[1] == 'I')
        bigEndian = false;
    else if (h[0] == 'M' && h[1] == 'M')
        bigEndian = true;
    else
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailByteOrder);
    // The shift puts the more significant byte on top: "II" with 2A 00 and "MM" with 00 2A both
    // give 42.
    auto word = [&](int at) { return bigEndian ? std::uint16_t(h[at] << 8 | h[at + 1]) : std::uint16_t(h[at + 1] << 8 | h[at]); };
    const std::uint32_t offset = bigEndian ? std::uint32_t(word(4)) << 16 | word(6) : std::uint32_t(word(6)) << 16 | word(4);
    if (word(2) != kTiffVersion)
        passOn(result, makeWarning(kErrOutOfPlace, VEXA_UNIT, __LINE__, kDetailVersion), VEXA_UNIT, __LINE__);
    // A smaller offset would point into the header itself; this also catches 0, a file without a
    // directory.
    if (offset < 8)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailFirstDirectory);
    // Set last, so a failed call leaves 0 here; the result may still carry the version warning.
    firstDirectory = offset;
    return result;
}

} // namespace vexa
