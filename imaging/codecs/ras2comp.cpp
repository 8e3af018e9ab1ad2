// imaging/codecs/ras2comp.cpp — raster lines as uncompressed bytes.

#include "imaging/codecs/codedsrc.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
// Presents the lines of a raster source as one flat run of bytes that can be read in pieces of any
// size. Whole lines go directly to the caller, while a line cut by the end of a request is kept in
// line_ for the next one. linesRead_ and partial_ together give the byte position: linesRead_
// already counts the buffered line, and partial_ is how much of it has been handed out, 0 meaning
// that nothing is buffered.
#define VEXA_UNIT "ras2comp"

namespace vexa {

namespace {

// A failure of the raster source, wrapped in a record of this unit.
Error wrapped(Error e, int line) { return makeError(0, VEXA_UNIT, line, 0, e); }

} // namespace

Ras2Comp::Ras2Comp(RasFilt* raster, const EncDesc& target) : CodedSrc(target), raster_(raster)
{
    if (pending_)
        return;
    if (!raster_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    std::uint32_t at = 0;
    if (VEXA_PASS(pending_, raster_->getBytesPerLine(bytesPerLine_)) ||
        VEXA_PASS(pending_, raster_->seekLine(0, kLineFromStart, at)))
        return;
    // A zero line length would be a divisor in read and seek.
    if (bytesPerLine_ == 0 || bytesPerLine_ > 0x7FFFFFFF) {
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    line_ = static_cast<std::uint8_t*>(vexamem_StringMemory(bytesPerLine_, __LINE__, VEXA_UNIT));
    if (!line_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

Ras2Comp::~Ras2Comp()
{
    vexamem_Release(line_);
    delete raster_;
}

std::int32_t Ras2Comp::position() const
{
    // The unread tail of the buffered line is taken off: 3 lines of 100 bytes with partial_ at 40
    // give 300 - 60 = 240.
    const std::int64_t bytes = std::int64_t{linesRead_} * bytesPerLine_ - (partial_ ? bytesPerLine_ - partial_ : 0);
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, 0x7FFFFFFF));
}

// Reads the next line into the line buffer.
Error Ras2Comp::fillLine(bool& got)
{
    std::uint32_t lines = 0;
    if (Error e = raster_->readLines(line_, 1, lines); isError(e))
        return wrapped(e, __LINE__);
    got = lines == 1;
    if (got)
        ++linesRead_;
    return 0;
}

// With 100-byte lines and partial_ at 40, a request for 250 takes 60 buffered bytes, one whole
// line, then 90 bytes of another, leaving partial_ at 90.
Error Ras2Comp::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (count <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto n = static_cast<std::uint32_t>(count);
    std::uint32_t done = 0;
    if (partial_) {
        const std::uint32_t c = std::min(n, bytesPerLine_ - partial_);
        std::memcpy(out, line_ + partial_, c);
        // The remainder turns a used-up line into 0, the nothing-buffered state.
        partial_ = (partial_ + c) % bytesPerLine_;
        done = c;
    }
    // Bytes still wanted here mean that the buffer is drained, so the raster's next line continues
    // the stream.
    if (done < n) {
        const std::uint32_t whole = (n - done) / bytesPerLine_;
        const std::uint32_t rest = (n - done) % bytesPerLine_;
        if (whole > 0) {
            std::uint32_t lines = 0;
            if (Error e = raster_->readLines(out + done, whole, lines); isError(e)) {
                // Bytes already copied are reported along with the error.
                delivered = static_cast<std::int32_t>(done);
                return wrapped(e, __LINE__);
            }
            lines = std::min(lines, whole);
            done += lines * bytesPerLine_;
            linesRead_ += lines;
            if (lines < whole) {
                delivered = static_cast<std::int32_t>(done);
                return 0;   // the end of the raster
            }
        }
        if (rest) {
            bool got = false;
            if (Error e = fillLine(got)) {
                delivered = static_cast<std::int32_t>(done);
                return e;
            }
            if (got) {
                std::memcpy(out + done, line_, rest);
                done += rest;
                partial_ = rest;
            }
        }
    }
    delivered = static_cast<std::int32_t>(done);
    return 0;
}

// Targets before the start are clamped to 0, and an origin other than start or current is refused.
Error Ras2Comp::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (pending_)
        return pending_;
    std::int64_t target = 0;
    if (origin == kSeekStart) {
        target = std::max(offset, 0);
    } else if (origin == kSeekCurrent) {
        target = std::max<std::int64_t>(std::int64_t{this->position()} + offset, 0);
        // Asking for the position leaves the raster and the buffered line alone.
        if (offset == 0) {
            position = this->position();
            return 0;
        }
    } else {
        return VEXA_ERROR(kErrBadArgument);
    }
    const auto line = static_cast<std::uint32_t>(target / bytesPerLine_);
    std::uint32_t p = static_cast<std::uint32_t>(target % bytesPerLine_);
    std::uint32_t at = 0;
    if (line > 0x7FFFFFFF)
        return VEXA_ERROR(kErrBadArgument);
    if (Error e = raster_->seekLine(static_cast<std::int32_t>(line), kLineFromStart, at); isError(e))
        return wrapped(e, __LINE__);
    // Uses the line the raster reached, not the one asked for, so position stays true past the
    // end.
    linesRead_ = at;
    if (at < line)
        p = 0;   // the raster is shorter
    partial_ = 0;
    if (p) {
        bool got = false;
        if (Error e = fillLine(got))
            return e;
        if (got)
            partial_ = p;
    }
    position = this->position();
    return 0;
}

// Copies are refused: an error record is made and the caller gets null.
ByteSrc* Ras2Comp::clone()
{
    makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    return nullptr;
}

} // namespace vexa
