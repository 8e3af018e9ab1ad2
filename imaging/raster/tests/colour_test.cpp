// The colour arithmetic and the conversion filters over it: the tables'
// fixed rows, the kernels' vectors and line ends, palette expansion, and
// the RGB, grey and YCrCb filters' shapes, spaces and refusals.

#include "imaging/raster/colfilt.h"
#include "imaging/raster/colkern.h"
#include "imaging/raster/pal2rgb.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace vexa;
using namespace vexa::kernel;
using test::MemRas;
using test::readAll;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;

Bytes ycrcbOf(Bytes rgb)
{
    Bytes out(rgb.size());
    RgbToYCrCbKernel(rgb.size() / 3, out.data(), rgb.data());
    return out;
}

Bytes rgbOf(Bytes ycrcb)
{
    Bytes out(ycrcb.size());
    YCrCbToRgbKernel(ycrcb.size() / 3, out.data(), ycrcb.data());
    return out;
}

TEST(ColourTables, FixedRowsRangesAndMonotony)
{
    using namespace colour;
    EXPECT_EQ(kYFromR[125], 149);
    EXPECT_EQ(kYFromG[125], 293);
    EXPECT_EQ(kYFromR[255], 305);
    EXPECT_EQ(kYFromG[255], 599);
    EXPECT_EQ(kYFromB[0], 1);
    EXPECT_EQ(kYFromB[255], 117);
    EXPECT_EQ(kCbFromDiff[125 + 255], 198);
    EXPECT_EQ(kCbFromDiff[-226 + 255], 0);
    EXPECT_EQ(kCrFromDiff[-179 + 255], 0);
    EXPECT_EQ(kCrFromDiff[-178 + 255], 1);
    EXPECT_EQ(kCrFromDiff[178 + 255], 255);
    struct Inverse { const char* name; const std::array<std::int16_t, 256>& table; double coefficient; std::array<int, 8> rows; };
    const Inverse inverses[] = {
        {"RFromCr", kRFromCr, 1.402, {-179, -178, -90, -1, 0, 1, 90, 178}},
        {"GFromCr2", kGFromCr2, 1.428, {-181, -181, -92, -1, 0, 1, 92, 181}},
        {"GFromCb2", kGFromCb2, 0.688, {-87, -87, -44, 0, 0, 1, 44, 87}},
        {"BFromCb", kBFromCb, 1.772, {-226, -225, -113, -1, 0, 2, 113, 225}},
    };
    const int at[8] = {0, 1, 64, 127, 128, 129, 192, 255};
    for (const Inverse& t : inverses) {
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(t.table[at[k]], t.rows[k]) << t.name << " at " << at[k];
        for (int c = 0; c < 256; ++c) {
            if (c > 0) {
                EXPECT_LE(t.table[c - 1], t.table[c]) << t.name << " at " << c;
            }
            EXPECT_LE(std::abs(t.table[c] - t.coefficient * (c - 128)), 2.0) << t.name << " at " << c;
        }
    }
}

