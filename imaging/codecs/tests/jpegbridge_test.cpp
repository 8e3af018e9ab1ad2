// JPEG images decoded through the codec library as raster lines: grey
// samples as djpeg gives them, reduction to n/8, the output buffers' lines,
// planar output of long colour lines, the colour spaces delivered, seeks,
// and the frames refused.

#include "imaging/codecs/jpeg2ras.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vexa;
using test::MemCoded;
using namespace test::pnm;

// A picture written as a netpbm file and coded by cjpeg with the options.
Bytes cjpeg(const Picture& p, const std::string& options)
{
    const std::string in = test::tempPath("bridge-in" + std::string(p.magic == "P6" ? ".ppm" : ".pgm"));
    const std::string out = test::tempPath("bridge-out.jpg");
    write(p, in);
    const std::string line = "cjpeg " + options + " -outfile '" + out + "' '" + in + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return test::slurp(out);
}

Picture djpeg(const Bytes& jpeg, const std::string& options)
{
    const std::string in = test::tempPath("bridge-d.jpg"), out = test::tempPath("bridge-d.pnm");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    const std::string line = "djpeg " + options + " -outfile '" + out + "' '" + in + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return read(out);
}

// A smooth picture, grey or colour.
Picture smooth(const std::string& magic, std::uint32_t width, std::uint32_t height)
{
    Picture p{magic, width, height, 1, {}};
    const std::uint32_t samples = magic == "P6" ? 3 : 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row(std::size_t(width) * samples);
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < samples; ++c)
                row[x * samples + c] = std::uint8_t((x * (c + 1) + y * 2) & 0xFF);
        p.rows.push_back(row);
    }
    return p;
}

struct Decoder {
    std::unique_ptr<EncDesc> coded;
    std::unique_ptr<Jpeg2Ras> bridge;
    Decoder(const Bytes& jpeg, std::uint32_t colour, std::uint8_t count, std::uint32_t width, std::uint32_t height,
            double sx, double sy, std::uint32_t target, std::uint32_t option = 0, std::uint32_t frame = kJpegBaseline)
        : coded(test::encoding(Compression::Jpeg, colour, count, 8, frame))
    {
        const ColInfo wanted(target);
        bridge = std::make_unique<Jpeg2Ras>(new MemCoded(*coded, jpeg), width, height, &sx, &sy, 4, &wanted, option);
    }
};

bool haveTools() { return std::system("cjpeg -version >/dev/null 2>&1 </dev/null") == 0 || std::system("which cjpeg >/dev/null 2>&1") == 0; }

TEST(JpegBridge, GreySamplesAsDjpegGivesThem)
{
    if (!haveTools())
        GTEST_SKIP() << "cjpeg is not installed";
    const Picture p = smooth("P5", 37, 29);
    const Bytes jpeg = cjpeg(p, "-quality 90 -grayscale -dct int");
    // Decode option 1 asks for every coefficient (otherwise the first six:
    // a quick picture for the screen).
    Decoder d(jpeg, kColourGrey256, 1, 37, 29, 1.0, 1.0, kColourGrey256, 1);
    ASSERT_EQ(d.bridge->pendingError(), 0u);
    std::uint16_t depth = 0;
    d.bridge->getBitsPerPixel(depth);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(d.bridge->getColInfo()->colourSpace(), kColourGrey256);
    const Picture theirs = djpeg(jpeg, "-dct int");
    EXPECT_EQ(test::readAll(*d.bridge, 37, 5), theirs.rows);
    // Back to the start: decoded again from the beginning.
    std::uint32_t at = 9;
    ASSERT_EQ(d.bridge->seekLine(0, kLineFromStart, at), 0u);
    EXPECT_EQ(test::readAll(*d.bridge, 37, 29), theirs.rows);
    EXPECT_EQ(codeOf(d.bridge->seekLine(0, kLineFromEnd, at)), 2);
    EXPECT_EQ(codeOf(d.bridge->seekLine(30, kLineFromStart, at)), 2);
    // The codec decodes progressive Huffman frames (0xC2) as well.
    const Bytes progressive = cjpeg(p, "-quality 90 -grayscale -dct int -progressive");
    Decoder later(progressive, kColourGrey256, 1, 37, 29, 1.0, 1.0, kColourGrey256, 1, kJpegProgressive);
    ASSERT_EQ(later.bridge->pendingError(), 0u);
    EXPECT_EQ(test::readAll(*later.bridge, 37, 29), djpeg(progressive, "-dct int").rows);
}

