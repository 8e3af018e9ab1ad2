// JPEG through the codec library both ways. Decoding: grey samples as djpeg
// gives them, reduction to n/8, the output buffers' lines, planar output of
// long colour lines, the colour spaces delivered, seeks, the frames refused.
// Encoding: streams djpeg and the decoder read, the input buffers' lines,
// split planes for wide colour lines, every template, the refusals and a
// short upstream.

#include "imaging/codecs/jpeg2ras.h"
#include "imaging/codecs/ras2jpeg.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/raster/colfilt.h"
#include "imaging/raster/colkern.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vexa;
using test::MemCoded;
using test::MemRas;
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

std::string errorText(Error e)
{
    char text[512] = {};
    vexamem_DescribeError(e, text, sizeof text);
    return text;
}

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
    // Progressive Huffman frames (0xC2) and arithmetic coding decode as well.
    struct Kind { const char* options; std::uint32_t frame; } kinds[] = {
        {"-progressive", kJpegProgressive}, {"-arithmetic", kJpegArithmeticExtended},
        {"-arithmetic -progressive", kJpegArithmeticProgressive}};
    for (const Kind& k : kinds) {
        const Bytes stream = cjpeg(p, std::string("-quality 90 -grayscale -dct int ") + k.options);
        Decoder other(stream, kColourGrey256, 1, 37, 29, 1.0, 1.0, kColourGrey256, 1, k.frame);
        ASSERT_EQ(other.bridge->pendingError(), 0u) << k.options;
        EXPECT_EQ(test::readAll(*other.bridge, 37, 29), djpeg(stream, "-dct int").rows) << k.options;
    }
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
    // 5,000 pixels of colour, too long for one MCU row in 64 KiB even
    // planar: one MCU row a step, and the luminance djpeg gives.
    const Bytes huge = cjpeg(smooth("P6", 5000, 20), "-quality 50");
    Decoder wider(huge, kColourYCbCr, 3, 5000, 20, 1.0, 1.0, kColourRgb, 1);
    ASSERT_EQ(wider.bridge->pendingError(), 0u);
    EXPECT_TRUE(wider.bridge->decoder()->planar());
    EXPECT_EQ(wider.bridge->decoder()->linesPerStep(), 16u);
    const auto wideLines = test::readAll(*wider.bridge, 15000, 7);
    const Picture wideLuminance = djpeg(huge, "-dct int -grayscale");
    ASSERT_EQ(wideLines.size(), 20u);
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 5000; ++x)
            ASSERT_EQ(wideLines[y][3 * x], wideLuminance.rows[y][x]) << x << "," << y;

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

TEST(JpegBridge, RgbOverTheBridgeComesFromTheLibraryAsTheFilterMakesIt)
{
    if (!haveTools())
        GTEST_SKIP() << "cjpeg is not installed";
    // The filter over the bridge: pixels from the library. Over lines of
    // the bridge held apart: the filter's own conversion. The same bytes.
    struct Case {
        const char* name;
        std::uint32_t width, height;
        std::string options;
        double scale;
        std::uint32_t option;
        bool pixels;   // the library can make them (one buffer, not planar)
    };
    const Case cases[] = {
        {"4:2:0", 120, 40, "-quality 85", 1.0, 0, true},
        {"4:2:0 odd, every coefficient", 37, 29, "-quality 85", 1.0, 1, true},
        {"4:2:2 at half size", 300, 50, "-quality 90 -sample 2x1", 0.5, 1, true},
        {"4:4:4", 101, 33, "-quality 95 -sample 1x1", 1.0, 1, true},
        {"planar lines", 2000, 20, "-quality 80", 1.0, 1, false},
    };
    for (const Case& c : cases) {
        const Bytes jpeg = cjpeg(smooth("P6", c.width, c.height), c.options);
        Decoder apart(jpeg, kColourYCbCr, 3, c.width, c.height, c.scale, c.scale, kColourRgb, c.option);
        ASSERT_EQ(apart.bridge->pendingError(), 0u) << c.name;
        Rect extent;
        apart.bridge->getExtent(extent);
        const auto bytes = static_cast<std::uint32_t>(3 * extent.width);
        auto expected = test::readAll(*apart.bridge, bytes, 7);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(extent.height)) << c.name;
        for (Bytes& line : expected)
            kernel::YCrCbToRgbKernel(static_cast<std::size_t>(extent.width), line.data(), line.data());

        Decoder over(jpeg, kColourYCbCr, 3, c.width, c.height, c.scale, c.scale, kColourRgb, c.option);
        Jpeg2Ras* bridge = over.bridge.release();
        YRB2RGB rgb(bridge);
        ASSERT_EQ(rgb.pendingError(), 0u) << c.name;
        EXPECT_EQ(bridge->getColInfo()->colourSpace(), c.pixels ? kColourRgb : kColourYCrCb) << c.name;
        EXPECT_EQ(test::readAll(rgb, bytes, 5), expected) << c.name;
        // Back to the start: pixels again.
        std::uint32_t at = 0;
        ASSERT_EQ(rgb.seekLine(0, kLineFromStart, at), 0u) << c.name;
        EXPECT_EQ(test::readAll(rgb, bytes, 64), expected) << c.name;
    }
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

