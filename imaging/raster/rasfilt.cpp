// imaging/raster/rasfilt.cpp — forwarding bases and line geometry.

#include "imaging/raster/rasfilt.h"

#include <algorithm>

#undef VEXA_UNIT
// Implements chain links that pass each call to the object before them, the two seek policies, and
// the arithmetic that turns depth and width into line and strip sizes. A forwarding call goes one
// step up the chain and comes back unchanged; with no upstream it yields an error or a neutral
// value. The geometry functions build on one another: packed length, aligned line, lines per
// buffer, strip size, strip count and finally the allocated buffer. Results go through reference
// parameters, and the returned Error tells whether they count.
#define VEXA_UNIT "rasfilt"

namespace vexa {

namespace {

} // namespace

// Being noexcept, a null return makes the new expression skip the constructor and yield null,
// which is what stackFilter tests for.
void* RasterObject::operator new(std::size_t size) noexcept
{
    return vexamem_ObjectMemoryAt(static_cast<std::uint32_t>(size), __LINE__, VEXA_UNIT);
}

void RasterObject::operator delete(void* memory) noexcept { vexamem_Release(memory); }

void diagnose(const char* unit, int line) { makeError(kErrBadValue, unit, line); }

// Only computes: current is read, and the caller must store position itself. A refused seek leaves
// position untouched.
Error RasFilt::seekByRule(std::int32_t offset, std::int32_t origin, std::uint32_t current, std::uint32_t height,
                          std::uint32_t& position)
{
    std::int64_t target = 0;
    switch (origin) {
    case kLineFromStart:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        target = offset;
        break;
    case kLineFromCurrent:
        // Widened to 64 bits, since current plus a signed offset can go below 0 or past 32 bits.
        target = std::int64_t{current} + offset;
        break;
    case kLineFromEnd:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        target = std::int64_t{height} + offset;
        break;
    default:
        return VEXA_ERROR(kErrBadArgument);
    }
    position = static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, height));
    return 0;
}

// Unlike seekByRule, this moves the caller's current line itself, and refuses a target out of
// range instead of clamping it.
Error RasFilt::seekWithin(std::int32_t offset, std::int32_t origin, std::uint32_t& current, std::uint32_t height,
                          std::uint32_t& position)
{
    std::int64_t target = 0;
    switch (origin) {
    // A negative offset needs no check here; the range test after the switch refuses it.
    case kLineFromStart: target = offset; break;
    case kLineFromCurrent: target = std::int64_t{current} + offset; break;
    case kLineFromEnd:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        target = std::int64_t{height} + offset;
        break;
    // Returns before either reference is written, so position keeps whatever the caller put there.
    default: return 0;
    }
    if (target < 0 || target > height)
        return VEXA_ERROR(kErrBadArgument);
    current = static_cast<std::uint32_t>(target);
    position = current;
    return 0;
}

// --- RasFiltForward ---

RasFiltForward::RasFiltForward(RasFilt* upstream) : upstream_(upstream)
{
    // Makes a record only; pending_ stays 0, and the null shows up as an error from the later
    // calls.
    if (!upstream_)
        VEXA_DIAGNOSE();
}

// Deletes nothing after releaseUpstream, which leaves upstream_ null.
RasFiltForward::~RasFiltForward() { delete upstream_; }

Error RasFiltForward::getBitsPerPixel(std::uint16_t& depth)
{
    return upstream_ ? upstream_->getBitsPerPixel(depth) : VEXA_ERROR(kErrBadValue);
}

Error RasFiltForward::getBytesPerLine(std::uint32_t& bytes)
{
    return upstream_ ? upstream_->getBytesPerLine(bytes) : VEXA_ERROR(kErrBadValue);
}

Error RasFiltForward::getExtent(Rect& extent)
{
    return upstream_ ? upstream_->getExtent(extent) : VEXA_ERROR(kErrBadValue);
}

