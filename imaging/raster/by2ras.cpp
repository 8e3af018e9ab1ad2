// imaging/raster/by2ras.cpp — uncompressed rows from a byte source as lines.

#include "imaging/codecs/cd.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
// Serves uncompressed rows held in a byte source as raster lines. The constructor turns the
// encoding into one fixed line length in bytes, and reads and seeks are then multiples of that
// length on the source, whose own position serves as the current line. A failure during
// construction is kept in pending_, which the size queries, reads and seeks return, so a caller
// learns of it there.
#define VEXA_UNIT "by2ras"

namespace vexa {

namespace {

// Rounds up to a multiple of the alignment, taking 0 as 1: 15 bytes at alignment 4 give 16. A
// result beyond 32 bits saturates, so it still fails the constructor's length check instead of
// wrapping to a small length.
std::uint32_t aligned(std::uint64_t bytes, std::uint32_t alignment)
{
    const std::uint64_t a = alignment ? alignment : 1;
    const std::uint64_t r = (bytes + a - 1) / a * a;
    return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(r);
}

} // namespace

// Takes ownership of source, even when construction ends with pending_ set, but clones the
// encoding's colour object. A null size gives a raster of 0 by 0.
By2Ras::By2Ras(ByteSrc* source, const std::uint32_t* size, const EncDesc& encoding)
    : source_(source), width_(size ? size[0] : 0), height_(size ? size[1] : 0)
{
    extent_ = Rect::make(0, static_cast<std::int32_t>(std::min<std::uint32_t>(width_, 0x7FFFFFFF)), 0,
                         static_cast<std::int32_t>(std::min<std::uint32_t>(height_, 0x7FFFFFFF)));
    if (!source_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    colour_ = encoding.colour() ? encoding.colour()->clone() : nullptr;
    if (!colour_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    depth_ = static_cast<std::uint16_t>(encoding.bitsPerPixel());
    const std::uint8_t count = encoding.componentCount();
    const std::uint32_t a = encoding.lineAlignment();
    for (std::uint32_t n = 1; n <= count && n <= 4; ++n) {
        std::uint8_t bits = 0;
        pending_ = encoding.getComponentBits(n, bits);
        if (pending_)
            VEXA_DIAGNOSE();
    }
    negative_ = encoding.negative();
    // Widened so that the sums below cannot wrap: in 32 bits, 3 * w would overflow above
    // 1,431,655,765 pixels.
    const std::uint64_t w = width_;
    switch (depth_) {
    case 1: bytesPerLine_ = aligned((w + 7) / 8, a); break;
    case 4: bytesPerLine_ = aligned((w + 1) / 2, a); break;
    case 8:
        if (count == 1)
            bytesPerLine_ = aligned(w, a);
        else
            pending_ = VEXA_ERROR(kErrBadEncoding);
        break;
    case 24:
        if (count == 1 && encoding.subsampled()) {
            depth_ = 16;   // two pixels share four bytes
            // An odd last pixel still takes a whole pair, so 5 pixels need 12 bytes. The
            // encoding's line alignment is not applied here.
            bytesPerLine_ = static_cast<std::uint32_t>(std::min<std::uint64_t>((w + 1) / 2 * 4, 0xFFFFFFFFu));
        } else if (count == 1) {
            bytesPerLine_ = aligned(3 * w, a);
        } else if (count == 3 && !encoding.subsampled()) {
            bytesPerLine_ = aligned(w, a);   // one plane's line
        } else {
            pending_ = VEXA_ERROR(kErrBadEncoding);
        }
        break;
    default:
        // No line layout for such a depth: reads would have no line length.
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadEncoding);
        break;
    }
    // Reads and seeks hand byte counts to the source as signed 32-bit values, so a single line has
    // to fit one.
    if (!pending_ && bytesPerLine_ > 0x7FFFFFFF)
        pending_ = VEXA_ERROR(kErrLineTooLong);
}

By2Ras::~By2Ras()
{
    delete source_;
    delete colour_;
}

Error By2Ras::getBitsPerPixel(std::uint16_t& depth)
{
    depth = depth_;
    return pending_;
}

Error By2Ras::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = bytesPerLine_;
    return pending_;
}

Error By2Ras::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error By2Ras::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (bytesPerLine_ == 0 || count == 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Reads are bounded by what a 32-bit count can name.
    const std::uint32_t perRead = std::max<std::uint32_t>(1, 0x7FFFFFFF / bytesPerLine_);
    std::uint64_t bytes = 0;
    Error chain = 0;
    while (delivered < count) {
        const std::uint32_t lines = std::min(count - delivered, perRead);
        const auto want = static_cast<std::int32_t>(lines * bytesPerLine_);
        std::int32_t got = 0;
        if (VEXA_PASS(chain, source_->read(out + bytes, want, got)))
            return chain;
        bytes += static_cast<std::uint32_t>(got);
        // Recomputed from the byte total, so a trailing partial line stays in the buffer but is
        // not counted: with 16-byte lines, 100 bytes are 6 lines.
        delivered = static_cast<std::uint32_t>(bytes / bytesPerLine_);
        // A short read ends the loop without an error. Going on would start the next read in the
        // middle of a line.
        if (got < want)
            break;
    }
    return 0;
}

// The offset counts lines, while origin goes to the source unchanged. The product is formed in 64
// bits and refused if it does not fit the source's signed 32-bit offset.
Error By2Ras::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    if (bytesPerLine_ == 0)
        return VEXA_ERROR(kErrBadValue);
    const std::int64_t bytes = std::int64_t{offset} * bytesPerLine_;
    if (bytes > 0x7FFFFFFF || bytes < -0x7FFFFFFF)
        return VEXA_ERROR(kErrBadArgument);
    std::int32_t at = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, source_->seek(static_cast<std::int32_t>(bytes), origin, at)))
        return chain;
    position = static_cast<std::uint32_t>(std::max(at, 0)) / bytesPerLine_;
    return 0;
}

Error By2Ras::getScale(double& x, double& y)
{
    x = y = 1.0;
    return 0;
}

} // namespace vexa
