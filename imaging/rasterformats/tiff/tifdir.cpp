// imaging/rasterformats/tiff/tifdir.cpp — image file directories: entries,
// tag values, their checks and the colours of the image.

#include "imaging/rasterformats/tiff/tifdir.h"

#include "imaging/api/colinfo.h"
#include "imaging/rasterformats/rasterio.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#undef VEXA_UNIT
// Turns one image file directory of a TIFF stream into a TifIfdDesc and a ColInfo. readDirectory
// loads the whole table into the reader's buffer and hands the entries in file order to
// applyEntry, which stores values in the shared desc. checkSamples then condenses the sample data
// to depths and byte counts, and checkLayout, which needs those results, tests size, strips and
// compression. makeColInfo comes after a successful readDirectory, as it relies on the checked
// desc, and fetches a palette through readColorMap. Along the way, reached records how far into
// the stream the data extend.
#define VEXA_UNIT "dstifpa1"

namespace vexa {

using namespace raster;

namespace {

// Must not exceed the size of TifReader::buffer. It bounds a directory to 85 entries: 12 * 85
// bytes plus the 4-byte link make exactly 1024.
constexpr std::uint32_t kBufferSize = 1024;
// Two bytes of tag, two of type, four of count and four of value or offset.
constexpr std::uint32_t kEntrySize = 12;
// Equals 2^24 - 1; readRational replaces a resolution with a term above it.
constexpr std::uint32_t kLargestResolutionTerm = 16777215;
constexpr std::uint32_t kMaxStrips = 65535;
constexpr std::uint32_t kMaxPaletteDepth = 16;
// Kept apart from -1, which stands for an absent tag, so that readDirectory can refuse a bad value
// and let a missing one pass.
constexpr std::int32_t kBadPhotometric = -2;

// The numbers run from 1 to 12 without a gap, which the range test in applyEntry depends on.
enum FieldType : std::uint16_t {
    kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6,
    kUndefined = 7, kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12,
};

// Tags outside this list fall to the default case of applyEntry and leave desc as it is.
enum Tag : std::uint16_t {
    kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259, kPhotometric = 262,
    kFillOrder = 266, kImageDescription = 270, kStripOffsets = 273, kOrientation = 274, kSamplesPerPixel = 277,
    kRowsPerStrip = 278, kStripByteCounts = 279, kXResolution = 282, kYResolution = 283, kPlanar = 284,
    kT4Options = 292, kResolutionUnit = 296, kColorMap = 320, kExtraSamples = 338, kJpegProc = 512,
    kJpegInterchange = 513, kJpegInterchangeLength = 514, kYCbCrSubSampling = 530, kYCbCrPositioning = 531,
};

// The rules broken, as the error records' detail.
enum : std::uint32_t {
    kDetailNone = 0, kDetailFillOrder = 1, kDetailPhotometric = 4, kDetailResolution = 5, kDetailRowsPerStrip = 6,
    kDetailSamples = 7, kDetailStripOffsets = 8, kDetailStripCount = 9, kDetailCompression = 10,
    kDetailPlanar = 12, kDetailWidth = 15, kDetailLength = 16, kDetailEntryCount = 19, kDetailDepth = 21,
    kDetailNoColorMap = 23, kDetailColorMapType = 24, kDetailExtraSamples = 25, kDetailJpegProc = 26,
    kDetailSubsampling = 28, kDetailPositioning = 29,
};

// 31 is also what applyEntry makes of compression 3 when T4Options has its two-dimensional bit
// set, so it has to stay in the list.
constexpr std::uint32_t kCompressions[] = {1, 2, 3, 4, 6, 31, 32773, 40960, 40961, 40963,
                                           40969, 40970, 40971, 40992, 40993};

// Bits of T4Options: a value of 5 sets both, giving compression 31 with g3Fill true.
constexpr std::uint32_t kG3TwoDimensional = 1;
constexpr std::uint32_t kG3FillBits = 4;

// Line order, right-to-left and rotation of the eight orientations.
constexpr std::uint8_t kOrientations[9][3] = {{1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0},
                                              {1, 1, 1}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};

// applyEntry stores the orientation unchecked, so the index is bounded here: anything above 8
// reads as 1, and row 0 holds the same values as row 1.
const std::uint8_t* orientationRow(std::uint32_t o) { return kOrientations[o <= 8 ? o : 1]; }

} // namespace

// Orientation 3, for instance, has the row {0, 1, 0}: last line first, right to left, no quarter
// turn, which together is a half turn.
std::uint32_t TifIfdDesc::lineOrder() const { return orientationRow(orientation)[0]; }
std::uint32_t TifIfdDesc::rightToLeft() const { return orientationRow(orientation)[1]; }
// True for orientations 5 to 8, where rows and columns of the stored image change places.
bool TifIfdDesc::rotated() const { return orientationRow(orientation)[2] != 0; }

// Assembles the value from single bytes, so neither the machine's byte order nor the alignment of
// p matters. Bytes 01 02 give 258 when bigEndian is set and 513 otherwise.
std::uint16_t TifReader::word(const std::uint8_t* p) const
{
    return bigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
}

// Both halves go through word, so only their order is chosen here. Little-endian bytes 00 01 00 00
// give the halves 256 and 0, hence 256.
std::uint32_t TifReader::dword(const std::uint8_t* p) const
{
    return bigEndian ? std::uint32_t(word(p)) << 16 | word(p + 2) : std::uint32_t(word(p + 2)) << 16 | word(p);
}

// Takes 64 bits so that callers can add a length to an offset near the top of the range without
// wrapping. The mark only grows and is capped at the largest 32-bit value.
void TifReader::reached(std::uint64_t position)
{
    highest = static_cast<std::uint32_t>(std::max<std::uint64_t>(highest, std::min<std::uint64_t>(position, 0xFFFFFFFFu)));
}

// Moves the source's position, so a caller that goes on reading elsewhere has to seek first. Types
// other than LONG are read as two bytes.
Error TifReader::readValueAt(std::uint16_t type, std::uint32_t offset, std::uint32_t& value)
{
    // A failed seek or read leaves the caller with zero, not with an old value.
    value = 0;
    Error chain = 0;
    std::uint8_t b[4];
    const std::int32_t n = type == kLong ? 4 : 2;
    if (VEXA_PASS(chain, seekExact(*source, offset, VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, readExact(*source, b, n, VEXA_UNIT, __LINE__)))
        return chain;
    // The sum is formed in 64 bits because offset may be any 32-bit number taken from the file.
    reached(std::uint64_t(offset) + n);
    value = n == 4 ? dword(b) : word(b);
    return chain;
}

// A rational is two LONGs in a row, numerator first, read by two calls of readValueAt.
Error TifReader::readRational(std::uint32_t offset, std::uint32_t& numerator, std::uint32_t& denominator)
{
    Error chain = 0;
    if (VEXA_PASS(chain, readValueAt(kLong, offset, numerator)) ||
        VEXA_PASS(chain, readValueAt(kLong, offset + 4, denominator)))
        return chain;
    // Refused here, so a directory that reads successfully brings in no resolution that would
    // divide by zero.
    if (denominator == 0)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailResolution);
    // Both terms are replaced together, even if just one is too large: 30000000/100000 becomes
    // 200/1, with no error or warning.
    if (numerator > kLargestResolutionTerm || denominator > kLargestResolutionTerm) {
        numerator = 200;
        denominator = 1;
    }
    return chain;
}

// A description is optional: one of another type or of an unusable length empties name and reports
// nothing, which also drops the text of an earlier directory.
Error TifReader::readDescription(std::uint16_t type, std::uint32_t count, const std::uint8_t* field)
{
    Error chain = 0;
    // A count of 1 has room for the closing NUL alone, and 254 keeps the text inside the 255-byte
    // array below.
    if (type != kAscii || count < 2 || count > 254) {
        name.assign("", 0, 850);
        return chain;
    }
    char text[255] = {};
    // Up to four bytes sit in the entry itself; from five on the field holds the offset of the
    // text.
    if (count <= 4) {
        std::memcpy(text, field, count);
    } else {
        const std::uint32_t offset = dword(field);
        if (VEXA_PASS(chain, seekExact(*source, offset, VEXA_UNIT, __LINE__)) ||
            VEXA_PASS(chain, readExact(*source, text, std::int32_t(count), VEXA_UNIT, __LINE__)))
            return chain;
        reached(std::uint64_t(offset) + count);
    }
    // The last byte counts as the terminator whatever it holds, so five bytes ABCDE give ABCD. An
    // earlier NUL ends the text sooner.
    const auto length = static_cast<std::uint32_t>(strnlen(text, count - 1));
    VEXA_PASS(chain, name.assign(text, length, 850));
    return chain;
}

// Decodes the value field by type and count into one 32-bit number, then stores it by tag. A
// repeated tag overwrites the earlier value. Some cases look at what earlier entries left in desc,
// so the order of the entries matters: T4Options and ExtraSamples both test the compression, which
// has a lower tag number.
Error TifReader::applyEntry(const std::uint8_t* entry)
{
    TifIfdDesc& d = desc;
    Error chain = 0;
    const std::uint16_t tag = word(entry);
    const std::uint16_t type = word(entry + 2);
    const std::uint32_t count = dword(entry + 4);
    const std::uint8_t* field = entry + 8;
    if (type == 0 || type > kDouble)
        return chain;   // no value: the entry is passed over
    std::uint32_t value = 0;
    // Values shorter than the field stand at its start in either byte order, so they are picked
    // out by size. When the values do not fit in four bytes, the result is their offset.
    switch (type) {
    case kByte: case kAscii: case kSByte: case kUndefined:
        // One to three bytes are joined in the file's byte order; with four or more, or none, the
        // whole field is taken as a dword.
        value = count == 1 ? field[0]
              : count == 2 ? (bigEndian ? std::uint32_t(field[0]) << 8 | field[1] : std::uint32_t(field[1]) << 8 | field[0])
              : count == 3 ? (bigEndian ? std::uint32_t(field[0]) << 16 | field[1] << 8 | field[2]
                                        : std::uint32_t(field[2]) << 16 | field[1] << 8 | field[0])
                           : dword(field);
        break;
    case kShort: case kSShort:
        // Two SHORTs are packed with the first in the upper half whatever the byte order: 2 and 1
        // give 0x00020001. BitsPerSample and YCbCrSubSampling unpack them on that assumption.
        value = count <= 1 ? word(field) : count == 2 ? std::uint32_t(word(field)) << 16 | word(field + 2) : dword(field);
        break;
    default:
        value = dword(field);
        break;
    }
    // Notes where the array is without reading it. Each type but LONG is taken to have two-byte
    // elements.
    auto array = [&](TifArray& a) {
        a.elementSize = type == kLong ? 4 : 2;
        a.count = count;
        a.value = value;
        a.present = true;
    };
    switch (tag) {
    case kImageWidth: d.width = value; break;
    case kImageLength: d.length = value; break;
    case kBitsPerSample: {
        // More values than samples the reader takes are refused at once.
        if (count == 0 || count > 4)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSamples);
        // The count also sets the number of samples; a SamplesPerPixel entry further on replaces
        // it, and checkSamples refuses the image if that asks for more samples than there are
        // depths.
        d.samplesPerPixel = count;
        // A repeated entry has to start a new list, not extend the old one.
        d.bitsPerSample.clear();
        d.hasBitsPerSample = true;
        if (count == 1) {
            d.bitsPerSample.push_back(std::uint16_t(value));
        } else if (count == 2) {
            d.bitsPerSample = {std::uint16_t(value >> 16), std::uint16_t(value)};
        } else {
            // Three or four SHORTs need six or eight bytes, so value is an offset here and the
            // depths lie two bytes apart from it.
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t bits = 0;
                if (VEXA_PASS(chain, readValueAt(kShort, value + 2 * i, bits)))
                    return chain;
                d.bitsPerSample.push_back(std::uint16_t(bits));
            }
        }
        break;
    }
    case kCompression: d.compression = value; break;
    case kPhotometric:
        // A value the reader does not take is an error once the other
        // entries are read: no page is built from it.
        d.photometric = value <= 4 || value == 6 ? std::int32_t(value) : kBadPhotometric;
        break;
    case kFillOrder:
        if (value != 1 && value != 2)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailFillOrder);
        d.fillOrder = value;
        break;
    case kImageDescription:
        if (VEXA_PASS(chain, readDescription(type, count, field)))
            return chain;
        break;
    case kStripOffsets: array(d.stripOffsets); break;
    // Kept as found; orientationRow deals with values out of range.
    case kOrientation: d.orientation = value; break;
    case kSamplesPerPixel:
        if (value < 1 || value > 4)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSamples);
        d.samplesPerPixel = value;
        break;
    // checkLayout replaces this with a figure worked out from the number of strips.
    case kRowsPerStrip: d.rowsPerStrip = value; break;
    case kStripByteCounts: array(d.stripByteCounts); break;
    // A rational takes eight bytes and cannot fit in the field, so value is its offset.
    case kXResolution:
        if (VEXA_PASS(chain, readRational(value, d.xNumerator, d.xDenominator)))
            return chain;
        break;
    case kYResolution:
        if (VEXA_PASS(chain, readRational(value, d.yNumerator, d.yDenominator)))
            return chain;
        break;
    case kPlanar:
        if (value != 1 && value != 2)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailPlanar);
        d.planar = value;
        break;
    case kT4Options:
        d.t4Options = value;
        // The options change the compression only once it is known to be 3. Splitting it into 3
        // and 31 lets later code tell one-dimensional from two-dimensional data by the compression
        // alone.
        if (d.compression == 3) {
            if (value & kG3TwoDimensional)
                d.compression = 31;
            d.g3Fill = (value & kG3FillBits) != 0;
        }
        break;
    case kResolutionUnit: d.resolutionUnit = value; break;
    case kColorMap:
        // Just the place and type are kept; the palette is read by readColorMap when the colours
        // are asked for.
        d.colorMapOffset = value;
        d.colorMapType = type;
        d.hasColorMap = true;
        break;
    case kExtraSamples:
        // The number of extra samples is the count of the entry; what kind they are, which the
        // values say, is not looked at.
        d.extraSamples = count;
        // Extra samples inside compressed data cannot be taken out: the
        // image is judged with all its samples.
        if (count != 0 && d.compression != 1)
            VEXA_PASS(chain, makeWarning(kErrMalformed, VEXA_UNIT, __LINE__, kDetailExtraSamples));
        break;
    case kJpegProc: d.jpegProc = value & 0xFFFF; break;
    case kJpegInterchange: d.jpegInterchange = value; break;
    case kJpegInterchangeLength: d.jpegInterchangeLength = value; break;
    case kYCbCrSubSampling: {
        // Two values arrive packed as upper and lower half. A count below 2 leaves v at 0, which
        // the next test refuses.
        const std::uint32_t h = count >= 2 ? value >> 16 : value, v = count >= 2 ? value & 0xFFFF : 0;
        // Chrominance may be halved horizontally or not at all; vertical subsampling is refused.
        if (!((h == 1 && v == 1) || (h == 2 && v == 1)))
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSubsampling);
        d.horizontalSubsampling = h == 2;
        break;
    }
    case kYCbCrPositioning:
        if (value != 1)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailPositioning);
        break;
    default:
        break;
    }
    return chain;
}

