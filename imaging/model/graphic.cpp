// imaging/model/graphic.cpp — the solid-colour rectangle and the painting of
// plain rectangles.

#include "imaging/model/graphic.h"

#include "imaging/api/imagesrc.h"
#include "imaging/foundation/str.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/raster/ras2img.h"

#include <cstring>

#undef VEXA_UNIT
// Keeps a solid-colour rectangle as a single metaobject and paints it into a pixel buffer on
// request. Size, resolution and colour are read from meta_, which the Graphic owns; crop and
// rotate do not change it but put a new one in its place through rebuild. createImgSrc hands the
// untransformed size to paintRectangle, which applies the request's map and fills a block for a
// buffered image source. Copies and pipes get metaobjects of their own, so later changes to the
// graphic do not reach them.
#define VEXA_UNIT "graphic"

namespace vexa {

namespace {

} // namespace

Error paintRectangle(const RasterRequest& request, std::int32_t width, std::int32_t height,
                     const std::uint8_t colour[3], ImgSrc*& source)
{
    source = nullptr;
    if (!request.map || !request.colour)
        return VEXA_ERROR(kErrBadArgument);
    Rect rect = request.map->mapRect(Rect::make(0, width, 0, height));
    // A thin rectangle can shrink to nothing under the map; it is still drawn as one pixel.
    if (rect.isEmpty())
        rect = Rect::make(0, 1, 0, 1);
    std::uint32_t bytesPerLine = 0;
    if (Error e = ImgUtl::bytesPerLine(request.bitsPerPixel, static_cast<std::uint32_t>(rect.width), bytesPerLine, 4))
        return VEXA_SITE(e);
    // Sized in 64 bits: a rectangle scaled by the map can pass what 32 bits
    // count; rows are counted in 32 bits.
    const std::uint64_t bytes = std::uint64_t{bytesPerLine} * static_cast<std::uint32_t>(rect.height);
    // The upper bound is the largest signed 32-bit value, because the size is passed to BufImSrc
    // as an int32.
    if (bytes == 0 || bytes > 0x7FFFFFFFu)
        return VEXA_ERROR(kErrNoMemory);
    void* block = nullptr;
    if (vexamem_Allocate(static_cast<std::uint32_t>(bytes), &block, __LINE__, VEXA_UNIT) || !block)
        return VEXA_ERROR(kErrNoMemory);
    auto* data = static_cast<std::uint8_t*>(block);
    const std::uint32_t space = request.colour->colourSpace();
    // White in bilevel and grey is every bit set, so one fill does for the whole block whatever
    // the depth.
    if (space <= kColourGrey256) {
        std::memset(data, 0xFF, bytes);
    } else if (space == kColourBgr || space == kColourRgb) {
        // Only the first row is painted pixel by pixel; the loop below copies it whole to the
        // others. The second condition keeps the last three-byte write inside the row.
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(rect.width) && 3 * x + 3 <= bytesPerLine; ++x)
            std::memcpy(data + 3 * x, colour, 3);
        for (std::uint32_t row = 1; row < static_cast<std::uint32_t>(rect.height); ++row)
            std::memcpy(data + std::uint64_t{row} * bytesPerLine, data, bytesPerLine);
    } else {
        // Other colour spaces have no rule for the three colour bytes, so the block gets a fixed
        // fill and a diagnosis instead of failing.
        VEXA_DIAGNOSE();
        std::memset(data, 0xF0, bytes);
    }
    // The buffer holds target pixels already.
    const double unscaled[2] = {1.0, 1.0};
    auto* painted = new BufImSrc(block, static_cast<std::int32_t>(bytes), request.bitsPerPixel, *request.colour, rect,
                                 unscaled);
    // The block is freed here only when no source was made. Once painted exists the block goes
    // with it, so the error path below deletes painted alone.
    if (!painted) {
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = painted->pendingError(); isError(e)) {
        delete painted;
        return VEXA_SITE(e);
    }
    source = painted;
    return 0;
}

Graphic::Graphic(GraphicMetaobj* metaobject) : PData(kSimKindGraphic), meta_(metaobject)
{
    // A metaobject with an error is still kept and owned; the methods test only meta_, so the
    // creator has to ask queryError.
    if (!meta_)
        error_ = VEXA_ERROR(kErrBadArgument);
    else if (Error e = meta_->queryError())
        VEXA_PASS(error_, e);
}

Graphic::~Graphic() { delete meta_; }

