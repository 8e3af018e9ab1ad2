// imaging/raster/lrevfilt.cpp — mirrored lines.

#include "imaging/raster/raskern.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
// Reads each upstream line straight into the caller's buffer and mirrors it there, so the filter
// keeps no line buffer. The constructor takes the measures once, and an error it meets stops later
// reads.
#define VEXA_UNIT "lrevfilt"

namespace vexa {

namespace {

} // namespace

LRevFilt::LRevFilt(RasFilt* upstream) : RasFiltForward(upstream)
{
    if (!upstream_)
        return;
    Rect extent;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(bytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getExtent(extent)))
        return;
    width_ = static_cast<std::uint32_t>(std::max(extent.width, 0));
    std::uint32_t packed = 0;
    // Depths without a mirror kernel are measured as 8-bit. The check is needed because the
    // kernels are given a pixel count, not a byte count: 5 pixels at 24 bits take 15 bytes, so a
    // 12-byte line is refused.
    ImgUtl::packedBytesPerLine(depth_ == 1 || depth_ == 8 || depth_ == 24 ? depth_ : 8, width_, packed);
    if (bytesPerLine_ < packed)
        pending_ = VEXA_ERROR(kErrBadValue);   // lines shorter than their pixels
}

Error LRevFilt::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    for (; delivered < count; ++delivered) {
        std::uint8_t* line = out + std::size_t{delivered} * bytesPerLine_;
        std::uint32_t got = 0;
        if (VEXA_PASS(chain, upstream_->readLines(line, 1, got)))
            return chain;
        // An upstream with no more lines ends the read without an error.
        if (got == 0)
            break;
        switch (depth_) {
        case 1: kernel::mirror1(width_, line); break;
        case 8: kernel::mirror8(width_, line); break;
        case 24: kernel::mirror24(width_, line); break;
        default: VEXA_DIAGNOSE(); break;
        }
    }
    return 0;
}

} // namespace vexa