TEST(JpegBridge, ReductionBuffersAndColourSpaces)
{
    if (!haveTools())
        GTEST_SKIP() << "cjpeg is not installed";
    // 1000 x 600 wanted at 0.3: decoded at 4/8, 500 x 300.
    const Bytes wide = cjpeg(smooth("P6", 1000, 600), "-quality 80");
    {
        Decoder d(wide, kColourYCbCr, 3, 1000, 600, 0.3, 0.3, kColourRgb);
        ASSERT_EQ(d.bridge->pendingError(), 0u);
        Rect extent;
        d.bridge->getExtent(extent);
        EXPECT_EQ(extent, (Rect{0, 500, 0, 300}));
        double sx = 0, sy = 0;
        d.bridge->getScale(sx, sy);
        EXPECT_EQ(sx, 0.5);
        // Y, Cb, Cr coded data are delivered as Y, Cr, Cb, for the caller to convert.
        EXPECT_EQ(d.bridge->getColInfo()->colourSpace(), kColourYCrCb);
        EXPECT_EQ(test::readAll(*d.bridge, 1500, 64).size(), 300u);
    }
    // Scales of 0.3 and 0.9: full size; of 1.0 and 0.5: full size too.
    for (auto [sx, sy] : {std::pair{0.3, 0.9}, std::pair{1.0, 0.5}}) {
        Decoder d(wide, kColourYCbCr, 3, 1000, 600, sx, sy, kColourRgb);
        Rect extent;
        d.bridge->getExtent(extent);
        EXPECT_EQ(extent, (Rect{0, 1000, 0, 600})) << sx << " " << sy;
        // 3,000 bytes a line: 16 lines a step.
        EXPECT_EQ(d.bridge->decoder()->linesPerStep(), 16u);
        EXPECT_FALSE(d.bridge->decoder()->planar());
    }
    // 2,000 pixels: planar, 32 lines a step, and the same samples as interleaved.
    const Picture picture = smooth("P6", 2000, 40);
    const Bytes longer = cjpeg(picture, "-quality 80 -sample 1x1");
    Decoder planar(longer, kColourYCbCr, 3, 2000, 40, 1.0, 1.0, kColourRgb, 1);
    ASSERT_EQ(planar.bridge->pendingError(), 0u);
    EXPECT_TRUE(planar.bridge->decoder()->planar());
    EXPECT_EQ(planar.bridge->decoder()->linesPerStep(), 32u);
    Decoder half(longer, kColourYCbCr, 3, 2000, 40, 0.5, 0.5, kColourRgb);
    ASSERT_EQ(half.bridge->pendingError(), 0u);
    EXPECT_FALSE(half.bridge->decoder()->planar());
    const auto full = test::readAll(*planar.bridge, 6000, 7);
    ASSERT_EQ(full.size(), 40u);
    // The luminance as djpeg gives it, every third byte of the lines.
    const Picture luminance = djpeg(longer, "-dct int -grayscale");
    ASSERT_EQ(luminance.rows.size(), 40u);
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < 2000; ++x)
            ASSERT_EQ(full[y][3 * x], luminance.rows[y][x]) << x << "," << y;
    // Red comes out as Y, Cr, Cb (76, 255, 85) whatever the layout.
    Picture red = smooth("P6", 2000, 16);
    for (Bytes& row : red.rows)
        for (std::size_t x = 0; x < 2000; ++x) {
            row[3 * x] = 255;
            row[3 * x + 1] = row[3 * x + 2] = 0;
        }
    const Bytes redJpeg = cjpeg(red, "-quality 95 -sample 1x1");
    for (double scale : {1.0, 0.5}) {
        Decoder d(redJpeg, kColourYCbCr, 3, 2000, 16, scale, scale, kColourRgb, 1);
        ASSERT_EQ(d.bridge->pendingError(), 0u) << scale;
        const auto lines = test::readAll(*d.bridge, 9, 3);
        ASSERT_FALSE(lines.empty()) << scale;
        EXPECT_NEAR(lines[0][0], 76, 3) << scale;
        EXPECT_NEAR(lines[0][1], 255, 3) << scale;
        EXPECT_NEAR(lines[0][2], 85, 3) << scale;
    }
    // 5,000 pixels of colour fit no step.
    const Bytes huge = cjpeg(smooth("P6", 5000, 16), "-quality 50");
    Decoder tooLong(huge, kColourYCbCr, 3, 5000, 16, 1.0, 1.0, kColourRgb);
    EXPECT_EQ(codeOf(tooLong.bridge->pendingError()), kErrJpegLineTooLong);

    // Grey on the 16 colours at its own scale: palette indexes; reduced: greys.
    const Bytes grey = cjpeg(smooth("P5", 64, 32), "-quality 90 -grayscale");
    Decoder indexes(grey, kColourGrey256, 1, 64, 32, 1.0, 1.0, kColourFixed16);
    ASSERT_EQ(indexes.bridge->pendingError(), 0u);
    EXPECT_EQ(indexes.bridge->getColInfo()->colourSpace(), kColourFixed16);
    for (const Bytes& line : test::readAll(*indexes.bridge, 64, 8))
        for (std::uint8_t index : line)
            EXPECT_LT(index, 16);
    Decoder greys(grey, kColourGrey256, 1, 64, 32, 0.7, 0.7, kColourFixed16);
    EXPECT_EQ(greys.bridge->getColInfo()->colourSpace(), kColourGrey256);
    // The 256-colour targets get Y, Cr, Cb to map, never the library's own indexes.
    Decoder cube(wide, kColourYCbCr, 3, 1000, 600, 1.0, 1.0, kColourCube666);
    EXPECT_EQ(cube.bridge->getColInfo()->colourSpace(), kColourYCrCb);
}

