// imaging/raster/raspipe.h — raster lines of any colour space and depth
// turned into an encoding's bytes: the conversion chain chosen by a table
// of (source, target) colour spaces, then the target's encoder.
#pragma once

#include "imaging/raster/rasfilt.h"

#include <cstdint>

namespace vexa {

class ByteSrc;
class EncDesc;

// The conversion stages, built in this order (with the line order, mirror,
// padding, plane and negative stages in between, as the target asks).
enum : std::uint32_t {
    kPipeC41281 = 0x1,
    kPipePal2Y = 0x2,
    kPipePal2YRB = 0x4,
    kPipeYMN2YNM = 0x8,
    kPipeYRB2RGB = 0x10,
    kPipeSubsample = 0x20,
    kPipeSubsampleExchanging = 0x40,
    kPipeRGB2Gray = 0x80,
    kPipeRGB2YRB = 0x100,
    kPipeRGB2YBR = 0x200,
    kPipeRGB2YYRB = 0x400,
    kPipeRGB2YYBR = 0x800,
    kPipeSwapRB = 0x20000,
    kPipeRasGr2Bi = 0x80000,
    // A pair that needs no conversion stage.
    kPipeAsItIs = 0x40000000,
};

namespace RasPipe {

// The stages of a pair; 0 for a refused one.
std::uint32_t conversionStages(std::uint32_t sourceSpace, std::uint16_t sourceDepth, std::uint32_t targetSpace,
                               std::uint16_t targetDepth, bool subsampled);

// Each takes over upstream (or chain) in every outcome. ditherType goes to
// a grey-to-bilevel stage.
Error create(RasFilt* upstream, const EncDesc& target, ByteSrc*& byteSource, std::uint32_t ditherType);
Error buildConversion(RasFilt* upstream, const EncDesc& target, RasFilt*& lastFilter, std::uint32_t ditherType);
Error attachEncoder(RasFilt* chain, const EncDesc& target, ByteSrc*& byteSource);

} // namespace RasPipe
} // namespace vexa
