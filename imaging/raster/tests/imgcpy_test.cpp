// Copying and filling image buffers, widening bilevel and 16-grey sources,
// clipping an image into its area, and the grey depth converters.

#include "imaging/raster/imgcpy.h"
#include "imaging/raster/imgfill.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace vexa;
using Bytes = std::vector<std::uint8_t>;

// A buffer laid out as its rectangle, lines 4-byte aligned.
struct Buffer {
    // The body reads the parameters depth and rect, which hide the members of the same name, and
    // sizes the bytes only once stride is known. The fill value also goes into the padding at the
    // end of each line.
    Buffer(std::uint16_t depth, Rect rect, std::uint8_t fill = 0) : depth(depth), rect(rect)
    {
        // Two 24-bit pixels take 6 bytes and are padded to a stride of 8, so tests that look at
        // raw bytes compare only the part holding pixels.
        ImgUtl::bytesPerLine(depth, std::uint32_t(rect.width), stride, 4);
        bytes.assign(std::size_t(stride) * rect.height, fill);
    }
    // Here y is an image coordinate, not a row number: the rectangle's own y is taken off first.
    // Nothing checks the range, so y has to lie within rect.
    std::uint8_t* line(int y) { return bytes.data() + std::size_t(y - rect.y) * stride; }
    std::uint16_t depth;
    Rect rect;
    std::uint32_t stride = 0;
    Bytes bytes;
};

// An image read by rectangles from a buffer of its own.
class MemImage : public ImgSrc {
public:
    // The pixels come in by value, so a test that passes a named Buffer keeps its own copy, and
    // later changes to that one do not reach the image.
    MemImage(std::uint32_t colour, Buffer pixels) : colour_(colour), pixels_(std::move(pixels)) {}
    Error getBitsPerPixel(std::uint16_t& d) override { d = pixels_.depth; return 0; }
    Error getExtent(Rect& e) override { e = pixels_.rect; return 0; }
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode, Rect& delivered) override
    {
        // Cutting to the image and to the caller's buffer keeps the copy within both. A request
        // that misses the image leaves an empty rectangle and is still no error.
        delivered = requested.intersect(pixels_.rect).intersect(bufferRect);
        ++reads;
        // The destination point is the delivered origin itself, so a pixel keeps its image
        // coordinates, and the two rectangles alone decide where it lies in either buffer.
        return ImgCpy::copy(pixels_.depth, pixels_.bytes.data(), buffer, pixels_.rect, bufferRect, delivered,
                            Point{delivered.x, delivered.y}, mode);
    }
    const ColInfo* getColInfo() override { return &colour_; }
    int reads = 0;

private:
    ColInfo colour_;
    Buffer pixels_;
};

