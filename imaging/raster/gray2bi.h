// imaging/raster/gray2bi.h — grey to bilevel by ordered dithering.
//
// A grey pixel v of image line y that lands at bit position p of its
// destination line becomes 1 (white in the bilevel colour space) when v is
// greater than entry (y mod 4, p mod 4) of the 4 × 4 threshold matrix of
// the chosen dither type (0 to 3) and source depth (4 or 8 bits).
#pragma once

#include "imaging/raster/rasfilt.h"

#include <cstdint>

namespace vexa {

// The 16 thresholds, row by row, of a dither type and source depth; null for
// a type outside 0..3 or a depth other than 4 and 8.
const std::uint8_t* ditherMatrix(std::uint32_t type, std::uint16_t depth);

// One block of lines to dither into a 1-bit destination. The destination
// pointer is the byte holding the first pixel, at bit firstBit (0 = the most
// significant); only the bits of the block's pixels change, combined with
// what is there by mode (replace, AND, OR, XOR; any other mode changes
// nothing). For 4-bit sources lowNibbleFirst says the first pixel is the low
// nibble of the first source byte.
struct DitherBlock {
    std::uint32_t mode = kCombineReplace;
    std::uint32_t firstBit = 0;
    std::uint32_t pixels = 0;
    const std::uint8_t* matrix = nullptr;
    std::uint32_t destinationStride = 0;
    std::uint32_t sourceStride = 0;
    std::uint32_t lines = 0;
    std::uint32_t firstLine = 0;   // the image line of the first line: its row of the matrix
    bool lowNibbleFirst = false;
    std::uint8_t* destination = nullptr;
    const std::uint8_t* source = nullptr;
};

void DitherGray4Kernel(const DitherBlock& block);
void DitherGray8Kernel(const DitherBlock& block);
// The kernel of the depth, 4 or 8.
void ditherBlock(std::uint16_t depth, const DitherBlock& block);

// The line filter the raster pipe puts over a grey source that must be
// stored as bilevel.
class RasGr2Bi : public RasFiltForward {
public:
    RasGr2Bi(RasFilt* upstream, std::uint32_t ditherType);
    ~RasGr2Bi() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    const ColInfo* getColInfo() override { return &colour_; }

private:
    std::uint32_t type_;
    const std::uint8_t* matrix_ = nullptr;
    std::uint16_t depth_ = 0;
    std::uint32_t outBytesPerLine_ = 0;
    std::uint8_t* lineBuffer_ = nullptr;
    std::uint32_t linesPerBuffer_ = 0;
    std::uint32_t inBytesPerLine_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t width_ = 0;
    ColInfo colour_{kColourBilevel};
};

// The image-rectangle stage of the display path that writes dithered bits
// straight into a caller's 1-bit buffer. The bilevel option is read once,
// through the pointer, when the stage is made; it is checked when a
// rectangle is read.
class Gray2Bi : public ImgSrc {
public:
    Gray2Bi(ImgSrc* upstream, const std::int32_t* bilevelOption);
    ~Gray2Bi() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override { return &colour_; }

    std::int32_t bilevelOption() const { return option_; }

private:
    std::int32_t option_ = 0;
    ImgSrc* upstream_;
    ColInfo colour_{kColourBilevel};
};

} // namespace vexa
