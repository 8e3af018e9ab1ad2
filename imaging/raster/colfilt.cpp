// imaging/raster/colfilt.cpp — the RGB and luminance/chrominance line filters.

#include "imaging/raster/colfilt.h"

#include "imaging/codecs/jpeg2ras.h"
#include "imaging/raster/colkern.h"

#include <algorithm>

#undef VEXA_UNIT
// Wraps an upstream line filter so that its pixels come out in another colour space. InPlaceColour
// has the upstream fill the caller's buffer and runs a kernel over it there; BufferedColour reads
// into its own line buffer and converts from that into the caller's. The concrete filters supply
// the kernel, the colour space announced and, when buffered, the depths and line length.
// Constructors leave their failure in pending_, which the reads return before touching the
// upstream.
#define VEXA_UNIT "colfilt"

namespace vexa {

namespace {

// Called from the derived constructors' initialiser lists, before the base class has refused a
// null upstream, hence the test. The value of all ones matches no colour space the callers compare
// with.
std::uint32_t spaceOf(RasFilt* upstream)
{
    const ColInfo* in = upstream ? upstream->getColInfo() : nullptr;
    return in ? in->colourSpace() : 0xFFFFFFFFu;
}

// The other of two colour spaces the upstream must be one of; a diagnostic
// for any other, which is then taken as the first.
std::uint32_t otherOf(RasFilt* upstream, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t space = spaceOf(upstream);
    if (space != a && space != b)
        VEXA_DIAGNOSE();
    // An unknown space counts as a, so the result is b. For YMN2YNM, an upstream in YCbCr yields
    // YCrCb.
    return space == b ? a : b;
}

// Four bytes per pair, with an odd last pixel taking a full group: width 5 gives 12.
std::uint32_t pairedBytes(std::uint32_t width) { return 4 * ((width + 1) / 2); }
// One byte per pixel, padded to a multiple of four: width 5 gives 8.
std::uint32_t greyBytes(std::uint32_t width) { return 4 * ((width + 3) / 4); }

} // namespace

// --- in place ---

InPlaceColour::InPlaceColour(RasFilt* upstream, LineKernel kernel, std::uint32_t outputSpace)
    : RasFiltForward(upstream), kernel_(kernel), colour_(outputSpace)
{
    pending_ = colour_.pendingError();
    if (pending_)
        return;
    if (!upstream_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    // Only codes that isError accepts stop the construction; the upstream's geometry is not asked
    // for after such a failure.
    if (Error e = upstream_->pendingError(); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)) || VEXA_PASS(pending_, upstream_->getExtent(extent_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(bytesPerLine_)))
        return;
    // The kernels read whole 3-byte pixels for the extent's width.
    if (depth != 24 || bytesPerLine_ / 3 < static_cast<std::uint32_t>(std::max(extent_.width, 0)))
        pending_ = VEXA_ERROR(kErrBadValue);
}

Error InPlaceColour::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = bytesPerLine_;
    return pending_;
}

Error InPlaceColour::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error InPlaceColour::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->readLines(buffer, count, delivered)))
        return chain;
    // The count reported by the upstream bounds the loop below, so it may not exceed the lines the
    // caller made room for.
    delivered = std::min(delivered, count);
    auto* lines = static_cast<std::uint8_t*>(buffer);
    const auto width = static_cast<std::size_t>(std::max(extent_.width, 0));
    // A null kernel_ means passLinesOn was called and the lines stay as read. Otherwise only the
    // extent's width is converted; padding keeps the upstream's bytes.
    for (std::uint32_t j = 0; kernel_ && j < delivered; ++j) {
        std::uint8_t* line = lines + std::size_t{j} * bytesPerLine_;
        // Source and destination are the same line, so only kernels marked "in place" in colkern.h
        // may be passed to this class.
        kernel_(width, line, line);
    }
    return chain;
}

RGB2YBR::RGB2YBR(RasFilt* upstream) : InPlaceColour(upstream, kernel::RgbToYCbCrKernel, kColourYCbCr) {}
RGB2YRB::RGB2YRB(RasFilt* upstream) : InPlaceColour(upstream, kernel::RgbToYCrCbKernel, kColourYCrCb) {}
YRB2RGB::YRB2RGB(RasFilt* upstream) : InPlaceColour(upstream, kernel::YCrCbToRgbKernel, kColourRgb)
{
    // Applies only when the decoder is the direct upstream. pending_ is tested before deliverRgb,
    // so a filter that failed does not switch the decoder over. Once the switch succeeds the
    // kernel must go, or RGB would be converted as if it were YCrCb.
    if (auto* jpeg = dynamic_cast<Jpeg2Ras*>(upstream); jpeg && !pending_ && jpeg->decoder() && jpeg->decoder()->deliverRgb())
        passLinesOn();
}
YMN2YNM::YMN2YNM(RasFilt* upstream)
    : InPlaceColour(upstream, kernel::SwapChromaKernel, otherOf(upstream, kColourYCbCr, kColourYCrCb))
{
}
SwapRB::SwapRB(RasFilt* upstream)
    : InPlaceColour(upstream, kernel::SwapRBKernel, otherOf(upstream, kColourBgr, kColourRgb))
{
}