// Entries are laid over whatever desc holds, so desc must be reset beforehand for absent tags to
// have their defaults. next is zero if the table cannot be read, but is already set when one of
// the later checks fails.
Error TifReader::readDirectory(std::uint32_t offset, std::uint32_t& next)
{
    next = 0;
    Error chain = 0;
    std::uint32_t n = 0;
    if (VEXA_PASS(chain, readValueAt(kShort, offset, n)))
        return chain;
    // n is at most 65535, so the product cannot overflow. 85 entries just fit in the buffer; 86
    // would need 1036 bytes.
    if (kEntrySize * n + 4 > kBufferSize)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailEntryCount);
    const std::uint32_t size = kEntrySize * n + 4;
    // Starts behind the two-byte entry count and takes the entries and the link in one read.
    if (VEXA_PASS(chain, seekExact(*source, std::uint64_t(offset) + 2, VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, readExact(*source, buffer, std::int32_t(size), VEXA_UNIT, __LINE__)))
        return chain;
    reached(std::uint64_t(offset) + size + 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (VEXA_PASS(chain, applyEntry(buffer + kEntrySize * i)))
            return chain;
    }
    // The link to the following directory stands right behind the last entry.
    next = dword(buffer + kEntrySize * n);
    // The link's target counts towards highest before anything is read there.
    reached(next);
    if (!desc.hasBitsPerSample) {
        // Without the tag every sample is one bit; more than one sample
        // then describes nothing the reader can take.
        if (desc.samplesPerPixel > 1)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNone);
        // checkSamples expects a depth for each sample, so the default is entered as if the tag
        // had been there.
        desc.bitsPerSample = {1};
    }
    if (desc.photometric == kBadPhotometric)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailPhotometric);
    // The order is fixed: checkLayout uses sampleDepth and colourBits, which checkSamples works
    // out.
    if (VEXA_PASS(chain, checkSamples()) || VEXA_PASS(chain, checkLayout()))
        return chain;
    return chain;
}

