// imaging/raster/imgrot.cpp — an image source turned by quarter turns: its
// rectangles become lines, are kept for the turn's re-reads, turned, and
// read back as rectangles.

#include "imaging/raster/rasfilters.h"
#include "imaging/raster/rasimscl.h"

#undef VEXA_UNIT
#define VEXA_UNIT "imgrot"

namespace vexa {

namespace {

} // namespace

ImgRot::ImgRot(ImgSrc* upstream, std::uint16_t angle)
{
    if (!upstream) {
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    Rect extent;
    if (VEXA_PASS(pending_, upstream->getExtent(extent))) {
        delete upstream;
        return;
    }
    // Each stage owns the one before it from its construction on, so only a
    // stage that could not be allocated leaves its upstream to us.
    auto* lines = new Img2Ras(upstream);
    if (!lines) {
        delete upstream;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    RasFilt* last = lines;
    auto chain = [&](RasFilt* next) {
        if (!next) {
            delete last;
            pending_ = VEXA_ERROR(kErrNoMemory);
            return false;
        }
        last = next;
        if (isError(next->pendingError())) {
            pending_ = VEXA_SITE(next->pendingError());
            delete last;
            return false;
        }
        return true;
    };
    if (isError(lines->pendingError())) {
        pending_ = VEXA_SITE(lines->pendingError());
        delete lines;
        return;
    }
    if (!chain(new RasRep(last)) || !chain(new RasRot(last, angle)))
        return;
    auto* scaled = new RasImScl(last, Map(1.0, extent.x, 1.0, extent.y), 0);
    if (!scaled) {
        delete last;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (isError(scaled->pendingError())) {
        pending_ = VEXA_SITE(scaled->pendingError());
        delete scaled;
        return;
    }
    output_ = scaled;
}

ImgRot::~ImgRot() { delete output_; }

// A failed object has no pipe: its operations answer with its error rather
// than reach into nothing.
Error ImgRot::getBitsPerPixel(std::uint16_t& depth)
{
    return output_ ? output_->getBitsPerPixel(depth) : pending_;
}

Error ImgRot::getExtent(Rect& extent)
{
    if (!output_) {
        extent.clear();
        return pending_;
    }
    return output_->getExtent(extent);
}

Error ImgRot::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                       Rect& delivered)
{
    if (!output_) {
        delivered.clear();
        return pending_;
    }
    return output_->readRect(buffer, bufferRect, requested, mode, delivered);
}

const ColInfo* ImgRot::getColInfo() { return output_ ? output_->getColInfo() : nullptr; }

} // namespace vexa
