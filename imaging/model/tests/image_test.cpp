// The image presentation object: its checks, sizes and extents, its copies,
// its pixels at a scale, and the re-coding of its data in memory.

#include "imaging/api/bytesrc.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/raster/ras2img.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace vexa;
using test::encoding;

const Resolution kDpi(300.0, kUnitInch);

// Digs the bad-argument record out of an error and returns its detail, which tells which check
// refused. With no such record the result is 0xFFFFFFFF, which cannot be mistaken for one of the
// small detail numbers, 0 included.
std::uint32_t detailOf(Error e)
{
    VexaErrorRecord record{};
    return vexamem_FindError(e, kErrBadArgument, &record) ? record.detail : 0xFFFFFFFFu;
}

// An image over bytes coded as data says, presented as shown says.
std::unique_ptr<Image> makeImage(std::vector<std::uint8_t> bytes, EncDesc* data, EncDesc* shown, std::int32_t width,
                                 std::int32_t height, std::int32_t dataWidth = 0, std::int32_t dataHeight = 0)
{
    // The source is built from *data first, because the image then takes over source, data and
    // shown together.
    auto* source = new test::MemCoded(*data, std::move(bytes));
    // A data width or height of 0 stands for the presented one, so callers name the stored grid
    // when the two differ.
    auto image = std::make_unique<Image>(dataWidth ? dataWidth : width, dataHeight ? dataHeight : height, width,
                                         height, kDpi, kDpi, kDpi, kDpi, NLStr("picture", 850), source, data, shown);
    EXPECT_EQ(image->queryError(), 0u);
    return image;
}

std::unique_ptr<Image> grey(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> pixels,
                            EncDesc* shown = nullptr)
{
    // The stored data are uncompressed 8-bit grey in any case. The shown encoding can differ,
    // which is what makes queryByteSize recode.
    return makeImage(std::move(pixels), encoding(Compression::None, kColourGrey256, 1, 8),
                     shown ? shown : encoding(Compression::None, kColourGrey256, 1, 8), width, height);
}

std::vector<std::uint8_t> codedBytes(const Image& image)
{
    // Reads through a clone, so that the image's own source keeps its place.
    ByteSrc* copy = image.metaobject()->coded()->clone();
    std::vector<std::uint8_t> out;
    std::int32_t at = 0, got = 0;
    // A clone may start at the place of its original, so it is wound back before reading.
    copy->seek(0, 0, at);
    std::uint8_t block[4096];
    // An error ends the loop just as the end of the data does. A failed read therefore shows up as
    // too few bytes when the caller compares.
    while (copy->read(block, sizeof block, got) == 0 && got > 0)
        out.insert(out.end(), block, block + got);
    delete copy;
    return out;
}

