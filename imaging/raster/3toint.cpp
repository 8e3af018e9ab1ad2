// imaging/raster/3toint.cpp — three planes into interleaved pixels.

#include "imaging/raster/rasfilters.h"

#include <algorithm>

namespace vexa {

namespace {

constexpr const char* kUnit = "3toint";

void interleave(std::uint32_t n, std::uint8_t* destination, const std::uint8_t* third, const std::uint8_t* second,
                const std::uint8_t* first)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        destination[3 * i] = first[i];
        destination[3 * i + 1] = second[i];
        destination[3 * i + 2] = third[i];
    }
}

} // namespace

ThreeToInt::ThreeToInt(RasFilt* upstream) : RasFiltForward(upstream)
{
    if (!upstream_)
        return;
    Rect extent;
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getExtent(extent)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(planeBytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)))
        return;
    width_ = static_cast<std::uint32_t>(std::max(extent.width, 0));
    height_ = static_cast<std::uint32_t>(std::max(extent.height, 0));
    if (planeBytesPerLine_ < width_) {
        pending_ = VEXA_ERROR(kErrBadValue);   // plane lines shorter than their pixels
        return;
    }
    if (VEXA_PASS(pending_, ImgUtl::bytesPerLine(24, width_, bytesPerLine_, 4)))
        return;
    void* block = nullptr;
    if (Error e = vexamem_Allocate(3 * planeBytesPerLine_ + 1, &block, __LINE__, kUnit)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    planes_ = static_cast<std::uint8_t*>(block);
}

ThreeToInt::~ThreeToInt()
{
    if (planes_) {
        void* block = planes_;
        vexamem_Free(&block, __LINE__, kUnit);
    }
}

Error ThreeToInt::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 24;
    return pending_;
}

Error ThreeToInt::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = bytesPerLine_;
    return pending_;
}

Error ThreeToInt::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    if (Error e = seekByRule(offset, origin, current_, height_, position))
        return e;
    current_ = position;
    return 0;
}

Error ThreeToInt::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    while (delivered < count && current_ < height_) {
        // Line j of plane k is the upstream's line k × height + j.
        for (std::uint32_t k = 0; k < 3; ++k) {
            std::uint32_t at = 0;
            std::uint32_t got = 0;
            const std::uint64_t line = std::uint64_t{k} * height_ + current_;
            if (line > 0x7FFFFFFF)
                return VEXA_ERROR(kErrLineTooLong);
            if (VEXA_PASS(chain, upstream_->seekLine(static_cast<std::int32_t>(line), kLineFromStart, at)) ||
                VEXA_PASS(chain, upstream_->readLines(planes_ + k * planeBytesPerLine_, 1, got)))
                return chain;
            if (got == 0)
                return chain;
        }
        interleave(width_, out + std::size_t{delivered} * bytesPerLine_, planes_ + 2 * planeBytesPerLine_,
                   planes_ + planeBytesPerLine_, planes_);
        ++delivered;
        ++current_;
    }
    return chain;
}

} // namespace vexa
