// imaging/raster/c41281.cpp — grey depth converters: 4 → 8 bits here, 8 → 4
// in c81241.cpp, and the block reading both share.

#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
// Turns grey lines of one depth from an upstream filter into another, a block of lines at a time.
// The GreyDepth constructor settles both line lengths and allocates the block; a failure there
// stays in pending_, and seekLine and readLines then refuse with it. readLines serves its caller
// from the block through the virtual convert and calls refill when current_ lies outside the lines
// held. first_, held_ and current_ together say which raster lines the block contains and where
// reading goes on.
#define VEXA_UNIT "c41281"

namespace vexa {

namespace {

// Rounds up to a multiple of a, with 0 taken as 1: 7 bytes at alignment 4 give 8. A result beyond
// 32 bits saturates instead of wrapping to a small length that would pass the constructor's limit
// check.
std::uint32_t aligned(std::uint64_t bytes, std::uint16_t a)
{
    const std::uint64_t step = a ? a : 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + step - 1) / step * step, 0xFFFFFFFFu));
}

} // namespace

GreyDepth::GreyDepth(RasFilt* upstream, std::uint16_t outputDepth, std::uint16_t alignment, std::uint32_t blockBytes)
    : RasFiltForward(upstream), depth_(outputDepth)
{
    if (!upstream_)
        return;
    if (VEXA_PASS(pending_, upstream_->getExtent(extent_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(inBytesPerLine_)))
        return;
    const std::uint64_t width = static_cast<std::uint32_t>(std::max(extent_.width, 0));
    // Both forms round the width up to a whole pair, since a 4-bit byte holds two pixels: width 5
    // needs 6 bytes at 8 bits or 3 at 4 bits, before alignment.
    outBytesPerLine_ = outputDepth == 8 ? aligned((width + 1) / 2 * 2, alignment) : aligned((width + 1) / 2, alignment);
    // Rules out a division by zero below and guarantees that at least one input line fits the
    // block, so capacity_ is never 0.
    if (inBytesPerLine_ == 0 || inBytesPerLine_ > blockBytes || outBytesPerLine_ >= ImgUtl::kLineLimit) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    capacity_ = blockBytes / inBytesPerLine_;
    void* block = nullptr;
    if (Error e = vexamem_Allocate(capacity_ * inBytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    block_ = static_cast<std::uint8_t*>(block);
}

GreyDepth::~GreyDepth()
{
    if (block_) {
        void* block = block_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

Error GreyDepth::getBitsPerPixel(std::uint16_t& depth)
{
    depth = depth_;
    return 0;
}

Error GreyDepth::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = outBytesPerLine_;
    return 0;
}

Error GreyDepth::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error GreyDepth::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    return seekWithin(offset, origin, current_, static_cast<std::uint32_t>(std::max(extent_.height, 0)), position);
}

Error GreyDepth::refill()
{
    // Emptied before anything can fail, so that after an error the old lines are not taken for the
    // new position.
    held_ = 0;
    first_ = current_;
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    // The inner min keeps the subtraction from wrapping when current_ is at or past the end; n is
    // then 0 and the block stays empty.
    const std::uint32_t n = std::min(height - std::min(current_, height), capacity_);
    if (n == 0)
        return 0;
    Error chain = 0;
    std::uint32_t at = 0, got = 0;
    // The upstream is positioned anew for every block, because current_ may have been moved by a
    // seek since the last one.
    if (VEXA_PASS(chain, upstream_->seekLine(static_cast<std::int32_t>(current_), kLineFromStart, at)) ||
        VEXA_PASS(chain, upstream_->readLines(block_, n, got)))
        return chain;
    held_ = std::min(got, n);
    return chain;
}

Error GreyDepth::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (std::size_t{count} * outBytesPerLine_ > kPlaneReadLimit)
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    while (delivered < count) {
        if (held_ == 0 || current_ < first_ || current_ >= first_ + held_) {
            if (VEXA_PASS(chain, refill()))
                return chain;
        }
        const std::uint32_t m = std::min(first_ + held_ - std::min(current_, first_ + held_), count - delivered);
        // Still nothing after a refill means the end of the raster or an upstream that gave no
        // lines; the caller sees it as a short delivered.
        if (m == 0)
            break;
        convert(m, out + std::size_t{delivered} * outBytesPerLine_,
                block_ + std::size_t{current_ - first_} * inBytesPerLine_);
        current_ += m;
        delivered += m;
    }
    return chain;
}

C41281::C41281(RasFilt* upstream, std::uint16_t alignment) : GreyDepth(upstream, 8, alignment, 32768) {}

void C41281::convert(std::uint32_t lines, std::uint8_t* destination, const std::uint8_t* source) const
{
    for (std::uint32_t y = 0; y < lines; ++y) {
        const std::uint8_t* in = source + std::size_t{y} * inBytesPerLine_;
        std::uint8_t* out = destination + std::size_t{y} * outBytesPerLine_;
        // Bounded by both line lengths: 3 input bytes and 8 output bytes give 3 pairs, and the
        // last 2 output bytes are zeroed below.
        const std::uint32_t pairs = std::min(inBytesPerLine_, outBytesPerLine_ / 2);
        for (std::uint32_t i = 0; i < pairs; ++i) {
            // The high four bits are the left pixel. Times 17 repeats the digit, so that 0 to 15
            // spans 0 to 255: 0xA becomes 0xAA.
            out[2 * i] = static_cast<std::uint8_t>((in[i] >> 4) * 17);
            out[2 * i + 1] = static_cast<std::uint8_t>((in[i] & 0x0F) * 17);
        }
        for (std::uint32_t b = 2 * pairs; b < outBytesPerLine_; ++b)
            out[b] = 0;
    }
}

} // namespace vexa