TEST(Image, TheChecksRunInOrderAndTakeOverTheirArguments)
{
    const Resolution zero(0.0, kUnitInch);
    // Later faults are left in on purpose, so that the detail tells which check came first. In the
    // fourth row the data width, the width and a resolution are all zero, and detail 1 names the
    // data width. The next row mends it and moves on to detail 2.
    struct Case {
        bool source, data, shown;
        std::int32_t dataWidth, width;
        int zeroResolution;   // 0 none, else 1 to 4 in argument order
        std::uint32_t detail;
    } cases[] = {
        {false, false, false, 0, 0, 1, 8},   // a null source comes first whatever else is wrong
        {true, false, false, 0, 0, 0, 9},
        {true, true, false, 0, 0, 0, 10},
        {true, true, true, 0, 0, 1, 1},
        {true, true, true, 4, 0, 1, 2},
        {true, true, true, 4, 4, 1, 3},
        {true, true, true, 4, 4, 2, 4},
        {true, true, true, 4, 4, 3, 5},
        {true, true, true, 4, 4, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        EncDesc* data = encoding(Compression::None, kColourGrey256, 1, 8);
        // The source is built from *data, so an encoding exists in every case and is dropped
        // afterwards where the case wants none.
        ByteSrc* source = c.source ? new test::MemCoded(*data, {1, 2, 3, 4}) : nullptr;
        if (!c.data) {
            delete data;
            data = nullptr;
        }
        // Resolutions 1 to 4 map to r[0] to r[3]; 0 leaves all four valid.
        Resolution r[4] = {kDpi, kDpi, kDpi, kDpi};
        if (c.zeroResolution)
            r[c.zeroResolution - 1] = zero;
        // The pointers are not deleted here even though construction ends in an error: the image
        // takes them over whether or not its checks pass.
        Image image(c.dataWidth, 1, c.width, 1, r[0], r[1], r[2], r[3], NLStr("", 850), source, data,
                    c.shown ? encoding(Compression::None, kColourGrey256, 1, 8) : nullptr);
        EXPECT_TRUE(isError(image.queryError()));
        EXPECT_EQ(detailOf(image.queryError()), c.detail);
    }
}

TEST(Image, SizesExtentsAndResolutions)
{
    // Bits are rounded up to whole bytes: 9 pixels of 1 bit take 2 bytes, 3 of 4 bits are 12 bits
    // and take 2, and 5 of three 8-bit components take 15. A single component of 16 bits is
    // answered with 0, so 0 must not be read as an empty line.
    struct Line {
        std::uint8_t depth, count;
        std::uint32_t colour;
        std::int32_t width;
        std::uint32_t bytes;
    } lines[] = {{1, 1, kColourBilevel, 9, 2}, {4, 1, kColourGrey16, 3, 2}, {16, 1, kColourGrey256, 5, 0},
                 {8, 3, kColourRgb, 5, 15}};
    for (const Line& l : lines) {
        // The stored encoding is the same in every round, so the answer has to follow the
        // presented one.
        auto image = makeImage(std::vector<std::uint8_t>(64), encoding(Compression::None, kColourGrey256, 1, 8),
                               encoding(Compression::None, l.colour, l.count, l.depth), l.width, 1);
        EXPECT_EQ(image->queryBytesPerLine(), l.bytes) << int(l.depth);
    }

    // Pixel extents count 1440 per inch, truncated; other units are exact.
    auto image = grey(100, 3, std::vector<std::uint8_t>(300));
    Ration w, h;
    ASSERT_EQ(image->queryExtents(kUnitPixel, w, h), 0u);
    // 100 * 1440 / 300 comes out whole; the height below shows the truncation.
    EXPECT_EQ(w, Ration(480, 1));
    ASSERT_EQ(image->queryExtents(kUnitInch, w, h), 0u);
    EXPECT_EQ(w.toDouble(), 100.0 / 300.0);
    // Changes the presented resolution across and no pixels: at 1440 per inch, 100 pixels have an
    // extent of 100.
    image->setXResolution(Resolution(1440.0, kUnitInch));
    ASSERT_EQ(image->queryExtents(kUnitPixel, w, h), 0u);
    EXPECT_EQ(w, Ration(100, 1));
    EXPECT_EQ(h, Ration(14, 1));   // 3 * 1440 / 300 = 14.4
    // The data grid keeps its ratio to the presented one; down stays.
    EXPECT_EQ(image->metaobject()->dataXResolution().convert(kUnitInch).value(), 1440.0);
    EXPECT_EQ(image->metaobject()->dataYResolution().convert(kUnitInch).value(), 300.0);

    // Declared 200 x 100, data of 150 x 120: the content is what both cover.
    auto partial = makeImage(std::vector<std::uint8_t>(150 * 120), encoding(Compression::None, kColourGrey256, 1, 8),
                             encoding(Compression::None, kColourGrey256, 1, 8), 200, 100, 150, 120);
    Rect content;
    ASSERT_EQ(partial->queryContentRect(content), 0u);
    // The smaller side wins on each axis: 150 of 200 and 150 across, 100 of 100 and 120 down. Data
    // beyond the declared size do not count as content.
    EXPECT_EQ(content, Rect::make(0, 150, 0, 100));
    EXPECT_EQ(partial->queryBitsPerPixel(), 8);
    EXPECT_EQ(partial->queryColorSpace(), kColourGrey256);

    // A null encoding is refused and the presentation encoding stays, so the query on the next
    // line still has one to answer from.
    EXPECT_EQ(partial->setCompression(nullptr) != 0, true);
    EXPECT_EQ(partial->queryEncoding()->compression()->kind(), Compression::None);
}

TEST(Image, DuplicatesCopyTheDataInBlocksAndShareNothing)
{
    // Two copy blocks of 65524 bytes, which is also 4 * 32762 pixels. The size is chosen so that
    // the data end exactly where a block ends.
    std::vector<std::uint8_t> bytes(131048);
    // The pattern repeats after 256 bytes and a block is not a multiple of that. The second block
    // starts with 172 and the first with 0, so a block copied twice or out of order would not
    // compare equal.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 7);
    auto image = grey(4, 32762, bytes);
    PData* copy = nullptr;
    ASSERT_EQ(image->duplicateData(copy), 0u);
    std::unique_ptr<Image> duplicate(static_cast<Image*>(copy));
    // The content is compared in full, since a matching length alone would not show a misplaced
    // block.
    EXPECT_EQ(codedBytes(*duplicate), bytes);
    std::int32_t width = 0, height = 0;
    duplicate->querySize(width, height);
    EXPECT_EQ(height, 32762);
    Str name;
    ASSERT_EQ(duplicate->queryName(name), 0u);
    EXPECT_EQ(std::string(name.text(), name.length()), "picture");
    std::uint32_t size = 0;
    // The data already have the presented encoding, so the size is that of the stored bytes with
    // nothing recoded.
    ASSERT_EQ(duplicate->queryByteSize(size), 0u);
    EXPECT_EQ(size, 131048u);

    // The copy is two full blocks; the third read delivers nothing.
    std::unique_ptr<EncDesc> plain(encoding(Compression::None, kColourGrey256, 1, 8));
    test::MemCoded from(*plain, bytes);
    // Starts with no bytes at all; what it holds afterwards came from copyInBlocks.
    BuffSrc into(nullptr, 0, false);
    ASSERT_EQ(copyInBlocks(from, into), 0u);
    const std::uint8_t* view = nullptr;
    std::int32_t shown = 0;
    // Asks for more than both blocks together. The view still gives one chunk at a time, so the
    // lengths show how the copy was cut up.
    ASSERT_TRUE(into.view(200000, view, shown));
    EXPECT_EQ(shown, kImageCopyBlock);
    ASSERT_TRUE(into.view(200000, view, shown));
    EXPECT_EQ(shown, kImageCopyBlock);
    // The read that finds the end must not leave an empty chunk behind.
    EXPECT_FALSE(into.view(200000, view, shown));
}

TEST(Image, PixelsComeScaledAndTheImageStaysAsItWas)
{
    auto image = grey(4, 2, {10, 20, 30, 40, 50, 60, 70, 80});
    const Map twice(2.0, 0.0, 2.0, 0.0);
    ColInfo colour(kColourGrey256);
    RasterRequest request{&twice, &colour, 8, 1, 0};
    ImgSrc* source = nullptr;
    ASSERT_EQ(image->createImgSrc(request, source), 0u);
    std::unique_ptr<ImgSrc> owned(source);
    Rect extent;
    ASSERT_EQ(source->getExtent(extent), 0u);
    // The extent is in target pixels: 4 x 2 doubled is 8 x 4.
    EXPECT_EQ(extent, Rect::make(0, 8, 0, 4));
    // Lines of 8 bytes are already a multiple of four, so the rows follow each other without
    // padding.
    std::vector<std::uint8_t> pixels(8 * 4);
    Rect got;
    ASSERT_EQ(source->readRect(pixels.data(), extent, extent, kCombineReplace, got), 0u);
    EXPECT_EQ(got, extent);
    const std::vector<std::uint8_t> row0 = {10, 10, 20, 20, 30, 30, 40, 40};
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 8), row0);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + 8, pixels.begin() + 16), row0);
    // Byte 16 begins the third output row, the first one taken from the second source row.
    EXPECT_EQ(pixels[16], 50);
    // Scaling works on what is read out; the stored bytes keep their size and values.
    EXPECT_EQ(codedBytes(*image), (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));

    // A parsed image metaobject becomes an image that owns it.
    std::unique_ptr<Metaobj> meta(image->metaobject()->clone());
    ASSERT_NE(meta, nullptr);
    // The pointer is released before the call because the made image becomes its owner. Keeping it
    // in meta as well would delete it twice.
    std::unique_ptr<PData> made(static_cast<ImageMetaobj*>(meta.release())->createPData());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->queryType(), kPresTypeImage);
    EXPECT_TRUE(made->isIncluded(0, 0, 0));
}

