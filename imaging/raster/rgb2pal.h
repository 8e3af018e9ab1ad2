// imaging/raster/rgb2pal.h — colour and grey images mapped onto the
// built-in palettes (colour spaces 3, 4 and 5) with a 2 × 2 ordered dither.
//
// A pixel (Y, Cr, Cb) becomes entry cell × 256 + (Y & 0xFC) + phase of the
// target's inverse-palette table (the JPEG codec's maps, carried over to the
// indexes of the target's description), the cell from quantised Cb and Cr;
// a grey p entry 127 × 256 + (p & 0xFC) + phase. The phase's bit 0 is the column parity
// (0 at the left edge of the converted rectangle), bit 1 the row parity.
// Indexes are combined into the caller's 8-bit buffer by mode 0 to 3.
#pragma once

#include "imaging/raster/rasfilt.h"

#include <cstddef>
#include <cstdint>

namespace vexa {

// The inverse-palette table of a target colour space; null for spaces other
// than 3, 4 and 5.
const std::uint8_t* inversePaletteTable(std::uint32_t colourSpace);

// lines lines of pixels 3-byte Y, Cr, Cb pixels mapped and combined into
// 8-bit destination lines; phase gives the first line's row bit.
void YCrCbToPaletteKernel(std::uint32_t mode, std::uint16_t phase, std::uint32_t lines, std::uint32_t pixels,
                          std::size_t destinationStride, std::size_t sourceStride, const std::uint8_t* table,
                          std::uint8_t* destination, const std::uint8_t* source);

// The frame of the two colour stages: strips of the upstream's 24-bit
// pixels read, converted and mapped into the caller's buffer.
class ColourToPalette : public ImgSrcFilter {
public:
    ~ColourToPalette() override;
    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override { return colour_; }

protected:
    ColourToPalette(ImgSrc* upstream, const ColInfo* target, bool fromRgb);

private:
    bool fromRgb_;
    const std::uint8_t* table_ = nullptr;
    ColInfo* colour_ = nullptr;
};

// R, G, B images: the row bit starts at the parity of the buffer
// rectangle's y and is carried from line to line.
class RGB2Pal : public ColourToPalette {
public:
    RGB2Pal(ImgSrc* upstream, const ColInfo* target) : ColourToPalette(upstream, target, true) {}
};

// Y, Cr, Cb images: the row bit is the parity of each strip's first line.
class YRB2Pal : public ColourToPalette {
public:
    YRB2Pal(ImgSrc* upstream, const ColInfo* target) : ColourToPalette(upstream, target, false) {}
};

// 256-grey images: mapped in the neutral cell; the row bit is the parity of
// the image line.
class Gray2Pal : public ImgSrcFilter {
public:
    Gray2Pal(ImgSrc* upstream, const ColInfo* target);
    ~Gray2Pal() override;
    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override { return colour_; }

private:
    std::uint32_t space_ = 0;
    std::uint8_t* combine_ = nullptr;
    std::size_t combineBytes_ = 0;
    ColInfo* colour_ = nullptr;
};

} // namespace vexa