std::uint32_t RasFiltForward::isNegative() { return upstream_ ? upstream_->isNegative() : 0; }

Error RasFiltForward::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    // Cleared first so that the path without an upstream also reports no lines.
    delivered = 0;
    return upstream_ ? upstream_->readLines(buffer, count, delivered) : VEXA_ERROR(kErrBadValue);
}

Error RasFiltForward::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    return upstream_ ? upstream_->seekLine(offset, origin, position) : VEXA_ERROR(kErrBadValue);
}

Error RasFiltForward::getScale(double& x, double& y)
{
    return upstream_ ? upstream_->getScale(x, y) : VEXA_ERROR(kErrBadValue);
}

const ColInfo* RasFiltForward::getColInfo() { return upstream_ ? upstream_->getColInfo() : nullptr; }

// --- ImgSrcFilter ---

ImgSrcFilter::ImgSrcFilter(ImgSrc* upstream) : upstream_(upstream)
{
    // Kept in pending_ because the forwarding methods return this same error whenever there is no
    // upstream.
    if (!upstream_)
        pending_ = VEXA_ERROR(kErrBadArgument);
}

ImgSrcFilter::~ImgSrcFilter() { delete upstream_; }

Error ImgSrcFilter::getBitsPerPixel(std::uint16_t& depth)
{
    return upstream_ ? upstream_->getBitsPerPixel(depth) : pending_;
}

Error ImgSrcFilter::getExtent(Rect& extent) { return upstream_ ? upstream_->getExtent(extent) : pending_; }

Error ImgSrcFilter::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                             Rect& delivered)
{
    delivered.clear();
    return upstream_ ? upstream_->readRect(buffer, bufferRect, requested, mode, delivered) : pending_;
}

const ColInfo* ImgSrcFilter::getColInfo() { return upstream_ ? upstream_->getColInfo() : nullptr; }

// --- line geometry ---

namespace ImgUtl {

namespace {

// The packed length of a line, or -1 for a depth no line has.
std::int64_t packedLength(std::uint16_t depth, std::uint32_t width)
{
    // Widened so that rounding up, or multiplying by 3, cannot wrap for widths near the 32-bit
    // maximum.
    const std::uint64_t w = width;
    switch (depth) {
    case 1: return static_cast<std::int64_t>((w + 7) / 8);
    case 2: return static_cast<std::int64_t>((w + 3) / 4);
    case 4: return static_cast<std::int64_t>((w + 1) / 2);
    case 8: return static_cast<std::int64_t>(w);
    case 16: return static_cast<std::int64_t>(2 * w);
    case 24: return static_cast<std::int64_t>(3 * w);
    default: return -1;
    }
}

Error limited(std::uint64_t length, std::uint32_t& bytes)
{
    // The length is stored even when it is refused, capped at the 32-bit maximum. 65,523 passes
    // and 65,524 fails.
    bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, 0xFFFFFFFFu));
    return length >= kLineLimit ? VEXA_ERROR(kErrLineTooLong) : 0;
}

} // namespace

Error bytesPerLine(std::uint16_t depth, std::uint32_t width, std::uint32_t& bytes, std::uint16_t alignment)
{
    const std::int64_t packed = packedLength(depth, width);
    if (packed < 0 || alignment == 0) {
        bytes = 0;
        return VEXA_ERROR(kErrBadArgument);
    }
    const std::uint64_t a = alignment;
    // Rounds up to a multiple of any non-zero alignment, not just powers of two: 5 pixels of 24
    // bits pack into 15 bytes, and 4 * ((15 + 3) / 4) gives 16.
    return limited(a * ((static_cast<std::uint64_t>(packed) + a - 1) / a), bytes);
}

