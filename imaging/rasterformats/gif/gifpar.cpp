// imaging/rasterformats/gif/gifpar.cpp — the GIF block machine.

#include "imaging/rasterformats/gif/gifpar.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/rasterformats/bmp/bmpsrc.h"
#include "imaging/rasterformats/rasterio.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#undef VEXA_UNIT
#define VEXA_UNIT "dsgifpar"

namespace vexa {

using namespace raster;

namespace {

constexpr std::uint8_t kImageIntroducer = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kTableFlag = 0x80;
constexpr std::uint8_t kInterlaceFlag = 0x40;
constexpr std::uint32_t kDetailNoColourTable = 1;

enum Step : std::uint32_t { kHeader, kIntroducer, kDescriptor, kImageData, kExtension, kTrailerStep };

MOPipe* makeGifParser(ByteSrc* source, std::uint32_t, const TextFormatOptions*, std::uint32_t)
{
    return new DsGifPar(source);
}

[[maybe_unused]] const bool kGifParserInstalled = (setParserMaker(ParserKind::gif, makeGifParser), true);

} // namespace

struct DsGifState {
    bool done = false;   // the trailer was read
    std::uint16_t references = 1;
    std::uint32_t step = kHeader;
    std::int32_t resume = 0;   // where the next step begins
    std::uint16_t left = 0, top = 0, width = 0, height = 0;
    std::uint16_t rasterBits = 0;
    bool local = false;
    bool interlaced = false;
    std::vector<std::uint8_t> global;   // red, green, blue an entry; empty when the screen has none
    std::uint16_t globalBits = 0;
    std::vector<std::uint8_t> localTable;
    std::uint16_t localBits = 0;
};

DsGifPar::DsGifPar(ByteSrc* source) : SharedStateParser(source) {}
DsGifPar::DsGifPar(const DsGifPar& other) = default;
DsGifPar::~DsGifPar() = default;
MOPipe* DsGifPar::clone() { return new DsGifPar(*this); }

Error DsGifPar::step(Metaobj*& made)
{
    ByteSrc& src = *source();
    DsGifState& s = *state_;
    Error chain = 0;
    switch (s.step) {
    case kHeader:
        return VEXA_SITE(readHeader(made));
    case kIntroducer: {
        std::uint8_t introducer = 0;
        if (VEXA_PASS(chain, readExact(src, &introducer, 1, VEXA_UNIT, __LINE__)))
            return chain;
        if (introducer == kImageIntroducer)
            s.step = kDescriptor;
        else if (introducer == kExtensionIntroducer)
            s.step = kExtension;
        else if (introducer == kTrailer)
            s.step = kTrailerStep;
        else
            return VEXA_ERROR(kErrMalformed);
        return chain;
    }
    case kDescriptor:
        return VEXA_SITE(readDescriptor(made));
    case kImageData:
        return VEXA_SITE(readImage(made));
    case kExtension: {
        std::uint8_t label = 0;
        if (VEXA_PASS(chain, readExact(src, &label, 1, VEXA_UNIT, __LINE__)) || VEXA_PASS(chain, skipSubBlocks()))
            return chain;
        s.step = kIntroducer;
        return chain;
    }
    case kTrailerStep: {
        std::int32_t end = 0;
        if (VEXA_PASS(chain, lengthOf(src, end, VEXA_UNIT, __LINE__)))
            return chain;
        made = new EndDocMetaobj(static_cast<std::uint32_t>(end));
        if (!made)
            return VEXA_ERROR(kErrNoMemory);
        s.done = true;
        return chain;
    }
    default:
        return VEXA_ERROR(kErrBadValue);
    }
}

Error DsGifPar::readHeader(Metaobj*& made)
{
    ByteSrc& src = *source();
    DsGifState& s = *state_;
    Error chain = 0;
    std::uint8_t head[13];
    if (VEXA_PASS(chain, readExact(src, head, 6, VEXA_UNIT, __LINE__)))
        return chain;
    if (std::memcmp(head, "GIF89a", 6) != 0 && std::memcmp(head, "GIF87a", 6) != 0)
        return VEXA_ERROR(kErrMalformed);
    if (VEXA_PASS(chain, readExact(src, head + 6, 7, VEXA_UNIT, __LINE__)))
        return chain;
    const std::uint8_t packed = head[10];
    s.globalBits = std::uint16_t((packed & 7) + 1);
    s.global.clear();
    if (packed & kTableFlag) {
        s.global.resize(3u << s.globalBits);
        if (VEXA_PASS(chain, readExact(src, s.global.data(), std::int32_t(s.global.size()), VEXA_UNIT, __LINE__)))
            return chain;
    }
    const Resolution r = defaultResolution();
    made = new PageMetaobj(NLStr("", 850), le16(head + 6), le16(head + 8), r, r, 0, nullptr, 0);
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    if (VEXA_PASS(chain, made->queryError()))
        return chain;
    s.step = kIntroducer;
    return chain;
}

Error DsGifPar::readDescriptor(Metaobj*& made)
{
    ByteSrc& src = *source();
    DsGifState& s = *state_;
    Error chain = 0;
    std::uint8_t d[9];
    if (VEXA_PASS(chain, readExact(src, d, 9, VEXA_UNIT, __LINE__)))
        return chain;
    const std::uint8_t packed = d[8];
    s.local = (packed & kTableFlag) != 0;
    s.localBits = std::uint16_t((packed & 7) + 1);
    if (s.local) {
        s.localTable.resize(3u << s.localBits);
        if (VEXA_PASS(chain, readExact(src, s.localTable.data(), std::int32_t(s.localTable.size()), VEXA_UNIT, __LINE__)))
            return chain;
    }
    const std::uint16_t b = s.local ? s.localBits : s.globalBits;
    s.rasterBits = b == 1 ? 1 : b <= 4 ? 4 : 8;
    s.interlaced = (packed & kInterlaceFlag) != 0;
    s.left = le16(d);
    s.top = le16(d + 2);
    s.width = le16(d + 4);
    s.height = le16(d + 6);
    AreaValues area;
    area.xResolution = area.yResolution = defaultResolution();
    area.originX = s.left;
    area.originY = s.top;
    area.width = s.width;
    area.height = s.height;
    area.sizeKnown = 1;
    made = new AreaMetaobj(area);
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    s.step = kImageData;
    return chain;
}

Error DsGifPar::skipSubBlocks()
{
    ByteSrc& src = *source();
    Error chain = 0;
    for (;;) {
        std::uint8_t length = 0;
        if (VEXA_PASS(chain, readExact(src, &length, 1, VEXA_UNIT, __LINE__)))
            return chain;
        if (length == 0)
            return chain;
        std::int32_t before = 0, after = 0;
        if (VEXA_PASS(chain, positionOf(src, before, VEXA_UNIT, __LINE__)) ||
            VEXA_PASS(chain, src.seek(length, kSeekCurrent, after)))
            return chain;
        if (after - before < length)
            return VEXA_ERROR(kErrShort);
    }
}

Error DsGifPar::readImage(Metaobj*& made)
{
    ByteSrc& src = *source();
    DsGifState& s = *state_;
    Error chain = 0;
    std::int32_t start = 0;
    std::uint8_t codeSize = 0;
    if (VEXA_PASS(chain, positionOf(src, start, VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, readExact(src, &codeSize, 1, VEXA_UNIT, __LINE__)) || VEXA_PASS(chain, skipSubBlocks()))
        return chain;
    std::int32_t end = 0;
    if (VEXA_PASS(chain, positionOf(src, end, VEXA_UNIT, __LINE__)))
        return chain;

    const std::vector<std::uint8_t>& table = s.local ? s.localTable : s.global;
    const std::uint16_t tableBits = s.local ? s.localBits : s.globalBits;
    const std::uint32_t entries = 1u << tableBits;
    std::vector<std::uint8_t> palette(table);
    if (palette.empty()) {
        // No table in the file: the colours are a grey ramp, which is what
        // the image's values mean when nothing else is said.
        VEXA_PASS(chain, makeWarning(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNoColourTable));
        palette.resize(3 * entries);
        for (std::uint32_t i = 0; i < entries; ++i)
            palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = std::uint8_t(i * 255 / (entries - 1));
    }
    std::uint32_t negate = 0;
    ColInfo* colour = nullptr;
    if (s.rasterBits == 1) {
        negate = palette[0] == 255 ? 1 : 0;
        colour = new ColInfo(kColourBilevel);
    } else {
        auto* rgb = static_cast<std::uint8_t*>(vexamem_StringMemory(3 * entries, __LINE__, VEXA_UNIT));
        if (!rgb)
            return VEXA_ERROR(kErrNoMemory);
        std::memcpy(rgb, palette.data(), 3 * entries);
        colour = new ColInfo(rgb, entries, true);
    }
    if (!colour)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = colour->pendingError()) {
        delete colour;
        return VEXA_SITE(e);
    }
    CD* cd = makeCD(Compression::Gif, s.interlaced ? 1 : 0);
    if (!cd) {
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(s.rasterBits), 0, 0, 0};
    const Resolution r = defaultResolution();
    if (VEXA_PASS(chain, makeWindowImage(src, new EncDesc(cd, colour, 1, 0, 1, 0, negate, 1, 1, depths), start,
                                         end - start, s.width, s.height, r, r, made)))
        return chain;
    std::int32_t back = 0;
    src.seek(end, kSeekStart, back);
    s.step = kIntroducer;
    return chain;
}

} // namespace vexa
