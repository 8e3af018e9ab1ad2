// imaging/codecs/rledec.cpp — bitmap run-length coded bytes to padded lines.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/sequential.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
// Turns run-length codes into padded raster lines, one line at a time. Reading and skipping both
// go through run, which copies from line_ and calls decodeLine when that line is used up;
// decodeLine draws its codes from a small input buffer filled by the coded source. A code can
// reach past the line it starts in, so the zeros still owed and the way the last line ended are
// kept between lines. Going back means rewind, which must reset all of this state together with
// the source. A failure while building stays in pending_ and is returned by each later read and
// seek.
#define VEXA_UNIT "rledec"

namespace vexa {

namespace {

constexpr std::uint32_t kInputChunk = 1024;

// A size of 0 still asks for one byte, so an image of width 0 gets a real block and null means
// only failure. The error goes into pending; on success pending is left as it was.
std::uint8_t* block(std::uint32_t size, Error& pending)
{
    void* b = nullptr;
    if (Error e = vexamem_Allocate(size ? size : 1, &b, __LINE__, VEXA_UNIT)) {
        pending = e;
        return nullptr;
    }
    return static_cast<std::uint8_t*>(b);
}

void release(std::uint8_t*& b)
{
    if (b) {
        void* v = b;
        vexamem_Free(&v, __LINE__, VEXA_UNIT);
        b = nullptr;
    }
}

} // namespace

// The decoder owns coded from here on, even when construction fails, because the destructor
// deletes it in either case.
RLEDec::RLEDec(CodedSrc* coded, std::uint32_t width, std::uint32_t height, std::uint16_t alignment)
    : coded_(coded), height_(height), width_(width)
{
    const EncDesc* encoding = coded_ ? coded_->encoding() : nullptr;
    if (!encoding || coded_->pendingError()) {
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    bits_ = encoding->bitsPerPixel();
    if (bits_ != 4 && bits_ != 8 && bits_ != 24) {
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadEncoding);   // no pixel layout to decode into
        return;
    }
    // Computed in 64 bits so that a large width cannot wrap. Width 10 at 4 bits with alignment 4
    // takes 5 data bytes, padded to 8; an alignment of 0 counts as 1.
    const std::uint64_t data = (std::uint64_t{width_} * bits_ + 7) / 8;
    const std::uint64_t a = alignment ? alignment : 1;
    const std::uint64_t out = (data + a - 1) / a * a;
    // Positions are signed 32-bit, so the whole output has to fit one. The second test also covers
    // a height of 0, where the product says nothing, and lines so long that the product itself
    // could wrap.
    if (out * height_ > 0x7FFFFF00 || out > 0x7FFFFFFF) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    dataBytesPerLine_ = static_cast<std::uint32_t>(data);
    outBytesPerLine_ = static_cast<std::uint32_t>(out);
    total_ = static_cast<std::int32_t>(out * height_);
    // The second block is not tried once the first failed, so pending_ keeps the first error.
    if (!(line_ = block(outBytesPerLine_, pending_)) || !(input_ = block(kInputChunk, pending_))) {
        pending_ = VEXA_SITE(pending_);
        return;
    }
    std::int32_t at = 0;
    if (Error e = coded_->seek(0, kSeekStart, at))
        VEXA_PASS(pending_, e);
}

// Copies the decoder in mid-stream. There is no seek here, so coded must already stand where the
// other's source stands: the bytes read ahead but not yet decoded come across in input_, and the
// next read continues after them.
RLEDec::RLEDec(const RLEDec& other, CodedSrc* coded)
    : coded_(coded), height_(other.height_), width_(other.width_), bits_(other.bits_),
      dataBytesPerLine_(other.dataBytesPerLine_), outBytesPerLine_(other.outBytesPerLine_), total_(other.total_),
      position_(other.position_), lineValid_(other.lineValid_), lineIndex_(other.lineIndex_),
      linesDecoded_(other.linesDecoded_), pendingZeros_(other.pendingZeros_), endOfLine_(other.endOfLine_),
      ended_(other.ended_), inputFill_(other.inputFill_), inputIndex_(other.inputIndex_)
{
    pending_ = other.pending_;
    if (!(line_ = block(outBytesPerLine_, pending_)) || !(input_ = block(kInputChunk, pending_)))
        return;
    // Just the valid parts are copied; the counts were taken over in the initialiser list, so both
    // decoders go on from the same byte.
    std::memcpy(line_, other.line_, lineValid_);
    std::memcpy(input_, other.input_, inputFill_);
}

RLEDec::~RLEDec()
{
    release(line_);
    release(input_);
    delete coded_;
}

// Running out of coded data is no error: ended is set, value stays untouched and 0 is returned.
// Callers have to test the error first and then ended.
Error RLEDec::byte(std::uint8_t& value, bool& ended)
{
    if (inputIndex_ >= inputFill_) {
        std::int32_t got = 0;
        Error chain = 0;
        if (VEXA_PASS(chain, coded_->read(input_, static_cast<std::int32_t>(kInputChunk), got)))
            return chain;
        inputFill_ = static_cast<std::uint32_t>(std::max(got, 0));
        inputIndex_ = 0;
        if (inputFill_ == 0) {
            ended = true;
            return 0;
        }
    }
    value = input_[inputIndex_++];
    return 0;
}

// Takes what is buffered first, then reads the rest straight into the target. With one byte
// buffered and three wanted, one is copied and two are read. The input buffer is then used up, so
// the next call of byte refills it and the order of the stream holds. Fewer bytes than asked count
// as the end of the data.
Error RLEDec::bytes(std::uint8_t* to, std::uint32_t count, bool& ended)
{
    const std::uint32_t buffered = std::min(count, inputFill_ - inputIndex_);
    std::memcpy(to, input_ + inputIndex_, buffered);
    inputIndex_ += buffered;
    if (buffered == count)
        return 0;
    std::int32_t got = 0;
    Error chain = 0;
    const auto rest = static_cast<std::int32_t>(count - buffered);
    if (VEXA_PASS(chain, coded_->read(to + buffered, rest, got)))
        return chain;
    if (got < rest)
        ended = true;
    return 0;
}

// Pixel x of the line buffer gets value (one byte, a nibble in the low half
// of the byte at depth 4, or three bytes).
void RLEDec::putPixel(std::uint32_t x, const std::uint8_t* value)
{
    switch (bits_) {
    case 8: line_[x] = value[0]; break;
    case 24: std::memcpy(line_ + 3 * std::size_t{x}, value, 3); break;
    default: {
        std::uint8_t& b = line_[x / 2];
        // The even pixel lies in the high half of the byte and the odd one in the low half; the
        // other half is kept, since it may hold a neighbour already decoded.
        b = static_cast<std::uint8_t>(x & 1 ? (b & 0xF0) | (value[0] & 0x0F) : (b & 0x0F) | (value[0] << 4));
        break;
    }
    }
}

Error RLEDec::decodeLine()
{
    // Zeroing the line lets skipped pixels be passed over without writing, and clears the padding
    // bytes too.
    std::memset(line_, 0, outBytesPerLine_);
    const std::uint32_t linesLeft = height_ - linesDecoded_;   // the current one included
    std::uint32_t x = 0;
    bool byEndOfLine = false;
    bool ended = false;
    Error chain = 0;
    auto fail = [&](Error e) { return VEXA_PASS(chain, e); };
    while (x < width_) {
        // Zeros owed from an earlier code come before any new input. They may span several lines,
        // and each call takes only what fits its own.
        if (pendingZeros_ > 0) {
            const auto k = static_cast<std::uint32_t>(std::min<std::uint64_t>(pendingZeros_, width_ - x));
            pendingZeros_ -= k;
            x += k;   // the line buffer is zero already
            continue;
        }
        std::uint8_t c = 0;
        if (fail(byte(c, ended)))
            return chain;
        if (ended)
            break;
        // A count above 0 is a run: the next pixel value repeated that often, cut at the line's
        // end.
        if (c > 0) {
            std::uint8_t value[3] = {};
            if (fail(bits_ == 24 ? bytes(value, 3, ended) : byte(value[0], ended)))
                return chain;
            if (ended)
                break;
            const std::uint32_t n = std::min<std::uint32_t>(c, width_ - x);
            for (std::uint32_t j = 0; j < n; ++j) {
                if (bits_ == 4) {
                    // A 4-bit run alternates the two halves of its byte, high half first, counted
                    // from the start of the run and not from the column. Value 0x12 with count 3
                    // gives 1, 2, 1 even when the run starts at an odd column.
                    const std::uint8_t nibble = static_cast<std::uint8_t>(j & 1 ? value[0] & 0x0F : value[0] >> 4);
                    putPixel(x + j, &nibble);
                } else {
                    putPixel(x + j, value);
                }
            }
            x += n;
            continue;
        }
        std::uint8_t e = 0;
        if (fail(byte(e, ended)))
            return chain;
        if (ended)
            break;
        if (e == 2) {
            std::uint8_t dx = 0;
            std::uint8_t dy = 0;
            if (fail(byte(dx, ended)) || (!ended && fail(byte(dy, ended))))
                return chain;
            if (ended)
                break;
            // The move is turned into a number of zero pixels in reading order. In a line of 10 at
            // x = 4, dx 3 and dy 1 give 13: six finish this line and seven open the next, which
            // ends at column 7. Both parts are clamped so that the count stays within the image.
            pendingZeros_ = std::uint64_t{std::min<std::uint32_t>(dy, linesLeft)} * width_ + std::min<std::uint32_t>(dx, width_ - x);
        } else if (e == 1) {
            pendingZeros_ = std::uint64_t{linesLeft} * width_ - x;   // zeros to the end of the image
        } else if (e == 0) {
            // An end-of-line code right after a line filled by its runs belongs to that line. With
            // width 4, the codes 04 07 00 00 00 00 give a line of 7s; the first 00 00 is absorbed
            // here and the second makes a blank line.
            if (x == 0 && !endOfLine_) {
                endOfLine_ = true;   // the escape of the previous line, which its runs filled
                continue;
            }
            pendingZeros_ = width_ - x;
            byEndOfLine = true;
        } else {
            const std::uint32_t n = std::min<std::uint32_t>(e, width_ - x);
            // Literal data is padded to an even number of bytes: five pixels take 3 bytes at 4
            // bits, read as 4, and 15 at 24 bits, read as 16. The largest case, 255 pixels of
            // three bytes, is 765 and needs the one extra byte in the array.
            const std::uint32_t count = bits_ == 8 ? n : bits_ == 24 ? 3 * n : (n + 1) / 2;
            std::uint8_t literal[3 * 255 + 1];
            if (fail(bytes(literal, count + (count & 1), ended)))
                return chain;
            if (ended)
                break;
            for (std::uint32_t j = 0; j < n; ++j) {
                if (bits_ == 4) {
                    const std::uint8_t nibble = static_cast<std::uint8_t>(j & 1 ? literal[j / 2] & 0x0F : literal[j / 2] >> 4);
                    putPixel(x + j, &nibble);
                } else {
                    putPixel(x + j, literal + (bits_ == 24 ? 3 * j : j));
                }
            }
            x += n;
        }
    }
    if (x < width_) {
        ended_ = true;   // the partly decoded line is dropped: the image ends here
        return 0;
    }
    lineValid_ = outBytesPerLine_;
    lineIndex_ = 0;
    ++linesDecoded_;
    // Remembered for the next line, which has to know whether an end-of-line code at its start is
    // still this line's.
    endOfLine_ = byEndOfLine;
    return 0;
}

// Decodes up to count bytes into buffer, or skips them when buffer is null.
Error RLEDec::run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done)
{
    done = 0;
    Error chain = 0;
    while (done < count) {
        if (lineIndex_ >= lineValid_) {
            // The test against total_ keeps decodeLine from running past the last line, so the
            // count of lines left there is at least 1. Width 0 stops here because such a line
            // could hold padding but no pixels.
            if (ended_ || position_ >= total_ || width_ == 0)
                return 0;
            if (VEXA_PASS(chain, decodeLine()))
                return chain;
            if (ended_)
                return 0;
        }
        const std::uint32_t c = std::min(static_cast<std::uint32_t>(count - done), lineValid_ - lineIndex_);
        if (buffer)
            std::memcpy(buffer + done, line_ + lineIndex_, c);
        lineIndex_ += c;
        done += static_cast<std::int32_t>(c);
        position_ += static_cast<std::int32_t>(c);
    }
    return 0;
}