TEST(ColourKernels, LuminanceChrominanceAndBack)
{
    struct Case { Bytes rgb, ycrcb; } cases[] = {
        {{255, 255, 255}, {255, 128, 128}}, {{0, 0, 0}, {0, 128, 128}},       {{255, 0, 0}, {76, 255, 85}},
        {{0, 255, 0}, {150, 21, 43}},       {{0, 0, 255}, {29, 107, 255}},    {{255, 255, 0}, {226, 149, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ycrcbOf(c.rgb), c.ycrcb) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    for (int v = 0; v < 256; ++v) {
        const auto g = std::uint8_t(v);
        EXPECT_EQ(ycrcbOf({g, g, g}), (Bytes{g, 128, 128})) << v;
        EXPECT_EQ(rgbOf({g, 128, 128}), (Bytes{g, g, g})) << v;
    }
    struct Back { Bytes rgb, back; } trips[] = {
        {{0, 255, 0}, {0, 255, 0}}, {{0, 0, 255}, {0, 1, 254}}, {{255, 0, 0}, {254, 0, 0}},
    };
    for (const Back& t : trips)
        EXPECT_EQ(rgbOf(ycrcbOf(t.rgb)), t.back) << int(t.rgb[0]) << "," << int(t.rgb[1]) << "," << int(t.rgb[2]);
    EXPECT_EQ(rgbOf({255, 255, 255}), (Bytes{255, 121, 255}));
    EXPECT_EQ(rgbOf({255, 128, 128}), (Bytes{255, 255, 255}));
    EXPECT_EQ(rgbOf({76, 255, 85}), (Bytes{254, 0, 0}));

    // In place, and the other chrominance order.
    Bytes line = {255, 0, 0, 0, 0, 255};
    RgbToYCbCrKernel(2, line.data(), line.data());
    EXPECT_EQ(line, (Bytes{76, 85, 255, 29, 255, 107}));
    Bytes grey(2);
    RgbToGrayKernel(2, grey.data(), Bytes{255, 0, 0, 0, 255, 0}.data());
    EXPECT_EQ(grey, (Bytes{76, 150}));
}

TEST(ColourKernels, PairedFormsAndLineEnds)
{
    // Two red pixels: Y, Y, then the pair's chrominance.
    Bytes out(4);
    RgbToYYCrCbKernel(2, out.data(), Bytes{255, 0, 0, 255, 0, 0}.data());
    EXPECT_EQ(out, (Bytes{76, 76, 255, 85}));
    RgbToYYCbCrKernel(2, out.data(), Bytes{255, 0, 0, 255, 0, 0}.data());
    EXPECT_EQ(out, (Bytes{76, 76, 85, 255}));
    // Three pixels: a full pair, then the last pixel's group with (previous + 3c) / 4.
    const Bytes three = {255, 0, 0, 0, 0, 255, 0, 255, 0};
    Bytes paired(8, 0xEE);
    RgbToYYCrCbKernel(3, paired.data(), three.data());
    // Pair: Cr (255 + 2 × 255 + 107) / 4, Cb (85 + 2 × 85 + 255) / 4;
    // last: Cr (107 + 3 × 21) / 4, Cb (255 + 3 × 43) / 4.
    EXPECT_EQ(paired, (Bytes{76, 29, 218, 127, 150, 150, 42, 96}));

    // Subsampling an existing line, the second Y of a half group left alone.
    Bytes sub(8, 0xEE);
    const Bytes ycrcb = {10, 100, 200, 20, 104, 204, 30, 40, 60};
    SubsampleChromaKernel(0, 3, sub.data(), ycrcb.data());
    EXPECT_EQ(sub, (Bytes{10, 20, 101, 201, 30, 0xEE, (104 + 3 * 40) / 4, (204 + 3 * 60) / 4}));
    SubsampleChromaKernel(1, 1, sub.data(), ycrcb.data());
    EXPECT_EQ(Bytes(sub.begin(), sub.begin() + 4), (Bytes{10, 20, 200, 100}));

    // One, two and three pixels through the byte exchanges, in place.
    for (std::size_t n : {1u, 2u, 3u}) {
        Bytes px, swapped, chroma;
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = std::uint8_t(3 * i);
            px.insert(px.end(), {b, std::uint8_t(b + 1), std::uint8_t(b + 2)});
            swapped.insert(swapped.end(), {std::uint8_t(b + 2), std::uint8_t(b + 1), b});
            chroma.insert(chroma.end(), {b, std::uint8_t(b + 2), std::uint8_t(b + 1)});
        }
        Bytes a = px, c = px;
        SwapRBKernel(n, a.data(), a.data());
        SwapChromaKernel(n, c.data(), c.data());
        EXPECT_EQ(a, swapped) << n;
        EXPECT_EQ(c, chroma) << n;
    }
    std::uint32_t words[4] = {0, 0, 0, 7};
    FillWordsKernel(0xA5A5A5A5u, 3, words);
    EXPECT_EQ(words[2], 0xA5A5A5A5u);
    EXPECT_EQ(words[3], 7u);
}

// All 2^24 three-byte pixels, the first byte the slowest to change.
Bytes everyColour()
{
    Bytes all(3 << 24);
    std::uint8_t* p = all.data();
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned c = 0; c < 256; ++c, p += 3) {
                p[0] = std::uint8_t(a);
                p[1] = std::uint8_t(b);
                p[2] = std::uint8_t(c);
            }
    return all;
}

