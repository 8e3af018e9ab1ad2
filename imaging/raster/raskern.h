// imaging/raster/raskern.h — the byte kernels behind the line filters.
//
// Plain loops over bytes with no allocation and no error result, written so
// that the compiler vectorises them; the filters size and bound every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexa::kernel {

// Each byte with its bit order reversed (bit 7 becomes bit 0).
inline constexpr std::array<std::uint8_t, 256> kBitsReversed = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b)
            r |= ((v >> b) & 1u) << (7 - b);
        t[v] = static_cast<std::uint8_t>(r);
    }
    return t;
}();

// Every bit of count bytes inverted in place.
void invertBytes(std::size_t count, std::uint8_t* buffer);
// lines lines of source copied so that line i becomes line lines - 1 - i of
// destination; the bytes of a line keep their order. The two must not overlap.
void copyLinesReversed(std::uint32_t lines, std::size_t bytesPerLine, const std::uint8_t* source,
                       std::uint8_t* destination);
// The pixel order of one line reversed in place, at 1, 8 and 24 bits a
// pixel. A 1-bit line ends at bit 0 of its first byte afterwards; bits
// beyond its width are no pixels and come out as they may.
void mirror1(std::uint32_t width, std::uint8_t* line);
void mirror8(std::uint32_t width, std::uint8_t* line);
void mirror24(std::uint32_t width, std::uint8_t* line);
// count 3-byte pixels: byte 0 from plane1, 1 from plane2, 2 from plane3.
void Interleave3Planes(std::size_t count, std::uint8_t* destination, const std::uint8_t* plane3,
                       const std::uint8_t* plane2, const std::uint8_t* plane1);
// The reverse: count pixels of source split into the three planes.
void deinterleave3(std::size_t count, std::uint8_t* plane3, std::uint8_t* plane2, std::uint8_t* plane1,
                   const std::uint8_t* source);
// Four 1-bit planes of lines lines, planeSize bytes apart from source, into
// 4-bit pixels (plane 1 the most significant bit): each plane byte makes
// four output bytes, cut to outputBytesPerLine a line.
void assemblePlanes(std::uint32_t lines, std::size_t planeSize, std::uint32_t outputBytesPerLine,
                    std::uint32_t planeBytesPerLine, std::uint8_t* destination, const std::uint8_t* source);
// Each of count bytes replaced by its entry of a 256-entry table.
void translateBytes(std::size_t count, const std::uint8_t* table, std::uint8_t* buffer);

} // namespace vexa::kernel
