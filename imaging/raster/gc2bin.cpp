// imaging/raster/gc2bin.cpp — Gray-coded samples as binary values.
//
// The binary value of a Gray code g is g ^ g >> 1 ^ g >> 2 ^ … ; a table of
// 256 entries does one byte a step, for 4-bit samples both nibbles each by
// itself.

#include "imaging/raster/raskern.h"
#include "imaging/raster/rasfilters.h"

#include <array>

#undef VEXA_UNIT
// Converts Gray-coded samples to binary in the caller's buffer, after the upstream filter has
// filled it. The two tables are computed at compile time, and readLines picks one by the sample
// depth. An error already pending upstream at construction is kept, and every query, seek and read
// returns it before doing anything else.
#define VEXA_UNIT "gc2bin"

namespace vexa {

namespace {

// For g = 6 the loop forms 6 ^ 3 ^ 1 = 4; it ends once g has been shifted down to 0.
constexpr unsigned binaryOfGray(unsigned g)
{
    unsigned b = 0;
    for (; g; g >>= 1)
        b ^= g;
    return b;
}

constexpr std::array<std::uint8_t, 256> kGray8 = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned g = 0; g < 256; ++g)
        t[g] = static_cast<std::uint8_t>(binaryOfGray(g));
    return t;
}();

// The nibbles must not influence each other: 0x76 becomes 0x54 here, while the 8-bit table turns
// it into 0x5B.
constexpr std::array<std::uint8_t, 256> kGray4 = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = static_cast<std::uint8_t>(binaryOfGray(b >> 4) << 4 | binaryOfGray(b & 0x0F));
    return t;
}();

} // namespace

Gc2Bin::Gc2Bin(RasFilt* upstream) : RasFiltForward(upstream)
{
    if (upstream_)
        pending_ = upstream_->pendingError();
}

Error Gc2Bin::getBitsPerPixel(std::uint16_t& depth)
{
    if (pending_)
        return pending_;
    return VEXA_SITE(RasFiltForward::getBitsPerPixel(depth));
}

Error Gc2Bin::getBytesPerLine(std::uint32_t& bytes)
{
    if (pending_)
        return pending_;
    return VEXA_SITE(RasFiltForward::getBytesPerLine(bytes));
}

Error Gc2Bin::getExtent(Rect& extent)
{
    if (pending_)
        return pending_;
    return VEXA_SITE(RasFiltForward::getExtent(extent));
}

Error Gc2Bin::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    return VEXA_SITE(RasFiltForward::seekLine(offset, origin, position));
}

Error Gc2Bin::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    Error chain = 0;
    if (VEXA_PASS(chain, RasFiltForward::readLines(buffer, count, delivered)) || delivered == 0)
        return chain;
    std::uint32_t bytes = 0;
    std::uint16_t depth = 0;
    if (VEXA_PASS(chain, upstream_->getBytesPerLine(bytes)) || VEXA_PASS(chain, upstream_->getBitsPerPixel(depth)))
        return chain;
    // Samples of any other depth have no table and pass through unchanged.
    const std::uint8_t* table = depth == 4 ? kGray4.data() : depth == 8 ? kGray8.data() : nullptr;
    // Only the lines actually delivered are converted; the rest of the buffer is not touched.
    if (table)
        kernel::translateBytes(std::size_t{delivered} * bytes, table, static_cast<std::uint8_t*>(buffer));
    return chain;
}

} // namespace vexa
