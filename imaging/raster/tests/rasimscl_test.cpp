// Raster lines read as rectangles of a scaled image: identity, enlargement
// and reduction at 1, 8 and 24 bits, the extent, strips and bands, modes,
// partial bytes, and the construction and read errors.

#include "imaging/raster/rasimscl.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vexa;
using test::MemRas;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;

std::uint32_t strideOf(std::uint16_t depth, std::int32_t width)
{
    std::uint32_t bytes = 0;
    ImgUtl::bytesPerLine(depth, std::uint32_t(width), bytes, 4);
    return bytes;
}

// A destination buffer laid out as its rectangle, preset to one byte value.
struct Canvas {
    Canvas(std::uint16_t depth, Rect r, std::uint8_t fill = 0)
        : rect(r), stride(strideOf(depth, r.width)), bytes(std::size_t(stride) * r.height, fill)
    {
    }
    Error read(ImgSrc& scaled, const Rect& request, std::uint32_t mode = kCombineReplace)
    {
        return scaled.readRect(bytes.data(), rect, request, mode, delivered);
    }
    // Line j of the buffer, its first keep bytes.
    Bytes line(std::int32_t j, std::size_t keep) const
    {
        return Bytes(bytes.begin() + std::ptrdiff_t(j * stride), bytes.begin() + std::ptrdiff_t(j * stride + keep));
    }
    Lines lines(std::size_t keep) const
    {
        Lines all;
        for (std::int32_t j = 0; j < rect.height; ++j)
            all.push_back(line(j, keep));
        return all;
    }
    Rect rect;
    std::uint32_t stride;
    Bytes bytes;
    Rect delivered;
};

// Counts the source lines handed out.
class CountingRas : public MemRas {
public:
    using MemRas::MemRas;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& got) override
    {
        Error e = MemRas::readLines(buffer, count, got);
        linesRead += got;
        return e;
    }
    std::uint32_t linesRead = 0;
};

std::uint32_t colourOf(std::uint16_t depth)
{
    return depth == 1 ? kColourBilevel : depth == 24 ? kColourRgb : kColourGrey256;
}

TEST(RasImScl, IdentityReturnsTheSourceBitExact)
{
    struct Case { std::uint16_t depth; std::int32_t width; Lines image; };
    const Lines grey = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
    const Lines rgb = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    const Lines bits = {{0xA5, 0x80}, {0x5A, 0x00}, {0xFF, 0x80}};
    for (const Case& c : {Case{8, 5, grey}, Case{24, 2, rgb}, Case{1, 9, bits}}) {
        const auto h = std::int32_t(c.image.size());
        const std::size_t keep = c.image[0].size();
        // Full width, store: the lines come straight from the upstream.
        RasImScl direct(new MemRas(colourOf(c.depth), c.depth, c.width, c.image), Map(), 0);
        Canvas all(c.depth, Rect{0, c.width, 0, h});
        ASSERT_EQ(all.read(direct, all.rect), 0u);
        EXPECT_EQ(all.delivered, all.rect) << c.depth;
        EXPECT_EQ(all.lines(keep), c.image) << c.depth;
        // Moved by (10, 20): the same pixels at the moved place.
        RasImScl moved(new MemRas(colourOf(c.depth), c.depth, c.width, c.image), Map(1.0, 10.0, 1.0, 20.0), 0);
        Rect extent;
        ASSERT_EQ(moved.getExtent(extent), 0u);
        EXPECT_EQ(extent, (Rect{10, c.width, 20, h})) << c.depth;
        Canvas there(c.depth, extent);
        ASSERT_EQ(there.read(moved, extent), 0u);
        EXPECT_EQ(there.delivered, extent) << c.depth;
        EXPECT_EQ(there.lines(keep), c.image) << c.depth;
    }
}