// --- buffered ---

BufferedColour::BufferedColour(RasFilt* upstream, std::uint16_t inputDepth, std::uint16_t outputDepth,
                               std::uint32_t outputSpace, std::uint32_t (*outputBytesPerLine)(std::uint32_t width))
    : RasFiltForward(upstream), outputDepth_(outputDepth), colour_(outputSpace)
{
    pending_ = colour_.pendingError();
    if (pending_)
        return;
    if (!upstream_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (Error e = upstream_->pendingError(); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBytesPerLine(inBytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getExtent(extent_)) || VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)))
        return;
    const auto width = static_cast<std::uint32_t>(std::max(extent_.width, 0));
    std::uint32_t packed = 0;
    ImgUtl::packedBytesPerLine(inputDepth, width, packed);
    // Paired input comes in whole four-byte groups: width 5 needs 12 bytes, not the 10 that two
    // bytes a pixel would give.
    if (inputDepth == 16)
        packed = pairedBytes(width);
    // The test for zero also protects the division that sizes the buffer.
    if (depth != inputDepth || inBytesPerLine_ < packed || inBytesPerLine_ == 0) {
        // Read as a depth it is not, a line would run past its end.
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    outBytesPerLine_ = outputBytesPerLine(width);
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    // An empty raster still gets room for one line. Lines of 300 bytes under a limit of 65,524
    // give at most 218, or fewer if the image is lower. Zero is left only when a single line
    // exceeds the limit.
    linesPerBuffer_ = std::min(std::max(height, 1u), ImgUtl::kLineLimit / inBytesPerLine_);
    if (linesPerBuffer_ == 0) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    void* block = nullptr;
    if (Error e = vexamem_Allocate(linesPerBuffer_ * inBytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (!block) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    lines_ = static_cast<std::uint8_t*>(block);
}

BufferedColour::~BufferedColour()
{
    if (lines_) {
        void* block = lines_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

Error BufferedColour::getBitsPerPixel(std::uint16_t& depth)
{
    depth = outputDepth_;
    return pending_;
}

Error BufferedColour::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = outBytesPerLine_;
    return pending_;
}

Error BufferedColour::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error BufferedColour::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (count && !buffer)
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto width = static_cast<std::size_t>(std::max(extent_.width, 0));
    while (delivered < count) {
        const std::uint32_t ask = std::min(linesPerBuffer_, count - delivered);
        std::uint32_t got = 0;
        Error chain = 0;
        // On failure, delivered still counts the lines converted in earlier rounds.
        if (VEXA_PASS(chain, upstream_->readLines(lines_, ask, got)))
            return chain;
        got = std::min(got, ask);
        for (std::uint32_t j = 0; j < got; ++j)
            convert(width, out + (std::size_t{delivered} + j) * outBytesPerLine_, lines_ + std::size_t{j} * inBytesPerLine_);
        delivered += got;
        // A short read is taken as the end of the raster; asking again could loop forever on an
        // upstream that delivers nothing.
        if (got < ask)
            break;
    }
    return 0;
}

RGB2Gray::RGB2Gray(RasFilt* upstream) : BufferedColour(upstream, 24, 8, kColourGrey256, greyBytes) {}
void RGB2Gray::convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const
{
    kernel::RgbToGrayKernel(count, destination, source);
}

RGB2YYBR::RGB2YYBR(RasFilt* upstream) : BufferedColour(upstream, 24, 16, kColourYCbCr, pairedBytes) {}
void RGB2YYBR::convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const
{
    kernel::RgbToYYCbCrKernel(count, destination, source);
}

RGB2YYRB::RGB2YYRB(RasFilt* upstream) : BufferedColour(upstream, 24, 16, kColourYCrCb, pairedBytes) {}
void RGB2YYRB::convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const
{
    kernel::RgbToYYCrCbKernel(count, destination, source);
}

namespace {

// Colour space announced by YXX2YYXX: the upstream's own, or its counterpart when exchange is
// nonzero. An unknown space draws a diagnostic and gives YCrCb either way.
std::uint32_t exchanged(RasFilt* upstream, std::uint32_t exchange)
{
    const std::uint32_t space = spaceOf(upstream);
    if (space != kColourYCrCb && space != kColourYCbCr)
        VEXA_DIAGNOSE();
    if (!exchange)
        return space == kColourYCbCr ? kColourYCbCr : kColourYCrCb;
    return space == kColourYCrCb ? kColourYCbCr : kColourYCrCb;
}

} // namespace

// The same argument picks the announced space and the kernel's sample order, which keeps the two
// in step. It is reduced to 0 or 1 because exchange_ has 16 bits: 0x10000 would otherwise be cut
// to 0.
YXX2YYXX::YXX2YYXX(RasFilt* upstream, std::uint32_t exchange)
    : BufferedColour(upstream, 24, 16, exchanged(upstream, exchange), pairedBytes), exchange_(exchange ? 1 : 0)
{
}

void YXX2YYXX::convert(std::size_t count, std::uint8_t* destination, const std::uint8_t* source) const
{
    kernel::SubsampleChromaKernel(exchange_, count, destination, source);
}

} // namespace vexa
