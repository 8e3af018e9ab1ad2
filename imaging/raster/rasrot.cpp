// imaging/raster/rasrot.cpp — raster lines turned by quarter turns.
//
// Result pixel (x, j) comes from source pixel (W-1-j, x) at 90 degrees,
// (W-1-x, H-1-j) at 180 and (j, H-1-x) at 270. A read works through a strip
// buffer of whole source lines, at most 65,523 bytes, whatever the image.

#include "imaging/raster/rasfilters.h"

#include <algorithm>
#include <cstring>

namespace vexa {

namespace {

constexpr const char* kUnit = "rasrot";

std::uint32_t pixelAt(const std::uint8_t* line, std::uint16_t depth, std::size_t x)
{
    switch (depth) {
    case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return x & 1 ? line[x >> 1] & 0x0Fu : line[x >> 1] >> 4;
    case 8: return line[x];
    default: return std::uint32_t{line[3 * x]} | std::uint32_t{line[3 * x + 1]} << 8 | std::uint32_t{line[3 * x + 2]} << 16;
    }
}

void setPixel(std::uint8_t* line, std::uint16_t depth, std::size_t x, std::uint32_t v)
{
    switch (depth) {
    case 1: {
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        line[x >> 3] = static_cast<std::uint8_t>(v ? line[x >> 3] | mask : line[x >> 3] & ~mask);
        break;
    }
    case 4:
        line[x >> 1] = x & 1 ? static_cast<std::uint8_t>((line[x >> 1] & 0xF0) | (v & 0x0F))
                             : static_cast<std::uint8_t>((line[x >> 1] & 0x0F) | (v & 0x0F) << 4);
        break;
    case 8: line[x] = static_cast<std::uint8_t>(v); break;
    default:
        line[3 * x] = static_cast<std::uint8_t>(v);
        line[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        line[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
        break;
    }
}

struct Strip {
    void* memory = nullptr;
    ~Strip()
    {
        if (memory)
            vexamem_Free(&memory, __LINE__, kUnit);
    }
    std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(memory); }
};

} // namespace

RasRot::RasRot(RasFilt* upstream, std::uint16_t angle) : RasFiltForward(upstream)
{
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    angle_ = angle;
    if (!upstream_)
        return;
    if (Error e = upstream_->pendingError()) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(sourceBytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getExtent(source_)))
        return;
    if (angle_ == 90 || angle_ == 270) {
        result_ = Rect{source_.x, source_.height, source_.y, source_.width};
        if (VEXA_PASS(pending_, ImgUtl::bytesPerLine(depth_, static_cast<std::uint32_t>(std::max(result_.width, 0)),
                                                     resultBytesPerLine_, 4)))
            return;
    } else {
        result_ = source_;
        resultBytesPerLine_ = sourceBytesPerLine_;
    }
    // Only upstreams whose lines are padded to 4 bytes.
    std::uint32_t expected = 0;
    if (ImgUtl::bytesPerLine(depth_, static_cast<std::uint32_t>(std::max(source_.width, 0)), expected, 4) ||
        expected != sourceBytesPerLine_)
        pending_ = VEXA_ERROR(kErrBadArgument);
}

RasRot::~RasRot() = default;

Error RasRot::getBitsPerPixel(std::uint16_t& depth)
{
    depth = depth_;
    return pending_;
}

Error RasRot::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = resultBytesPerLine_;
    return pending_;
}

Error RasRot::getExtent(Rect& extent)
{
    extent = result_;
    return pending_;
}

Error RasRot::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    position = current_;
    const std::int64_t height = std::max(result_.height, 0);
    std::int64_t target = current_;
    switch (origin) {
    case kLineFromStart: target = offset; break;
    case kLineFromCurrent: target = std::int64_t{current_} + offset; break;
    case kLineFromEnd: target = height - offset; break;
    default: VEXA_DIAGNOSE(); break;
    }
    if (target < 0 || target > height)
        return VEXA_ERROR(kErrBadArgument);
    if (angle_ == 0) {
        std::uint32_t at = 0;
        if (Error e = upstream_->seekLine(offset, origin, at); isError(e))
            return makeError(0, kUnit, __LINE__, 0, e);
        target = at;
    }
    current_ = static_cast<std::uint32_t>(target);
    position = current_;
    return 0;
}