TEST(ImgCpy, ShiftsBitsKeepsEdgesAndAppliesEveryMode)
{
    // 1 bit: x 3 → 6, a shift right by 3; the bits around stay.
    Buffer source(1, Rect{0, 16, 0, 1}), destination(1, Rect{0, 24, 0, 1}, 0xAA);
    // With the next line this sets pixels 3 to 9, exactly the seven that are copied. They land on
    // 6 to 12, so the copy crosses a byte boundary in source and destination alike.
    source.line(0)[0] = 0b00011111;   // pixels 3..7 set
    source.line(0)[1] = 0b11000000;   // 8, 9
    ASSERT_EQ(ImgCpy::copy(1, source.bytes.data(), destination.bytes.data(), source.rect, destination.rect,
                           Rect{3, 7, 0, 1}, Point{6, 0}, kCombineReplace),
              0u);
    EXPECT_EQ(destination.line(0)[0], 0b10101011);   // bits 0..5 kept, 6..7 the first two pixels
    EXPECT_EQ(destination.line(0)[1], 0b11111010);   // 8..12 copied, 13..15 kept
    EXPECT_EQ(destination.line(0)[2], 0xAA);

    // Mode 1 of white leaves the destination as it was; modes by depth.
    struct Case { std::uint16_t depth; std::uint32_t mode; std::uint8_t old, fresh, result; std::uint16_t code; };
    // Each case gives depth, mode, old byte, incoming byte, expected byte and expected error code.
    // Averaging 0x80 with 0x40 gives 0x60 at 8 and 24 bits; at 1 and 4 bits averaging is refused
    // with code 2, as is the mode number 5.
    for (const Case& c : {Case{8, kCombineAnd, 0x5A, 0xFF, 0x5A, 0}, Case{8, kCombineOr, 0x50, 0x0A, 0x5A, 0},
                          Case{8, kCombineXor, 0xFF, 0x0F, 0xF0, 0}, Case{8, kCombineAverage, 0x80, 0x40, 0x60, 0},
                          Case{24, kCombineAverage, 0x80, 0x40, 0x60, 0}, Case{1, kCombineAnd, 0x5A, 0xFF, 0x5A, 0},
                          Case{1, kCombineAverage, 0x5A, 0xFF, 0x5A, 2}, Case{4, kCombineAverage, 0x5A, 0xFF, 0x5A, 2},
                          Case{8, 5, 0x5A, 0xFF, 0x5A, 2}}) {
        Buffer s(c.depth, Rect{0, 8, 0, 1}, c.fresh), d(c.depth, Rect{0, 12, 0, 1}, c.old);
        const Error e = ImgCpy::copy(c.depth, s.bytes.data(), d.bytes.data(), s.rect, d.rect, Rect{1, 4, 0, 1},
                                     Point{2, 0}, c.mode);
        EXPECT_EQ(codeOf(e), c.code) << c.depth << "/" << c.mode;
        // The copy lands at x 2, which is byte 2 at 8 bits and byte 6 at 24 bits. Below 8 bits a
        // byte mixes copied and kept pixels, so there the case compares the error code alone.
        const std::size_t at = c.depth == 1 ? 0 : std::size_t(2 * c.depth / 8);
        if (c.depth >= 8) {
            EXPECT_EQ(d.line(0)[at], c.result) << c.depth << "/" << c.mode;
        }
    }
    // 4 bits between nibble positions: the mode applies (XOR of 0xF over 0x5 is 0xA).
    Buffer s4(4, Rect{0, 4, 0, 1}, 0xFF), d4(4, Rect{0, 4, 0, 1}, 0x55);
    // Pixel 0, a high nibble, goes to pixel 1, a low nibble, so the value has to be shifted before
    // it is combined.
    ASSERT_EQ(ImgCpy::copy(4, s4.bytes.data(), d4.bytes.data(), s4.rect, d4.rect, Rect{0, 1, 0, 1}, Point{1, 0},
                           kCombineXor),
              0u);
    EXPECT_EQ(d4.line(0)[0], 0x5A);
    EXPECT_EQ(d4.line(0)[1], 0x55);
    // A destination point outside the destination copies nothing.
    EXPECT_EQ(ImgCpy::copy(8, s4.bytes.data(), d4.bytes.data(), s4.rect, d4.rect, Rect{0, 1, 0, 1}, Point{50, 0},
                           kCombineReplace),
              0u);
}

// Bits in step (the same place within their bytes) go a byte at a time
// between a partial first and last byte: each mode lands bit for bit, and
// the bits around stay.
TEST(ImgCpy, BitsInStepMatchBitByBit)
{
    // In each case sx and dx leave the same remainder by 8. From 3 to 11 over 30 bits takes 5
    // bits, three whole bytes and 1 bit; 0 to 8 over 7 stays inside one byte; 1 to 17 over 47
    // takes 7 bits and five whole bytes, ending on a byte boundary.
    struct Case { int sx, dx, width; } cases[] = {{0, 0, 16}, {3, 11, 30}, {5, 5, 3}, {7, 15, 9}, {0, 8, 7}, {1, 17, 47}};
    // Pixel 0 is the top bit of a byte: i = 0 shifts right by 7, i = 7 by 0.
    const auto bit = [](const Bytes& b, int i) { return (b[std::size_t(i >> 3)] >> (7 - (i & 7))) & 1; };
    for (const Case& c : cases) {
        for (std::uint32_t mode : {kCombineReplace, kCombineAnd, kCombineOr, kCombineXor}) {
            SCOPED_TRACE(std::to_string(c.sx) + " to " + std::to_string(c.dx) + ", " + std::to_string(c.width) +
                         " bits, mode " + std::to_string(mode));
            Buffer source(1, Rect{0, 64, 0, 1}), destination(1, Rect{0, 72, 0, 1});
            // The bytes differ along the line, so a copy that is off by a whole byte shows up; a
            // uniform fill would hide it.
            for (std::size_t i = 0; i < source.bytes.size(); ++i)
                source.bytes[i] = std::uint8_t(0x3C ^ (i * 73));
            for (std::size_t i = 0; i < destination.bytes.size(); ++i)
                destination.bytes[i] = std::uint8_t(0xA5 ^ (i * 29));
            // The copy combines in place, so the old bits have to be saved first: the expected
            // values need them inside the copied range, and outside it they must come back
            // unchanged.
            const Bytes before = destination.bytes;
            ASSERT_EQ(ImgCpy::copy(1, source.bytes.data(), destination.bytes.data(), source.rect, destination.rect,
                                   Rect{c.sx, c.width, 0, 1}, Point{c.dx, 0}, mode),
                      0u);
            for (int i = 0; i < 72; ++i) {
                int want = bit(before, i);
                if (i >= c.dx && i < c.dx + c.width) {
                    // Destination bit i comes from source bit sx + i - dx; from 3 to 11,
                    // destination bit 11 takes source bit 3.
                    const int fresh = bit(source.bytes, c.sx + i - c.dx);
                    want = mode == kCombineReplace ? fresh
                           : mode == kCombineAnd   ? want & fresh
                           : mode == kCombineOr    ? want | fresh
                                                   : want ^ fresh;
                }
                ASSERT_EQ(bit(destination.bytes, i), want) << "bit " << i;
            }
        }
    }
}

