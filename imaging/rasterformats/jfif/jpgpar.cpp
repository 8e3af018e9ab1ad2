// imaging/rasterformats/jfif/jpgpar.cpp — the JFIF marker walk.

#include "imaging/rasterformats/jfif/jpgpar.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/rasterformats/bmp/bmpsrc.h"
#include "imaging/rasterformats/jfif/jfif.h"
#include "imaging/rasterformats/rasterio.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Walks a JPEG file marker by marker and yields an image object, then an end object. Until the
// frame is found, a step reads one marker with readMarker and hands it to readFrame, readApp0 or
// skipSegment; a step over a segment that yields nothing succeeds with made untouched. Findings
// are kept in state_, and a density must be there before the frame header, because readFrame uses
// it at once. Once frameDone is set, further steps go to scanToEnd. The methods also rely on the
// source's position, each going on where the last one stopped.
#define VEXA_UNIT "dsjpgpar"

namespace vexa {

using namespace raster;

namespace {

// The part of APP0 read in one go: the name with its zero 5 bytes, version 2, units 1, densities
// 4, thumbnail size 2.
constexpr std::int32_t kApp0Head = 14;
constexpr std::uint8_t kUnitsNone = 0, kUnitsPerInch = 1, kUnitsPerCentimetre = 2;

MOPipe* makeJpgParser(ByteSrc* source, std::uint32_t, const TextFormatOptions*, std::uint32_t)
{
    return new DsJpgPar(source);
}

[[maybe_unused]] const bool kJpegParserInstalled = (setParserMaker(ParserKind::jpeg, makeJpgParser), true);

bool isFrameHeader(std::uint8_t code)
{
    // C4, C8 and CC lie among these codes but start no frame: C4 holds Huffman tables, CC
    // arithmetic coding conditions, and C8 is reserved. They are passed over like other segments.
    return (code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xC7) || (code >= 0xC9 && code <= 0xCB);
}

// Markers that stand alone, without a length: RST0 to RST7, SOI and EOI.
bool standsAlone(std::uint8_t code) { return code >= 0xD0 && code <= 0xD9; }

std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

} // namespace

struct JpgParState {
    std::int32_t resume = 0;   // where the next step begins
    bool done = false;         // never set: the end comes from the scan for EOI
    std::uint16_t references = 1;
    std::uint32_t width = 0, height = 0;
    std::uint8_t markerCode = 0;
    // Bytes of the segment after its length field; 0 for a marker that stands alone.
    std::uint16_t segmentLeft = 0;
    // 100 dots per inch holds unless a JFIF segment gives a usable density.
    std::uint32_t xDensity = 100, yDensity = 100;
    std::int32_t densityUnit = kUnitInch;
    bool frameDone = false;    // the image was made (or an EOI met): only the end is looked for
};

DsJpgPar::DsJpgPar(ByteSrc* source) : SharedStateParser(source) {}
DsJpgPar::DsJpgPar(const DsJpgPar& other) = default;
DsJpgPar::~DsJpgPar() = default;
MOPipe* DsJpgPar::clone() { return new DsJpgPar(*this); }

Error DsJpgPar::step(Metaobj*& made)
{
    JpgParState& s = *state_;
    Error chain = 0;
    if (s.frameDone)
        return VEXA_SITE(scanToEnd(made));
    std::int32_t start = 0, consumed = 0;
    // start is taken before the marker is read, so that skipSegment can check its landing place
    // against it.
    if (VEXA_PASS(chain, positionOf(*source(), start, VEXA_UNIT, __LINE__)) || VEXA_PASS(chain, readMarker(consumed)))
        return chain;
    if (isFrameHeader(s.markerCode))
        return VEXA_SITE(readFrame(made));
    if (s.markerCode == kJpegApp0)
        return VEXA_SITE(readApp0(start));
    if (s.markerCode == kJpegEoi) {
        s.frameDone = true;
        return chain;
    }
    return VEXA_SITE(skipSegment(start, consumed, 0));
}

Error DsJpgPar::readMarker(std::int32_t& consumed)
{
    JpgParState& s = *state_;
    Error chain = 0;
    std::uint8_t marker[2];
    if (VEXA_PASS(chain, readExact(*source(), marker, 2, VEXA_UNIT, __LINE__)))
        return chain;
    // The marker must stand exactly here; a stray or fill byte between segments is an error,
    // unlike in scanToEnd.
    if (marker[0] != 0xFF)
        return VEXA_ERROR(kErrMalformed);
    s.markerCode = marker[1];
    consumed = 2;
    s.segmentLeft = 0;
    if (standsAlone(s.markerCode))
        return chain;
    std::uint8_t length[2];
    if (VEXA_PASS(chain, readExact(*source(), length, 2, VEXA_UNIT, __LINE__)))
        return chain;
    // The length counts its own two bytes: 00 10 leaves 14, and a value under 2 would make the
    // subtraction below wrap in 16 bits.
    if (be16(length) < 2)
        return VEXA_ERROR(kErrMalformed);
    s.segmentLeft = std::uint16_t(be16(length) - 2);
    consumed = 4;
    return chain;
}

Error DsJpgPar::skipSegment(std::int32_t start, std::int32_t consumed, std::int32_t read)
{
    Error chain = 0;
    const std::int32_t left = state_->segmentLeft;
    std::int32_t at = 0;
    // With start 2, consumed 4, left 14 and read 14 the seek moves by 0 and must land on 20. For
    // an SOI at 0, consumed is 2 and left is 0, and it must land on 2.
    if (VEXA_PASS(chain, source()->seek(left - read, kSeekCurrent, at)))
        return chain;
    // A source that ends inside the segment stops short of its end.
    if (at != start + consumed + left)
        return VEXA_ERROR(kErrShort);
    return chain;
}

Error DsJpgPar::readApp0(std::int32_t start)
{
    JpgParState& s = *state_;
    Error chain = 0;
    // A segment too short for the JFIF fields is skipped, not refused, and the density stays as it
    // was.
    if (s.segmentLeft < kApp0Head)
        return VEXA_SITE(skipSegment(start, 4, 0));
    std::uint8_t head[kApp0Head];
    if (VEXA_PASS(chain, readExact(*source(), head, kApp0Head, VEXA_UNIT, __LINE__)))
        return chain;
    // Another APP0 segment, such as JFXX, is skipped from here with the density unchanged; an
    // unknown unit is an error only in a JFIF one.
    if (std::memcmp(head, "JFIF", 4) == 0) {
        const std::uint8_t units = head[7];
        if (units != kUnitsNone && units != kUnitsPerInch && units != kUnitsPerCentimetre)
            return VEXA_ERROR(kErrMalformed);
        const std::uint16_t x = be16(head + 8), y = be16(head + 10);
        // Units 0 give only an aspect ratio, and a zero density none at all.
        if (units != kUnitsNone && x != 0 && y != 0) {
            s.xDensity = x;
            s.yDensity = y;
            s.densityUnit = units == kUnitsPerInch ? kUnitInch : kUnitCentimetre;
        }
    }
    // The thumbnail and anything after it are passed over.
    return VEXA_SITE(skipSegment(start, 4, kApp0Head));
}

Error DsJpgPar::readFrame(Metaobj*& made)
{
    JpgParState& s = *state_;
    ByteSrc& src = *source();
    Error chain = 0;
    // The image is built only over the whole file: it is its data.
    if (!src.isComplete())
        return VEXA_ERROR(kErrShort);
    std::uint8_t frame[6];
    if (VEXA_PASS(chain, readExact(src, frame, 6, VEXA_UNIT, __LINE__)))
        return chain;
    // Byte 0 of frame is the sample precision, 1 and 2 the height, 3 and 4 the width, 5 the
    // component count.
    s.width = be16(frame + 3);
    // A height of 0 is left to a later DNL segment, which is not read.
    if (be16(frame + 1) != 0)
        s.height = be16(frame + 1);
    const std::uint8_t components = frame[5];
    if (s.width < 1 || s.height < 1 || components == 0)
        return VEXA_ERROR(kErrMalformed);
    std::int32_t after = 0, length = 0;
    // The place is noted, the length asked for and the source set back, so that measuring the file
    // does not change where the reader stands.
    if (VEXA_PASS(chain, positionOf(src, after, VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, lengthOf(src, length, VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, seekExact(src, after, VEXA_UNIT, __LINE__)))
        return chain;
    EncDesc* encoding = nullptr;
    if (VEXA_PASS(chain, jfifEncoding(s.markerCode, components, encoding)))
        return chain;
    const Resolution x(Float(double(s.xDensity)), s.densityUnit), y(Float(double(s.yDensity)), s.densityUnit);
    // The window starts at 0, not at the frame, because the decoder also needs the tables in the
    // segments before it. encoding is handed over and is not deleted here, even on failure.
    if (VEXA_PASS(chain, makeWindowImage(src, encoding, 0, length, std::int32_t(s.width), std::int32_t(s.height), x,
                                         y, made)))
        return chain;
    s.frameDone = true;
    return chain;
}

Error DsJpgPar::scanToEnd(Metaobj*& made)
{
    ByteSrc& src = *source();
    Error chain = 0;
    std::vector<std::uint8_t> block(kJpegBlock);
    std::int64_t consumed = 0;
    // Lives outside the read loop, so that an FF ending one block and a D9 starting the next still
    // count as a pair. In compressed data an FF that is a data byte is followed by 00, so FF D9
    // there can only be the marker.
    bool pendingFF = false;
    for (;;) {
        std::int32_t got = 0;
        if (VEXA_PASS(chain, src.read(block.data(), kJpegBlock, got)))
            return chain;
        if (got == 0) {
            std::int32_t at = 0;
            // pendingFF is lost on return, so a last FF is given back: a later scan from this
            // position reads it again and can match it with a D9 that follows.
            if (pendingFF)
                src.seek(-1, kSeekCurrent, at);
            return VEXA_ERROR(kErrShort);
        }
        for (std::int32_t i = 0; i < got; ++i) {
            const std::uint8_t b = block[i];
            ++consumed;
            if (!pendingFF) {
                pendingFF = b == 0xFF;
                continue;
            }
            if (b == kJpegEoi) {
                std::int32_t at = 0;
                // The rest of the block was read ahead. With 100 bytes got and D9 at index 40, the
                // seek goes back 59 to the byte after D9, and that position goes into the end
                // object.
                if (VEXA_PASS(chain, src.seek(-(got - i - 1), kSeekCurrent, at)))
                    return chain;
                made = new EndMetaobj(static_cast<std::uint32_t>(at));
                return made ? chain : VEXA_ERROR(kErrNoMemory);
            }
            // A fill byte 0xFF may stand before the marker's code.
            pendingFF = b == 0xFF;
        }
    }
}

} // namespace vexa

namespace vexa {

Error jfifEncoding(std::uint8_t frameType, std::uint8_t components, EncDesc*& encoding)
{
    encoding = nullptr;
    CD* cd = makeCD(Compression::Jpeg, frameType);
    auto* colour = new ColInfo(components == 1 ? kColourGrey256 : kColourYCbCr);
    if (!cd || !colour) {
        delete cd;
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = colour->pendingError()) {
        delete cd;
        delete colour;
        return VEXA_SITE(e);
    }
    // One component as deep as the whole pixel: 1 gives 8 and 3 gives 24. 2 would give 16, which
    // does not fit YCbCr, and the validity test below turns it down.
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(8 * components), 0, 0, 0};
    // The descriptor takes over cd and colour; from here deleting encoding is enough.
    encoding = new EncDesc(cd, colour, 1, 0, 1, 0, 0, 1, 1, depths);
    if (!encoding)
        return VEXA_ERROR(kErrNoMemory);
    if (isError(encoding->pendingError()) || !encoding->isValid()) {
        delete encoding;
        encoding = nullptr;
        return VEXA_ERROR(kErrInvalidEncoding);
    }
    return 0;
}

} // namespace vexa