TEST(RasImScl, AWiderBufferWithRowsAsLongKeepsWhatLiesPastTheImage)
{
    // A page a pixel or two wider than its image: the buffer's rows are as
    // long as the image's lines, and the pixels past the image's last one
    // (the page's edge, which another object may have drawn) stay as they were.
    struct Case { std::uint16_t depth; std::int32_t width, bufferWidth; Lines image; Lines expected; };
    const Lines bits = {{0xA5, 0xFF}, {0x5A, 0x00}, {0xFF, 0x80}};   // 9 pixels; bits past them set or not
    const Lines grey = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};   // 5 pixels, then padding
    const Case cases[] = {
        {1, 9, 14, bits, {{0xA5, 0x80 | 0x3C, 0x3C, 0x3C}, {0x5A, 0x3C, 0x3C, 0x3C}, {0xFF, 0x80 | 0x3C, 0x3C, 0x3C}}},
        {8, 5, 7, grey, {{1, 2, 3, 4, 5, 0x3C, 0x3C, 0x3C}, {9, 10, 11, 12, 13, 0x3C, 0x3C, 0x3C}}},
    };
    for (const Case& c : cases) {
        const auto h = std::int32_t(c.image.size());
        RasImScl direct(new MemRas(colourOf(c.depth), c.depth, c.width, c.image), Map(), 0);
        Canvas page(c.depth, Rect{0, c.bufferWidth, 0, h}, 0x3C);
        ASSERT_EQ(page.stride, strideOf(c.depth, c.width)) << c.depth;
        ASSERT_EQ(page.read(direct, Rect{0, c.width, 0, h}), 0u);
        EXPECT_EQ(page.delivered, (Rect{0, c.width, 0, h})) << c.depth;
        EXPECT_EQ(page.lines(page.stride), c.expected) << c.depth;
    }
}

TEST(RasImScl, EnlargesAndReducesByTwo)
{
    struct Case { const char* name; std::uint16_t depth; std::int32_t width; Lines image; double scale; Lines expected; };
    const Case cases[] = {
        {"8-bit x2", 8, 3, {{1, 2, 3}, {4, 5, 6}}, 2.0,
         {{1, 1, 2, 2, 3, 3}, {1, 1, 2, 2, 3, 3}, {4, 4, 5, 5, 6, 6}, {4, 4, 5, 5, 6, 6}}},
        {"8-bit /2", 8, 4, {{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}}, 0.5, {{0, 2}, {20, 22}}},
        {"24-bit x2", 24, 2, {{1, 2, 3, 4, 5, 6}}, 2.0, {{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}, {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}}},
        {"24-bit /2", 24, 4, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, 0.5,
         {{1, 2, 3, 7, 8, 9}}},
        {"1-bit x2", 1, 4, {{0xA0}, {0x50}}, 2.0, {{0xCC}, {0xCC}, {0x33}, {0x33}}},
        // Halving by table, a byte pair at a time.
        {"1-bit /2", 1, 32, {{0xFF, 0xFF, 0xC0, 0x03}, {0, 0, 0, 0}, {0x06, 0x00, 0x00, 0x00}, {0, 0, 0, 0}}, 0.5,
         {{0xFF, 0x81}, {0x20, 0x00}}},
    };
    for (const Case& c : cases) {
        RasImScl scaled(new MemRas(colourOf(c.depth), c.depth, c.width, c.image), Map(c.scale, 0.0, c.scale, 0.0), 0);
        Rect extent;
        ASSERT_EQ(scaled.getExtent(extent), 0u) << c.name;
        EXPECT_EQ(extent.height, std::int32_t(c.expected.size())) << c.name;
        Canvas out(c.depth, extent, 0x77);
        ASSERT_EQ(out.read(scaled, extent), 0u) << c.name;
        EXPECT_EQ(out.delivered, extent) << c.name;
        EXPECT_EQ(out.lines(c.expected[0].size()), c.expected) << c.name;
    }
}

TEST(RasImScl, ExtentAndPixelMapping)
{
    // 0.5 on 101 pixels: 51 wide, the last showing source pixel 100.
    Bytes wide(101);
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = std::uint8_t(i);
    RasImScl half(new MemRas(kColourGrey256, 8, 101, {wide}), Map(0.5, 0.0, 0.5, 0.0), 0);
    Rect extent;
    ASSERT_EQ(half.getExtent(extent), 0u);
    EXPECT_EQ(extent, (Rect{0, 51, 0, 1}));
    Canvas row(8, extent);
    ASSERT_EQ(row.read(half, extent), 0u);
    EXPECT_EQ(row.bytes[50], 100);
    EXPECT_EQ(row.bytes[7], 14);

    // 2 on 3 lines, asked for an odd width: every destination pixel is written.
    RasImScl tall(new MemRas(kColourGrey256, 8, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), Map(2.0, 0.0, 2.0, 0.0), 0);
    Canvas five(8, Rect{0, 5, 0, 6});
    ASSERT_EQ(five.read(tall, five.rect), 0u);
    EXPECT_EQ(five.delivered, five.rect);
    EXPECT_EQ(five.lines(5), (Lines{{1, 1, 2, 2, 3}, {1, 1, 2, 2, 3}, {4, 4, 5, 5, 6}, {4, 4, 5, 5, 6},
                                    {7, 7, 8, 8, 9}, {7, 7, 8, 8, 9}}));

    // 2/3: destination pixels 0, 1, 2, 3 show source pixels 0, 1, 3, 4.
    RasImScl third(new MemRas(kColourGrey256, 8, 6, {{10, 11, 12, 13, 14, 15}}), Map(Float(2, 3), 0.0, 1.0, 0.0), 0);
    Canvas four(8, Rect{0, 4, 0, 1});
    ASSERT_EQ(four.read(third, four.rect), 0u);
    EXPECT_EQ(four.line(0, 4), (Bytes{10, 11, 13, 14}));
}