TEST(ImgFill, NibblesAndThreeByteWhite)
{
    Buffer four(4, Rect{0, 8, 0, 1});
    const std::uint8_t ten = 0x0A;
    // A 4-bit value is given in the low nibble of its byte. Pixels 1 to 4 cover the low half of
    // byte 0, all of byte 1 and the high half of byte 2, hence 0A AA A0.
    ASSERT_EQ(ImgFill::fill(4, four.bytes.data(), four.rect, Rect{1, 4, 0, 1}, &ten), 0u);
    EXPECT_EQ(Bytes(four.bytes.begin(), four.bytes.begin() + 4), (Bytes{0x0A, 0xAA, 0xA0, 0x00}));
    Buffer rgb(24, Rect{0, 2, 0, 1});
    const std::uint8_t white[3] = {255, 128, 128};
    ASSERT_EQ(ImgFill::fill(24, rgb.bytes.data(), rgb.rect, rgb.rect, white), 0u);
    EXPECT_EQ(Bytes(rgb.bytes.begin(), rgb.bytes.begin() + 6), (Bytes{255, 128, 128, 255, 128, 128}));
}

TEST(ImgFill, ThreeBytePixelsFromAnyColumnLeaveTheirNeighbours)
{
    // A colour is written by doubling, a grey as one run: every width and
    // start within a 16-pixel line, the bytes around them kept.
    const std::uint8_t colour[3] = {1, 2, 3}, grey[3] = {7, 7, 7};
    for (const std::uint8_t* value : {colour, grey})
        for (std::int32_t x : {0, 1, 3})
            for (std::int32_t width : {1, 2, 3, 4, 5, 7, 8, 11}) {
                Buffer rgb(24, Rect{0, 16, 0, 2});
                // The 96 bytes all hold different values, so a neighbour that was moved or
                // overwritten cannot pass for an untouched one.
                for (std::size_t k = 0; k < rgb.bytes.size(); ++k)
                    rgb.bytes[k] = std::uint8_t(0xC0 + k);
                Bytes want = rgb.bytes;
                for (std::int32_t i = x; i < x + width; ++i)
                    std::memcpy(&want[rgb.stride + 3 * std::size_t(i)], value, 3);
                ASSERT_EQ(ImgFill::fill(24, rgb.bytes.data(), rgb.rect, Rect{x, width, 1, 1}, value), 0u);
                EXPECT_EQ(rgb.bytes, want) << int(value[0]) << " from " << x << ", " << width << " wide";
            }
}

