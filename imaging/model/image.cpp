// imaging/model/image.cpp — the image presentation object.

#include "imaging/model/image.h"

#include "imaging/api/bytesrc.h"
#include "imaging/codecs/bilevel.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/codecs/runend.h"
#include "imaging/model/metaobj.h"
#include "imaging/raster/ras2img.h"

#include <new>

#undef VEXA_UNIT
// Holds an image as coded data with two descriptions, the coding the data have and the coding
// wanted for presentation, both reached through meta_. For drawing, createImgSrc opens a decoder,
// as run ends if possible and otherwise as raster lines, and wraps it in a converter that does the
// scaling the decoder left over. Copying and measuring work on the coded bytes: duplicateData
// copies them in blocks, and queryByteSize recompresses to the presentation coding and takes the
// length. Most methods need meta_ and return the constructor's error, or a bad-value error,
// without it.
#define VEXA_UNIT "image"

namespace vexa {

namespace {

// position is the place of the bad argument as the constructors number them, starting from 1.
Error badArgument(int line, std::uint32_t position) { return makeError(kErrBadArgument, VEXA_UNIT, line, position); }

// Only a lossy coding can lose what the data hold: a lossy compression, or
// fewer colours than the data have.
bool keepsEverything(const EncDesc& from, const EncDesc& to)
{
    const CD* compression = to.compression();
    if (!compression)
        return false;
    // JPEG counts as lossy unless its value says lossless; the other compressions pass on to the
    // colour test.
    if (compression->kind() == Compression::Jpeg && compression->value() != kJpegLossless)
        return false;
    // More bits in the same colour space lose nothing, but going from 8 bits to 1 does, and so, by
    // this test, does any change of colour space.
    return from.colourSpace() == to.colourSpace() && from.bitsPerPixel() <= to.bitsPerPixel();
}

} // namespace

Ration pixelExtent(std::int32_t pixels, const Resolution& resolution, std::int32_t unit)
{
    // The pixel unit is a fixed grid of 1440 to the inch, not the image's own pixels: 600 pixels
    // at 300 per inch give 600 * 1440 / 300 = 2880.
    if (unit == kUnitPixel) {
        const Float perInch = resolution.convert(kUnitInch);
        if (perInch == Float(1440.0))
            return Ration(pixels, 1);
        const Ration r = Ration(pixels, 1) * Ration(1440, 1) / perInch.toRation();
        // The result is cut to a whole number, so 7 pixels at 300 per inch, 33.6, give 33. A zero
        // denominator gives the largest bound instead of a division by zero.
        const std::int32_t whole = r.denominator() == 0 ? Ration::kBound : r.numerator() / r.denominator();
        return Ration(whole, 1);
    }
    // In other units the exact fraction is kept: 600 pixels at 300 per inch are 2 inches.
    return Ration(pixels, 1) / resolution.convert(unit).toRation();
}

Error copyInBlocks(ByteSrc& from, BuffSrc& into)
{
    // Copies from the source's present position, so the caller rewinds first. Each block is
    // allocated afresh because it is handed to the buffer rather than copied out of a shared one.
    for (;;) {
        void* block = nullptr;
        if (vexamem_Allocate(kImageCopyBlock, &block, __LINE__, VEXA_UNIT) || !block)
            return VEXA_ERROR(kErrNoMemory);
        std::int32_t got = 0;
        if (Error e = from.read(block, kImageCopyBlock, got); isError(e)) {
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
            return VEXA_SITE(e);
        }
        if (got <= 0) {
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
            return 0;
        }
        // The last block is cut to what was read, so that the buffer does not hold a nearly empty
        // block.
        if (got < kImageCopyBlock && vexamem_Reallocate(static_cast<std::uint32_t>(got), &block, __LINE__, VEXA_UNIT)) {
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
            return VEXA_ERROR(kErrNoMemory);
        }
        if (Error e = into.append(block, got, true))
            return VEXA_SITE(e);
        // A short read is taken as the end, so the source must fill a block whenever it has the
        // data. Two and a half blocks take three reads; exactly two also take three, the last
        // giving 0.
        if (got < kImageCopyBlock)
            return 0;
    }
}

Image::Image(std::int32_t dataWidth, std::int32_t dataHeight, std::int32_t width, std::int32_t height,
             const Resolution& dataXResolution, const Resolution& dataYResolution, const Resolution& xResolution,
             const Resolution& yResolution, const NLStr& name, ByteSrc* source, EncDesc* dataEncoding,
             EncDesc* encoding)
    : PData(kSimKindImage)
{
    // The position of the first bad argument, in the order of the checks.
    const std::uint32_t bad = [&]() -> std::uint32_t {
        // The pointers are checked first, so a null source with a zero data width reports 8, not
        // 1. Width and height share one position, and the resolutions count from 3, so a zero
        // yResolution reports 6.
        if (!source)
            return 8;
        if (!dataEncoding)
            return 9;
        if (!encoding)
            return 10;
        if (dataWidth == 0 || dataHeight == 0)
            return 1;
        if (width == 0 || height == 0)
            return 2;
        const Resolution* resolutions[4] = {&dataXResolution, &dataYResolution, &xResolution, &yResolution};
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (resolutions[i]->isZero())
                return 3 + i;
        }
        return 0;
    }();
    // The image takes over the source and both encodings even when it refuses them, so the caller
    // must not delete them after a failure.
    if (bad) {
        error_ = badArgument(__LINE__, bad);
        delete source;
        delete dataEncoding;
        delete encoding;
        return;
    }
    // The data encoding is passed by reference and deleted right after, so the coded source must
    // not rely on this object later. Once coded exists it owns the source, and the paths below
    // delete coded instead.
    auto* coded = new EncSrcFwd(source, *dataEncoding);
    delete dataEncoding;
    if (!coded) {
        error_ = VEXA_ERROR(kErrNoMemory);
        delete source;
        delete encoding;
        return;
    }
    if (Error e = coded->pendingError()) {
        VEXA_PASS(error_, e);
        delete coded;
        delete encoding;
        return;
    }
    // The metaobject takes over coded and encoding. If it reports an error it is still kept in
    // meta_, and the error is left for queryError.
    meta_ = new ImageMetaobj(name, dataWidth, dataHeight, dataXResolution, dataYResolution, width, height,
                             xResolution, yResolution, coded, encoding);
    if (!meta_) {
        error_ = VEXA_ERROR(kErrNoMemory);
        delete coded;
        delete encoding;
        return;
    }
    if (Error e = meta_->queryError())
        VEXA_PASS(error_, e);
}