TEST(RasImScl, EveryWidthScaleOffsetAndModeShowsThePixelsItMapsTo)
{
    // Destination pixel d shows source pixel floor((d - offset) * q / p) at
    // scale p/q; a request starting one pixel into the extent; the canvas
    // outside the request keeps its bytes. Widths around the 4-byte line
    // edges; the 1,500-pixel image comes in several strips of the line
    // buffer (at 24 bits, stored and ANDed, scales below 2: a short test).
    struct Scale { std::int32_t p, q; };
    const Scale scales[] = {{1, 2}, {2, 3}, {3, 4}, {3, 2}, {2, 1}, {3, 1}, {5, 3}};
    const std::uint32_t modes[] = {kCombineReplace, kCombineAnd, kCombineOr, kCombineXor};
    for (std::uint16_t depth : {std::uint16_t(8), std::uint16_t(24)})
        for (std::int32_t w : {1, 3, 4, 5, 8, 9, 16, 17, 33, 1500}) {
            const std::int32_t h = w == 1500 ? 23 : 5;
            const std::size_t samples = depth / 8;
            Lines image(std::size_t(h), Bytes(std::size_t(w) * samples));
            for (std::int32_t j = 0; j < h; ++j)
                for (std::size_t k = 0; k < image[0].size(); ++k)
                    image[std::size_t(j)][k] = std::uint8_t(k * 7 + std::size_t(j) * 31 + 1);
            for (const Scale& s : scales)
                for (std::int32_t offset : {0, 3})
                    if (w < 1500 || (depth == 24 && s.p < 2 * s.q))
                    for (std::uint32_t mode : modes) {
                        if (w == 1500 && mode != kCombineReplace && mode != kCombineAnd)
                            continue;
                        const std::string what = std::to_string(depth) + " bits, " + std::to_string(w) + " wide, " +
                                                 std::to_string(s.p) + "/" + std::to_string(s.q) + " from " +
                                                 std::to_string(offset) + ", mode " + std::to_string(mode);
                        RasImScl scaled(new MemRas(colourOf(depth), depth, std::uint32_t(w), image),
                                        Map(Float(s.p, s.q), double(offset), Float(s.p, s.q), double(offset)), 0);
                        Rect extent;
                        ASSERT_EQ(scaled.getExtent(extent), 0u) << what;
                        ASSERT_EQ(extent.x, offset) << what;
                        Canvas out(depth, extent);
                        for (std::size_t k = 0; k < out.bytes.size(); ++k)
                            out.bytes[k] = std::uint8_t(k * 13 + 0x5A);
                        Bytes want = out.bytes;
                        const Rect request = extent.width > 1 ? Rect{extent.x + 1, extent.width - 1, extent.y, extent.height}
                                                              : extent;
                        auto shown = [&](std::int32_t d, std::int32_t limit) {
                            return std::min<std::int64_t>(std::int64_t{d - offset} * s.q / s.p, limit - 1);
                        };
                        for (std::int32_t y = request.y; y < request.y + request.height; ++y)
                            for (std::int32_t x = request.x; x < request.x + request.width; ++x)
                                for (std::size_t k = 0; k < samples; ++k) {
                                    const std::uint8_t fresh =
                                        image[std::size_t(shown(y, h))][std::size_t(shown(x, w)) * samples + k];
                                    std::uint8_t& old = want[std::size_t(y - extent.y) * out.stride +
                                                             std::size_t(x - extent.x) * samples + k];
                                    old = mode == kCombineAnd   ? old & fresh
                                          : mode == kCombineOr  ? old | fresh
                                          : mode == kCombineXor ? old ^ fresh
                                                                : fresh;
                                }
                        ASSERT_EQ(out.read(scaled, request, mode), 0u) << what;
                        EXPECT_EQ(out.delivered, request) << what;
                        ASSERT_EQ(out.bytes, want) << what;
                    }
        }
}