TEST(ImgBpp, WidensBilevelAndGreysFromWholeBytes)
{
    Buffer bilevel(1, Rect{0, 16, 0, 2});
    bilevel.line(0)[0] = 0b10110000;
    bilevel.line(0)[1] = 0xFF;
    bilevel.line(1)[0] = 0x0F;
    auto* bits = new MemImage(kColourBilevel, bilevel);
    ImgBpp eight(bits, 8);
    ASSERT_EQ(eight.pendingError(), 0u);
    EXPECT_EQ(eight.getColInfo()->colourSpace(), kColourGrey256);
    Buffer out(8, Rect{0, 16, 0, 2}, 0x77);
    Rect got;
    // Bits 1, 0, 1, 1 become FF, 00, FF, FF. The byte after them has to keep its 0x77, which shows
    // that the read stops at the fourth pixel although the source byte holds eight.
    ASSERT_EQ(eight.readRect(out.bytes.data(), out.rect, Rect{0, 4, 0, 1}, kCombineReplace, got), 0u);
    EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.begin() + 5), (Bytes{0xFF, 0x00, 0xFF, 0xFF, 0x77}));
    EXPECT_EQ(got, (Rect{0, 4, 0, 1}));
    // Whole bytes go eight pixels at a time, the rest pixel by pixel.
    Buffer wide(8, Rect{0, 16, 0, 2}, 0x77);
    // Thirteen pixels are one whole byte and five left over, so both ways of widening run in one
    // read; byte 13 stays 0x77.
    ASSERT_EQ(eight.readRect(wide.bytes.data(), wide.rect, Rect{0, 13, 0, 1}, kCombineReplace, got), 0u);
    EXPECT_EQ(Bytes(wide.bytes.begin(), wide.bytes.begin() + 14),
              (Bytes{0xFF, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x77}));
    // From x 5: read from a whole byte, written from 5 on only.
    Buffer out5(8, Rect{0, 16, 0, 2}, 0x77);
    ASSERT_EQ(eight.readRect(out5.bytes.data(), out5.rect, Rect{5, 6, 1, 1}, kCombineReplace, got), 0u);
    EXPECT_EQ(Bytes(out5.line(1), out5.line(1) + 12), (Bytes{0x77, 0x77, 0x77, 0x77, 0x77, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x77}));
    // With AND over white, the pixels appear as if replaced.
    Buffer white(8, Rect{0, 16, 0, 2}, 0xFF);
    // AND with 0xFF gives back the incoming value, so a buffer that starts out white shows the
    // same pixels as a replace.
    ASSERT_EQ(eight.readRect(white.bytes.data(), white.rect, Rect{0, 4, 0, 1}, kCombineAnd, got), 0u);
    EXPECT_EQ(Bytes(white.bytes.begin(), white.bytes.begin() + 4), (Bytes{0xFF, 0x00, 0xFF, 0xFF}));
    // The image ends at x 16, so a request from x 40 succeeds with an empty rectangle. Callers
    // have to look at got as well as the error.
    ASSERT_EQ(eight.readRect(white.bytes.data(), white.rect, Rect{40, 4, 0, 1}, kCombineReplace, got), 0u);
    EXPECT_TRUE(got.isEmpty());

    Buffer greys(4, Rect{0, 2, 0, 1});
    greys.line(0)[0] = 0x3C;
    ImgBpp widened(new MemImage(kColourGrey16, greys), 8);
    Buffer grey8(8, Rect{0, 2, 0, 1});
    ASSERT_EQ(widened.readRect(grey8.bytes.data(), grey8.rect, grey8.rect, kCombineReplace, got), 0u);
    // The nibble moves to the high half and the low half stays zero: 3 becomes 0x30, not 0x33.
    // C41281 below repeats the nibble instead, so the two widenings are not interchangeable.
    EXPECT_EQ(Bytes(grey8.bytes.begin(), grey8.bytes.begin() + 2), (Bytes{0x30, 0xC0}));
}