Image::Image(ImageMetaobj* metaobject) : PData(kSimKindImage), meta_(metaobject)
{
    if (!meta_)
        error_ = badArgument(__LINE__, 1);
    else if (Error e = meta_->queryError())
        VEXA_PASS(error_, e);
}

Image::~Image() { delete meta_; }

void Image::replaceMetaobject(ImageMetaobj* metaobject)
{
    // The old metaobject goes first, so the new one must not be the one already held. Pointers got
    // from the old one, such as queryEncoding's result, end here.
    delete meta_;
    meta_ = metaobject;
}

void Image::querySize(std::int32_t& width, std::int32_t& height) const
{
    width = meta_ ? meta_->width() : 0;
    height = meta_ ? meta_->height() : 0;
}

Error Image::queryExtents(std::int32_t unit, Ration& width, Ration& height) const
{
    width = Ration(0, 1);
    height = Ration(0, 1);
    if (!meta_)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    width = pixelExtent(meta_->width(), meta_->xResolution(), unit);
    height = pixelExtent(meta_->height(), meta_->yResolution(), unit);
    return 0;
}

void Image::queryXResolution(Resolution& out) const
{
    out = meta_ ? meta_->xResolution() : Resolution(0.0, kUnitInch);
}

void Image::queryYResolution(Resolution& out) const
{
    out = meta_ ? meta_->yResolution() : Resolution(0.0, kUnitInch);
}

