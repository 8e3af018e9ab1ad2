// The line filters of the decoding chains: bytes to lines, negation, flip,
// mirror, the seekable cache, padding and plane interleaving.

#include "imaging/api/bytesrc.h"
#include "imaging/codecs/cd.h"
#include "imaging/raster/colfilt.h"
#include "imaging/raster/colkern.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace {

using namespace vexa;
using test::MemRas;
using test::readAll;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;

// Fills one depth entry per component; count must not exceed 4, the size of depths, and the
// entries past it stay 0. The last two arguments default to no subsampling and no negation.
std::unique_ptr<EncDesc> description(std::uint32_t colour, std::uint8_t count, std::uint8_t depth, std::uint8_t alignment,
                                     std::uint32_t subsampled = 0, std::uint32_t negative = 0)
{
    std::uint8_t depths[4] = {};
    for (std::uint8_t i = 0; i < count; ++i)
        depths[i] = depth;
    return std::make_unique<EncDesc>(makeCD(Compression::None), new ColInfo(colour), 1, 0, 1, subsampled, negative,
                                     alignment, count, depths);
}

// Builds a source over a heap copy of data, so the vector may die when the call returns. The extra
// byte asked for keeps the allocation above zero when data is empty.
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
    // align is the multiple, in bytes, that a line's length is rounded up to. reportedDepth can
    // differ from depth: the subsampled YCbCr case is described with 24 bits but reports 16.
    struct Case { std::uint32_t colour; std::uint8_t count; std::uint8_t depth; std::uint8_t align; std::uint32_t sub;
                  std::uint32_t width; std::uint16_t reportedDepth; std::uint32_t bytes; std::uint16_t code; };
    // The lengths follow from width times reported depth, rounded up to whole bytes and then to
    // the alignment. 100 pixels of 1 bit are 13 bytes, 16 at alignment 4; 5 pixels of 16 bits are
    // 10 bytes, 12 at alignment 4; 5 pixels of three 8-bit components are 15 bytes, 16 at
    // alignment 2.
    for (const Case& c : {Case{kColourBilevel, 1, 1, 4, 0, 100, 1, 16, 0}, Case{kColourBilevel, 1, 1, 1, 0, 100, 1, 13, 0},
                          Case{kColourYCbCr, 1, 24, 4, 1, 5, 16, 12, 0}, Case{kColourRgb, 3, 8, 2, 0, 5, 24, 6, 0},
                          Case{kColourGrey16, 1, 4, 1, 0, 5, 4, 3, 0}, Case{kColourRgb, 1, 24, 4, 0, 5, 24, 16, 0},
                          Case{kColourCube666, 1, 8, 4, 0, 5, 8, 8, 0}}) {
        const auto e = description(c.colour, c.count, c.depth, c.align, c.sub);
        ASSERT_EQ(e->pendingError(), 0u);
        const std::uint32_t size[2] = {c.width, 4};
        // The source holds no bytes at all: the line length and the depth must come from the
        // description and the width alone.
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
    // The 7 is the negation value; it must come back from isNegative as 7, not reduced to 0 or 1.
    const auto e = description(kColourGrey256, 1, 8, 1, 0, 7);
    const std::uint32_t size[2] = {4, 3};
    By2Ras f(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), size, *e);   // 2.5 lines
    EXPECT_EQ(f.isNegative(), 7u);
    std::uint8_t out[12];
    std::uint32_t got = 0;
    // Three lines are asked for but the ten bytes hold two whole lines of four. The read succeeds
    // with a count of 2, and the two bytes left over are not counted as a line.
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
    // Three 8-bit pixels are stored in a 4-byte line. Comparing four bytes shows the pad byte 0
    // coming back as 255, so code after this filter can't count on zero padding.
    RasNeg neg(new MemRas(kColourGrey256, 8, 3, {{0, 1, 255}}));
    EXPECT_EQ(readAll(neg, 4), (Lines{{255, 254, 0, 255}}));   // padding inverted too

    LRevFilt eight(new MemRas(kColourGrey256, 8, 3, {{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(readAll(eight, 3), (Lines{{3, 2, 1}, {6, 5, 4}}));
    // Whole 3-byte pixels change places while the bytes inside a pixel keep their order; a plain
    // byte reversal would swap red and blue.
    LRevFilt rgb(new MemRas(kColourRgb, 24, 2, {{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(readAll(rgb, 6), (Lines{{4, 5, 6, 1, 2, 3}}));
    // 13 pixels: 1011 0000 0000 1 → 1000 0000 0000 1101 (the rest of the line is not a pixel)
    LRevFilt bits(new MemRas(kColourBilevel, 1, 13, {{0xB0, 0x08}}));
    const Lines mirrored = readAll(bits, 2);
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(mirrored[0][0], 0x80);
    // The 13 pixels fill the first byte and the top five bits of the second. Read backwards they
    // are 1 0000 0000 1101, which packs to 0x80 and then 01101 in those five bits, 0x68. The mask
    // drops the three bits that belong to no pixel.
    EXPECT_EQ(mirrored[0][1] & 0xF8, 0x68);

    auto* source = new MemRas(kColourGrey256, 8, 4, rows(7, 4));
    WrFlip flip(source);
    // Seven lines taken three at a time leave a last block of one, so the short block at the top
    // of the source is covered as well.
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
    // The count is taken after the whole image has passed through once; the seek back and the
    // second read below must leave it as it is.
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
    // The first pass also covers lines nobody has asked for yet; by the second every line has been
    // delivered once. Both must give the same picture, whatever order the store was filled in.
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
    // The source is packed here, 5 bytes a line, and grows to 8. Only the 5 pixel bytes are
    // compared below, so nothing is promised about what the pad bytes hold.
    RasPad widen(new MemRas(kColourGrey256, 8, 5, rows(3, 5), 1), 8);
    EXPECT_EQ(widen.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(readAll(widen, 5, 3), rows(3, 5));
    // The wanted alignment equals the source's, so lines must pass through unchanged.
    RasPad same(new MemRas(kColourGrey256, 8, 5, rows(3, 5)), 4);
    EXPECT_EQ(readAll(same, 5, 2), rows(3, 5));
    // An alignment of 0 has no multiples to round to. A constructor can't return an error, so the
    // refusal is kept and read back through pendingError.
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
    // Each group of four bytes is two luminance values followed by the chroma pair they share. An
    // odd last pixel still takes a full group, with an unused 0 as its second luminance, hence 12
    // bytes for five pixels.
    const std::uint8_t five[12] = {10, 20, 100, 50, 30, 40, 120, 70, 50, 0, 140, 90};
    // The first pixel of a pair takes the chroma as stored. The second takes the mean with the
    // next pair's if that pair is full: (100 + 120) / 2 = 110 and (50 + 70) / 2 = 60 for luminance
    // 20. Before the odd last pixel there is no averaging, so luminance 40 keeps 120 and 70.
    kernel::UpsampleChromaKernel(0, 5, out, five);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 15),
              (std::vector<std::uint8_t>{10, 100, 50, 20, 110, 60, 30, 120, 70, 40, 120, 70, 50, 140, 90}));
    const std::uint8_t three[8] = {10, 20, 100, 50, 30, 0, 120, 70};
    // With three pixels the only full pair is followed by the odd one, so both of its pixels get
    // 100 and 50.
    kernel::UpsampleChromaKernel(0, 3, out, three);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 9), (std::vector<std::uint8_t>{10, 100, 50, 20, 100, 50, 30, 120, 70}));
    // A first argument of 1 writes the two chroma bytes in the other order, 50 before 100. A width
    // of 1 must write three bytes and no more.
    kernel::UpsampleChromaKernel(1, 1, out, three);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), (std::vector<std::uint8_t>{10, 50, 100}));

    // Swapping the second and third byte of each pixel changes what the bytes mean, so the
    // reported colour space has to change along with them.
    YMN2YNM swap(new MemRas(kColourYCbCr, 24, 2, {{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(swap.getColInfo()->colourSpace(), kColourYCrCb);
    EXPECT_EQ(readAll(swap, 6), (Lines{{1, 3, 2, 4, 6, 5}}));
}

// An image read by rectangles whose extent starts below the top of its plane.
class OffsetImage : public ImgSrc {
public:
    OffsetImage(std::int32_t top, std::int32_t height) : top_(top), height_(height) {}
    Error getBitsPerPixel(std::uint16_t& d) override { d = 8; return 0; }
    // Rect lists x, width, y, height, so the extent covers columns 0 to 2 and the lines from top_
    // on.
    Error getExtent(Rect& e) override { e = Rect{0, 3, top_, height_}; return 0; }
    // Clips the request to the extent and writes each line at its distance from the top of
    // bufferRect, 4 bytes apart. Columns start at the buffer's left edge whatever bufferRect.x is.
    // The mode is added to every pixel, so a caller passing anything but 0 shows up in the values.
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode, Rect& delivered) override
    {
        asked.push_back(requested);
        delivered = requested.intersect(Rect{0, 3, top_, height_});
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (int y = delivered.y; y < delivered.y + delivered.height; ++y)
            for (int x = 0; x < 3; ++x)
                out[std::size_t(y - bufferRect.y) * 4 + x] = std::uint8_t(y * 10 + x + mode);
        return 0;
    }
    const ColInfo* getColInfo() override { return &colour_; }
    // The requests as they arrived, before clipping, so that a test can check which image lines
    // the filter asked for.
    std::vector<Rect> asked;

private:
    ColInfo colour_{kColourGrey256};
    std::int32_t top_, height_;
};

TEST(Img2Ras, ReadsTheSourcesRowsFromTheTopOfItsExtent)
{
    auto* image = new OffsetImage(10, 100);
    Img2Ras lines(image);
    ASSERT_EQ(lines.pendingError(), 0u);
    Rect extent;
    std::uint32_t bytes = 0;
    EXPECT_EQ(lines.getExtent(extent), 0u);
    // The filter counts lines from 0: the source's top of 10 disappears from the extent and is
    // added back in each request.
    EXPECT_EQ(extent, (Rect{0, 3, 0, 100}));
    EXPECT_EQ(lines.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(bytes, 4u);
    const Lines first = readAll(lines, 3, 2);
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(first[0], (Bytes{100, 101, 102}));     // image line 10
    EXPECT_EQ(image->asked.front(), (Rect{0, 3, 10, 2}));
    std::uint32_t at = 0;
    ASSERT_EQ(lines.seekLine(-3, kLineFromEnd, at), 0u);
    EXPECT_EQ(at, 97u);
    EXPECT_EQ(codeOf(lines.seekLine(3, kLineFromEnd, at)), 2);
    EXPECT_EQ(at, 97u);
    EXPECT_EQ(readAll(lines, 3, 5).size(), 3u);
    double x = 0, y = 0;
    EXPECT_EQ(codeOf(lines.getScale(x, y)), 14);
}

TEST(Filters, NegationAndMirrorByDepth)
{
    // Four pixels use only the high half of the byte, yet the low half is inverted too: the filter
    // works on whole bytes.
    RasNeg neg(new MemRas(kColourBilevel, 1, 4, {{0xF0}}));
    EXPECT_EQ(readAll(neg, 1), (Lines{{0x0F}}));

    struct Case { std::uint32_t colour; std::uint16_t depth; std::uint32_t width; Bytes in, out; };
    // At 1 bit the order of the bytes and of the bits inside them both turn round: C0 00 becomes
    // 00 03. A single pixel stays at the top bit, so 0x80 remains 0x80 and is not moved to 0x01.
    for (const Case& c : {Case{kColourBilevel, 1, 16, {0x80, 0x01}, {0x80, 0x01}},
                          Case{kColourBilevel, 1, 16, {0xC0, 0x00}, {0x00, 0x03}},
                          Case{kColourBilevel, 1, 1, {0x80}, {0x80}},
                          Case{kColourGrey256, 8, 3, {1, 2, 3}, {3, 2, 1}},
                          Case{kColourGrey256, 8, 1, {7}, {7}},
                          Case{kColourRgb, 24, 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
                          Case{kColourGrey16, 4, 2, {0x12}, {0x12}}}) {   // no mirror at 4 bits
        // The same line is given twice, so anything carried over from the first line would spoil
        // the second.
        LRevFilt mirror(new MemRas(c.colour, c.depth, c.width, {c.in, c.in}));
        EXPECT_EQ(readAll(mirror, std::uint32_t(c.out.size()), 5), (Lines{c.out, c.out})) << c.depth << "/" << c.width;
    }
}

TEST(WrFlip, BlocksFromTheEndAndNoMoreThanItsBufferHolds)
{
    const Lines ten = rows(10, 4);
    WrFlip flip(new MemRas(kColourGrey256, 8, 4, ten));
    EXPECT_EQ(readAll(flip, 4, 3), (Lines{ten[9], ten[8], ten[7], ten[6], ten[5], ten[4], ten[3], ten[2], ten[1], ten[0]}));
    std::uint32_t at = 0;
    ASSERT_EQ(flip.seekLine(-2, kLineFromEnd, at), 0u);
    EXPECT_EQ(at, 8u);
    std::vector<std::uint8_t> block(5 * 4);
    std::uint32_t got = 0;
    ASSERT_EQ(flip.readLines(block.data(), 5, got), 0u);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), ten[1]);
    EXPECT_EQ(Bytes(block.begin() + 4, block.begin() + 8), ten[0]);

    // Lines of 20,000 bytes: the buffer holds three. A read of ten gets
    // three now (never more written into the filter's buffer) and the rest
    // from later reads.
    const Lines wide = rows(10, 20000);
    WrFlip large(new MemRas(kColourGrey256, 8, 20000, wide));
    std::vector<std::uint8_t> all(10 * 20000);
    ASSERT_EQ(large.readLines(all.data(), 10, got), 0u);
    // A short count here does not mean the end of the image. Callers have to loop until a read
    // delivers nothing, as the seven remaining lines show.
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 20000), wide[9]);
    EXPECT_EQ(readAll(large, 20000, 10), (Lines{wide[6], wide[5], wide[4], wide[3], wide[2], wide[1], wide[0]}));
}

// Planes one after the other, the extent giving one plane's height: lines
// as long as one plane's (planeDepth bits a pixel), the depth reported that
// of the whole pixel.
class Planar : public MemRas {
public:
    // planeDepth goes to MemRas and sets the stored line length, while depth is only what
    // getBitsPerPixel answers. planes must hold planeHeight lines for each plane, one plane after
    // the other.
    Planar(std::uint32_t colour, std::uint16_t planeDepth, std::uint16_t depth, std::uint32_t width,
           std::int32_t planeHeight, Lines planes, std::uint16_t alignment = 4)
        : MemRas(colour, planeDepth, width, std::move(planes), alignment), depth_(depth), width_(width),
          planeHeight_(planeHeight)
    {
    }
    Error getBitsPerPixel(std::uint16_t& d) override { d = depth_; return 0; }
    Error getExtent(Rect& e) override { e = Rect::make(0, std::int32_t(width_), 0, planeHeight_); return 0; }

private:
    std::uint16_t depth_;
    std::uint32_t width_;
    std::int32_t planeHeight_;
};

TEST(PlaneFilters, InterleaveAndSplitAndTheirSeeks)
{
    ThreeToInt interleaved(new Planar(kColourRgb, 8, 24, 2, 1, {{1, 2}, {3, 4}, {5, 6}}, 1));
    EXPECT_EQ(interleaved.pendingError(), 0u);
    EXPECT_EQ(readAll(interleaved, 6), (Lines{{1, 3, 5, 2, 4, 6}}));
    std::uint32_t at = 0;
    EXPECT_EQ(codeOf(interleaved.seekLine(2, kLineFromStart, at)), 2);
    // An unknown origin is accepted without an error and ignored, unlike a line out of range,
    // which gives code 2.
    EXPECT_EQ(interleaved.seekLine(0, 7, at), 0u);   // moves nothing
    ASSERT_EQ(interleaved.seekLine(0, kLineFromStart, at), 0u);
    EXPECT_EQ(readAll(interleaved, 6).size(), 1u);

    // The reverse of the filter above: one line of 24-bit pixels becomes three lines of 8 bits, so
    // the reported height triples and the depth drops to a third.
    IntTo3 planes(new MemRas(kColourRgb, 24, 2, {{1, 3, 5, 2, 4, 6}}, 1));
    ASSERT_EQ(planes.pendingError(), 0u);
    Rect extent;
    std::uint16_t depth = 0;
    EXPECT_EQ(planes.getExtent(extent), 0u);
    EXPECT_EQ(planes.getBitsPerPixel(depth), 0u);
    EXPECT_EQ(extent.height, 3);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(readAll(planes, 2), (Lines{{1, 2}, {3, 4}, {5, 6}}));
    ASSERT_EQ(planes.seekLine(1, kLineFromStart, at), 0u);
    EXPECT_EQ(readAll(planes, 2, 3), (Lines{{3, 4}, {5, 6}}));
    EXPECT_EQ(codeOf(planes.seekLine(4, kLineFromStart, at)), 2);

    // A many-line image: plane p, line y holds byte p of every pixel of line y.
    const Lines picture = rows(40, 30);   // ten 3-byte pixels a line
    IntTo3 many(new MemRas(kColourRgb, 24, 10, picture));
    auto splitsByteByByte = [](IntTo3& split, const Lines& from, std::uint32_t width) {
        const Lines planes = readAll(split, width, 7);
        ASSERT_EQ(planes.size(), 120u);
        for (std::uint32_t j = 0; j < 120; ++j)
            for (std::uint32_t i = 0; i < width; ++i)
                ASSERT_EQ(planes[j][i], from[j % 40][3 * i + j / 40]) << width << ": " << j << "," << i;
    };
    splitsByteByByte(many, picture, 10);
    // Lines of 37 pixels: split sixteen pixels at a time twice, then the rest.
    Lines wideRows(40, std::vector<std::uint8_t>(111));
    for (std::uint32_t r = 0; r < 40; ++r)
        for (std::uint32_t i = 0; i < 111; ++i)
            wideRows[r][i] = std::uint8_t(r * 7 + i * 13);
    IntTo3 wider(new MemRas(kColourRgb, 24, 37, wideRows));
    splitsByteByByte(wider, wideRows, 37);

    // Neither refuses an upstream of another depth: a diagnostic only.
    ThreeToInt eight(new Planar(kColourGrey256, 8, 8, 2, 1, {{1, 2}, {3, 4}, {5, 6}}));
    IntTo3 alsoEight(new MemRas(kColourGrey256, 8, 6, {{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(eight.pendingError(), 0u);
    EXPECT_EQ(alsoEight.pendingError(), 0u);

    // One read serves at most 65,536 bytes; more is a bad argument, not a
    // write past what a 16-bit offset reaches.
    std::vector<std::uint8_t> big(10 * 7000);
    // Starts at a value no read here would give, so the check below shows that a refused read sets
    // the count to 0.
    std::uint32_t got = 9;
    ASSERT_EQ(many.seekLine(0, kLineFromStart, at), 0u);
    // 7000 lines of 10 bytes are 70,000 bytes, over the limit although the caller's buffer is
    // large enough.
    EXPECT_EQ(codeOf(many.readLines(big.data(), 7000, got)), 2);
    EXPECT_EQ(got, 0u);
    std::vector<std::uint8_t> wide(3 * 30000 * 2);
    ThreeToInt wideLines(new Planar(kColourRgb, 8, 24, 30000, 1, {Bytes(30000, 1), Bytes(30000, 2), Bytes(30000, 3)}));
    // One interleaved line is 3 × 30,000 = 90,000 bytes, so even a read of a single line can be
    // refused.
    EXPECT_EQ(codeOf(wideLines.readLines(wide.data(), 1, got)), 2);
}

TEST(PlaneFilters, PaddedLinesSplitLineByLine)
{
    // Three pixels a line padded to 12 bytes: the three pad bytes of each
    // line must not shift the next line's planes.
    const Lines picture = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
    IntTo3 planes(new RasPad(new MemRas(kColourRgb, 24, 3, picture, 1), 4));
    ASSERT_EQ(planes.pendingError(), 0u);
    EXPECT_EQ(readAll(planes, 3), (Lines{{1, 4, 7}, {11, 14, 17}, {2, 5, 8}, {12, 15, 18}, {3, 6, 9}, {13, 16, 19}}));
}

TEST(GreyPlanes, FourPlanesMergeAndGrayCodeTurnsBinary)
{
    // 100 lines a plane: the first byte of planes 1 to 4 is 80 00 80 80.
    Lines planes;
    for (std::uint8_t first : {0x80, 0x00, 0x80, 0x80})
        for (int y = 0; y < 100; ++y)
            planes.push_back({std::uint8_t(y == 0 ? first : 0), 0});
    C14241 merged(new Planar(kColourBilevel, 1, 1, 16, 100, planes));
    ASSERT_EQ(merged.pendingError(), 0u);
    std::uint16_t depth = 0;
    std::uint32_t bytes = 0;
    EXPECT_EQ(merged.getBitsPerPixel(depth), 0u);
    EXPECT_EQ(merged.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(depth, 4);
    EXPECT_EQ(bytes, 8u);
    const Lines pixels = readAll(merged, 8, 30);
    ASSERT_EQ(pixels.size(), 100u);
    // The first plane supplies the highest bit of a pixel and the fourth the lowest. The top bits
    // 1, 0, 1, 1 give 1011, or B, for the first pixel, and the second pixel is 0, so the byte is
    // B0.
    EXPECT_EQ(pixels[0], (Bytes{0xB0, 0, 0, 0, 0, 0, 0, 0}));
    std::uint32_t at = 0;
    ASSERT_EQ(merged.seekLine(-1, kLineFromEnd, at), 0u);
    EXPECT_EQ(at, 99u);
    EXPECT_EQ(codeOf(merged.seekLine(1, kLineFromEnd, at)), 2);
    ASSERT_EQ(merged.seekLine(0, kLineFromStart, at), 0u);
    EXPECT_EQ(readAll(merged, 8, 100)[0][0], 0xB0);   // read again from memory

    // Lines of 36,000 bytes: one line a block.
    Lines wide;
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < 3; ++y)
            wide.push_back(Bytes(9000, std::uint8_t(p == y ? 0xFF : 0)));
    C14241 large(new Planar(kColourBilevel, 1, 1, 72000, 3, wide));
    const Lines big = readAll(large, 36000);
    ASSERT_EQ(big.size(), 3u);
    EXPECT_EQ(big[0][35999], 0x88);   // plane 1 set on line 0: value 8
    EXPECT_EQ(big[2][0], 0x22);

    struct Case { std::uint32_t colour; std::uint16_t depth; Bytes in, out; };
    // Each binary bit is the exclusive or of the Gray bit at its place and all those above it
    // within the pixel. 1000 0000 turns into 1111 1111 and 1100 0000 into 1000 0000. At 4 bits
    // each half is its own number: 2, 3, F, 0 become 3, 2, A, 0. At 24 bits the data passes
    // unchanged.
    for (const Case& c : {Case{kColourGrey256, 8, {0x80, 0xC0, 0x00}, {0xFF, 0x80, 0x00}},
                          Case{kColourGrey16, 4, {0x23, 0xF0}, {0x32, 0xA0}},
                          Case{kColourRgb, 24, {0x80, 0x23, 0xC0}, {0x80, 0x23, 0xC0}}}) {
        Gc2Bin binary(new MemRas(c.colour, c.depth, c.depth == 24 ? 1 : std::uint32_t(c.in.size() * 8 / c.depth),
                                 {c.in}, 1));
        EXPECT_EQ(readAll(binary, std::uint32_t(c.out.size())), (Lines{c.out})) << c.depth;
    }
}

TEST(RasRep, LinesPassedOverAreKeptAStripAtATime)
{
    // A reader taking one line of every hundred (a thumbnail of a flipped
    // page) seeks ahead and reads one line: the lines between are read and
    // kept a strip at a time, not one a call, and later reads of any of
    // them come from the store.
    const std::uint32_t h = 20000;
    auto* source = new MemRas(kColourGrey256, 8, 4, rows(h, 4));
    RasRep cache(source);
    std::vector<std::uint8_t> line(4);
    std::uint32_t at = 0, got = 0;
    // The order matters: a skip from the start, a long skip to the last line, then a line far
    // behind, which only the store can supply without reading upstream again.
    for (std::uint32_t want : {150u, 19999u, 7u}) {
        ASSERT_EQ(cache.seekLine(std::int32_t(want), kLineFromStart, at), 0u);
        ASSERT_EQ(cache.readLines(line.data(), 1, got), 0u);
        ASSERT_EQ(got, 1u) << want;
        EXPECT_EQ(line, rows(h, 4)[want]) << want;
    }
    // Exactly h lines means that none was fetched twice and none was left out.
    EXPECT_EQ(source->linesRead, h);
    EXPECT_LT(source->reads, 10);   // a line a call would be 20,000
}

TEST(RasRep, SeeksClampToTheImage)
{
    struct Case { std::int32_t offset, origin; std::uint32_t line; };
    for (const Case& c : {Case{5, 2, 95}, Case{-20, 0, 0}, Case{500, 0, 100}, Case{-5, 1, 35}, Case{9, 3, 40}}) {
        RasRep cache(new MemRas(kColourGrey256, 8, 4, rows(100, 4)));
        std::uint32_t at = 0;
        ASSERT_EQ(cache.seekLine(40, kLineFromStart, at), 0u);
        EXPECT_EQ(cache.seekLine(c.offset, c.origin, at), 0u);
        EXPECT_EQ(at, c.line) << c.offset << "," << c.origin;
    }
}

TEST(RasPad, LineLengthsBatchesAndShortReads)
{
    // 100 1-bit pixels in 16-byte lines → 13 bytes a line.
    Lines bits(4, Bytes(13, 0xA5));
    RasPad narrow(new MemRas(kColourBilevel, 1, 100, bits), 1);
    std::uint32_t bytes = 0;
    EXPECT_EQ(narrow.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(bytes, 13u);
    EXPECT_EQ(readAll(narrow, 13, 4), bits);
    // 10 8-bit pixels in 10-byte lines → 12, the pixels unchanged.
    RasPad widen(new MemRas(kColourGrey256, 8, 10, rows(5, 10), 1), 4);
    EXPECT_EQ(widen.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(readAll(widen, 10, 5), rows(5, 10));

    // Upstream lines of more than 32,768 bytes narrow one line a batch.
    const Lines wide = rows(3, 40001);
    RasPad batches(new MemRas(kColourGrey256, 8, 40001, wide), 1);
    EXPECT_EQ(readAll(batches, 40001, 3), wide);

    // An upstream that hands out its lines two at a time.
    class Dribble : public MemRas {
    public:
        using MemRas::MemRas;
        // Caps each call at two lines while still reporting success, so the filter downstream must
        // go by the delivered count and not by the one it asked for.
        Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override
        {
            return MemRas::readLines(buffer, std::min<std::uint32_t>(count, 2), delivered);
        }
    };
    RasPad dribbled(new Dribble(kColourGrey256, 8, 10, rows(7, 10), 1), 4);
    std::vector<std::uint8_t> block(7 * 12);
    std::uint32_t got = 0, total = 0;
    // The block advances by what was delivered, at 12 bytes a widened line. The loop ends on an
    // error or on a read that delivers nothing, which includes the request for 0 lines once all
    // seven are in.
    while (dribbled.readLines(block.data() + total * 12, 7 - total, got) == 0 && got > 0)
        total += got;
    ASSERT_EQ(total, 7u);
    for (std::uint32_t r = 0; r < 7; ++r)
        EXPECT_EQ(Bytes(block.begin() + r * 12, block.begin() + r * 12 + 10), rows(7, 10)[r]) << r;

    RasPad refused(new MemRas(kColourGrey256, 8, 5, rows(3, 5)), 0);
    std::uint16_t depth = 0;
    // The error kept from construction comes back from ordinary calls as well, so a caller who
    // never looks at pendingError still meets it.
    EXPECT_EQ(codeOf(refused.getBitsPerPixel(depth)), 2);
    EXPECT_EQ(codeOf(refused.readLines(block.data(), 1, got)), 2);
}

} // namespace
