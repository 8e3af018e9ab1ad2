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

// YCbCr to RGB where the inverse stage delivers pixels: R = Y + r(Cr),
// G = Y - ((gCr(Cr) + gCb(Cb)) >> 1), B = Y + b(Cb), each limited to
// 0..255. tables: r, gCr, gCb and b, 256 entries each by chroma value; null
// for the library's own (those of rgbToYCbCr). The terms of count chroma
// samples: r, the halved G sum, b.
void chromaTerms(const std::int16_t* tables, const std::uint8_t* cb, const std::uint8_t* cr, std::uint32_t count, std::int16_t* r,
                 std::int16_t* g, std::int16_t* b);
// One line of width pixels, 3 bytes each (R, G, B, or B, G, R with bgr),
// from luminance samples (0..255) and the chroma terms, each term for two
// pixels side by side when doubled.
void writeRgbLine(std::uint8_t* out, const std::uint8_t* y, const std::int16_t* r, const std::int16_t* g,
                  const std::int16_t* b, std::uint32_t width, bool doubled, bool bgr);

} // namespace vexajpg
