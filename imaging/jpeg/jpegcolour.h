// imaging/jpeg/jpegcolour.h — the chroma levels and palettes behind the palette
// maps, for the inverse stage's palette output.
#pragma once

#include <cstdint>

namespace vexajpg {

// Chroma levels: CbLevel is a multiple of 15 (0..240), CrLevel 0..14; their
// sum is the chroma index of the palette maps. 256 entries each.
const std::uint8_t* cbLevels();
const std::uint8_t* crLevels();
constexpr std::uint8_t kNeutralChromaIndex = 127;

// The palettes the maps index, 256 RGB triples each (unused entries 0).
const std::uint8_t* paletteVga();
const std::uint8_t* paletteXga();
const std::uint8_t* paletteGrey();
// The grey map: index (Y & 0xFC) | phase (its chroma index is 0); 1,026 bytes.
const std::uint8_t* greyMapTable();

} // namespace vexajpg
