// imaging/api/bufimsrc.cpp — an image over an uncompressed raster in memory.

#include "imaging/api/bytesrc.h"
#include "imaging/api/imagesrc.h"
#include "imaging/codecs/cd.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>

#undef VEXA_UNIT
// Builds an image over raw pixel memory as a chain: a byte source over the memory feeds a line
// filter, which feeds the image held in inner_. The constructor does all of this and leaves a
// failure in pending_, so the caller checks that before use. Queries and reads then forward to
// inner_.
#define VEXA_UNIT "bufimsrc"

namespace vexa {

namespace {

} // namespace

BufImSrc::BufImSrc(void* data, std::int32_t length, std::uint16_t bitsPerPixel, const ColInfo& colour,
                   const Rect& extent, const double* scales, const RasterRequest* target)
    : extent_(extent)
{
    // A missing scale, or one other than 1.0, is reported; construction goes on and does not use
    // the scales again.
    if (!scales || scales[0] != 1.0 || scales[1] != 1.0)
        VEXA_DIAGNOSE();
    // Frees the caller's memory on failures that come before a byte source owns it. Since data is
    // nulled at that handover, a later call would do nothing.
    auto release = [&] {
        if (data)
            vexamem_Free(&data, __LINE__, VEXA_UNIT);
    };
    CD* none = makeCD(Compression::None);
    ColInfo* clone = colour.clone();
    if (!none || !clone) {
        delete none;
        delete clone;
        release();
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(bitsPerPixel), 0, 0, 0};
    // The description lives for the construction only: the line filter keeps what it needs.
    EncDesc encoding(none, clone, 1, 0, 1, 0, 0, 4, 1, depths);
    if (Error e = encoding.pendingError(); isError(e) || !encoding.isValid()) {
        release();
        pending_ = isError(e) ? VEXA_SITE(e) : VEXA_ERROR(kErrInvalidEncoding);
        return;
    }
    auto* bytes = new BuffSrc(data, length, true);
    if (!bytes) {
        release();
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    data = nullptr;   // the byte source has it, in every outcome
    if (Error e = bytes->pendingError(); isError(e)) {
        delete bytes;
        pending_ = VEXA_SITE(e);
        return;
    }
    // A negative size becomes 0 first, because the cast alone would turn a height of -5 into
    // 4294967291 lines.
    const std::uint32_t size[2] = {static_cast<std::uint32_t>(std::max(extent.width, 0)),
                                   static_cast<std::uint32_t>(std::max(extent.height, 0))};
    auto* lines = new By2Ras(bytes, size, encoding);
    if (!lines) {
        delete bytes;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = lines->pendingError(); isError(e)) {
        delete lines;
        pending_ = VEXA_SITE(e);
        return;
    }
    // Line 0 of the raster is the extent's top line.
    const Map placed(1.0, static_cast<double>(extent.x), 1.0, static_cast<double>(extent.y));
    RasterRequest request{&placed, &colour, bitsPerPixel, 1, 0};
    // A target counts only when it names a colour. Its map, filter and rectangle are replaced even
    // then, so the lines are still placed at the extent.
    if (target && target->colour) {
        request = *target;
        request.map = &placed;
        request.filter = nullptr;
        request.rect.clear();
    }
    inner_ = new Ras2Img(lines, request, extent.x, extent.width, extent.y, extent.height);
    if (!inner_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = inner_->pendingError(); isError(e))
        pending_ = VEXA_SITE(e);
}

BufImSrc::~BufImSrc() { delete inner_; }

Error BufImSrc::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 0;
    return inner_ ? inner_->getBitsPerPixel(depth) : pending_;
}

Error BufImSrc::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

const ColInfo* BufImSrc::getColInfo() { return inner_ ? inner_->getColInfo() : nullptr; }

Error BufImSrc::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t rule,
                         Rect& delivered)
{
    delivered.clear();
    if (pending_)
        return pending_;
    Error chain = 0;
    // The request is cut to the extent: with an extent of 100 by 50 at the origin, 20 by 20 at
    // (90, 40) becomes 10 by 10.
    VEXA_PASS(chain, inner_->readRect(buffer, bufferRect, requested.intersect(extent_), rule, delivered));
    return chain;
}

} // namespace vexa
