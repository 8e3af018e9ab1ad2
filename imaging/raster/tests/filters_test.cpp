// The line filters of the decoding chains: bytes to lines, negation, flip,
// mirror, the seekable cache, padding and plane interleaving.

#include "imaging/api/bytesrc.h"
#include "imaging/codecs/cd.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace {

using namespace vexa;
using test::MemRas;
using test::readAll;
using Lines = std::vector<std::vector<std::uint8_t>>;

std::unique_ptr<EncDesc> description(std::uint32_t colour, std::uint8_t count, std::uint8_t depth, std::uint8_t alignment,
                                     std::uint32_t subsampled = 0, std::uint32_t negative = 0)
{
    std::uint8_t depths[4] = {};
    for (std::uint8_t i = 0; i < count; ++i)
        depths[i] = depth;
    return std::make_unique<EncDesc>(makeCD(Compression::None), new ColInfo(colour), 1, 0, 1, subsampled, negative,
                                     alignment, count, depths);
}

ByteSrc* bytes(std::vector<std::uint8_t> data)
{
    auto* block = static_cast<std::uint8_t*>(vexamem_StringMemory(std::uint32_t(data.size() + 1), __LINE__, "test"));
    std::memcpy(block, data.data(), data.size());
    // The source frees the block with itself.
    return new BuffSrc(block, std::int32_t(data.size()), true);
}

Lines rows(std::uint32_t count, std::uint32_t width, std::uint8_t base = 0)
{
    Lines out(count, std::vector<std::uint8_t>(width));
    for (std::uint32_t r = 0; r < count; ++r)
        for (std::uint32_t i = 0; i < width; ++i)
            out[r][i] = std::uint8_t(base + r * 16 + i);
    return out;
}

TEST(By2Ras, LineLengthsByDepthAndLayout)
{
    struct Case { std::uint32_t colour; std::uint8_t count; std::uint8_t depth; std::uint8_t align; std::uint32_t sub;
                  std::uint32_t width; std::uint16_t reportedDepth; std::uint32_t bytes; std::uint16_t code; };
    for (const Case& c : {Case{kColourBilevel, 1, 1, 4, 0, 100, 1, 16, 0}, Case{kColourBilevel, 1, 1, 1, 0, 100, 1, 13, 0},
                          Case{kColourYCbCr, 1, 24, 4, 1, 5, 16, 12, 0}, Case{kColourRgb, 3, 8, 2, 0, 5, 24, 6, 0},
                          Case{kColourGrey16, 1, 4, 1, 0, 5, 4, 3, 0}, Case{kColourRgb, 1, 24, 4, 0, 5, 24, 16, 0},
                          Case{kColourCube666, 1, 8, 4, 0, 5, 8, 8, 0}}) {
        const auto e = description(c.colour, c.count, c.depth, c.align, c.sub);
        ASSERT_EQ(e->pendingError(), 0u);
        const std::uint32_t size[2] = {c.width, 4};
        By2Ras f(bytes({}), size, *e);
        std::uint16_t depth = 0;
        std::uint32_t perLine = 0;
        EXPECT_EQ(codeOf(f.getBytesPerLine(perLine)), c.code);
        f.getBitsPerPixel(depth);
        EXPECT_EQ(depth, c.reportedDepth) << c.colour << "/" << c.width;
        EXPECT_EQ(perLine, c.bytes) << c.colour << "/" << c.width;
    }
}

TEST(By2Ras, WholeLinesOnlyAndSeeksInLines)
{
    const auto e = description(kColourGrey256, 1, 8, 1, 0, 7);
    const std::uint32_t size[2] = {4, 3};
    By2Ras f(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), size, *e);   // 2.5 lines
    EXPECT_EQ(f.isNegative(), 7u);
    std::uint8_t out[12];
    std::uint32_t got = 0;
    ASSERT_EQ(f.readLines(out, 3, got), 0u);
    EXPECT_EQ(got, 2u);
    std::uint32_t at = 0;
    ASSERT_EQ(f.seekLine(1, kLineFromStart, at), 0u);
    EXPECT_EQ(at, 1u);
    ASSERT_EQ(f.readLines(out, 1, got), 0u);
    EXPECT_EQ(out[0], 5);
}