// A colour stream on the 16 colours comes as palette indexes whose colours,
// dithered, keep each patch's hue, whichever order the frame gives the
// chroma in.
TEST(JpegBridge, ColourOnTheSixteenColoursKeepsEachPatchsHue)
{
    if (!haveTools())
        GTEST_SKIP() << "cjpeg is not installed";
    // One scan a component, so that the frame may list Cr before Cb.
    const std::string scans = test::tempPath("bridge-scans.txt");
    std::ofstream(scans) << "0;\n1;\n2;\n";
    const Bytes yCbCr = cjpeg(patches("P6"), "-quality 90 -sample 1x1 -scans '" + scans + "'");
    Bytes yCrCb = yCbCr;
    for (std::size_t i = 0; i + 18 < yCrCb.size(); ++i)
        if (yCrCb[i] == 0xFF && yCrCb[i + 1] == 0xC0) {
            ASSERT_EQ(yCrCb[i + 9], 3);
            std::swap_ranges(yCrCb.begin() + std::ptrdiff_t(i + 13), yCrCb.begin() + std::ptrdiff_t(i + 16),
                             yCrCb.begin() + std::ptrdiff_t(i + 16));
            break;
        }
    const std::uint8_t* palette = nullptr;
    std::uint32_t entries = 0;
    const ColInfo sixteen(kColourFixed16);
    ASSERT_EQ(sixteen.getRGBPalette(palette, entries), 0u);
    struct Case {
        const char* what;
        const Bytes& stream;
        std::uint32_t coded;
    } cases[] = {{"Y, Cb, Cr", yCbCr, kColourYCbCr}, {"Y, Cr, Cb", yCrCb, kColourYCrCb}};
    for (const Case& c : cases) {
        Decoder d(c.stream, c.coded, 3, 64, 32, 1.0, 1.0, kColourFixed16, 1);
        ASSERT_EQ(d.bridge->pendingError(), 0u) << c.what << " " << errorText(d.bridge->pendingError());
        ASSERT_EQ(d.bridge->getColInfo()->colourSpace(), kColourFixed16) << c.what;
        const auto lines = test::readAll(*d.bridge, 64, 8);
        ASSERT_EQ(lines.size(), 32u) << c.what;
        for (std::uint32_t patch = 0; patch < 8; ++patch) {
            int mean[3] = {};
            for (std::uint32_t y = 0; y < 16; ++y)
                for (std::uint32_t x = 0; x < 16; ++x) {
                    const std::uint8_t index = lines[patch / 4 * 16 + y][patch % 4 * 16 + x];
                    ASSERT_LT(index, entries) << c.what;
                    for (int k = 0; k < 3; ++k)
                        mean[k] += palette[3 * index + k];
                }
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(mean[k] / 256, kPatchHues[patch][k], 48) << c.what << ", patch " << patch << ", sample " << k;
        }
    }
}

// --- the encoder ---

bool haveDjpeg() { return std::system("which djpeg >/dev/null 2>&1") == 0; }

Lines greyRows(std::uint32_t width, std::uint32_t height)
{
    Lines rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row(width);
        for (std::uint32_t x = 0; x < width; ++x)
            row[x] = std::uint8_t(std::min<std::uint32_t>(255, x * 2 + y * 3));
        rows.push_back(row);
    }
    return rows;
}

Lines rgbRows(std::uint32_t width, std::uint32_t height)
{
    Lines rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row(std::size_t(width) * 3);
        for (std::uint32_t x = 0; x < width; ++x) {
            row[3 * x] = std::uint8_t(x * 2 + y);
            row[3 * x + 1] = std::uint8_t(200 - x);
            row[3 * x + 2] = std::uint8_t(y * 4);
        }
        rows.push_back(row);
    }
    return rows;
}

std::unique_ptr<EncDesc> target(std::uint32_t frame, bool colour)
{
    return std::unique_ptr<EncDesc>(
        test::encoding(Compression::Jpeg, colour ? kColourYCbCr : kColourGrey256, colour ? 3 : 1, 8, frame));
}

Bytes encodeAll(Ras2Jpeg& encoder, std::int32_t piece = 4096)
{
    Bytes stream;
    Bytes chunk(static_cast<std::size_t>(piece));
    for (;;) {
        std::int32_t got = 0;
        const Error e = encoder.read(chunk.data(), piece, got);
        EXPECT_EQ(e, 0u) << errorText(e);
        if (got <= 0)
            break;
        stream.insert(stream.end(), chunk.begin(), chunk.begin() + got);
    }
    return stream;
}