// The paired kernels take a register of pixels at a time by the tables' linear
// forms: they must give what the tables give, the one-pixel kernel
// subsampled, for every colour and at every line end.
TEST(ColourKernels, PairedFormsEqualTheTablesForEveryColour)
{
    const std::size_t width = 4096, lines = (std::size_t{1} << 24) / width;
    const Bytes rgb = everyColour();
    Bytes full(3 * width), expected(2 * width), paired(2 * width);
    auto compare = [&](std::size_t count, const std::uint8_t* line) {
        RgbToYCbCrKernel(count, full.data(), line);
        for (std::uint16_t exchange : {0, 1}) {
            std::fill(expected.begin(), expected.end(), 0xEE);
            paired = expected;
            SubsampleChromaKernel(exchange, count, expected.data(), full.data());
            if (count & 1)
                expected[2 * count - 1] = full[3 * (count - 1)];   // the half group's second Y repeats its first
            (exchange ? RgbToYYCrCbKernel : RgbToYYCbCrKernel)(count, paired.data(), line);
            if (paired != expected)
                return ::testing::AssertionFailure() << count << " pixels from " << int(line[0]) << "," << int(line[1])
                                                     << "," << int(line[2]) << (exchange ? ", Cr first" : "");
        }
        return ::testing::AssertionSuccess();
    };
    for (std::size_t j = 0; j < lines; ++j)
        ASSERT_TRUE(compare(width, rgb.data() + 3 * width * j));
    // Lines ending inside, at and after a group of thirty-two, from changing places.
    for (std::size_t count = 1; count <= 67; ++count)
        ASSERT_TRUE(compare(count, rgb.data() + 3 * ((count * 2654435761u) % (width * (lines - 1)))));
}

// Back to RGB sixteen pixels at a time: every Y, Cr, Cb gives what the
// kernel gives it in lines shorter than sixteen (the tables alone), in
// lines that end inside a group of sixteen, and in place.
TEST(ColourKernels, InverseEqualsTheTablesForEveryColour)
{
    const std::size_t all = std::size_t{1} << 24, line = 4099;
    const Bytes ycrcb = everyColour();
    Bytes lines(3 * all), inPlace = ycrcb, alone(3 * all);
    for (std::size_t at = 0; at < all; at += line) {
        const std::size_t count = std::min(line, all - at);
        YCrCbToRgbKernel(count, lines.data() + 3 * at, ycrcb.data() + 3 * at);
        YCrCbToRgbKernel(count, inPlace.data() + 3 * at, inPlace.data() + 3 * at);
    }
    for (std::size_t at = 0; at < all; at += 15)   // fewer than sixteen: the tables alone
        YCrCbToRgbKernel(std::min<std::size_t>(15, all - at), alone.data() + 3 * at, ycrcb.data() + 3 * at);
    if (alone != lines) {
        const std::size_t v = std::size_t(std::mismatch(alone.begin(), alone.end(), lines.begin()).first - alone.begin()) / 3;
        ADD_FAILURE() << "Y " << (v >> 16) << " Cr " << ((v >> 8) & 255) << " Cb " << (v & 255);
    }
    EXPECT_TRUE(inPlace == lines);
}

TEST(PalExpand, GreyYCrCbAndRgbTables)
{
    // Sixteen greys at 4 bits: index i is grey 17 × i.
    Pal2Y grey(new MemRas(kColourGrey16, 4, 5, {{0x01, 0x23, 0xF0}}));
    ASSERT_EQ(grey.pendingError(), 0u);
    std::uint16_t depth = 0;
    grey.getBitsPerPixel(depth);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(grey.getColInfo()->colourSpace(), kColourGrey256);
    EXPECT_EQ(readAll(grey, 5), (Lines{{0, 17, 34, 51, 255}}));

    Pal2RGB bilevel(new MemRas(kColourBilevel, 1, 3, {{0b10100000}}));
    EXPECT_EQ(readAll(bilevel, 9), (Lines{{255, 255, 255, 0, 0, 0, 255, 255, 255}}));

    // The 6 × 6 × 6 cube: index 0 black, its white the luminance 255.
    const ColInfo cube(kColourCube666);
    const std::uint8_t* entries = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(cube.getRGBPalette(entries, count), 0u);
    std::uint8_t white = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (entries[3 * i] == 255 && entries[3 * i + 1] == 255 && entries[3 * i + 2] == 255)
            white = std::uint8_t(i);
    Pal2YRB ycrcb(new MemRas(kColourCube666, 8, 2, {{0, white}}));
    ASSERT_EQ(ycrcb.pendingError(), 0u);
    EXPECT_EQ(ycrcb.getColInfo()->colourSpace(), kColourYCrCb);
    EXPECT_EQ(readAll(ycrcb, 6), (Lines{{0, 128, 128, 255, 128, 128}}));

    // Bilevel has no use as grey or YCrCb: a diagnostic, and the filter is made.
    Pal2Y refused(new MemRas(kColourBilevel, 1, 3, {{0xFF}}));
    EXPECT_EQ(refused.pendingError(), 0u);
}

