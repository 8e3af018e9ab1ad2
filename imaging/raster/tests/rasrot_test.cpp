// Raster lines turned by quarter turns: small known images at every
// angle, 1-bit widths that end inside a byte, reading in pieces, bad angles,
// seeks, and an upstream that ends early.

#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

namespace {

using namespace vexa;
using test::MemRas;
using test::readAll;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;

TEST(RasRot, TheTwoByThreeImageAtEveryAngle)
{
    const Lines image = {{'a', 'b'}, {'c', 'd'}, {'e', 'f'}};
    struct Case { std::uint16_t angle; Lines lines; std::int32_t width, height; };
    for (const Case& c : {Case{90, {{'b', 'd', 'f'}, {'a', 'c', 'e'}}, 3, 2}, Case{270, {{'e', 'c', 'a'}, {'f', 'd', 'b'}}, 3, 2},
                          Case{180, {{'f', 'e'}, {'d', 'c'}, {'b', 'a'}}, 2, 3}, Case{0, image, 2, 3}}) {
        RasRot turned(new MemRas(kColourGrey256, 8, 2, image), c.angle);
        ASSERT_EQ(turned.pendingError(), 0u) << c.angle;
        Rect extent;
        turned.getExtent(extent);
        EXPECT_EQ(extent.width, c.width) << c.angle;
        EXPECT_EQ(extent.height, c.height) << c.angle;
        EXPECT_EQ(readAll(turned, std::uint32_t(c.width)), c.lines) << c.angle;
    }
    // 4 bits: nibble by nibble.
    RasRot nibbles(new MemRas(kColourGrey16, 4, 2, {{0x12}}), 90);
    EXPECT_EQ(readAll(nibbles, 1), (Lines{{0x20}, {0x10}}));
    // 24 bits keep the byte order inside a pixel.
    RasRot rgb(new MemRas(kColourRgb, 24, 2, {{1, 2, 3, 4, 5, 6}}), 180);
    EXPECT_EQ(readAll(rgb, 6), (Lines{{4, 5, 6, 1, 2, 3}}));
}

TEST(RasRot, BilevelLinesThatEndInsideAByte)
{
    // 13 pixels wide, 3 lines: at 180 result pixel 0 is source pixel 12 of the last line.
    Lines thirteen = {{0x00, 0x08}, {0x00, 0x00}, {0x80, 0x08}};
    RasRot half(new MemRas(kColourBilevel, 1, 13, thirteen), 180);
    const Lines turned = readAll(half, 2);
    ASSERT_EQ(turned.size(), 3u);
    EXPECT_EQ(turned[0][0] & 0x80, 0x80);   // source line 2, pixel 12
    EXPECT_EQ(turned[0][1] & 0x08, 0x08);   // source line 2, pixel 0 at 12
    EXPECT_EQ(turned[2][0] & 0x80, 0x80);   // source line 0, pixel 12
    RasRot five(new MemRas(kColourBilevel, 1, 5, {{0b10000000}}), 180);
    EXPECT_EQ(readAll(five, 1)[0][0] & 0xF8, 0b00001000);
    // Height 13 at 270: 13 pixels a result line, pixel 0 from source line 12.
    Lines tall(13, Bytes{0x00});
    tall[12][0] = 0x80;
    RasRot quarter(new MemRas(kColourBilevel, 1, 1, tall), 270);
    const Lines column = readAll(quarter, 2);
    ASSERT_EQ(column.size(), 1u);
    EXPECT_EQ(column[0][0], 0x80);
    EXPECT_EQ(column[0][1] & 0xF8, 0x00);
}

TEST(RasRot, PiecesAnglesSeeksAndShortUpstreams)
{
    Lines image;
    for (int y = 0; y < 7; ++y) {
        Bytes row;
        for (int x = 0; x < 5; ++x)
            row.push_back(std::uint8_t(y * 16 + x));
        image.push_back(row);
    }
    RasRot whole(new MemRas(kColourGrey256, 8, 5, image), 90);
    RasRot pieces(new MemRas(kColourGrey256, 8, 5, image), 90);
    EXPECT_EQ(readAll(whole, 7, 5), readAll(pieces, 7, 1));

    bool destroyed = false;
    auto* source = new MemRas(kColourGrey256, 8, 5, image);
    source->destroyed = &destroyed;
    {
        RasRot bad(source, 45);
        EXPECT_EQ(codeOf(bad.pendingError()), 2);
        std::uint32_t bytes = 0;
        EXPECT_EQ(codeOf(bad.getBytesPerLine(bytes)), 2);
    }
    EXPECT_TRUE(destroyed);

    RasRot seeking(new MemRas(kColourGrey256, 8, 5, image), 270);
    std::uint32_t at = 0;
    ASSERT_EQ(seeking.seekLine(0, kLineFromEnd, at), 0u);
    EXPECT_EQ(at, 5u);
    std::vector<std::uint8_t> out(64);
    std::uint32_t got = 9;
    EXPECT_EQ(seeking.readLines(out.data(), 2, got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(codeOf(seeking.seekLine(6, kLineFromStart, at)), 2);

    // An upstream that says 4 lines and gives 2: the missing ones read as 0xFF.
    class Short : public MemRas {
    public:
        using MemRas::MemRas;
        Error getExtent(Rect& e) override { e = Rect{0, 2, 0, 4}; return 0; }
    };
    RasRot shortened(new Short(kColourGrey256, 8, 2, {{1, 2}, {3, 4}}), 180);
    EXPECT_EQ(readAll(shortened, 2), (Lines{{0xFF, 0xFF}, {0xFF, 0xFF}, {4, 3}, {2, 1}}));
}

} // namespace

namespace {

Lines randomImage(std::uint16_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t seed)
{
    std::uint32_t stride = 0;
    ImgUtl::bytesPerLine(depth, width, stride, 4);
    Lines image(height, Bytes(stride, 0));
    for (Bytes& row : image)
        for (std::size_t x = 0; x < (std::size_t(width) * depth + 7) / 8; ++x)
            row[x] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return image;
}

std::uint32_t turnColour(std::uint16_t depth)
{
    return depth == 24 ? kColourRgb : depth == 1 ? kColourBilevel : kColourGrey256;
}

std::uint32_t pixelOf(const Bytes& line, std::uint16_t depth, std::size_t x)
{
    switch (depth) {
    case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return x & 1 ? line[x >> 1] & 0x0Fu : line[x >> 1] >> 4;
    case 8: return line[x];
    default: return std::uint32_t{line[3 * x]} << 16 | std::uint32_t{line[3 * x + 1]} << 8 | line[3 * x + 2];
    }
}

void putPixelOf(Bytes& line, std::uint16_t depth, std::size_t x, std::uint32_t v)
{
    const std::size_t bits = depth * x;
    for (std::uint16_t b = 0; b < depth; ++b) {
        const std::size_t at = bits + b;
        const auto mask = std::uint8_t(0x80u >> (at & 7));
        line[at >> 3] = (v >> (depth - 1 - b)) & 1u ? std::uint8_t(line[at >> 3] | mask) : std::uint8_t(line[at >> 3] & ~mask);
    }
}

} // namespace

TEST(RasRot, LargeImagesAcrossStripsFollowThePixelRule)
{
    // Wide enough that a strip holds a number of lines that is no multiple
    // of 8 (1 bit: 511, 8 bits: 21, 24 bits: 7), read a few lines at a time;
    // and sizes that leave part tiles of the whole-byte turns both ways.
    struct Case { std::uint16_t depth; std::uint32_t width, height; };
    for (const Case& c : {Case{1, 1000, 600}, Case{1, 13, 29}, Case{4, 301, 20}, Case{4, 300, 21}, Case{8, 3001, 50},
                          Case{24, 2999, 30}, Case{8, 131, 70}, Case{24, 77, 45}, Case{24, 1, 3}}) {
        const Lines image = randomImage(c.depth, c.width, c.height, c.width * 31 + c.depth);
        for (std::uint16_t angle : {90, 180, 270}) {
            const bool quarter = angle != 180;
            const std::uint32_t w = quarter ? c.height : c.width, h = quarter ? c.width : c.height;
            std::uint32_t resultStride = 0;
            ImgUtl::bytesPerLine(c.depth, w, resultStride, 4);
            Lines expected(h, Bytes(resultStride, c.depth == 1 && angle == 270 ? 0xFF : 0x00));
            for (std::uint32_t j = 0; j < h; ++j)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint32_t sx = angle == 90 ? c.width - 1 - j : angle == 180 ? c.width - 1 - x : j;
                    const std::uint32_t sy = angle == 90 ? x : c.height - 1 - (angle == 180 ? j : x);
                    putPixelOf(expected[j], c.depth, x, pixelOf(image[sy], c.depth, sx));
                }
            RasRot turned(new MemRas(turnColour(c.depth), c.depth, c.width, image), angle);
            ASSERT_EQ(turned.pendingError(), 0u);
            EXPECT_EQ(readAll(turned, resultStride, 37), expected) << c.depth << " bits, " << c.width << " wide, at " << angle;
        }
    }
}

TEST(RasRot, AQuarterTurnReadInPartsReadsItsSourceOnce)
{
    // A page's pipe reads a turned image a few lines at a time; each of those
    // reads needs every source line. Read in parts, the source is read once
    // and the lines are the ones a read of all of them at once gives; a
    // filter told not to hold reads its source again for every part.
    struct Case { std::uint16_t depth; std::uint32_t width, height; };
    for (const Case& c : {Case{1, 1000, 600}, Case{8, 3001, 50}, Case{24, 2999, 30}}) {
        const Lines image = randomImage(c.depth, c.width, c.height, c.width);
        const std::uint32_t colour = turnColour(c.depth);
        for (std::uint16_t angle : {90, 270}) {
            std::uint32_t resultStride = 0;
            ImgUtl::bytesPerLine(c.depth, c.height, resultStride, 4);
            RasRot whole(new MemRas(colour, c.depth, c.width, image), angle);
            const Lines expected = readAll(whole, resultStride, c.width);
            auto* source = new MemRas(colour, c.depth, c.width, image);
            RasRot parts(source, angle);
            EXPECT_EQ(readAll(parts, resultStride, 7), expected) << c.depth << " bits at " << angle;
            EXPECT_LE(source->reads, 2) << c.depth << " bits at " << angle;
            auto* again = new MemRas(colour, c.depth, c.width, image);
            RasRot strips(again, angle, 0);
            EXPECT_EQ(readAll(strips, resultStride, 7), expected) << c.depth << " bits at " << angle;
            EXPECT_GE(again->reads, int(c.width / 7)) << c.depth << " bits at " << angle;
        }
    }
}

TEST(RasRot, ReadsIntoBlocksGiveTheLinesOfOneReadInOnePass)
{
    // An edit keeps the new picture in strips of its own and fills them all
    // at once: the blocks, of uneven sizes, hold to the byte (pads too) what
    // one read of every line gives, and a quarter turn that holds nothing
    // reads its source once for all of them.
    struct Case { std::uint16_t depth; std::uint32_t width, height; };
    for (const Case& c : {Case{1, 1000, 600}, Case{1, 13, 29}, Case{4, 301, 20}, Case{8, 3001, 50}, Case{24, 2999, 30},
                          Case{24, 1, 3}}) {
        const Lines image = randomImage(c.depth, c.width, c.height, c.width * 7 + c.depth);
        for (std::uint16_t angle : {90, 180, 270}) {
            SCOPED_TRACE(::testing::Message() << c.depth << " bits, " << c.width << " x " << c.height << " at " << angle);
            const std::uint32_t lines = angle == 180 ? c.height : c.width;
            RasRot whole(new MemRas(turnColour(c.depth), c.depth, c.width, image), angle);
            std::uint32_t stride = 0;
            whole.getBytesPerLine(stride);
            const Lines expected = readAll(whole, stride, lines);

            auto* source = new MemRas(turnColour(c.depth), c.depth, c.width, image);
            RasRot turned(source, angle, 0);
            std::vector<std::uint32_t> sizes;
            for (std::uint32_t left = lines, k = 0; left > 0; ++k) {
                const std::uint32_t n = std::min(left, std::uint32_t{k % 3 == 0 ? 7u : k % 3 == 1 ? 1u : 13u});
                sizes.push_back(n);
                left -= n;
            }
            std::vector<Bytes> memory;
            std::vector<RasRot::Block> blocks;
            for (std::uint32_t n : sizes)
                memory.emplace_back(std::size_t{n} * stride, 0xA5);
            for (std::size_t b = 0; b < sizes.size(); ++b)
                blocks.push_back(RasRot::Block{memory[b].data(), sizes[b]});
            std::uint32_t delivered = 0;
            ASSERT_EQ(turned.readBlocks(blocks.data(), blocks.size(), delivered), 0u);
            EXPECT_EQ(delivered, lines);
            Lines got;
            for (const Bytes& m : memory)
                for (std::size_t at = 0; at < m.size(); at += stride)
                    got.emplace_back(m.begin() + std::ptrdiff_t(at), m.begin() + std::ptrdiff_t(at + stride));
            EXPECT_EQ(got, expected);
            if (angle != 180) {
                EXPECT_EQ(source->linesRead, c.height);
            }
            // At the end nothing more; the last line alone; more lines than
            // are left refused.
            EXPECT_EQ(turned.readBlocks(blocks.data(), blocks.size(), delivered), 0u);
            EXPECT_EQ(delivered, 0u);
            std::uint32_t at = 0;
            ASSERT_EQ(turned.seekLine(1, kLineFromEnd, at), 0u);
            Bytes last(stride);
            const RasRot::Block one{last.data(), 1};
            ASSERT_EQ(turned.readBlocks(&one, 1, delivered), 0u);
            EXPECT_EQ(delivered, 1u);
            EXPECT_EQ(last, expected.back());
            if (angle != 180 && blocks.size() > 1) {
                ASSERT_EQ(turned.seekLine(1, kLineFromEnd, at), 0u);
                EXPECT_EQ(codeOf(turned.readBlocks(blocks.data(), 2, delivered)), kErrBadArgument);
                EXPECT_EQ(delivered, 0u);
            }
        }
    }
}

TEST(RasRot, AResultPastTheMostHeldIsTurnedABandAtATime)
{
    // A result larger than the filter may hold is held a band of lines at a
    // time: read in parts, forwards and after a seek back, it gives the lines
    // of one read, and the source is read once a band, not once a read.
    struct Case { std::uint16_t depth; std::uint32_t width, height; };
    for (const Case& c : {Case{1, 1000, 600}, Case{8, 3001, 50}, Case{24, 2999, 30}}) {
        const Lines image = randomImage(c.depth, c.width, c.height, c.width);
        for (std::uint16_t angle : {90, 270}) {
            SCOPED_TRACE(::testing::Message() << c.depth << " bits at " << angle);
            RasRot whole(new MemRas(turnColour(c.depth), c.depth, c.width, image), angle);
            std::uint32_t stride = 0;
            whole.getBytesPerLine(stride);
            const Lines expected = readAll(whole, stride, c.width);

            constexpr std::uint32_t kBand = 100, kPerRead = 7;
            auto* source = new MemRas(turnColour(c.depth), c.depth, c.width, image);
            RasRot banded(source, angle, std::uint64_t{kBand} * stride + stride - 1);
            EXPECT_EQ(readAll(banded, stride, kPerRead), expected);
            EXPECT_LE(source->reads, int(c.width / (kBand - kPerRead) + 2));
            std::uint32_t at = 0;
            ASSERT_EQ(banded.seekLine(3, kLineFromStart, at), 0u);
            const Lines again = readAll(banded, stride, kPerRead);
            EXPECT_EQ(again, Lines(expected.begin() + 3, expected.end()));
        }
    }
}
