// imaging/raster/raspipe.cpp — the raster pipe builder.

#include "imaging/raster/raspipe.h"

#include "imaging/codecs/codedsrc.h"
#include "imaging/raster/colfilt.h"
#include "imaging/raster/gray2bi.h"
#include "imaging/raster/pal2rgb.h"
#include "imaging/raster/rasfilters.h"

#undef VEXA_UNIT
// Chooses and stacks the filters that turn raster lines into the colour space, depth and layout of
// a target description, then puts the encoder on top. conversionStages looks the pair of colour
// spaces up in a table and gives stage flags; convert stacks the filters for them in a fixed
// order, together with the target's line order, mirroring, padding, planes and negation.
// attachEncoder wraps the finished chain in a byte source, and create runs both. The chain has one
// owner at a time, and a step that fails leaves its caller nothing to delete.
#define VEXA_UNIT "raspipe"

namespace vexa {

namespace {

// A bit of its own that matches no stage flag, so a pair that needs no conversion stays distinct
// from 0, which means refused.
constexpr std::uint32_t kAsIs = kPipeAsItIs;
// The custom palette to itself: as it is at the same depth, else refused.
constexpr std::uint32_t kCustomPair = 0x20000000u;

// A cell: the stages, and those used instead when chroma is subsampled.
struct Cell {
    // Zero stands for a refused pair, so an empty cell such as X refuses with and without
    // subsampling.
    std::uint32_t stages = 0;
    std::uint32_t subsampled = 0;
};

constexpr Cell same(std::uint32_t stages) { return Cell{stages, stages}; }

// Sources that go to colour through Y, Cr, Cb (greys and palettes).
constexpr Cell kPaletteTo7 = same(kPipePal2YRB | kPipeYRB2RGB | kPipeSwapRB);
constexpr Cell kPaletteTo8 = same(kPipePal2YRB | kPipeYRB2RGB);
constexpr Cell kPaletteTo9{kPipePal2YRB, kPipePal2YRB | kPipeSubsample};
// When subsampling, the exchanging form of that stage takes the place of YMN2YNM, so the two are
// not stacked together.
constexpr Cell kPaletteTo10{kPipePal2YRB | kPipeYMN2YNM, kPipePal2YRB | kPipeSubsampleExchanging};
constexpr Cell X{};

// Rows: source colour space 0 to 10; columns: target 0 to 10.
constexpr Cell kConversionTable[11][11] = {
    {same(kAsIs), X, X, X, X, X, X, X, X, X, X},
    {same(kPipeRasGr2Bi), same(kAsIs), same(kPipeC41281), X, X, X, X, kPaletteTo7, kPaletteTo8, kPaletteTo9, kPaletteTo10},
    {same(kPipeRasGr2Bi), X, same(kAsIs), X, X, X, X, kPaletteTo7, kPaletteTo8, kPaletteTo9, kPaletteTo10},
    {same(kPipePal2Y | kPipeRasGr2Bi), X, same(kPipePal2Y), same(kAsIs), X, X, X, kPaletteTo7, kPaletteTo8, kPaletteTo9,
     kPaletteTo10},
    {same(kPipePal2Y | kPipeRasGr2Bi), X, same(kPipePal2Y), X, same(kAsIs), X, X, kPaletteTo7, kPaletteTo8, kPaletteTo9,
     kPaletteTo10},
    {same(kPipePal2Y | kPipeRasGr2Bi), X, same(kPipePal2Y), X, X, same(kAsIs), X, kPaletteTo7, kPaletteTo8, kPaletteTo9,
     kPaletteTo10},
    {same(kPipePal2Y | kPipeRasGr2Bi), X, same(kPipePal2Y), X, X, X, same(kCustomPair), kPaletteTo7, kPaletteTo8,
     kPaletteTo9, kPaletteTo10},
    {same(kPipeSwapRB | kPipeRGB2Gray | kPipeRasGr2Bi), X, same(kPipeSwapRB | kPipeRGB2Gray), X, X, X, X, same(kAsIs),
     same(kPipeSwapRB), Cell{kPipeSwapRB | kPipeRGB2YRB, kPipeSwapRB | kPipeRGB2YYRB},
     Cell{kPipeSwapRB | kPipeRGB2YBR, kPipeSwapRB | kPipeRGB2YYBR}},
    {same(kPipeRGB2Gray | kPipeRasGr2Bi), X, same(kPipeRGB2Gray), X, X, X, X, same(kPipeSwapRB), same(kAsIs),
     Cell{kPipeRGB2YRB, kPipeRGB2YYRB}, Cell{kPipeRGB2YBR, kPipeRGB2YYBR}},
    {same(kPipeYRB2RGB | kPipeRGB2Gray | kPipeRasGr2Bi), X, same(kPipeYRB2RGB | kPipeRGB2Gray), X, X, X, X,
     same(kPipeYRB2RGB | kPipeSwapRB), same(kPipeYRB2RGB), Cell{kAsIs, kPipeSubsample},
     Cell{kPipeYMN2YNM, kPipeSubsampleExchanging}},
    {same(kPipeYMN2YNM | kPipeYRB2RGB | kPipeRGB2Gray | kPipeRasGr2Bi), X,
     same(kPipeYMN2YNM | kPipeYRB2RGB | kPipeRGB2Gray), X, X, X, X, same(kPipeYMN2YNM | kPipeYRB2RGB | kPipeSwapRB),
     same(kPipeYMN2YNM | kPipeYRB2RGB), Cell{kPipeYMN2YNM, kPipeSubsampleExchanging}, Cell{kAsIs, kPipeSubsample}},
};

// Puts a stage over the chain; on failure the chain is gone (destroyed).
template <class Filter, class... Args>
Error put(RasFilt*& chain, Args... args)
{
    if (Error e = stackFilter<Filter>(chain, args...); isError(e)) {
        delete chain;   // null when the stage held an error: it took the chain with it
        chain = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

} // namespace

namespace RasPipe {

std::uint32_t conversionStages(std::uint32_t sourceSpace, std::uint16_t sourceDepth, std::uint32_t targetSpace,
                               std::uint16_t targetDepth, bool subsampled)
{
    if (sourceSpace > kColourYCbCr || targetSpace > kColourYCbCr)
        return 0;
    if (sourceSpace == kColourCustom && sourceDepth != 1 && sourceDepth != 4 && sourceDepth != 8)
        return 0;
    const Cell& cell = kConversionTable[sourceSpace][targetSpace];
    // Source 8 to target 9 gives RGB2YRB normally and RGB2YYRB when subsampled, a single stage in
    // either case.
    const std::uint32_t stages = subsampled ? cell.subsampled : cell.stages;
    // The marker never leaves this function: custom 8 bits to custom 8 bits becomes as-is, while 8
    // to 4 becomes 0.
    if (stages == kCustomPair)
        return sourceDepth == targetDepth ? kAsIs : 0;
    return stages;
}

namespace {

// The fax codings' encoder stores a negative description itself (as their
// decoders apply it): lines negated before it would be negated twice.
bool encoderNegates(const EncDesc& target)
{
    const CD* cd = target.compression();
    if (!cd)
        return false;
    switch (cd->kind()) {
    case Compression::OrvMmr:
    case Compression::G3Mh:
    case Compression::G3Mr:
    case Compression::G4Mmr:
    case Compression::Tiff2: return true;
    default: return false;
    }
}

// Owns upstream from the start: an early return deletes it or, through put, leaves the chain
// destroyed, and lastFilter stays null until the last stage is in place.
Error convert(RasFilt* upstream, const EncDesc& target, RasFilt*& lastFilter, std::uint32_t ditherType, bool negate)
{
    lastFilter = nullptr;
    if (!upstream)
        return VEXA_ERROR(kErrBadArgument);
    if (Error e = upstream->pendingError(); isError(e)) {
        delete upstream;
        return VEXA_SITE(e);
    }
    const ColInfo* targetColour = target.colour();
    std::uint16_t depth = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream->getBitsPerPixel(depth))) {
        delete upstream;
        return chain;
    }
    const ColInfo* sourceColour = upstream->getColInfo();
    if (!targetColour || isError(targetColour->pendingError()) || !sourceColour ||
        isError(sourceColour->pendingError())) {
        // Without a colour-space id there is no cell to look up.
        VEXA_DIAGNOSE();
        delete upstream;
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, 1);
    }
    const auto targetDepth = static_cast<std::uint16_t>(target.bitsPerPixel());
    const std::uint32_t stages = conversionStages(sourceColour->colourSpace(), depth, targetColour->colourSpace(),
                                                  targetDepth, target.subsampled() != 0);
    if (stages == 0) {
        VEXA_DIAGNOSE();
        delete upstream;
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, 1);
    }
    const auto alignment = static_cast<std::uint16_t>(target.lineAlignment());
    RasFilt* lines = upstream;
    // Lines negated as they were decoded, to be negated again for a negative
    // target without a change of colours between: the two negations cancel
    // (only bits past a line's last pixel may come out otherwise).
    if (auto* negated = dynamic_cast<RasNeg*>(lines); negated && negate && stages == kAsIs && negated->upstream()) {
        // Detached before its filter is deleted, because lines goes on using what lay below it.
        // Clearing negate then keeps the closing RasNeg stage out.
        lines = negated->releaseUpstream();
        delete negated;
        negate = false;
    }
    auto want = [&](std::uint32_t flag) { return (stages & flag) != 0; };
    Error e = 0;
    // Runs left to right and stops at the first put that fails, since put returns 0 otherwise. The
    // order written here decides, not the value of the flags: SwapRB has a higher bit than
    // RGB2Gray yet comes before it, so source 7 to target 0 runs SwapRB, RGB2Gray, RasGr2Bi.
    // RasPad is added for as-is pairs too, after the stages that flip or mirror and before those
    // that subsample, go to planes or negate.
    if ((want(kPipeC41281) && (e = put<C41281>(lines, alignment))) || (want(kPipePal2Y) && (e = put<Pal2Y>(lines))) ||
        (want(kPipePal2YRB) && (e = put<Pal2YRB>(lines))) || (want(kPipeYMN2YNM) && (e = put<YMN2YNM>(lines))) ||
        (want(kPipeYRB2RGB) && (e = put<YRB2RGB>(lines))) || (want(kPipeSwapRB) && (e = put<SwapRB>(lines))) ||
        (want(kPipeRGB2Gray) && (e = put<RGB2Gray>(lines))) || (want(kPipeRGB2YRB) && (e = put<RGB2YRB>(lines))) ||
        (want(kPipeRGB2YBR) && (e = put<RGB2YBR>(lines))) ||
        (want(kPipeRasGr2Bi) && (e = put<RasGr2Bi>(lines, ditherType))) ||
        // Bottom line first: the lines are kept so they can be read backwards.
        (target.lineOrder() == 0 && ((e = put<RasRep>(lines)) || (e = put<WrFlip>(lines)))) ||
        (target.mirrored() && (e = put<LRevFilt>(lines))) || (e = put<RasPad>(lines, alignment)) ||
        (want(kPipeSubsample) && (e = put<YXX2YYXX>(lines, 0u))) ||
        (want(kPipeSubsampleExchanging) && (e = put<YXX2YYXX>(lines, 1u))) ||
        (want(kPipeRGB2YYRB) && (e = put<RGB2YYRB>(lines))) || (want(kPipeRGB2YYBR) && (e = put<RGB2YYBR>(lines))) ||
        (target.componentCount() == 3 && (e = put<IntTo3>(lines))) || (negate && (e = put<RasNeg>(lines))))
        return e;
    lastFilter = lines;
    return 0;
}

} // namespace