// Bilevel lines go a byte of pixels at a time: every width up to and past a
// whole byte lands pixel for pixel, and nothing past the width is written.
TEST(PalExpand, BilevelLinesOfEveryWidthPixelForPixel)
{
    for (std::uint32_t width : {1u, 7u, 8u, 9u, 15u, 16u, 23u, 61u}) {
        SCOPED_TRACE(width);
        Lines bits(3);
        for (std::size_t j = 0; j < bits.size(); ++j)
            for (std::uint32_t b = 0; b < (width + 7) / 8; ++b)
                bits[j].push_back(std::uint8_t(0x5A ^ (b * 37 + j * 101)));
        const auto bit = [&](std::size_t j, std::uint32_t i) { return (bits[j][i >> 3] >> (7 - (i & 7))) & 1; };
        Lines rgb, bgr, grey;
        for (std::size_t j = 0; j < bits.size(); ++j) {
            rgb.emplace_back();
            grey.emplace_back();
            for (std::uint32_t i = 0; i < width; ++i) {
                const std::uint8_t v = bit(j, i) ? 255 : 0;   // the bilevel palette: black, then white
                rgb.back().insert(rgb.back().end(), {v, v, v});
                grey.back().push_back(v);
            }
            bgr.push_back(rgb.back());
        }
        const std::uint32_t stride = (3 * width + 3) / 4 * 4;
        for (Bytes& line : rgb)
            line.resize(stride, 0);   // the padding untouched
        Pal2RGB expanded(new MemRas(kColourBilevel, 1, width, bits));
        EXPECT_EQ(readAll(expanded, stride, 2), rgb);
        Pal2BGR swapped(new MemRas(kColourBilevel, 1, width, bits));
        EXPECT_EQ(swapped.getColInfo()->colourSpace(), kColourBgr);
        EXPECT_EQ(readAll(swapped, 3 * width), bgr);
        Pal2Y greys(new MemRas(kColourBilevel, 1, width, bits));
        EXPECT_EQ(readAll(greys, width), grey);
    }
    // Red and blue trade places straight from the palette: the same bytes as
    // expanding and then swapping.
    const Lines indexes{{0, 7, 100, 215}, {35, 36, 1, 2}};
    Pal2BGR direct(new MemRas(kColourCube666, 8, 4, indexes));
    SwapRB twice(new Pal2RGB(new MemRas(kColourCube666, 8, 4, indexes)));
    EXPECT_EQ(readAll(direct, 12), readAll(twice, 12));
}

