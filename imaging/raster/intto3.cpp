// imaging/raster/intto3.cpp — interleaved pixels into three planes.
//
// Lines are split one by one: a padded line (3 pixels in 12 bytes, say) is
// no run of whole pixels, and splitting a block of them as one run would
// shift every later line's planes.

#include "imaging/api/filesrc.h"
#include "imaging/raster/raskern.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>
#include <new>

#undef VEXA_UNIT
// Splits 24-bit interleaved lines into three stores of one-byte samples and serves them as a
// single 8-bit image three times as high, one plane below the other. The split is done in the
// constructor, which drains the upstream once; later reads are answered from the stores alone. An
// error kept in pending_ on the way makes seekLine and readLines refuse before they use a store.
#define VEXA_UNIT "intto3"

namespace vexa {

namespace {

// Frees its memory on whichever return leaves splitUpstream, so a failed second allocation does
// not leak the first.
struct Block {
    void* memory = nullptr;
    ~Block()
    {
        if (memory)
            vexamem_Free(&memory, __LINE__, VEXA_UNIT);
    }
    std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(memory); }
};

} // namespace

IntTo3::IntTo3(RasFilt* upstream) : RasFiltForward(upstream)
{
    if (!upstream_)
        return;
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getExtent(extent_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(bytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)))
        return;
    if (depth != 24)
        VEXA_DIAGNOSE();
    // Padding is split along with the pixels: a 12-byte line of 3 pixels gives 4 bytes per plane,
    // the fourth made of padding.
    planeBytesPerLine_ = bytesPerLine_ / 3;
    const std::uint64_t planeBytes = std::uint64_t(std::max(extent_.height, 0)) * planeBytesPerLine_;
    // A line below the limit lets splitUpstream's block hold at least one line, and the test for 0
    // guards its division. The other two bounds keep store offsets and the tripled height within a
    // signed 32-bit value.
    if (bytesPerLine_ == 0 || bytesPerLine_ >= ImgUtl::kLineLimit || planeBytes > 0x7FFFFFFF ||
        3 * std::uint64_t(std::max(extent_.height, 0)) > 0x7FFFFFFF) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    // The loop variable is a reference, so a new store is in planes_ at once and the destructor
    // frees it even if a later step fails.
    for (VMSrc*& plane : planes_) {
        plane = new (std::nothrow) VMSrc();
        if (!plane) {
            pending_ = VEXA_ERROR(kErrNoMemory);
            return;
        }
    }
    VEXA_PASS(pending_, splitUpstream());
}

IntTo3::~IntTo3()
{
    for (VMSrc* plane : planes_)
        delete plane;
}

// Reads the upstream once, a block of lines at a time, into the three stores.
Error IntTo3::splitUpstream()
{
    const std::uint32_t chunk = ImgUtl::kLineLimit / bytesPerLine_;
    const std::size_t planeChunk = std::size_t{chunk} * planeBytesPerLine_;
    Block lines, split;
    Error chain = 0;
    // Upstream lines of 1 or 2 bytes give planes of 0 bytes; the extra byte keeps the second
    // request from being for nothing.
    if (VEXA_PASS(chain, vexamem_Allocate(chunk * bytesPerLine_, &lines.memory, __LINE__, VEXA_UNIT)) ||
        VEXA_PASS(chain, vexamem_Allocate(static_cast<std::uint32_t>(3 * planeChunk + 1), &split.memory, __LINE__, VEXA_UNIT)))
        return chain;
    std::uint8_t* plane1 = split.bytes();
    std::uint8_t* plane2 = plane1 + planeChunk;
    std::uint8_t* plane3 = plane2 + planeChunk;
    std::uint32_t at = 0;
    if (VEXA_PASS(chain, upstream_->seekLine(0, kLineFromStart, at)))
        return chain;
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    for (std::uint32_t done = 0; done < height;) {
        const std::uint32_t want = std::min(chunk, height - done);
        std::uint32_t got = 0;
        if (VEXA_PASS(chain, upstream_->readLines(lines.bytes(), want, got)))
            return chain;
        // A larger count than asked for would take the loop below past the end of both blocks.
        got = std::min(got, want);
        for (std::uint32_t j = 0; j < got; ++j) {
            const std::size_t at = std::size_t{j} * planeBytesPerLine_;
            kernel::deinterleave3(planeBytesPerLine_, plane3 + at, plane2 + at, plane1 + at,
                                  lines.bytes() + std::size_t{j} * bytesPerLine_);
        }
        const auto bytes = static_cast<std::int32_t>(std::size_t{got} * planeBytesPerLine_);
        if (VEXA_PASS(chain, planes_[0]->write(plane1, bytes)) || VEXA_PASS(chain, planes_[1]->write(plane2, bytes)) ||
            VEXA_PASS(chain, planes_[2]->write(plane3, bytes)))
            return chain;
        done += got;
        // A short delivery counts as the end of the upstream, not as an error; the stores then
        // hold fewer lines than getExtent announces.
        if (got < want)
            break;
    }
    return chain;
}

Error IntTo3::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 8;
    return pending_;
}

Error IntTo3::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = planeBytesPerLine_;
    return pending_;
}

Error IntTo3::getExtent(Rect& extent)
{
    extent = Rect{extent_.x, extent_.width, extent_.y, 3 * std::max(extent_.height, 0)};
    return pending_;
}

Error IntTo3::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    return seekWithin(offset, origin, current_, 3 * static_cast<std::uint32_t>(std::max(extent_.height, 0)), position);
}

Error IntTo3::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    if (count == 0 || height == 0 || planeBytesPerLine_ == 0)
        return 0;
    if (std::size_t{count} * planeBytesPerLine_ > kPlaneReadLimit)
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    while (delivered < count) {
        const std::uint32_t plane = current_ / height;
        if (plane > 2)
            break;
        const std::uint32_t line = current_ % height;
        const std::uint32_t m = std::min(height - line, count - delivered);
        std::int32_t position = 0;
        std::int32_t got = 0;
        // The offset fits the cast because the constructor bounded a whole plane's bytes to
        // 0x7FFFFFFF.
        if (VEXA_PASS(chain, planes_[plane]->seek(static_cast<std::int32_t>(line * planeBytesPerLine_), kSeekStart,
                                                  position)) ||
            VEXA_PASS(chain, planes_[plane]->read(out + std::size_t{delivered} * planeBytesPerLine_,
                                                  static_cast<std::int32_t>(m * planeBytesPerLine_), got)))
            return chain;
        const std::uint32_t whole = static_cast<std::uint32_t>(std::max(got, 0)) / planeBytesPerLine_;
        if (static_cast<std::uint32_t>(std::max(got, 0)) % planeBytesPerLine_)
            VEXA_DIAGNOSE();
        // Only whole lines count. The bytes of a broken last line are not skipped: the next round
        // seeks to that line's start and reads it again.
        delivered += whole;
        current_ += whole;
        if (whole == 0)
            break;
    }
    return chain;
}

} // namespace vexa
