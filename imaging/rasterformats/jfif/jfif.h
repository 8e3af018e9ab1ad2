// imaging/rasterformats/jfif/jfif.h — what the JFIF reader and writer share:
// the markers they look for, the block they read in, and the encoding a
// frame header describes.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class EncDesc;

constexpr std::uint8_t kJpegSoi = 0xD8;
constexpr std::uint8_t kJpegEoi = 0xD9;
constexpr std::uint8_t kJpegApp0 = 0xE0;
constexpr std::int32_t kJpegBlock = 65524;

// The image of a frame: its frame type in the "ORVJPEG" descriptor, 256-level
// grey for one component, else YCbCr, first row on top, one interleaved
// component of 8 bits a frame component. 0x601 when that is inconsistent
// (2 or more than 3 components).
Error jfifEncoding(std::uint8_t frameType, std::uint8_t components, EncDesc*& encoding);

} // namespace vexa
