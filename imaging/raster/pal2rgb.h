// imaging/raster/pal2rgb.h — palette-indexed lines to direct pixels.
#pragma once

#include "imaging/raster/rasfilt.h"

#include <cstdint>

namespace vexa {

// Lines of 4-bit palette indexes (high nibble first) into lines of 3-byte
// pixels, each the 3 bytes of its entry of a 16-entry palette as stored.
// Only 3 × pixels bytes of each destination line are written; line starts
// advance by their strides.
void ExpandPal4ToRGB(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t pixels,
                     std::uint32_t sourceStride, std::uint32_t destinationStride, const std::uint8_t* palette,
                     std::uint32_t lines);

// A line filter from 1-, 4- or 8-bit palette, grey or bilevel lines to 24-bit
// R, G, B (colour space 8). Indexes beyond the palette give black.
class Pal2RGB : public RasFiltForward {
public:
    explicit Pal2RGB(RasFilt* upstream);
    ~Pal2RGB() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    const ColInfo* getColInfo() override { return &colour_; }

private:
    void expand(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t lines) const;

    std::uint16_t depth_ = 0;
    Rect extent_;
    std::uint32_t width_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    std::uint8_t* table_ = nullptr;   // 256 entries of 3 bytes
    std::uint8_t* lineBuffer_ = nullptr;
    std::uint32_t inBytesPerLine_ = 0;
    std::uint32_t linesPerBuffer_ = 0;
    ColInfo colour_{kColourRgb};
};

} // namespace vexa
