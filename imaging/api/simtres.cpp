// imaging/api/simtres.cpp — the exports that copy a resource and make the
// two annotation resources: a highlight (a filled rectangle) and a mask (a
// frame drawn as presentation text).

#include "imaging/api/apiargs.h"
#include "imaging/api/bytesrc.h"
#include "imaging/api/frame.h"
#include "imaging/api/vexaapi.h"
#include "imaging/foundation/str.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/page.h"
#include "imaging/model/resource.h"

#include <cstring>
#include <vector>

#undef VEXA_UNIT
// Builds the two annotation pages and the copy of a resource, and hands each result to the client
// as a handle. Both annotation exports run the same path: startAnnotation checks the arguments and
// works out the pixel size, a metaobject is made from that size, createPData wraps it, and
// annotationPage puts it on a new Page of the caller's size. Ownership moves along that path, so
// each step frees just what the next one has not yet taken. Errors are recorded in the
// ExportFrame, and its finish() gives the return code.
#define VEXA_UNIT "simtres"

namespace vexa {

namespace {

// Used both for the pixel size of the drawing and for the resolution given to its metaobject; the
// two must agree or the drawing would no longer match the page.
constexpr double kAnnotationPerInch = 1440.0;
constexpr std::uint32_t kMaskFlag = 1, kHighlightFlag = 2;
constexpr std::uint8_t kDefaultHighlight[3] = {0xFF, 0xFF, 0x00};

// PTOCA control sequences of the frame.
enum : std::uint8_t {
    kAbsoluteMoveInline = 0xC7,
    kRelativeMoveInline = 0xC9,
    kAbsoluteMoveBaseline = 0xD3,
    kRelativeMoveBaseline = 0xD5,
    kDrawInlineRuleLast = 0xE4,   // the unchained form, ending the chain
    kDrawInlineRule = 0xE5,
    kDrawBaselineRule = 0xE7,
};
// Taken off a whole side, so a centred frame stands 77 pixels in from each edge.
constexpr std::int32_t kMaskMargin = 154;
// The largest positive value that fits the signed two-byte operand of a control sequence.
constexpr std::int32_t kMaxPiece = 32767;

// The order counts: size is tested for null before it is read, and its denominators before the
// signs of its values are looked at.
bool checkAnnotation(ExportFrame& call, std::uint32_t unit, const SimRationalPair* size, SimHandle* out)
{
    return call.output(out) && call.require(isApiUnit(unit), kSimBadUnit, __LINE__) &&
           call.require(size && !hasZeroDenominator(*size), kSimBadSize, __LINE__) &&
           call.require(isPositive(size->x) && isPositive(size->y), kSimBadSize, __LINE__);
}

// The size in pixels of 1/1440 inch.
void annotationPixels(std::uint32_t unit, const SimRationalPair& size, std::int32_t& width, std::int32_t& height)
{
    // A pixel size is only rounded up: 5/2 becomes 3.
    if (unit == kApiUnitPixel) {
        width = Float(toDouble(size.x)).ceil();
        height = Float(toDouble(size.y)).ceil();
        return;
    }
    // perUnit is the number of 1/1440 inch pixels in one of the caller's units. For inches it is
    // 1440, so a width of 1/2 becomes 720. Rounding up keeps a tiny positive size from ending as 0
    // pixels.
    const double perUnit = Resolution(kAnnotationPerInch, kUnitInch).convert(unitFromApi(static_cast<std::int32_t>(unit))).value();
    width = Float(toDouble(size.x) * perUnit).ceil();
    height = Float(toDouble(size.y) * perUnit).ceil();
}

// The checks and the name and pixel size both annotations start from.
bool startAnnotation(ExportFrame& call, const SIMNLSNAME* name, std::uint32_t unit, const SimRationalPair* size,
                     SimHandle* out, NLStr& text, std::int32_t& width, std::int32_t& height)
{
    if (!checkAnnotation(call, unit, size, out) || !call.run(nameFromBlock(name, text), __LINE__))
        return false;
    // Reads through size, which is only known to be non-null once checkAnnotation has passed.
    annotationPixels(unit, *size, width, height);
    return true;
}

// A page of the caller's size holding object as its only presentation
// object, at the origin; takes the object over in every outcome.
Error annotationPage(const NLStr& name, std::uint32_t unit, const SimRationalPair& size, std::uint32_t flag,
                     PData* object, std::int32_t width, std::int32_t height, Page*& page)
{
    // The callers pass the result of createPData straight in, so a failed creation is reported
    // here.
    if (!object)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = object->queryError(); isError(e)) {
        delete object;
        return VEXA_SITE(e);
    }
    page = new Page(name, toRation(size.x), toRation(size.y), unitFromApi(static_cast<std::int32_t>(unit)), flag);
    if (!page) {
        delete object;
        return VEXA_ERROR(kErrNoMemory);
    }
    Error result = page->queryError();
    if (!isError(result)) {
        const Ration zero(0, 1);
        // With kErrAlreadyHeld the object has not passed to the new page and is deleted here.
        // After any other error it is left to the page; deleting it as well would free it twice.
        result = page->insertPresObj(0, object, zero, zero, Ration(width, 1), Ration(height, 1), zero, zero, kUnitPixel,
                                     kMappingPositionToo, 0);
        if (isError(result) && codeOf(result) == kErrAlreadyHeld)
            delete object;
    } else {
        delete object;
    }
    // page is set back to null after the delete, so the caller gets either a usable page or none.
    if (isError(result)) {
        delete page;
        page = nullptr;
        return VEXA_SITE(result);
    }
    return 0;
}

// Writes four bytes: a length that counts itself, the type, and the value with its high byte
// first. An inline move of 1000 (0x03E8) becomes 04 C7 03 E8. Values above 32,767 must be split by
// appendPieces first.
void appendSequence(std::vector<std::uint8_t>& chain, std::uint8_t type, std::int32_t value)
{
    chain.insert(chain.end(), {0x04, type, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// A length as rules or moves of at most 32,767 each.
void appendPieces(std::vector<std::uint8_t>& chain, std::uint8_t type, std::int32_t length, std::uint8_t lastType)
{
    // Division rounded up, for a length of at least 1: 32,767 gives one piece, 40,000 gives two,
    // of 32,767 and 7,233.
    const std::int32_t pieces = (length - 1) / kMaxPiece + 1;
    for (std::int32_t i = 0; i < pieces; ++i) {
        // Only the final piece gets lastType, so a type that ends the chain cannot appear before
        // the length is used up.
        const std::int32_t piece = i + 1 < pieces ? kMaxPiece : length - (pieces - 1) * kMaxPiece;
        appendSequence(chain, i + 1 < pieces ? type : lastType, piece);
    }
}

// A side of 1000 gives 846, one of 200 gives 154 and one of 100 stays 100. At 308 both rules give
// 154, so the result does not jump there.
std::int32_t frameSide(std::int32_t side)
{
    if (side >= 2 * kMaskMargin)
        return side - kMaskMargin;
    return side >= kMaskMargin ? kMaskMargin : side;
}

// The frame as a chain of control sequences: centred, its sides 154 pixels
// shorter than the page's (or as long as they are when short).
std::vector<std::uint8_t> maskChain(std::int32_t width, std::int32_t height)
{
    const std::int32_t bw = frameSide(width), bh = frameSide(height);
    // Since frameSide takes off at most 154, these offsets never exceed 77 and need no splitting.
    // A page 1000 wide has bw 846 and x0 77.
    const std::int32_t x0 = (width - bw) / 2, y0 = (height - bh) / 2;
    std::vector<std::uint8_t> chain{0x2B, 0xD3};
    appendSequence(chain, kAbsoluteMoveInline, x0);
    appendSequence(chain, kAbsoluteMoveBaseline, y0);
    appendPieces(chain, kDrawInlineRule, bw, kDrawInlineRule);           // top
    appendPieces(chain, kDrawBaselineRule, bh, kDrawBaselineRule);       // left
    // Drawing a rule leaves the current position where it was, so after the top and left rules the
    // position is still the top left corner and this move starts from there.
    appendPieces(chain, kRelativeMoveInline, bw, kRelativeMoveInline);   // to the top right corner
    appendPieces(chain, kDrawBaselineRule, bh, kDrawBaselineRule);       // right
    // Only the inline position goes back; the baseline is still y0, so the next move down by bh
    // reaches the bottom edge.
    appendSequence(chain, kAbsoluteMoveInline, x0);
    appendPieces(chain, kRelativeMoveBaseline, bh, kRelativeMoveBaseline);   // to the bottom left corner
    // The last sequence must be the unchained form, because nothing follows it.
    appendPieces(chain, kDrawInlineRule, bw, kDrawInlineRuleLast);           // bottom
    return chain;
}

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsDuplicateResource(SimHandle resource, SimHandle* copy, rcStruct* rc)
{
    // Cleared before any check, so a bad resource handle also leaves the caller with 0.
    if (copy)
        *copy = 0;
    ExportFrame call(VEXA_UNIT, 0x70d00, rc);
    Resource* res = nullptr;
    if (!call.handle(resource, kSimKindResource, res) || !call.output(copy))
        return call.finish();
    Resource* made = nullptr;
    // made is tested before it is asked for its own error, and deleting null does nothing, so one
    // branch covers each way of failing.
    if (!call.run(res->duplicate(made), __LINE__) || !made || !call.run(made->queryError(), __LINE__))
        delete made;
    else
        *copy = made->handle();
    return call.finish();
}

std::int32_t SimTbsCreateHighlightResource(const SIMNLSNAME* name, std::uint32_t unit, const SimRationalPair* size,
                                           const std::uint8_t* colour, SimHandle* resource, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70d02, rc);
    NLStr text;
    std::int32_t width = 0, height = 0;
    if (!startAnnotation(call, name, unit, size, resource, text, width, height))
        return call.finish();
    const std::uint8_t* c = colour ? colour : kDefaultHighlight;
    // The first two bytes form one value, low byte first: 10 20 30 in hex gives 0x2010 and 0x30.
    // The caller must supply three bytes.
    const GraphicColour fill{static_cast<std::uint16_t>(c[0] | c[1] << 8), c[2]};
    const Resolution perInch(kAnnotationPerInch, kUnitInch);
    auto* meta = new GraphicMetaobj(NLStr("", 850), perInch, perInch, width, height, fill);
    if (!meta) {
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    if (!call.run(meta->queryError(), __LINE__)) {
        delete meta;
        return call.finish();
    }
    // If no PData comes back, the metaobject still belongs to this function; otherwise it goes
    // with the PData. annotationPage turns the null into an error.
    PData* graphic = meta->createPData();
    if (!graphic)
        delete meta;
    Page* page = nullptr;
    if (call.run(annotationPage(text, unit, *size, kHighlightFlag, graphic, width, height, page), __LINE__))
        *resource = page->handle();
    return call.finish();
}

std::int32_t SimTbsCreateMaskResource(const SIMNLSNAME* name, std::uint32_t unit, const SimRationalPair* size,
                                      SimHandle* resource, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70d06, rc);
    NLStr text;
    std::int32_t width = 0, height = 0;
    if (!startAnnotation(call, name, unit, size, resource, text, width, height))
        return call.finish();
    const std::vector<std::uint8_t> chain = maskChain(width, height);
    void* block = nullptr;
    // The chain is a local vector, so its bytes are copied to a library block that the source can
    // own and free after this function has returned.
    if (!call.run(vexamem_Allocate(static_cast<std::uint32_t>(chain.size()), &block, __LINE__, VEXA_UNIT), __LINE__))
        return call.finish();
    std::memcpy(block, chain.data(), chain.size());
    auto* source = new BuffSrc(block, static_cast<std::int32_t>(chain.size()), true);
    if (!source) {
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    // The frame is finished, so the source is closed to further data before the metaobject gets
    // it.
    source->setComplete();
    const Resolution perInch(kAnnotationPerInch, kUnitInch);
    auto* meta = new PTextMetaobj(text, source, nullptr, width, height, perInch, perInch);
    if (!meta) {
        delete source;
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    // From here on the metaobject holds the source, and deleting meta is enough.
    if (!call.run(meta->queryError(), __LINE__)) {
        delete meta;
        return call.finish();
    }
    PData* mask = meta->createPData();
    if (!mask)
        delete meta;
    Page* page = nullptr;
    // annotationPage takes mask over whatever happens, so nothing is left to free here.
    if (call.run(annotationPage(text, unit, *size, kMaskFlag, mask, width, height, page), __LINE__))
        *resource = page->handle();
    return call.finish();
}

} // extern "C"
