// tests/support/dibpicture.h — reading the device-independent bitmaps
// (".Dib" files) the snapshot renderer makes, as the tests check them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qantest {

// The little-endian 32-bit number at that offset.
inline std::uint32_t le32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// The share of an 8-bit picture's pixels of another colour than its first
// one's (the background in a corner): 0 for a blank picture or one of
// another depth.
inline double drawnShare(const std::string& dib)
{
    if (dib.size() < 54 || std::uint8_t(dib[28]) != 8)
        return 0;
    const std::size_t palette = 14 + le32(dib, 14), pixels = le32(dib, 10);
    const std::uint32_t width = le32(dib, 18), height = le32(dib, 22);
    const std::size_t stride = (width + 3) / 4 * 4;
    if (pixels + stride * height > dib.size() || palette + 4 * 256 > pixels)
        return 0;
    // A pixel's colour: its entry in the colour table, red, green and blue.
    const auto colourAt = [&](std::size_t at) { return dib.substr(palette + 4 * std::uint8_t(dib[at]), 3); };
    const std::string background = colourAt(pixels);
    std::size_t drawn = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            drawn += colourAt(pixels + y * stride + x) != background;
    return double(drawn) / (double(width) * height);
}

} // namespace qantest
