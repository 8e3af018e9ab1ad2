// imaging/codecs/cd.cpp — the compression descriptors: names, equality,
// decoding scales and the factories of their decoders and encoders.

#include "imaging/codecs/cd.h"
#include "imaging/codecs/jpeg2ras.h"
#include "imaging/codecs/ras2jpeg.h"
#include "imaging/codecs/bilevel.h"
#include "imaging/codecs/codecs.h"
#include "imaging/raster/rasfilters.h"

#include <cstring>
#include <memory>

#undef VEXA_UNIT
// Serves all compressions through one descriptor class that holds a kind and a value; a static
// table supplies the names and yes-or-no properties, and switches on the kind pick the codec class
// to construct. Callers may first let the descriptor adjust their wanted scales, then ask it for a
// decoder, which takes the coded source, or for an encoder, which takes the raster. The
// byte-oriented compressions go through a separate factory that stacks a line filter on a byte
// decoder, except PCX, whose decoder delivers lines itself. A finished line decoder is handed out
// even with an error pending, whereas an encoder holding a real error is destroyed.
#define VEXA_UNIT "cd"

namespace vexa {

namespace {

// One row per compression, holding what differs between kinds but does not depend on the
// descriptor's value.
struct Traits {
    const char* name;
    const char* reported;   // the interface's name, null when none
    bool runDecode;
    // Selects the scale search that tries 1 and 1/2 in computeDecodeScale. JPEG leaves it false
    // because it has its own search in eighths.
    bool integerReduction;
    bool valueCompared;   // the value takes part in equality
};

// The enumerator's number is the row index, without a range check. The rows must therefore stay in
// the order of Compression, and a new enumerator needs its row at the same place, or later kinds
// take on their neighbour's name and properties.
const Traits& traitsOf(Compression c)
{
    static const Traits kTraits[] = {
        {"DEFAULT", nullptr, false, false, false},
        {"GrayABIC", "SIMCOMP_ABIC_CONCAT", false, true, false},
        {"ORVJPEG", nullptr, false, false, true},
        {"ORVMMR", "SIMCOMP_ORV_MMR", true, true, false},
        {"G4MMR", "SIMCOMP_G4_MMR", true, true, false},
        {"G3MH", "SIMCOMP_G3_MH", true, true, true},
        {"G3MR", "SIMCOMP_G3_MR", true, true, true},
        {"TIFF2", "SIMCOMP_TIFF_2", true, true, false},
        {"ABIC", "SIMCOMP_ABIC", false, true, false},
        {"NONE", "SIMCOMP_UNCOMPRESSED", false, false, false},
        {"PACKBITS", "SIMCOMP_PACKBITS", false, false, false},
        {"PCX", "SIMCOMP_PCX", false, false, false},
        {"BMPRLE", "SIMCOMP_KW7BMP_RLE", false, false, false},
        {"GIF", "SIMCOMP_GIF_LZW", false, false, false},
    };
    return kTraits[static_cast<int>(c)];
}

// Both ends count, so with zero tolerances a wanted scale of exactly 0.5 still matches 0.5.
bool within(double s, double lower, double upper) { return lower <= s && s <= upper; }

// Kind and value are set at construction and no method changes them, so the const factories can be
// called repeatedly on one descriptor.
class Descriptor final : public CD {
public:
    Descriptor(Compression kind, std::uint32_t value) : kind_(kind), value_(value) {}

    const char* getName() const override { return traitsOf(kind_).name; }
    Compression kind() const override { return kind_; }
    std::uint32_t value() const override { return value_; }
    CD* clone() const override { return new Descriptor(kind_, value_); }
    // Names are compared first, since the other object is known only as a CD. The value then
    // decides only where the table says so: "G3MH" with values 0 and 8 differ, while two
    // "PACKBITS" descriptors with different values are equal.
    bool operator==(const CD& other) const override
    {
        if (std::strcmp(other.getName(), getName()) != 0)
            return false;
        return !traitsOf(kind_).valueCompared || other.value() == value_;
    }
    bool supportsRunDecode() const override { return traitsOf(kind_).runDecode; }