Error Image::adjustMap(Map& map, const double* a, const double* b)
{
    if (!meta_)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    double xScale = map.xScale().value(), yScale = map.yScale().value();
    // The size asked for here is that of the coded data, which can differ from the presentation
    // size in width() and height(), since the compression works out its scale from what it
    // decodes.
    std::int32_t width = 0, height = 0;
    if (Error e = meta_->queryImageSize(width, height); isError(e))
        return VEXA_SITE(e);
    const EncDesc* coding = meta_->coded() ? meta_->coded()->encoding() : nullptr;
    if (!coding || !coding->compression())
        return VEXA_ERROR(kErrBadValue);
    const std::uint32_t size[2] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    // The scales are changed in place to ones the decoder can deliver; the map is replaced only
    // when this succeeds and keeps its offsets.
    if (Error e = coding->compression()->computeDecodeScale(&xScale, &yScale, size, a, b); isError(e))
        return VEXA_SITE(e);
    map = Map(xScale, map.xOffset(), yScale, map.yOffset());
    return 0;
}

Error Image::queryName(Str& out) const
{
    if (!meta_)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    return VEXA_SITE(meta_->copyName(out));
}

Error Image::queryContentRect(Rect& rect) const
{
    rect.clear();
    if (!meta_)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    std::int32_t width = 0, height = 0;
    const Error e = meta_->queryImageSize(width, height);
    if (isError(e))
        return VEXA_SITE(e);
    // Only pixels that both the data and the presentation size have are content: data of 1700 x
    // 2200 presented as 1728 x 2200 give 1700 x 2200.
    rect = Rect::make(0, std::min(meta_->width(), width), 0, std::min(meta_->height(), height));
    // A warning from the size query is passed on with the rectangle filled in.
    return e;
}

Error Image::openRaster(const RasterRequest& request, RasFilt*& filter, std::uint16_t flags)
{
    filter = nullptr;
    if (!meta_ || !request.map)
        return meta_ ? VEXA_ERROR(kErrBadArgument) : (error_ ? error_ : VEXA_ERROR(kErrBadValue));
    // The scales are copied into locals because openRaster takes pointers to them; the request's
    // map stays as the caller gave it.
    double xScale = request.map->xScale().value(), yScale = request.map->yScale().value();
    return VEXA_SITE(meta_->openRaster(filter, &xScale, &yScale, request.colour, request.targetOption, flags));
}

Error Image::openRuns(const RasterRequest& request, RasFilt*& runs)
{
    runs = nullptr;
    // Success with null runs is no failure: it tells createImgSrc to read raster lines instead.
    // Depths 4 and 24 go that way.
    if (request.bitsPerPixel == 4 || request.bitsPerPixel == 24)
        return 0;
    // A bilevel image at its own grid: the decoder's raster lines are the
    // pixels already, and drawing them from run ends again only costs.
    if (request.bitsPerPixel == 1 && request.map && request.map->xScale() == Float(1.0) &&
        request.map->yScale() == Float(1.0))
        return 0;
    if (!meta_ || !request.map)
        return meta_ ? VEXA_ERROR(kErrBadArgument) : (error_ ? error_ : VEXA_ERROR(kErrBadValue));
    double xScale = request.map->xScale().value(), yScale = request.map->yScale().value();
    return VEXA_SITE(meta_->openRuns(runs, &xScale, &yScale, request.colour, request.targetOption, 4));
}