TEST(RasImScl, TallRequestsComeInStripsAndBandsReadEachLineOnce)
{
    // 4,096 pixels a line: 15 lines fill the line buffer.
    const std::int32_t w = 4096, h = 40;
    Lines image(h, Bytes(w));
    for (std::int32_t j = 0; j < h; ++j)
        for (std::int32_t i = 0; i < w; ++i)
            image[j][i] = std::uint8_t(j * 5 + i);
    auto expected = [&](std::int32_t y, std::int32_t x) { return std::uint8_t(2 * y * 5 + 2 * x); };

    auto* counted = new CountingRas(kColourGrey256, 8, w, image);
    RasImScl whole(counted, Map(0.5, 0.0, 0.5, 0.0), 0);
    Canvas all(8, Rect{0, w / 2, 0, h / 2});
    ASSERT_EQ(all.read(whole, all.rect), 0u);
    EXPECT_EQ(all.delivered, all.rect);
    for (std::int32_t y = 0; y < h / 2; ++y)
        ASSERT_EQ(all.bytes[std::size_t(y) * all.stride + 1000], expected(y, 1000)) << y;

    auto* banded = new CountingRas(kColourGrey256, 8, w, image);
    RasImScl bands(banded, Map(0.5, 0.0, 0.5, 0.0), 0);
    for (std::int32_t top = 0; top < h / 2; top += 3) {
        Canvas band(8, Rect{0, w / 2, top, std::min(3, h / 2 - top)});
        ASSERT_EQ(band.read(bands, band.rect), 0u);
        EXPECT_EQ(band.delivered, band.rect) << top;
        EXPECT_EQ(band.bytes[band.stride + 7], expected(top + 1, 7)) << top;
    }
    EXPECT_LE(banded->linesRead, std::uint32_t(h));
    // Going back to the top seeks the upstream back.
    Canvas again(8, Rect{0, w / 2, 0, 2});
    ASSERT_EQ(again.read(bands, again.rect), 0u);
    EXPECT_EQ(again.delivered, again.rect);
    EXPECT_EQ(again.bytes[again.stride + 9], expected(1, 9));
}

