// imaging/codecs/pcx2ras.cpp — the PCX decoder.

#include "imaging/codecs/codecs.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
// Expands run-length coded scan lines, held as one or more planes, into packed raster lines. The
// constructor settles both line layouts and keeps a failure in pending_, which readLines and
// seekLine check before touching any data. Both delivering and skipping lines go through
// decodeLine, which draws on one input window and on a run that can outlive a line. Lines can
// therefore be reached only in order: delivered_ is the current line, and moving back means
// rewinding the source and decoding again from its start.
#define VEXA_UNIT "pcx2ras"

namespace vexa {

namespace {

constexpr std::uint32_t kInput = 65000;
constexpr std::uint32_t kToTheEnd = 0x7FFFFFFF;

// Rounds up to a multiple of a: 10 bytes at alignment 4 give 13 / 4 * 4 = 12. A result beyond 31
// bits becomes 0, which the constructor rejects together with a zero width.
std::uint32_t aligned(std::uint64_t bytes, std::uint32_t a)
{
    const std::uint64_t r = (bytes + a - 1) / a * a;
    return r > 0x7FFFFFFF ? 0 : static_cast<std::uint32_t>(r);
}

// The planes are passed last to first, but the first one supplies byte 0 of each three-byte pixel.
void interleave(std::uint32_t n, std::uint8_t* out, const std::uint8_t* third, const std::uint8_t* second,
                const std::uint8_t* first)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        out[3 * i] = first[i];
        out[3 * i + 1] = second[i];
        out[3 * i + 2] = third[i];
    }
}

// Pixel i of 1-bit planes; plane k gives bit k of the value.
inline std::uint8_t planeValue(const std::uint8_t* line, std::uint32_t perPlane, std::uint32_t planes, std::uint32_t i)
{
    std::uint8_t v = 0;
    for (std::uint32_t k = 0; k < planes; ++k)
        v = static_cast<std::uint8_t>(v | (((line[k * perPlane + i / 8] >> (7 - i % 8)) & 1) << k));
    return v;
}

} // namespace