// A black diagonal on white, 1 bit, lines of 4 bytes.
std::vector<std::uint8_t> diagonal(std::int32_t width, std::int32_t height)
{
    // Whole bytes for a line: (32 + 7) / 8 = 4.
    const std::int32_t stride = (width + 7) / 8;
    std::vector<std::uint8_t> bits(std::size_t(stride * height));
    // The column is y % width, so the diagonal starts again at the left below row 31. Row 33 sets
    // column 1, which is bit 0x40 of the line's first byte.
    for (std::int32_t y = 0; y < height; ++y)
        bits[std::size_t(y * stride + (y % width) / 8)] |= std::uint8_t(0x80 >> ((y % width) % 8));
    return bits;
}

TEST(Image, ByteSizesRecodeLosslessDataForGoodAndMeasureLossyOnACopy)
{
    // Bilevel to G4: lossless, the data are G4 from now on, sizes kept.
    auto bilevel = makeImage(diagonal(32, 40), encoding(Compression::None, kColourBilevel, 1, 1),
                             encoding(Compression::G4Mmr, kColourBilevel, 1, 1), 32, 40);
    std::uint32_t size = 0;
    ASSERT_EQ(bilevel->queryByteSize(size), 0u);
    EXPECT_GT(size, 0u);
    // Uncompressed, the lines take 4 * 40 = 160 bytes, so a smaller size proves that the coded
    // data were measured.
    EXPECT_LT(size, 160u);
    // The query replaced the stored data with the recoded ones. Code that keeps a pointer to the
    // metaobject or its source across queryByteSize cannot count on it afterwards.
    EXPECT_EQ(bilevel->metaobject()->coded()->encoding()->compression()->kind(), Compression::G4Mmr);
    std::int32_t w = 0, h = 0;
    bilevel->querySize(w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 40);
    // Decoded again, the same pixels.
    const Map one;
    ColInfo colour(kColourBilevel);
    RasFilt* lines = nullptr;
    ASSERT_EQ(bilevel->openRaster(RasterRequest{&one, &colour, 1, 1, 0}, lines, 1), 0u);
    std::unique_ptr<RasFilt> owned(lines);
    // Read as 4-byte lines, the stride diagonal() uses, so that rows can be compared directly.
    const auto decoded = test::readAll(*lines, 4);
    const auto expected = diagonal(32, 40);
    for (std::int32_t y = 0; y < 40; ++y)
        EXPECT_EQ(decoded[std::size_t(y)], std::vector<std::uint8_t>(expected.begin() + 4 * y, expected.begin() + 4 * y + 4));

    // Grey shown as baseline JPEG: measured, the stored data untouched.
    std::vector<std::uint8_t> ramp(64 * 16);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::uint8_t(i);
    // Stored uncompressed and presented as JPEG. Keeping the recoded data here would change
    // pixels, and a later edit would then start from the loss.
    auto photo = grey(64, 16, ramp, encoding(Compression::Jpeg, kColourGrey256, 1, 8, kJpegBaseline));
    ASSERT_EQ(photo->queryByteSize(size), 0u);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(photo->metaobject()->coded()->encoding()->compression()->kind(), Compression::None);
    EXPECT_EQ(codedBytes(*photo), ramp);
}