TEST(RasImScl, AReductionReadsOnlyTheLinesItsRowsShow)
{
    // A tall page reduced to a thumbnail, read whole and in bands as a
    // display reads it: each destination row reads the one source line it
    // shows and no other, so the stages below (a palette expansion, a colour
    // conversion) work on a few dozen lines, not on the page's thousands.
    // Pixel (x, y) holds its line number in its first two bytes and x in
    // its third. A scale above 1/2 reads every line on the way.
    struct Case { const char* what; std::int32_t h; Float scale; std::int32_t offset, band; bool everyLine; };
    const Case cases[] = {
        {"5,000 lines to 1/100, whole", 5000, Float(1, 100), 0, 64, false},
        {"5,000 lines to 2/313 from 3, in bands of 3", 5000, Float(2, 313), 3, 3, false},
        {"30 lines to 1/2, a row a band", 30, Float(1, 2), 0, 1, false},
        {"30 lines to 2/3, whole", 30, Float(2, 3), 0, 64, true},
    };
    const std::int32_t w = 37;
    for (const Case& c : cases) {
        Lines image(std::size_t(c.h), Bytes(std::size_t(w) * 3));
        for (std::int32_t j = 0; j < c.h; ++j)
            for (std::int32_t i = 0; i < w; ++i) {
                image[std::size_t(j)][3 * std::size_t(i)] = std::uint8_t(j >> 8);
                image[std::size_t(j)][3 * std::size_t(i) + 1] = std::uint8_t(j);
                image[std::size_t(j)][3 * std::size_t(i) + 2] = std::uint8_t(i);
            }
        auto* counted = new CountingRas(kColourRgb, 24, w, image);
        RasImScl scaled(counted, Map(c.scale, double(c.offset), c.scale, double(c.offset)), 0);
        Rect extent;
        ASSERT_EQ(scaled.getExtent(extent), 0u) << c.what;
        ImgScl::Axis x, y;
        Map mapping(c.scale, double(c.offset), c.scale, double(c.offset));
        ASSERT_EQ(ImgScl::axes(mapping, x, y), 0u) << c.what;
        for (std::int32_t top = extent.y; top < extent.y + extent.height; top += c.band) {
            Canvas band(24, Rect{extent.x, extent.width, top, std::min(c.band, extent.y + extent.height - top)});
            ASSERT_EQ(band.read(scaled, band.rect), 0u) << c.what;
            ASSERT_EQ(band.delivered, band.rect) << c.what << ", band at " << top;
            for (std::int32_t r = 0; r < band.rect.height; ++r)
                for (std::int32_t d = 0; d < band.rect.width; d += 5) {
                    const std::int64_t line = std::min<std::int64_t>(y.source(top + r), c.h - 1);
                    const std::int64_t column = std::min<std::int64_t>(x.source(extent.x + d), w - 1);
                    const std::uint8_t* px = band.bytes.data() + std::size_t(r) * band.stride + 3 * std::size_t(d);
                    ASSERT_EQ((Bytes{px[0], px[1], px[2]}),
                              (Bytes{std::uint8_t(line >> 8), std::uint8_t(line), std::uint8_t(column)}))
                        << c.what << ", row " << top + r << ", column " << d;
                }
        }
        if (c.everyLine)   // down to the last line shown
            EXPECT_EQ(counted->linesRead, std::uint32_t(y.source(extent.y + extent.height - 1) + 1)) << c.what;
        else
            EXPECT_EQ(counted->linesRead, std::uint32_t(extent.height)) << c.what;
    }
}

TEST(RasImScl, ModesCombineAndXorTwiceRestores)
{
    struct Case { std::uint16_t depth; std::int32_t width; Lines image; };
    const Case cases[] = {
        {1, 16, {{0xA5, 0x3C}, {0x0F, 0xF0}, {0x12, 0x34}, {0x56, 0x78}}},
        {4, 8, {{0x12, 0x34, 0x56, 0x78}, {0x9A, 0xBC, 0xDE, 0xF0}, {0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88}}},
        {8, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}},
        {24, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24}}},
    };
    for (const Case& c : cases)
        for (double scale : {0.5, 0.75}) {
            RasImScl scaled(new MemRas(colourOf(c.depth), c.depth, c.width, c.image), Map(scale, 0.0, scale, 0.0), 0);
            Rect extent;
            scaled.getExtent(extent);
            Canvas out(c.depth, extent, 0x5C);
            const Bytes before = out.bytes;
            ASSERT_EQ(out.read(scaled, extent, kCombineXor), 0u);
            EXPECT_NE(out.bytes, before) << c.depth << " " << scale;
            ASSERT_EQ(out.read(scaled, extent, kCombineXor), 0u);
            EXPECT_EQ(out.bytes, before) << c.depth << " " << scale;
        }
    // AND and OR at 8 and 24 bits, a byte at a time.
    for (std::uint16_t depth : {std::uint16_t(8), std::uint16_t(24)}) {
        const std::int32_t w = depth == 8 ? 2 : 1;
        const Lines image = depth == 8 ? Lines{{0x0F, 0xF0}} : Lines{{0x0F, 0xF0, 0x3C}};
        for (std::uint32_t mode : {kCombineAnd, kCombineOr}) {
            RasImScl scaled(new MemRas(colourOf(depth), depth, w, image), Map(2.0, 0.0, 2.0, 0.0), 0);
            Canvas out(depth, Rect{0, 2 * w, 0, 2}, 0x55);
            ASSERT_EQ(out.read(scaled, out.rect, mode), 0u);
            Bytes want;
            for (int k = 0; k < 2; ++k)
                for (std::uint8_t b : image[0])
                    want.push_back(mode == kCombineAnd ? b & 0x55 : b | 0x55);
            if (depth == 8)
                want = {want[0], want[0], want[1], want[1]};
            EXPECT_EQ(out.line(1, want.size()), want) << depth << " mode " << mode;
        }
    }
}

