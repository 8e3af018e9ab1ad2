// imaging/raster/rasgr2bi.cpp — the grey-to-bilevel line filter.

#include "imaging/raster/gray2bi.h"

#include <algorithm>

#undef VEXA_UNIT
#define VEXA_UNIT "rasgr2bi"

namespace vexa {

namespace {

} // namespace

RasGr2Bi::RasGr2Bi(RasFilt* upstream, std::uint32_t ditherType) : RasFiltForward(upstream), type_(ditherType)
{
    pending_ = colour_.pendingError();
    if (!upstream_ || pending_)
        return;
    const ColInfo* in = upstream_->getColInfo();
    if (!in || (in->colourSpace() != kColourGrey16 && in->colourSpace() != kColourGrey256))
        VEXA_DIAGNOSE();
    if (Error e = upstream_->getBitsPerPixel(depth_); VEXA_PASS(pending_, e))
        return;
    if (depth_ != 4 && depth_ != 8) {
        // Any other depth would be read as a depth it is not.
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    matrix_ = ditherMatrix(type_, depth_);
    if (!matrix_) {
        VEXA_DIAGNOSE();
        pending_ = makeError(kErrBadArgument, VEXA_UNIT, __LINE__, 2);
        return;
    }
    Rect extent;
    if (Error e = upstream_->getExtent(extent); VEXA_PASS(pending_, e))
        return;
    width_ = static_cast<std::uint32_t>(std::max(extent.width, 0));
    height_ = static_cast<std::uint32_t>(std::max(extent.height, 0));
    if (Error e = ImgUtl::bytesPerLine(1, width_, outBytesPerLine_, 4); VEXA_PASS(pending_, e))
        return;
    if (Error e = upstream_->getBytesPerLine(inBytesPerLine_); VEXA_PASS(pending_, e))
        return;
    std::uint32_t packed = 0;
    ImgUtl::packedBytesPerLine(depth_, width_, packed);
    if (inBytesPerLine_ < packed || inBytesPerLine_ == 0) {
        // Lines shorter than their pixels would be read past their end.
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    linesPerBuffer_ = std::min(height_, ImgUtl::kLineLimit / inBytesPerLine_);
    if (linesPerBuffer_ == 0) {
        VEXA_DIAGNOSE();
        return;
    }
    void* block = nullptr;
    if (Error e = vexamem_Allocate(linesPerBuffer_ * inBytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    lineBuffer_ = static_cast<std::uint8_t*>(block);
}

RasGr2Bi::~RasGr2Bi()
{
    if (lineBuffer_) {
        void* block = lineBuffer_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

Error RasGr2Bi::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 1;
    return pending_;
}

Error RasGr2Bi::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = outBytesPerLine_;
    return pending_;
}

Error RasGr2Bi::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (!lineBuffer_ || !buffer)
        return count ? VEXA_ERROR(kErrBadValue) : 0;
    std::uint32_t line = 0;
    if (Error e = seekLine(0, kLineFromCurrent, line))
        return VEXA_SITE(e);
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (delivered < count) {
        std::uint32_t got = 0;
        Error chain = 0;
        if (VEXA_PASS(chain, upstream_->readLines(lineBuffer_, std::min(linesPerBuffer_, count - delivered), got)))
            return chain;
        if (got == 0)
            break;
        DitherBlock block;
        block.pixels = width_;
        block.matrix = matrix_;
        block.destinationStride = outBytesPerLine_;
        block.sourceStride = inBytesPerLine_;
        block.lines = got;
        block.firstLine = line;
        block.destination = out + std::size_t{delivered} * outBytesPerLine_;
        block.source = lineBuffer_;
        ditherBlock(depth_, block);
        delivered += got;
        line += got;
    }
    return 0;
}

} // namespace vexa
