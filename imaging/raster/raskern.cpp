// imaging/raster/raskern.cpp — the byte kernels behind the line filters.

#include "imaging/raster/raskern.h"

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

} // namespace vexa::kernel
