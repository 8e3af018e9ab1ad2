// imaging/raster/imgcpy.h — copying rectangles of pixels between image
// buffers under a combine mode, at the same depth or widening it.
//
// Buffers hold their buffer rectangle, lines 4-byte aligned (rasfilt.h). The
// modes: 0 replace, 1 AND, 2 OR, 3 XOR, 4 the average of old and new byte.
// Where only part of a byte belongs to the rectangle, the bits outside keep
// their value. A mode a path cannot apply is refused with a bad argument,
// never skipped with success.
#pragma once

#include "imaging/foundation/map.h"
#include "imaging/raster/rasfilt.h"

namespace vexa {

namespace ImgCpy {

// count bytes of source combined into destination by mode (0 to 4).
void copyRun(std::uint32_t mode, std::size_t count, const std::uint8_t* source, std::uint8_t* destination);

// Copies sourceRect (source-buffer coordinates) to the rectangle of its size
// at destinationPoint (destination-buffer coordinates). Depths 1, 4, 8, 24.
Error copy(std::uint16_t depth, const void* source, void* destination, const Rect& sourceBufferRect,
           const Rect& destinationBufferRect, const Rect& sourceRect, Point destinationPoint, std::uint32_t mode);

} // namespace ImgCpy

namespace ImgCpyCv {

// The same, widening 1 → 4, 1 → 8 or 4 → 8 bits (bilevel 0 → 0, 1 → all
// ones; grey v → v × 16); equal depths are a plain copy. Modes 0 to 3; a
// higher one XORs.
Error copyConvert(std::uint16_t sourceDepth, std::uint16_t destinationDepth, const void* source, void* destination,
                  const Rect& sourceBufferRect, const Rect& destinationBufferRect, const Rect& sourceRect,
                  Point destinationPoint, std::uint32_t mode);

} // namespace ImgCpyCv

// A bilevel or 16-grey source delivered at 4 or 8 bits.
class ImgBpp : public ImgSrcFilter {
public:
    ImgBpp(ImgSrc* upstream, std::uint16_t targetDepth);
    ~ImgBpp() override;
    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override { return colour_; }

private:
    std::uint16_t depth_;
    ColInfo* colour_ = nullptr;
};

// An object's image in its area: requests cut to the area; an opaque area
// paints what the image does not cover with the colour space's white, a
// transparent one never paints (its image is ANDed in).
class ImgClpFl : public ImgSrcFilter {
public:
    ImgClpFl(ImgSrc* upstream, const Rect& clip, std::uint32_t fillOption);
    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;

private:
    Rect clip_;
    std::uint32_t fill_;
    std::uint16_t depth_ = 0;
    std::uint8_t white_[3] = {255, 255, 255};
};

} // namespace vexa