// Example: uncompressed RGB with one extra sample, 8 bits each, has samplesPerPixel 4 and
// extraSamples 1. It gets colourOnly 3, c 3, colourBits 24, colourBytes 3 and extraBytes 1. The
// same samples compressed keep c at 4, so colourBits is 32 and checkLayout refuses them.
Error TifReader::checkSamples()
{
    TifIfdDesc& d = desc;
    // Two samples are grey and alpha, or nothing the reader knows.
    if (d.samplesPerPixel == 2 && d.extraSamples != 1)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSamples);
    if (d.planar == 2 && d.extraSamples != 0)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailExtraSamples);
    // The code below indexes bits up to samplesPerPixel - 1, so a shorter list must stop here.
    if (d.bitsPerSample.size() < d.samplesPerPixel)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNone);
    // Keeps at least one colour sample, and keeps the unsigned subtractions below from wrapping.
    if (d.extraSamples >= d.samplesPerPixel)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSamples);
    // Extra samples are taken out only from uncompressed data; in other
    // data they count as samples of the pixel.
    const bool removable = d.compression == 1;
    const std::uint32_t c = d.samplesPerPixel - (removable ? d.extraSamples : 0);
    const std::uint32_t colourOnly = d.samplesPerPixel - d.extraSamples;
    const auto& bits = d.bitsPerSample;
    std::uint32_t b = bits[0];
    // A wide range passes here; checkLayout narrows the total to 1, 4, 8 or 24 bits.
    if (colourOnly == 1) {
        if (b < 1 || b > 24)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSamples);
    } else if (colourOnly == 3) {
        if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNone);
        // From here b is the size of the whole colour part of a pixel, no longer that of one
        // sample.
        b = 24;
    } else if (colourOnly == 4) {
        // Four colours are taken at one bit each and without extras, which makes 4 colour bits a
        // pixel.
        if (d.extraSamples != 0 || bits[0] != 1 || bits[1] != 1 || bits[2] != 1 || bits[3] != 1)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNone);
    } else {
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSamples);
    }
    d.sampleDepth = bits[0];
    std::uint32_t extraBits = 0;
    // The extra samples follow the colour samples, so their depths start at index colourOnly.
    for (std::uint32_t i = colourOnly; i < d.samplesPerPixel; ++i)
        extraBits += bits[i];
    // Extra samples are counted in whole bytes, so both parts of the pixel must end on a byte
    // boundary: 4-bit grey with a 4-bit extra sample is refused.
    if (extraBits != 0 && (extraBits % 8 != 0 || b % 8 != 0))
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailExtraSamples);
    d.colourBits = c * d.sampleDepth;
    // Both byte counts stay 0 when nothing is to be taken out.
    if (removable && extraBits != 0) {
        d.colourBytes = std::uint16_t(b / 8);
        d.extraBytes = std::uint16_t(extraBits / 8);
    }
    // Has to come last, since bits refers to this vector. A second run on the same desc would fail
    // for want of depths.
    d.bitsPerSample.clear();
    return 0;
}