TEST(Filters, NegationMirrorAndFlip)
{
    RasNeg neg(new MemRas(kColourGrey256, 8, 3, {{0, 1, 255}}));
    EXPECT_EQ(readAll(neg, 4), (Lines{{255, 254, 0, 255}}));   // padding inverted too

    LRevFilt eight(new MemRas(kColourGrey256, 8, 3, {{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(readAll(eight, 3), (Lines{{3, 2, 1}, {6, 5, 4}}));
    LRevFilt rgb(new MemRas(kColourRgb, 24, 2, {{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(readAll(rgb, 6), (Lines{{4, 5, 6, 1, 2, 3}}));
    // 13 pixels: 1011 0000 0000 1 → 1000 0000 0000 1101 (the rest of the line is not a pixel)
    LRevFilt bits(new MemRas(kColourBilevel, 1, 13, {{0xB0, 0x08}}));
    const Lines mirrored = readAll(bits, 2);
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(mirrored[0][0], 0x80);
    EXPECT_EQ(mirrored[0][1] & 0xF8, 0x68);

    auto* source = new MemRas(kColourGrey256, 8, 4, rows(7, 4));
    WrFlip flip(source);
    const Lines flipped = readAll(flip, 4, 3);
    ASSERT_EQ(flipped.size(), 7u);
    for (std::uint32_t r = 0; r < 7; ++r)
        EXPECT_EQ(flipped[r], rows(7, 4)[6 - r]) << r;
    std::uint32_t at = 0;
    EXPECT_EQ(codeOf(flip.seekLine(-1, kLineFromStart, at)), 2);
    ASSERT_EQ(flip.seekLine(-2, kLineFromEnd, at), 0u);
    EXPECT_EQ(at, 5u);
    EXPECT_EQ(readAll(flip, 4), (Lines{rows(7, 4)[1], rows(7, 4)[0]}));
}

TEST(RasRep, EveryLineIsReadOnceFromUpstream)
{
    auto* source = new MemRas(kColourGrey256, 8, 4, rows(100, 4));
    RasRep cache(source);
    std::vector<std::uint8_t> block(100 * 4);
    std::uint32_t got = 0;
    ASSERT_EQ(cache.readLines(block.data(), 100, got), 0u);
    EXPECT_EQ(got, 100u);
    const int reads = source->reads;
    std::uint32_t at = 0;
    ASSERT_EQ(cache.seekLine(10, kLineFromStart, at), 0u);
    ASSERT_EQ(cache.readLines(block.data(), 5, got), 0u);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(source->reads, reads);   // from the store
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 4), rows(100, 4)[10]);

    // A fresh cache seeked forward reads the skipped lines too, and a read
    // across the cached end continues from upstream in one call.
    auto* second = new MemRas(kColourGrey256, 8, 4, rows(100, 4));
    RasRep fresh(second);
    ASSERT_EQ(fresh.seekLine(50, kLineFromStart, at), 0u);
    ASSERT_EQ(fresh.readLines(block.data(), 10, got), 0u);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 4), rows(100, 4)[50]);
    ASSERT_EQ(fresh.seekLine(55, kLineFromStart, at), 0u);
    ASSERT_EQ(fresh.readLines(block.data(), 10, got), 0u);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 36, block.begin() + 40), rows(100, 4)[64]);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(fresh.seekLine(0, kLineFromStart, at), 0u);
        EXPECT_EQ(readAll(fresh, 4, 7), rows(100, 4));
    }
}

TEST(RasPad, WidensAndNarrowsToTheAlignment)
{
    // 5 pixels of 8 bits: stored 8 a line (alignment 4) → 5 (alignment 1), and back to 8.
    RasPad narrow(new MemRas(kColourGrey256, 8, 5, rows(3, 5)), 1);
    std::uint32_t bytes = 0;
    EXPECT_EQ(narrow.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(bytes, 5u);
    EXPECT_EQ(readAll(narrow, 5, 3), rows(3, 5));
    RasPad widen(new MemRas(kColourGrey256, 8, 5, rows(3, 5), 1), 8);
    EXPECT_EQ(widen.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(readAll(widen, 5, 3), rows(3, 5));
    RasPad same(new MemRas(kColourGrey256, 8, 5, rows(3, 5)), 4);
    EXPECT_EQ(readAll(same, 5, 2), rows(3, 5));
    RasPad refused(new MemRas(kColourGrey256, 8, 5, rows(3, 5)), 0);
    EXPECT_EQ(codeOf(refused.pendingError()), 2);
}

TEST(Filters, PlanesInterleaveAndChromaPairsExpand)
{
    // Three planes of 2 lines one after the other; the source reports the
    // height of one plane.
    class Planar : public MemRas {
    public:
        using MemRas::MemRas;
        Error getExtent(Rect& e) override { e = Rect::make(0, 2, 0, 2); return 0; }
    };
    ThreeToInt interleaved(new Planar(kColourRgb, 8, 2, {{1, 2}, {3, 4}, {11, 12}, {13, 14}, {21, 22}, {23, 24}}));
    EXPECT_EQ(readAll(interleaved, 6), (Lines{{1, 11, 21, 2, 12, 22}, {3, 13, 23, 4, 14, 24}}));

    std::uint8_t out[15];
    const std::uint8_t five[12] = {10, 20, 100, 50, 30, 40, 120, 70, 50, 0, 140, 90};
    YYXX2YXX::UpsampleChromaKernel(0, 5, out, five);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 15),
              (std::vector<std::uint8_t>{10, 100, 50, 20, 110, 60, 30, 120, 70, 40, 120, 70, 50, 140, 90}));
    const std::uint8_t three[8] = {10, 20, 100, 50, 30, 0, 120, 70};
    YYXX2YXX::UpsampleChromaKernel(0, 3, out, three);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 9), (std::vector<std::uint8_t>{10, 100, 50, 20, 100, 50, 30, 120, 70}));
    YYXX2YXX::UpsampleChromaKernel(1, 1, out, three);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), (std::vector<std::uint8_t>{10, 50, 100}));

    YMN2YNM swap(new MemRas(kColourYCbCr, 24, 2, {{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(swap.getColInfo()->colourSpace(), kColourYCrCb);
    EXPECT_EQ(readAll(swap, 6), (Lines{{1, 3, 2, 4, 6, 5}}));
}

} // namespace