TEST(Recompression, EqualTargetsChangeNothingAndTheRestRecodeInOneGo)
{
    // Equal at once, and equal once the target is completed (a mirrored
    // target is written unmirrored): the metaobject is the same.
    auto image = grey(4, 16381, std::vector<std::uint8_t>(65524, 0x5A));
    // Recoding puts a new metaobject in place, so an unchanged pointer shows that no pass over the
    // data took place.
    const ImageMetaobj* before = image->metaobject();
    EXPECT_EQ(RecompressImage(*image, encoding(Compression::None, kColourGrey256, 1, 8)), 0u);
    EXPECT_EQ(image->metaobject(), before);
    EncDesc* mirrored = encoding(Compression::None, kColourGrey256, 1, 8);
    mirrored->setMirrored(1);
    // Makes sure the two encodings differ as they stand. Without this the next call could succeed
    // through the plain comparison and never test the completed target.
    EXPECT_FALSE(*mirrored == *image->metaobject()->coded()->encoding());
    EXPECT_EQ(RecompressImage(*image, mirrored), 0u);
    EXPECT_EQ(image->metaobject(), before);
    // A null target is an error, not a request to leave the data as they are.
    EXPECT_NE(RecompressImage(*image, nullptr), 0u);

    // Reversed bit order: 65524 bytes again, in one chunk.
    ASSERT_EQ(RecompressImage(*image, encoding(Compression::None, kColourGrey256, 1, 8, 0, 1, 0)), 0u);
    EXPECT_NE(image->metaobject(), before);
    const auto recoded = codedBytes(*image);
    // Reversing bits leaves the length alone: 4 * 16381 = 65524, exactly one copy block.
    ASSERT_EQ(recoded.size(), 65524u);
    EXPECT_EQ(recoded[0], 0x5A);   // 0101 1010 reads the same reversed
    EXPECT_EQ(image->metaobject()->coded()->encoding()->bitOrder(), 0u);
}