// Works from the number of strip offsets, not from the RowsPerStrip tag, and overwrites
// rowsPerStrip with the result.
Error TifReader::checkLayout()
{
    TifIfdDesc& d = desc;
    if (d.width == 0)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailWidth);
    if (d.length == 0)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
    // The first eight bytes of a TIFF file are its header, so neither a strip nor an array of
    // offsets can start there.
    if (!d.stripOffsets.present || d.stripOffsets.value <= 7 || d.stripOffsets.count == 0)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailStripOffsets);
    if (d.stripOffsets.count > kMaxStrips)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailStripCount);
    // With separate planes the offsets list the strips of one plane after another: 40 offsets for
    // 4 samples are 10 strips a plane.
    const std::uint32_t perPlane = d.planar == 2 ? d.stripOffsets.count / d.samplesPerPixel : d.stripOffsets.count;
    // Fewer offsets than planes would make the next line divide by zero.
    if (perPlane == 0)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSamples);
    // Rounded up so that the last strip may be the short one: 1000 lines in 3 strips give 334
    // lines each.
    const std::uint32_t rows = static_cast<std::uint32_t>((std::uint64_t(d.length) + perPlane - 1) / perPlane);
    if (rows == 0 || rows > d.length)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailRowsPerStrip);
    d.rowsPerStrip = rows;
    // Counts back from the rows to see whether the offsets can be right. Length 10 with 4 strips
    // gives 3 rows and again 4 strips; with 6 strips it gives 2 rows but 5 strips, and is refused.
    const std::uint32_t strips = static_cast<std::uint32_t>((std::uint64_t(d.length) + rows - 1) / rows);
    if (d.planar == 1 && strips != d.stripOffsets.count)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailStripCount);
    if (d.planar == 2) {
        // Catches a remainder lost in the division above, such as 42 offsets for 4 planes.
        if (d.samplesPerPixel * strips != d.stripOffsets.count)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailStripCount);
        if (d.samplesPerPixel != 4 || d.sampleDepth != 1)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailPlanar);
    }
    if (!(d.colourBits == 1 || d.colourBits == 4 || d.colourBits == 8 || d.colourBits == 24))
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailDepth);
    if (std::find(std::begin(kCompressions), std::end(kCompressions), d.compression) == std::end(kCompressions))
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailCompression);
    if (d.compression == 6) {
        // The process counts only when both interchange tags are there too; if one of the three is
        // zero, process 1 is assumed whatever the tag said.
        if (d.jpegProc && d.jpegInterchange && d.jpegInterchangeLength) {
            if (d.jpegProc != 1 && d.jpegProc != 14)
                return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailJpegProc);
        } else {
            d.jpegProc = 1;
        }
    }
    return 0;
}

