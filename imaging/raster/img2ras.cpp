// imaging/raster/img2ras.cpp — an image-rectangle source read as lines.

#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
// Serves the lines of a rectangle source in order, block after block. The constructor reads the
// extent and line size once and keeps a failure in pending_, which readLines and seekLine check
// first. readLines turns the line counter current_ into a rectangle request and moves the counter
// on; seekLine sets that same counter. The upstream belongs to this object and is deleted with it.
#define VEXA_UNIT "img2ras"

namespace vexa {

namespace {

} // namespace

Img2Ras::Img2Ras(ImgSrc* upstream) : upstream_(upstream)
{
    if (!upstream_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)) || VEXA_PASS(pending_, upstream_->getExtent(extent_)))
        return;
    VEXA_PASS(pending_, ImgUtl::bytesPerLine(depth, static_cast<std::uint32_t>(std::max(extent_.width, 0)),
                                             bytesPerLine_, 4));
}

Img2Ras::~Img2Ras() { delete upstream_; }

Error Img2Ras::getBitsPerPixel(std::uint16_t& depth)
{
    return upstream_ ? upstream_->getBitsPerPixel(depth) : pending_;
}

Error Img2Ras::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = bytesPerLine_;
    return 0;
}

Error Img2Ras::getExtent(Rect& extent)
{
    extent = Rect{0, extent_.width, 0, extent_.height};
    return 0;
}

Error Img2Ras::getScale(double&, double&) { return VEXA_ERROR(kErrBadValue); }

Error Img2Ras::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (isError(pending_))
        return pending_;
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    // Capping current_ at height keeps the unsigned subtraction from wrapping. With 90 of 100
    // lines read, a request for 20 gives 10.
    const std::uint32_t n = std::min(count, height - std::min(current_, height));
    if (n == 0)
        return 0;
    const Rect lines{extent_.x, extent_.width, static_cast<std::int32_t>(extent_.y + std::int64_t{current_}),
                     static_cast<std::int32_t>(n)};
    Rect got;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->readRect(buffer, lines, lines, kCombineReplace, got)))
        return chain;
    // The counter moves by the lines that arrived, not by those asked for, so after a short read
    // the next call resumes at the first line still owed.
    delivered = static_cast<std::uint32_t>(std::clamp(got.height, 0, static_cast<std::int32_t>(n)));
    current_ += delivered;
    return chain;
}

Error Img2Ras::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (isError(pending_))
        return pending_;
    position = current_;
    Error e = seekByRule(offset, origin, current_, static_cast<std::uint32_t>(std::max(extent_.height, 0)), position);
    // A failed seek leaves the read position where it was.
    if (!e)
        current_ = position;
    return e;
}

} // namespace vexa
