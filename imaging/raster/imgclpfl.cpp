// imaging/raster/imgclpfl.cpp — an object's image in its area.

#include "imaging/raster/imgcpy.h"
#include "imaging/raster/imgfill.h"

#undef VEXA_UNIT
// Confines an image to a clip rectangle and, for an opaque area, paints white where the image does
// not reach. The constructor fetches the depth and picks a white that suits the colour space;
// readRect cuts the request to the clip, lets the upstream write first, then fills the bands
// around what it delivered.
#define VEXA_UNIT "imgclpfl"

namespace vexa {

namespace {

// Any other fill option is handled as transparent.
constexpr std::uint32_t kOpaque = 1;

} // namespace

ImgClpFl::ImgClpFl(ImgSrc* upstream, const Rect& clip, std::uint32_t fillOption)
    : ImgSrcFilter(upstream), clip_(clip), fill_(fillOption)
{
    if (!upstream_) {
        VEXA_DIAGNOSE();
        return;
    }
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth_)))
        return;
    const ColInfo* colour = upstream_->getColInfo();
    if (!colour) {
        VEXA_DIAGNOSE();
        return;
    }
    if (colour->colourSpace() == kColourYCrCb || colour->colourSpace() == kColourYCbCr) {
        white_[1] = 128;   // white in luminance and chrominance
        white_[2] = 128;
    }
}

Error ImgClpFl::getExtent(Rect& extent)
{
    // The extent is the whole area, even where the image covers less of it.
    extent = clip_;
    return 0;
}

Error ImgClpFl::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                         Rect& delivered)
{
    delivered.clear();
    if (isError(pending_)) {
        VEXA_DIAGNOSE();
        return pending_;   // no upstream to read from
    }
    const Rect r = clip_.intersect(requested);
    if (!buffer || (mode != kCombineReplace && mode != kCombineAnd))
        return VEXA_ERROR(kErrBadArgument);
    if (r.isEmpty())
        return 0;
    if (fill_ != kOpaque)
        mode = kCombineAnd;   // a transparent area never paints its white
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->readRect(buffer, bufferRect, r, mode, delivered)))
        return chain;
    // Under AND the part the image leaves uncovered keeps what the buffer held, so delivered stays
    // as the upstream reported it.
    if (mode != kCombineReplace || fill_ != kOpaque)
        return chain;
    Rect bands[4];
    r.split(delivered, bands[0], bands[1], bands[2], bands[3]);
    for (const Rect& band : bands)
        if (!band.isEmpty() && VEXA_PASS(chain, ImgFill::fill(depth_, buffer, bufferRect, band, white_)))
            return chain;
    // Image and white together now cover the whole cut request.
    delivered = r;
    return chain;
}

} // namespace vexa
