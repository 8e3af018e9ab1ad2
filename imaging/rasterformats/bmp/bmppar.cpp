// imaging/rasterformats/bmp/bmppar.cpp — the bitmap and bitmap-array reader.

#include "imaging/rasterformats/bmp/bmppar.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/rasterformats/bmp/bmpsig.h"
#include "imaging/rasterformats/bmp/bmpsrc.h"
#include "imaging/rasterformats/rasterio.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#undef VEXA_UNIT
#define VEXA_UNIT "dsbmppar"

namespace vexa {

using namespace raster;

namespace {

constexpr std::int32_t kFileHeaderSize = 14;
constexpr std::int32_t kArrayHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kRecordSize = 64;
constexpr std::uint32_t kDefaultPelsPerMetre = 3937;

// The fields of the info-header record, by their offsets in a long header.
struct InfoHeader {
    std::uint8_t bytes[kRecordSize] = {};
    std::uint32_t size() const { return le32(bytes); }
    std::uint32_t width() const { return le32(bytes + 4); }
    std::uint32_t height() const { return le32(bytes + 8); }
    std::uint16_t planes() const { return le16(bytes + 12); }
    std::uint16_t bitCount() const { return le16(bytes + 14); }
    std::uint32_t compression() const { return le32(bytes + 16); }
    std::uint32_t imageSize() const { return le32(bytes + 20); }
    std::uint32_t xPelsPerMetre() const { return le32(bytes + 24); }
    std::uint32_t yPelsPerMetre() const { return le32(bytes + 28); }
    std::uint32_t coloursUsed() const { return le32(bytes + 32); }
};

// Which compressions go with which bit counts.
bool compressionFits(std::uint32_t compression, std::uint16_t bits)
{
    switch (compression) {
    case kRgb: return true;
    case kRle8: return bits == 8;
    case kRle4: return bits == 4;
    case kHuffman1D: return bits == 1;
    case kRle24: return bits == 24;
    default: return false;
    }
}

unsigned luminance(const std::uint8_t* rgb) { return unsigned(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]); }

// Two colours are held as black then white, as bilevel lines show. Stored
// bits index the file's palette, so with the lighter colour first they are
// marked for negation; the run coding's decoder gives coded black runs as 1
// bits, so its lines are marked the other way round.
std::uint32_t normaliseTwoColours(std::uint8_t* rgb, bool runCoded)
{
    static constexpr std::uint8_t kBlackWhite[6] = {0, 0, 0, 255, 255, 255};
    const bool lighterFirst = luminance(rgb) > luminance(rgb + 3);
    std::memcpy(rgb, kBlackWhite, 6);
    return lighterFirst != runCoded ? 1 : 0;
}

MOPipe* makeBmpParser(ByteSrc* source, std::uint32_t, const TextFormatOptions*, std::uint32_t)
{
    return new DsBmpPar(source);
}

[[maybe_unused]] const bool kBmpParserInstalled = (setParserMaker(ParserKind::bmp, makeBmpParser), true);

} // namespace

struct DsBmpState {
    std::int32_t resume = 0;          // where the first entry not yet parsed begins
    std::uint32_t nextArray = 0;      // the next bitmap-array entry still to visit; 0 none
    bool done = false;                // the last bitmap was read
    bool longHeader = false;
    std::uint16_t references = 1;
    std::vector<std::uint32_t> arrayEntries;   // array headers seen, so that a chain cannot loop
};

DsBmpPar::DsBmpPar(ByteSrc* source) : SharedStateParser(source) {}
// A clone reads the same table and source as this parser, so that it sees
// the bitmaps already read wherever it stands.
DsBmpPar::DsBmpPar(const DsBmpPar& other) = default;
DsBmpPar::~DsBmpPar() = default;
MOPipe* DsBmpPar::clone() { return new DsBmpPar(*this); }

Error DsBmpPar::step(Metaobj*& made)
{
    ByteSrc& src = *source();
    DsBmpState& s = *state_;
    Error chain = 0;
    std::int32_t start = 0;
    if (VEXA_PASS(chain, positionOf(src, start, VEXA_UNIT, __LINE__)))
        return chain;
    std::uint16_t signature = 0;
    if (VEXA_PASS(chain, BmpTestSignature(src, signature)))
        return chain;
    if (signature == kBmpSignatureArray) {
        std::uint8_t header[kArrayHeaderSize];
        if (VEXA_PASS(chain, readExact(src, header, kArrayHeaderSize, VEXA_UNIT, __LINE__)))
            return chain;
        const std::uint32_t next = le32(header + 6);
        s.arrayEntries.push_back(static_cast<std::uint32_t>(start));
        // An entry that leads back to one already read would make the array endless.
        if (next != 0 && std::find(s.arrayEntries.begin(), s.arrayEntries.end(), next) != s.arrayEntries.end())
            return VEXA_ERROR(kErrMalformed);
        s.nextArray = next;
        return chain;
    }
    std::uint8_t header[kFileHeaderSize + 4];
    if (VEXA_PASS(chain, readExact(src, header, sizeof header, VEXA_UNIT, __LINE__)))
        return chain;
    if (signature == kBmpSignatureBitmap && VEXA_PASS(chain, buildImage(header, made)))
        return chain;
    if (s.nextArray == 0) {
        s.done = true;
        return chain;
    }
    // The next entry of the array is where the next step starts.
    if (VEXA_PASS(chain, seekExact(src, s.nextArray, VEXA_UNIT, __LINE__)))
        return chain;
    s.nextArray = 0;
    return chain;
}