TEST(RasImScl, PartialBytesOutsideTheRequestKeepTheirBits)
{
    // 1 bit: destination pixels 3 to 13 of a 16-pixel line, every mode.
    struct Case { std::uint8_t fill, pixels; std::uint32_t mode; Bytes expected; };
    const Case cases[] = {
        {0xFF, 0x00, kCombineReplace, {0xE0, 0x03}}, {0xFF, 0x00, kCombineAnd, {0xE0, 0x03}},
        {0xFF, 0x00, kCombineOr, {0xFF, 0xFF}},      {0xFF, 0x00, kCombineXor, {0xFF, 0xFF}},
        {0x00, 0xFF, kCombineReplace, {0x1F, 0xFC}}, {0x00, 0xFF, kCombineAnd, {0x00, 0x00}},
        {0x00, 0xFF, kCombineOr, {0x1F, 0xFC}},      {0x00, 0xFF, kCombineXor, {0x1F, 0xFC}},
    };
    for (const Case& c : cases) {
        RasImScl scaled(new MemRas(kColourBilevel, 1, 8, {{c.pixels}}), Map(2.0, 0.0, 1.0, 0.0), 0);
        Canvas out(1, Rect{0, 16, 0, 1}, c.fill);
        ASSERT_EQ(out.read(scaled, Rect{3, 11, 0, 1}, c.mode), 0u);
        EXPECT_EQ(out.delivered, (Rect{3, 11, 0, 1}));
        EXPECT_EQ(out.line(0, 2), c.expected) << int(c.fill) << " mode " << c.mode;
    }
    // Halving a moved bilevel image from inside a byte: destination pixel d
    // shows source pixel 2 (d - 6), whatever the bit position.
    const Bytes bits = {0x5A, 0x0F, 0xC3, 0x96};
    auto bitOf = [](const Bytes& line, std::int32_t x) { return (line[std::size_t(x >> 3)] >> (7 - (x & 7))) & 1; };
    RasImScl halved(new MemRas(kColourBilevel, 1, 32, {bits}), Map(0.5, 6.0, 1.0, 0.0), 0);
    Canvas row(1, Rect{0, 24, 0, 1}, 0x00);
    ASSERT_EQ(row.read(halved, Rect{12, 8, 0, 1}), 0u);
    EXPECT_EQ(row.delivered, (Rect{12, 8, 0, 1}));
    for (std::int32_t d = 0; d < 24; ++d)
        EXPECT_EQ(bitOf(row.bytes, d), d >= 12 && d < 20 ? bitOf(bits, 2 * (d - 6)) : 0) << d;
    // 4 bits from an odd pixel: the nibbles land where they belong and the
    // pixel after the row keeps its value.
    RasImScl nibbles(new MemRas(kColourGrey16, 4, 2, {{0x12}}), Map(1.5, 0.0, 1.0, 0.0), 0);
    Canvas out(4, Rect{0, 6, 0, 1}, 0xFF);
    ASSERT_EQ(out.read(nibbles, Rect{1, 2, 0, 1}), 0u);
    EXPECT_EQ(out.line(0, 3), (Bytes{0xF1, 0x2F, 0xFF}));
}

TEST(RasImScl, HalvingKeepsTheTableWherePairsAloneWouldNot)
{
    // Bytes whose four destination pixels are not the pairs' own verdicts:
    // these give what displays have always shown.
    struct Case { std::uint8_t source, pixels; };
    const Case cases[] = {{0x1C, 0x4}, {0x1D, 0x5}, {0x5C, 0x4}, {0x5D, 0x5},
                          {0x9C, 0x4}, {0x9D, 0x5}, {0xDC, 0xC}, {0xDD, 0xD}};
    for (const Case& c : cases) {
        RasImScl halved(new MemRas(kColourBilevel, 1, 16, {{c.source, c.source}}), Map(0.5, 0.0, 1.0, 0.0), 0);
        Canvas out(1, Rect{0, 8, 0, 1}, 0x77);
        ASSERT_EQ(out.read(halved, out.rect), 0u) << int(c.source);
        EXPECT_EQ(out.bytes[0], std::uint8_t(c.pixels * 0x11)) << std::hex << int(c.source);
    }
}

