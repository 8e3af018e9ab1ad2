// imaging/raster/imgbpp.cpp — bilevel and 16-grey sources at 4 or 8 bits.

#include "imaging/raster/imgcpy.h"

#include <algorithm>

#undef VEXA_UNIT
// Widens a bilevel or 16-grey source to 4 or 8 bits as it is read. The constructor checks the
// source's depth and colour space and builds the colour description for the output; a failure kept
// in pending_ makes the later calls return early. readRect reads the source strip by strip into a
// temporary buffer and has ImgCpyCv::copyConvert widen each strip into the caller's buffer.
#define VEXA_UNIT "imgbpp"

namespace vexa {

namespace {

} // namespace

ImgBpp::ImgBpp(ImgSrc* upstream, std::uint16_t targetDepth) : ImgSrcFilter(upstream), depth_(targetDepth)
{
    if (!upstream_) {
        VEXA_DIAGNOSE();
        return;
    }
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)))
        return;
    const ColInfo* colour = upstream_->getColInfo();
    if (!colour)
        VEXA_DIAGNOSE();
    const std::uint32_t space = colour ? colour->colourSpace() : kColourCustom;
    if (!((depth == 1 && space == kColourBilevel) || (depth == 4 && space == kColourGrey16)))
        VEXA_DIAGNOSE();
    if (targetDepth != 4 && targetDepth != 8)
        VEXA_DIAGNOSE();
    std::uint32_t output = kColourCustom;
    if (space == kColourBilevel)
        output = targetDepth == 4 ? kColourGrey16 : kColourGrey256;
    else if (space == kColourGrey16)
        output = kColourGrey256;
    else
        VEXA_DIAGNOSE();
    if (output != kColourCustom) {
        colour_ = new ColInfo(output);
        if (!colour_)
            pending_ = VEXA_ERROR(kErrNoMemory);
    }
}

// colour_ is owned here; it is still null if the constructor stopped early, and deleting null does
// nothing.
ImgBpp::~ImgBpp() { delete colour_; }

Error ImgBpp::getBitsPerPixel(std::uint16_t& depth)
{
    depth = pending_ ? 0 : depth_;
    return pending_;
}

Error ImgBpp::getExtent(Rect& extent)
{
    if (pending_) {
        extent.clear();
        return pending_;
    }
    return ImgSrcFilter::getExtent(extent);
}

Error ImgBpp::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                       Rect& delivered)
{
    delivered.clear();
    if (pending_)
        return pending_;
    std::uint16_t sourceDepth = 0;
    Rect extent;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->getBitsPerPixel(sourceDepth)) || VEXA_PASS(chain, upstream_->getExtent(extent)))
        return chain;
    const Rect r = requested.intersect(bufferRect).intersect(extent);
    if (r.isEmpty())
        return 0;
    // With nothing to widen, the upstream writes straight into the caller's buffer and no strip is
    // needed.
    if (sourceDepth == depth_)
        return VEXA_SITE(upstream_->readRect(buffer, bufferRect, r, mode, delivered));
    // Strips from a whole byte of the source: its pixels start mid-byte otherwise.
    const std::int32_t perByte = sourceDepth == 1 ? 8 : 2;
    // Adding perByte before the second remainder keeps the phase non-negative left of the origin.
    // At one bit, x = 13 gives 5 and a strip from 8; x = -3 also gives 5 and a strip from -8.
    const std::int32_t phase = ((r.x % perByte) + perByte) % perByte;
    std::uint32_t linesPerStrip = 0, stripBytes = 0;
    std::uint16_t strips = 0;
    std::uint8_t* strip = nullptr;
    if (VEXA_PASS(chain, ImgUtl::imageSize(sourceDepth, static_cast<std::uint32_t>(r.width + phase),
                                           static_cast<std::uint32_t>(r.height), linesPerStrip, stripBytes, strips,
                                           strip)))
        return chain;
    Rect reached;
    for (std::uint16_t i = 0; i < strips && !isError(chain); ++i) {
        const std::int32_t top = r.y + static_cast<std::int32_t>(i * linesPerStrip);
        // The last strip may be shorter: 100 lines in strips of 40 go as 40, 40 and 20.
        const std::int32_t lines = std::min<std::int32_t>(static_cast<std::int32_t>(linesPerStrip), r.y + r.height - top);
        const Rect stripRect{r.x - phase, r.width + phase, top, lines};
        Rect got;
        // The strip is plain scratch space, so it is read with replace; the caller's mode is
        // applied once, when the strip is copied on.
        if (VEXA_PASS(chain, upstream_->readRect(strip, stripRect, stripRect, kCombineReplace, got)))
            break;
        got.intersectWith(stripRect);
        // This drops the extra phase pixels on the left, and any lines the upstream did not
        // deliver.
        const Rect part = Rect::make(r.x, r.width, got.y, got.height).intersect(got);
        if (part.isEmpty())
            continue;
        // A failure leaves the loop rather than the function, so that the strip is still freed
        // below.
        if (VEXA_PASS(chain, ImgCpyCv::copyConvert(sourceDepth, depth_, strip, buffer, stripRect, bufferRect, part,
                                                   Point{part.x, part.y}, mode)))
            break;
        reached.unite(part);
    }
    void* block = strip;
    vexamem_Free(&block, __LINE__, VEXA_UNIT);
    // What came, which may be less than was asked.
    delivered = isError(chain) ? Rect{} : reached;
    return chain;
}

} // namespace vexa
