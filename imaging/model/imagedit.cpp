// imaging/model/imagedit.cpp — cropping, turning and scaling an image: the
// data are decoded, passed through the raster filters and stored anew,
// uncompressed, in memory; the old metaobject goes only once the new one is
// whole, so a failed edit leaves the image as it was.

#include "imaging/api/bytesrc.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/raster/imgcpy.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/rasimscl.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "imagedit"

namespace vexa {

namespace {

// The grid the edited data stand on.
struct NewGrid {
    std::int32_t dataWidth, dataHeight, width, height;
    Resolution dataX, dataY, x, y;
};

// Strip by strip into memory blocks the buffer adopts; the raster is never
// held whole.
class StripSink {
public:
    ~StripSink()
    {
        if (strip_)
            vexamem_Free(reinterpret_cast<void**>(&strip_), __LINE__, VEXA_UNIT);
        delete buffer_;
    }

    // The new picture is height lines of width pixels, stored in strips
    // planned for planned lines (all of them unless fewer are given). A
    // picture the buffer could not hold whole (2 GB or more, as the
    // toolkit's other blocks) is refused as out of memory before anything
    // is taken: an image's stated size or a scale's target can ask for
    // any number of lines.
    Error start(std::uint16_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t planned = 0)
    {
        if (Error e = ImgUtl::bytesPerLine(depth, width, bytesPerLine_, 4); isError(e))
            return VEXA_SITE(e);
        if (std::uint64_t{bytesPerLine_} * height > 0x7FFFFFFFu)
            return VEXA_ERROR(kErrNoMemory);
        if (Error e = plan(depth, width, planned ? planned : height); isError(e))
            return e;
        buffer_ = new BuffSrc(nullptr, 0, false);
        if (!buffer_)
            return VEXA_ERROR(kErrNoMemory);
        return VEXA_SITE(buffer_->pendingError());
    }

    // A strip layout, and a buffer for one strip, for height lines.
    Error plan(std::uint16_t depth, std::uint32_t width, std::uint32_t height)
    {
        if (strip_)
            vexamem_Free(reinterpret_cast<void**>(&strip_), __LINE__, VEXA_UNIT);
        std::uint16_t count = 0;
        if (Error e = ImgUtl::imageSize(depth, width, height, linesPerStrip_, stripBytes_, count, strip_); isError(e))
            return VEXA_SITE(e);
        return strip_ ? 0 : VEXA_ERROR(kErrNoMemory);
    }

    // Hands the strip's first lines to the buffer; a new strip buffer follows
    // unless this was the last.
    Error hand(std::uint32_t lines, bool last)
    {
        if (lines == 0)
            return 0;
        if (Error e = adopt(strip_, lines); isError(e))
            return e;
        if (last)
            return 0;
        if (vexamem_Allocate(stripBytes_ + 1, reinterpret_cast<void**>(&strip_), __LINE__, VEXA_UNIT) || !strip_)
            return VEXA_ERROR(kErrNoMemory);
        return 0;
    }

    // The first lines of a block of strip memory, which the buffer takes
    // over (block becomes null once it has).
    Error adopt(std::uint8_t*& block, std::uint32_t lines)
    {
        const std::uint32_t bytes = lines * bytesPerLine_;
        if (bytes == 0)
            return 0;
        if (vexamem_Reallocate(bytes, reinterpret_cast<void**>(&block), __LINE__, VEXA_UNIT))
            return VEXA_ERROR(kErrNoMemory);
        std::uint8_t* full = block;
        block = nullptr;
        if (Error e = buffer_->append(full, static_cast<std::int32_t>(bytes), true))
            return VEXA_SITE(e);
        return 0;
    }

