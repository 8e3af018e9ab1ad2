// imaging/raster/s2grec.h — what the toolkit and the scale-to-gray renderer
// hand each other: the render and draw records (32-bit words), the image
// the render record names and the renderer's three entry points.
//
// Addresses and windows travel as ids of the process's table of live
// objects, so that a record stays 32-bit words on every platform.
#pragma once

#include <cstdint>

namespace vexa::s2g {

constexpr int kRenderWords = 17;
constexpr int kDrawWords = 15;

enum RenderWord : int {
    kRenderWidth = 0,
    kRenderHeight = 1,
    kRenderLineBytes = 2,
    kRenderData = 8,   // id of an Image
    kRenderXNumerator = 13,
    kRenderXDenominator = 14,
    kRenderYNumerator = 15,
    kRenderYDenominator = 16,
};

enum DrawWord : int {
    kDrawWindow = 0,   // id of a plat::gdi::Window, or of the plat::gdi::Dc drawn into when there is none
    kDrawDestX = 2,
    kDrawDestY = 3,
    kDrawDestHeight = 4,
    kDrawDestWidth = 5,
    kDrawSourceX = 6,
    kDrawSourceY = 7,
    kDrawSourceHeight = 8,
    kDrawSourceWidth = 9,
    kDrawAngle = 10,   // low 16 bits: clockwise degrees, 0, 90, 180 or 270
    kDrawOne = 11,
    kDrawNegated = 12,
    kDrawBuffer = 13,
};

// 1-bit lines of the render record's bytes per line, 0 bits ink.
struct Image {
    const std::uint8_t* bits;
    std::uint32_t bytes;
};

using RenderBufferFn = std::uint32_t (*)(const std::uint32_t* record);
using DrawPageFromBufferFn = std::uint32_t (*)(const std::uint32_t* record);
using CloseBufferFn = std::uint32_t (*)(std::uint32_t buffer);

} // namespace vexa::s2g
