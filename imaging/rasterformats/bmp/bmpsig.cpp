// imaging/rasterformats/bmp/bmpsig.cpp — the bitmap signature test.

#include "imaging/rasterformats/bmp/bmpsig.h"

#include "imaging/api/bytesrc.h"

#include <algorithm>
#include <iterator>

namespace vexa {

namespace {
constexpr const char* kUnit = "dsbmppar";
constexpr std::uint16_t kErrShort = 1105;
constexpr std::uint16_t kErrMalformed = 1107;
constexpr std::uint16_t kKnown[] = {kBmpSignatureArray,        kBmpSignatureBitmap,        kBmpSignatureIcon,
                                    kBmpSignatureColourIcon, kBmpSignatureColourPointer, kBmpSignaturePointer};
} // namespace

Error BmpTestSignature(ByteSrc& source, std::uint16_t& signature)
{
    signature = 0;
    std::uint8_t b[2];
    std::int32_t got = 0;
    Error result = 0;
    if (passOn(result, source.read(b, sizeof b, got), kUnit, __LINE__))
        return result;
    std::int32_t position = 0;
    if (got > 0)
        passOn(result, source.seek(-got, kSeekCurrent, position), kUnit, __LINE__);
    if (isError(result))
        return result;
    if (got < 2)
        return makeError(kErrShort, kUnit, __LINE__);
    signature = std::uint16_t(b[0] | b[1] << 8);
    if (std::find(std::begin(kKnown), std::end(kKnown), signature) == std::end(kKnown))
        return makeError(kErrMalformed, kUnit, __LINE__);
    return result;
}

} // namespace vexa
