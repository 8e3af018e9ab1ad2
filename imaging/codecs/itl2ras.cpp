// imaging/codecs/itl2ras.cpp — an interlaced GIF's rows in display order.

#include "imaging/codecs/codecs.h"

#include <algorithm>

#undef VEXA_UNIT
// Puts the rows of an interlaced image, which the decoder delivers pass by pass, into
// top-to-bottom order. The constructor decodes the whole image at once and writes each of the four
// passes to a memory stream of its own. readLines() then takes each row from the stream that
// passOf() names; as rows within a pass ascend, plain sequential reads suffice. This holds only
// while every stream stands at its first row not before row_, which seekLine() restores using
// passSizes().
#define VEXA_UNIT "itl2ras"

namespace vexa {

namespace {

// The pass of a row: rows 0, 8, 16 … are pass 1; 4, 12 … pass 2; 2, 6, 10 …
// pass 3; the odd rows pass 4.
std::uint32_t passOf(std::uint32_t row)
{
    switch (row % 8) {
    case 0: return 0;
    case 4: return 1;
    case 2:
    case 6: return 2;
    default: return 3;
    }
}

} // namespace

// Counts how many of the first rows rows belong to each pass. For 10 rows: 2 (0, 8), 1 (4), 2 (2,
// 6) and 5 odd ones, together 10. The guards keep the unsigned subtractions from wrapping for very
// low images. It serves both for the size of the passes and for the stream places of a given row.
void Itl2Ras::passSizes(std::uint32_t rows, std::uint32_t sizes[4])
{
    sizes[0] = (rows + 7) / 8;
    sizes[1] = rows > 4 ? (rows - 4 + 7) / 8 : 0;
    sizes[2] = rows > 2 ? (rows - 2 + 3) / 4 : 0;
    sizes[3] = rows / 2;
}

Itl2Ras::Itl2Ras(GifDec* decoder, const std::uint32_t* size, const EncDesc& encoding)
    : decoder_(decoder), width_(size ? size[0] : 0), height_(size ? size[1] : 0)
{
    // The object keeps its own copy of the colour description and deletes it together with the
    // decoder, which it owns from here on.
    colour_ = encoding.colour() ? encoding.colour()->clone() : nullptr;
    if (!colour_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (!decoder_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    bits_ = static_cast<std::uint16_t>(encoding.bitsPerPixel());
    negative_ = encoding.negative();
    extent_ = Rect::make(0, static_cast<std::int32_t>(std::min<std::uint32_t>(width_, 0x7FFFFFFF)), 0,
                         static_cast<std::int32_t>(std::min<std::uint32_t>(height_, 0x7FFFFFFF)));
    outBytesPerLine_ = decoder_->outBytesPerLine();
    if ((bits_ != 1 && bits_ != 4 && bits_ != 8) || outBytesPerLine_ == 0 || outBytesPerLine_ > ImgUtl::kLineLimit) {
        // No rows to order, or rows longer than the transfer buffer.
        pending_ = VEXA_ERROR(kErrBadEncoding);
        return;
    }
    // At least 1, since the test above refused lines longer than the buffer; otherwise the copy
    // loop would make no progress.
    const std::uint32_t perTransfer = ImgUtl::kLineLimit / outBytesPerLine_;
    void* block = nullptr;
    if (Error e = vexamem_Allocate(perTransfer * outBytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    auto* transfer = static_cast<std::uint8_t*>(block);
    std::int32_t at = 0;
    Error chain = 0;
    if (!VEXA_PASS(chain, decoder_->seek(0, kSeekStart, at))) {
        std::uint32_t sizes[4];
        passSizes(height_, sizes);
        for (std::uint32_t k = 0; k < 4 && !pending_; ++k) {
            passes_[k] = new VMSrc();
            if (!passes_[k]) {
                pending_ = VEXA_ERROR(kErrNoMemory);
                break;
            }
            for (std::uint32_t done = 0; done < sizes[k];) {
                const std::uint32_t lines = std::min(perTransfer, sizes[k] - done);
                const auto want = static_cast<std::int32_t>(lines * outBytesPerLine_);
                std::int32_t got = 0;
                Error e = decoder_->read(transfer, want, got);
                // The decoder may end early without an error, so a short count has to be treated
                // as a failure too: a missing row would shift all later ones into wrong places.
                if (e || got < want) {
                    pending_ = makeError(0, VEXA_UNIT, __LINE__, 0, e);   // rows of the image are missing
                    break;
                }
                if (Error w = passes_[k]->write(transfer, want)) {
                    pending_ = VEXA_SITE(w);
                    break;
                }
                done += lines;
            }
        }
    } else {
        pending_ = chain;
    }
    // Reached after success and failure alike, so the transfer buffer is freed on each path.
    block = transfer;
    vexamem_Free(&block, __LINE__, VEXA_UNIT);
}

Itl2Ras::~Itl2Ras()
{
    for (VMSrc* pass : passes_)
        delete pass;
    delete decoder_;
    delete colour_;
}

Error Itl2Ras::getBitsPerPixel(std::uint16_t& depth)
{
    depth = bits_;
    return pending_;
}

Error Itl2Ras::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = outBytesPerLine_;
    return pending_;
}

Error Itl2Ras::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error Itl2Ras::getScale(double& x, double& y)
{
    x = y = 1.0;
    return 0;
}

Error Itl2Ras::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // At the last row this gives 0, and the call succeeds with nothing delivered. The inner
    // minimum keeps the subtraction from going below zero.
    const std::uint32_t n = std::min(count, height_ - std::min(row_, height_));
    for (std::uint32_t j = 0; j < n; ++j, ++row_) {
        std::int32_t got = 0;
        Error chain = 0;
        // Rows 0 to 4 come from passes 1, 4, 3, 4 and 2, each read moving only its own stream on
        // by one line.
        if (VEXA_PASS(chain, passes_[passOf(row_)]->read(out + std::size_t{j} * outBytesPerLine_,
                                                        static_cast<std::int32_t>(outBytesPerLine_), got)))
            return chain;
        if (got < static_cast<std::int32_t>(outBytesPerLine_))
            return VEXA_ERROR(kErrNoMemory);
        ++delivered;
    }
    return 0;
}

Error Itl2Ras::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    std::int64_t target = 0;
    switch (origin) {
    case kLineFromStart: target = offset; break;
    // Computed in 64 bits, so a large offset is refused by the range test instead of wrapping.
    case kLineFromCurrent: target = std::int64_t{row_} + offset; break;
    case kLineFromEnd:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        target = std::int64_t{height_} + offset;
        break;
    default: return VEXA_ERROR(kErrBadArgument);
    }
    // A target equal to the height is allowed: it stands behind the last row, where readLines()
    // delivers nothing.
    if (target < 0 || target > height_)
        return VEXA_ERROR(kErrBadArgument);
    if (target != row_) {
        std::uint32_t before[4];
        // The rows of each pass that lie before the target are also the lines to skip in its
        // stream. For row 10 these are 2, 1, 2 and 5; row 10 belongs to pass 3, whose third line,
        // after rows 2 and 6, is then next.
        passSizes(static_cast<std::uint32_t>(target), before);
        for (std::uint32_t k = 0; k < 4; ++k) {
            std::int32_t at = 0;
            const std::uint64_t bytes = std::uint64_t{before[k]} * outBytesPerLine_;
            if (Error e = passes_[k]->seek(static_cast<std::int32_t>(std::min<std::uint64_t>(bytes, 0x7FFFFFFF)),
                                           kSeekStart, at))
                return VEXA_SITE(e);
        }
        row_ = static_cast<std::uint32_t>(target);
    }
    position = row_;
    return 0;
}

} // namespace vexa