    std::uint8_t* strip() const { return strip_; }
    std::uint32_t linesPerStrip() const { return linesPerStrip_; }
    std::uint32_t bytesPerLine() const { return bytesPerLine_; }
    BuffSrc* release()
    {
        BuffSrc* out = buffer_;
        buffer_ = nullptr;
        return out;
    }

private:
    BuffSrc* buffer_ = nullptr;
    std::uint8_t* strip_ = nullptr;
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t linesPerStrip_ = 0;
    std::uint32_t stripBytes_ = 0;
};

// Reads rect of an image source into the sink, one strip high at a time.
Error storeRect(ImgSrc& source, const Rect& rect, std::uint16_t depth, StripSink& sink)
{
    if (Error e = sink.start(depth, static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height));
        isError(e))
        return e;
    const std::int32_t step = static_cast<std::int32_t>(sink.linesPerStrip());
    for (std::int32_t top = rect.y; top < rect.y + rect.height; top += step) {
        const Rect strip = Rect::make(rect.x, rect.width, top, step);
        Rect delivered;
        Error chain = 0;
        if (VEXA_PASS(chain, source.readRect(sink.strip(), strip, strip.intersect(rect), 0, delivered)))
            return chain;
        const bool last = top + step >= rect.y + rect.height;
        if (Error e = sink.hand(static_cast<std::uint32_t>(delivered.height), last); isError(e))
            return e;
    }
    return 0;
}

} // namespace

Error storeInStrips(ImgSrc& source, const Rect& rect, std::uint16_t depth, BuffSrc*& buffer)
{
    buffer = nullptr;
    StripSink sink;
    if (Error e = storeRect(source, rect, depth, sink); isError(e))
        return e;
    buffer = sink.release();
    return 0;
}

namespace {

// The new data's description: uncompressed, top line first, 4-byte lines,
// one component of the edited depth.
Error describe(const ColInfo* oldColour, bool turnYCbCr, std::uint16_t depth, EncDesc*& out)
{
    out = nullptr;
    ColInfo* colour = nullptr;
    if (turnYCbCr && oldColour && oldColour->colourSpace() == kColourYCbCr)
        colour = new ColInfo(kColourYCrCb);
    else
        colour = oldColour ? oldColour->clone() : nullptr;
    if (!colour)
        return VEXA_ERROR(kErrNoMemory);
    CD* none = makeCD(Compression::None);
    if (!none) {
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(depth), 0, 0, 0};
    auto* made = new EncDesc(none, colour, 1, 0, 1, 0, 0, 4, 1, depths);
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = made->pendingError(); isError(e) || !made->isValid()) {
        delete made;
        return isError(e) ? VEXA_SITE(e) : VEXA_ERROR(0x601);
    }
    out = made;
    return 0;
}

// Puts the stored strips in place of the image's data.
Error install(Image& image, StripSink& sink, const NewGrid& grid, bool turnYCbCr, std::uint16_t depth)
{
    ImageMetaobj* meta = image.metaobject();
    const NLStr name = meta->name();
    EncDesc* description = nullptr;
    if (Error e = describe(meta->coded()->encoding()->colour(), turnYCbCr, depth, description); isError(e))
        return e;
    std::unique_ptr<EncDesc> owned(description);
    BuffSrc* buffer = sink.release();
    auto* coded = new EncSrcFwd(buffer, *owned);
    if (!coded) {
        delete buffer;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = coded->pendingError(); isError(e)) {
        delete coded;
        return VEXA_SITE(e);
    }
    EncDesc* encoding = nullptr;
    if (meta->presentationEncoding()->clone(encoding) || !encoding) {
        delete coded;
        return VEXA_ERROR(kErrNoMemory);
    }
    auto* fresh = new ImageMetaobj(name, grid.dataWidth, grid.dataHeight, grid.dataX, grid.dataY, grid.width,
                                   grid.height, grid.x, grid.y, coded, encoding);
    if (!fresh) {
        delete coded;
        delete encoding;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = fresh->queryError(); isError(e)) {
        delete fresh;
        return VEXA_SITE(e);
    }
    image.replaceMetaobject(fresh);
    return 0;
}

bool usable(const ImageMetaobj* meta)
{
    return meta && meta->coded() && meta->coded()->encoding() && meta->presentationEncoding();
}

