// imaging/datastreams/modca/modobj.cpp — the contents of a page's objects:
// IOCA and IM images, graphics data, presentation text, and the includes of
// page overlays.

#include "imaging/datastreams/modca/modctx.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/ioca/ioca.h"
#include "imaging/model/moparr.h"
#include "imaging/model/mopipe.h"

#include <new>

#undef VEXA_UNIT
// Each error made below carries this name with its line, so any definition left over from a header
// is dropped first.
#define VEXA_UNIT "dsmodobj"

namespace vexa {
namespace modca {

namespace {

// The caller passes its own __LINE__, because taken in here it would name this helper and not the
// check that failed.
Error malformed(int line, std::uint32_t detail) { return makeError(kErrMalformed, VEXA_UNIT, line, detail); }

Resolution perInch(std::uint32_t units) { return Resolution(double(units), kUnitInch); }
} // namespace

// Units count per ten inches and are rounded to whole dots per inch: 2395 to 2404 all give 240.
// Values below 6 give 1, so a resolution is not rounded down to zero.
Error Context::imageDataDescriptor()
{
    Error chain = 0;
    if (VEXA_PASS(chain, readSized(17, 21)))
        return chain;
    auto rounded = [](std::uint32_t units) { return (units < 6 ? 10 : units + 5) / 10; };
    const std::uint32_t xUnits = be(1, 2), yUnits = be(3, 2), width = be(5, 2), height = be(7, 2);
    imageXRes = perInch(rounded(xUnits));
    imageYRes = perInch(rounded(yUnits));
    imageWidth = std::int32_t(width);
    imageHeight = std::int32_t(height);
    // Tested on the raw fields, since rounding has already turned a zero unit into 1 and would
    // hide it. Zero and anything above 0x7FFF are refused.
    auto bad = [](std::uint32_t v) { return v == 0 || (v & 0x8000); };
    if (be(0, 1) != 0 || bad(xUnits) || bad(yUnits) || bad(width) || bad(height))
        return malformed(__LINE__, kDetailValue);
    // The length counts the eight introducer bytes, so 21 leaves 13 data bytes, the last four at
    // offsets 9 to 12. A length of 17 ends before them, and 18 to 20 cuts them short, which only
    // strict reading refuses.
    if (sfLength > 20) {
        if (strict && !(be(9, 3) == 0xF70201 && (be(12, 1) == 0x0A || be(12, 1) == 0x0B)))
            return malformed(__LINE__, kDetailValue);
    } else if (sfLength >= 18 && strict) {
        return malformed(__LINE__, kDetailMissing);
    }
    return chain;
}

// Gives up the nested parser after a failure and puts the main stream behind the whole run. The
// move needs rasterData, so the pointers are cleared after it; the parser itself stays in
// nestedPipes.
void Context::abandonImage()
{
    sfPending = false;
    nestedPipe = nullptr;
    if (rasterData) {
        // Behind the last data field of the run: the next introducer.
        std::int32_t end = 0;
        rasterData->seek(0, kSeekEnd, end);
        moveTo(*source, tell(*rasterData->inner()));
    }
    rasterData = nullptr;
    rasterSource = nullptr;
}

// Hands out one metaobject of the nested IOCA parser a call. While sfPending is set the same run
// is still being drained, and the next call goes on where this one stopped; the parser's end, or
// an error from it, clears the flag. A parser that is set with no field pending is first taken
// back to its start.
Error Context::imagePictureData(Metaobj*& made)
{
    if (sfLength <= kIntroducerSize)
        return 0;
    if (strict && sfLength > 0x7FFF)
        return malformed(__LINE__, kDetailValue);
    Error chain = 0;
    std::int32_t at = 0;
    if (!sfPending && nestedPipe && VEXA_PASS(chain, nestedPipe->seek(0, kSeekStart, at)))
        return chain;
    if (!nestedPipe) {
        DsModSrc* data = nullptr;
        if (VEXA_PASS(chain, openRun(kIPD, data)))
            return chain;
        MOPipe* pipe = createIocaParser(data, strict, interchangeSet != 0 ? 1 : 0);
        // Without a parser the source is still this method's to delete. Once there is one, the
        // source goes with it, and rasterData and rasterSource only borrow.
        if (!pipe) {
            delete data;
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
        // Stored before the error check, so that an early return leaves the parser with an owner
        // while nestedPipe stays null.
        nestedPipes.emplace_back(pipe);
        if (VEXA_PASS(chain, pipe->pendingError()))
            return chain;
        rasterSource = data->inner();
        rasterData = data;
        nestedPipe = pipe;
    }
    sfPending = true;
    Metaobj* next = nullptr;
    if (VEXA_PASS(chain, nestedPipe->getNext(next))) {
        // The image's data cannot be read: the main stream goes on behind
        // them all the same, so that nothing is read twice.
        delete next;
        abandonImage();
        return chain;
    }
    const std::uint32_t type = next ? next->queryType() : 0;
    if (type == kMetaEnd) {
        delete next;
        nestedPipe = nullptr;
        sfPending = false;
        // The nested parser has moved the underlying source past the run. The main stream takes
        // over that position, or it would meet the same data fields again.
        moveTo(*source, tell(*rasterSource));
        rasterSource = nullptr;
        rasterData = nullptr;
        return chain;
    }
    if (type == kMetaImage) {
        auto* image = static_cast<ImageMetaobj*>(next);
        const std::int32_t w = image->width(), h = image->height();
        // The rule below divides by the image's own size.
        if (w <= 0 || h <= 0) {
            delete image;
            abandonImage();
            return malformed(__LINE__, kDetailValue);
        }
        const double xr = imageXRes.convert(kUnitInch).value(), yr = imageYRes.convert(kUnitInch).value();
        // A descriptor that states a page resolution, or a grid much larger
        // than the image's, gives way to the image's own values.
        const bool useImage = xr == 1440.0 || xr == 240.0 || yr == 1440.0 || yr == 240.0 || imageWidth / w >= 4 ||
                              imageHeight / h >= 4;
        // All four change together, so that size and resolution stay a matching pair. They are
        // context fields, so a further image of the run is compared with these values and not with
        // the descriptor's.
        if (useImage) {
            imageWidth = w;
            imageHeight = h;
            imageXRes = image->dataXResolution();
            imageYRes = image->dataYResolution();
        }
        // The placed copy takes the image's own grid as its data and the
        // descriptor's as its presentation.
        const Resolution dataX = image->dataXResolution(), dataY = image->dataYResolution();
        // The source and the encoding belong to the parsed image, which is deleted below; the
        // placed copy therefore needs clones made before that.
        ByteSrc* coded = image->coded() ? image->coded()->clone() : nullptr;
        EncDesc* encoding = nullptr;
        if (image->presentationEncoding())
            image->presentationEncoding()->clone(encoding);
        auto* codedSrc = dynamic_cast<CodedSrc*>(coded);
        delete image;
        // The cast gives null both for a missing clone and for one that is not a CodedSrc, so the
        // deletion goes through the uncast pointer.
        if (!codedSrc || !encoding) {
            delete coded;
            delete encoding;
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
        made = new ImageMetaobj(NLStr("", 850), w, h, dataX, dataY, imageWidth, imageHeight, imageXRes,
                                               imageYRes, codedSrc, encoding);
        if (!made) {
            delete codedSrc;
            delete encoding;
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
        return chain;
    }
    // Anything but an image or the end passes through unchanged. A null next counts as type 0 and
    // leaves made null.
    made = next;
    return chain;
}

// Sets the IM image's grid for the object area and the image alike. The area has a single
// resolution, so unequal units are refused even when reading is not strict.
Error Context::imageInputDescriptor()
{
    Error chain = 0;
    if (VEXA_PASS(chain, readSized(40, 44)))
        return chain;
    if (strict && be(12, 2) != 0)
        return malformed(__LINE__, kDetailValue);
    const std::uint32_t xUnits = be(14, 2), yUnits = be(16, 2);
    if (xUnits != yUnits || (strict && xUnits != 2400 && xUnits != 14400))
        return malformed(__LINE__, kDetailValue);
    if (strict && (be(0, 4) != 0x00000960 || be(4, 4) != 0x09600000 || be(8, 4) != 0 || be(22, 3) != 0 ||
                   be(25, 3) != 0x002D00))
        return malformed(__LINE__, kDetailValue);
    // Units per ten inches again, but cut off and not rounded: 2400 gives 240, and anything below
    // 10 gives 0, which is refused next.
    std::uint32_t r = xUnits / 10;
    if (r == 0)
        return malformed(__LINE__, kDetailValue);
    objectArea.resolution = imageXRes = imageYRes = perInch(r);
    imageWidth = objectArea.width = std::int32_t(be(18, 2));
    imageHeight = objectArea.height = std::int32_t(be(20, 2));
    return chain;
}

Error Context::imageOutputControl()
{
    Error chain = 0;
    if (VEXA_PASS(chain, readSized(30, 32)))
        return chain;
    // The four bytes are compared as one value, so only the four listed pairs of directions count:
    // 0x2D005A00 turns by 90 degrees. Any other pair is an error when strict and no rotation
    // otherwise.
    switch (be(6, 4)) {
    case 0x00002D00: objectArea.rotation = 0; break;
    case 0x2D005A00: objectArea.rotation = 90; break;
    case 0x5A008700: objectArea.rotation = 180; break;
    case 0x87000000: objectArea.rotation = 270; break;
    default:
        if (strict)
            return malformed(__LINE__, kDetailValue);
        objectArea.rotation = 0;
    }
    const std::uint32_t magnification = be(18, 4);
    if (strict && (be(10, 4) || be(14, 4) || (magnification != 0x03E803E8 && magnification != 0x07D007D0)))
        return malformed(__LINE__, kDetailValue);
    // The origin is kept twice: x and y are overwritten by each cell position, while offsetX and
    // offsetY stay as the base the cells are added to.
    objectArea.x = objectArea.offsetX = std::int32_t(be(0, 3));
    objectArea.y = objectArea.offsetY = std::int32_t(be(3, 3));
    return chain;
}

Error Context::imageCellPosition()
{
    Error chain = 0;
    if (VEXA_PASS(chain, readSized(20, 20)))
        return chain;
    std::uint32_t v[6];
    for (std::uint32_t i = 0; i < 6; ++i)
        v[i] = be(i * 2, 2);
    // 0xFFFF stands for "same as the cell's size". It must be replaced before the range check,
    // which would refuse it as larger than 0x7FFF.
    if (v[4] == 0xFFFF)
        v[4] = v[2];
    if (v[5] == 0xFFFF)
        v[5] = v[3];
    for (std::uint32_t value : v)
        if (value > 0x7FFF)
            return malformed(__LINE__, kDetailValue);
    imageWidth = objectArea.width = std::int32_t(v[2]);
    imageHeight = objectArea.height = std::int32_t(v[3]);
    // Added to the kept offset and not to the last x, so cells do not pile up: with an offset of
    // 100, cells at 50 and then 80 land at 150 and 180.
    objectArea.x = std::int32_t(v[0]) + objectArea.offsetX;
    objectArea.y = std::int32_t(v[1]) + objectArea.offsetY;
    return chain;
}

// The first data field yields one image over the whole run, and irdDone makes the later ones be
// skipped. Size and resolution come from the context, so the descriptors must have been read
// before.
Error Context::imRasterData(Metaobj*& made)
{
    if (sfLength <= kIntroducerSize)
        return 0;
    if (strict && (sfLength & 0x8000))
        return malformed(__LINE__, kDetailValue);
    if (irdDone)
        return skipData();
    Error chain = 0;
    DsModSrc* data = nullptr;
    if (VEXA_PASS(chain, openRun(kIRD, data)))
        return chain;
    const std::uint8_t depths[4] = {1, 0, 0, 0};
    // A local model of uncompressed, one-bit, bilevel data. The image needs an encoding that
    // outlives this call, hence the clone; a null clone without an error is reported as lack of
    // memory.
    EncDesc plain(makeCD(Compression::None), new (std::nothrow) ColInfo(kColourBilevel), 1, 0, 1, 0, 0, 1, 1, depths);
    EncDesc* encoding = nullptr;
    if (VEXA_PASS(chain, plain.clone(encoding)) || !encoding) {
        delete data;
        return isError(chain) ? chain : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    auto* coded = new EncSrcFwd(data, *encoding);
    if (!coded) {
        delete data;
        delete encoding;
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    // From here the forwarding source holds the run's data, so a failure deletes coded and the
    // encoding, but not data as well.
    made = new ImageMetaobj(NLStr("", 850), imageWidth, imageHeight, imageXRes, imageYRes, imageWidth,
                                           imageHeight, imageXRes, imageYRes, coded, encoding);
    if (!made) {
        delete coded;
        delete encoding;
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    irdDone = true;
    return skipData();
}

// Gives one graphic for the object, from its first data field; gadDone makes later fields be
// skipped. The field is read in first so that its opening bytes can decide between an empty
// graphic with a colour and one over the run.
Error Context::graphicsData(Metaobj*& made)
{
    if (gadDone)
        return skipData();
    Error chain = 0;
    if (VEXA_PASS(chain, readData()))
        return chain;
    const NLStr name = topName();
    // The empty segment's marker needs four data bytes.
    if (dataLength() >= 4 && be(0, 4) == 0x700C0000) {
        made = new GraphicMetaobj(name, objectArea.resolution, objectArea.resolution, objectArea.width,
                                  objectArea.height, GraphicColour{0xFFFF, 0});
    } else {
        DsModSrc* data = nullptr;
        if (VEXA_PASS(chain, openRun(kGAD, data)))
            return chain;
        made = new GraphicMetaobj(name, objectArea.resolution, objectArea.resolution, objectArea.width,
                                  objectArea.height, data);
        if (!made)
            delete data;
    }
    if (!made)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    gadDone = true;
    return chain;
}

// Text comes out in two parts: the first field with data opens the source and gives the page's
// area, and endText gives the text itself. Later fields find textSource set and are only stepped
// over.
Error Context::textData(Metaobj*& made)
{
    if (sfLength <= kIntroducerSize)
        return skipData();
    Error chain = 0;
    if (VEXA_PASS(chain, skipData()) || textSource)
        return chain;
    // The later text fields of the object are read through this source.
    DsModSrc* text = nullptr;
    if (VEXA_PASS(chain, openRun(kPTX, text)))
        return chain;
    textSource = text;
    return makeArea(pageArea, 1, 1, made);
}

Error Context::endText(Metaobj*& made)
{
    Error chain = 0;
    if (VEXA_PASS(chain, checkEndName()))
        return chain;
    if (textSource) {
        made = new PTextMetaobj(NLStr("", 850), textSource, fontList, textWidth, textHeight,
                                               textResolution, textResolution);
        if (!made)
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        // The text object has the source now. Clearing the pointer lets the next text object open
        // its own, where it would otherwise be taken for a continuation.
        textSource = nullptr;
    }
    pageSubState = 0;
    // Counts objects without any text data too, although they give no metaobject.
    ++textCount;
    return chain;
}

Error Context::includePageOverlay(Metaobj*& made)
{
    // Sixteen bytes are the introducer and the eight-byte name; 22 adds the two three-byte
    // offsets, which may be absent unless reading is strict.
    if (sfLength < 16 || (strict && sfLength < 22))
        return malformed(__LINE__, kDetailLength);
    Error chain = 0;
    if (VEXA_PASS(chain, readData()))
        return chain;
    const std::uint32_t n = dataLength();
    NLStr name(reinterpret_cast<const char*>(data()), 8, nameCodePage);
    std::int32_t x = 0, y = 0;
    std::uint32_t kind = 0, level = 1;
    // Here a Fully Qualified Name triplet follows the short name in place of the offsets. With a
    // field length of 30 its length byte must be 14, four bytes of header and a name of ten. The
    // overlay then stays at 0,0 with kind 0 and level 1.
    if (n >= 12 && be(8, 1) == sfLength - 16 && be(9, 1) == 0x02 && be(10, 1) == 0x01 && be(11, 1) == 0x00) {
        name = NLStr(reinterpret_cast<const char*>(data() + 12), std::uint16_t(n - 12), nameCodePage);
    } else {
        if (n >= 14) {
            x = std::int32_t(be(8, 3));
            y = std::int32_t(be(11, 3));
        }
        if (n >= 16) {
            if (strict && be(14, 2) != 0)
                return malformed(__LINE__, kDetailValue);
            bool seen46 = false, seen47 = false;
            std::uint32_t at = 16;
            // The subtraction is unsigned, so at must not pass n: the test for 16 bytes covers the
            // start, and later rounds rely on the length from tripletLength. One or two bytes left
            // over are ignored.
            while (n - at > 2) {
                std::uint32_t length = 0;
                bool stop = false;
                if (VEXA_PASS(chain, tripletLength(at, n, length, stop)))
                    return chain;
                if (stop)
                    break;
                switch (be(at + 1, 1)) {
                case 0x46: {
                    const std::uint32_t type = length >= 3 ? be(at + 2, 1) : 0;
                    if (length < 3 || (strict && (length > 4 || seen46 || type > 1)))
                        return malformed(__LINE__, kDetailValue);
                    seen46 = true;
                    // Unknown types count as 1, and type 1 becomes 3 when the name is among
                    // overlayNames.
                    kind = type <= 3 ? type : 1;
                    if (kind == 1)
                        for (const NLStr& defined : overlayNames)
                            if (defined == name)
                                kind = 3;
                    if (length >= 4)
                        level = be(at + 3, 1);
                    // Set before the range check, so a level of 0 or 255 is no error for kind 3,
                    // even when strict. For other kinds these are refused or moved to 1 and 254.
                    if (kind == 3)
                        level = 1;
                    if (level == 0 || level == 255) {
                        if (strict)
                            return malformed(__LINE__, kDetailValue);
                        level = level == 0 ? 1 : 254;
                    }
                    break;
                }
                case 0x47:
                    if (strict && (length != 3 || seen47 || (be(at + 2, 1) != 0x00 && be(at + 2, 1) != 0xFF)))
                        return malformed(__LINE__, kDetailValue);
                    seen47 = true;
                    break;
                default:
                    if (strict)
                        return malformed(__LINE__, kDetailUnknownTriplet);
                    break;
                }
                at += length;
            }
        }
    }
    auto* reference = new ResRefMetaobj(name, kind, level);
    if (!reference)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    if (VEXA_PASS(chain, reference->queryError())) {
        delete reference;
        return chain;
    }
    // A copy, so that the offsets of this overlay do not shift the page's own area.
    AreaSpec placed = pageArea;
    placed.x = x;
    placed.y = y;
    Metaobj* area = nullptr;
    if (VEXA_PASS(chain, makeArea(placed, 0, 0, area))) {
        delete reference;
        return chain;
    }
    // The area goes ahead of the reference it places, which waits in pending. Until that push the
    // reference belongs to this method, so the failures above delete it.
    keep(area, made);
    pending.push_back(reference);
    return chain;
}

} // namespace modca
} // namespace vexa
