// imaging/raster/rasscale.cpp — the scaling engines: point sampling with
// integer stepping, and for bilevel images a halving table and the
// thin-line reduction.
//
// Source coordinates are computed from the destination coordinate with the
// mapping's integer fraction, not carried from one strip to the next, so a
// rectangle gives the same pixels however it is cut into strips.

#include "imaging/raster/imgcpy.h"
#include "imaging/raster/rasimscl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#undef VEXA_UNIT
#define VEXA_UNIT "rasscale"

namespace vexa {

namespace {

// Entry b: the 4 pixels that the 8-pixel source byte b halves to, the
// first in bit 3. Pairs of mixed pixels are decided by their neighbours,
// which keeps one-pixel strokes that a plain sample would drop.
constexpr std::uint8_t kHalve[256] = {
    0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x1, 0x0, 0x0, 0x0, 0x1, 0x2, 0x2, 0x2, 0x3,
    0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x1, 0x4, 0x4, 0x4, 0x5, 0x4, 0x5, 0x6, 0x7,
    0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x1, 0x0, 0x0, 0x0, 0x1, 0x2, 0x2, 0x2, 0x3,
    0x4, 0x4, 0x4, 0x5, 0x4, 0x4, 0x6, 0x5, 0x4, 0x4, 0x4, 0x5, 0x6, 0x6, 0x6, 0x7,
    0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x1, 0x0, 0x0, 0x0, 0x1, 0x2, 0x2, 0x2, 0x3,
    0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x1, 0x4, 0x4, 0x4, 0x5, 0x4, 0x5, 0x6, 0x7,
    0x4, 0x4, 0x4, 0x5, 0x4, 0x2, 0x2, 0x5, 0x4, 0x4, 0x0, 0x1, 0x2, 0x2, 0x2, 0x3,
    0x4, 0x4, 0x4, 0x5, 0x4, 0x4, 0x4, 0x5, 0x4, 0x4, 0x4, 0x5, 0x6, 0x6, 0x6, 0x7,
    0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x1, 0x0, 0x0, 0x0, 0x1, 0x2, 0x2, 0x2, 0x3,
    0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x1, 0x4, 0x4, 0x4, 0x5, 0x4, 0x5, 0x6, 0x7,
    0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x1, 0x0, 0x0, 0x0, 0x1, 0x2, 0x2, 0x2, 0x3,
    0x4, 0x4, 0x4, 0x5, 0x4, 0x4, 0x6, 0x5, 0x4, 0x4, 0x4, 0x5, 0x6, 0x6, 0x6, 0x7,
    0x8, 0x8, 0x8, 0x9, 0x8, 0x8, 0xA, 0x9, 0x8, 0x8, 0x8, 0x9, 0xA, 0xA, 0xA, 0xB,
    0x8, 0x8, 0x8, 0x9, 0x8, 0x8, 0xA, 0x9, 0xC, 0xC, 0xC, 0xD, 0xC, 0xD, 0xE, 0xB,
    0x8, 0x8, 0x8, 0x9, 0x8, 0x8, 0xA, 0x9, 0x8, 0x8, 0x8, 0x9, 0xA, 0xA, 0xA, 0xB,
    0xC, 0xC, 0xC, 0xD, 0xC, 0xC, 0xC, 0xD, 0xC, 0xC, 0xC, 0xD, 0xE, 0xE, 0xE, 0xF,
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

using ImgScl::Axis;

std::uint32_t combineBits(std::uint32_t mode, std::uint32_t old, std::uint32_t fresh)
{
    switch (mode) {
    case kCombineAnd: return old & fresh;
    case kCombineOr: return old | fresh;
    case kCombineXor: return old ^ fresh;
    default: return fresh;
    }
}

std::uint32_t pixelAt(const std::uint8_t* line, std::uint16_t depth, std::int64_t x)
{
    switch (depth) {
    case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return x & 1 ? line[x >> 1] & 0x0Fu : line[x >> 1] >> 4u;
    case 8: return line[x];
    default: return std::uint32_t{line[3 * x]} << 16 | std::uint32_t{line[3 * x + 1]} << 8 | line[3 * x + 2];
    }
}

// Combines v into pixel x; the bits of the neighbouring pixels keep their value.
void putPixel(std::uint8_t* line, std::uint16_t depth, std::int64_t x, std::uint32_t v, std::uint32_t mode)
{
    switch (depth) {
    case 1: {
        const unsigned shift = 7 - static_cast<unsigned>(x & 7);
        const std::uint32_t bit = combineBits(mode, (line[x >> 3] >> shift) & 1u, v) & 1u;
        line[x >> 3] = static_cast<std::uint8_t>((line[x >> 3] & ~(1u << shift)) | bit << shift);
        break;
    }
    case 4: {
        const unsigned shift = x & 1 ? 0 : 4;
        const std::uint32_t nibble = combineBits(mode, (line[x >> 1] >> shift) & 0x0Fu, v) & 0x0Fu;
        line[x >> 1] = static_cast<std::uint8_t>((line[x >> 1] & ~(0x0Fu << shift)) | nibble << shift);
        break;
    }
    case 8: line[x] = static_cast<std::uint8_t>(combineBits(mode, line[x], v)); break;
    default:
        for (int k = 0; k < 3; ++k) {
            const unsigned shift = 16 - 8 * k;
            line[3 * x + k] = static_cast<std::uint8_t>(combineBits(mode, line[3 * x + k], (v >> shift) & 0xFFu));
        }
        break;
    }
}

struct Layout {
    const std::uint8_t* source;
    std::uint8_t* destination;
    std::uint32_t sourceStride;
    std::uint32_t destinationStride;
    Rect sourceBuffer, destinationBuffer, sourceRect, destinationRect;
    Axis x, y;
    std::uint16_t depth;

    const std::uint8_t* sourceLine(std::int64_t sy) const
    {
        return source + static_cast<std::size_t>(sy - sourceBuffer.y) * sourceStride;
    }
    std::uint8_t* destinationLine(std::int64_t dy) const
    {
        return destination + static_cast<std::size_t>(dy - destinationBuffer.y) * destinationStride;
    }
    std::int64_t clampX(std::int64_t sx) const
    {
        return std::clamp<std::int64_t>(sx, sourceRect.x, std::int64_t{sourceRect.x} + sourceRect.width - 1);
    }
    std::int64_t clampY(std::int64_t sy) const
    {
        return std::clamp<std::int64_t>(sy, sourceRect.y, std::int64_t{sourceRect.y} + sourceRect.height - 1);
    }
};

// Calls put(i, column) with the source column, relative to the source
// buffer, of every destination column i of the rectangle: the fraction is
// stepped along the row, one division for the first column only.
template <class Put>
void stepColumns(const Layout& l, Put put)
{
    const Rect& d = l.destinationRect;
    const Axis& a = l.x;
    const std::int64_t first = (std::int64_t{d.x} - a.offset) * a.n;
    std::int64_t whole = floorDiv(first, a.den);
    std::int64_t rest = first - whole * a.den;   // 0 to den - 1
    const std::int64_t stepWhole = a.n / a.den, stepRest = a.n % a.den;
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.width); ++i) {
        put(i, l.clampX(whole) - l.sourceBuffer.x);
        whole += stepWhole;
        rest += stepRest;
        if (rest >= a.den) {
            rest -= a.den;
            ++whole;
        }
    }
}

// One row of whole-byte pixels gathered from a source line through the
// column table (byte offsets, never decreasing). Three-byte pixels go four
// bytes at a time while the source line has a fourth to read, the next
// pixel overwriting it; the last pixel three.
void gather(std::uint8_t* out, const std::uint8_t* in, const std::uint32_t* offsets, std::size_t count,
            std::size_t samples, std::uint32_t sourceStride)
{
    if (samples == 1) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = in[offsets[i]];
        return;
    }
    std::size_t wide = count == 0 ? 0 : count - 1;
    while (wide > 0 && offsets[wide - 1] + 4 > sourceStride)
        --wide;
    std::size_t i = 0;
    for (; i < wide; ++i)
        std::memcpy(out + 3 * i, in + offsets[i], 4);
    for (; i < count; ++i)
        std::memcpy(out + 3 * i, in + offsets[i], 3);
}