Error Image::createImgSrc(const RasterRequest& request, ImgSrc*& source)
{
    source = nullptr;
    if (!meta_ || !request.map)
        return meta_ ? VEXA_ERROR(kErrBadArgument) : (error_ ? error_ : VEXA_ERROR(kErrBadValue));
    Error chain = 0;
    RasFilt* lines = nullptr;
    if (VEXA_PASS(chain, openRuns(request, lines)))
        return chain;
    // Run2Img needs a RunSrc, so a filter of another kind is dropped and the image opened again as
    // raster. runs and lines point to the same object, so deleting lines is enough on every path.
    auto* runs = dynamic_cast<RunSrc*>(lines);
    if (lines && !runs) {
        delete lines;
        lines = nullptr;
    }
    if (!runs) {
        if (VEXA_PASS(chain, openRaster(request, lines, 4)))
            return chain;
        if (!lines)
            return VEXA_ERROR(kErrNoMemory);
    }
    double xAchieved = 1.0, yAchieved = 1.0;
    std::int32_t width = 0, height = 0;
    if (VEXA_PASS(chain, lines->getScale(xAchieved, yAchieved)) ||
        VEXA_PASS(chain, meta_->queryImageSize(width, height))) {
        delete lines;
        return chain;
    }
    const Map& wanted = *request.map;
    // The target comes from the full map and the undecoded size, so it does not depend on the
    // decoder's share: 1000 pixels at 0.25 give 250, the same as 500 decoded pixels at 0.5.
    const Rect target = wanted.mapRect(Rect::make(0, width, 0, height));
    // The decoder may have done part of the scaling, and only the rest is left for the converter:
    // with 0.25 wanted and 0.5 achieved, the remaining scale is 0.5. The offsets are still whole,
    // as the decoder is given scales only.
    const Map remaining(wanted.xScale() / Float(xAchieved), wanted.xOffset(), wanted.yScale() / Float(yAchieved),
                        wanted.yOffset());
    RasterRequest inner = request;
    // remaining and inner are locals, so a converter must not go on using their addresses after
    // this method returns.
    inner.map = &remaining;
    inner.rect.clear();
    ImgSrc* made = nullptr;
    if (runs)
        made = new Run2Img(runs, &remaining, request.bitsPerPixel, 1, target);
    else
        made = new Ras2Img(lines, inner, target.x, target.width, target.y, target.height);
    // lines is deleted here only because no converter took it; below, deleting made is enough.
    if (!made) {
        delete lines;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = made->pendingError(); isError(e)) {
        delete made;
        return VEXA_SITE(e);
    }
    source = made;
    return chain;
}

Error Image::createMOSource(std::uint32_t, MOPipe*& pipe)
{
    pipe = new ImMOSrc(*this);
    return pipe ? 0 : VEXA_ERROR(kErrNoMemory);
}

Error Image::queryByteSize(std::uint32_t& bytes) const
{
    bytes = 0;
    if (!meta_ || !meta_->presentationEncoding() || !meta_->coded() || !meta_->coded()->encoding())
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    EncDesc* target = nullptr;
    if (meta_->presentationEncoding()->clone(target) || !target)
        return VEXA_ERROR(kErrNoMemory);
    Image* measured = const_cast<Image*>(this);
    PData* scratch = nullptr;
    // Recompressing to a lossy coding would spoil the image's own data, so that case measures a
    // copy. Otherwise the image itself is passed on, so this const query can work on its real
    // data.
    if (!keepsEverything(*meta_->coded()->encoding(), *target)) {
        if (Error e = duplicateData(scratch); isError(e)) {
            delete target;
            return VEXA_SITE(e);
        }
        measured = static_cast<Image*>(scratch);
    }
    Error chain = 0;
    // target goes to RecompressImage and is not touched again here, whatever the outcome.
    if (!VEXA_PASS(chain, RecompressImage(*measured, target))) {
        // A clone is used for seeking, so the image's own source keeps its position.
        ByteSrc* copy = measured->meta_->coded()->clone();
        if (!copy) {
            chain = VEXA_ERROR(kErrNoMemory);
        } else {
            std::int32_t end = 0;
            auto* coded = dynamic_cast<CodedSrc*>(copy);
            // The position at the end of the stream is the size in bytes. If the clone has a
            // pending error or the seek fails, bytes stays 0 and the error is in chain.
            if (!(coded && VEXA_PASS(chain, coded->pendingError())) &&
                !VEXA_PASS(chain, copy->seek(0, 2, end)))
                bytes = static_cast<std::uint32_t>(end);
            delete copy;
        }
    }
    delete scratch;
    return chain;
}