// Reads up to lines source lines; what the upstream does not deliver reads as 0xFF.
Error RasRot::readStrip(std::uint8_t* strip, std::uint32_t lines, std::uint32_t& got)
{
    Error chain = 0;
    got = 0;
    if (VEXA_PASS(chain, upstream_->readLines(strip, lines, got)))
        return chain;
    if (got > lines)
        VEXA_DIAGNOSE();
    got = std::min(got, lines);
    std::memset(strip + std::size_t{got} * sourceBytesPerLine_, 0xFF, std::size_t{lines - got} * sourceBytesPerLine_);
    return chain;
}

Error RasRot::turn(std::uint8_t* out, std::uint32_t first, std::uint32_t n)
{
    if (source_.x != 0 || source_.y != 0)
        VEXA_DIAGNOSE();
    const auto W = static_cast<std::uint32_t>(std::max(source_.width, 0));
    const auto H = static_cast<std::uint32_t>(std::max(source_.height, 0));
    // At 180 only the source lines of these result lines; at 90 and 270 all.
    const std::uint32_t from = angle_ == 180 ? H - first - n : 0;
    const std::uint32_t lines = angle_ == 180 ? n : H;
    std::uint32_t linesPerStrip = 0, stripBytes = 0;
    std::uint16_t strips = 0;
    Strip strip;
    std::uint8_t* buffer = nullptr;
    Error chain = 0;
    if (VEXA_PASS(chain, ImgUtl::imageSize(depth_, W, lines, linesPerStrip, stripBytes, strips, buffer)))
        return chain;
    strip.memory = buffer;
    if (!buffer || linesPerStrip == 0)
        return VEXA_ERROR(kErrLineTooLong);
    std::uint32_t at = 0;
    if (VEXA_PASS(chain, upstream_->seekLine(static_cast<std::int32_t>(from), kLineFromStart, at)))
        return chain;
    // Pad bits: at 270 a 1-bit line's pad is what the fill lines above the
    // image give, set bits; elsewhere nothing.
    std::memset(out, depth_ == 1 && angle_ == 270 ? 0xFF : 0x00, std::size_t{n} * resultBytesPerLine_);
    for (std::uint32_t done = 0; done < lines;) {
        const std::uint32_t take = std::min(linesPerStrip, lines - done);
        std::uint32_t got = 0;
        if (VEXA_PASS(chain, readStrip(buffer, take, got)))
            return chain;
        for (std::uint32_t i = 0; i < take; ++i) {
            const std::uint8_t* src = buffer + std::size_t{i} * sourceBytesPerLine_;
            const std::uint32_t r = from + done + i;   // the source line
            switch (angle_) {
            case 180: {
                std::uint8_t* dst = out + std::size_t{n - 1 - (done + i)} * resultBytesPerLine_;
                for (std::uint32_t x = 0; x < W; ++x)
                    setPixel(dst, depth_, x, pixelAt(src, depth_, W - 1 - x));
                break;
            }
            case 90:
                for (std::uint32_t k = first; k < first + n; ++k)
                    setPixel(out + std::size_t{k - first} * resultBytesPerLine_, depth_, r, pixelAt(src, depth_, W - 1 - k));
                break;
            default:   // 270
                for (std::uint32_t k = first; k < first + n; ++k)
                    setPixel(out + std::size_t{k - first} * resultBytesPerLine_, depth_, H - 1 - r, pixelAt(src, depth_, k));
                break;
            }
        }
        done += take;
    }
    return chain;
}

Error RasRot::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    const auto height = static_cast<std::uint32_t>(std::max(result_.height, 0));
    const std::uint32_t n = std::min(count, height - std::min(current_, height));
    if (n == 0)
        return 0;
    if (angle_ == 0)
        return upstream_->readLines(buffer, n, delivered);
    if (depth_ != 1 && depth_ != 4 && depth_ != 8 && depth_ != 24) {
        VEXA_DIAGNOSE();
        return 0;
    }
    Error chain = 0;
    if (VEXA_PASS(chain, turn(static_cast<std::uint8_t*>(buffer), current_, n)))
        return chain;
    delivered = n;
    current_ += n;
    return chain;
}

} // namespace vexa