// No encoder is attached here, so a negative target is negated in the chain whatever its coding;
// create leaves that out for the codings whose encoder does it.
Error buildConversion(RasFilt* upstream, const EncDesc& target, RasFilt*& lastFilter, std::uint32_t ditherType)
{
    return convert(upstream, target, lastFilter, ditherType, target.negative() != 0);
}

Error attachEncoder(RasFilt* chain, const EncDesc& target, ByteSrc*& byteSource)
{
    byteSource = nullptr;
    if (!chain)
        return VEXA_ERROR(kErrBadArgument);
    if (Error e = chain->pendingError(); isError(e)) {
        delete chain;
        return VEXA_SITE(e);
    }
    const CD* compression = target.compression();
    if (!compression) {
        delete chain;
        return VEXA_ERROR(kErrBadArgument);
    }
    CodedSrc* encoder = nullptr;
    Error result = 0;
    // From this call on the chain is no longer deleted here, not even on failure: createEncoder is
    // relied on to have taken it over. The encoder pointer may be null when an error comes back,
    // and deleting null does nothing.
    if (VEXA_PASS(result, compression->createEncoder(chain, target, encoder))) {
        delete encoder;
        return result;
    }
    if (!encoder) {
        // A descriptor that cannot encode: there is no encoder to ask.
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    }
    if (VEXA_PASS(result, encoder->pendingError())) {
        delete encoder;
        return result;
    }
    // A target with bit order 0 gets its bytes through BitOrder. Once constructed, that filter
    // holds the encoder, so when it reports an error only the filter is deleted.
    if (target.bitOrder() == 0) {
        auto* reversed = new BitOrder(encoder);
        if (!reversed) {
            delete encoder;
            return VEXA_ERROR(kErrNoMemory);
        }
        if (VEXA_PASS(result, reversed->pendingError())) {
            delete reversed;
            return result;
        }
        encoder = reversed;
    }
    byteSource = encoder;
    return 0;
}

Error create(RasFilt* upstream, const EncDesc& target, ByteSrc*& byteSource, std::uint32_t ditherType)
{
    byteSource = nullptr;
    RasFilt* chain = nullptr;
    Error result = 0;
    // Negation must happen once: a negative G4Mmr target leaves it to its encoder, while a coding
    // outside the encoderNegates list gets it in the chain. When convert fails, chain is null and
    // upstream is already gone, so there is nothing to free.
    if (VEXA_PASS(result, convert(upstream, target, chain, ditherType, target.negative() && !encoderNegates(target))))
        return result;
    if (VEXA_PASS(result, attachEncoder(chain, target, byteSource)))
        return result;
    return result;
}

} // namespace RasPipe
} // namespace vexa
