// imaging/rasterformats/bmp/bmpsig.cpp — the bitmap signature test.

#include "imaging/rasterformats/bmp/bmpsig.h"

#include "imaging/api/bytesrc.h"
#include "imaging/rasterformats/rasterio.h"

#include <algorithm>
#include <iterator>

#undef VEXA_UNIT
#define VEXA_UNIT "dsbmppar"

namespace vexa {

namespace {
constexpr std::uint16_t kKnown[] = {kBmpSignatureArray,        kBmpSignatureBitmap,        kBmpSignatureIcon,
                                    kBmpSignatureColourIcon, kBmpSignatureColourPointer, kBmpSignaturePointer};
} // namespace

Error BmpTestSignature(ByteSrc& source, std::uint16_t& signature)
{
    signature = 0;
    std::uint8_t b[2];
    std::int32_t got = 0;
    Error result = 0;
    if (passOn(result, source.read(b, sizeof b, got), VEXA_UNIT, __LINE__))
        return result;
    std::int32_t position = 0;
    if (got > 0)
        passOn(result, source.seek(-got, kSeekCurrent, position), VEXA_UNIT, __LINE__);
    if (isError(result))
        return result;
    if (got < 2)
        return makeError(raster::kErrShort, VEXA_UNIT, __LINE__);
    signature = std::uint16_t(b[0] | b[1] << 8);
    if (std::find(std::begin(kKnown), std::end(kKnown), signature) == std::end(kKnown))
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__);
    return result;
}

} // namespace vexa