TEST(JpegEncoder, StreamsThatDjpegAndTheBridgeRead)
{
    if (!haveDjpeg())
        GTEST_SKIP() << "djpeg is not installed";
    const Lines grey = greyRows(61, 37);
    for (std::uint32_t frame : {std::uint32_t(kJpegBaseline), std::uint32_t(kJpegExtended), std::uint32_t(kJpegArithmeticExtended),
                                std::uint32_t(kJpegArithmeticProgressive)}) {
        auto t = target(frame, false);
        Ras2Jpeg encoder(new MemRas(kColourGrey256, 8, 61, grey), *t);
        ASSERT_EQ(encoder.pendingError(), 0u) << frame;
        const Bytes stream = encodeAll(encoder, 1000);
        ASSERT_GT(stream.size(), 100u) << frame;
        EXPECT_EQ(stream[stream.size() - 2], 0xFF) << frame;
        EXPECT_EQ(stream.back(), 0xD9) << frame;   // EOI
        const Picture theirs = djpeg(stream, "-dct int");
        ASSERT_EQ(theirs.width, 61u) << frame;
        ASSERT_EQ(theirs.height, 37u) << frame;
        // The bridge reads the stream as djpeg does.
        auto coded = target(frame == kJpegExtended ? std::uint32_t(kJpegBaseline) : frame, false);
        const ColInfo wanted(kColourGrey256);
        const double one = 1.0;
        Jpeg2Ras back(new MemCoded(*coded, stream), 61, 37, &one, &one, 4, &wanted, 1);
        ASSERT_EQ(back.pendingError(), 0u) << frame;
        EXPECT_EQ(test::readAll(back, 61, 8), theirs.rows) << frame;
        int worst = 0;
        for (std::size_t y = 0; y < 37; ++y)
            for (std::size_t x = 0; x < 61; ++x)
                worst = std::max(worst, std::abs(int(theirs.rows[y][x]) - int(grey[y][x])));
        EXPECT_LE(worst, 24) << frame;
    }
    // Lossless grey: the bridge gives back every sample.
    auto lossless = target(kJpegLossless, false);
    Ras2Jpeg exact(new MemRas(kColourGrey256, 8, 61, grey), *lossless);
    ASSERT_EQ(exact.pendingError(), 0u) << errorText(exact.pendingError());
    const Bytes stream = encodeAll(exact);
    const ColInfo wanted(kColourGrey256);
    const double one = 1.0;
    Jpeg2Ras back(new MemCoded(*lossless, stream), 61, 37, &one, &one, 4, &wanted, 1);
    ASSERT_EQ(back.pendingError(), 0u);
    EXPECT_EQ(test::readAll(back, 61, 8), grey);
}

TEST(JpegEncoder, ColourPairsInterleavedAndSplit)
{
    if (!haveDjpeg())
        GTEST_SKIP() << "djpeg is not installed";
    // Y0, Y1, Cb, Cr groups from RGB; 2,000 pixels go interleaved, 5,000 split.
    for (std::uint32_t width : {37u, 2000u, 5000u}) {
        const std::uint32_t height = width == 5000 ? 10 : 19;
        const Lines rgb = rgbRows(width, height);
        Bytes wholeStream;
        for (std::uint32_t frame : {std::uint32_t(kJpegBaseline), std::uint32_t(kJpegArithmeticProgressive)})
        for (bool keptWhole : {true, false}) {
            auto t = target(frame, true);
            Ras2Jpeg encoder(new RGB2YYBR(new MemRas(kColourRgb, 24, width, rgb)), *t,
                             keptWhole ? kJpegWholeImageBytes : 0);
            ASSERT_EQ(encoder.pendingError(), 0u) << width << " " << errorText(encoder.pendingError());
            EXPECT_EQ(encoder.keepsWholeImage(), keptWhole);
            // An odd width's pairs go as planes too: the codec takes lines
            // of exactly the samples it codes.
            EXPECT_EQ(encoder.split(), width == 5000 || width % 2 == 1) << width;
            if (width == 2000) {
                EXPECT_EQ(encoder.linesPerBuffer(), 16u);
            }
            if (width == 5000) {
                EXPECT_EQ(encoder.linesPerBuffer(), 8u);
            }
            const Bytes stream = encodeAll(encoder);
            // Read once and kept, or read again for each component: the same bytes.
            if (keptWhole)
                wholeStream = stream;
            else
                EXPECT_EQ(stream, wholeStream) << width << " frame " << frame;
            const Picture theirs = djpeg(stream, "-dct int");
            ASSERT_EQ(theirs.width, width);
            ASSERT_EQ(theirs.height, height);
            double total = 0;
            for (std::size_t y = 0; y < height; ++y)
                for (std::size_t i = 0; i < std::size_t(width) * 3; ++i)
                    total += std::abs(int(theirs.rows[y][i]) - int(rgb[y][i]));
            EXPECT_LT(total / (double(width) * height * 3), 6.0) << width << " frame " << frame << " whole " << keptWhole;
        }
    }
}

