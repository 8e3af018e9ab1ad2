// imaging/raster/rasimscl.h — raster lines read as rectangles of a scaled
// and moved image, and the scaling engines behind it.
//
// Destination pixel (x, y) shows source pixel floor((x - x offset) / x scale),
// floor((y - y offset) / y scale): reductions sample one source pixel per
// destination pixel (or, for bilevel images with the thin-line option, the
// AND of every source pixel covered), enlargements repeat source pixels.
#pragma once

#include "imaging/foundation/map.h"
#include "imaging/raster/rasfilt.h"

namespace vexa {

// Bilevel reductions keep thin black lines: each destination pixel is the
// AND of the source pixels it covers.
constexpr std::uint32_t kScaleKeepThinLines = 1;

namespace ImgScl {
struct Axis;
}

class RasImScl : public ImgSrc {
public:
    // Takes over the upstream; the mapping goes from source to destination.
    RasImScl(RasFilt* upstream, const Map& mapping, std::uint32_t option);
    ~RasImScl() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    // Produces the request in strips as tall as the line buffer allows
    // (reducing by two or more, strips of the one line each row shows);
    // delivered is the union of the strips written.
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override;

private:
    Error readDirect(std::uint8_t* buffer, const Rect& bufferRect, const Rect& area, Rect& delivered);
    Error seekTo(std::int32_t line, bool& arrived);
    Error fill(const Rect& needed, bool& complete, bool& stop);
    Error readShownLines(std::uint8_t* out, const Rect& bufferRect, const Rect& area, const ImgScl::Axis& fx,
                         const ImgScl::Axis& fy, std::uint32_t mode, Rect& delivered);

    bool scalingNeeded_ = true;
    bool offsetNeeded_ = true;
    std::uint32_t current_ = 0;
    Map map_;
    std::uint8_t* lines_ = nullptr;
    RasFilt* upstream_;
    std::uint32_t capacity_ = 0;   // lines the line buffer holds
    Rect window_;                  // the source lines in the line buffer
    Rect source_;
    std::uint32_t bytesPerLine_ = 0;
    std::uint16_t depth_ = 0;
    std::uint32_t option_;
};

// An image source turned by 0, 90, 180 or 270 degrees counter-clockwise,
// read as rectangles at the upstream's origin. The upstream is taken over,
// also when construction fails.
class ImgRot : public ImgSrc {
public:
    ImgRot(ImgSrc* upstream, std::uint16_t angle);
    ~ImgRot() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override;

private:
    ImgSrc* output_ = nullptr;
};

namespace ImgScl {

// One axis of a mapping as the integer fraction the engines step by:
// destination d shows source floor((d - offset) * n / den).
struct Axis {
    std::int64_t n = 1;
    std::int64_t den = 1;
    std::int64_t offset = 0;
    std::int64_t source(std::int64_t d) const;
    // The first destination coordinate that shows source s or a later one.
    std::int64_t destination(std::int64_t s) const;
};

// The mapping's two axes; a bad argument when its scales give no fraction.
Error axes(Map& mapping, Axis& x, Axis& y);

// Fills destinationRect of the destination buffer from the source lines at
// hand, combined by mode (0 to 3). sourceRect covers the source pixels of
// destinationRect. Depths 1, 4, 8 and 24; reserved must be 0.
Error scale(std::uint16_t depth, Map& mapping, std::uint32_t option, const Rect& sourceBufferRect,
            const Rect& destinationBufferRect, const void* source, void* destination, const Rect& sourceRect,
            const Rect& destinationRect, std::uint32_t reserved, std::uint32_t mode);

} // namespace ImgScl

} // namespace vexa