// On success colour is a new object; on failure it is null. invert tells that the stored samples
// run opposite to the colour space, as when 0 means white.
Error TifReader::makeColInfo(ColInfo*& colour, std::uint32_t& invert)
{
    colour = nullptr;
    invert = 0;
    const TifIfdDesc& d = desc;
    std::uint32_t space = 0;
    switch (d.photometric) {
    case 0:
    case 1:
        invert = d.photometric == 0 ? 1 : 0;
        if (d.sampleDepth == 1)
            space = kColourBilevel;
        else if (d.sampleDepth == 4)
            space = kColourGrey16;
        else if (d.sampleDepth == 8)
            space = kColourGrey256;
        else
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNone);   // no grey of other depths
        break;
    case 2: space = kColourRgb; break;
    // Palette images leave invert at 0, because the table itself gives the colours.
    case 3: return VEXA_SITE(readColorMap(colour));
    case 4:
        if (d.sampleDepth != 1)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNone);
        space = kColourBilevel;
        invert = 1;
        break;
    case 6: space = kColourYCbCr; break;
    // An absent photometric, -1, gets past readDirectory and is refused here.
    default:
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNone);
    }
    colour = new ColInfo(space);
    if (!colour)
        return VEXA_ERROR(kErrNoMemory);
    // A constructor cannot return an error, so it is fetched from the object, and an object that
    // failed is not handed out.
    if (Error e = colour->pendingError()) {
        delete colour;
        colour = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

// The file holds all reds, then all greens, then all blues; ColInfo is given red, green and blue
// side by side for each entry. colour is left alone on the early errors, so makeColInfo clears it
// before the call.
Error TifReader::readColorMap(ColInfo*& colour)
{
    const TifIfdDesc& d = desc;
    Error chain = 0;
    if (!d.hasColorMap)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailNoColorMap);
    if (d.colorMapType != kShort && d.colorMapType != kByte)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailColorMapType);
    // A palette of more than 65,536 colours would be a table of no use as
    // large as the depth says: the depth is refused before anything is read.
    if (d.sampleDepth > kMaxPaletteDepth)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailSamples);
    const std::uint32_t entries = 1u << d.sampleDepth;
    const std::uint32_t valueSize = d.colorMapType == kShort ? 2 : 1;
    // Depth 8 with SHORT values makes 3 * 256 * 2 = 1536 bytes; the largest table, at depth 16,
    // has 393216.
    const std::uint64_t tableSize = std::uint64_t(3) * entries * valueSize;
    // The table is read only as far as the file holds it.
    std::int32_t length = 0;
    if (VEXA_PASS(chain, lengthOf(*source, length, VEXA_UNIT, __LINE__)))
        return chain;
    // Tested before the table is allocated, so a false offset costs no memory.
    if (d.colorMapOffset + tableSize > std::uint64_t(length))
        return VEXA_ERROR(kErrShort);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(tableSize));
    if (VEXA_PASS(chain, seekExact(*source, d.colorMapOffset, VEXA_UNIT, __LINE__)) ||
        VEXA_PASS(chain, readExact(*source, table.data(), std::int32_t(tableSize), VEXA_UNIT, __LINE__)))
        return chain;
    reached(d.colorMapOffset + tableSize);
    if (valueSize == 2) {
        auto* rgb16 = static_cast<std::uint16_t*>(vexamem_StringMemory(6 * entries, __LINE__, VEXA_UNIT));
        if (!rgb16)
            return VEXA_ERROR(kErrNoMemory);
        bool allSmall = true;
        for (std::uint32_t i = 0; i < entries; ++i)
            for (std::uint32_t k = 0; k < 3; ++k) {
                // Green of entry 5 in a 256-colour table is at byte 2 * (256 + 5) = 522 and goes
                // to rgb16[16].
                const std::uint16_t v = word(table.data() + 2 * (k * entries + i));
                rgb16[3 * i + k] = v;
                allSmall = allSmall && v < 256;
            }
        // If no value reaches 256, the SHORTs are taken to hold 8-bit intensities and moved to the
        // upper byte: 255 becomes 65280. A single larger value leaves the whole table as it is.
        if (allSmall)
            for (std::uint32_t i = 0; i < 3 * entries; ++i)
                rgb16[i] = std::uint16_t(rgb16[i] << 8);
        colour = new ColInfo(rgb16, entries, true);
    } else {
        auto* rgb = static_cast<std::uint8_t*>(vexamem_StringMemory(3 * entries, __LINE__, VEXA_UNIT));
        if (!rgb)
            return VEXA_ERROR(kErrNoMemory);
        for (std::uint32_t i = 0; i < entries; ++i)
            for (std::uint32_t k = 0; k < 3; ++k)
                rgb[3 * i + k] = table[k * entries + i];
        colour = new ColInfo(rgb, entries, true);
    }
    if (!colour)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = colour->pendingError()) {
        delete colour;
        colour = nullptr;
        return VEXA_SITE(e);
    }
    return chain;
}

} // namespace vexa
