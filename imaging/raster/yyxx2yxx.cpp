// imaging/raster/yyxx2yxx.cpp — chroma-paired lines into whole pixels.

#include "imaging/raster/colkern.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
#define VEXA_UNIT "yyxx2yxx"

namespace vexa {

namespace {

} // namespace

YYXX2YXX::YYXX2YXX(RasFilt* upstream, std::uint32_t exchange) : RasFiltForward(upstream), exchange_(exchange)
{
    if (!upstream_)
        return;
    Rect extent;
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)) || VEXA_PASS(pending_, upstream_->getExtent(extent)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(inBytesPerLine_)))
        return;
    width_ = static_cast<std::uint32_t>(std::max(extent.width, 0));
    const ColInfo* in = upstream_->getColInfo();
    const std::uint32_t space = in ? in->colourSpace() : kColourYCrCb;
    // An upstream without a colour description counts as YCrCb. With the exchange asked for, YCrCb
    // becomes YCbCr and any other space becomes YCrCb, so the description follows the order of the
    // bytes delivered.
    colour_ = new ColInfo(exchange_ ? (space == kColourYCrCb ? kColourYCbCr : kColourYCrCb) : space);
    if (!colour_ || colour_->pendingError()) {
        pending_ = colour_ ? colour_->pendingError() : VEXA_ERROR(kErrNoMemory);
        return;
    }
    // Two pixels share four bytes, and an odd last pixel still takes a full pair: 5 pixels need 3
    // * 4 = 12 bytes. The sum is made in 64 bits so that it cannot wrap.
    if (depth != 16 || inBytesPerLine_ < (std::uint64_t{width_} + 1) / 2 * 4) {
        pending_ = VEXA_ERROR(kErrBadValue);   // not chroma-paired lines of this width
        return;
    }
    if (VEXA_PASS(pending_, ImgUtl::bytesPerLine(24, width_, outBytesPerLine_, 4)))
        return;
    const std::uint32_t height = static_cast<std::uint32_t>(std::max(extent.height, 0));
    // As many whole lines as fit the limit, which also keeps the product allocated below from
    // overflowing. The divisor is at least 1 because a picture of no width may have lines of no
    // bytes.
    linesPerBuffer_ = std::min(height, ImgUtl::kLineLimit / std::max<std::uint32_t>(inBytesPerLine_, 1));
    // lines_ stays null here, and readLines then delivers nothing and reports no error.
    if (linesPerBuffer_ == 0)
        return;
    void* block = nullptr;
    if (Error e = vexamem_Allocate(linesPerBuffer_ * inBytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    lines_ = static_cast<std::uint8_t*>(block);
}

YYXX2YXX::~YYXX2YXX()
{
    if (lines_) {
        void* block = lines_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
    delete colour_;
}

Error YYXX2YXX::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 24;
    return pending_;
}

Error YYXX2YXX::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = outBytesPerLine_;
    return pending_;
}

Error YYXX2YXX::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (!lines_)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    // A request larger than the block is met in several reads: 100 lines through a block of 40 go
    // as 40, 40 and 20. A short read only leads to another, and a read of nothing ends the loop.
    // If the upstream fails midway, delivered still counts the lines already converted.
    while (delivered < count) {
        std::uint32_t got = 0;
        if (VEXA_PASS(chain, upstream_->readLines(lines_, std::min(linesPerBuffer_, count - delivered), got)))
            return chain;
        if (got == 0)
            break;
        for (std::uint32_t j = 0; j < got; ++j)
            kernel::UpsampleChromaKernel(static_cast<std::uint16_t>(exchange_ ? 1 : 0), width_,
                                 out + std::size_t{delivered + j} * outBytesPerLine_,
                                 lines_ + std::size_t{j} * inBytesPerLine_);
        delivered += got;
    }
    return chain;
}

} // namespace vexa
