// imaging/rasterformats/rastergen.h — what the TIFF, bitmap and JFIF writers
// share: images taken from a document's pipe with the turn of the area
// before them, an image coded again into a target encoding through the
// raster pipe, and a coded source gathered whole into memory.
#pragma once

#include "imaging/api/bytesrc.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa {

class EncDesc;
class ImageMetaobj;
class MOPipe;

namespace raster {

// The bytes the writers gather a source in.
constexpr std::int32_t kGatherBlock = 65524;

// The next image of the pipe with the rotation of the last object area met
// (rotation is left as it was without one); every other metaobject is
// dropped. No image (and success) at the end of the stream. A pipe that
// gives nothing without an error is 14.
Error takeImage(MOPipe& pipe, std::unique_ptr<ImageMetaobj>& image, std::int16_t& rotation, const char* unit,
                int line);

// The image decoded at its own size, turned by a quarter-turn multiple
// (counter-clockwise), widened with white to a multiple of widthMultiple
// pixels, and coded into the target; the coded bytes, at their start, are
// the caller's.
Error recode(ImageMetaobj& image, const EncDesc& target, std::int32_t rotation, ByteSrc*& coded, const char* unit,
             int line, std::int32_t widthMultiple = 1);

// Every byte of the source from its start.
Error gather(ByteSrc& source, std::vector<std::uint8_t>& bytes, const char* unit, int line);

// A complete memory source holding a copy of the bytes; null when out of
// memory.
ByteSrc* memorySource(const std::vector<std::uint8_t>& bytes);

// A rotation as 0, 90, 180 or 270.
std::int32_t quarterTurns(std::int32_t degrees);

} // namespace raster
} // namespace vexa