TEST(ColourFilters, SpacesShapesAndRefusals)
{
    SwapRB swap(new SwapRB(new MemRas(kColourRgb, 24, 1, {{1, 2, 3}})));
    EXPECT_EQ(swap.getColInfo()->colourSpace(), kColourRgb);
    SwapRB once(new MemRas(kColourRgb, 24, 1, {{1, 2, 3}}));
    EXPECT_EQ(once.getColInfo()->colourSpace(), kColourBgr);
    EXPECT_EQ(readAll(once, 3), (Lines{{3, 2, 1}}));
    EXPECT_EQ(readAll(swap, 3), (Lines{{1, 2, 3}}));

    YMN2YNM chroma(new MemRas(kColourYCrCb, 24, 1, {{10, 20, 30}}));
    EXPECT_EQ(chroma.getColInfo()->colourSpace(), kColourYCbCr);
    EXPECT_EQ(readAll(chroma, 3), (Lines{{10, 30, 20}}));

    RGB2YRB toYcrcb(new MemRas(kColourRgb, 24, 2, {{255, 0, 0, 0, 255, 0}}));
    YRB2RGB back(new RGB2YRB(new MemRas(kColourRgb, 24, 2, {{255, 0, 0, 0, 255, 0}})));
    EXPECT_EQ(readAll(toYcrcb, 6), (Lines{{76, 255, 85, 150, 21, 43}}));
    EXPECT_EQ(back.getColInfo()->colourSpace(), kColourRgb);
    EXPECT_EQ(readAll(back, 6), (Lines{{254, 0, 0, 0, 255, 0}}));
    RGB2YBR toYcbcr(new MemRas(kColourRgb, 24, 1, {{255, 0, 0}}));
    EXPECT_EQ(toYcbcr.getColInfo()->colourSpace(), kColourYCbCr);
    EXPECT_EQ(readAll(toYcbcr, 3), (Lines{{76, 85, 255}}));

    struct Shape { const char* name; RasFilt* filter; std::uint32_t bytes; std::uint16_t depth; std::uint32_t space; };
    const Lines rgb3 = {{255, 0, 0, 255, 0, 0, 0, 0, 0}};
    const Lines rgb5(1, Bytes(15, 9));
    const Lines ycrcb3 = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    const Shape shapes[] = {
        {"RGB2YYBR", new RGB2YYBR(new MemRas(kColourRgb, 24, 3, rgb3)), 8, 16, kColourYCbCr},
        {"RGB2YYRB", new RGB2YYRB(new MemRas(kColourRgb, 24, 3, rgb3)), 8, 16, kColourYCrCb},
        {"RGB2Gray", new RGB2Gray(new MemRas(kColourRgb, 24, 5, rgb5)), 8, 8, kColourGrey256},
        {"YXX2YYXX", new YXX2YYXX(new MemRas(kColourYCrCb, 24, 3, ycrcb3), 0), 8, 16, kColourYCrCb},
        {"YXX2YYXX exchanging", new YXX2YYXX(new MemRas(kColourYCrCb, 24, 3, ycrcb3), 1), 8, 16, kColourYCbCr},
    };
    for (const Shape& s : shapes) {
        ASSERT_EQ(s.filter->pendingError(), 0u) << s.name;
        std::uint32_t bytes = 0;
        std::uint16_t depth = 0;
        s.filter->getBytesPerLine(bytes);
        s.filter->getBitsPerPixel(depth);
        EXPECT_EQ(bytes, s.bytes) << s.name;
        EXPECT_EQ(depth, s.depth) << s.name;
        EXPECT_EQ(s.filter->getColInfo()->colourSpace(), s.space) << s.name;
        EXPECT_EQ(readAll(*s.filter, bytes).size(), 1u) << s.name;
        delete s.filter;
    }
    RGB2YYRB paired(new MemRas(kColourRgb, 24, 3, rgb3));
    EXPECT_EQ(readAll(paired, 8)[0], (Bytes{76, 76, 255, 85, 0, 0, (255 + 3 * 128) / 4, (85 + 3 * 128) / 4}));

    // A buffered filter asked for more lines than there are gives what there are.
    RGB2Gray tall(new MemRas(kColourRgb, 24, 2, Lines(300, Bytes(6, 200))));
    Bytes block(std::size_t(1000) * 4);
    std::uint32_t got = 0;
    EXPECT_EQ(tall.readLines(block.data(), 1000, got), 0u);
    EXPECT_EQ(got, 300u);
    EXPECT_EQ(block[299 * 4], 200);

    // Lines that are not of the depth a kernel reads are refused.
    YYXX2YXX notPaired(new MemRas(kColourYCrCb, 24, 2, {{1, 2, 3, 4, 5, 6}}), 0);
    EXPECT_EQ(codeOf(notPaired.pendingError()), 14);
    RGB2Gray notRgb(new MemRas(kColourGrey256, 8, 3, {{1, 2, 3}}));
    EXPECT_EQ(codeOf(notRgb.pendingError()), 14);
    RGB2YBR notThree(new MemRas(kColourGrey256, 8, 3, {{1, 2, 3}}));
    EXPECT_EQ(codeOf(notThree.pendingError()), 14);
}

} // namespace
