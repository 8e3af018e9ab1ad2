// imaging/api/imagesrc.h — image sources of a page: the page's area composed
// from its objects' sources, and the source of one object area.
#pragma once

#include "imaging/foundation/array.h"
#include "imaging/raster/rasfilt.h"

namespace vexa {

struct RasterRequest;

// Mixing modes of a page or an object area's fill mode.
enum : std::uint32_t {
    kMixReplace = 1,   // the first object replaces; what it leaves is white
    kMixByColour = 2,  // the first object's rule follows the colour space
};

// Renders an area of a page from its objects' image sources, the first with
// a rule chosen by the mixing mode, the others laid over it with AND.
class PageSrc : public ImgSrc {
public:
    // Takes over the array of object sources (owning its elements).
    PageSrc(const Rect& area, OwnArray* objects, std::uint32_t mixingMode, std::uint16_t components,
            std::uint16_t bitsPerComponent, const ColInfo& colour);
    ~PageSrc() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t rule,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override { return colour_; }

private:
    OwnArray* objects_;
    Rect area_;
    std::uint16_t bitsPerPixel_;
    std::uint32_t mode_;
    ColInfo* colour_;
};

// The image source of one object area: its upstream cut to the area, the
// rule chosen by the area option and the fill mode, and with fill mode 1
// the rest of the area painted white.
class OASrc : public ImgSrcFilter {
public:
    OASrc(ImgSrc* upstream, const Rect& area, std::uint32_t fillMode, std::uint16_t fillDepth,
          std::uint32_t areaOption);

    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t rule,
                   Rect& delivered) override;

private:
    Rect area_;
    std::uint32_t fillMode_;
    std::uint16_t fillDepth_;
    std::uint32_t areaOption_;
};

// An image over an uncompressed raster in memory (lines 4-byte aligned, one
// component of the depth), read as rectangles of its extent.
class BufImSrc : public ImgSrc {
public:
    // Takes over data (a memory-library block) in every outcome; scales
    // other than 1 are not made here (a diagnostic) and read as 1. With a
    // target, the pixels are read in its colour description and depth (its
    // map is not used: the data lie at the extent unscaled).
    BufImSrc(void* data, std::int32_t length, std::uint16_t bitsPerPixel, const ColInfo& colour, const Rect& extent,
             const double* scales, const RasterRequest* target = nullptr);
    ~BufImSrc() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    // The request cut to the extent.
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t rule,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override;

private:
    Rect extent_;
    ImgSrc* inner_ = nullptr;
};

// Paints white the parts of within that covered leaves (up to four: above,
// below, left and right of it), at the depth; shared by the page and the
// object-area sources.
Error fillUncovered(std::uint16_t depth, void* buffer, const Rect& bufferRect, const Rect& within, const Rect& covered);

// Paints under white when a read asked to replace (asked) mixes what it
// reads by another rule (chosen); nothing otherwise.
Error fillUnderMixing(std::uint16_t depth, void* buffer, const Rect& bufferRect, const Rect& under, std::uint32_t asked,
                      std::uint32_t chosen);

} // namespace vexa
