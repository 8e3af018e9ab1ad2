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

// Line filters from 1-, 4- or 8-bit palette or grey lines (grey
// descriptions carry a grey palette) to direct pixels: every index looked
// up in a table made once from the upstream's palette. Indexes beyond the
// palette give 0 (black). Reads of more lines than the line buffer holds
// go through it in turns.
class PalExpand : public RasFiltForward {
public:
    ~PalExpand() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    const ColInfo* getColInfo() override { return &colour_; }

protected:
    enum class Table { Grey, YCrCb, Rgb, Bgr };
    PalExpand(RasFilt* upstream, Table table, std::uint32_t outputSpace, bool acceptsBilevel);

private:
    void expand(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t lines) const;

    std::uint16_t depth_ = 0;
    std::uint16_t entryBytes_;   // 1 grey, 3 otherwise
    Rect extent_;
    std::uint32_t width_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    std::uint8_t* table_ = nullptr;   // 256 entries
    // For bilevel lines: the 8 pixels of each byte value, expanded.
    std::uint8_t* octets_ = nullptr;
    std::uint8_t* lineBuffer_ = nullptr;
    std::uint32_t inBytesPerLine_ = 0;
    std::uint32_t linesPerBuffer_ = 0;
    ColInfo colour_;
};

// To 256 greys (colour space 2, 8 bits); bilevel is refused.
class Pal2Y : public PalExpand {
public:
    explicit Pal2Y(RasFilt* upstream) : PalExpand(upstream, Table::Grey, kColourGrey256, false) {}
};

// To Y, Cr, Cb (colour space 9, 24 bits); bilevel is refused.
class Pal2YRB : public PalExpand {
public:
    explicit Pal2YRB(RasFilt* upstream) : PalExpand(upstream, Table::YCrCb, kColourYCrCb, false) {}
};

// To R, G, B (colour space 8, 24 bits).
class Pal2RGB : public PalExpand {
public:
    explicit Pal2RGB(RasFilt* upstream) : PalExpand(upstream, Table::Rgb, kColourRgb, true) {}
};

// To B, G, R (colour space 7, 24 bits): R, G, B with red and blue swapped,
// in one pass.
class Pal2BGR : public PalExpand {
public:
    explicit Pal2BGR(RasFilt* upstream) : PalExpand(upstream, Table::Bgr, kColourBgr, true) {}
};

} // namespace vexa
