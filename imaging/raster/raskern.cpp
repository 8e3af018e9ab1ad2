// imaging/raster/raskern.cpp — the byte kernels behind the line filters.

#include "imaging/raster/raskern.h"
#include "imaging/raster/colkern.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vexa::kernel {

void invertBytes(std::size_t count, std::uint8_t* buffer)
{
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
}

void copyLinesReversed(std::uint32_t lines, std::size_t bytesPerLine, const std::uint8_t* source,
                       std::uint8_t* destination)
{
    for (std::uint32_t i = 0; i < lines; ++i)
        std::memcpy(destination + std::size_t{lines - 1 - i} * bytesPerLine, source + std::size_t{i} * bytesPerLine,
                    bytesPerLine);
}

void mirror1(std::uint32_t width, std::uint8_t* line)
{
    const std::size_t bytes = (std::size_t{width} + 7) / 8;
    std::reverse(line, line + bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        line[i] = kBitsReversed[line[i]];
    // The line ended inside its last byte, so it now starts there: shift it to bit 0.
    const unsigned shift = static_cast<unsigned>(bytes * 8 - width);
    if (shift == 0)
        return;
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t next = i + 1 < bytes ? line[i + 1] : 0;
        line[i] = static_cast<std::uint8_t>((line[i] << shift) | (next >> (8 - shift)));
    }
}

void mirror8(std::uint32_t width, std::uint8_t* line) { std::reverse(line, line + width); }

void mirror24(std::uint32_t width, std::uint8_t* line)
{
    if (width < 2)
        return;
    for (std::size_t i = 0, j = width - 1; i < j; ++i, --j) {
        std::swap(line[3 * i], line[3 * j]);
        std::swap(line[3 * i + 1], line[3 * j + 1]);
        std::swap(line[3 * i + 2], line[3 * j + 2]);
    }
}

void Interleave3Planes(std::size_t count, std::uint8_t* destination, const std::uint8_t* plane3,
                       const std::uint8_t* plane2, const std::uint8_t* plane1)
{
    for (std::size_t i = 0; i < count; ++i) {
        destination[3 * i] = plane1[i];
        destination[3 * i + 1] = plane2[i];
        destination[3 * i + 2] = plane3[i];
    }
}

void deinterleave3(std::size_t count, std::uint8_t* plane3, std::uint8_t* plane2, std::uint8_t* plane1,
                   const std::uint8_t* source)
{
    for (std::size_t i = 0; i < count; ++i) {
        plane1[i] = source[3 * i];
        plane2[i] = source[3 * i + 1];
        plane3[i] = source[3 * i + 2];
    }
}

void assemblePlanes(std::uint32_t lines, std::size_t planeSize, std::uint32_t outputBytesPerLine,
                    std::uint32_t planeBytesPerLine, std::uint8_t* destination, const std::uint8_t* source)
{
    // Each plane byte holds eight pixels, which make four output bytes.
    const std::uint32_t sourceBytes = std::min(planeBytesPerLine, (outputBytesPerLine + 3) / 4);
    for (std::uint32_t y = 0; y < lines; ++y) {
        const std::uint8_t* p1 = source + std::size_t{y} * planeBytesPerLine;
        const std::uint8_t* p2 = p1 + planeSize;
        const std::uint8_t* p3 = p2 + planeSize;
        const std::uint8_t* p4 = p3 + planeSize;
        std::uint8_t* out = destination + std::size_t{y} * outputBytesPerLine;
        for (std::uint32_t i = 0; i < sourceBytes; ++i) {
            for (unsigned pair = 0; pair < 4 && 4 * i + pair < outputBytesPerLine; ++pair) {
                const unsigned high = 7 - 2 * pair, low = 6 - 2 * pair;
                auto pixel = [&](unsigned bit) {
                    return static_cast<unsigned>(((p1[i] >> bit) & 1u) << 3 | ((p2[i] >> bit) & 1u) << 2 |
                                                 ((p3[i] >> bit) & 1u) << 1 | ((p4[i] >> bit) & 1u));
                };
                out[4 * i + pair] = static_cast<std::uint8_t>(pixel(high) << 4 | pixel(low));
            }
        }
        for (std::uint32_t b = 4 * sourceBytes; b < outputBytesPerLine; ++b)
            out[b] = 0;
    }
}

void translateBytes(std::size_t count, const std::uint8_t* table, std::uint8_t* buffer)
{
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = table[buffer[i]];
}

// --- colour ---

