// imaging/raster/ymn2ynm.cpp — the two chroma components exchanged.

#include "imaging/raster/rasfilters.h"

#include <algorithm>
#include <utility>

namespace vexa {

namespace {

constexpr const char* kUnit = "ymn2ynm";

} // namespace

YMN2YNM::YMN2YNM(RasFilt* upstream) : RasFiltForward(upstream)
{
    // An error already held by the colour description is taken over first, and the upstream is
    // then not asked anything.
    pending_ = colour_.pendingError();
    if (!upstream_ || pending_)
        return;
    Rect extent;
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)) || VEXA_PASS(pending_, upstream_->getExtent(extent)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(bytesPerLine_)))
        return;
    width_ = static_cast<std::uint32_t>(std::max(extent.width, 0));
    // Dividing the line instead of multiplying the width cannot overflow, and it accepts padding:
    // 10 pixels need 30 bytes, and a line of 32 still passes.
    if (depth != 24 || bytesPerLine_ / 3 < width_)
        pending_ = VEXA_ERROR(kErrBadValue);   // not lines of whole 3-byte pixels
}

Error YMN2YNM::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->readLines(buffer, count, delivered)))
        return chain;
    auto* lines = static_cast<std::uint8_t*>(buffer);
    // The upstream has written straight into the caller's buffer, so the exchange is done in
    // place, on the delivered lines only. Stepping by whole lines leaves their padding bytes
    // untouched.
    for (std::uint32_t j = 0; j < delivered; ++j) {
        std::uint8_t* pixel = lines + std::size_t{j} * bytesPerLine_;
        for (std::uint32_t i = 0; i < width_; ++i, pixel += 3)
            std::swap(pixel[1], pixel[2]);
    }
    return chain;
}

} // namespace vexa