Error DsBmpPar::buildImage(const std::uint8_t* fileHeader, Metaobj*& made)
{
    ByteSrc& src = *source();
    DsBmpState& s = *state_;
    Error chain = 0;
    const std::uint32_t fileSize = le32(fileHeader + 2);
    const std::uint32_t dataOffset = le32(fileHeader + 10);
    InfoHeader info;
    std::memcpy(info.bytes, fileHeader + kFileHeaderSize, 4);
    const std::uint32_t size = info.size();
    if (size < kCoreHeaderSize || (size > kCoreHeaderSize && size < 16))
        return VEXA_ERROR(kErrMalformed);
    if (size == kCoreHeaderSize) {
        std::uint8_t core[8];
        if (VEXA_PASS(chain, readExact(src, core, 8, VEXA_UNIT, __LINE__)))
            return chain;
        std::memcpy(info.bytes + 4, core, 2);
        std::memcpy(info.bytes + 8, core + 2, 2);
        std::memcpy(info.bytes + 12, core + 4, 4);
        s.longHeader = false;
    } else {
        s.longHeader = true;
        // The record holds the first 64 bytes; a longer header (the 108- and
        // 124-byte ones) is read that far and stepped over by its size.
        const std::uint32_t inFile = std::min(size - 4, fileSize - 18u);
        const auto n = static_cast<std::int32_t>(std::min(inFile, kRecordSize - 4));
        if (VEXA_PASS(chain, readExact(src, info.bytes + 4, n, VEXA_UNIT, __LINE__)))
            return chain;
        if (inFile > kRecordSize - 4) {
            std::int32_t at = 0;
            if (VEXA_PASS(chain, positionOf(src, at, VEXA_UNIT, __LINE__)) ||
                VEXA_PASS(chain, seekExact(src, std::int64_t(at) + (inFile - n), VEXA_UNIT, __LINE__)))
                return chain;
        }
    }

    const std::uint32_t width = info.width(), height = info.height();
    const std::uint16_t bits = info.bitCount();
    const std::uint32_t compression = info.compression();
    // Negative sizes (top-down rows, mirrored widths) are not read.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || info.planes() != 1 ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 24) || compression > kRle24 ||
        (compression != kRgb && info.imageSize() == 0) || !compressionFits(compression, bits))
        return VEXA_ERROR(kErrMalformed);

    const std::uint32_t b = info.planes() * bits;
    const std::uint64_t dataSize = compression != kRgb
                                       ? info.imageSize()
                                       : (std::uint64_t(bits) * width + 31) / 32 * 4 * std::uint64_t(height);
    if (dataSize > std::uint64_t(std::numeric_limits<std::int32_t>::max()) ||
        dataOffset + dataSize > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return VEXA_ERROR(kErrMalformed);
    std::int32_t paletteStart = 0;
    if (VEXA_PASS(chain, positionOf(src, paletteStart, VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, seekExact(src, std::int64_t(dataOffset) + std::int64_t(dataSize), VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, seekExact(src, paletteStart, VEXA_UNIT, __LINE__)))
        return chain;

    std::unique_ptr<CD> cd(compression == kRgb        ? makeCD(Compression::None)
                           : compression == kHuffman1D ? makeCD(Compression::G3Mh, 0)
                                                       : makeCD(Compression::BmpRle));
    if (!cd)
        return VEXA_ERROR(kErrNoMemory);

    std::uint32_t negate = 0;
    ColInfo* colour = nullptr;
    if (b <= 8) {
        // The palette has 2^bits entries; one cut short by the data that
        // follow it, or by the end of the file, is read as far as it goes.
        const std::uint32_t full = 1u << b;
        const std::uint32_t entrySize = s.longHeader ? 4 : 3;
        std::uint32_t entries = full;
        if (dataOffset >= std::uint32_t(paletteStart)) {
            const std::uint32_t room = (dataOffset - std::uint32_t(paletteStart)) / entrySize;
            if (room < full)
                entries = std::max<std::uint32_t>(room, 1);
        } else if (info.coloursUsed() > 0 && info.coloursUsed() < full) {
            entries = info.coloursUsed();
        }
        std::vector<std::uint8_t> stored(std::size_t(entries) * entrySize);
        if (VEXA_PASS(chain, readExact(src, stored.data(), std::int32_t(stored.size()), VEXA_UNIT, __LINE__)))
            return chain;
        auto* rgb = static_cast<std::uint8_t*>(vexamem_StringMemory(3 * full, __LINE__, VEXA_UNIT));
        if (!rgb)
            return VEXA_ERROR(kErrNoMemory);
        std::memset(rgb, 0, 3 * full);
        for (std::uint32_t i = 0; i < entries; ++i) {
            rgb[3 * i] = stored[i * entrySize + 2];
            rgb[3 * i + 1] = stored[i * entrySize + 1];
            rgb[3 * i + 2] = stored[i * entrySize];
        }
        if (full == 2)
            negate = normaliseTwoColours(rgb, compression == kHuffman1D);
        colour = new ColInfo(rgb, full, true);
    } else {
        colour = new ColInfo(kColourBgr);
    }
    if (!colour)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = colour->pendingError()) {
        delete colour;
        return VEXA_SITE(e);
    }
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(bits), 0, 0, 0};
    auto* encoding = new EncDesc(cd.release(), colour, 0, 0, 1, 0, negate, 4, static_cast<std::uint8_t>(info.planes()),
                                 depths);
    auto resolution = [](std::uint32_t pelsPerMetre) {
        return Resolution(Float((pelsPerMetre ? pelsPerMetre : kDefaultPelsPerMetre) / 100.0), kUnitCentimetre);
    };
    VEXA_PASS(chain, makeWindowImage(src, encoding, std::int32_t(dataOffset), std::int32_t(dataSize),
                                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                     resolution(info.xPelsPerMetre()), resolution(info.yPelsPerMetre()), made));
    return chain;
}

} // namespace vexa