Error Graphic::rebuild(std::int32_t width, std::int32_t height, const Resolution& x, const Resolution& y)
{
    // Callers have checked meta_. The new metaobject is built while the old one is alive, since
    // name and colour are read from it and x and y may refer into it; on failure the graphic stays
    // as it was.
    auto* fresh = new GraphicMetaobj(meta_->name(), x, y, width, height, meta_->colour());
    if (!fresh)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = fresh->queryError()) {
        delete fresh;
        return VEXA_SITE(e);
    }
    delete meta_;
    meta_ = fresh;
    return 0;
}

Error Graphic::crop(const Rect& area, std::uint32_t)
{
    if (!meta_)
        return error_;
    Rect kept = area;
    // Only the size of the overlap is kept, since a uniform rectangle looks the same wherever it
    // is cut. A 100 x 50 graphic cropped to x 80, width 40 and full height becomes 20 x 50; an
    // area outside it leaves 0 x 0.
    kept.intersectWith(Rect::make(0, meta_->width(), 0, meta_->height()));
    const bool empty = kept.isEmpty();
    return rebuild(empty ? 0 : kept.width, empty ? 0 : kept.height, meta_->xResolution(), meta_->yResolution());
}

Error Graphic::rotate(std::uint16_t angle)
{
    if (!meta_)
        return error_;
    // A half turn leaves a uniform rectangle the same, so it needs no rebuild.
    if (angle != 90 && angle != 270)
        return 0;
    // The resolutions swap with the sides to keep the physical size: 600 x 100 pixels at 300 by
    // 100 per inch, 2 x 1 inches, become 100 x 600 at 100 by 300, 1 x 2 inches.
    return rebuild(meta_->height(), meta_->width(), meta_->yResolution(), meta_->xResolution());
}

void Graphic::querySize(std::int32_t& width, std::int32_t& height) const
{
    width = meta_ ? meta_->width() : 0;
    height = meta_ ? meta_->height() : 0;
}

Error Graphic::queryExtents(std::int32_t unit, Ration& width, Ration& height) const
{
    width = height = Ration(0, 1);
    if (!meta_)
        return error_;
    width = pixelExtent(meta_->width(), meta_->xResolution(), unit);
    height = pixelExtent(meta_->height(), meta_->yResolution(), unit);
    return 0;
}

void Graphic::queryXResolution(Resolution& out) const
{
    out = meta_ ? meta_->xResolution() : Resolution(0.0, kUnitInch);
}

void Graphic::queryYResolution(Resolution& out) const
{
    out = meta_ ? meta_->yResolution() : Resolution(0.0, kUnitInch);
}

Error Graphic::queryName(Str& out) const
{
    if (!meta_)
        return error_;
    return VEXA_SITE(meta_->copyName(out));
}

Error Graphic::createImgSrc(const RasterRequest& request, ImgSrc*& source)
{
    source = nullptr;
    if (!meta_)
        return error_;
    // The 16-bit value low byte first, then the 8-bit one.
    const GraphicColour c = meta_->colour();
    // A value of 0x1234 with extra 0x56 gives the bytes 34 12 56, which paintRectangle copies as
    // they are into each 24-bit pixel.
    const std::uint8_t colour[3] = {static_cast<std::uint8_t>(c.value & 0xFF), static_cast<std::uint8_t>(c.value >> 8),
                                    c.extra};
    return VEXA_SITE(paintRectangle(request, meta_->width(), meta_->height(), colour, source));
}

Error Graphic::createMOSource(std::uint32_t, MOPipe*& pipe)
{
    pipe = nullptr;
    if (!meta_)
        return error_;
    // The pipe deletes its metaobject, so it must get a copy and never meta_ itself.
    Metaobj* copy = meta_->clone();
    if (!copy)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = copy->queryError(); isError(e)) {
        delete copy;
        return VEXA_SITE(e);
    }
    pipe = new GraphMOS(static_cast<GraphicMetaobj*>(copy));
    if (!pipe) {
        delete copy;
        return VEXA_ERROR(kErrNoMemory);
    }
    return 0;
}

Error Graphic::duplicateData(PData*& copy) const
{
    copy = nullptr;
    if (!meta_)
        return error_;
    auto* meta = new GraphicMetaobj(meta_->name(), meta_->xResolution(), meta_->yResolution(), meta_->width(),
                                    meta_->height(), meta_->colour());
    if (!meta)
        return VEXA_ERROR(kErrNoMemory);
    Error chain = 0;
    if (VEXA_PASS(chain, meta->queryError())) {
        delete meta;
        return chain;
    }
    auto* made = new Graphic(meta);
    if (!made) {
        delete meta;
        return VEXA_ERROR(kErrNoMemory);
    }
    // made owns meta from here on, so deleting made frees both.
    if (Error e = made->queryError()) {
        VEXA_PASS(chain, e);
        delete made;
        return chain;
    }
    copy = made;
    return chain;
}

} // namespace vexa
