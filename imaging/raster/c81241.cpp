// imaging/raster/c81241.cpp — 8-bit greys narrowed to 4 bits.

#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
// Packs two 8-bit greys into one byte by keeping the high four bits of both, as the convert step
// that GreyDepth::readLines applies to its block.
#define VEXA_UNIT "c81241"

namespace vexa {

namespace {

} // namespace

C81241::C81241(RasFilt* upstream, std::uint16_t alignment) : GreyDepth(upstream, 4, alignment, 65524) {}

void C81241::convert(std::uint32_t lines, std::uint8_t* destination, const std::uint8_t* source) const
{
    for (std::uint32_t y = 0; y < lines; ++y) {
        const std::uint8_t* in = source + std::size_t{y} * inBytesPerLine_;
        std::uint8_t* out = destination + std::size_t{y} * outBytesPerLine_;
        // Whole pairs only: 0xAB and 0xCD become 0xAC, the left pixel in the high half.
        std::uint32_t bytes = std::min(inBytesPerLine_ / 2, outBytesPerLine_);
        for (std::uint32_t i = 0; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>((in[2 * i] & 0xF0) | in[2 * i + 1] >> 4);
        // An odd last byte has no partner: of 5 input bytes the fifth fills the high half of
        // output byte 2.
        if (inBytesPerLine_ % 2 && bytes < outBytesPerLine_)
            out[bytes++] = static_cast<std::uint8_t>(in[inBytesPerLine_ - 1] & 0xF0);
        for (std::uint32_t b = bytes; b < outBytesPerLine_; ++b)
            out[b] = 0;
    }
}

} // namespace vexa