TEST(RasImScl, ThinLinesSurviveReductionWithTheOption)
{
    struct Case { const char* name; std::int32_t width; Lines image; double xScale, yScale; std::uint32_t option; Bytes expected; };
    const Case cases[] = {
        // A 2 x 2 cell with one 0 pixel gives 0; without the option the top-left decides.
        {"cell kept", 4, {{0xF0}, {0xD0}}, 0.5, 0.5, kScaleKeepThinLines, {0x80}},
        {"cell sampled", 4, {{0xF0}, {0xD0}}, 0.5, 0.5, 0, {0xC0}},
        // A 0 column at pixel 4 of 9 survives a third.
        {"column kept", 9, {{0xF7, 0x80}}, Float(1, 3).value(), 1.0, kScaleKeepThinLines, {0xA0}},
        {"column sampled", 9, {{0xF7, 0x80}}, Float(1, 3).value(), 1.0, 0, {0xE0}},
    };
    for (const Case& c : cases) {
        RasImScl scaled(new MemRas(kColourBilevel, 1, c.width, c.image), Map(c.xScale, 0.0, c.yScale, 0.0), c.option);
        Rect extent;
        ASSERT_EQ(scaled.getExtent(extent), 0u) << c.name;
        Canvas out(1, extent, 0x00);
        ASSERT_EQ(out.read(scaled, extent), 0u) << c.name;
        EXPECT_EQ(out.line(0, 1)[0] & (0xFF00 >> extent.width), c.expected[0]) << c.name;
    }
}

TEST(RasImScl, Errors)
{
    auto image = [] { return new MemRas(kColourGrey256, 8, 2, {{1, 2}}); };
    RasImScl none(nullptr, Map(), 0);
    RasImScl flat(image(), Map(0.0, 0.0, 1.0, 0.0), 0);
    RasImScl option(image(), Map(), 2);
    // A line longer than the line buffer holds (100000 pixels of 8-bit grey)
    // is too long, not a bad argument: the toolkit reports the two apart.
    RasImScl wide(new MemRas(kColourGrey256, 8, 100000, {Bytes(100000, 7)}), Map(), 0);
    EXPECT_EQ(codeOf(wide.pendingError()), kErrLineTooLong);
    for (RasImScl* bad : {&none, &flat, &option}) {
        EXPECT_EQ(codeOf(bad->pendingError()), 2);
        Rect extent{1, 1, 1, 1};
        EXPECT_EQ(codeOf(bad->getExtent(extent)), 2);
        EXPECT_EQ(extent, Rect{});
        Canvas out(8, Rect{0, 2, 0, 1});
        out.delivered = Rect{0, 1, 0, 1};
        EXPECT_EQ(codeOf(out.read(*bad, out.rect)), 2);
        EXPECT_TRUE(out.delivered.isEmpty());
    }
    // The upstream's pending error is answered by every read.
    struct Broken : MemRas {
        Broken() : MemRas(kColourGrey256, 8, 2, {{1, 2}}) { pending_ = makeError(kErrBadValue, "test", __LINE__); }
    };
    RasImScl broken(new Broken, Map(2.0, 0.0, 2.0, 0.0), 0);
    Canvas out(8, Rect{0, 4, 0, 2});
    EXPECT_EQ(codeOf(out.read(broken, out.rect)), kErrBadValue);
    // The engines combine by modes 0 to 3 only; average is refused, not skipped.
    RasImScl scaled(image(), Map(2.0, 0.0, 2.0, 0.0), 0);
    EXPECT_EQ(codeOf(out.read(scaled, out.rect, kCombineAverage)), 2);
    EXPECT_EQ(codeOf(out.read(scaled, out.rect, 9)), 2);
}

} // namespace

namespace {

// An 8-bit image whose pixel (x, y) is (x + 3 y) mod 251, over any extent.
class PatternImage : public ImgSrc {
public:
    explicit PatternImage(Rect extent, bool* destroyed = nullptr) : extent_(extent), destroyed_(destroyed) {}
    ~PatternImage() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    static std::uint8_t at(std::int32_t x, std::int32_t y) { return std::uint8_t((x + 3 * y) % 251); }
    Error getBitsPerPixel(std::uint16_t& d) override { d = 8; return 0; }
    Error getExtent(Rect& e) override { e = extent_; return 0; }
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t, Rect& delivered) override
    {
        delivered = requested.intersect(extent_).intersect(bufferRect);
        const std::uint32_t stride = strideOf(8, bufferRect.width);
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::int32_t y = delivered.y; y < delivered.y + delivered.height; ++y)
            for (std::int32_t x = delivered.x; x < delivered.x + delivered.width; ++x)
                out[std::size_t(y - bufferRect.y) * stride + std::size_t(x - bufferRect.x)] = at(x, y);
        return 0;
    }
    const ColInfo* getColInfo() override { return &colour_; }

