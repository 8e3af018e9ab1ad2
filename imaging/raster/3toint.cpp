// imaging/raster/3toint.cpp — three planes into interleaved pixels.
//
// Up to 65,524 bytes of each plane are held at once; a plane block is read
// again only when the current line leaves the lines held.

#include "imaging/raster/raskern.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
#define VEXA_UNIT "3toint"

namespace vexa {

namespace {

} // namespace

// A constructor cannot return an error, so a failure is kept in pending_ and answered by the later
// calls.
ThreeToInt::ThreeToInt(RasFilt* upstream) : RasFiltForward(upstream)
{
    if (!upstream_)
        return;
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getExtent(extent_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(planeBytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)))
        return;
    if (depth != 24)
        VEXA_DIAGNOSE();
    // Zero would divide by zero below, and a line under the limit makes sure that capacity_ is at
    // least 1.
    if (planeBytesPerLine_ == 0 || planeBytesPerLine_ >= ImgUtl::kLineLimit) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    bytesPerLine_ = 3 * planeBytesPerLine_;
    // With the limit of 65,524 bytes, a plane line of 1000 bytes gives 65 lines held for each
    // plane.
    capacity_ = ImgUtl::kLineLimit / planeBytesPerLine_;
    void* block = nullptr;
    // One block holds the three planes one after another, each with room for capacity_ lines.
    if (Error e = vexamem_Allocate(3 * capacity_ * planeBytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    planes_ = static_cast<std::uint8_t*>(block);
}

ThreeToInt::~ThreeToInt()
{
    if (planes_) {
        void* block = planes_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

Error ThreeToInt::getBitsPerPixel(std::uint16_t& depth)
{
    if (pending_)
        return pending_;
    return RasFiltForward::getBitsPerPixel(depth);
}

Error ThreeToInt::getBytesPerLine(std::uint32_t& bytes)
{
    // The value is filled in even when the answer is the pending error.
    bytes = bytesPerLine_;
    return pending_;
}

Error ThreeToInt::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error ThreeToInt::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    // No plane is read here; readLines finds out whether the new line is still among those held. A
    // negative height counts as no lines.
    return seekWithin(offset, origin, current_, static_cast<std::uint32_t>(std::max(extent_.height, 0)), position);
}

// Reads the block of every plane that starts at the current line.
Error ThreeToInt::refill()
{
    // Nothing counts as held until all three planes are read, so a failure halfway cannot leave
    // lines of mixed blocks in use.
    held_ = 0;
    first_ = current_;
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    // The inner min keeps the unsigned subtraction from wrapping when the current line is past the
    // end.
    const std::uint32_t n = std::min(height - std::min(current_, height), capacity_);
    if (n == 0)
        return 0;
    Error chain = 0;
    std::uint32_t lines = n;
    for (std::uint32_t k = 0; k < 3; ++k) {
        // Line j of plane k is the upstream's line k × height + j.
        const std::uint64_t line = std::uint64_t{k} * height + current_;
        // seekLine takes a signed 32-bit line, so the 64-bit product is checked before the cast.
        if (line > 0x7FFFFFFF)
            return VEXA_ERROR(kErrLineTooLong);
        std::uint32_t at = 0;
        std::uint32_t got = 0;
        if (VEXA_PASS(chain, upstream_->seekLine(static_cast<std::int32_t>(line), kLineFromStart, at)) ||
            VEXA_PASS(chain, upstream_->readLines(planes_ + std::size_t{k} * capacity_ * planeBytesPerLine_, n, got)))
            return chain;
        // A line is usable only if every plane has it, so the shortest read decides.
        lines = std::min(lines, got);
    }
    held_ = lines;
    return chain;
}

Error ThreeToInt::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (count == 0)
        return 0;
    if (std::size_t{count} * bytesPerLine_ > kPlaneReadLimit)
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t planeBytes = std::size_t{capacity_} * planeBytesPerLine_;
    Error chain = 0;
    while (delivered < count) {
        if (held_ == 0 || current_ < first_ || current_ >= first_ + held_) {
            if (VEXA_PASS(chain, refill()))
                return chain;
        }
        const std::uint32_t m = std::min(first_ + held_ - std::min(current_, first_ + held_), count - delivered);
        if (m == 0)
            break;   // the end of the data
        const std::size_t from = std::size_t{current_ - first_} * planeBytesPerLine_;
        // The planes are passed third, second, first. Their distance is capacity_ lines, as in
        // refill, even when fewer lines are held.
        kernel::Interleave3Planes(std::size_t{m} * planeBytesPerLine_, out + std::size_t{delivered} * bytesPerLine_,
                                  planes_ + 2 * planeBytes + from, planes_ + planeBytes + from, planes_ + from);
        current_ += m;
        // Kept up to date in each round, so after a failed refill it still tells how many lines
        // are in the buffer.
        delivered += m;
    }
    return chain;
}

} // namespace vexa
