// imaging/codecs/lineenc.cpp — encoders that code a line at a time.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/sequential.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
#define VEXA_UNIT "lineenc"

namespace vexa {

namespace {

} // namespace

LineEncoder::LineEncoder(RasFilt* raster, const EncDesc& target) : CodedSrc(target), raster_(raster) {}

// codedCapacity turns the raw line length into the size of coded_, so its answer must cover the
// longest result codeNext() can write for one line.
bool LineEncoder::start(std::uint32_t (*codedCapacity)(std::uint32_t bytesPerLine))
{
    if (pending_)
        return false;
    if (!raster_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return false;
    }
    Rect extent;
    std::uint32_t at = 0;
    if (VEXA_PASS(pending_, raster_->getExtent(extent)) || VEXA_PASS(pending_, raster_->getBitsPerPixel(bits_)) ||
        VEXA_PASS(pending_, raster_->getBytesPerLine(bytesPerLine_)) ||
        VEXA_PASS(pending_, raster_->seekLine(0, kLineFromStart, at)))
        return false;
    if (at != 0)
        VEXA_DIAGNOSE();
    width_ = static_cast<std::uint32_t>(std::max(extent.width, 0));
    height_ = static_cast<std::uint32_t>(std::max(extent.height, 0));
    // A line must hold its pixels rounded up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8
    // = 2. The 64-bit product keeps a large width from wrapping and passing the test.
    if ((std::uint64_t{width_} * bits_ + 7) / 8 > bytesPerLine_ || bytesPerLine_ == 0 || bytesPerLine_ > 0x3FFFFFFF) {
        pending_ = VEXA_ERROR(kErrBadValue);   // lines shorter than their pixels
        return false;
    }
    void* block = nullptr;
    if (Error e = vexamem_Allocate(bytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return false;
    }
    raw_ = static_cast<std::uint8_t*>(block);
    block = nullptr;
    if (Error e = vexamem_Allocate(codedCapacity(bytesPerLine_), &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return false;
    }
    coded_ = static_cast<std::uint8_t*>(block);
    return true;
}

// The encoder owns raster_ and deletes it even when start() failed, in which case either buffer
// may still be null.
LineEncoder::~LineEncoder()
{
    for (std::uint8_t* b : {raw_, coded_}) {
        if (b) {
            void* v = b;
            vexamem_Free(&v, __LINE__, VEXA_UNIT);
        }
    }
    delete raster_;
}

// Codes up to count bytes into buffer, or skips them when buffer is null.
Error LineEncoder::run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done)
{
    done = 0;
    Error chain = 0;
    while (done < count) {
        if (readIndex_ >= codedLength_) {
            readIndex_ = 0;
            if (VEXA_PASS(chain, codeNext()))
                return chain;
            // An empty coded line marks the end: done stays below count and the result is 0, so
            // callers recognise the end by the count alone.
            if (codedLength_ == 0)
                return 0;
        }
        const std::uint32_t c = std::min(static_cast<std::uint32_t>(count - done), codedLength_ - readIndex_);
        if (buffer)
            std::memcpy(buffer + done, coded_ + readIndex_, c);
        readIndex_ += c;
        position_ += static_cast<std::int32_t>(c);
        done += static_cast<std::int32_t>(c);
    }
    return 0;
}

Error LineEncoder::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (!buffer)
        return VEXA_ERROR(kErrBadArgument);
    return run(static_cast<std::uint8_t*>(buffer), count, delivered);
}

Error LineEncoder::rewind()
{
    std::uint32_t at = 0;
    if (Error e = raster_->seekLine(0, kLineFromStart, at))
        return VEXA_SITE(e);
    // With both at 0 the next run() calls codeNext() instead of serving the rest of the old line.
    codedLength_ = readIndex_ = 0;
    position_ = 0;
    restart();
    return 0;
}

Error LineEncoder::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (pending_)
        return pending_;
    auto skip = [this](std::int32_t n) {
        std::int32_t skipped = 0;
        return run(nullptr, n, skipped);
    };
    auto total = [&](std::int32_t& length) {
        // The length is unknown until everything is coded, so this runs to the end and takes
        // position_ as the total.
        if (Error e = skip(sequential::kToTheEnd - position_))
            return e;
        length = position_;
        return Error{0};
    };
    std::int64_t at = 0;
    if (Error e = sequential::target(offset, origin, position_, total, at))
        return VEXA_SITE(e);
    // Taken after target(), because finding the total may have moved position_. With position_
    // 1000 and readIndex_ 40, going to 970 gives back = 30 and just sets readIndex_ to 10; going
    // to 950 gives 50, more than the line holds, and is left to moveTo().
    const std::int64_t back = std::int64_t{position_} - at;
    if (back > 0 && back <= readIndex_) {
        readIndex_ -= static_cast<std::uint32_t>(back);   // still inside the coded line
        position_ -= static_cast<std::int32_t>(back);
    } else if (Error e = sequential::moveTo(at, position_, [this] { return rewind(); }, skip)) {
        return VEXA_SITE(e);
    }
    position = position_;
    return 0;
}

ByteSrc* LineEncoder::clone()
{
    makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    return nullptr;
}

} // namespace vexa
