// imaging/rasterformats/pcx/pcxpar.cpp — the PCX reader.

#include "imaging/rasterformats/pcx/pcxpar.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/rasterformats/bmp/bmpsrc.h"
#include "imaging/rasterformats/rasterio.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#undef VEXA_UNIT
// Turns a PCX file into four objects, one a step: page, area, image and end of document. step
// chooses the work by phase, and a phase names the next one only when its object is made.
// readHeader checks the header and leaves size, origin and layout in state_ for the later steps;
// makeImage then finds the palette and lays a window over the run-length data. Nothing is decoded
// here.
#define VEXA_UNIT "dspcxpar"

namespace vexa {

using namespace raster;

namespace {

constexpr std::int32_t kPcxHeaderSize = 128;
constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kRunLengthEncoding = 1;
constexpr std::int32_t kHeaderPaletteAt = 16;
// Sixteen colours of three bytes; the palette at the end of a file has 256, hence 768 bytes.
constexpr std::int32_t kHeaderPaletteSize = 48;
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::int32_t kTrailerPaletteSize = 768;

// The phases run header, area, image, end, which is not the order of their numbers; a test such as
// phase > kImagePhase would mislead.
enum Phase : std::uint32_t { kHeaderPhase = 0, kImagePhase = 1, kAreaPhase = 2, kEndPhase = 3 };

// The bits-per-plane and plane counts the reader takes, with their depth.
struct PcxLayout {
    std::uint8_t bitsPerPlane, planes, depth;
};
// Depth is bits times planes: four planes of 1 bit make 4 bits, or 16 colours. A pair that is not
// listed is refused.
constexpr PcxLayout kLayouts[] = {{1, 1, 1}, {1, 2, 2}, {1, 4, 4}, {4, 1, 4}, {8, 1, 8}, {8, 3, 24}, {24, 1, 24}};

MOPipe* makePcxParser(ByteSrc* source, std::uint32_t, const TextFormatOptions*, std::uint32_t)
{
    return new DsPcxPar(source);
}

[[maybe_unused]] const bool kPcxParserInstalled = (setParserMaker(ParserKind::pcx, makePcxParser), true);

} // namespace

struct PcxParState {
    bool done = false;
    std::uint16_t references = 1;
    std::uint32_t phase = kHeaderPhase;
    std::int32_t resume = 0;
    // Filled by readHeader; the area and image steps rely on these and do not read the header
    // again.
    std::uint16_t bitsPerPlane = 0, planes = 0, bytesPerLine = 0, bitsPerPixel = 0;
    std::uint16_t xMin = 0, yMin = 0, width = 0, height = 0;
};

DsPcxPar::DsPcxPar(ByteSrc* source) : SharedStateParser(source) {}
DsPcxPar::DsPcxPar(const DsPcxPar& other) = default;
DsPcxPar::~DsPcxPar() = default;
MOPipe* DsPcxPar::clone() { return new DsPcxPar(*this); }

Error DsPcxPar::step(Metaobj*& made)
{
    ByteSrc& src = *source();
    PcxParState& s = *state_;
    Error chain = 0;
    // The resolution fields of the header are not used: page, area and image all take the default,
    // so that their sizes agree.
    const Resolution r = defaultResolution();
    switch (s.phase) {
    case kHeaderPhase:
        return VEXA_SITE(readHeader(made));
    case kAreaPhase: {
        AreaValues area;
        area.xResolution = area.yResolution = r;
        area.originX = s.xMin;
        area.originY = s.yMin;
        area.width = s.width;
        area.height = s.height;
        area.sizeKnown = 1;
        made = new AreaMetaobj(area);
        if (!made)
            return VEXA_ERROR(kErrNoMemory);
        s.phase = kImagePhase;
        return chain;
    }
    case kImagePhase:
        return VEXA_SITE(makeImage(made));
    case kEndPhase: {
        std::int32_t at = 0;
        if (VEXA_PASS(chain, positionOf(src, at, VEXA_UNIT, __LINE__)))
            return chain;
        made = new EndDocMetaobj(static_cast<std::uint32_t>(at));
        if (!made)
            return VEXA_ERROR(kErrNoMemory);
        s.done = true;
        return chain;
    }
    default:
        return VEXA_ERROR(kErrBadValue);
    }
}

Error DsPcxPar::readHeader(Metaobj*& made)
{
    PcxParState& s = *state_;
    Error chain = 0;
    std::uint8_t h[kPcxHeaderSize];
    if (VEXA_PASS(chain, readExact(*source(), h, kPcxHeaderSize, VEXA_UNIT, __LINE__)))
        return chain;
    const std::uint8_t version = h[1];
    // Versions 0, 1, 2, 3 and 5 pass. Only run-length coded files are taken, since makeImage
    // describes the data as such.
    if (h[0] != kManufacturer || version == 4 || version > 5 || h[2] != kRunLengthEncoding)
        return VEXA_ERROR(kErrMalformed);
    const PcxLayout* layout = nullptr;
    // No pair occurs twice in the table, so going on after a match cannot change the result.
    for (const PcxLayout& l : kLayouts)
        if (l.bitsPerPlane == h[3] && l.planes == h[65])
            layout = &l;
    if (!layout)
        return VEXA_ERROR(kErrMalformed);
    // Both corners belong to the image: 0 to 639 is 640 columns. A difference of 0xFFFF would mean
    // 65536, which becomes 0 in the 16-bit width, and is refused below.
    const std::uint16_t xMin = le16(h + 4), yMin = le16(h + 6), xMax = le16(h + 8), yMax = le16(h + 10);
    // A window of one column or one row is an image all the same.
    if (xMin > xMax || yMin > yMax || xMax - xMin == 0xFFFF || yMax - yMin == 0xFFFF)
        return VEXA_ERROR(kErrMalformed);
    s.bitsPerPlane = layout->bitsPerPlane;
    s.planes = layout->planes;
    s.bitsPerPixel = layout->depth;
    s.bytesPerLine = le16(h + 66);
    s.xMin = xMin;
    s.yMin = yMin;
    s.width = std::uint16_t(xMax - xMin + 1);
    s.height = std::uint16_t(yMax - yMin + 1);
    const Resolution r = defaultResolution();
    made = new PageMetaobj(NLStr("", 850), s.width, s.height, r, r, 0, nullptr, 0);
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    if (VEXA_PASS(chain, made->queryError()))
        return chain;
    // Moved on last, so a header that fails leaves the reader in kHeaderPhase.
    s.phase = kAreaPhase;
    return chain;
}

Error DsPcxPar::makeImage(Metaobj*& made)
{
    ByteSrc& src = *source();
    PcxParState& s = *state_;
    Error chain = 0;
    // The data's extent and the 256-colour palette are both found by counting from the end of the
    // file, so the end must be known.
    if (!src.isComplete())
        return VEXA_ERROR(kErrShort);
    std::int32_t end = 0;
    if (VEXA_PASS(chain, lengthOf(src, end, VEXA_UNIT, __LINE__)))
        return chain;
    ColInfo* colour = nullptr;
    if (s.bitsPerPixel == 1 || s.bitsPerPixel == 24) {
        colour = new ColInfo(s.bitsPerPixel == 1 ? kColourBilevel : kColourRgb);
    } else {
        // 2 bits give 4 entries and use 12 of the 48 header bytes; 4 bits give 16 and use all 48;
        // 8 bits give 256 and need the trailer.
        const std::uint32_t entries = 1u << s.bitsPerPixel;
        std::uint8_t stored[kTrailerPaletteSize];
        if (s.bitsPerPixel == 8) {
            std::uint8_t marker = 0;
            // In a file of 10000 bytes the marker is at 9231 and the palette fills 9232 to 9999.
            if (VEXA_PASS(chain, seekExact(src, std::int64_t(end) - kTrailerPaletteSize - 1, VEXA_UNIT, __LINE__)) ||
                VEXA_PASS(chain, readExact(src, &marker, 1, VEXA_UNIT, __LINE__)))
                return chain;
            // A missing marker counts as a file that ends too early, not as a malformed one.
            if (marker != kPaletteMarker)
                return VEXA_ERROR(kErrShort);
            if (VEXA_PASS(chain, readExact(src, stored, kTrailerPaletteSize, VEXA_UNIT, __LINE__)))
                return chain;
            // Marker and palette are cut off so that the decoder does not take them for image
            // data. In the example end becomes 9231, and the window below is 9231 - 128 = 9103
            // bytes long.
            end -= kTrailerPaletteSize + 1;
        } else if (VEXA_PASS(chain, seekExact(src, kHeaderPaletteAt, VEXA_UNIT, __LINE__)) ||
                   VEXA_PASS(chain, readExact(src, stored, kHeaderPaletteSize, VEXA_UNIT, __LINE__))) {
            return chain;
        }
        // The colours get a buffer of their own because stored ends with this block; rgb goes into
        // the ColInfo and is not freed here.
        auto* rgb = static_cast<std::uint8_t*>(vexamem_StringMemory(3 * entries, __LINE__, VEXA_UNIT));
        if (!rgb)
            return VEXA_ERROR(kErrNoMemory);
        std::memcpy(rgb, stored, 3 * entries);
        colour = new ColInfo(rgb, entries, true);
    }
    if (!colour)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = colour->pendingError()) {
        delete colour;
        return VEXA_SITE(e);
    }
    // The stored line length goes along with the compression because lines may be padded, so it
    // cannot be worked out from the width.
    CD* cd = makeCD(Compression::Pcx, s.bytesPerLine);
    if (!cd) {
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    std::uint8_t depths[4] = {};
    // One entry a plane, unlike JFIF's single component: 8 bits in 3 planes give 8, 8, 8, 0, and
    // 24 bits in 1 plane give 24, 0, 0, 0.
    for (std::uint16_t i = 0; i < s.planes && i < 4; ++i)
        depths[i] = static_cast<std::uint8_t>(s.bitsPerPlane);
    const Resolution r = defaultResolution();
    // The new descriptor, with cd and colour in it, is handed over in the call; no pointer to it
    // is kept, so nothing is deleted here on failure.
    if (VEXA_PASS(chain, makeWindowImage(src, new EncDesc(cd, colour, 1, 0, 1, 0, 0, 1, std::uint8_t(s.planes), depths),
                                         kPcxHeaderSize, end - kPcxHeaderSize, s.width, s.height, r, r, made)))
        return chain;
    s.phase = kEndPhase;
    return chain;
}

} // namespace vexa