// Uncompressed data whose encoder gives up.
class FailingEncoder : public CD {
public:
    // Decoding is passed on to a real uncompressed codec, so the stored pixels can be read and the
    // failure arises in encoding alone.
    FailingEncoder() : inner_(makeCD(Compression::None)) {}
    ~FailingEncoder() override { delete inner_; }
    const char* getName() const override { return "FAILING"; }
    Compression kind() const override { return Compression::None; }
    CD* clone() const override { return new FailingEncoder; }
    // Compares by type, so a plain uncompressed codec is not equal to this one although kind()
    // agrees. If they were equal, recoding could end early as in the test above, and createEncoder
    // would not be reached.
    bool operator==(const CD& o) const override { return dynamic_cast<const FailingEncoder*>(&o) != nullptr; }
    Error computeDecodeScale(double* x, double* y, const std::uint32_t* size, const double* up,
                             const double* down) const override
    {
        return inner_->computeDecodeScale(x, y, size, up, down);
    }
    Error createRasterDecoder(CodedSrc* coded, double* x, double* y, const ColInfo* target, std::uint32_t option,
                              const std::uint32_t* size, std::uint16_t alignment, RasFilt*& decoder) const override
    {
        return inner_->createRasterDecoder(coded, x, y, target, option, size, alignment, decoder);
    }
    Error createRunDecoder(CodedSrc* coded, double* x, double* y, const ColInfo* target, std::uint32_t option,
                           const std::uint32_t* size, std::uint16_t alignment, RasFilt*& decoder) const override
    {
        return inner_->createRunDecoder(coded, x, y, target, option, size, alignment, decoder);
    }
    Error createEncoder(RasFilt* raster, const EncDesc&, CodedSrc*& encoder) const override
    {
        // An encoder takes over its raster, so the failing path has to delete it too; the caller
        // is left with a null encoder and the error.
        delete raster;
        encoder = nullptr;
        return makeError(kErrDataEnded, "test", __LINE__);
    }

private:
    CD* inner_;
};

TEST(Recompression, AFailedPipeKeepsTheOldData)
{
    auto image = grey(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // Kept to show that the swap comes last: after a failure the image must still hold this very
    // object.
    const ImageMetaobj* before = image->metaobject();
    // One entry for each component; with one grey component the first alone is filled.
    const std::uint8_t depths[4] = {8, 0, 0, 0};
    const Error e = RecompressImage(
        *image, new EncDesc(new FailingEncoder, new ColInfo(kColourGrey256), 1, 0, 1, 0, 0, 1, 1, depths));
    EXPECT_TRUE(isError(e));
    EXPECT_EQ(image->metaobject(), before);
    EXPECT_EQ(codedBytes(*image), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

} // namespace
