// imaging/raster/wrflip.cpp — lines last first.

#include "imaging/raster/raskern.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
#define VEXA_UNIT "wrflip"

namespace vexa {

namespace {

} // namespace

WrFlip::WrFlip(RasFilt* upstream) : RasFiltForward(upstream)
{
    if (!upstream_)
        return;
    Rect extent;
    if (VEXA_PASS(pending_, upstream_->getBytesPerLine(bytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getExtent(extent)))
        return;
    height_ = static_cast<std::uint32_t>(std::max(extent.height, 0));
    if (bytesPerLine_ == 0 || bytesPerLine_ >= ImgUtl::kLineLimit) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    capacity_ = std::min(ImgUtl::kLineLimit / bytesPerLine_, height_);
    if (capacity_ == 0)
        return;
    void* block = nullptr;
    if (Error e = vexamem_Allocate(capacity_ * bytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    lines_ = static_cast<std::uint8_t*>(block);
}

WrFlip::~WrFlip()
{
    if (lines_) {
        void* block = lines_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

// One block a call, read from the upstream backwards from the end. A caller
// asking for more lines than the block holds gets one block now and the
// rest from its later reads.
Error WrFlip::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (!upstream_ || !lines_)
        return 0;
    if (count > capacity_)
        VEXA_DIAGNOSE();
    const std::uint32_t n = std::min({count, height_ - std::min(current_, height_), capacity_});
    if (n == 0)
        return 0;
    Error chain = 0;
    std::uint32_t at = 0;
    if (VEXA_PASS(chain, upstream_->seekLine(static_cast<std::int32_t>(height_ - current_ - n), kLineFromStart, at)))
        return chain;
    std::uint32_t got = 0;
    if (VEXA_PASS(chain, upstream_->readLines(lines_, n, got)))
        return chain;
    got = std::min(got, n);
    // The block's last line comes first.
    kernel::copyLinesReversed(got, bytesPerLine_, lines_, static_cast<std::uint8_t*>(buffer));
    delivered = got;
    current_ += got;
    return chain;
}

Error WrFlip::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    if (seekByRule(offset, origin, current_, height_, position))
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, 1);
    current_ = position;
    return 0;
}

} // namespace vexa