// Whole-byte pixels: each row gathered through the column table, straight
// into the destination when stored, else into a row of its own combined in
// by mode a byte at a time (as the modes work on each sample). A row that
// shows the same source line as the one above is not gathered again (a
// stored one is a copy of it).
void sampleWhole(const Layout& l, std::uint32_t mode)
{
    const Rect& d = l.destinationRect;
    const std::size_t samples = l.depth / 8;
    const auto count = static_cast<std::size_t>(d.width);
    const auto offsets = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    stepColumns(l, [&](std::size_t i, std::int64_t column) {
        offsets[i] = static_cast<std::uint32_t>(column * static_cast<std::int64_t>(samples));
    });
    const std::size_t left = static_cast<std::size_t>(std::int64_t{d.x} - l.destinationBuffer.x) * samples;
    const std::size_t rowBytes = count * samples;
    const auto row = std::make_unique_for_overwrite<std::uint8_t[]>(mode == kCombineReplace ? 0 : rowBytes);
    const std::uint8_t* previous = nullptr;
    const std::uint8_t* previousOut = nullptr;
    for (std::int64_t dy = d.y; dy < std::int64_t{d.y} + d.height; ++dy) {
        const std::uint8_t* in = l.sourceLine(l.clampY(l.y.source(dy)));
        std::uint8_t* out = l.destinationLine(dy) + left;
        if (mode == kCombineReplace) {
            if (in == previous)
                std::memcpy(out, previousOut, rowBytes);
            else
                gather(out, in, offsets.get(), count, samples, l.sourceStride);
            previousOut = out;
        } else {
            if (in != previous)
                gather(row.get(), in, offsets.get(), count, samples, l.sourceStride);
            ImgCpy::copyRun(mode, rowBytes, row.get(), out);
        }
        previous = in;
    }
}

