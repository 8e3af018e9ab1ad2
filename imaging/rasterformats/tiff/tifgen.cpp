// imaging/rasterformats/tiff/tifgen.cpp — the TIFF writer.

#include "imaging/rasterformats/tiff/tifgen.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"
#include "imaging/raster/imgcpy.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/raspipe.h"
#include "imaging/rasterformats/rastergen.h"
#include "imaging/raster/rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

#undef VEXA_UNIT
// Writes the images of a document as a little-endian TIFF stream, produced on demand as it is
// read. The constructor takes all images from the pipe into a Document that clones share, and read
// sends one block after another, calling prepare whenever the current one is used up. prepare
// picks the encoding with chooseTarget, fits fax pages with FaxPage, gathers the coded data and
// builds header, directory, values and data in out_. next_ and blockStart_ carry the image index
// and file offset from block to block, so blocks have to be made in order.
#define VEXA_UNIT "dstifgen"

namespace vexa {

using namespace raster;

namespace {

constexpr std::uint16_t kErrDepth = 1536;
constexpr std::uint16_t kErrDirectoryFull = 19;
constexpr std::uint16_t kErrPaletteDepth = 4;
constexpr std::uint16_t kErrNoPhotometric = 22;

constexpr std::uint32_t kTiffHeaderSize = 8;
// Room for a full directory: 2 bytes of count, 20 entries of 12 bytes and 4 bytes of link make
// 246. It changes together with kMaxEntries.
constexpr std::uint32_t kDirectoryArea = 246;
constexpr std::uint32_t kMaxEntries = 20;
// Limits header, directory area and outlying values together. A 256-colour map takes 1536 bytes,
// which with the 254 before it leaves 258 for other values.
constexpr std::uint32_t kWriteBufferSize = 2048;
// At 204 pixels an inch this is a line of about 8.47 inches.
constexpr std::uint32_t kFaxWidth = 1728;
constexpr std::uint32_t kFaxXResolution = 204;

// 31 is used inside the code for two-dimensional G3; in the file it appears as 3 with a bit in
// T4Options.
enum : std::uint32_t {
    kCompressNone = 1, kCompressTiff2 = 2, kCompressG3 = 3, kCompressG4 = 4, kCompressJpeg = 6,
    kCompressG3TwoDimensional = 31, kCompressPackBits = 32773,
};

enum : std::uint16_t { kFieldAscii = 2, kFieldShort = 3, kFieldLong = 4, kFieldRational = 5 };

// The orientations the TIFF reader takes back as these turns of the area.
std::uint16_t orientationOf(std::int32_t turn)
{
    // A turn of 180 becomes 3, which TifReader takes as last line first and right to left. prepare
    // writes the tag for turns other than 0, so the default 1 is not normally stored.
    switch (turn) {
    case 90: return 8;
    case 180: return 3;
    case 270: return 6;
    default: return 1;
    }
}

// Gives null when memory runs out, as the allocation does not throw.
ByteSrc* makeTiffGenerator(MOPipe* document, FaxOptions* fax, std::uint32_t mode)
{
    return new (std::nothrow) DsTifGen(document, fax, mode);
}

// Registers the maker during static initialisation; the comma expression just supplies a value for
// the constant.
[[maybe_unused]] const bool kTiffGeneratorInstalled = (setGeneratorMaker(GeneratorKind::tiff, makeTiffGenerator), true);

// Each mode but kAsStored is a fax mode.
bool isFax(std::uint32_t mode) { return mode != DsTifGen::kAsStored; }

// What an image is written as.
struct Target {
    // Owned here, and what the data are compared with to see whether they must be coded again.
    std::unique_ptr<EncDesc> encoding;
    std::uint32_t compression = kCompressNone;
    // G3 lines are filled up so that their ends fall on byte boundaries; becomes bit value 4 of
    // T4Options.
    bool fill = false;
    // 0 unless the compression is JPEG, then 1 for baseline or 14 for lossless.
    std::uint16_t jpegProc = 0;
    std::uint16_t photometric = 1;
};

// The way back from tiffCodeOf: a new descriptor for a TIFF code. fill matters to the two G3 codes
// and frame to JPEG alone; other codes ignore them.
CD* descriptorOf(std::uint32_t compression, bool fill, std::uint8_t frame)
{
    switch (compression) {
    case kCompressTiff2: return makeCD(Compression::Tiff2);
    case kCompressG3: return makeCD(Compression::G3Mh, fill ? 1 : 0);
    case kCompressG3TwoDimensional: return makeCD(Compression::G3Mr, fill ? 1 : 0);
    case kCompressG4: return makeCD(Compression::G4Mmr);
    case kCompressJpeg: return makeCD(Compression::Jpeg, frame);
    case kCompressPackBits: return makeCD(Compression::PackBits);
    default: return makeCD(Compression::None);
    }
}

// The TIFF compression of a descriptor; 0 for one TIFF does not hold.
std::uint32_t tiffCodeOf(Compression kind)
{
    switch (kind) {
    case Compression::None: return kCompressNone;
    case Compression::Tiff2: return kCompressTiff2;
    case Compression::PackBits: return kCompressPackBits;
    case Compression::G4Mmr: return kCompressG4;
    case Compression::G3Mh: return kCompressG3;
    case Compression::G3Mr: return kCompressG3TwoDimensional;
    case Compression::Jpeg: return kCompressJpeg;
    default: return 0;
    }
}

bool oneOf(std::uint32_t value, std::initializer_list<std::uint32_t> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Works in three steps: read the source's compression, replace what TIFF or the fax mode does not
// take for this colour space, then build the encoding and its photometric value. Whatever can stay
// as it is does stay, so that prepare may copy the data without coding them again.
Error chooseTarget(const EncDesc& source, std::uint32_t mode, Target& t, Error& warnings)
{
    std::uint32_t bits = source.bitsPerPixel();
    if (!oneOf(bits, {1, 4, 8, 24}))
        return VEXA_ERROR(kErrDepth);
    // Both orders of chrominance are handled as YCbCr. Since space then differs from the source's,
    // a YCrCb source does not count as having the same colour.
    std::uint32_t space = source.colourSpace() == kColourYCrCb ? kColourYCbCr : source.colourSpace();
    const CD* cd = source.compression();
    std::uint32_t c = 0;
    std::uint8_t frame = kJpegBaseline;
    // Without a descriptor c stays 0, which is in none of the lists below, so the fallback for the
    // colour space is used.
    switch (cd ? cd->kind() : Compression::Default) {
    case Compression::None: c = kCompressNone; break;
    case Compression::Tiff2: c = kCompressTiff2; break;
    case Compression::PackBits: c = kCompressPackBits; break;
    case Compression::G4Mmr: c = kCompressG4; break;
    case Compression::G3Mh: c = kCompressG3; t.fill = cd->value() != 0; break;
    case Compression::G3Mr: c = kCompressG3TwoDimensional; t.fill = cd->value() != 0; break;
    case Compression::Jpeg: {
        const std::uint32_t process = cd->value();
        c = kCompressJpeg;
        // Lossless JPEG is kept for grey images; others are written uncompressed, which further
        // down also turns YCbCr into RGB.
        if (process == kJpegLossless || (process & 7) == 3) {
            frame = kJpegLossless;
            if (space != kColourGrey16 && space != kColourGrey256)
                c = kCompressNone;
        }
        break;
    }
    case Compression::Default: break;
    // A compression with no TIFF code is replaced, not refused. The warning has its own variable,
    // as the result of the function reports errors.
    default: passOn(warnings, makeWarning(kErrReplaced, VEXA_UNIT, __LINE__), VEXA_UNIT, __LINE__); break;
    }
    // Fax pages are one-dimensional G3 with filled lines and one bit a pixel, whatever the source
    // was.
    if (isFax(mode)) {
        c = kCompressG3;
        t.fill = true;
        space = kColourBilevel;
        bits = 1;
    } else if (space == kColourBilevel) {
        // JPEG and unknown codes do not suit one-bit data; they become one-dimensional G3 without
        // fill.
        if (!oneOf(c, {kCompressNone, kCompressTiff2, kCompressG3, kCompressG3TwoDimensional, kCompressG4, kCompressPackBits})) {
            c = kCompressG3;
            t.fill = false;
        }
    } else if (oneOf(space, {kColourGrey16, kColourGrey256, kColourRgb, kColourYCbCr})) {
        // A code outside the list becomes PackBits for spaces up to kColourGrey256 and no
        // compression for those above.
        if (!oneOf(c, {kCompressNone, kCompressPackBits, kCompressJpeg}))
            c = space <= kColourGrey256 ? kCompressPackBits : kCompressNone;
        // Without JPEG the luminance and chrominance form has no use, so the pixels are written as
        // RGB.
        if (c == kCompressNone && space == kColourYCbCr)
            space = kColourRgb;
    } else if (space >= kColourFixed16 && space <= kColourCustom) {
        // Palette indexes cannot go through JPEG, whose losses would turn them into other colours.
        if (!oneOf(c, {kCompressNone, kCompressPackBits}))
            c = kCompressPackBits;
    } else {
        // Other spaces are converted: one bit becomes bilevel, everything else 24-bit RGB, both
        // uncompressed.
        c = kCompressNone;
        if (bits == 1) {
            space = kColourBilevel;
        } else {
            space = kColourRgb;
            bits = 24;
        }
    }
    t.compression = c;
    t.jpegProc = c == kCompressJpeg ? (frame == kJpegLossless ? 14 : 1) : 0;

    // For JPEG the process must agree as well, and for G3 the fill; otherwise the old data would
    // contradict the tags written for them.
    const bool sameCompression = cd && c != 0 && tiffCodeOf(cd->kind()) == c && (c != kCompressJpeg || cd->value() == frame) &&
                                 ((c != kCompressG3 && c != kCompressG3TwoDimensional) || (cd->value() != 0) == t.fill);
    // A clone keeps the descriptor's details, so that the new encoding can compare equal to the
    // stored one in prepare.
    CD* compression = sameCompression ? cd->clone() : descriptorOf(c, t.fill, frame);
    const bool sameColour = space == source.colourSpace() && bits == source.bitsPerPixel();
    ColInfo* colour = sameColour && source.colour() ? source.colour()->clone() : new ColInfo(space);
    // Nothing owns the two objects yet, so when one is missing the other has to be deleted here.
    if (!compression || !colour) {
        delete compression;
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    // One component holds all the bits of a pixel; the other three depths are unused.
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(bits), 0, 0, 0};
    const bool jpegColour = c == kCompressJpeg && space == kColourYCbCr;
    // The JPEG encoder takes colour only as pairs of luminance samples
    // sharing their chrominance: data coded again are coded so.
    const std::uint32_t subsampled = jpegColour ? (sameCompression && sameColour ? source.subsampled() : 1) : 0;
    // Fax pages are stored least significant bit first and negated, as fax
    // readers take them: white is zero, so the paper is coded as white runs.
    const std::uint32_t bitOrder = isFax(mode) ? 0 : source.bitOrder();
    const std::uint32_t negative = isFax(mode) ? 1 : source.negative();
    t.encoding.reset(new EncDesc(compression, colour, 1, 0, bitOrder, subsampled, negative, 1, 1, depths));
    if (!t.encoding)
        return VEXA_ERROR(kErrNoMemory);
    // Combinations that pass the lists above but that EncDesc does not accept end here, before any
    // data are coded.
    if (isError(t.encoding->pendingError()) || !t.encoding->isValid())
        return VEXA_ERROR(kErrInvalidEncoding);

    // For bilevel and grey, 0 says that zero is white and 1 that zero is black. Fax pages have
    // negative set and so get 0.
    switch (space) {
    case kColourBilevel:
    case kColourGrey16:
    case kColourGrey256: t.photometric = negative ? 0 : 1; break;
    case kColourFixed16:
    case kColourCube784:
    case kColourCube666: t.photometric = 3; break;
    case kColourCustom:
        // Custom palettes of other depths are refused here; prepare narrows photometric 3 further
        // to 4 or 8 bits, the depths it writes a colour map for.
        if (!oneOf(bits, {1, 4, 8}))
            return VEXA_ERROR(kErrPaletteDepth);
        t.photometric = 3;
        break;
    case kColourRgb: t.photometric = 2; break;
    case kColourYCbCr: t.photometric = 6; break;
    default: return VEXA_ERROR(kErrNoPhotometric);
    }
    return 0;
}

// A resolution per inch as a rational of integers.
void rationalOf(const Resolution& r, std::uint32_t& numerator, std::uint32_t& denominator)
{
    // Rounded to hundredths and then reduced: 72.5 gives 7250/100 and, divided by 50, 145/2; 300
    // gives 300/1. The lower limit of 1 keeps a tiny resolution from becoming zero.
    const double perInch = r.convert(kUnitInch).value();
    const auto hundredths = static_cast<std::uint32_t>(std::max<long>(std::lround(perInch * 100), 1));
    const std::uint32_t g = std::gcd(hundredths, 100u);
    numerator = hundredths / g;
    denominator = 100 / g;
}

// The directory and value areas of one image, entries in ascending tags.
class Directory {
public:
    // at_ is the directory's place in the buffer and blockStart its place in the file; they agree
    // for the first image, where both are 8. The whole area is reserved at once and zeroed, so
    // values can be appended behind it while entries are still being added.
    Directory(std::vector<std::uint8_t>& out, std::uint32_t blockStart)
        : out_(out), at_(out.size()), blockStart_(blockStart)
    {
        out_.resize(at_ + kDirectoryArea, 0);
    }

    // Returns false, with nothing changed, when the entry or its value has no room. Entries are
    // stored in the order of the calls, so the caller has to add tags in ascending order.
    bool add(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const std::uint8_t* value, std::size_t size)
    {
        // The header, the directory area and the values share one buffer.
        if (entries_ == kMaxEntries || (size > 4 && out_.size() + size > kWriteBufferSize))
            return false;
        // Found anew on each call, because the insert below may move the buffer. For the same
        // reason the entry is filled in before the insert.
        std::uint8_t* e = out_.data() + at_ + 2 + 12 * entries_;
        put16(e, tag);
        put16(e + 2, type);
        put32(e + 4, count);
        // Short values stand at the start of the field, and the bytes behind them are still zero
        // from the constructor.
        if (size <= 4) {
            std::memcpy(e + 8, value, size);
        } else {
            // A file offset, not an index: with blockStart_ 8, the first value outside an entry is
            // at 8 + 246 = 254.
            put32(e + 8, std::uint32_t(blockStart_ + kDirectoryArea + values_));
            out_.insert(out_.end(), value, value + size);
            values_ += size;
        }
        ++entries_;
        return true;
    }
    bool addShort(std::uint16_t tag, std::uint16_t v)
    {
        std::uint8_t b[2];
        put16(b, v);
        return add(tag, kFieldShort, 1, b, 2);
    }
    // Two SHORTs still fit in the entry; three, as in {8, 8, 8}, go to the value area.
    bool addShorts(std::uint16_t tag, const std::vector<std::uint16_t>& v)
    {
        std::vector<std::uint8_t> b(2 * v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            put16(b.data() + 2 * i, v[i]);
        return add(tag, kFieldShort, std::uint32_t(v.size()), b.data(), b.size());
    }
    bool addLong(std::uint16_t tag, std::uint32_t v)
    {
        std::uint8_t b[4];
        put32(b, v);
        return add(tag, kFieldLong, 1, b, 4);
    }
    // v holds numerators and denominators in turn, so its length has to be even and the count is
    // half of it.
    bool addRationals(std::uint16_t tag, const std::vector<std::uint32_t>& v)
    {
        std::vector<std::uint8_t> b(4 * v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            put32(b.data() + 4 * i, v[i]);
        return add(tag, kFieldRational, std::uint32_t(v.size() / 2), b.data(), b.size());
    }
    // Where the entry of a tag keeps its value, to set once known.
    std::size_t fieldOf(std::uint16_t tag) const
    {
        // 0 can stand for an absent tag because the first field lies at at_ + 10.
        for (std::uint32_t i = 0; i < entries_; ++i) {
            const std::uint8_t* e = out_.data() + at_ + 2 + 12 * i;
            if (std::uint16_t(e[0] | e[1] << 8) == tag)
                return at_ + 2 + 12 * i + 8;
        }
        return 0;
    }
    void set(std::uint16_t tag, std::uint32_t v)
    {
        // An absent tag is passed over, so prepare may set the JPEG offset without asking whether
        // the image is JPEG.
        if (const std::size_t f = fieldOf(tag))
            put32(out_.data() + f, v);
    }
    // Closes the directory: the entry count and the next directory's offset.
    std::uint32_t close(std::uint32_t next)
    {
        // May be called again with another link, as it rewrites the same bytes. The result is the
        // file offset just behind the values, where the image data begin.
        put16(out_.data() + at_, std::uint16_t(entries_));
        put32(out_.data() + at_ + 2 + 12 * entries_, next);
        return std::uint32_t(blockStart_ + kDirectoryArea + values_);
    }
    std::uint32_t entries() const { return entries_; }
    std::size_t nextField() const { return at_ + 2 + 12 * entries_; }

    // Low byte first, as the II in the file header announces.
    static void put16(std::uint8_t* p, std::uint16_t v)
    {
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
    }
    static void put32(std::uint8_t* p, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = std::uint8_t(v >> (8 * i));
    }

private:
    // Refers to the generator's own buffer, so data added behind the values land in the same
    // block.
    std::vector<std::uint8_t>& out_;
    std::size_t at_;
    std::uint32_t blockStart_;
    std::uint32_t entries_ = 0;
    // Bytes in the value area so far, which is also the next value's distance from its start.
    std::size_t values_ = 0;
};

// The fax page and the fitting of an image to it.
struct FaxPage {
    // The default size; options may replace both dimensions.
    std::uint32_t width = kFaxWidth;
    std::uint32_t length;
    double yResolution;
    bool noTurn = false;

    // Standard pages have 1025 lines at 98 an inch and others 2050 at 196, about 10.46 inches
    // either way.
    FaxPage(std::uint32_t mode, const FaxOptions* o)
        : length(mode == DsTifGen::kFaxStandard ? 1025 : 2050), yResolution(mode == DsTifGen::kFaxStandard ? 98 : 196)
    {
        if (!o)
            return;
        // A nonzero rotate keeps images from being turned to fit.
        noTurn = o->rotate != 0;
        const double w = double(o->xResolution.numerator()) / o->xResolution.denominator();
        const double l = double(o->yResolution.numerator()) / o->yResolution.denominator();
        // In pixels the two options are the page size itself, and fractions are dropped.
        if (o->unit == kUnitPixel) {
            width = std::uint32_t(o->xResolution.numerator() / o->xResolution.denominator());
            length = std::uint32_t(o->yResolution.numerator() / o->yResolution.denominator());
            return;
        }
        // Lengths go through inches to pixels: 210 in units of 1/25.4 inch is 210 / 25.4 * 204 =
        // 1686.6, cut to 1686.
        const double inches = inchesPerUnit(o->unit);
        width = std::uint32_t(w * inches * kFaxXResolution);
        length = std::uint32_t(l * inches * yResolution);
    }

    // Inches in one unit; codes without a case count as inches.
    static double inchesPerUnit(std::int32_t unit)
    {
        switch (unit) {
        case 0: return 1 / 2.54;
        case 1: return 91.0 / 508;
        case 4: return 1 / 25.4;
        case 6: return 1.0 / 6;
        case 8: return 1.0 / 1440;
        default: return 1;
        }
    }

    // The image as a page: the data (none when the image's own bytes serve)
    // and the page's size and resolutions; turned when the image was turned
    // to fit or by its area.
    Error fit(ImageMetaobj& image, std::int32_t rotation, const EncDesc& target, std::unique_ptr<ByteSrc>& data,
              std::int32_t& w, std::int32_t& h, Resolution& xr, Resolution& yr, bool& turned) const
    {
        Error chain = 0;
        // Everything is compared in inches, because fax pixels are not square and the image has
        // resolutions of its own.
        const double rx = xr.convert(kUnitInch).value(), ry = yr.convert(kUnitInch).value();
        const double wi = w / rx, hi = h / ry;
        const double W = double(width) / kFaxXResolution, L = double(length) / yResolution;
        const double a = W / L, r = wi / hi;
        double xs = 1, ys = 1;
        bool place = false, turn = false;
        // Small enough as it stands: the size in inches is kept. 800 x 1000 pixels at 200 an inch
        // are 4 x 5 inches, so at 196 lines an inch xs is 816/800 = 1.02 and ys is 980/1000 =
        // 0.98.
        if (wi <= W && hi <= L) {
            xs = std::floor(wi * kFaxXResolution) / w;
            ys = std::floor(hi * yResolution) / h;
            place = true;
        } else if (!noTurn && wi <= L && hi <= W) {
            // Fits when turned. The turn comes after the scaling, so the width is scaled with the
            // resolution down the page and the height with the one across.
            ys = std::floor(hi * kFaxXResolution) / h;
            xs = std::floor(wi * yResolution) / w;
            place = turn = true;
        } else if (r <= a) {
            // Too large and narrower in proportion than the page: the length is filled and the
            // width follows from r.
            ys = double(length) / h;
            xs = std::floor(r * L * kFaxXResolution) / w;
        } else if (noTurn || r <= 1 / a) {
            // The width is filled and the length follows. On the standard page, where a is about
            // 0.81, this takes shapes up to r = 1.23, or wider ones if turning is ruled out.
            xs = double(width) / w;
            ys = std::floor(W / r * yResolution) / h;
        } else {
            // Still wider images are turned, so that their width runs down the page and fills its
            // length.
            turn = true;
            xs = double(length) / w;
            ys = std::floor(L / r * kFaxXResolution) / h;
        }
        // Set before the early returns, so the page's resolutions are reported on each path.
        xr = Resolution(Float(double(kFaxXResolution)), kUnitInch);
        yr = Resolution(Float(yResolution), kUnitInch);
        const EncDesc* stored = image.coded()->encoding();
        // data stays empty here, which tells prepare to use the image's own bytes.
        if (*stored == target && xs == 1 && ys == 1 && !place && !turn && rotation == 0)
            return chain;
        ByteSrc* coded = nullptr;
        // Only the coding differs or a rotation is left. turned stays false, so prepare records
        // the rotation in the orientation tag.
        if (xs == 1 && ys == 1 && !place && !turn) {
            VEXA_PASS(chain, recode(image, target, 0, coded, VEXA_UNIT, __LINE__));
            data.reset(coded);
            return chain;
        }
        // Scaled by the rectangle stages, placed on the page (white around
        // it), then turned.
        const std::int32_t angle = turn ? 90 : rotation;
        // The clip below applies before the turn, so for a quarter turn the page's width and
        // length change places.
        const bool across = angle == 90 || angle == 270;
        // The factors came from whole pixel counts divided by w and h; rounding gets those counts
        // back.
        const auto sw = std::int32_t(std::lround(w * xs)), sh = std::int32_t(std::lround(h * ys));
        // The rectangle spans the full page width but ends with the image: 816 x 980 pixels become
        // a page of 1728 x 980.
        const Rect clip = across ? Rect::make(0, std::min<std::int32_t>(sw, std::int32_t(length)), 0, std::int32_t(width))
                                 : Rect::make(0, std::int32_t(width), 0, std::min<std::int32_t>(sh, std::int32_t(length)));
        RasFilt* lines = nullptr;
        double one = 1, alsoOne = 1;
        if (VEXA_PASS(chain, image.openRaster(lines, &one, &alsoOne, stored->colour(), 0, 4)))
            return chain;
        // Placed in grey, where the fill is white for every source, and made
        // bilevel by the raster pipe.
        const Map scale(Float(xs), Float(0.0), Float(ys), Float(0.0));
        ColInfo grey(kColourGrey256);
        const RasterRequest request{&scale, &grey, 8, 1, 0};
        auto* scaled = new Ras2Img(lines, request, 0, sw, 0, sh);
        if (!scaled)
            return VEXA_ERROR(kErrNoMemory);
        // Each stage is built on the one before. Once the next stage exists, cleanup deletes just
        // the outermost object.
        auto* placed = new ImgClpFl(scaled, clip, 1);
        if (!placed) {
            delete scaled;
            return VEXA_ERROR(kErrNoMemory);
        }
        RasFilt* page = new Img2Ras(placed);
        if (!page)
            return VEXA_ERROR(kErrNoMemory);
        if (VEXA_PASS(chain, page->pendingError())) {
            delete page;
            return chain;
        }
        // Turning comes last. turned tells prepare that the pixels already stand right, so that
        // the rotation is not recorded a second time.
        if (angle != 0) {
            RasFilt* kept = new RasRep(page);
            RasFilt* rotated = kept ? new RasRot(kept, std::uint16_t(angle)) : nullptr;
            // If the turning stage failed, kept already holds page and is deleted in its place;
            // without kept, page itself is.
            if (!rotated) {
                if (kept)
                    delete kept;
                else
                    delete page;
                return VEXA_ERROR(kErrNoMemory);
            }
            page = rotated;
            turned = true;
        }
        Rect extent;
        if (VEXA_PASS(chain, page->getExtent(extent))) {
            delete page;
            return chain;
        }
        // The size after turning and clipping is what goes into the width and length tags.
        w = extent.width;
        h = extent.height;
        // The page never grows past the fax page.
        if (std::uint32_t(w) > width || std::uint32_t(h) > length)
            VEXA_DIAGNOSE();
        // The pipe turns the grey page into data of the target encoding.
        VEXA_PASS(chain, RasPipe::create(page, target, coded, 0));
        data.reset(coded);
        return chain;
    }
};

} // namespace

// Shared between a generator and its clones, because the images can be drawn from the pipe once.
// Reading positions stay in each generator.
struct DsTifGen::Document {
    struct Image {
        std::unique_ptr<ImageMetaobj> image;
        std::int16_t rotation = 0;
    };
    // Declared before images, so on destruction the images go first and the pipe last.
    std::unique_ptr<MOPipe> pipe;
    std::vector<Image> images;
    std::unique_ptr<FaxOptions> fax;
    // The outcome of taking the images; clones and rewound generators start from it.
    Error status = 0;
};

// Takes over both arguments: the pipe is kept, while the options are copied and the original
// released, so the caller must not use either afterwards.
DsTifGen::DsTifGen(MOPipe* document, FaxOptions* fax, std::uint32_t mode)
    : document_(std::make_shared<Document>()), mode_(mode)
{
    Document& d = *document_;
    d.pipe.reset(document);
    if (fax) {
        d.fax.reset(new FaxOptions(*fax));
        vexamem_Release(fax);
    }
    if (!document) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    std::int16_t rotation = 0;
    // All images are taken now, since each directory needs to know how many there are and whether
    // it is the last. The loop ends at an error or when no image comes.
    for (;;) {
        std::unique_ptr<ImageMetaobj> image;
        if (VEXA_PASS(pending_, takeImage(*d.pipe, image, rotation, VEXA_UNIT, __LINE__)) || !image)
            break;
        d.images.push_back({std::move(image), rotation});
    }
    d.status = pending_;
    finished_ = d.images.empty();
}

// A clone starts at the beginning of the stream, wherever the original stands.
DsTifGen::DsTifGen(std::shared_ptr<Document> document, std::uint32_t mode)
    : document_(std::move(document)), mode_(mode)
{
    pending_ = document_->status;
    finished_ = document_->images.empty();
}

DsTifGen::~DsTifGen() = default;

ByteSrc* DsTifGen::clone()
{
    auto* copy = new (std::nothrow) DsTifGen(document_, mode_);
    if (!copy)
        VEXA_ERROR(kErrNoMemory);
    return copy;
}

// Rewinding to the start is the one move possible, because offsets depend on the sizes of all
// blocks before. It also clears an error met while writing and goes back to the status from
// construction.
Error DsTifGen::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = 0;
    if (offset != 0 || origin != kSeekStart)
        return VEXA_ERROR(kErrBadArgument);
    next_ = 0;
    blockStart_ = 0;
    out_.clear();
    sent_ = 0;
    finished_ = document_->images.empty();
    pending_ = document_->status;
    return 0;
}

// May be called with any buffer size: sent_ remembers how much of the current block has gone out,
// and one call may span several blocks.
Error DsTifGen::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    // An error from an earlier call is repeated until seek clears it.
    if (isError(pending_))
        return pending_;
    if (!buffer || count < 0)
        return VEXA_ERROR(kErrBadArgument);
    auto* to = static_cast<std::uint8_t*>(buffer);
    while (delivered < count && !finished_) {
        // Also true before the first block, when both are 0.
        if (sent_ == out_.size()) {
            if (next_ == document_->images.size()) {
                finished_ = true;
                out_.clear();
                break;
            }
            // Only errors stop the stream. Bytes already copied in this call stay counted in
            // delivered.
            if (Error e = prepare(); isError(e)) {
                pending_ = e;
                return e;
            }
        }
        const std::size_t n = std::min<std::size_t>(std::size_t(count - delivered), out_.size() - sent_);
        std::memcpy(to + delivered, out_.data() + sent_, n);
        sent_ += n;
        delivered += std::int32_t(n);
    }
    return pending_;
}

// Makes the complete block of one image in memory. next_ and blockStart_ advance only at the end,
// after all steps have succeeded.
Error DsTifGen::prepare()
{
    Document::Image& entry = document_->images[next_];
    ImageMetaobj& image = *entry.image;
    Error chain = 0;
    const EncDesc* own = image.presentationEncoding();
    CodedSrc* coded = image.coded();
    if (!own || !coded || !coded->encoding())
        return VEXA_ERROR(kErrNoMemory);
    Target t;
    Error warnings = 0;
    if (VEXA_PASS(chain, chooseTarget(*own, mode_, t, warnings)))
        return chain;
    VEXA_PASS(chain, warnings);

    std::int32_t width = image.width(), length = image.height();
    if (VEXA_PASS(chain, image.queryImageSize(width, length)))
        return chain;
    Resolution x = image.dataXResolution(), y = image.dataYResolution();
    std::int32_t turn = quarterTurns(entry.rotation);

    std::unique_ptr<ByteSrc> made;
    // data merely points; what is newly coded belongs to made and lives until the bytes are
    // gathered.
    ByteSrc* data = coded;
    if (isFax(mode_)) {
        FaxPage page(mode_, document_->fax.get());
        bool turned = false;
        // Changes width, length and both resolutions to those of the page, so the tags below
        // describe the page and not the source image.
        if (VEXA_PASS(chain, page.fit(image, turn, *t.encoding, made, width, length, x, y, turned)))
            return chain;
        if (made)
            data = made.get();
        // The pixels were turned themselves, so no orientation is written.
        if (turned)
            turn = 0;
    } else if (!(*coded->encoding() == *t.encoding)) {
        // Coded again only when the stored encoding differs from the target; otherwise the image's
        // bytes are copied as they are.
        ByteSrc* recoded = nullptr;
        if (VEXA_PASS(chain, recode(image, *t.encoding, 0, recoded, VEXA_UNIT, __LINE__)))
            return chain;
        made.reset(recoded);
        data = recoded;
    }
    // Gathered before the directory is built, because the byte count and the next directory's
    // offset depend on its length.
    std::vector<std::uint8_t> bytes;
    if (VEXA_PASS(chain, gather(*data, bytes, VEXA_UNIT, __LINE__)))
        return chain;

    // The block: the header before the first directory, the directory, its
    // values and the data.
    out_.clear();
    sent_ = 0;
    // Only the first block has the header: little-endian mark, 42, and 8 as the offset of the
    // first directory. Later blocks start with their directory.
    if (next_ == 0) {
        out_ = {'I', 'I', 42, 0, 8, 0, 0, 0};
        blockStart_ = kTiffHeaderSize;
    }
    const std::uint32_t images = std::uint32_t(document_->images.size());
    // Fax output is marked as pages even when it has just one image.
    const bool several = isFax(mode_) || images >= 2;
    const std::uint32_t bits = t.encoding->bitsPerPixel();
    Directory dir(out_, blockStart_);
    // Tags go in ascending order, as TIFF demands. Each group is skipped once fits is false, so a
    // single test at the end is enough.
    bool fits = dir.addLong(254, several ? 2 : 0) && dir.addLong(256, std::uint32_t(width)) &&
                dir.addLong(257, std::uint32_t(length)) &&
                (bits == 24 ? dir.addShorts(258, {8, 8, 8}) : dir.addShort(258, std::uint16_t(bits))) &&
                dir.addShort(259, std::uint16_t(t.compression == kCompressG3TwoDimensional ? kCompressG3 : t.compression)) &&
                dir.addShort(262, t.photometric);
    // Written when the bits run from the least significant end; without the tag readers assume 1.
    if (fits && t.encoding->bitOrder() == 0)
        fits = dir.addShort(266, 2);
    // A description the reader takes back: at most 254 bytes with its NUL.
    const std::string name(image.name().text() ? image.name().text() : "", image.name().length());
    if (fits && !name.empty() && name.size() + 1 <= 254)
        fits = dir.add(270, kFieldAscii, std::uint32_t(name.size() + 1), reinterpret_cast<const std::uint8_t*>(name.c_str()),
                       name.size() + 1);
    // A placeholder that holds the tag's place in the order; the offset is known only after the
    // last value is added.
    fits = fits && dir.addLong(273, 0);
    if (fits && turn != 0)
        fits = dir.addShort(274, orientationOf(turn));
    std::uint32_t xn = 0, xd = 1, yn = 0, yd = 1;
    rationalOf(x, xn, xd);
    rationalOf(y, yn, yd);
    // All lines form one strip, so rows per strip equals the length and there is one byte count.
    fits = fits && dir.addShort(277, bits == 24 ? 3 : 1) && dir.addLong(278, std::uint32_t(length)) &&
           dir.addLong(279, std::uint32_t(bytes.size())) && dir.addRationals(282, {xn, xd}) &&
           dir.addRationals(283, {yn, yd});
    // Two-dimensional data with fill give 5, the bits TifReader splits up again; when no bit is
    // set the tag is left out.
    const std::uint32_t t4 = (t.compression == kCompressG3TwoDimensional ? 1 : 0) | (t.fill ? 4 : 0);
    if (fits && (t.compression == kCompressG3 || t.compression == kCompressG3TwoDimensional) && t4 != 0)
        fits = dir.addLong(292, t4);
    // 2 stands for inches, which is what rationalOf expresses the resolutions in.
    fits = fits && dir.addShort(296, 2);
    // Page number, counted from 0, and number of pages.
    if (fits && several)
        fits = dir.addShorts(297, {std::uint16_t(next_), std::uint16_t(images)});
    if (fits && t.photometric == 3) {
        if (bits != 4 && bits != 8)
            return VEXA_ERROR(kErrDirectoryFull);
        const std::uint8_t* palette = nullptr;
        std::uint32_t entries = 0;
        if (VEXA_PASS(chain, t.encoding->colour()->getRGBPalette(palette, entries)))
            return chain;
        // A palette shorter than the depth holds is filled up with black.
        const std::uint32_t full = 1u << bits;
        std::vector<std::uint16_t> map(3 * full, 0);
        // Stored as all reds, all greens, all blues, the order readColorMap expects. Multiplying
        // by 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896.
        for (std::uint32_t i = 0; i < std::min(entries, full); ++i)
            for (std::uint32_t k = 0; k < 3; ++k)
                map[k * full + i] = std::uint16_t(palette[3 * i + k] * 257);
        fits = dir.addShorts(320, map);
    }
    if (fits && isFax(mode_))
        fits = dir.addShort(327, 0);
    // The lengths and process are known here, but 513 waits for the data offset like 273.
    if (fits && t.compression == kCompressJpeg)
        fits = dir.addShort(512, t.jpegProc) && dir.addLong(513, 0) && dir.addLong(514, std::uint32_t(bytes.size()));
    // Horizontal subsampling is 2 or 1 and vertical 1, the pairs the reader accepts. The six
    // rationals after it are the black and white reference values of the three components.
    if (fits && t.photometric == 6)
        fits = dir.addShorts(530, {std::uint16_t(t.encoding->subsampled() ? 2 : 1), 1}) &&
               dir.addRationals(532, {0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1});
    if (!fits)
        return VEXA_ERROR(kErrDirectoryFull);
    const bool last = next_ + 1 == images;
    // Closed twice: the first call is for the data offset, from which the next directory's place
    // follows. With the header, no description and just two resolutions outside the entries, the
    // data start at 8 + 246 + 16 = 270; 5000 bytes of data put the next directory at 5270.
    const std::uint32_t dataOffset = dir.close(0);
    const std::uint32_t following = dataOffset + std::uint32_t(bytes.size());
    // A link of 0 ends the chain of directories.
    dir.close(last ? 0 : following);
    dir.set(273, dataOffset);
    dir.set(513, dataOffset);
    // Appended right behind the values, which is where dataOffset points.
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    blockStart_ = following;
    ++next_;
    return chain;
}

} // namespace vexa