    // Kinds with neither search leave the scales as they came. A missing pointer also counts as
    // success and changes nothing, so the return code does not tell whether a scale was moved.
    Error computeDecodeScale(double* xScale, double* yScale, const std::uint32_t* size, const double* upperTolerance,
                             const double* lowerTolerance) const override
    {
        if (!xScale || !yScale || !size || !upperTolerance || !lowerTolerance)
            return 0;
        if (traitsOf(kind_).integerReduction)
            reduceByInteger(xScale, yScale, size[1], *upperTolerance, *lowerTolerance);
        else if (kind_ == Compression::Jpeg)
            reduceByEighths(xScale, yScale, size, *upperTolerance, *lowerTolerance);
        return 0;
    }

    Error createRasterDecoder(CodedSrc* coded, double* xScale, double* yScale, const ColInfo* target,
                              std::uint32_t decodeOption, const std::uint32_t* size, std::uint16_t alignment,
                              RasFilt*& decoder) const override
    {
        decoder = nullptr;
        if (!size) {
            delete coded;
            return VEXA_ERROR(kErrBadArgument);
        }
        switch (kind_) {
        case Compression::None: {
            auto* d = new Ncmp2Ras(coded, size[0], size[1], xScale ? *xScale : 1.0, yScale ? *yScale : 1.0,
                                   alignment, target);
            if (!d)
                return VEXA_ERROR(kErrNoMemory);
            decoder = d;
            return d->pendingError() ? VEXA_SITE(d->pendingError()) : 0;
        }
        case Compression::PackBits:
        case Compression::BmpRle:
        case Compression::Pcx:
        case Compression::Gif:
            // These kinds ignore the wanted scales and the target colours; only size, alignment
            // and the descriptor's value reach their factory.
            return VEXA_SITE(makeByteCodecDecoder(kind_, value_, coded, size, alignment, decoder));
        case Compression::OrvMmr:
        case Compression::G4Mmr:
        case Compression::G3Mh:
        case Compression::G3Mr:
        case Compression::Tiff2:
        case Compression::Abic:
            // ABIC shares this decoder class with the MMR, MH and MR kinds, but its table row
            // refuses run decoding, so it gets no further than the check in createRunDecoder.
            return handOut(new Mmr2Ras(coded, bilevelAlgorithm(kind_), size[0], size[1], yScale, alignment), coded,
                           decoder);
        case Compression::GrayAbic:
            return handOut(new GBIC2Ras(coded, size[0], size[1], alignment), coded, decoder);
        case Compression::Jpeg:
            return handOut(new Jpeg2Ras(coded, size[0], size[1], xScale, yScale, alignment, target, decodeOption), coded,
                           decoder);
        default:
            // "DEFAULT" decodes nothing.
            delete coded;
            return VEXA_ERROR(kErrBadValue);
        }
    }

    Error createRunDecoder(CodedSrc* coded, double*, double* yScale, const ColInfo*, std::uint32_t,
                           const std::uint32_t* size, std::uint16_t alignment, RasFilt*& decoder) const override
    {
        decoder = nullptr;
        // This check also keeps bilevelAlgorithm from being asked about a kind that is not
        // bilevel, which its default would turn into G4.
        if (!traitsOf(kind_).runDecode || !size) {
            delete coded;
            return VEXA_ERROR(kErrBadValue);
        }
        return handOut(new Mmr2Run(coded, bilevelAlgorithm(kind_), size[0], size[1], yScale, alignment, true), coded,
                       decoder);
    }

    Error createEncoder(RasFilt* raster, const EncDesc& target, CodedSrc*& encoder) const override
    {
        encoder = nullptr;
        CodedSrc* made = nullptr;
        switch (kind_) {
        case Compression::None: made = new Ras2Comp(raster, target); break;
        case Compression::PackBits: made = new PackEnc(raster, target, value_); break;
        case Compression::BmpRle: made = new RLEEnc(raster, target); break;
        case Compression::OrvMmr: made = new MMREnc(raster, target, 0); break;
        case Compression::G3Mh: made = new MMREnc(raster, target, 1, value_); break;
        case Compression::G3Mr: made = new MMREnc(raster, target, 2, value_); break;
        case Compression::G4Mmr: made = new MMREnc(raster, target, 4); break;
        case Compression::Tiff2: made = new MMREnc(raster, target, 6); break;
        case Compression::Jpeg: made = new Ras2Jpeg(raster, target); break;
        // Kinds that can be decoded but not encoded, such as PCX, GIF and both ABIC forms, end
        // here, as does "DEFAULT". The raster is deleted because the caller has already given it
        // up.
        default:
            delete raster;
            return VEXA_ERROR(kErrBadValue);
        }
        if (!made) {
            delete raster;
            return VEXA_ERROR(kErrNoMemory);
        }
        // A pending code need not be an error. For a lesser one the encoder is handed out and the
        // code returned as well, so callers must test the result with isError rather than for
        // nonzero, or they lose an encoder they own.
        if (Error e = made->pendingError()) {
            if (isError(e)) {
                delete made;
                return VEXA_SITE(e);
            }
            encoder = made;
            return VEXA_SITE(e);
        }
        encoder = made;
        return 0;
    }

private:
    // G4 is the default, so a newly added bilevel kind needs its own case here or it will be
    // decoded as G4.
    static std::int32_t bilevelAlgorithm(Compression c)
    {
        switch (c) {
        case Compression::OrvMmr: return kBilevelOrvMmr;
        case Compression::G3Mh: return kBilevelG3Mh;
        case Compression::G3Mr: return kBilevelG3Mr;
        case Compression::Tiff2: return kBilevelTiff2;
        case Compression::Abic: return kBilevelAbic;
        default: return kBilevelG4;
        }
    }