TEST(JpegBridge, FramesRefused)
{
    if (!haveTools())
        GTEST_SKIP() << "cjpeg is not installed";
    Bytes jpeg = cjpeg(smooth("P6", 16, 16), "-quality 80 -sample 1x1");
    // A fourth component added to the frame header.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 3] = std::uint8_t(jpeg[i + 3] + 3);
            jpeg[i + 9] = 4;
            const Bytes extra = {4, 0x11, 0};
            jpeg.insert(jpeg.begin() + std::ptrdiff_t(i + 10 + 3 * 3), extra.begin(), extra.end());
            break;
        }
    Decoder four(jpeg, kColourYCbCr, 3, 16, 16, 1.0, 1.0, kColourRgb);
    EXPECT_EQ(codeOf(four.bridge->pendingError()), kErrJpegLibrary);
    // Gray-coded or negative storage is no JPEG layout.
    auto negative = std::unique_ptr<EncDesc>(test::encoding(Compression::Jpeg, kColourGrey256, 1, 8, kJpegBaseline, 1, 1, 1));
    const ColInfo grey(kColourGrey256);
    const double one = 1.0;
    Jpeg2Ras refused(new MemCoded(*negative, jpeg), 16, 16, &one, &one, 4, &grey, 0);
    EXPECT_EQ(codeOf(refused.pendingError()), kErrBadEncoding);
    // A custom palette target.
    auto plain = std::unique_ptr<EncDesc>(test::encoding(Compression::Jpeg, kColourYCbCr, 3, 8, kJpegBaseline));
    ColInfo* custom = test::customPalette();
    Jpeg2Ras toCustom(new MemCoded(*plain, jpeg), 16, 16, &one, &one, 4, custom, 0);
    EXPECT_EQ(codeOf(toCustom.pendingError()), kErrBadEncoding);
    delete custom;
}

} // namespace
