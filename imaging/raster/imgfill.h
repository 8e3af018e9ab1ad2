// imaging/raster/imgfill.h — painting a rectangle of an image buffer with
// one value.
#pragma once

#include "imaging/raster/rasfilt.h"

namespace vexa {
namespace ImgFill {

// Paints fillRect, cut to bufferRect, in a buffer laid out as bufferRect
// (lines 4-byte aligned). The value: bit 0 of byte 0 at depth 1, the low
// nibble of byte 0 at depth 4, byte 0 at depth 8, bytes 0..2 as every
// pixel's three bytes at depth 24. Other depths are a bad argument.
Error fill(std::uint16_t depth, void* buffer, const Rect& bufferRect, const Rect& fillRect, const std::uint8_t* value);

} // namespace ImgFill
} // namespace vexa