    // A made decoder is handed out even when it holds an error, for the
    // caller to destroy; the coded source is the decoder's from here on.
    static Error handOut(RasFilt* made, CodedSrc* coded, RasFilt*& decoder)
    {
        // With no object made, no constructor ran to take the coded source, so it must be deleted
        // here.
        if (!made) {
            delete coded;
            return VEXA_ERROR(kErrNoMemory);
        }
        decoder = made;
        return made->pendingError() ? VEXA_SITE(made->pendingError()) : 0;
    }

    // Takes the first of 1 and 1/2 that lies within the tolerances around the wanted y scale; x
    // plays no part in the choice. For y = 0.5 and tolerances of 0.1 the range is 0.45 to 0.55, so
    // 1 fails and 1/2 is chosen. If neither fits, both scales stay untouched.
    static void reduceByInteger(double* xScale, double* yScale, std::uint32_t height, double upperTolerance,
                                double lowerTolerance)
    {
        const double y = *yScale;
        const double lower = y - y * lowerTolerance;
        const double upper = y + y * upperTolerance;
        std::uint32_t chosen = 0;
        for (std::uint32_t i = 1; i <= 2; ++i) {
            const double s = 1.0 / i;
            if (within(s, lower, upper)) {
                chosen = i;
                break;
            }
            // Candidates only get smaller, so once one is below the range no later one can fit: y
            // = 0.7 with tolerances of 0.1 stops at 0.5, below 0.63.
            if (s < lower)
                return;
        }
        if (chosen == 0)
            return;
        const double s = 1.0 / chosen;
        double a = s;
        // An odd height cannot be halved exactly, so the scale is recomputed from whole rows: 101
        // rows give 50, and 50/101 is about 0.495. A single row would round down to none and is
        // held at 1.
        if (height % chosen != 0 && height > 0) {
            auto n = static_cast<std::uint32_t>(height * s);
            if (n < 1)
                n = 1;
            a = static_cast<double>(n) / height;
        }
        // Equal scales get the plain factor in x and the whole-row ratio in y. Unequal ones are
        // multiplied alike, which keeps their ratio: x = 0.48 and y = 0.52 become about 0.46 and
        // 0.5.
        if (*xScale == y) {
            *yScale = a;
            *xScale = s;
        } else {
            *xScale *= s / y;
            *yScale = s;
        }
    }

    // Tries 8/8 down to 4/8 and takes the largest factor that suits both axes at once. With x = y
    // = 0.6 and tolerances of 0.05 the range is 0.57 to 0.63, so 5/8 = 0.625 is taken.
    static void reduceByEighths(double* xScale, double* yScale, const std::uint32_t* size, double upperTolerance,
                                double lowerTolerance)
    {
        const double x = *xScale;
        const double y = *yScale;
        const double xLower = x - x * lowerTolerance;
        const double xUpper = x + x * upperTolerance;
        const double yLower = y - y * lowerTolerance;
        const double yUpper = y + y * upperTolerance;
        for (int n = 8; n >= 4; --n) {
            const double s = n / 8.0;
            if (within(s, xLower, xUpper) && within(s, yLower, yUpper)) {
                *xScale = size[0] ? (size[0] * s) / size[0] : s;
                *yScale = size[1] ? (size[1] * s) / size[1] : s;
                return;
            }
            // Falling below either range ends the search, since one factor must serve both axes.
            // Wanted scales of 0.75 and 0.5 with tolerances of 0.1 stop at 5/8, below x's 0.675,
            // and remain unchanged.
            if (s < xLower || s < yLower)
                return;
        }
    }