// Takes over coded, which the destructor deletes, but only clones the colour of the encoding. An
// early return leaves a partly built object that the destructor can still release.
PCX2Ras::PCX2Ras(CodedSrc* coded, const std::uint32_t* size, std::uint32_t bytesPerPlaneLine, const EncDesc& encoding)
    : coded_(coded), width_(size ? size[0] : 0), height_(size ? size[1] : 0), bytesPerPlaneLine_(bytesPerPlaneLine)
{
    if (!coded_ || coded_->pendingError())
        VEXA_DIAGNOSE();
    colour_ = encoding.colour() ? encoding.colour()->clone() : nullptr;
    if (!colour_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (VEXA_PASS(pending_, colour_->pendingError()))
        return;
    if (!coded_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    bits_ = static_cast<std::uint16_t>(encoding.bitsPerPixel());
    // An alignment of 0 counts as 1, since aligned divides by it.
    const std::uint32_t a = std::max<std::uint32_t>(encoding.lineAlignment(), 1);
    negative_ = encoding.negative();
    planes_ = encoding.componentCount();
    extent_ = Rect::make(0, static_cast<std::int32_t>(std::min<std::uint32_t>(width_, 0x7FFFFFFF)), 0,
                         static_cast<std::int32_t>(std::min<std::uint32_t>(height_, 0x7FFFFFFF)));
    // Multiplied in 64 bits so that a huge plane count or line length can't wrap past the limit
    // check. Four planes of 80 bytes make one coded line of 320.
    const std::uint64_t coded64 = std::uint64_t{planes_} * bytesPerPlaneLine_;
    if (coded64 == 0 || coded64 > kInput) {
        pending_ = VEXA_ERROR(kErrBadEncoding);   // no line, or one longer than the input buffer
        return;
    }
    codedLineLength_ = static_cast<std::uint32_t>(coded64);
    void* block = nullptr;
    if (Error e = vexamem_Allocate(kInput, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    input_ = static_cast<std::uint8_t*>(block);
    block = nullptr;
    if (Error e = vexamem_Allocate(codedLineLength_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    line_ = static_cast<std::uint8_t*>(block);
    std::int32_t at = 0;
    if (VEXA_PASS(pending_, coded_->seek(0, kSeekStart, at)))
        return;
    if (at != 0)
        VEXA_DIAGNOSE();

    // What each plane line must hold for the merges to stay inside it.
    std::uint64_t perPlane = 0;
    const std::uint64_t w = width_;
    switch (bits_) {
    case 1:
        outBytesPerLine_ = aligned((w + 7) / 8, a);
        perPlane = planes_ == 1 ? 0 : (w + 7) / 8;
        break;
    case 2:
    case 4:
        // Depths 2 and 4 both leave as two pixels a byte: width 5 needs 3 bytes, or 4 at alignment
        // 4.
        outBytesPerLine_ = aligned((w + 1) / 2, a);
        if (planes_ > 1 && planes_ != bits_)
            pending_ = VEXA_ERROR(kErrBadEncoding);
        // Several planes hold one bit a pixel each; a single 2-bit plane holds four pixels a byte.
        // A single 4-bit plane is copied without looking at pixels, so it sets no minimum.
        perPlane = planes_ > 1 ? (w + 7) / 8 : bits_ == 2 ? (w + 3) / 4 : 0;
        break;
    case 8:
        if (planes_ != 1)
            pending_ = VEXA_ERROR(kErrBadEncoding);
        outBytesPerLine_ = aligned(w, a);
        break;
    case 24:
        if (planes_ != 1 && planes_ != 3)
            pending_ = VEXA_ERROR(kErrBadEncoding);
        outBytesPerLine_ = aligned(3 * w, a);
        perPlane = planes_ == 3 ? w : 0;
        break;
    default:
        // Such lines have no packed layout.
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadEncoding);
        break;
    }
    // Keeps the pixel loops of readLines within line_: they index by width_, not by the coded
    // length.
    if (!pending_ && (outBytesPerLine_ == 0 || bytesPerPlaneLine_ < perPlane))
        pending_ = VEXA_ERROR(kErrBadEncoding);
}

PCX2Ras::~PCX2Ras()
{
    for (std::uint8_t* b : {input_, line_}) {
        if (b) {
            void* v = b;
            vexamem_Free(&v, __LINE__, VEXA_UNIT);
        }
    }
    delete coded_;
    delete colour_;
}

Error PCX2Ras::getBitsPerPixel(std::uint16_t& depth)
{
    // 2-bit pixels are widened to 4 bits on delivery, so the depth reported is that of the output.
    depth = bits_ == 2 ? 4 : bits_;
    return 0;
}

Error PCX2Ras::getBytesPerLine(std::uint32_t& bytes)
{
    // Unlike the depth and extent queries, this one also hands back a constructor failure.
    bytes = outBytesPerLine_;
    return pending_;
}

Error PCX2Ras::getExtent(Rect& extent)
{
    extent = extent_;
    return 0;
}

Error PCX2Ras::getScale(double& x, double& y)
{
    x = y = 1.0;
    return 0;
}

// One coded line into target; a line the data end inside is not complete.
Error PCX2Ras::decodeLine(std::uint8_t* target, bool& complete)
{
    const std::uint32_t length = codedLineLength_;
    // A byte of output can cost two of input, a marker and its value, so the window is topped up
    // once less than twice the line is left.
    if (moreInput_ && inputLeft_ < 2 * length) {
        // The unread bytes move to the front, possibly overlapping their old place, to make room
        // for the read behind them.
        std::memmove(input_, input_ + inputIndex_, inputLeft_);
        const auto want = static_cast<std::int32_t>(kInput - inputLeft_);
        std::int32_t got = 0;
        Error chain = 0;
        if (VEXA_PASS(chain, coded_->read(input_ + inputLeft_, want, got)))
            return chain;
        // A short read is taken as the end of the source; no further read is tried until rewind.
        if (got < want)
            moreInput_ = false;
        inputLeft_ += static_cast<std::uint32_t>(std::max(got, 0));
        inputIndex_ = 0;
    }
    std::uint32_t out = 0;
    while (out < length) {
        if (repeatCount_) {
            // Only what fits the line is written: a run of 20 with 5 bytes to go writes 5 and
            // leaves 15 for the next call.
            const std::uint32_t k = std::min(repeatCount_, length - out);
            std::memset(target + out, repeatValue_, k);
            repeatCount_ -= k;   // a run may go on into the next line
            out += k;
            continue;
        }
        if (inputLeft_ == 0)
            break;
        const std::uint8_t b = input_[inputIndex_];
        if (b < 0xC0) {
            target[out++] = b;
            ++inputIndex_;
            --inputLeft_;
            continue;
        }
        if (inputLeft_ < 2)
            break;   // a marker without its value is not taken
        // The low six bits are the count, and zero stands for 256: 0xC3 0x11 gives three bytes of
        // 0x11, 0xC0 0x11 gives 256.
        repeatCount_ = (b & 0x3F) ? (b & 0x3Fu) : 256u;
        repeatValue_ = input_[inputIndex_ + 1];
        inputIndex_ += 2;
        inputLeft_ -= 2;
    }
    complete = out == length;
    if (complete)
        return 0;
    if (inputLeft_ > 1 || moreInput_)
        return VEXA_ERROR(kErrDataEnded);
    inputLeft_ = 0;   // the input is finished; a lone byte left is dropped
    return 0;
}

// Running out of data isn't an error by itself: delivered then falls short of count and the result
// is 0.
Error PCX2Ras::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // The inner min keeps the subtraction from wrapping below zero.
    const std::uint32_t n = std::min(count, height_ - std::min(delivered_, height_));
    Error chain = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        std::uint8_t* target = out + std::size_t{j} * outBytesPerLine_;
        bool complete = false;
        // Decodes straight into the caller's buffer when the line needs no rearranging and fits;
        // otherwise line_ takes it first.
        const bool direct = planes_ == 1 && bits_ != 2 && codedLineLength_ <= outBytesPerLine_;
        if (VEXA_PASS(chain, decodeLine(direct ? target : line_, complete)))
            break;
        if (!complete)
            break;
        switch (planes_) {
        case 1:
            if (bits_ == 2) {
                // Four pixels a byte, delivered as two a byte.
                for (std::uint32_t i = 0; i < width_; ++i) {
                    const auto v = static_cast<std::uint8_t>((line_[i / 4] >> (6 - 2 * (i % 4))) & 3);
                    std::uint8_t& b = target[i / 2];
                    // An even pixel sets the whole byte and an odd one fills the low half, so an
                    // odd width ends in a zero half. Coded 0xB1 holds 2, 3, 0, 1 and becomes 0x23
                    // 0x01.
                    b = static_cast<std::uint8_t>(i & 1 ? (b & 0xF0) | v : v << 4);
                }
            } else if (!direct) {
                std::memcpy(target, line_, outBytesPerLine_);
            }
            break;
        case 2:
        case 4:
            for (std::uint32_t i = 0; i < width_; ++i) {
                const std::uint8_t v = planeValue(line_, bytesPerPlaneLine_, planes_, i);
                std::uint8_t& b = target[i / 2];
                b = static_cast<std::uint8_t>(i & 1 ? (b & 0xF0) | v : v << 4);
            }
            break;
        case 3:
            interleave(width_, target, line_ + 2 * bytesPerPlaneLine_, line_ + bytesPerPlaneLine_, line_);
            break;
        default:
            return makeError(0, VEXA_UNIT, __LINE__);
        }
        ++delivered;
    }
    delivered_ += delivered;
    return chain;
}

// Coded lines vary in length, so passing over them means decoding them into line_. Reaching the
// height or the end of the data returns 0; the caller learns the distance from delivered_.
Error PCX2Ras::skip(std::uint32_t lines)
{
    Error chain = 0;
    for (std::uint32_t i = 0; i < lines && delivered_ < height_; ++i) {
        bool complete = false;
        if (VEXA_PASS(chain, decodeLine(line_, complete)))
            return chain;
        if (!complete)
            break;
        ++delivered_;
    }
    return 0;
}

Error PCX2Ras::rewind()
{
    std::int32_t at = 0;
    if (Error e = coded_->seek(0, kSeekStart, at))
        return VEXA_SITE(e);
    if (at != 0)
        VEXA_DIAGNOSE();
    delivered_ = 0;
    moreInput_ = true;
    inputLeft_ = inputIndex_ = 0;
    // A run pending at the old place would otherwise spill into the first line.
    repeatCount_ = 0;
    repeatValue_ = 0;
    return 0;
}

// The position handed back is the line really reached, which is short of the target when the data
// end early.
Error PCX2Ras::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    Error chain = 0;
    std::int64_t target = delivered_;
    switch (origin) {
    case kLineFromStart:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        target = offset;
        break;
    case kLineFromCurrent: target = std::max<std::int64_t>(std::int64_t{delivered_} + offset, 0); break;
    case kLineFromEnd:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        // The end is found by decoding up to it. With 100 lines, an offset of -10 skips to 100,
        // rewinds, then skips 90.
        if (VEXA_PASS(chain, skip(kToTheEnd)))
            return chain;
        target = std::max<std::int64_t>(std::int64_t{delivered_} + offset, 0);
        break;
    default: break;
    }
    // Rewinding sets delivered_ to 0, so the test below then skips forward to the target.
    if (target < delivered_ && VEXA_PASS(chain, rewind()))
        return chain;
    if (target > delivered_ && VEXA_PASS(chain, skip(static_cast<std::uint32_t>(target - delivered_))))
        return chain;
    position = delivered_;
    return 0;
}

} // namespace vexa