Error decode(ImageMetaobj& meta, double xScale, double yScale, RasFilt*& raster)
{
    raster = nullptr;
    Error chain = 0;
    if (VEXA_PASS(chain, meta.openRaster(raster, &xScale, &yScale, meta.coded()->encoding()->colour(), 1, 4))) {
        delete raster;
        raster = nullptr;
        return chain;
    }
    if (!raster)
        return VEXA_ERROR(kErrNoMemory);
    // The filters after the decoder read 4-byte aligned lines.
    if (Error e = stackFilter<RasPad>(raster, std::uint16_t{4}); isError(e)) {
        delete raster;
        raster = nullptr;
        return VEXA_SITE(e);
    }
    return chain;
}

NewGrid gridOf(const ImageMetaobj& meta, std::int32_t dataWidth, std::int32_t dataHeight)
{
    return NewGrid{dataWidth,           dataHeight,          meta.width(),      meta.height(),
                   meta.dataXResolution(), meta.dataYResolution(), meta.xResolution(), meta.yResolution()};
}

} // namespace

Error Image::crop(const Rect& rect, std::uint32_t)
{
    if (!usable(meta_))
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    const Rect area = Rect::make(0, meta_->width(), 0, meta_->height());
    const Rect kept = rect.intersect(area);
    // Nothing of the image would stay: refused rather than an image of no
    // pixels.
    if (kept.isEmpty())
        return VEXA_ERROR(kErrBadArgument);
    std::int32_t dataWidth = 0, dataHeight = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, meta_->queryImageSize(dataWidth, dataHeight)))
        return chain;
    const Rect dataRect = Rect::make(0, dataWidth, 0, dataHeight);
    const Rect source = Map(area, dataRect).mapRect(kept, dataRect, true);
    if (source == dataRect)
        return chain;
    const std::uint16_t depth = queryBitsPerPixel();
    RasFilt* raster = nullptr;
    if (VEXA_PASS(chain, decode(*meta_, 1.0, 1.0, raster)))
        return chain;
    auto* scaled = new RasImScl(raster, Map(), 0);
    if (!scaled) {
        delete raster;
        return VEXA_ERROR(kErrNoMemory);
    }
    std::unique_ptr<ImgSrc> pixels(new ImgClpFl(scaled, source, 1));
    if (!pixels) {
        delete scaled;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = pixels->pendingError(); isError(e))
        return VEXA_SITE(e);
    StripSink sink;
    if (VEXA_PASS(chain, storeRect(*pixels, source, depth, sink)))
        return chain;
    NewGrid grid = gridOf(*meta_, source.width, source.height);
    grid.width = kept.width;
    grid.height = kept.height;
    if (VEXA_PASS(chain, install(*this, sink, grid, true, depth)))
        return chain;
    return chain;
}

Error Image::scale(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, 0);
    if (!usable(meta_))
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    const Map map(Rect::make(0, meta_->width(), 0, meta_->height()), Rect::make(0, width, 0, height));
    Error chain = 0;
    RasFilt* raster = nullptr;
    if (VEXA_PASS(chain, decode(*meta_, map.xScale().value(), map.yScale().value(), raster)))
        return chain;
    std::int32_t dataWidth = 0, dataHeight = 0;
    double xAchieved = 1.0, yAchieved = 1.0;
    if (VEXA_PASS(chain, meta_->queryImageSize(dataWidth, dataHeight)) ||
        VEXA_PASS(chain, raster->getScale(xAchieved, yAchieved))) {
        delete raster;
        return chain;
    }
    const Rect target = map.mapRect(Rect::make(0, dataWidth, 0, dataHeight));
    const Map remaining(map.xScale() / Float(xAchieved), Float(0.0), map.yScale() / Float(yAchieved), Float(0.0));
    std::unique_ptr<RasImScl> pixels(new RasImScl(raster, remaining, 0));
    if (!pixels) {
        delete raster;
        return VEXA_ERROR(kErrNoMemory);
    }
    Rect extent;
    std::uint16_t depth = 0;
    if (VEXA_PASS(chain, pixels->pendingError()) || VEXA_PASS(chain, pixels->getExtent(extent)) ||
        VEXA_PASS(chain, pixels->getBitsPerPixel(depth)))
        return chain;
    StripSink sink;
    if (VEXA_PASS(chain, storeRect(*pixels, Rect::make(0, extent.width, 0, extent.height), depth, sink)))
        return chain;
    NewGrid grid = gridOf(*meta_, target.width, target.height);
    grid.width = width;
    grid.height = height;
    VEXA_PASS(chain, install(*this, sink, grid, false, depth));
    return chain;
}