// Every depth: each destination pixel takes the source pixel its
// coordinates map to, combined by mode.
void sample(const Layout& l, std::uint32_t mode)
{
    if (l.depth == 8 || l.depth == 24) {
        sampleWhole(l, mode);
        return;
    }
    const Rect& d = l.destinationRect;
    std::vector<std::int64_t> columns(static_cast<std::size_t>(d.width));
    stepColumns(l, [&](std::size_t i, std::int64_t column) { columns[i] = column; });
    for (std::int64_t dy = d.y; dy < std::int64_t{d.y} + d.height; ++dy) {
        const std::uint8_t* in = l.sourceLine(l.clampY(l.y.source(dy)));
        std::uint8_t* out = l.destinationLine(dy);
        std::int64_t dx = std::int64_t{d.x} - l.destinationBuffer.x;
        for (const std::int64_t sx : columns)
            putPixel(out, l.depth, dx++, pixelAt(in, l.depth, sx), mode);
    }
}

// 1 when bits first..last (both included) of a 1-bit line are all set.
std::uint32_t allSet(const std::uint8_t* line, std::int64_t first, std::int64_t last)
{
    const std::int64_t firstByte = first >> 3, lastByte = last >> 3;
    if (lastByte - firstByte < 7) {
        std::uint64_t bits = 0;
        for (std::int64_t b = firstByte; b <= lastByte; ++b)
            bits = bits << 8 | line[b];
        bits >>= 7 - (last & 7);
        const std::uint64_t mask = (std::uint64_t{1} << (last - first + 1)) - 1;
        return (bits & mask) == mask ? 1u : 0u;
    }
    for (std::int64_t x = first; x <= last; ++x)
        if (!pixelAt(line, 1, x))
            return 0;
    return 1;
}

// Bilevel, keeping thin lines: the AND of all source pixels a destination
// pixel covers (one at least, so enlargements repeat pixels).
void sampleCovered(const Layout& l, std::uint32_t mode)
{
    const Rect& d = l.destinationRect;
    auto span = [](const Axis& a, std::int64_t v, auto clamp) {
        const std::int64_t first = clamp(a.source(v));
        return std::pair{first, std::max(first, clamp(a.source(v + 1) - 1))};
    };
    auto cx = [&](std::int64_t v) { return l.clampX(v); };
    auto cy = [&](std::int64_t v) { return l.clampY(v); };
    // The covered lines ANDed into one, then each pixel's span of it tested.
    std::vector<std::uint8_t> covered(l.sourceStride);
    std::vector<std::pair<std::int64_t, std::int64_t>> spans(static_cast<std::size_t>(d.width));
    for (std::int32_t i = 0; i < d.width; ++i) {
        const auto [left, right] = span(l.x, std::int64_t{d.x} + i, cx);
        spans[static_cast<std::size_t>(i)] = {left - l.sourceBuffer.x, right - l.sourceBuffer.x};
    }
    for (std::int64_t dy = d.y; dy < std::int64_t{d.y} + d.height; ++dy) {
        const auto [top, bottom] = span(l.y, dy, cy);
        std::memcpy(covered.data(), l.sourceLine(top), covered.size());
        for (std::int64_t sy = top + 1; sy <= bottom; ++sy) {
            const std::uint8_t* in = l.sourceLine(sy);
            for (std::size_t i = 0; i < covered.size(); ++i)
                covered[i] &= in[i];
        }
        std::uint8_t* out = l.destinationLine(dy);
        for (std::int32_t i = 0; i < d.width; ++i) {
            const auto [left, right] = spans[static_cast<std::size_t>(i)];
            putPixel(out, 1, std::int64_t{d.x} + i - l.destinationBuffer.x, allSet(covered.data(), left, right), mode);
        }
    }
}