Error packedBytesPerLine(std::uint16_t depth, std::uint32_t width, std::uint32_t& bytes)
{
    // Depth 2 is turned away here although packedLength can measure it.
    const std::int64_t packed = depth == 2 ? -1 : packedLength(depth, width);
    if (packed < 0) {
        bytes = 0;
        return VEXA_ERROR(kErrBadArgument);
    }
    return limited(static_cast<std::uint64_t>(packed), bytes);
}

Error linesPerBuffer(std::uint16_t depth, std::uint32_t width, std::uint32_t bufferSize, std::uint32_t& lines,
                     std::uint16_t alignment)
{
    lines = 0;
    // Width 0 leaves before the division below, whose divisor would be 0.
    if (width == 0)
        return 0;
    std::uint32_t perLine = 0;
    if (Error e = bytesPerLine(depth, width, perLine, alignment))
        return VEXA_SITE(e);
    lines = bufferSize / perLine;
    return 0;
}

Error stripBytes(std::uint16_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t& bytes)
{
    bytes = 0;
    if (width == 0 || height == 0)
        return 0;
    std::uint32_t perLine = 0;
    if (Error e = bytesPerLine(depth, width, perLine, 4))
        return VEXA_SITE(e);
    const std::uint64_t whole = std::uint64_t{height} * perLine;
    // Dividing before multiplying drops the partial line. At 24 bits and width 1000 a line is 3000
    // bytes, so 100 lines exceed the limit and 65,523 / 3000 = 21 lines give 63,000 bytes. An
    // accepted aligned line is at most 65,520 bytes, so at least one fits.
    bytes = static_cast<std::uint32_t>(whole <= kStripLimit ? whole : kStripLimit / perLine * perLine);
    return 0;
}

Error stripLayout(std::uint16_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t strip,
                  std::uint32_t& linesPerStrip, std::uint16_t& stripCount)
{
    linesPerStrip = 0;
    stripCount = 0;
    if (width == 0 || height == 0)
        return 0;
    std::uint32_t lines = 0;
    if (Error e = linesPerBuffer(depth, width, strip, lines, 4))
        return VEXA_SITE(e);
    if (lines == 0)
        return VEXA_ERROR(kErrBadArgument);   // a strip smaller than one line
    // The remainder gets a shorter last strip: 100 lines at 21 a strip make 4 full strips and one
    // of 16 lines.
    const std::uint32_t count = height / lines + (height % lines ? 1 : 0);
    // The count must fit 16 bits. With 40,000-byte lines a strip from stripBytes holds one line,
    // so an image of 70,000 lines is refused.
    if (count > 0xFFFF)
        return VEXA_ERROR(kErrLineTooLong);
    linesPerStrip = lines;
    stripCount = static_cast<std::uint16_t>(count);
    return 0;
}

Error imageSize(std::uint16_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t& linesPerStrip,
                std::uint32_t& strip, std::uint16_t& stripCount, std::uint8_t*& buffer)
{
    linesPerStrip = 0;
    strip = 0;
    stripCount = 0;
    buffer = nullptr;
    if (width == 0 || height == 0)
        return 0;
    std::uint32_t bytes = 0;
    if (Error e = stripBytes(depth, width, height, bytes))
        return VEXA_SITE(e);
    std::uint32_t lines = 0;
    std::uint16_t count = 0;
    // The strip size comes from stripBytes and holds at least one line, so the too-small-strip
    // refusal cannot occur on this path.
    if (Error e = stripLayout(depth, width, height, bytes, lines, count))
        return VEXA_SITE(e);
    void* block = nullptr;
    if (Error e = vexamem_Allocate(bytes + 1, &block, __LINE__, VEXA_UNIT))
        return VEXA_SITE(e);
    // Outputs are filled only once the allocation has succeeded; an earlier failure leaves the
    // zeros and null buffer set at the top.
    linesPerStrip = lines;
    strip = bytes;
    stripCount = count;
    buffer = static_cast<std::uint8_t*>(block);
    return 0;
}

} // namespace ImgUtl

} // namespace vexa