private:
    Rect extent_;
    bool* destroyed_;
    ColInfo colour_{kColourGrey256};
};

TEST(ImgRot, TurnsAnImageSourceAtItsOrigin)
{
    // Angle 0 at a moved origin: the upstream's pixels where they were.
    const Rect moved{5, 6, 7, 4};
    ImgRot same(new PatternImage(moved), 0);
    ASSERT_EQ(same.pendingError(), 0u);
    Rect extent;
    ASSERT_EQ(same.getExtent(extent), 0u);
    EXPECT_EQ(extent, moved);
    Canvas plain(8, moved);
    ASSERT_EQ(plain.read(same, moved), 0u);
    EXPECT_EQ(plain.delivered, moved);
    for (std::int32_t y = 0; y < moved.height; ++y)
        for (std::int32_t x = 0; x < moved.width; ++x)
            ASSERT_EQ(plain.bytes[std::size_t(y) * plain.stride + x], PatternImage::at(moved.x + x, moved.y + y));

    // 40 x 30 at 90: 30 x 40, the right-hand column on top.
    ImgRot quarter(new PatternImage(Rect{0, 40, 0, 30}), 90);
    ASSERT_EQ(quarter.getExtent(extent), 0u);
    EXPECT_EQ(extent, (Rect{0, 30, 0, 40}));
    Canvas turned(8, extent);
    ASSERT_EQ(turned.read(quarter, extent), 0u);
    EXPECT_EQ(turned.delivered, extent);
    for (std::int32_t j = 0; j < 40; ++j)
        for (std::int32_t x = 0; x < 30; ++x)
            ASSERT_EQ(turned.bytes[std::size_t(j) * turned.stride + x], PatternImage::at(39 - j, x)) << x << "," << j;
}

TEST(ImgRot, BandsGiveThePixelsOfOneRead)
{
    // 600 x 300 at 270: 300 x 600, more lines than one batch of the line buffer.
    const Rect source{0, 600, 0, 300};
    ImgRot once(new PatternImage(source), 270);
    ImgRot banded(new PatternImage(source), 270);
    Rect extent;
    ASSERT_EQ(once.getExtent(extent), 0u);
    ASSERT_EQ(extent, (Rect{0, 300, 0, 600}));
    Canvas whole(8, extent);
    ASSERT_EQ(whole.read(once, extent), 0u);
    EXPECT_EQ(whole.delivered, extent);
    EXPECT_EQ(whole.bytes[std::size_t(599) * whole.stride + 7], PatternImage::at(599, 299 - 7));
    for (std::int32_t top = 0; top < 600; top += 70) {
        Canvas band(8, Rect{0, 300, top, std::min(70, 600 - top)});
        ASSERT_EQ(band.read(banded, band.rect), 0u);
        EXPECT_EQ(band.delivered, band.rect) << top;
        EXPECT_TRUE(std::equal(band.bytes.begin(), band.bytes.end(), whole.bytes.begin() + std::ptrdiff_t(top * whole.stride)))
            << top;
    }
}

TEST(ImgRot, FailuresKeepTheirErrorAndFreeTheUpstream)
{
    bool destroyed = false;
    {
        ImgRot slanted(new PatternImage(Rect{0, 4, 0, 4}, &destroyed), 45);
        EXPECT_EQ(codeOf(slanted.pendingError()), 2);
        // A failed object answers with its error instead of reaching into no pipe.
        Rect extent{1, 1, 1, 1};
        EXPECT_EQ(codeOf(slanted.getExtent(extent)), 2);
        EXPECT_EQ(extent, Rect{});
        Canvas out(8, Rect{0, 4, 0, 4});
        EXPECT_EQ(codeOf(out.read(slanted, out.rect)), 2);
        EXPECT_EQ(slanted.getColInfo(), nullptr);
    }
    EXPECT_TRUE(destroyed);
    ImgRot none(nullptr, 90);
    EXPECT_EQ(codeOf(none.pendingError()), kErrBadValue);
    std::uint16_t depth = 0;
    EXPECT_EQ(codeOf(none.getBitsPerPixel(depth)), kErrBadValue);
}

} // namespace
