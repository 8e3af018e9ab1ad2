// imaging/raster/rasrep.cpp — the seekable line cache.

#include "imaging/api/filesrc.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
// Lets lines that arrive in order be read again from any position, by keeping a copy of the lines
// taken from the upstream in a store. seekLine only moves current_; the work is done in readLines,
// which first pulls in the lines before current_, then copies what the store already has, then
// takes the rest through cacheFromUpstream. cached_ counts the lines stored so far, and the
// upstream is not moved back after construction. The filter owns both the upstream and the store.
#define VEXA_UNIT "rasrep"

namespace vexa {

namespace {

} // namespace

RasRep::RasRep(RasFilt* upstream) : upstream_(upstream)
{
    if (!upstream_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if ((pending_ = upstream_->pendingError()) != 0)
        return;
    std::uint32_t at = 0;
    if (VEXA_PASS(pending_, upstream_->getExtent(extent_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(bytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->seekLine(0, kLineFromStart, at)))
        return;
    store_ = new (std::nothrow) VMSrc();
    if (!store_)
        pending_ = VEXA_ERROR(kErrNoMemory);
    else if (store_->pendingError())
        VEXA_PASS(pending_, store_->pendingError());
}

RasRep::~RasRep()
{
    if (skipped_) {
        void* block = skipped_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
    delete store_;
    delete upstream_;
}

Error RasRep::getBitsPerPixel(std::uint16_t& depth)
{
    if (pending_)
        return pending_;
    return VEXA_SITE(upstream_->getBitsPerPixel(depth));
}

Error RasRep::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = bytesPerLine_;
    return pending_;
}

Error RasRep::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error RasRep::getScale(double& x, double& y) { return upstream_ ? upstream_->getScale(x, y) : pending_; }

Error RasRep::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    const std::int64_t height = std::max(extent_.height, 0);
    std::int64_t target = current_;
    switch (origin) {
    case kLineFromStart: target = offset; break;
    case kLineFromCurrent: target = std::int64_t{current_} + offset; break;
    case kLineFromEnd: target = height - offset; break;
    default: VEXA_DIAGNOSE(); break;
    }
    current_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, height));
    position = current_;
    return 0;
}

// Reads lines from the upstream into buffer and keeps a copy in the store.
Error RasRep::cacheFromUpstream(std::uint8_t* buffer, std::uint32_t lines, std::uint32_t& obtained)
{
    obtained = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->readLines(buffer, lines, obtained)))
        return chain;
    obtained = std::min(obtained, lines);
    if (obtained == 0)
        return chain;
    const std::uint64_t bytes = std::uint64_t{obtained} * bytesPerLine_;
    if (bytes > 0x7FFFFFFF || VEXA_PASS(chain, store_->write(buffer, static_cast<std::int32_t>(bytes)))) {
        obtained = 0;
        return chain ? chain : VEXA_ERROR(kErrLineTooLong);
    }
    cached_ += obtained;
    return chain;
}

Error RasRep::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    // The inner minimum keeps the subtraction from going below zero; with 100 lines and current_
    // at 98, a count of 5 gives 2.
    const std::uint32_t n = std::min(count, height - std::min(current_, height));
    if (n == 0 || bytesPerLine_ == 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    // Lines skipped by a forward seek are read and kept too, a strip at a
    // time through a buffer of our own when the caller's holds fewer lines
    // (a reader taking one line of many reads one at a time).
    const std::uint32_t stripLines = ImgUtl::kLineLimit / bytesPerLine_;
    // Allocated on the first skip that needs it and kept until destruction. A line longer than the
    // limit gives stripLines 0, so the caller's buffer serves instead.
    if (cached_ < current_ && stripLines > count && !skipped_) {
        void* block = nullptr;
        if (VEXA_PASS(chain, vexamem_Allocate(stripLines * bytesPerLine_, &block, __LINE__, VEXA_UNIT)))
            return chain;
        if (!block)
            return VEXA_ERROR(kErrNoMemory);
        skipped_ = static_cast<std::uint8_t*>(block);
    }
    while (cached_ < current_) {
        std::uint32_t got = 0;
        const bool ours = skipped_ && stripLines > count;
        // Bounded by the gap, so the loop stops exactly at current_: a gap of 1000 lines with
        // strips of 300 takes 300, 300, 300 and 100. Skipped lines read into the caller's buffer
        // are scratch and are not counted as delivered.
        if (VEXA_PASS(chain, cacheFromUpstream(ours ? skipped_ : out, std::min(ours ? stripLines : count, current_ - cached_),
                                               got)))
            return chain;
        if (got == 0)
            return chain;
    }
    std::uint32_t k = 0;
    if (cached_ > current_) {
        // With 10 lines cached and current_ at 7, a read of 5 takes 3 from the store and asks the
        // upstream for 2.
        k = std::min(n, cached_ - current_);
        const std::uint64_t at = std::uint64_t{current_} * bytesPerLine_;
        const std::uint64_t bytes = std::uint64_t{k} * bytesPerLine_;
        if (at > 0x7FFFFFFF || bytes > 0x7FFFFFFF)
            return VEXA_ERROR(kErrLineTooLong);
        std::int32_t position = 0;
        std::int32_t got = 0;
        if (VEXA_PASS(chain, store_->seek(static_cast<std::int32_t>(at), kSeekStart, position)) ||
            VEXA_PASS(chain, store_->read(out, static_cast<std::int32_t>(bytes), got)))
            return chain;
        if (position != static_cast<std::int32_t>(at) || got != static_cast<std::int32_t>(bytes))
            VEXA_DIAGNOSE();
        current_ += k;
        delivered = k;
    }
    if (current_ == cached_ && n > k) {
        std::uint32_t got = 0;
        // On failure delivered still holds the k lines from the store, and current_ already stands
        // after them.
        if (VEXA_PASS(chain, cacheFromUpstream(out + std::size_t{k} * bytesPerLine_, n - k, got)))
            return chain;
        current_ += got;
        delivered = k + got;
    }
    return chain;
}

} // namespace vexa