    Compression kind_;
    std::uint32_t value_;
};

} // namespace

// Builds a decoder in up to two layers, each owning the one beneath, so a failure deletes only the
// topmost object made so far. The size pointer is read unchecked and must not be null;
// createRasterDecoder tests it beforehand.
Error makeByteCodecDecoder(Compression compression, std::uint32_t value, CodedSrc* coded, const std::uint32_t* size,
                           std::uint16_t alignment, RasFilt*& decoder)
{
    decoder = nullptr;
    if (!coded || !coded->encoding()) {
        delete coded;
        return VEXA_ERROR(kErrBadValue);
    }
    EncDesc* copy = nullptr;
    // The alignment is set on a copy, which leaves the coded source's own description as it was.
    if (Error e = coded->encoding()->clone(copy)) {
        delete coded;
        return VEXA_SITE(e);
    }
    const std::unique_ptr<EncDesc> encoding(copy);   // what the line filter keeps it copies
    if (Error e = encoding->setLineAlignment(alignment)) {
        delete coded;
        return VEXA_SITE(e);
    }
    if (compression == Compression::Pcx) {
        auto* pcx = new PCX2Ras(coded, size, value, *encoding);
        if (!pcx) {
            delete coded;
            return VEXA_ERROR(kErrNoMemory);
        }
        decoder = pcx;
        return pcx->pendingError() ? VEXA_SITE(pcx->pendingError()) : 0;
    }
    ByteSrc* bytes = nullptr;
    switch (compression) {
    case Compression::PackBits: bytes = new PackDec(coded, size[0], size[1], alignment); break;
    case Compression::BmpRle: bytes = new RLEDec(coded, size[0], size[1], alignment); break;
    case Compression::Gif: bytes = new GifDec(coded, size[0], size[1], alignment); break;
    default:
        delete coded;
        return VEXA_ERROR(kErrBadValue);
    }
    if (!bytes) {
        delete coded;   // the decoder was never made, so it did not take the source over
        return VEXA_ERROR(kErrNoMemory);
    }
    // Here any nonzero code stops the build, not just a real error. The byte decoder owns the
    // coded source by now, so deleting the source separately would free it twice.
    if (Error e = bytes->pendingError()) {
        delete bytes;
        return VEXA_SITE(e);
    }
    RasFilt* lines = nullptr;
    // For GIF a nonzero value means interlaced rows, which need the reordering filter. The cast
    // holds because the switch above made a GifDec for this same kind.
    if (compression == Compression::Gif && value)
        lines = new Itl2Ras(static_cast<GifDec*>(bytes), size, *encoding);
    else
        lines = new By2Ras(bytes, size, *encoding);
    if (!lines) {
        delete bytes;
        return VEXA_ERROR(kErrNoMemory);
    }
    decoder = lines;
    return lines->pendingError() ? VEXA_SITE(lines->pendingError()) : 0;
}

CD* makeCD(Compression compression, std::uint32_t value) { return new Descriptor(compression, value); }

// JPEG's name depends on the frame type kept as the descriptor's value, so its table row is
// bypassed. A JPEG descriptor with a value not listed here, such as the default 0, yields null,
// and callers must allow for that.
const char* reportedCompressionName(const CD& descriptor)
{
    if (descriptor.kind() != Compression::Jpeg)
        return traitsOf(descriptor.kind()).reported;
    switch (descriptor.value()) {
    case kJpegBaseline: return "SIMCOMP_JPEG_NHC_BASELINE_DCT";
    case kJpegExtended: return "SIMCOMP_JPEG_NHC_EXTENDED_DCT";
    case kJpegProgressive: return "SIMCOMP_JPEG_NHC_PROGRESSIVE_DCT";
    case kJpegLossless: return "SIMCOMP_JPEG_NHC_SPATIAL_DPCM";
    case kJpegArithmeticExtended: return "SIMCOMP_JPEG_NAC_EXTENDED_DCT";
    case kJpegArithmeticProgressive: return "SIMCOMP_JPEG_NAC_PROGRESSIVE_DCT";
    default: return nullptr;
    }
}

} // namespace vexa