// Bilevel at half width from a byte boundary: each source byte gives four
// destination pixels through the table.
void halve(const Layout& l, std::uint32_t mode)
{
    const Rect& d = l.destinationRect;
    const std::int64_t firstByte = (std::int64_t{l.sourceRect.x} - l.sourceBuffer.x) >> 3;
    for (std::int64_t dy = d.y; dy < std::int64_t{d.y} + d.height; ++dy) {
        const std::uint8_t* in = l.sourceLine(l.clampY(l.y.source(dy)));
        std::uint8_t* out = l.destinationLine(dy);
        for (std::int64_t i = 0; i < d.width; ++i) {
            const std::uint8_t quad = kHalve[in[firstByte + (i >> 2)]];
            putPixel(out, 1, d.x - l.destinationBuffer.x + i, (quad >> (3 - (i & 3))) & 1u, mode);
        }
    }
}

bool within(const Rect& inner, const Rect& outer)
{
    return !inner.isEmpty() && inner.x >= outer.x && inner.y >= outer.y &&
           std::int64_t{inner.x} + inner.width <= std::int64_t{outer.x} + outer.width &&
           std::int64_t{inner.y} + inner.height <= std::int64_t{outer.y} + outer.height;
}

} // namespace

namespace ImgScl {

std::int64_t Axis::source(std::int64_t d) const { return floorDiv((d - offset) * n, den); }

std::int64_t Axis::destination(std::int64_t s) const { return -floorDiv(-s * den, n) + offset; }

Error axes(Map& mapping, Axis& x, Axis& y)
{
    const ScaleSteps s = mapping.getScaleSteps(Point{0, 0});
    x = Axis{std::int64_t{s.xWhole} * s.xDenominator + s.xRemainder, s.xDenominator, mapping.xOffset().toLong()};
    y = Axis{std::int64_t{s.yWhole} * s.yDenominator + s.yRemainder, s.yDenominator, mapping.yOffset().toLong()};
    if (x.den <= 0 || y.den <= 0 || x.n <= 0 || y.n <= 0)
        return VEXA_ERROR(kErrBadArgument);
    return 0;
}

Error scale(std::uint16_t depth, Map& mapping, std::uint32_t option, const Rect& sourceBufferRect,
            const Rect& destinationBufferRect, const void* source, void* destination, const Rect& sourceRect,
            const Rect& destinationRect, std::uint32_t reserved, std::uint32_t mode)
{
    if (reserved != 0)
        VEXA_DIAGNOSE();
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) {
        VEXA_DIAGNOSE();
        return 0;
    }
    if (!source || !destination || mode > kCombineXor)
        return VEXA_ERROR(kErrBadArgument);
    if (destinationRect.isEmpty())
        return 0;
    if (!within(sourceRect, sourceBufferRect) || !within(destinationRect, destinationBufferRect))
        return VEXA_ERROR(kErrBadArgument);
    Layout l{static_cast<const std::uint8_t*>(source), static_cast<std::uint8_t*>(destination), 0, 0,
             sourceBufferRect, destinationBufferRect, sourceRect, destinationRect, {}, {}, depth};
    Error chain = 0;
    if (VEXA_PASS(chain, ImgUtl::bytesPerLine(depth, static_cast<std::uint32_t>(sourceBufferRect.width),
                                              l.sourceStride, 4)) ||
        VEXA_PASS(chain, ImgUtl::bytesPerLine(depth, static_cast<std::uint32_t>(destinationBufferRect.width),
                                              l.destinationStride, 4)))
        return chain;
    if (VEXA_PASS(chain, axes(mapping, l.x, l.y)))
        return chain;
    if (depth == 1 && option == kScaleKeepThinLines)
        sampleCovered(l, mode);
    else if (depth == 1 && mapping.xScale() == Float(0.5) && ((sourceRect.x - sourceBufferRect.x) & 7) == 0 &&
             ((destinationRect.x - destinationBufferRect.x) & 7) == 0 && l.x.source(destinationRect.x) == sourceRect.x)
        halve(l, mode);
    else
        sample(l, mode);
    return 0;
}

} // namespace ImgScl

} // namespace vexa
