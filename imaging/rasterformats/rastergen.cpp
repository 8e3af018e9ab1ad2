// imaging/rasterformats/rastergen.cpp — the writers' shared steps.

#include "imaging/rasterformats/rastergen.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"
#include "imaging/raster/imgcpy.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/rasimscl.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/raspipe.h"

#include <cstring>

namespace vexa::raster {

// Takes images out of a metaobject pipe and turns one into coded bytes for a writer. takeImage
// moves image ownership to the caller and passes on the turn of the area met before it. recode
// then chains filters over the decoded lines (grey, turn, widening) and hands the last one to
// RasPipe, which codes it. Each filter takes over the one beneath it, so at any moment a single
// pointer is the one to delete. gather and memorySource move coded data between a source and a
// vector.
Error takeImage(MOPipe& pipe, std::unique_ptr<ImageMetaobj>& image, std::int16_t& rotation, const char* unit,
                int line)
{
    image.reset();
    Error chain = 0;
    for (;;) {
        Metaobj* next = nullptr;
        if (passOn(chain, pipe.getNext(next), unit, line)) {
            delete next;
            return chain;
        }
        if (!next)
            return makeError(kErrBadValue, unit, line);
        // The type is read once here because the object is already deleted when the end of the
        // stream is tested below.
        const std::uint32_t type = next->queryType();
        if (type == kMetaImage) {
            image.reset(static_cast<ImageMetaobj*>(next));
            return chain;
        }
        if (type == kMetaArea)
            rotation = static_cast<AreaMetaobj*>(next)->values().orientation;
        delete next;
        if (type == kMetaEnd)
            return chain;
    }
}

// The remainder is lifted into 0 to 359 before it is rounded down to a quarter, since % keeps the
// sign: -90 gives 270, 450 gives 90, and 100 also gives 90.
std::int32_t quarterTurns(std::int32_t degrees)
{
    const std::int32_t d = ((degrees % 360) + 360) % 360;
    return d / 90 * 90;
}

namespace {

// The lines widened to the next multiple of a width, the new pixels white
// (the clipping stage's fill); they come aligned to 4 bytes.
Error widen(RasFilt*& lines, std::int32_t multiple, const char* unit, int line)
{
    Error chain = 0;
    Rect extent;
    if (passOn(chain, lines->getExtent(extent), unit, line))
        return chain;
    // Lines that already fit keep their filter, so the stages below are built just when there are
    // pixels to add.
    if (multiple <= 1 || extent.width % multiple == 0)
        return chain;
    static const Map kAsTheyAre;
    auto* image = new RasImScl(lines, kAsTheyAre, 0);
    if (!image)
        return makeError(kErrNoMemory, unit, line);
    // The image stage owns the old lines from here on. The caller's pointer is cleared because
    // recode deletes it when this function fails, which would free them twice.
    lines = nullptr;
    // The division drops the partial group and one whole group is added: 1001 pixels at a multiple
    // of 8 give (125 + 1) * 8 = 1008. An exact width would grow by a full group, but it has
    // returned above.
    const std::int32_t wide = (extent.width / multiple + 1) * multiple;
    auto* clipped = new ImgClpFl(image, Rect::make(0, wide, 0, extent.height), 1);
    if (!clipped) {
        delete image;
        return makeError(kErrNoMemory, unit, line);
    }
    auto* widened = new Img2Ras(clipped);
    if (!widened) {
        delete clipped;
        return makeError(kErrNoMemory, unit, line);
    }
    // The new filter is handed over before its error is looked at, so that the caller frees it in
    // either case.
    lines = widened;
    passOn(chain, lines->pendingError(), unit, line);
    return chain;
}

} // namespace

Error recode(ImageMetaobj& image, const EncDesc& target, std::int32_t rotation, ByteSrc*& coded, const char* unit,
             int line, std::int32_t widthMultiple)
{
    coded = nullptr;
    Error chain = 0;
    double x = 1.0, y = 1.0;
    const std::int32_t turn = quarterTurns(rotation);
    // The encoding the data are stored in decides both the colours asked of openRaster and whether
    // the grey detour is needed.
    const EncDesc* stored = image.coded() ? image.coded()->encoding() : nullptr;
    if (!stored)
        return makeError(kErrNoMemory, unit, line);
    // The raster pipe has no way from bilevel to grey: the lines go through
    // the rectangle stages, which widen them.
    const bool toGrey = stored->colourSpace() == kColourBilevel && target.colourSpace() == kColourGrey256;
    // The turning filter and the rectangle stages want lines aligned to 4
    // bytes.
    const std::uint16_t alignment = turn || toGrey || widthMultiple > 1 ? 4 : target.lineAlignment();
    // The lines come in the colours the data are stored in; the raster pipe
    // converts them.
    RasFilt* lines = nullptr;
    if (passOn(chain, image.openRaster(lines, &x, &y, stored->colour(), 0, alignment), unit, line))
        return chain;
    if (!lines)
        return makeError(kErrNoMemory, unit, line);
    if (toGrey) {
        static const Map kAsTheyAre;
        Rect extent;
        if (passOn(chain, lines->getExtent(extent), unit, line)) {
            delete lines;
            return chain;
        }
        const RasterRequest request{&kAsTheyAre, target.colour(), 8, 1, 0};
        auto* widened = new Ras2Img(lines, request, 0, extent.width, 0, extent.height);
        if (!widened)
            return makeError(kErrNoMemory, unit, line);
        if (passOn(chain, widened->pendingError(), unit, line)) {
            delete widened;
            return chain;
        }
        // The stages give rectangles, and this turns them back into lines so that the steps below
        // work on a RasFilt whichever way was taken.
        lines = new Img2Ras(widened);
        if (!lines)
            return makeError(kErrNoMemory, unit, line);
    }
    if (turn) {
        // At a quarter turn the whole image is read again for every strip:
        // the decoded lines are kept once.
        RasFilt* kept = new RasRep(lines);
        if (!kept) {
            delete lines;
            return makeError(kErrNoMemory, unit, line);
        }
        RasFilt* turned = new RasRot(kept, static_cast<std::uint16_t>(turn));
        if (!turned) {
            delete kept;
            return makeError(kErrNoMemory, unit, line);
        }
        if (passOn(chain, turned->pendingError(), unit, line)) {
            delete turned;
            return chain;
        }
        lines = turned;
    }
    // Widening follows the turn because it is the final width that must fit: 24 x 13 turned by 90
    // is 13 wide and grows to 16.
    if (passOn(chain, widen(lines, widthMultiple, unit, line), unit, line)) {
        delete lines;
        return chain;
    }
    // The lines are not deleted after this call, not even when it fails; just a half-made coded
    // source is dropped, and the caller sees null.
    if (passOn(chain, RasPipe::create(lines, target, coded, 0), unit, line)) {
        delete coded;
        coded = nullptr;
        return chain;
    }
    if (!coded)
        return makeError(kErrNoMemory, unit, line);
    return chain;
}

Error gather(ByteSrc& source, std::vector<std::uint8_t>& bytes, const char* unit, int line)
{
    bytes.clear();
    Error chain = 0;
    std::int32_t at = 0;
    if (passOn(chain, source.seek(0, kSeekStart, at), unit, line))
        return chain;
    for (;;) {
        const std::size_t filled = bytes.size();
        // The vector grows by a whole block before the read and is cut back to what arrived, so
        // the source writes straight into it.
        bytes.resize(filled + kGatherBlock);
        std::int32_t got = 0;
        if (passOn(chain, source.read(bytes.data() + filled, kGatherBlock, got), unit, line)) {
            bytes.resize(filled);
            return chain;
        }
        bytes.resize(filled + std::size_t(got));
        // A short block marks the end. 70000 bytes come as 65524 and 4476; exactly 65524 bytes
        // need a second read that gives 0.
        if (got < kGatherBlock)
            return chain;
    }
}

ByteSrc* memorySource(const std::vector<std::uint8_t>& bytes)
{
    void* block = nullptr;
    // An empty vector still asks for one byte, so a null block can only mean that the allocation
    // failed.
    if (isError(vexamem_Allocate(std::uint32_t(bytes.empty() ? 1 : bytes.size()), &block, __LINE__, "dsrastgen")) ||
        !block)
        return nullptr;
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    auto* source = new BuffSrc(block, std::int32_t(bytes.size()), true);
    if (source)
        source->setComplete();
    return source;
}

} // namespace vexa::raster
