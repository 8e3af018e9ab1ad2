// imaging/raster/ras2img.cpp — the raster-to-image conversion and its
// selection table.

#include "imaging/raster/ras2img.h"

#include "imaging/raster/colfilt.h"
#include "imaging/raster/gray2bi.h"
#include "imaging/raster/imgcpy.h"
#include "imaging/raster/pal2rgb.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/rasimscl.h"
#include "imaging/raster/rgb2pal.h"

#include <initializer_list>

#undef VEXA_UNIT
// Builds a chain of filters that turns raster lines of one colour space into an image of another,
// and reads through it. rasterToImageStages looks up which stages a pair of colour spaces needs;
// the constructor then stacks the line stages on the source, the scaling stage on those, and the
// image stages on top. Each stage owns the one below, so last_ stands for the whole chain: the
// read methods forward to it and the destructor deletes only it. Construction failures are kept in
// pending_.
#define VEXA_UNIT "ras2img"

namespace vexa {

namespace {

constexpr std::uint32_t S = kStageScale;
// Cells the table's rules decide from more than the two colour spaces.
constexpr std::uint32_t kBilevelOnFixed = 0x80000000u;   // 3: with Gray2Pal; 4, 5: without
// This and the other two special values are matched as whole cells in rasterToImageStages and
// replaced there, so they never reach stages_.
constexpr std::uint32_t kFixedOnFixed = 0x40000000u;     // the same palette: S; another: through Y, Cr, Cb
constexpr std::uint32_t kCustomOnCustom = 0x20000000u;   // S at the same depth, else refused

// Rows: source colour space 0, 1, 2, 3-5, 6, 7, 8, 9; columns: target 0,
// 1, 2, 3-5, 6, 7, 8, 9. 0 is refused.
constexpr std::uint32_t kTable[8][8] = {
    {S, S | kStageBilevelTo4, S | kStageBilevelTo8, kBilevelOnFixed, 0, kStagePal2RGB | kStageSwapRB | S,
     kStagePal2RGB | S, 0},
    {S | kStageGray2Bi, S, S | kStageGrey16To8, S | kStageGrey16To8 | kStageGray2Pal, 0,
     kStagePal2RGB | kStageSwapRB | S, kStagePal2RGB | S, 0},
    {S | kStageGray2Bi, kStageC81241 | S, S, S | kStageGray2Pal, 0, kStagePal2RGB | kStageSwapRB | S,
     kStagePal2RGB | S, 0},
    {kStagePal2Y | S | kStageGray2Bi, kStagePal2Y | kStageC81241 | S, kStagePal2Y | S, kFixedOnFixed, 0,
     kStagePal2RGB | kStageSwapRB | S, kStagePal2RGB | S, kStagePal2YRB | S},
    {kStagePal2Y | S | kStageGray2Bi, kStagePal2Y | kStageC81241 | S, kStagePal2Y | S,
     kStagePal2YRB | S | kStageYRB2Pal, kCustomOnCustom, kStagePal2RGB | kStageSwapRB | S, kStagePal2RGB | S,
     kStagePal2YRB | S},
    {kStageSwapRB | kStageRGB2Gray | S | kStageGray2Bi, kStageSwapRB | kStageRGB2Gray | kStageC81241 | S,
     kStageSwapRB | kStageRGB2Gray | S, kStageSwapRB | S | kStageRGB2Pal, 0, S, kStageSwapRB | S, 0},
    {kStageRGB2Gray | S | kStageGray2Bi, kStageRGB2Gray | kStageC81241 | S, kStageRGB2Gray | S, S | kStageRGB2Pal, 0,
     kStageSwapRB | S, S, 0},
    {kStageYRB2RGB | kStageRGB2Gray | S | kStageGray2Bi, kStageYRB2RGB | kStageRGB2Gray | kStageC81241 | S,
     kStageYRB2RGB | kStageRGB2Gray | S, S | kStageYRB2Pal, 0, kStageYRB2RGB | kStageSwapRB | S,
     kStageYRB2RGB | S, S},
};

int column(std::uint32_t space)
{
    // Ten colour spaces share eight rows and columns, because the three fixed palettes count as
    // one: 5 gives 3 and 9 gives 7. A larger space would index past the table, so the caller must
    // check the range first.
    if (space <= kColourGrey256)
        return static_cast<int>(space);
    if (space <= kColourCube666)
        return 3;
    return static_cast<int>(space) - 2;   // 6..9 give 4..7
}

} // namespace

std::uint32_t rasterToImageStages(std::uint32_t sourceSpace, std::uint16_t sourceDepth, std::uint32_t targetSpace,
                                  std::uint16_t targetDepth)
{
    if (sourceSpace > kColourYCrCb || targetSpace > kColourYCrCb)
        return 0;
    if (sourceSpace == kColourCustom && sourceDepth != 1 && sourceDepth != 4 && sourceDepth != 8)
        return 0;
    const std::uint32_t cell = kTable[column(sourceSpace)][column(targetSpace)];
    switch (cell) {
    // Each case widens the pixels to 8 bits after scaling; only kColourFixed16 then needs them
    // mapped to its palette.
    case kBilevelOnFixed: return targetSpace == kColourFixed16 ? S | kStageBilevelTo8 | kStageGray2Pal : S | kStageBilevelTo8;
    case kFixedOnFixed: return sourceSpace == targetSpace ? S : kStagePal2YRB | S | kStageYRB2Pal;
    case kCustomOnCustom: return sourceDepth == targetDepth ? S : 0;
    default: return cell;
    }
}

Ras2Img::Ras2Img(RasFilt* source, const RasterRequest& request, std::int32_t x, std::int32_t width, std::int32_t y,
                 std::int32_t height)
    : target_{x, width, y, height}, ditherType_(request.value4)
{
    // The source belongs to this object from the call on, whatever the outcome: the early returns
    // delete it or the stage that holds it, so the caller must not.
    if (!source || !request.colour || isError(request.colour->pendingError()) || !request.map || request.flag != 1) {
        VEXA_DIAGNOSE();
        delete source;
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, source->getBitsPerPixel(depth))) {
        delete source;
        return;
    }
    const ColInfo* colour = source->getColInfo();
    if (!colour)
        VEXA_DIAGNOSE();
    stages_ = rasterToImageStages(colour ? colour->colourSpace() : kColourYCbCr, depth, request.colour->colourSpace(),
                                  request.bitsPerPixel);
    if (stages_ == 0) {
        // Nothing turns the one into the other: reading would find no stage.
        VEXA_DIAGNOSE();
        delete source;
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    // Each stage takes over the one below, also when it fails; a failed
    // stage is destroyed with all it holds. A null stage (no memory) took
    // nothing over.
    struct LineStage { std::uint32_t flag; RasFilt* (*make)(RasFilt*); };
    // The order of this array is the order of processing, whatever the order of the flags in a
    // table cell. Going from space 7 to space 1 runs SwapRB, RGB2Gray and C81241, and then the
    // scaling; RGB2Gray therefore gets its components already swapped.
    static constexpr LineStage kLineStages[] = {
        {kStagePal2Y, [](RasFilt* u) -> RasFilt* { return new Pal2Y(u); }},
        {kStagePal2YRB, [](RasFilt* u) -> RasFilt* { return new Pal2YRB(u); }},
        {kStagePal2RGB, [](RasFilt* u) -> RasFilt* { return new Pal2RGB(u); }},
        {kStageYRB2RGB, [](RasFilt* u) -> RasFilt* { return new YRB2RGB(u); }},
        {kStageSwapRB, [](RasFilt* u) -> RasFilt* { return new SwapRB(u); }},
        {kStageRGB2Gray, [](RasFilt* u) -> RasFilt* { return new RGB2Gray(u); }},
        {kStageC81241, [](RasFilt* u) -> RasFilt* { return new C81241(u, 4); }},
    };
    RasFilt* lines = source;
    // A working copy, so that clearing a flag below leaves the full selection in stages_.
    std::uint32_t left = stages_;
    for (const LineStage& stage : kLineStages) {
        if (!(left & stage.flag))
            continue;
        // A palette expanded to R, G, B and then swapped to B, G, R is
        // expanded to B, G, R at once.
        const bool straightToBgr = stage.flag == kStagePal2RGB && (left & kStageSwapRB);
        if (straightToBgr)
            left &= ~std::uint32_t{kStageSwapRB};
        RasFilt* next = straightToBgr ? new Pal2BGR(lines) : stage.make(lines);
        if (!next) {
            delete lines;
            pending_ = VEXA_ERROR(kErrNoMemory);
            return;
        }
        lines = next;
        // lines already points to the new stage, so deleting it also destroys the stages beneath
        // it, down to the source.
        if (Error e = lines->pendingError(); isError(e)) {
            pending_ = VEXA_SITE(e);
            delete lines;
            return;
        }
    }
    last_ = new RasImScl(lines, *request.map, 0);
    if (!last_) {
        delete lines;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // The failed stage is not deleted here: it stays in last_, and the destructor frees it along
    // with the lines it took over.
    if (Error e = last_->pendingError(); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    const ColInfo* target = request.colour;
    // The order matters here as well: widening comes before the palette, so space 1 to a fixed
    // palette runs kStageGrey16To8 and then kStageGray2Pal. Since these stages sit above the
    // scaling, they work on pixels already at the target size.
    for (std::uint32_t flag : {kStageBilevelTo8, kStageBilevelTo4, kStageGrey16To8, kStageGray2Pal, kStageGray2Bi,
                               kStageYRB2Pal, kStageRGB2Pal}) {
        if (!(stages_ & flag))
            continue;
        ImgSrc* upstream = last_;
        ImgSrc* next = nullptr;
        switch (flag) {
        case kStageBilevelTo8:
        case kStageGrey16To8: next = new ImgBpp(upstream, 8); break;
        case kStageBilevelTo4: next = new ImgBpp(upstream, 4); break;
        case kStageGray2Pal: next = new Gray2Pal(upstream, target); break;
        // The stage gets the address of a member, not of the request's value, so the address stays
        // good for as long as this object lives.
        case kStageGray2Bi: next = new Gray2Bi(upstream, &ditherType_); break;
        case kStageYRB2Pal: next = new YRB2Pal(upstream, target); break;
        default: next = new RGB2Pal(upstream, target); break;
        }
        if (!next) {
            pending_ = VEXA_ERROR(kErrNoMemory);
            return;   // the upstream is still the last stage and is destroyed with this object
        }
        last_ = next;
        if (Error e = last_->pendingError(); isError(e)) {
            pending_ = VEXA_SITE(e);
            return;
        }
    }
}

Ras2Img::~Ras2Img() { delete last_; }

Error Ras2Img::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 0;
    // When construction failed before the scaling stage, there is no chain to ask and the stored
    // error is returned instead.
    return last_ ? last_->getBitsPerPixel(depth) : pending_;
}

Error Ras2Img::getExtent(Rect& extent)
{
    extent.clear();
    return last_ ? last_->getExtent(extent) : pending_;
}

const ColInfo* Ras2Img::getColInfo() { return last_ ? last_->getColInfo() : nullptr; }

Error Ras2Img::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode, Rect& delivered)
{
    delivered.clear();
    if (!last_)
        return pending_ ? pending_ : VEXA_ERROR(kErrBadArgument);
    // Only the part inside the target area is read. A request wholly outside it succeeds with
    // delivered left empty and the buffer untouched.
    const Rect clipped = requested.intersect(target_);
    if (clipped.isEmpty())
        return 0;
    Error chain = 0;
    // bufferRect is passed on unclipped, because it describes the layout of the caller's buffer
    // and not the area to be read.
    VEXA_PASS(chain, last_->readRect(buffer, bufferRect, clipped, mode, delivered));
    return chain;
}

} // namespace vexa
