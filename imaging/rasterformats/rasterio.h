// imaging/rasterformats/rasterio.h — what the raster file readers share:
// exact reads and seeks on a byte source (a short one is 1105, the data
// ending too early), little-endian fields, and the 100-per-inch default.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/foundation/map.h"

#include <cstdint>

namespace vexa::raster {

enum : std::uint16_t {
    kErrShort = 1105,
};

constexpr std::int32_t kUnitCentimetre = 0;

// 39.37 pixels a centimetre, which is 100 an inch: formats without a usable
// resolution take it.
inline Resolution defaultResolution() { return Resolution(Float(39.37), kUnitCentimetre); }

inline std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Reads exactly count bytes; fewer is 1105 raised in unit at line.
Error readExact(ByteSrc& source, void* buffer, std::int32_t count, const char* unit, int line);
// Seeks from the start; landing anywhere else is 1105.
Error seekExact(ByteSrc& source, std::int64_t offset, const char* unit, int line);
// The source's position, and its length (the source is left at its end).
Error positionOf(ByteSrc& source, std::int32_t& position, const char* unit, int line);
Error lengthOf(ByteSrc& source, std::int32_t& length, const char* unit, int line);
// A clone of the source whose pending error is checked: 1 when none.
Error cloneOf(ByteSrc& source, ByteSrc*& copy, const char* unit, int line);

} // namespace vexa::raster
