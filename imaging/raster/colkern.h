// imaging/raster/colkern.h — the colour arithmetic of the conversion
// filters: luminance and chrominance tables and the line kernels over them.
//
// Layouts: RGB (colour space 8) and BGR (7) are 3 bytes a pixel in their
// names' order; YCrCb (9) and YCbCr (10) at 24 bits are Y then the two
// chrominance samples in their names' order; at 16 bits they are paired:
// two pixels in four bytes, Y of the left, Y of the right, then one
// chrominance pair in the space's order. A line of odd width ends in a
// half-filled group.
//
// Y = (YFromR[R] + YFromG[G] + YFromB[B]) >> 2, Cr = CrFromDiff[R - Y],
// Cb = CbFromDiff[B - Y]; back, R = Y + RFromCr[Cr], B = Y + BFromCb[Cb],
// G = Y - ((GFromCb2[Cb] + GFromCr2[Cr]) >> 1), each clamped to 0..255.
// Per pixel only lookups, additions and shifts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexa::kernel {

namespace colour {

// Entry i of a rounding to nearest of k / 1000 × i, halves upwards.
constexpr std::int32_t scaled(std::int32_t thousandths, std::int32_t i)
{
    const std::int32_t v = thousandths * i + 500;
    return v >= 0 ? v / 1000 : -((-v + 999) / 1000);
}

constexpr std::int32_t clamp255(std::int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline constexpr auto kYFromR = [] {
    std::array<std::uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint16_t>(scaled(1196, i));
    t[125] = 149;   // so that every grey keeps its value
    return t;
}();

inline constexpr auto kYFromG = [] {
    std::array<std::uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint16_t>(scaled(2348, i));
    t[125] = 293;
    return t;
}();

inline constexpr auto kYFromB = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint8_t>(scaled(456, i) + 1);
    return t;
}();

// Indexed by the difference + 255 (differences -255..255).
inline constexpr auto kCrFromDiff = [] {
    std::array<std::uint8_t, 511> t{};
    for (int d = -255; d <= 255; ++d)
        t[d + 255] = static_cast<std::uint8_t>(clamp255(128 + scaled(713, d)));
    return t;
}();

inline constexpr auto kCbFromDiff = [] {
    std::array<std::uint8_t, 511> t{};
    for (int d = -255; d <= 255; ++d)
        t[d + 255] = static_cast<std::uint8_t>(d <= -226 ? 0 : clamp255(128 + scaled(564, d)));
    t[125 + 255] = 198;
    return t;
}();

// Indexed by the chrominance value; the rows the arithmetic is fixed by
// (0, 1, 64, 127, 128, 129, 192, 255) are set where a plain rounding
// differs from them.
inline constexpr auto kRFromCr = [] {
    std::array<std::int16_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<std::int16_t>(scaled(1402, c - 128));
    return t;
}();

inline constexpr auto kGFromCr2 = [] {
    std::array<std::int16_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<std::int16_t>(scaled(1428, c - 128));
    t[0] = -181;
    t[64] = -92;
    t[192] = 92;
    return t;
}();

// Below 128 rounded towards zero, which pure red's way back to red is
// fixed by.
inline constexpr auto kGFromCb2 = [] {
    std::array<std::int16_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<std::int16_t>(c < 128 ? 688 * (c - 128) / 1000 : scaled(688, c - 128));
    t[0] = -87;
    return t;
}();

inline constexpr auto kBFromCb = [] {
    std::array<std::int16_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<std::int16_t>(scaled(1772, c - 128));
    t[0] = -226;
    t[127] = -1;
    return t;
}();

inline std::uint8_t luminance(const std::uint8_t* rgb)
{
    return static_cast<std::uint8_t>((kYFromR[rgb[0]] + kYFromG[rgb[1]] + kYFromB[rgb[2]]) >> 2);
}
inline std::uint8_t crOf(std::int32_t r, std::int32_t y) { return kCrFromDiff[static_cast<std::size_t>(r - y + 255)]; }
inline std::uint8_t cbOf(std::int32_t b, std::int32_t y) { return kCbFromDiff[static_cast<std::size_t>(b - y + 255)]; }

} // namespace colour

// Every kernel converts one line of count pixels (1 to any number) and
// touches no byte outside the pixels it reads and writes. Those marked "in
// place" may be given the same line as destination and source.
void RgbToGrayKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);
void RgbToYCrCbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);   // in place
void RgbToYCbCrKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);   // in place
void RgbToYYCrCbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);
void RgbToYYCbCrKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);
void YCrCbToRgbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);   // in place
// Bytes 0 and 2 of every pixel exchanged (RGB and BGR); in place.
void SwapRBKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);
// Bytes 1 and 2 of every pixel exchanged (YCrCb and YCbCr); in place.
void SwapChromaKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source);
// 3-byte pixels into the paired form, the chrominance of a pair a 1-2-1
// mean centred on its left pixel; with exchange the two chrominance samples
// change places. A last single pixel leaves the group's second Y as it was.
void SubsampleChromaKernel(std::uint16_t exchange, std::size_t count, std::uint8_t* destination,
                           const std::uint8_t* source);
// The paired form into 3-byte pixels: the right pixel of a pair takes the
// mean of its pair's and the next pair's chrominance, the last pair's its own.
void UpsampleChromaKernel(std::uint16_t exchange, std::size_t count, std::uint8_t* destination,
                          const std::uint8_t* source);
// count copies of a 32-bit value.
void FillWordsKernel(std::uint32_t value, std::size_t count, std::uint32_t* destination);

} // namespace vexa::kernel