TEST(JpegEncoder, BuffersRefusalsAndAShortUpstream)
{
    auto baseline = target(kJpegBaseline, false);
    Ras2Jpeg thousand(new MemRas(kColourGrey256, 8, 1000, greyRows(1000, 8)), *baseline);
    ASSERT_EQ(thousand.pendingError(), 0u);
    EXPECT_EQ(thousand.linesPerBuffer(), 64u);
    Ras2Jpeg tooWide(new MemRas(kColourGrey256, 8, 8200, {Bytes(8200, 1)}), *baseline);
    EXPECT_EQ(codeOf(tooWide.pendingError()), kErrJpegInputTooWide);
    // Frames without a template for the input.
    auto colourLossless = target(kJpegLossless, true), progressive = target(kJpegProgressive, false);
    Ras2Jpeg noLossless(new RGB2YYBR(new MemRas(kColourRgb, 24, 4, {Bytes(12, 1)})), *colourLossless);
    EXPECT_EQ(codeOf(noLossless.pendingError()), 2);
    Ras2Jpeg noHuffmanProgressive(new MemRas(kColourGrey256, 8, 4, {Bytes(4, 1)}), *progressive);
    EXPECT_EQ(codeOf(noHuffmanProgressive.pendingError()), 2);
    Ras2Jpeg notPaired(new MemRas(kColourRgb, 24, 4, {Bytes(12, 1)}), *baseline);
    EXPECT_EQ(codeOf(notPaired.pendingError()), 14);
    // An upstream that says 40 lines and has 16: the bytes coded, then code 6.
    class Short : public MemRas {
    public:
        using MemRas::MemRas;
        Error getExtent(Rect& e) override { e = Rect{0, 16, 0, 40}; return 0; }
    };
    // Grey, and colour kept whole (its luminance handed out as it is read).
    auto colour = target(kJpegBaseline, true);
    for (bool isColour : {false, true}) {
        Ras2Jpeg cut(isColour ? static_cast<RasFilt*>(new RGB2YYBR(new Short(kColourRgb, 24, 16, rgbRows(16, 16))))
                              : new Short(kColourGrey256, 8, 16, greyRows(16, 16)),
                     isColour ? *colour : *baseline);
        ASSERT_EQ(cut.pendingError(), 0u);
        EXPECT_EQ(cut.keepsWholeImage(), isColour);
        Bytes all(100000);
        std::int32_t got = 0, total = 0;
        Error e = 0;
        while ((e = cut.read(all.data() + total, 4096, got)) == 0 && got > 0)
            total += got;
        EXPECT_EQ(codeOf(e), 6) << isColour << " " << errorText(e);
        total += got;
        EXPECT_GT(total, 300);
        EXPECT_FALSE(all[std::size_t(total) - 2] == 0xFF && all[std::size_t(total) - 1] == 0xD9);   // no EOI
    }

    // SplitYYCbCr on three pixels: two groups.
    const std::uint8_t groups[8] = {1, 2, 10, 20, 3, 4, 11, 21};
    std::uint8_t y[4] = {}, cb[2] = {}, cr[2] = {};
    SplitYYCbCr(3, cr, cb, y, groups);
    EXPECT_EQ(Bytes(y, y + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Bytes(cb, cb + 2), (Bytes{10, 11}));
    EXPECT_EQ(Bytes(cr, cr + 2), (Bytes{20, 21}));
    // Long enough for the sixteen-group path and a tail, with every byte
    // value (the high ones must not be taken as signs).
    for (std::size_t pixels : {32u, 75u}) {
        Bytes source(2 * (pixels + 1));
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = std::uint8_t(i * 97 + 200);
        Bytes ys(pixels + 1), cbs((pixels + 1) / 2), crs((pixels + 1) / 2);
        SplitYYCbCr(pixels, crs.data(), cbs.data(), ys.data(), source.data());
        for (std::size_t g = 0; g < (pixels + 1) / 2; ++g) {
            ASSERT_EQ(ys[2 * g], source[4 * g]) << pixels << " " << g;
            ASSERT_EQ(ys[2 * g + 1], source[4 * g + 1]) << pixels << " " << g;
            ASSERT_EQ(cbs[g], source[4 * g + 2]) << pixels << " " << g;
            ASSERT_EQ(crs[g], source[4 * g + 3]) << pixels << " " << g;
        }
    }
}

} // namespace