Error Image::duplicateData(PData*& copy) const
{
    copy = nullptr;
    if (!meta_ || !meta_->coded() || !meta_->coded()->encoding() || !meta_->presentationEncoding())
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    auto* buffer = new BuffSrc(nullptr, 0, false);
    if (!buffer)
        return VEXA_ERROR(kErrNoMemory);
    Error chain = 0;
    std::int32_t at = 0;
    // The image's own source is rewound and read to its end, so its position is moved although the
    // method is const; a reader using the same source must seek again.
    if (VEXA_PASS(chain, buffer->pendingError()) || VEXA_PASS(chain, meta_->coded()->seek(0, 0, at)) ||
        VEXA_PASS(chain, copyInBlocks(*meta_->coded(), *buffer))) {
        delete buffer;
        return chain;
    }
    EncDesc* dataEncoding = nullptr;
    EncDesc* encoding = nullptr;
    std::int32_t width = 0, height = 0;
    if (meta_->coded()->encoding()->clone(dataEncoding) || meta_->presentationEncoding()->clone(encoding)) {
        delete buffer;
        delete dataEncoding;
        return VEXA_ERROR(kErrNoMemory);
    }
    // The new image needs the size of the coded data and the presentation size separately, so the
    // first is asked for here and the second taken from meta_.
    if (VEXA_PASS(chain, meta_->queryImageSize(width, height))) {
        delete buffer;
        delete dataEncoding;
        delete encoding;
        return chain;
    }
    auto* made = new Image(width, height, meta_->width(), meta_->height(), meta_->dataXResolution(),
                           meta_->dataYResolution(), meta_->xResolution(), meta_->yResolution(), meta_->name(),
                           buffer, dataEncoding, encoding);
    if (!made) {
        delete buffer;
        delete dataEncoding;
        delete encoding;
        return VEXA_ERROR(kErrNoMemory);
    }
    // The constructor took over the buffer and both encodings even if it failed, so only made is
    // deleted.
    if (Error e = made->queryError(); isError(e)) {
        delete made;
        return VEXA_SITE(e);
    }
    copy = made;
    return chain;
}

std::uint16_t Image::queryBitsPerPixel() const
{
    const EncDesc* encoding = queryEncoding();
    // 0 means no encoding is known, and it makes queryBytesPerLine give 0 as well.
    return encoding ? static_cast<std::uint16_t>(encoding->bitsPerPixel()) : 0;
}

const EncDesc* Image::queryEncoding() const { return meta_ ? meta_->presentationEncoding() : nullptr; }

std::uint32_t Image::queryColorSpace() const
{
    const EncDesc* encoding = queryEncoding();
    if (!encoding || !encoding->colour()) {
        VEXA_DIAGNOSE();
        return 0;
    }
    return encoding->colourSpace();
}

std::uint32_t Image::queryBytesPerLine() const
{
    // Rows are rounded up to whole bytes with no further padding: 1001 pixels take 126 bytes at 1
    // bit, 501 at 4, 1001 at 8 and 3003 at 24. Other depths give 0.
    const std::uint32_t width = meta_ ? static_cast<std::uint32_t>(meta_->width()) : 0;
    switch (queryBitsPerPixel()) {
    case 1: return (width + 7) / 8;
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 24: return 3 * width;
    default: return 0;
    }
}

void Image::setXResolution(const Resolution& resolution)
{
    if (meta_)
        meta_->rescaleResolution(true, resolution);
}

void Image::setYResolution(const Resolution& resolution)
{
    if (meta_)
        meta_->rescaleResolution(false, resolution);
}

Error Image::setCompression(EncDesc* encoding)
{
    if (!encoding)
        return VEXA_ERROR(kErrBadArgument);
    if (!meta_) {
        // The encoding is taken over even when there is no metaobject to hold it, so the caller
        // must not use or delete it after the call.
        delete encoding;
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    }
    // This method starts no recompression itself; it only hands the new encoding to the
    // metaobject.
    meta_->replaceEncoding(encoding);
    return 0;
}

} // namespace vexa