// A null buffer is refused because run would take it as a request to skip.
Error RLEDec::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (!buffer)
        return VEXA_ERROR(kErrBadArgument);
    return VEXA_SITE(run(static_cast<std::uint8_t*>(buffer), count, delivered));
}

// The source goes back first; if that fails, the decoder's state is unchanged. Bytes read ahead
// are dropped, as they belong to the old place.
Error RLEDec::rewind()
{
    std::int32_t at = 0;
    if (Error e = coded_->seek(0, kSeekStart, at))
        return VEXA_SITE(e);
    position_ = 0;
    lineValid_ = lineIndex_ = 0;
    inputFill_ = inputIndex_ = 0;
    linesDecoded_ = 0;
    pendingZeros_ = 0;
    // No line comes before the first, so an end-of-line code at the very start has to make a blank
    // line instead of being absorbed.
    endOfLine_ = true;
    ended_ = false;
    return 0;
}

Error RLEDec::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (pending_)
        return pending_;
    std::int64_t at = 0;
    // The length of the output is known without decoding to the end.
    auto total = [this](std::int32_t& length) {
        length = total_;
        return Error{0};
    };
    // Skipping decodes and discards, since the place of a line in the coded data is known only
    // after decoding those before it.
    auto skip = [this](std::int32_t n) {
        std::int32_t skipped = 0;
        return run(nullptr, n, skipped);
    };
    if (Error e = sequential::target(offset, origin, position_, total, at))
        return VEXA_SITE(e);
    if (Error e = sequential::moveTo(at, position_, [this] { return rewind(); }, skip))
        return VEXA_SITE(e);
    // The position reached is reported, not the one asked for: run stops without an error where
    // the coded data ends early.
    position = position_;
    return 0;
}

ByteSrc* RLEDec::clone() { return sequential::cloneOver(*this, coded_); }

} // namespace vexa