TEST(ImgClpFl, OpaqueAndTransparentAreas)
{
    Buffer image(8, Rect{0, 60, 0, 40}, 0x10);
    // The last argument, 1, asks for an opaque area: what the 60 × 40 image does not cover is
    // delivered as white, and the delivered rectangle is the whole area.
    ImgClpFl opaque(new MemImage(kColourGrey256, image), Rect{0, 100, 0, 100}, 1);
    Buffer page(8, Rect{0, 100, 0, 100}, 0x55);
    Rect got;
    ASSERT_EQ(opaque.readRect(page.bytes.data(), page.rect, page.rect, kCombineReplace, got), 0u);
    EXPECT_EQ(got, (Rect{0, 100, 0, 100}));
    EXPECT_EQ(page.line(0)[59], 0x10);
    EXPECT_EQ(page.line(0)[60], 0xFF);
    EXPECT_EQ(page.line(50)[0], 0xFF);

    // With 0 only the part under the image is delivered, and it is combined by AND although the
    // caller asks for a replace: 0x33 & 0x10 is 0x10.
    ImgClpFl transparent(new MemImage(kColourGrey256, image), Rect{0, 100, 0, 100}, 0);
    Buffer under(8, Rect{0, 100, 0, 100}, 0x33);
    ASSERT_EQ(transparent.readRect(under.bytes.data(), under.rect, under.rect, kCombineReplace, got), 0u);
    EXPECT_EQ(got, (Rect{0, 60, 0, 40}));
    EXPECT_EQ(under.line(0)[0], 0x10);   // ANDed in
    EXPECT_EQ(under.line(0)[60], 0x33);  // nothing else changes
    ASSERT_EQ(transparent.readRect(under.bytes.data(), under.rect, Rect{200, 5, 0, 5}, kCombineReplace, got), 0u);
    EXPECT_TRUE(got.isEmpty());
    // A transparent area refuses OR with code 2, even for a rectangle it could deliver under
    // replace.
    EXPECT_EQ(codeOf(transparent.readRect(under.bytes.data(), under.rect, under.rect, kCombineOr, got)), 2);

    Buffer ycc(24, Rect{0, 1, 0, 1}, 0);
    ImgClpFl luma(new MemImage(kColourYCbCr, ycc), Rect{0, 2, 0, 1}, 1);
    Buffer row(24, Rect{0, 2, 0, 1}, 0);
    ASSERT_EQ(luma.readRect(row.bytes.data(), row.rect, row.rect, kCombineReplace, got), 0u);
    // White depends on the colour space: in YCbCr it is full luma with both chroma bytes at the
    // middle, 255, 128, 128. Three bytes of 255 would be a tint.
    EXPECT_EQ(Bytes(row.bytes.begin() + 3, row.bytes.begin() + 6), (Bytes{255, 128, 128}));

    // No upstream: the read answers the pending error, never reaches a null.
    ImgClpFl orphan(nullptr, Rect{0, 1, 0, 1}, 1);
    EXPECT_EQ(codeOf(orphan.readRect(row.bytes.data(), row.rect, row.rect, kCombineReplace, got)), 2);
}

TEST(GreyDepth, WidenNarrowBlocksAndSeeks)
{
    // Widening repeats each nibble, so 0 to 15 spreads over 0 to 255: 8 becomes 0x88 and F becomes
    // 0xFF.
    C41281 widen(new test::MemRas(kColourGrey16, 4, 4, {{0x0F, 0x8A}}, 1), 1);
    EXPECT_EQ(test::readAll(widen, 4), (std::vector<Bytes>{{0x00, 0xFF, 0x88, 0xAA}}));
    // Narrowing keeps the high nibble of each byte without rounding: 0x12 and 0xFE pack into 0x1F.
    C81241 narrow(new test::MemRas(kColourGrey256, 8, 2, {{0x12, 0xFE}}, 1), 1);
    EXPECT_EQ(test::readAll(narrow, 1), (std::vector<Bytes>{{0x1F}}));
    std::uint32_t bytes = 0;
    // The last argument is the line alignment. Five pixels need 5 bytes at 8 bits and 3 bytes at 4
    // bits, which a 4-byte alignment rounds up to 8 and 4.
    C41281 five(new test::MemRas(kColourGrey16, 4, 5, {{0}}, 1), 4);
    C81241 fiveNarrow(new test::MemRas(kColourGrey256, 8, 5, {{0}}, 1), 4);
    five.getBytesPerLine(bytes);
    EXPECT_EQ(bytes, 8u);
    fiveNarrow.getBytesPerLine(bytes);
    EXPECT_EQ(bytes, 4u);
    // Lines of 30,000 bytes: a block holds two; a read of three refills in the same call.
    std::vector<Bytes> wide(3, Bytes(30000, 0x20));
    // The mark sits on the third line, the one that comes after the refill. F0 and 20 narrow to
    // F2, so a repeated earlier block would show 22 there.
    wide[2][0] = 0xF0;
    C81241 blocks(new test::MemRas(kColourGrey256, 8, 30000, wide, 1), 1);
    std::vector<std::uint8_t> out(3 * 15000);
    std::uint32_t got = 0;
    ASSERT_EQ(blocks.readLines(out.data(), 3, got), 0u);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(out[2 * 15000], 0xF2);
    EXPECT_EQ(out[15000], 0x22);
    std::uint32_t at = 0;
    // Position 3, just behind the last of three lines, is a valid place to seek to; position 4 is
    // refused with code 2.
    EXPECT_EQ(blocks.seekLine(3, kLineFromStart, at), 0u);
    EXPECT_EQ(codeOf(blocks.seekLine(4, kLineFromStart, at)), 2);
}

} // namespace
