// imaging/raster/raspad.cpp — lines re-packed to an alignment.

#include "imaging/raster/rasfilters.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
// Hands on an upstream's lines, each cut or zero-filled to its packed pixel bytes rounded up to a
// multiple of the alignment. The constructor compares that length with the upstream's and settles
// how a read works: passed through when equal, widened inside the caller's buffer, or narrowed
// through a buffer of its own. Seeks go to the upstream, and the position it reports is kept
// because a read counts the lines left from it. An error met during construction stays in pending_
// and is returned by later calls.
#define VEXA_UNIT "raspad"

namespace vexa {

namespace {

} // namespace

RasPad::RasPad(RasFilt* upstream, std::uint16_t alignment) : RasFiltForward(upstream)
{
    if (alignment == 0) {
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (!upstream_)
        return;
    std::uint32_t upstreamBytes = 0;
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBytesPerLine(upstreamBytes)) ||
        VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)) || VEXA_PASS(pending_, upstream_->getExtent(extent_)))
        return;
    const std::uint64_t packed = (std::uint64_t{depth} * static_cast<std::uint32_t>(std::max(extent_.width, 0)) + 7) / 8;
    // Rounded up in 64 bits, so the sum cannot wrap: 10 pixels of 1 bit pack into 2 bytes, which
    // alignment 4 makes 4 and alignment 1 leaves at 2.
    const std::uint64_t padded = (packed + alignment - 1) / alignment * alignment;
    if (padded > 0x7FFFFFFF) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    paddedBytesPerLine_ = static_cast<std::uint32_t>(padded);
    upstreamBytesPerLine_ = upstreamBytes;
    if (upstreamBytes < paddedBytesPerLine_) {
        mode_ = 1;
    } else if (upstreamBytes > paddedBytesPerLine_) {
        mode_ = -1;
        // Up to 32 KiB of upstream lines pass through the buffer at once, so 100-byte lines make
        // batches of 327; a line longer than that still gets a batch of one.
        linesPerBatch_ = std::max<std::uint32_t>(1, 32768 / upstreamBytes);
        void* block = nullptr;
        const std::uint64_t bytes = std::uint64_t{linesPerBatch_} * upstreamBytes;
        if (bytes > 0x7FFFFFFF) {
            pending_ = VEXA_ERROR(kErrLineTooLong);
            return;
        }
        if (Error e = vexamem_Allocate(static_cast<std::uint32_t>(bytes), &block, __LINE__, VEXA_UNIT)) {
            pending_ = VEXA_SITE(e);
            return;
        }
        narrowing_ = static_cast<std::uint8_t*>(block);
    }
}

RasPad::~RasPad()
{
    if (narrowing_) {
        void* block = narrowing_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

Error RasPad::getBitsPerPixel(std::uint16_t& depth)
{
    if (pending_)
        return pending_;
    return VEXA_SITE(upstream_->getBitsPerPixel(depth));
}

Error RasPad::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = paddedBytesPerLine_;
    return pending_;
}

Error RasPad::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error RasPad::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->seekLine(offset, origin, position)))
        return chain;
    current_ = position;
    return chain;
}

Error RasPad::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (!buffer) {
        VEXA_DIAGNOSE();
        return pending_ ? pending_ : VEXA_ERROR(kErrBadArgument);
    }
    if (pending_)
        return pending_;
    if (mode_ == 0)
        return upstream_->readLines(buffer, count, delivered);
    Error chain = 0;
    std::uint32_t upstreamBytes = 0;
    if (VEXA_PASS(chain, upstream_->getBytesPerLine(upstreamBytes)))
        return chain;
    if (mode_ == -1 && upstreamBytes > upstreamBytesPerLine_)
        return VEXA_ERROR(kErrBadValue);   // the lines grew past the narrowing buffer
    const std::int64_t end = std::int64_t{extent_.y} + std::max(extent_.height, 0);
    // Clamped in signed 64 bits, so a position past the end gives no lines instead of a huge
    // unsigned count.
    const auto n = static_cast<std::uint32_t>(std::clamp<std::int64_t>(end - current_, 0, count));
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (delivered < n) {
        const std::uint32_t batch = mode_ == 1 ? n - delivered : std::min(linesPerBatch_, n - delivered);
        // Widening reads into the caller's buffer behind the lines already placed.
        std::uint8_t* source = mode_ == 1 ? out + std::size_t{delivered} * paddedBytesPerLine_ : narrowing_;
        std::uint32_t got = 0;
        // On failure delivered still counts the lines finished in earlier batches.
        if (VEXA_PASS(chain, upstream_->readLines(source, batch, got)))
            return chain;
        got = std::min(got, batch);
        if (got == 0)
            break;
        // From the last line back, so that widening never overwrites a line not yet moved.
        for (std::uint32_t i = got; i-- > 0;) {
            std::uint8_t* to = out + std::size_t{delivered + i} * paddedBytesPerLine_;
            const std::uint8_t* from = source + std::size_t{i} * upstreamBytes;
            const std::uint32_t bytes = std::min(upstreamBytes, paddedBytesPerLine_);
            std::memmove(to, from, bytes);
            if (bytes < paddedBytesPerLine_)
                std::memset(to + bytes, 0, paddedBytesPerLine_ - bytes);
        }
        delivered += got;
        current_ += got;
        // A short batch ends the read: the caller gets fewer lines than asked for, and no error.
        if (got < batch)
            break;
    }
    return chain;
}

} // namespace vexa