namespace {

using colour::cbOf;
using colour::crOf;
using colour::luminance;

inline std::uint8_t clampByte(std::int32_t v) { return static_cast<std::uint8_t>(colour::clamp255(v)); }

// Y, then the two chrominance samples in the order asked, of each pixel.
template <bool CrFirst>
void rgbToLumaChroma(std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    for (std::size_t i = 0; i < count; ++i, in += 3, out += 3) {
        const std::uint8_t r = in[0], b = in[2];
        const std::uint8_t y = luminance(in);
        const std::uint8_t cr = crOf(r, y), cb = cbOf(b, y);
        out[0] = y;
        out[1] = CrFirst ? cr : cb;
        out[2] = CrFirst ? cb : cr;
    }
}

// The paired form from RGB: a pair's chrominance is (previous + 2 × left +
// right) / 4, the previous being the right pixel of the pair before (the
// first pixel itself before the first pair).
template <bool CrFirst>
void rgbToPaired(std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    if (count == 0)
        return;
    std::uint32_t y = luminance(in);
    std::uint32_t previousCr = crOf(in[0], std::int32_t(y)), previousCb = cbOf(in[2], std::int32_t(y));
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2, in += 6, out += 4) {
        const std::int32_t ya = luminance(in), yb = luminance(in + 3);
        const std::uint32_t crB = crOf(in[3], yb), cbB = cbOf(in[5], yb);
        const std::uint32_t cr = (previousCr + 2u * crOf(in[0], ya) + crB) >> 2;
        const std::uint32_t cb = (previousCb + 2u * cbOf(in[2], ya) + cbB) >> 2;
        out[0] = static_cast<std::uint8_t>(ya);
        out[1] = static_cast<std::uint8_t>(yb);
        out[2] = static_cast<std::uint8_t>(CrFirst ? cr : cb);
        out[3] = static_cast<std::uint8_t>(CrFirst ? cb : cr);
        previousCr = crB;
        previousCb = cbB;
    }
    if (i < count) {
        const std::int32_t yc = luminance(in);
        const std::uint32_t cr = (previousCr + 3u * crOf(in[0], yc)) >> 2;
        const std::uint32_t cb = (previousCb + 3u * cbOf(in[2], yc)) >> 2;
        out[0] = out[1] = static_cast<std::uint8_t>(yc);
        out[2] = static_cast<std::uint8_t>(CrFirst ? cr : cb);
        out[3] = static_cast<std::uint8_t>(CrFirst ? cb : cr);
    }
}

template <unsigned A, unsigned B>
void swapBytes(std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    for (std::size_t i = 0; i < count; ++i, in += 3, out += 3) {
        const std::uint8_t p[3] = {in[0], in[1], in[2]};
        out[A] = p[B];
        out[3 - A - B] = p[3 - A - B];
        out[B] = p[A];
    }
}

inline std::uint8_t mean(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((unsigned{a} + b) >> 1); }

} // namespace

void RgbToGrayKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = luminance(source + 3 * i);
}

void RgbToYCrCbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    rgbToLumaChroma<true>(count, destination, source);
}

void RgbToYCbCrKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    rgbToLumaChroma<false>(count, destination, source);
}

void RgbToYYCrCbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    rgbToPaired<true>(count, destination, source);
}

void RgbToYYCbCrKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    rgbToPaired<false>(count, destination, source);
}

void YCrCbToRgbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    for (std::size_t i = 0; i < count; ++i, source += 3, destination += 3) {
        const std::int32_t y = source[0];
        const std::uint8_t cr = source[1], cb = source[2];
        const std::int32_t g = y - ((colour::kGFromCb2[cb] + colour::kGFromCr2[cr]) >> 1);
        destination[0] = clampByte(y + colour::kRFromCr[cr]);
        destination[1] = clampByte(g);
        destination[2] = clampByte(y + colour::kBFromCb[cb]);
    }
}

void SwapRBKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    swapBytes<0, 2>(count, destination, source);
}

void SwapChromaKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    swapBytes<1, 2>(count, destination, source);
}

void SubsampleChromaKernel(std::uint16_t exchange, std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    if (count == 0)
        return;
    const unsigned a = exchange ? 2 : 1, b = exchange ? 1 : 2;
    unsigned previousA = in[a], previousB = in[b];
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2, in += 6, out += 4) {
        out[0] = in[0];
        out[1] = in[3];
        out[2] = static_cast<std::uint8_t>((previousA + 2u * in[a] + in[3 + a]) >> 2);
        out[3] = static_cast<std::uint8_t>((previousB + 2u * in[b] + in[3 + b]) >> 2);
        previousA = in[3 + a];
        previousB = in[3 + b];
    }
    if (i < count) {
        out[0] = in[0];
        out[2] = static_cast<std::uint8_t>((previousA + 3u * in[a]) >> 2);
        out[3] = static_cast<std::uint8_t>((previousB + 3u * in[b]) >> 2);
    }
}

void UpsampleChromaKernel(std::uint16_t exchange, std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    const std::size_t full = count / 2;
    const unsigned first = exchange ? 3 : 2;
    const unsigned second = exchange ? 2 : 3;
    for (std::size_t g = 0; g < full; ++g, in += 4, out += 6) {
        const bool last = g + 1 == full;
        out[0] = in[0];
        out[1] = in[first];
        out[2] = in[second];
        out[3] = in[1];
        out[4] = last ? in[first] : mean(in[first], in[4 + first]);
        out[5] = last ? in[second] : mean(in[second], in[4 + second]);
    }
    if (count & 1) {
        out[0] = in[0];
        out[1] = in[first];
        out[2] = in[second];
    }
}

void FillWordsKernel(std::uint32_t value, std::size_t count, std::uint32_t* destination)
{
    std::fill(destination, destination + count, value);
}

} // namespace vexa::kernel