Error Image::rotate(std::uint16_t angle)
{
    const std::uint16_t a = angle % 360;
    if (a == 0)
        return 0;
    if (a % 90 != 0) {
        VEXA_DIAGNOSE();
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, 1);
    }
    if (!usable(meta_))
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    Error chain = 0;
    RasFilt* raster = nullptr;
    if (VEXA_PASS(chain, decode(*meta_, 1.0, 1.0, raster)))
        return chain;
    std::int32_t dataWidth = 0, dataHeight = 0;
    if (VEXA_PASS(chain, meta_->queryImageSize(dataWidth, dataHeight))) {
        delete raster;
        return chain;
    }
    NewGrid grid = gridOf(*meta_, dataWidth, dataHeight);
    if (a != 180) {
        std::swap(grid.dataWidth, grid.dataHeight);
        std::swap(grid.width, grid.height);
        std::swap(grid.dataX, grid.dataY);
        std::swap(grid.x, grid.y);
    }
    const CD* compression = meta_->coded()->encoding()->compression();
    // A turn revisits lines the decoder has passed; plain data seek anyway.
    if (!(compression && compression->kind() == Compression::None) &&
        VEXA_PASS(chain, stackFilter<RasRep>(raster))) {
        delete raster;
        return chain;
    }
    // The edit holds the new picture and a strip, never a second picture:
    // the new picture's blocks are all made first and the turn fills them
    // in one pass over its source, each strip of it block by block (so
    // blocks of a few MiB, fewer steps than strips of 64 KiB).
    if (VEXA_PASS(chain, stackFilter<RasRot>(raster, a, std::uint64_t{0}))) {
        delete raster;
        return chain;
    }
    auto* rotation = static_cast<RasRot*>(raster);
    std::unique_ptr<RasFilt> turned(raster);
    Rect extent;
    std::uint16_t depth = 0;
    if (VEXA_PASS(chain, turned->getExtent(extent)) || VEXA_PASS(chain, turned->getBitsPerPixel(depth)))
        return chain;
    StripSink sink;
    if (Error e = sink.start(depth, static_cast<std::uint32_t>(extent.width), static_cast<std::uint32_t>(extent.height), 1);
        isError(e))
        return e;
    struct Strips {
        std::vector<RasRot::Block> blocks;
        ~Strips()
        {
            for (RasRot::Block& b : blocks)
                if (b.lines)
                    vexamem_Free(reinterpret_cast<void**>(&b.lines), __LINE__, VEXA_UNIT);
        }
    } strips;
    constexpr std::uint32_t kBlockBytes = 4u << 20;
    const std::uint32_t perBlock = std::max<std::uint32_t>(1, kBlockBytes / std::max<std::uint32_t>(sink.bytesPerLine(), 1));
    std::uint32_t total = 0;
    for (std::uint32_t left = static_cast<std::uint32_t>(extent.height); left > 0;) {
        const std::uint32_t lines = std::min(perBlock, left);
        void* block = nullptr;
        if (vexamem_Allocate(std::max<std::uint32_t>(lines * sink.bytesPerLine(), 1), &block, __LINE__, VEXA_UNIT) || !block)
            return VEXA_ERROR(kErrNoMemory);
        strips.blocks.push_back(RasRot::Block{static_cast<std::uint8_t*>(block), lines});
        total += lines;
        left -= lines;
    }
    std::uint32_t delivered = 0;
    if (VEXA_PASS(chain, rotation->readBlocks(strips.blocks.data(), strips.blocks.size(), delivered)))
        return chain;
    // A filter that neither delivers nor fails leaves the picture unfinished.
    if (delivered != total)
        return VEXA_ERROR(kErrDataEnded);
    for (RasRot::Block& b : strips.blocks)
        if (Error e = sink.adopt(b.lines, b.count); isError(e))
            return e;
    VEXA_PASS(chain, install(*this, sink, grid, true, depth));
    return chain;
}

} // namespace vexa
