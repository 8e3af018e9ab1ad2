// The IOCA writer: the segment's parameters byte by byte, the data cut into
// data parameters, copies and recompressions, turned and widened images;
// every segment read back through the IOCA reader with its source's pixels.

#include "imaging/codecs/tests/abicref.h"
#include "imaging/datastreams/ioca/iocgen.h"
#include "imaging/rasterformats/rastergen.h"
#include "imaging/rasterformats/tests/rastertesting.h"

#include <cstdlib>

namespace iocawritertest {
namespace {

using namespace vexa;
using namespace vexa::test;

// A segment's parameters in order: code (0xFExx for the long form) and data.
struct Parameter {
    // One byte for the short form, as 0x95; for the long form 0xFE and the byte after it joined,
    // so FE 92 becomes 0xFE92 and cannot be confused with a short code.
    std::uint32_t code;
    // The bytes after the length field; code and length are not in it.
    Bytes data;
};

// Splits a segment by its lengths alone, without knowing the codes. The short form 95 03 82 01 00
// gives code 0x95 with three bytes and moves on by 5; the long form FE 92 1F F9 announces 8185
// bytes behind a head of 4.
std::vector<Parameter> parametersOf(const Bytes& b)
{
    std::vector<Parameter> out;
    std::size_t at = 0;
    while (at + 2 <= b.size()) {
        std::uint32_t code = b[at];
        std::size_t length = 0, head = 2;
        if (code == 0xFE) {
            code = 0xFE00 | b[at + 1];
            length = std::size_t(b[at + 2]) << 8 | b[at + 3];
            head = 4;
        } else {
            length = b[at + 1];
        }
        // A parameter longer than what is left stops the walk with the position before it, which
        // makes the check after the loop fail.
        if (at + head + length > b.size())
            break;
        out.push_back({code, Bytes(b.begin() + std::ptrdiff_t(at + head), b.begin() + std::ptrdiff_t(at + head + length))});
        at += head + length;
    }
    EXPECT_EQ(at, b.size()) << "the segment ends inside a parameter";
    return out;
}

// The count goes down only on a matching code, because && does not reach it otherwise; nth = 1
// thus means the second parameter of that code. The pointer points into the vector, which the
// caller has to keep alive.
const Parameter* find(const std::vector<Parameter>& ps, std::uint32_t code, std::size_t nth = 0)
{
    for (const Parameter& p : ps)
        if (p.code == code && nth-- == 0)
            return &p;
    return nullptr;
}

// One size for each parameter of the code, in segment order, which shows where the writer cut the
// data.
std::vector<std::size_t> dataLengths(const std::vector<Parameter>& ps, std::uint32_t code = 0xFE92)
{
    std::vector<std::size_t> out;
    for (const Parameter& p : ps)
        if (p.code == code)
            out.push_back(p.data.size());
    return out;
}

// Puts the cut data together again. skip drops that many bytes at the front of each piece, not
// just of the first, and must not exceed the length of a piece.
Bytes joinedData(const std::vector<Parameter>& ps, std::size_t skip = 0, std::uint32_t code = 0xFE92)
{
    Bytes out;
    for (const Parameter& p : ps)
        if (p.code == code)
            out.insert(out.end(), p.data.begin() + std::ptrdiff_t(skip), p.data.end());
    return out;
}

// Reads the image's own coded source to its end, so the position of that source has moved
// afterwards.
Bytes codedBytes(ImageMetaobj& image)
{
    Bytes out;
    std::int32_t at = 0;
    image.coded()->seek(0, kSeekStart, at);
    EXPECT_FALSE(isError(raster::gather(*image.coded(), out, "test", __LINE__)));
    return out;
}

// The type is not checked, so the object must be an image; the reference holds only as long as the
// shared pointer does.
ImageMetaobj& asImage(const std::shared_ptr<Metaobj>& m) { return static_cast<ImageMetaobj&>(*m); }

// The pixels of an image; JPEG data as djpeg decodes them.
Rgb pixelsOf(const std::shared_ptr<Metaobj>& m)
{
    ImageMetaobj& image = asImage(m);
    // Anything but JPEG is decoded by the library itself.
    if (image.coded()->encoding()->compression()->kind() != Compression::Jpeg)
        return rgbOfImage(image);
    // The scratch file has the same name on each call, so its picture is read back before the
    // function returns. Source and result both go through djpeg, which lets copied JPEG data be
    // compared exactly.
    const std::string path = scratchFile("ioca-data.jpg", codedBytes(image));
    EXPECT_EQ(std::system(("djpeg -pnm -outfile " + path + ".pnm " + path).c_str()), 0);
    return rgbOfPnm(path + ".pnm");
}

// A one-image TIFF file of w x h pixels from its rows of packed pixels
// (MSB first), with the extra entries set.
Bytes tiffOf(std::uint32_t w, std::uint32_t h, std::uint32_t bits, const Bytes& pixels,
             std::vector<TiffEntry> extra = {})
{
    TiffFile f;
    f.pixels = pixels;
    // The directory starts as that of a bilevel image, and the loop corrects what depends on the
    // arguments: the bits of a sample (258) and the byte count of the strip (279).
    std::vector<TiffEntry> entries = bilevelEntries(w, h);
    for (TiffEntry& e : entries) {
        if (e.tag == 258)
            e.values = {bits};
        if (e.tag == 279)
            e.values = {std::uint32_t(pixels.size())};
    }
    // An extra entry takes the place of one with the same tag, as a TIFF directory should hold a
    // tag once; otherwise it is added at the end.
    for (const TiffEntry& x : extra) {
        bool replaced = false;
        for (TiffEntry& e : entries)
            if (e.tag == x.tag) {
                e = x;
                replaced = true;
            }
        if (!replaced)
            entries.push_back(x);
    }
    // TIFF wants the entries in ascending order of their tags, which those added at the end would
    // break.
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    f.directories = {entries};
    return f.build();
}

// Rows of w bilevel pixels (white is 0, as the TIFF entries say), a pattern
// that differs on every row and column.
Bytes bilevelRows(std::uint32_t w, std::uint32_t h)
{
    // Rows are filled up to whole bytes: 1001 pixels take 126 bytes. The unused bits stay 0, which
    // is white here.
    const std::uint32_t stride = (w + 7) / 8;
    Bytes out(std::size_t(stride) * h, 0);
    // In row 0 the columns 0, 2 and 5 of the first eight meet the condition (0, 14 and 35 leave 0,
    // 3 and 2 modulo 11), so the first byte is 0xA4.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if ((x * 7 + y * 3) % 11 < 4 || x == y)
                out[y * stride + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    return out;
}

// piece is the size of the reads the segment is fetched in; the default is far larger than most
// segments here.
Written writeIoca(std::vector<std::shared_ptr<Metaobj>> items, std::int32_t piece = 1 << 16)
{
    return writeAs(documentOf(std::move(items)), "IOCA_FS11", nullptr, piece);
}

std::shared_ptr<Metaobj> readBack(const Bytes& segment)
{
    auto back = imagesOf(segment, "IOCA_FS11");
    // An EXPECT, since ASSERT can't be used in a function that returns a value; the callers
    // therefore test the pointer for null.
    EXPECT_EQ(back.size(), 1u);
    return back.empty() ? nullptr : back[0];
}

// The left-hand columns of a picture.
Rgb cropped(const Rgb& p, std::uint32_t width)
{
    // A picture that is already narrow enough comes back as it is, so the comparison with the
    // source can be made whether or not the writer widened.
    if (p.width <= width)
        return p;
    Rgb out{width, p.height, {}};
    for (std::uint32_t y = 0; y < p.height; ++y) {
        // Three samples a pixel without padding: row y starts at 3 * y * width of the wide
        // picture, and the first 3 * width samples of it are kept.
        const auto row = p.pixels.begin() + std::ptrdiff_t(3 * std::size_t(y) * p.width);
        out.pixels.insert(out.pixels.end(), row, row + 3 * width);
    }
    return out;
}

// The mean difference of two pictures' samples.
double meanDifference(const Rgb& a, const Rgb& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Pictures of different sizes get the largest mean 8-bit samples can have, so they fail any
    // tolerance used here. The test for empty pictures also prevents a division by zero.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

// A segment read back and written again is copied: its G4 data behind the
// same parameters, byte for byte.
TEST(IocaWriter, AG4ImageStoredAsTheSetWantsIsCopiedBehindItsParameters)
{
    // 176 is a multiple of 8, so nothing is widened and the G4 data can be taken over unchanged.
    const std::uint32_t w = 176, h = 9;
    // The two resolutions differ so that an exchange of the axes would show: 300 and 240 an inch
    // appear as 3000 and 2400 below.
    const std::string plain = scratchFile("ioca-plain.tif", tiffOf(w, h, 1, bilevelRows(w, h),
                                                                     {{282, 5, {300, 1}}, {283, 5, {240, 1}}, {296, 3, {2}}}));
    // tiffcp makes the G4 data, so the writer is tested with data from another encoder.
    ASSERT_EQ(std::system(("tiffcp -c g4 " + plain + " " + plain + ".g4.tif").c_str()), 0);
    auto images = imagesOf(fileBytes(plain + ".g4.tif"), "TIFF_V6");
    ASSERT_EQ(images.size(), 1u);
    const Written first = writeIoca({images[0]});
    ASSERT_EQ(first.status, 0u);
    const Bytes head = {0x70, 0x00, 0x91, 0x01, 0xFF,                                // BS, BIC
                        0x94, 0x09, 0x00, 0x0B, 0xB8, 0x09, 0x60, 0x00, 176, 0x00, 9,   // size, 3000 x 2400
                        0x95, 0x03, 0x82, 0x01, 0x00,                                // G4, MSB first
                        0x96, 0x01, 0x01};
    // The comparisons below take the head and the last four bytes by iterator, which needs a
    // segment at least that long.
    ASSERT_GT(first.bytes.size(), head.size() + 4);
    EXPECT_EQ(Bytes(first.bytes.begin(), first.bytes.begin() + std::ptrdiff_t(head.size())), head);
    // The two closing parameters are empty: 0x93 answers the 0x91 of the head, and 0x71 the 0x70.
    EXPECT_EQ(Bytes(first.bytes.end() - 4, first.bytes.end()), (Bytes{0x93, 0x00, 0x71, 0x00}));
    auto back = readBack(first.bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(rgbOfImage(asImage(back)), rgbOfImage(asImage(images[0])));
    // Taken from the image before it is written, as the reference for the copy.
    const Bytes g4 = codedBytes(asImage(back));
    const Written second = writeIoca({back});
    ASSERT_EQ(second.status, 0u);
    EXPECT_EQ(joinedData(parametersOf(second.bytes)), g4);
    // Writing what was read gives the same segment, so the parameters and the cutting of the data
    // are stable as well.
    EXPECT_EQ(second.bytes, first.bytes);
}

// Each source in the compression the set carries for it, read back by the
// IOCA reader with the source's pixels (JPEG within a small difference).
TEST(IocaWriter, EveryImageKindIsReadBackWithItsSourcesPixels)
{
    struct Case {
        const char* file;
        const char* format;
        // Expected first byte of parameter 0x95.
        std::uint8_t compression;
        // Expected byte of parameter 0x96, the bits of a pixel: 1 for bilevel, 8 for grey, 24 for
        // three colours.
        std::uint8_t ideSize;
        bool copied;        // the data are the source's coded bytes
        double tolerance;   // the mean difference allowed; 0 exact
    } cases[] = {
        {"tiff-bilevel-g4-L.tif", "TIFF_V6", 0x82, 1, false, 0},        // black is zero: coded again
        {"tiff-bilevel-packbits-B.tif", "TIFF_V6", 0x82, 1, false, 0},
        {"tiff-bilevel-white-none-L.tif", "TIFF_V6", 0x03, 1, true, 0},
        {"bmp-1bit.bmp", "KW7_BMP", 0x03, 1, false, 0},
        {"tiff-rgb-none-L.tif", "TIFF_V6", 0x03, 24, true, 0},
        {"bmp-24bit.bmp", "KW7_BMP", 0x03, 24, false, 0},                // BGR becomes RGB
        {"tiff-grey-packbits-L.tif", "TIFF_V6", 0x83, 8, false, 10},
        {"tiff-palette8.tif", "TIFF_V6", 0x03, 24, false, 1},   // in RGB, rounded
        {"tiff-rgb-packbits-B.tif", "TIFF_V6", 0x83, 24, false, 16},
        {"jfif-grey.jpg", "JPG", 0x83, 8, true, 0},
        {"jfif-baseline.jpg", "JPG", 0x83, 24, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto images = imagesOf(corpusFile(c.file), c.format);
        ASSERT_FALSE(images.empty()) << c.file;
        const Rgb source = pixelsOf(images[0]);
        // Pixels and coded bytes are taken before the writer gets the image, so that they describe
        // the source alone.
        const Bytes stored = codedBytes(asImage(images[0]));
        const Written written = writeIoca({images[0]});
        ASSERT_FALSE(isError(written.status)) << c.file;
        const auto ps = parametersOf(written.bytes);
        const Parameter* encoding = find(ps, 0x95);
        const Parameter* ideSize = find(ps, 0x96);
        // Both parameters must be there before their first bytes are read in the next lines.
        ASSERT_TRUE(encoding && ideSize) << c.file;
        EXPECT_EQ(encoding->data[0], c.compression) << c.file;
        EXPECT_EQ(ideSize->data[0], c.ideSize) << c.file;
        // The flag is checked both ways: false requires the data to differ from the stored bytes,
        // so an unwanted copy fails too.
        EXPECT_EQ(joinedData(ps) == stored, c.copied) << c.file;
        auto back = readBack(written.bytes);
        ASSERT_TRUE(back) << c.file;
        // A bilevel image may come back wider than it was, so the added columns are cut off before
        // the comparison.
        const Rgb pixels = cropped(pixelsOf(back), source.width);
        if (c.tolerance == 0)
            EXPECT_EQ(pixels, source) << c.file;
        else
            EXPECT_LT(meanDifference(pixels, source), c.tolerance) << c.file;
    }
}

TEST(IocaWriter, JpegKeepsItsFrameTypeUnlessCodedAgain)
{
    struct Case {
        const char* file;
        std::int16_t turn;
        // The second byte of the JPEG frame marker: C0 is baseline, C2 progressive, C9 arithmetic,
        // CA progressive and arithmetic. The three unturned files keep their own; the progressive
        // one turned by 90 is coded again and comes out as CA.
        std::uint8_t frame;
    } cases[] = {
        {"jfif-baseline.jpg", 0, 0xC0},
        {"jfif-progressive.jpg", 0, 0xC2},
        {"jfif-arithmetic.jpg", 0, 0xC9},
        {"jfif-progressive.jpg", 90, 0xCA},
        {"jfif-baseline.jpg", 180, 0xC0},
    };
    for (const Case& c : cases) {
        auto images = imagesOf(corpusFile(c.file), "JPG");
        ASSERT_FALSE(images.empty()) << c.file;
        // The area stands before the image in the document, as its turn applies to the image that
        // follows.
        const Written written = writeIoca({areaTurnedBy(c.turn), images[0]});
        ASSERT_FALSE(isError(written.status)) << c.file << " " << c.turn;
        const auto params = parametersOf(written.bytes);
        const Parameter* algorithm = find(params, 0x9F);
        ASSERT_TRUE(algorithm) << c.file;
        // The whole parameter is compared; the frame type is its seventh byte.
        EXPECT_EQ(algorithm->data, (Bytes{0x10, 0x00, 0x83, 0x00, 0x00, 0x00, c.frame, 0x00, 0x00, 0x00}))
            << c.file << " " << c.turn;
    }
}

TEST(IocaWriter, ABilevelImageIsWidenedToWholeBytesWithWhite)
{
    // 1001 is one pixel past a multiple of 8, so seven columns have to be added: 126 bytes hold
    // 1008 pixels.
    const std::uint32_t w = 1001, h = 7;
    const Bytes file = tiffOf(w, h, 1, bilevelRows(w, h));
    auto images = imagesOf(file, "TIFF_V6");
    ASSERT_EQ(images.size(), 1u);
    const Rgb source = rgbOfImage(asImage(images[0]));
    const Written written = writeIoca({images[0]});
    ASSERT_EQ(written.status, 0u);
    const auto params = parametersOf(written.bytes);
    const Parameter* size = find(params, 0x94);
    ASSERT_TRUE(size);
    // In parameter 0x94 the width is in bytes 5 and 6 and the height in 7 and 8, high byte first.
    EXPECT_EQ(size->data[5] << 8 | size->data[6], 1008);
    EXPECT_EQ(size->data[7] << 8 | size->data[8], 7);
    auto back = readBack(written.bytes);
    ASSERT_TRUE(back);
    const Rgb pixels = rgbOfImage(asImage(back));
    ASSERT_EQ(pixels.width, 1008u);
    ASSERT_EQ(pixels.height, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        const auto row = pixels.pixels.begin() + std::ptrdiff_t(3 * y * 1008);
        // Columns 1001 to 1007 are the added ones: seven pixels of three samples, each 255 for
        // white.
        EXPECT_EQ(Bytes(row + 3 * w, row + 3 * 1008), Bytes(3 * 7, 255)) << "row " << y;
    }
    EXPECT_EQ(cropped(pixels, w), source);
}

// A quarter turn exchanges the sizes and resolutions; a bilevel image is
// widened after it is turned, so its data keep the width described.
TEST(IocaWriter, ATurnedAreaTurnsTheImageAndExchangesSizesAndResolutions)
{
    // Turned, the image is 13 wide and 24 high, and 13 grows to 16. Had it been widened first, the
    // 24 columns would already fit and the turned rows would not fill whole bytes.
    const std::uint32_t w = 24, h = 13;
    const Bytes file = tiffOf(w, h, 1, bilevelRows(w, h), {{282, 5, {300, 1}}, {283, 5, {200, 1}}, {296, 3, {2}}});
    auto images = imagesOf(file, "TIFF_V6");
    ASSERT_EQ(images.size(), 1u);
    const Rgb source = rgbOfImage(asImage(images[0]));
    const Written written = writeIoca({areaTurnedBy(90), images[0]});
    ASSERT_EQ(written.status, 0u);
    const auto params = parametersOf(written.bytes);
    const Parameter* size = find(params, 0x94);
    ASSERT_TRUE(size);
    // The resolutions have changed places, 0x07D0 (2000) before 0x0BB8 (3000), and so have the
    // sizes, 16 standing for the widened 13.
    EXPECT_EQ(size->data, (Bytes{0x00, 0x07, 0xD0, 0x0B, 0xB8, 0x00, 16, 0x00, 24}));
    auto back = readBack(written.bytes);
    ASSERT_TRUE(back);
    const Rgb turned = turned90(source);
    const Rgb pixels = rgbOfImage(asImage(back));
    ASSERT_EQ(pixels.width, 16u);
    ASSERT_EQ(pixels.height, 24u);
    // The three white columns at the right are cut off again to compare with the turned source.
    EXPECT_EQ(cropped(pixels, 13), turned);
}

TEST(IocaWriter, DataAreCutIntoParametersOfTheLimitAndReadInAnyPieces)
{
    // 16 greys uncompressed: 200 lines of 100 bytes.
    Bytes pixels(20000);
    // i / 100 is the line number, which keeps lines from repeating, so a piece lost or moved at a
    // cut is noticed.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 37 + i / 100);
    const Bytes file = tiffOf(200, 200, 4, pixels, {{262, 3, {1}}});
    auto images = imagesOf(file, "TIFF_V6");
    ASSERT_EQ(images.size(), 1u);
    const Written whole = writeIoca({images[0]});
    ASSERT_EQ(whole.status, 0u);
    const auto ps = parametersOf(whole.bytes);
    // Two full parameters and the rest: 8185 + 8185 + 3630 = 20000.
    EXPECT_EQ(dataLengths(ps), (std::vector<std::size_t>{8185, 8185, 3630}));
    EXPECT_EQ(joinedData(ps), pixels);
    const Parameter* structure = find(ps, 0x9B);
    ASSERT_TRUE(structure);
    EXPECT_EQ(structure->data, (Bytes{0x00, 0x02, 0x00, 0x00, 0x00, 0x04}));
    // One byte at a time, a size that falls across parameter borders, and 8189, which is a full
    // parameter with its four-byte head.
    for (std::int32_t piece : {1, 7, 8189}) {
        auto again = imagesOf(file, "TIFF_V6");
        EXPECT_EQ(writeIoca({again[0]}, piece).bytes, whole.bytes) << piece;
    }
    // Data of exactly the limit end with it: no empty parameter follows.
    const Bytes exact(8185 * 2, 0x5A);
    // 16370 pixels of 4 bits make a line of 8185 bytes, so the two lines fill two parameters
    // exactly.
    auto two = imagesOf(tiffOf(2 * 8185, 2, 4, exact, {{262, 3, {1}}}), "TIFF_V6");
    ASSERT_EQ(two.size(), 1u);
    const Written limit = writeIoca({two[0]});
    EXPECT_EQ(dataLengths(parametersOf(limit.bytes)), (std::vector<std::size_t>{8185, 8185}));
}

// Three 8-bit planes uncompressed, as the IOCA reader gives a segment of
// band data: each plane in numbered band parameters, the segment written
// again byte for byte.
TEST(IocaWriter, ThreePlanesGoInNumberedBandParameters)
{
    // 60 x 150 gives 9000 bytes a plane, more than one parameter takes, so each band has to be
    // cut.
    const std::uint32_t w = 60, h = 150, plane = w * h;
    Bytes segment = {0x70, 0x00, 0x91, 0x01, 0xFF,
                     0x94, 0x09, 0x00, 0x0B, 0xB8, 0x0B, 0xB8, 0x00, std::uint8_t(w), 0x00, std::uint8_t(h),
                     0x95, 0x03, 0x03, 0x01, 0x00,
                     0x96, 0x01, 0x18,
                     0x98, 0x04, 0x03, 0x08, 0x08, 0x08,
                     0x9B, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x08, 0x08};
    Bytes planes(3 * plane);
    // Each plane starts from its own base of 0, 80 or 160, so exchanged bands would show; the
    // largest value, 160 + 60, still fits a byte.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = std::uint8_t(i / plane * 80 + i % 61);
    for (std::uint8_t band = 1; band <= 3; ++band)
        for (std::uint32_t from = 0; from < plane; from += DsIocGen::kDataLimit) {
            // The length written below is n + 3, since the band number and the two zero bytes
            // after it count as data of the parameter.
            const std::uint32_t n = std::min<std::uint32_t>(plane - from, DsIocGen::kDataLimit);
            segment.insert(segment.end(), {0xFE, 0x9C, std::uint8_t((n + 3) >> 8), std::uint8_t(n + 3), band, 0, 0});
            const auto start = planes.begin() + std::ptrdiff_t((band - 1) * plane + from);
            segment.insert(segment.end(), start, start + n);
        }
    segment.insert(segment.end(), {0x93, 0x00, 0x71, 0x00});
    auto image = readBack(segment);
    ASSERT_TRUE(image);
    // Makes sure the reader kept the three planes apart; otherwise the equality below would test
    // another path of the writer.
    ASSERT_EQ(asImage(image).presentationEncoding()->componentCount(), 3u);
    // Reads of 4096 bytes end inside the band parameters, so the writer also has to resume in the
    // middle of one.
    const Written written = writeIoca({image}, 4096);
    ASSERT_EQ(written.status, 0u);
    EXPECT_EQ(written.bytes, segment);
}

TEST(IocaWriter, AbicIsWrittenUncompressedWithAWarning)
{
    const std::uint32_t w = 40, h = 9;
    const Bytes rows = bilevelRows(w, h);
    std::vector<Bytes> pixels;
    for (std::uint32_t y = 0; y < h; ++y) {
        // The encoder takes one byte for each pixel, 0 or 1, while the rows are packed: a row of
        // 40 pixels is 5 bytes, with column 0 in the top bit.
        Bytes line(w);
        for (std::uint32_t x = 0; x < w; ++x)
            line[x] = (rows[y * 5 + x / 8] >> (7 - x % 8)) & 1;
        pixels.push_back(line);
    }
    const Bytes abic = abicEncode(pixels, w);
    auto images = imagesOf(tiffOf(w, h, 1, abic, {{259, 3, {40992}}, {262, 3, {1}}}), "TIFF_V6");
    ASSERT_EQ(images.size(), 1u);
    // If the reader saw another compression, the warning expected below would have no cause.
    ASSERT_EQ(asImage(images[0]).presentationEncoding()->compression()->kind(), Compression::Abic);
    const Rgb source = rgbOfImage(asImage(images[0]));
    // The writer is used directly so that the status of each single read can be checked.
    DsIocGen writer(documentOf({areaTurnedBy(180), images[0]}));
    Written written;
    Bytes piece(1000);
    // got starts at 1 just to enter the loop; the read that gives 0 bytes ends it and has to
    // report the warning too.
    for (std::int32_t got = 1; got > 0;) {
        written.status = writer.read(piece.data(), std::int32_t(piece.size()), got);
        ASSERT_FALSE(isError(written.status));
        EXPECT_EQ(codeOf(written.status), 1108) << "every read reports the replacement";
        written.bytes.insert(written.bytes.end(), piece.begin(), piece.begin() + got);
    }
    const auto params = parametersOf(written.bytes);
    const Parameter* encoding = find(params, 0x95);
    ASSERT_TRUE(encoding);
    EXPECT_EQ(encoding->data[0], 0x03);
    auto back = readBack(written.bytes);
    ASSERT_TRUE(back);
    Rgb turned = source;
    // Half a turn takes pixel (x, y) from (39 - x, 8 - y), so the first comes from the last. 40
    // columns fill whole bytes, and nothing has to be cropped.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                turned.pixels[3 * (y * w + x) + k] = source.pixels[3 * ((h - 1 - y) * w + (w - 1 - x)) + k];
    EXPECT_EQ(rgbOfImage(asImage(back)), turned);
}

TEST(IocaWriter, WithoutAnImageNothingIsWritten)
{
    // A document without images is no error: the status is 0 and the segment has no bytes, not
    // even an empty frame.
    const Written written = writeIoca({areaTurnedBy(90)});
    EXPECT_EQ(written.status, 0u);
    EXPECT_TRUE(written.bytes.empty());
}

TEST(IocaWriter, RestartsOnlyFromTheStartAndClonesGiveTheSameSegment)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6");
    const Str name("IOCA_FS11");
    ByteSrc* made = nullptr;
    ASSERT_EQ(BuiltinDsGenerate(documentOf({areaTurnedBy(90), images[0]}), &name, nullptr, &made), 0u);
    std::unique_ptr<ByteSrc> writer(made);
    Bytes first(1 << 16), second(1 << 16), third(1 << 16);
    std::int32_t a = 0, b = 0, c = 0, at = 0;
    // Stops inside the output, so the seeks below are tried on a writer that has begun.
    ASSERT_EQ(writer->read(first.data(), 100, a), 0u);
    EXPECT_EQ(codeOf(writer->seek(5, kSeekStart, at)), kErrBadArgument);
    // Even a relative seek by 0, which would move nothing, is refused, so this source can't be
    // asked for its position that way.
    EXPECT_EQ(codeOf(writer->seek(0, kSeekCurrent, at)), kErrBadArgument);
    // Reading goes on behind the first part; the refused seeks must not have moved the writer, or
    // first would differ from second.
    ASSERT_EQ(writer->read(first.data() + a, std::int32_t(first.size()) - a, b), 0u);
    first.resize(std::size_t(a + b));
    ASSERT_EQ(writer->seek(0, kSeekStart, at), 0u);
    ASSERT_EQ(writer->read(second.data(), std::int32_t(second.size()), b), 0u);
    second.resize(std::size_t(b));
    EXPECT_EQ(second, first);
    // The clone is made from a writer that has been read, and still gives the segment from its
    // beginning.
    std::unique_ptr<ByteSrc> copy(writer->clone());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->read(third.data(), std::int32_t(third.size()), c), 0u);
    third.resize(std::size_t(c));
    EXPECT_EQ(third, first);
}

} // namespace
} // namespace iocawritertest
