// imaging/raster/lrevfilt.cpp — mirrored lines.

#include "imaging/raster/rasfilters.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vexa {

namespace {

constexpr const char* kUnit = "lrevfilt";

constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b)
            r |= ((v >> b) & 1u) << (7 - b);
        t[v] = static_cast<std::uint8_t>(r);
    }
    return t;
}();

void mirror1(std::uint32_t width, std::uint8_t* line)
{
    const std::uint32_t bytes = (width + 7) / 8;
    std::reverse(line, line + bytes);
    for (std::uint32_t i = 0; i < bytes; ++i)
        line[i] = kReversed[line[i]];
    // The line ended inside its last byte: now it starts there; shift it to bit 0.
    const std::uint32_t shift = bytes * 8 - width;
    if (shift == 0)
        return;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        const std::uint8_t next = i + 1 < bytes ? line[i + 1] : 0;
        line[i] = static_cast<std::uint8_t>((line[i] << shift) | (next >> (8 - shift)));
    }
}

void mirror8(std::uint32_t width, std::uint8_t* line) { std::reverse(line, line + width); }

void mirror24(std::uint32_t width, std::uint8_t* line)
{
    for (std::uint32_t i = 0, j = width ? width - 1 : 0; i < j; ++i, --j) {
        std::swap(line[3 * i], line[3 * j]);
        std::swap(line[3 * i + 1], line[3 * j + 1]);
        std::swap(line[3 * i + 2], line[3 * j + 2]);
    }
}

} // namespace

LRevFilt::LRevFilt(RasFilt* upstream) : RasFiltForward(upstream)
{
    if (!upstream_)
        return;
    Rect extent;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(bytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getExtent(extent)))
        return;
    width_ = static_cast<std::uint32_t>(std::max(extent.width, 0));
    std::uint32_t packed = 0;
    ImgUtl::packedBytesPerLine(depth_ == 1 || depth_ == 8 || depth_ == 24 ? depth_ : 8, width_, packed);
    if (bytesPerLine_ < packed)
        pending_ = VEXA_ERROR(kErrBadValue);   // lines shorter than their pixels
}

Error LRevFilt::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    for (; delivered < count; ++delivered) {
        std::uint8_t* line = out + std::size_t{delivered} * bytesPerLine_;
        std::uint32_t got = 0;
        if (VEXA_PASS(chain, upstream_->readLines(line, 1, got)))
            return chain;
        if (got == 0)
            break;
        switch (depth_) {
        case 1: mirror1(width_, line); break;
        case 8: mirror8(width_, line); break;
        case 24: mirror24(width_, line); break;
        default: VEXA_DIAGNOSE(); break;
        }
    }
    return 0;
}

} // namespace vexa
