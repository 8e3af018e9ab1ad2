// imaging/api/simtimg.cpp — the exports that make images from the client's
// pixels or a source's, tell their depth and line length, and report or
// change the compression they are delivered in.

#include "imaging/api/apiargs.h"
#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/api/frame.h"
#include "imaging/codecs/cd.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/foundation/str.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"

#include <cstring>

#undef VEXA_UNIT
// Builds images from client pixels or from a copied source, and reports or changes how they are
// encoded. Both constructors gather their arguments in an ImageRequest, check it, bring the data
// into a BuffSrc and go through buildImage, which works out the pixel size, the colours and two
// encodings. The stored encoding describes the data in hand; the output one is what the
// compression exports report and replace. Flags say whether the client's blocks are taken over,
// copied or only used, and that decides who frees them on each way out.
#define VEXA_UNIT "simtimg"

namespace vexa {
namespace {

enum : std::int32_t {
    kSimNoDataLength = 6311,
    kSimBadColourModel = 6331,
};
constexpr std::uint16_t kErrBadBilevelPalette = 257;   // reaches the client as 6342
constexpr std::uint16_t kErrUnknownFrameType = 1108;

// The data bits 0x1 and 0x2 exclude each other, and so do the palette bits 0x4 and 0x8 when a
// palette is given. With neither bit of a pair the block stays the client's. The last two bits
// belong to SimTbsSetImgCompression, and SimTbsCreateImg refuses them.
enum : std::uint32_t {
    kTakeData = 0x1,
    kCopyData = 0x2,
    kTakePalette = 0x4,
    kCopyPalette = 0x8,
    kRecompressNow = 0x10,
    kG3Option = 0x20,
};

// Which bits per pixel a compression name may be used with.
enum class Depths : std::uint8_t { Any, OneOnly, NotOne, FourOnly };

struct CompressionName {
    const char* name;
    // The code chooses by this value and not by the position in kNames, apart from entry 0.
    std::uint32_t index;
    Depths allowed;
    std::uint8_t frameType;   // of the JPEG names
};

// Indices 6 to 11 are tested as one range in descriptorFor, so the JPEG names have to stay
// contiguous. Index 16 has no entry in kNames; it stands for SIMCOMP_DEFAULT in outputEncodingFor.
constexpr std::uint32_t kIndexJpegFirst = 6, kIndexJpegLast = 11, kIndexPackBits = 14, kIndexBmpRle = 15,
                        kIndexDefault = 16;

// The uncompressed entry must stay first, because lookUpName returns entry 0 for a null name.
constexpr CompressionName kNames[] = {
    {"SIMCOMP_UNCOMPRESSED", 0, Depths::Any, 0},
    {"SIMCOMP_ORV_MMR", 1, Depths::OneOnly, 0},
    {"SIMCOMP_G4_MMR", 2, Depths::OneOnly, 0},
    {"SIMCOMP_G3_MH", 3, Depths::OneOnly, 0},
    {"SIMCOMP_G3_MR", 4, Depths::OneOnly, 0},
    {"SIMCOMP_TIFF_2", 5, Depths::OneOnly, 0},
    {"SIMCOMP_JPEG_NAC_PROGRESSIVE_DCT", 6, Depths::NotOne, kJpegArithmeticProgressive},
    {"SIMCOMP_JPEG_NHC_BASELINE_DCT", 7, Depths::NotOne, kJpegBaseline},
    {"SIMCOMP_JPEG_NHC_EXTENDED_DCT", 8, Depths::NotOne, kJpegExtended},
    {"SIMCOMP_JPEG_NHC_PROGRESSIVE_DCT", 9, Depths::NotOne, kJpegProgressive},
    {"SIMCOMP_JPEG_NHC_SPATIAL_DPCM", 10, Depths::NotOne, kJpegLossless},
    {"SIMCOMP_JPEG_NAC_EXTENDED_DCT", 11, Depths::NotOne, kJpegArithmeticExtended},
    {"SIMCOMP_ABIC", 12, Depths::OneOnly, 0},
    {"SIMCOMP_ABIC_CONCAT", 13, Depths::FourOnly, 0},
    {"SIMCOMP_PACKBITS", 14, Depths::Any, 0},
    {"SIMCOMP_KW7BMP_RLE", 15, Depths::NotOne, 0},
};

bool allows(Depths allowed, std::uint32_t bits)
{
    switch (allowed) {
    case Depths::Any: return true;
    case Depths::OneOnly: return bits == 1;
    case Depths::NotOne: return bits != 1;
    case Depths::FourOnly: return bits == 4;
    }
    return false;
}

// The entry of a name allowed at the depth; a null name is uncompressed.
const CompressionName* lookUpName(const char* name, std::uint32_t bits)
{
    if (!name)
        return &kNames[0];
    for (const CompressionName& n : kNames) {
        // A known name at the wrong depth gives null just like an unknown one: SIMCOMP_G4_MMR is
        // found at 1 bit, but not at 8.
        if (std::strcmp(n.name, name) == 0)
            return allows(n.allowed, bits) ? &n : nullptr;
    }
    return nullptr;
}

// The descriptor of a compression index; null for one the constructors refuse.
CD* descriptorFor(const CompressionName& n, std::uint32_t option)
{
    // option matters only to the two G3 kinds. Index 15 ends in null, which buildImage would
    // report as a lack of memory, so it turns that index away before it asks for a descriptor.
    switch (n.index) {
    case 0: return makeCD(Compression::None);
    case 1: return makeCD(Compression::OrvMmr);
    case 2: return makeCD(Compression::G4Mmr);
    case 3: return makeCD(Compression::G3Mh, option);
    case 4: return makeCD(Compression::G3Mr, option);
    case 5: return makeCD(Compression::Tiff2);
    case 12: return makeCD(Compression::Abic);
    case 13: return makeCD(Compression::GrayAbic);
    case kIndexPackBits: return makeCD(Compression::PackBits, 0);
    default: break;
    }
    if (n.index >= kIndexJpegFirst && n.index <= kIndexJpegLast)
        return makeCD(Compression::Jpeg, n.frameType);
    return nullptr;
}

// Later code relies on these four: bytesPerLine has a case for each, and colourOf treats what is
// neither 1 nor 24 as 4 or 8.
bool isDepth(std::uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// The colour space and paired-luminance option of a 24-bit model code.
struct ColourModel {
    std::uint32_t code, colourSpace, paired;
};
// Codes 8 and 9 name the same colour spaces as 12 and 13 and differ from them only in the paired
// option.
constexpr ColourModel kColourModels[] = {
    {8, kColourYCrCb, 1}, {9, kColourYCbCr, 1}, {10, kColourBgr, 0},
    {11, kColourRgb, 0},  {12, kColourYCrCb, 0}, {13, kColourYCbCr, 0},
};

const ColourModel* colourModelOf(std::uint32_t code)
{
    for (const ColourModel& m : kColourModels) {
        if (m.code == code)
            return &m;
    }
    return nullptr;
}

// Takes the pointer by value, so the caller's own copy is not cleared and must not be used
// afterwards.
void freeBlock(void* block)
{
    if (block)
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
}

// What the constructors were given, as the image is built from it.
struct ImageRequest {
    const SIMNLSNAME* name;
    std::uint32_t bits;
    std::uint32_t sizeUnit;
    const SimRationalPair* size;
    std::uint32_t resolutionUnit;
    const SimRationalPair* resolution;
    // Null until the constructor's checks look the name up; buildImage dereferences it without a
    // test.
    const CompressionName* compression;
    std::uint16_t alignment;
    std::uint8_t* palette;
    std::uint32_t flags;
    // A code from kColourModels at 24 bits, and 0 at the other depths.
    std::uint32_t colourModel;
};

// The two bilevel palettes an image takes: black then white, and the
// negated form.
const std::uint8_t bilevelBlackWhite[6] = {0, 0, 0, 255, 255, 255};
const std::uint8_t bilevelWhiteBlack[6] = {255, 255, 255, 0, 0, 0};

// The colour description and the negate option; takes over a palette
// block given with flag 0x4 in every outcome.
Error colourOf(const ImageRequest& r, ColInfo*& colour, std::uint32_t& negate, std::uint32_t& paired)
{
    const bool taken = r.palette && (r.flags & kTakePalette);
    negate = 0;
    paired = 0;
    if (r.bits == 1) {
        Error result = 0;
        // Compares six bytes, so a bilevel palette must be at least that long. White then black
        // sets negate; black then white, or no palette, leaves it 0; other contents are refused.
        if (r.palette && std::memcmp(r.palette, bilevelWhiteBlack, 6) == 0)
            negate = 1;
        else if (r.palette && std::memcmp(r.palette, bilevelBlackWhite, 6) != 0)
            result = VEXA_ERROR(kErrBadBilevelPalette);
        // Freed after the comparison but before the result is returned, so a refused palette is
        // released too.
        if (taken)
            freeBlock(r.palette);   // a bilevel image keeps no palette
        if (result)
            return result;
        colour = new ColInfo(kColourBilevel);
    } else if (r.bits == 24) {
        // checkColourModel has already found the code in the table, so m is not null. It has also
        // refused a palette at this depth, so there is none to free.
        const ColourModel* m = colourModelOf(r.colourModel);
        paired = m->paired;
        colour = new ColInfo(m->colourSpace);
    } else if (!r.palette) {
        // Without a palette, 4 and 8 bits are taken as 16 and 256 greys.
        colour = new ColInfo(r.bits == 4 ? kColourGrey16 : kColourGrey256);
    } else {
        // Three bytes an entry: 16 entries and 48 bytes at 4 bits, 256 entries and 768 bytes at 8.
        const std::uint32_t entries = 1u << r.bits;
        const std::uint8_t* block = r.palette;
        bool adopt = taken;
        // The constructors refuse a palette with both flags, so taken is false here and a failed
        // allocation leaves no client block to free.
        if (r.flags & kCopyPalette) {
            void* copy = nullptr;
            if (vexamem_Allocate(3 * entries, &copy, __LINE__, VEXA_UNIT) || !copy)
                return VEXA_ERROR(kErrNoMemory);
            std::memcpy(copy, r.palette, 3 * entries);
            block = static_cast<const std::uint8_t*>(copy);
            adopt = true;
        }
        colour = new ColInfo(block, entries, adopt);
        if (!colour && adopt)
            freeBlock(const_cast<std::uint8_t*>(block));
    }
    if (!colour)
        return VEXA_ERROR(kErrNoMemory);
    // An adopted block now belongs to the description, so deleting that is enough.
    if (Error e = colour->pendingError(); isError(e)) {
        delete colour;
        colour = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

// Builds the image over data, which it takes over in every outcome, and a
// palette given with flag 0x4 likewise.
// refused: the compression is one the constructors do not make (6305).
Error buildImage(const ImageRequest& r, ByteSrc* data, Image*& image, bool& refused)
{
    auto dropData = [&] { delete data; };
    NLStr name;
    // colourOf has not run yet, so a palette that was handed over has to be freed here. After this
    // point colourOf answers for it.
    if (Error e = nameFromBlock(r.name, name); isError(e)) {
        dropData();
        if (r.palette && (r.flags & kTakePalette))
            freeBlock(r.palette);
        return VEXA_SITE(e);
    }
    const std::int32_t sizeUnit = unitFromApi(static_cast<std::int32_t>(r.sizeUnit));
    const std::int32_t resolutionUnit = unitFromApi(static_cast<std::int32_t>(r.resolutionUnit));
    // checkShape has ruled out zero denominators, so both divisions are defined.
    const Resolution x(toDouble(r.resolution->x), resolutionUnit);
    const Resolution y(toDouble(r.resolution->y), resolutionUnit);
    // Size times resolution, with the resolution first converted to the unit of the size, and
    // rounded up so that a partial pixel counts: 17/2 at 300 per unit gives 2550, and 1/3 at 100
    // gives 33.33 and so 34.
    const std::int32_t width = Float(toDouble(r.size->x) * x.convert(sizeUnit).value()).ceil();
    const std::int32_t height = Float(toDouble(r.size->y) * y.convert(sizeUnit).value()).ceil();

    ColInfo* colour = nullptr;
    std::uint32_t negate = 0, paired = 0;
    if (Error e = colourOf(r, colour, negate, paired)) {
        dropData();
        return VEXA_SITE(e);
    }
    // Tested only after colourOf, which by now has freed or adopted a palette that was handed
    // over. The return value is 0, so callers have to look at refused before they trust it.
    if (r.compression->index == kIndexBmpRle) {   // named, but not made by the constructors
        delete colour;
        dropData();
        refused = true;
        return 0;
    }
    // Option 0: the G3 option cannot be asked for when an image is made, only in
    // SimTbsSetImgCompression.
    CD* cd = descriptorFor(*r.compression, 0);
    // One component carries the whole pixel: a 24-bit image has the depths 24, 0, 0, 0.
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(r.bits), 0, 0, 0};
    // The literals are line order 1, gray code 0 and bit order 1 before the colour options, and
    // one component after the alignment; outputEncodingFor reads the same properties back in this
    // order.
    auto* stored = cd ? new EncDesc(cd, colour, 1, 0, 1, paired, negate, static_cast<std::uint8_t>(r.alignment & 0xFF),
                                    1, depths)
                      : nullptr;
    // Without an encoding to hold them, the descriptor and the colours are still separate objects
    // and are deleted one by one. Deleting a null cd is harmless.
    if (!stored) {
        delete cd;
        delete colour;
        dropData();
        return VEXA_ERROR(kErrNoMemory);
    }
    EncDesc* output = nullptr;
    Error result = stored->pendingError();
    // The output encoding starts as a copy of the stored one, so a new image is delivered in the
    // compression it came in until that is changed.
    if (!isError(result))
        result = stored->clone(output);
    if (isError(result)) {
        delete stored;
        dropData();
        return VEXA_SITE(result);
    }
    image = new Image(width, height, width, height, x, y, x, y, name, data, stored, output);
    if (!image)
        return VEXA_ERROR(kErrNoMemory);
    // The image now holds the data and both encodings, so deleting it is the whole cleanup.
    if (Error e = image->queryError(); isError(e)) {
        delete image;
        image = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

// The checks both constructors share, up to the source of the data.
bool checkShape(ExportFrame& call, const ImageRequest& r)
{
    // The order decides which code a client sees when several arguments are wrong. Pixels are
    // accepted as the unit of the size but not of the resolution. The size needs numerators and
    // denominators of at least 1, while the resolution is tested only for zero denominators; both
    // pointers are tested before they are followed.
    return call.require(isDepth(r.bits), kSimBadDepth, __LINE__) &&
           call.require(isApiUnit(r.sizeUnit), kSimBadUnit, __LINE__) &&
           call.require(isApiUnit(r.resolutionUnit), kSimBadUnit, __LINE__) &&
           call.require(r.resolutionUnit != kApiUnitPixel, kSimPixelResolution, __LINE__) &&
           call.require(r.size && r.size->x.numerator >= 1 && r.size->x.denominator >= 1 &&
                            r.size->y.numerator >= 1 && r.size->y.denominator >= 1,
                        kSimBadSize, __LINE__) &&
           call.require(r.resolution && !hasZeroDenominator(*r.resolution), kSimBadResolution, __LINE__);
}

bool checkColourModel(ExportFrame& call, const ImageRequest& r)
{
    // At 24 bits the code must be known and there may be no palette. At the other depths a stray
    // code is refused, not ignored.
    const bool sound = r.bits == 24 ? colourModelOf(r.colourModel) && !r.palette : r.colourModel == 0;
    return call.require(sound, kSimBadColourModel, __LINE__);
}

std::uint32_t bytesPerLine(std::uint32_t bits, std::uint32_t width)
{
    // Rounds up to whole bytes, with no alignment yet: 10 pixels take 2 bytes at 1 bit, 5 at 4
    // bits, 10 at 8 bits and 30 at 24 bits.
    switch (bits) {
    case 1: return (width + 7) / 8;
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 24: return 3 * width;
    default: return 0;
    }
}

// The new output encoding of SimTbsSetImgCompression's step 5 and 6.
// refused: the stored colours do not take the compression (6305).
Error outputEncodingFor(const EncDesc& stored, std::uint32_t bits, const CompressionName* n, std::uint32_t flags,
                        EncDesc*& out, bool& refused)
{
    const std::uint32_t space = stored.colourSpace();
    // The starting point is one component with the depth of the first stored one; the branches
    // below change only what their compression needs.
    std::uint8_t depths[4] = {stored.depth(0), 0, 0, 0};
    std::uint8_t count = 1;
    std::uint32_t paired = 0;
    std::uint32_t colourSpace = 0xFFFFFFFF;   // none: a clone of the stored colours
    CD* cd = nullptr;
    // A null entry means SIMCOMP_DEFAULT, the one name the caller does not look up in the table.
    const std::uint32_t index = n ? n->index : kIndexDefault;
    if (index == 0) {
        // Uncompressed output keeps the stored layout: three components of 8 bits give the depths
        // 8, 8, 8, 0, and the pairing is carried over.
        count = stored.componentCount();
        for (std::uint32_t i = 0; i < 4; ++i)
            depths[i] = i < count ? stored.depth(i) : 0;
        paired = stored.subsampled();
        cd = makeCD(Compression::None);
    } else if (index == 6 || index == 7 || index == 11 || index == 10) {
        // Grey goes out at 8 bits even when it is stored at 4.
        if (space == kColourGrey16 || space == kColourGrey256) {
            colourSpace = kColourGrey256;
            depths[0] = 8;
        } else if (index != 10 && (space == kColourCustom || space == kColourBgr || space == kColourRgb)) {
            // These spaces are converted for JPEG: YCbCr with paired luminance, as one component
            // of 24 bits. Index 10 is kept out of this and takes grey only.
            colourSpace = kColourYCbCr;
            depths[0] = 24;
            paired = 1;
        } else if (index != 10 && (space == kColourYCrCb || space == kColourYCbCr)) {
            // Already luminance and chrominance, so colourSpace stays at none and the stored
            // description is cloned with its own order of components.
            depths[0] = 24;
            paired = 1;
        } else {
            refused = true;
            return 0;
        }
        cd = makeCD(Compression::Jpeg, n->frameType);
    } else if (index == 8 || index == 9 || index == 12 || index == 13) {
        // The constructors accept these four names for data that is already coded, but they cannot
        // be chosen as an output encoding.
        refused = true;
        return 0;
    } else if (index == kIndexPackBits) {
        depths[0] = static_cast<std::uint8_t>(bits);
        cd = makeCD(Compression::PackBits, 0);
    } else if (index == kIndexBmpRle) {
        if (stored.componentCount() > 1) {
            refused = true;
            return 0;
        }
        cd = makeCD(Compression::BmpRle);
    } else if (index == kIndexDefault) {
        cd = makeCD(Compression::Default);
    } else {
        // Indices 1 to 5 arrive here. Only 3 and 4 make use of the G3 option; with the others the
        // flag changes nothing.
        cd = descriptorFor(*n, (flags & kG3Option) ? 1 : 0);
    }
    if (!cd)
        return VEXA_ERROR(kErrNoMemory);
    // The new encoding gets colours of its own, because the stored one keeps and later deletes its
    // own. A stored encoding without colours ends in the same error as a failed allocation.
    ColInfo* colour = colourSpace == 0xFFFFFFFF ? (stored.colour() ? stored.colour()->clone() : nullptr)
                                                : new ColInfo(colourSpace);
    if (!colour) {
        delete cd;
        return VEXA_ERROR(kErrNoMemory);
    }
    // What no branch decides is carried over from the stored encoding, from line order to negation
    // and line alignment.
    out = new EncDesc(cd, colour, stored.lineOrder(), stored.grayCode(), stored.bitOrder(), paired, stored.negative(),
                      stored.lineAlignment(), count, depths);
    if (!out)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = out->pendingError(); isError(e)) {
        delete out;
        out = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

// Blocks the flags hand over are the toolkit's from the call on: a call
// that fails frees them.
void freeTakenOver(void* data, std::uint8_t* palette, std::uint32_t flags)
{
    // A block with both of its flags set is left alone: the request contradicts itself, so the
    // client keeps the block. Callers pass null data once the data is looked after elsewhere.
    if (data && (flags & kTakeData) && !(flags & kCopyData))
        freeBlock(data);
    if (palette && (flags & kTakePalette) && !(flags & kCopyPalette))
        freeBlock(palette);
}

// Hands the built image out, or reports why there is none.
void handOut(ExportFrame& call, Error built, bool refused, Image* made, SimHandle* image)
{
    // Asked first, because buildImage returns 0 and no image in this case.
    if (refused)
        call.require(false, kSimBadCompression, __LINE__);
    else if (call.run(built, __LINE__) && made)
        *image = made->handle();
}

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsCreateImg(const SIMNLSNAME* name, std::uint16_t bitsPerPixel, std::uint32_t sizeUnit,
                             const SimRationalPair* size, std::uint32_t resolutionUnit,
                             const SimRationalPair* resolution, const char* compression, void* data,
                             std::uint32_t length, std::uint16_t lineAlignment, std::uint8_t* palette,
                             std::uint32_t flags, std::uint32_t colourModel, SimHandle* image, std::uint32_t reserved,
                             rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70600, rc);
    ImageRequest r{name, bitsPerPixel, sizeUnit, size, resolutionUnit, resolution, nullptr, lineAlignment, palette,
                   flags, colourModel};
    // The chain stops at the first failure, so the order fixes the code reported. The depth is
    // proved before the name is looked up with it, and once sound is true the size, resolution and
    // compression pointers may be followed without a test.
    const bool sound =
        call.returnRecord() && call.output(image) && checkShape(call, r) && call.output(data) &&
        call.require((r.compression = lookUpName(compression, bitsPerPixel)) != nullptr, kSimBadCompression,
                     __LINE__) &&
        call.require(length != 0, kSimNoDataLength, __LINE__) &&
        call.require(lineAlignment != 0, kSimBadAlignment, __LINE__) && checkColourModel(call, r) &&
        call.require(!((flags & kTakeData) && (flags & kCopyData)) &&
                         !(palette && (flags & kTakePalette) && (flags & kCopyPalette)) && flags <= 0xF,
                     kSimBadOption, __LINE__) &&
        call.require(reserved == 0, kSimReservedNotZero, __LINE__);
    if (!sound) {
        freeTakenOver(data, palette, flags);
        return call.finish();
    }
    void* block = data;
    // With neither data flag the source is built over the client's own block and does not own it.
    const bool owned = (flags & (kTakeData | kCopyData)) != 0;
    if (flags & kCopyData) {
        block = nullptr;
        if (!call.run(vexamem_Allocate(length, &block, __LINE__, VEXA_UNIT), __LINE__)) {
            // The data stays the client's under the copy flag, so only the palette can have been
            // handed over.
            freeTakenOver(nullptr, palette, flags);
            return call.finish();
        }
        std::memcpy(block, data, length);
    }
    // The source takes the block over in every outcome when it owns it.
    auto* source = new BuffSrc(block, static_cast<std::int32_t>(length), owned);
    if (!source || isError(source->pendingError())) {
        // Without a source nobody has taken the block, so it is freed here; otherwise the delete
        // below sees to it.
        if (!source && owned)
            freeBlock(block);
        // The error is read before the source that holds it is deleted.
        call.run(source ? source->pendingError() : VEXA_ERROR(kErrNoMemory), __LINE__);
        delete source;
        freeTakenOver(nullptr, palette, flags);
        return call.finish();
    }
    // All the data is in the source by now, so it is marked complete before the image is built
    // over it.
    source->setComplete();
    Image* made = nullptr;
    bool refused = false;
    const Error built = buildImage(r, source, made, refused);
    handOut(call, built, refused, made, image);
    return call.finish();
}

std::int32_t SimTbsCreateImgFromSource(const SIMNLSNAME* name, std::uint16_t bitsPerPixel, std::uint32_t sizeUnit,
                                       const SimRationalPair* size, std::uint32_t resolutionUnit,
                                       const SimRationalPair* resolution, const char* compression, SimHandle source,
                                       std::uint16_t lineAlignment, std::uint8_t* palette, std::uint32_t flags,
                                       std::uint32_t colourModel, SimHandle* image, std::uint32_t reserved,
                                       rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70606, rc);
    ImageRequest r{name, bitsPerPixel, sizeUnit, size, resolutionUnit, resolution, nullptr, lineAlignment, palette,
                   flags, colourModel};
    Source* from = nullptr;
    // The flags are checked only when there is a palette; without one other bits pass, and the
    // mask after the checks removes them.
    const bool sound =
        call.returnRecord() && call.output(image) && checkShape(call, r) &&
        call.handle(source, kSimKindSource, from) &&
        call.require((r.compression = lookUpName(compression, bitsPerPixel)) != nullptr, kSimBadCompression,
                     __LINE__) &&
        call.require(lineAlignment != 0, kSimBadAlignment, __LINE__) && checkColourModel(call, r) &&
        call.require(!palette || (!((flags & kTakePalette) && (flags & kCopyPalette)) &&
                                  (flags & ~(kTakePalette | kCopyPalette)) == 0),
                     kSimBadOption, __LINE__) &&
        call.require(reserved == 0, kSimReservedNotZero, __LINE__);
    if (!sound) {
        // There is no client data block in this call, so null is passed and only the palette can
        // be freed.
        freeTakenOver(nullptr, palette, flags & (kTakePalette | kCopyPalette));
        return call.finish();
    }
    // Only the palette flags have a meaning here.
    r.flags &= kTakePalette | kCopyPalette;
    // Starts empty and is filled block by block from the client's source, so the image is built
    // over bytes of its own and not over that source.
    auto* collected = new BuffSrc(nullptr, 0, false);
    Image* made = nullptr;
    if (!collected) {
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
    } else if (!call.run(collected->pendingError(), __LINE__) || !call.run(copyInBlocks(*from, *collected), __LINE__)) {
        delete collected;
        // Null marks both kinds of failure, so they share the palette cleanup below. buildImage
        // has not been reached, and until then the palette is still this function's to free.
        collected = nullptr;
    }
    if (!collected) {
        if (palette && (r.flags & kTakePalette))
            freeBlock(palette);
        return call.finish();
    }
    collected->setComplete();
    bool refused = false;
    const Error built = buildImage(r, collected, made, refused);
    handOut(call, built, refused, made, image);
    return call.finish();
}

std::int32_t SimTbsQueryImgBitsPerPixel(SimHandle image, std::uint16_t* bits, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7060e, rc);
    Image* img = nullptr;
    if (call.handle(image, kSimKindImage, img) && call.output(bits))
        *bits = img->queryBitsPerPixel();
    return call.finish();
}

std::int32_t SimTbsQueryImgBytesPerLine(SimHandle image, std::uint16_t alignment, std::uint32_t* bytes, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70610, rc);
    Image* img = nullptr;
    if (call.handle(image, kSimKindImage, img) && call.require(alignment != 0, kSimBadAlignment, __LINE__) &&
        call.output(bytes)) {
        std::int32_t width = 0, height = 0;
        img->querySize(width, height);
        // The line is rounded up to a multiple of the alignment: 17 pixels at 4 bits are 9 bytes,
        // and with alignment 4 that gives 9 + 4 - 1 = 12. A line that already fits stays as it is.
        const std::uint32_t n = bytesPerLine(img->queryBitsPerPixel(), static_cast<std::uint32_t>(width));
        *bytes = n % alignment ? n + alignment - n % alignment : n;
    }
    return call.finish();
}

std::int32_t SimTbsGetImgCompression(SimHandle image, char** name, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7060c, rc);
    Image* img = nullptr;
    if (!call.handle(image, kSimKindImage, img) || !call.output(name))
        return call.finish();
    *name = nullptr;
    // An image without an output encoding, or an encoding without a descriptor, ends as a missing
    // name and not as a null dereference.
    const EncDesc* output = img->queryEncoding();
    const CD* cd = output ? output->compression() : nullptr;
    const char* reported = cd ? reportedCompressionName(*cd) : nullptr;
    // A JPEG descriptor without a name to report gets an error of its own; the other cases give
    // kErrBadValue.
    if (!reported)
        call.run(VEXA_ERROR(cd && cd->kind() == Compression::Jpeg ? kErrUnknownFrameType
                                                                   : std::uint16_t{kErrBadValue}), __LINE__);
    else
        call.run(copyText(reported, static_cast<std::uint32_t>(std::strlen(reported)), *name, VEXA_UNIT), __LINE__);
    return call.finish();
}

std::int32_t SimTbsSetImgCompression(SimHandle image, const char* name, std::uint32_t flags, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70612, rc);
    Image* img = nullptr;
    if (!call.handle(image, kSimKindImage, img) || !call.output(name))
        return call.finish();
    // The stored encoding is reached through the metaobject, and each link may be missing. The
    // depth then comes from the image, so the name can still be checked before the missing
    // encoding is reported.
    const CodedSrc* coded = img->metaobject() ? img->metaobject()->coded() : nullptr;
    const EncDesc* stored = coded ? coded->encoding() : nullptr;
    const std::uint32_t bits = stored ? stored->bitsPerPixel() : img->queryBitsPerPixel();
    const CompressionName* n = nullptr;
    // This name is not in kNames, so the constructors refuse it. It cannot be combined with flag
    // 0x10.
    if (std::strcmp(name, "SIMCOMP_DEFAULT") == 0) {
        if (!call.require(!(flags & kRecompressNow), kSimBadOption, __LINE__))
            return call.finish();
    } else if (!call.require((n = lookUpName(name, bits)) != nullptr, kSimBadCompression, __LINE__)) {
        return call.finish();
    }
    // Flags 0x10 and 0x20 may be given together; another bit, such as 0x1, is refused.
    if (!call.require((flags & ~(kRecompressNow | kG3Option)) == 0, kSimBadOption, __LINE__))
        return call.finish();
    if (!stored) {
        call.run(VEXA_ERROR(kErrBadValue), __LINE__);
        return call.finish();
    }
    EncDesc* output = nullptr;
    bool refused = false;
    const Error e = outputEncodingFor(*stored, bits, n, flags, output, refused);
    // outputEncodingFor sets refused before it has made anything, so there is nothing to delete.
    if (refused) {
        call.require(false, kSimBadCompression, __LINE__);
        return call.finish();
    }
    if (!call.run(e, __LINE__))
        return call.finish();
    EncDesc* target = nullptr;
    // The copy for recompression is made before setCompression receives the output encoding. Until
    // then a failure has to delete output here; afterwards it is no longer touched.
    if ((flags & kRecompressNow) && !call.run(output->clone(target), __LINE__)) {
        delete output;
        return call.finish();
    }
    // The image is recompressed only after the new encoding is accepted. Otherwise the unused copy
    // is deleted, and target is null when flag 0x10 was not given.
    if (call.run(img->setCompression(output), __LINE__) && target)
        call.run(RecompressImage(*img, target), __LINE__);
    else
        delete target;
    return call.finish();
}

} // extern "C"
