// Raster interfaces: line geometry, the seek rule, grey-to-bilevel dithering
// through the line filter and the rectangle stage, and palette expansion.

#include "imaging/raster/gray2bi.h"
#include "imaging/raster/imgfill.h"
#include "imaging/raster/pal2rgb.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace vexa;
using vexa::test::MemRas;

// A grey image (one value per pixel, 4 or 8 bits) read by rectangles; it
// counts the rectangles asked of it.
class MemImg : public ImgSrc {
public:
    // Takes one byte per pixel, row by row, even when the depth is 4. The vector must hold width
    // times height values, since readRect indexes it without a bounds test.
    MemImg(std::uint16_t depth, std::int32_t width, std::int32_t height, std::vector<std::uint8_t> pixels)
        : depth_(depth), width_(width), height_(height), pixels_(std::move(pixels))
    {
    }
    Error getBitsPerPixel(std::uint16_t& d) override { d = depth_; return 0; }
    Error getExtent(Rect& e) override { e = Rect::make(0, width_, 0, height_); return 0; }
    // Ignores the combine mode and writes pixels straight into the buffer. Positions are taken
    // relative to bufferRect, so the buffer may begin anywhere in the image as long as it covers
    // the delivered rectangle.
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t, Rect& delivered) override
    {
        ++reads;
        // Clipping uses the stored size, not getExtent, so a subclass can claim a larger extent
        // and still deliver only the pixels it has. Rect::make takes x, width, y, height in that
        // order.
        delivered = Rect::make(0, width_, 0, height_);
        delivered.intersectWith(requested);
        std::uint32_t stride = 0;
        // The line length follows the buffer's width, not the request's, and is padded to 4 bytes:
        // a 4-bit buffer 5 pixels wide needs 3 bytes and gets 4.
        ImgUtl::bytesPerLine(depth_, std::uint32_t(bufferRect.width), stride, 4);
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (int y = delivered.y; y < delivered.y + delivered.height; ++y)
            for (int x = delivered.x; x < delivered.x + delivered.width; ++x) {
                const std::uint8_t v = pixels_[std::size_t(y) * width_ + x];
                const std::size_t col = std::size_t(x - bufferRect.x);
                std::uint8_t* line = out + std::size_t(y - bufferRect.y) * stride;
                // At 4 bits an even column goes into the high nibble and an odd one into the low
                // nibble, and the neighbour in the same byte is kept. Column 5 is the low nibble
                // of byte 2.
                if (depth_ == 8)
                    line[col] = v;
                else
                    line[col / 2] = std::uint8_t(col & 1 ? (line[col / 2] & 0xF0) | v : (line[col / 2] & 0x0F) | (v << 4));
            }
        return 0;
    }
    const ColInfo* getColInfo() override { return &colour_; }
    // Lets a test see that one large request was served in several strips.
    int reads = 0;

private:
    // Stays 256-level grey even when depth_ is 4, so a stage above has to take the depth from
    // getBitsPerPixel and not from this description.
    ColInfo colour_{kColourGrey256};
    std::uint16_t depth_;
    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint8_t> pixels_;
};

TEST(ImgUtl, LineAndStripGeometry)
{
    // The limit applies after alignment: 21841 pixels of 24 bits are 65523 bytes, which round up
    // to 65524 and give code 5. With code 5 the size is still reported, held at 0xFFFFFFFF where
    // it would overflow; an unsupported depth such as 3 gives code 2 and a size of 0.
    struct Case { std::uint16_t depth; std::uint32_t width; std::uint16_t align; std::uint32_t bytes; std::uint16_t code; };
    for (const Case& c : {Case{1, 17, 4, 4, 0}, Case{24, 21844, 1, 65532, 5}, Case{24, 21841, 4, 65524, 5},
                          Case{3, 10, 4, 0, 2}, Case{2, 5, 1, 2, 0}, Case{4, 5, 4, 4, 0}, Case{16, 3, 4, 8, 0},
                          Case{8, 0xFFFFFFFF, 4, 0xFFFFFFFF, 5}}) {
        // Starts at a value no case expects, so the 0 for depth 3 must really have been written.
        std::uint32_t bytes = 99;
        const Error e = ImgUtl::bytesPerLine(c.depth, c.width, bytes, c.align);
        EXPECT_EQ(bytes, c.bytes) << c.depth << "/" << c.width;
        EXPECT_EQ(codeOf(e), c.code) << c.depth << "/" << c.width;
    }
    std::uint32_t bytes = 0;
    // Depth 2 is refused here although bytesPerLine accepts it. The packed size has no padding: 5
    // pixels of 4 bits are 20 bits, hence 3 bytes.
    EXPECT_EQ(codeOf(ImgUtl::packedBytesPerLine(2, 8, bytes)), 2);
    EXPECT_EQ(ImgUtl::packedBytesPerLine(4, 5, bytes), 0u);
    EXPECT_EQ(bytes, 3u);

    // A width of 0 is no error and yields 0 lines, written over the 7. For width 10 the aligned
    // line is 12 bytes, and 1000 / 12 gives 83 whole lines.
    std::uint32_t lines = 7;
    EXPECT_EQ(ImgUtl::linesPerBuffer(8, 0, 1000, lines, 4), 0u);
    EXPECT_EQ(lines, 0u);
    EXPECT_EQ(ImgUtl::linesPerBuffer(8, 10, 1000, lines, 4), 0u);
    EXPECT_EQ(lines, 83u);

    EXPECT_EQ(ImgUtl::stripBytes(24, 1000, 100, bytes), 0u);
    EXPECT_EQ(bytes, 63000u);   // 21 whole lines of 3000 bytes fit into 65,523
    // An image that fits into one strip gets exactly its own size, 3 lines of 100 bytes, not the
    // largest size possible.
    EXPECT_EQ(ImgUtl::stripBytes(8, 100, 3, bytes), 0u);
    EXPECT_EQ(bytes, 300u);
    std::uint16_t strips = 0;
    // The layout is worked back from the strip size: 63000 / 3000 gives 21 lines, and 100 lines
    // need four full strips plus one of 16.
    EXPECT_EQ(ImgUtl::stripLayout(24, 1000, 100, 63000, lines, strips), 0u);
    EXPECT_EQ(lines, 21u);
    EXPECT_EQ(strips, 5);

    std::uint8_t* buffer = nullptr;
    std::uint32_t strip = 0;
    // An image without width succeeds with no buffer and no strips. The count held 5 from the call
    // above, so the 0 shows that it is reset.
    EXPECT_EQ(ImgUtl::imageSize(8, 0, 50, lines, strip, strips, buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(strips, 0);
    // This call allocates one strip, not the whole image, and the caller has to free it.
    EXPECT_EQ(ImgUtl::imageSize(24, 1000, 100, lines, strip, strips, buffer), 0u);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(strip, 63000u);
    EXPECT_EQ(strips, 5);
    // vexamem_Free takes the address of a void pointer, so the typed pointer is copied into one
    // first.
    void* block = buffer;
    vexamem_Free(&block, __LINE__, "test");
}

TEST(RasFilt, SeekRule)
{
    struct Case { std::int32_t offset; std::int32_t origin; std::uint16_t code; std::uint32_t position; };
    for (const Case& c : {Case{-1, 0, 2, 40}, Case{5, 2, 2, 40}, Case{-5, 2, 0, 95}, Case{1000, 1, 0, 100},
                          Case{-1000, 1, 0, 0}, Case{0, 1, 0, 40}, Case{30, 0, 0, 30}, Case{0, 3, 2, 40}}) {
        std::uint32_t position = 40;
        EXPECT_EQ(codeOf(RasFilt::seekByRule(c.offset, c.origin, 40, 100, position)), c.code) << c.offset << "," << c.origin;
        EXPECT_EQ(position, c.position) << c.offset << "," << c.origin;
    }
}

TEST(RasFilt, ForwardingBasesAndNullUpstreams)
{
    std::vector<std::vector<std::uint8_t>> rows(3, std::vector<std::uint8_t>{1, 2, 3});
    // The MemRas arguments are colour space, bits per pixel, width and lines. Three pixels of 8
    // bits make a line of 4 bytes because of the padding.
    RasFiltForward forward(new MemRas(kColourGrey256, 8, 3, rows));
    std::uint16_t depth = 0;
    std::uint32_t bytes = 0;
    EXPECT_EQ(forward.getBitsPerPixel(depth), 0u);
    EXPECT_EQ(forward.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(bytes, 4u);
    std::uint32_t position = 0;
    EXPECT_EQ(forward.seekLine(-1, kLineFromEnd, position), 0u);
    EXPECT_EQ(position, 2u);

    RasFiltForward orphan(nullptr);   // a diagnostic record only
    EXPECT_EQ(orphan.pendingError(), 0u);
    // Unlike the line base above, the image base turns a null upstream into a pending error.
    ImgSrcFilter orphanImage(nullptr);
    EXPECT_EQ(codeOf(orphanImage.pendingError()), 2);
}

// A 4 × 4 block of one grey value through the line filter: the bits it gives.
std::vector<std::uint8_t> ditheredBlock(std::uint32_t type, std::uint16_t depth, std::uint8_t value)
{
    // A 4-bit pixel value fills both nibbles, so 7 becomes 0x77 and two bytes hold the row of four
    // equal pixels.
    const std::uint8_t packed = depth == 8 ? value : std::uint8_t(value << 4 | value);
    std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>(depth == 8 ? 4 : 2, packed));
    RasGr2Bi filter(new MemRas(depth == 8 ? kColourGrey256 : kColourGrey16, depth, 4, rows), type);
    EXPECT_EQ(filter.pendingError(), 0u);
    // Four lines of 4 bytes: a row of four 1-bit pixels needs one byte, and the filter pads it to
    // four.
    std::uint8_t out[16] = {};
    std::uint32_t delivered = 0;
    EXPECT_EQ(filter.readLines(out, 4, delivered), 0u);
    EXPECT_EQ(delivered, 4u);
    // The four pixels sit in the top half of each line's first byte. Shifting by 4 puts column 0
    // in bit 3 and drops the bits that carry no pixel.
    return {std::uint8_t(out[0] >> 4), std::uint8_t(out[4] >> 4), std::uint8_t(out[8] >> 4), std::uint8_t(out[12] >> 4)};
}

TEST(Dither, ThresholdsOfTheFourTypes)
{
    using Rows = std::vector<std::uint8_t>;   // per matrix row, bit 3 = column 0
    // The pairs of neighbouring values pin a threshold down, because a pixel is white only when it
    // is greater than its matrix entry. For type 0 at 8 bits 128 stays black and 129 turns white,
    // so the entries are 128; for type 2 the smallest entry is 30, at row 3, columns 2 and 3.
    struct Case { std::uint32_t type; std::uint16_t depth; std::uint8_t value; Rows rows; };
    const Rows none{0, 0, 0, 0};
    const Rows all{15, 15, 15, 15};
    for (const Case& c : {Case{0, 8, 128, none}, Case{0, 8, 129, all}, Case{0, 4, 8, none}, Case{0, 4, 9, all},
                          Case{2, 8, 31, Rows{0, 0, 0, 0b0011}}, Case{2, 8, 30, none},
                          Case{1, 4, 7, Rows{0b0011, 0b0011, 0b1100, 0b1100}},
                          Case{3, 8, 100, Rows{0b1101, 0b0000, 0b0000, 0b1011}}}) {
        EXPECT_EQ(ditheredBlock(c.type, c.depth, c.value), c.rows) << c.type << "/" << c.depth << "/" << int(c.value);
    }
    // Black must stay black and full white must stay white in each type. With a strict comparison
    // the second holds only if no matrix entry reaches 255, or 15 at 4 bits.
    for (std::uint32_t type = 0; type < 4; ++type) {
        EXPECT_EQ(ditheredBlock(type, 8, 0), none) << type;
        EXPECT_EQ(ditheredBlock(type, 4, 0), none) << type;
        EXPECT_EQ(ditheredBlock(type, 8, 255), all) << type;
        EXPECT_EQ(ditheredBlock(type, 4, 15), all) << type;
    }
}

TEST(Dither, LineFilterKeepsTheBitsBeyondItsPixelsAndRefusesBadUpstreams)
{
    // Thirteen pixels of 200 all turn white under type 0. They end five bits into the second byte,
    // which brings the unused bits of that byte into play.
    std::vector<std::vector<std::uint8_t>> rows(2, std::vector<std::uint8_t>(13, 200));
    RasGr2Bi filter(new MemRas(kColourGrey256, 8, 13, rows), 0);
    std::uint32_t bytes = 0;
    std::uint16_t depth = 0;
    EXPECT_EQ(filter.getBytesPerLine(bytes), 0u);
    EXPECT_EQ(filter.getBitsPerPixel(depth), 0u);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(filter.getColInfo()->colourSpace(), kColourBilevel);
    std::uint8_t out[8];
    // The fill pattern shows which bits the filter leaves alone: 0x05 has its low three bits set
    // to 101, just the part of the second byte that lies beyond pixel 13.
    std::memset(out, 0x05, sizeof out);
    std::uint32_t delivered = 0;
    // Asking for five lines when only two remain is no error. The count comes back as 2, and the
    // 8-byte buffer is large enough for that alone.
    EXPECT_EQ(filter.readLines(out, 5, delivered), 0u);
    EXPECT_EQ(delivered, 2u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFD);   // five pixels, then the buffer's 0b101 kept
    EXPECT_EQ(out[2], 0x05);
    // Reading at the end succeeds with 0 lines, so a caller must stop on the count and not on the
    // error.
    EXPECT_EQ(filter.readLines(out, 5, delivered), 0u);
    EXPECT_EQ(delivered, 0u);

    // Types run from 0 to 3. A constructor cannot return the error, so it is kept as pending and
    // the next read returns it too.
    RasGr2Bi badType(new MemRas(kColourGrey256, 8, 13, rows), 4);
    EXPECT_EQ(codeOf(badType.pendingError()), 2);
    EXPECT_EQ(codeOf(badType.readLines(out, 1, delivered)), 2);
    RasGr2Bi otherSpace(new MemRas(kColourFixed16, 8, 13, rows), 1);   // a diagnostic record only
    EXPECT_EQ(otherSpace.pendingError(), 0u);
    // A depth of 1 does set a pending error, unlike the unexpected colour space above; which code
    // it carries is left open.
    RasGr2Bi oneBit(new MemRas(kColourBilevel, 1, 13, rows), 1);
    EXPECT_NE(oneBit.pendingError(), 0u);
}

TEST(Dither, TheMatrixRowFollowsTheImageLineAcrossReads)
{
    // Type 2, 8-bit, value 31: white only at row 3, columns 2 and 3.
    std::vector<std::vector<std::uint8_t>> rows(8, std::vector<std::uint8_t>(8, 31));
    RasGr2Bi filter(new MemRas(kColourGrey256, 8, 8, rows), 2);
    std::vector<std::uint8_t> bits;
    std::uint8_t out[16];
    std::uint32_t delivered = 0;
    for (std::uint32_t n : {3u, 1u, 4u}) {
        ASSERT_EQ(filter.readLines(out, n, delivered), 0u);
        ASSERT_EQ(delivered, n);
        for (std::uint32_t i = 0; i < n; ++i)
            bits.push_back(out[4 * i]);
    }
    EXPECT_EQ(bits, (std::vector<std::uint8_t>{0, 0, 0, 0x33, 0, 0, 0, 0x33}));
}

std::vector<std::uint8_t> ramp(std::int32_t width, std::int32_t height, std::uint8_t top)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height);
    // Gives repeatable values from 0 to top that differ between neighbours and between lines. With
    // width 24 and top 255, pixel 25 is (925 + 11) % 256 = 168. The sum top + 1 is computed as an
    // int, so 255 does not wrap to 0.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t((i * 37 + i / std::size_t(width) * 11) % (top + 1));
    return pixels;
}

TEST(Gray2Bi, ConstructionKeepsTheOptionAndDescribesBilevel)
{
    std::int32_t option = 7;
    // The option is passed by pointer but read during construction: changing the variable
    // afterwards leaves the stage at 7. The out-of-range value is accepted here and refused with
    // code 14 only when pixels are read.
    Gray2Bi stage(new MemImg(8, 4, 4, std::vector<std::uint8_t>(16, 200)), &option);
    option = 1;
    EXPECT_EQ(stage.pendingError(), 0u);
    EXPECT_EQ(stage.bilevelOption(), 7);
    std::uint16_t depth = 0;
    EXPECT_EQ(stage.getBitsPerPixel(depth), 0u);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(stage.getColInfo()->colourSpace(), kColourBilevel);
    EXPECT_EQ(stage.getColInfo()->entryCount(), 2u);
    Rect extent;
    EXPECT_EQ(stage.getExtent(extent), 0u);
    EXPECT_EQ(extent, Rect::make(0, 4, 0, 4));

    std::uint8_t buffer[16];
    std::memset(buffer, 0x5A, sizeof buffer);
    // Starts non-empty so that the failing read must be seen to clear it.
    Rect delivered = Rect::make(1, 1, 1, 1);
    const Rect all = Rect::make(0, 4, 0, 4);
    EXPECT_EQ(codeOf(stage.readRect(buffer, all, all, kCombineReplace, delivered)), 14);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(buffer[0], 0x5A);   // nothing written
}

TEST(Gray2Bi, CombineModesChangeOnlyTheRectanglesBits)
{
    // 8-bit grey, 24 × 4; a request of width 3 at column 2 of a buffer at 0.
    const auto pixels = ramp(24, 4, 255);
    std::int32_t option = 1;
    Gray2Bi stage(new MemImg(8, 24, 4, pixels), &option);
    const Rect bufferRect = Rect::make(0, 24, 0, 4);   // 4 bytes a line
    // Columns 2 to 4 of a buffer that starts at 0 are the bits 0x20, 0x10 and 0x08 of each line's
    // first byte, together 0x38.
    const Rect narrow = Rect::make(2, 3, 0, 4);
    std::uint8_t replaced[16];
    // Starting from zero makes this result a mask as well: bits outside the rectangle are 0, and
    // the comparisons with the other modes below rely on that.
    std::memset(replaced, 0, sizeof replaced);
    Rect delivered;
    ASSERT_EQ(stage.readRect(replaced, bufferRect, narrow, kCombineReplace, delivered), 0u);
    EXPECT_EQ(delivered, narrow);
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(replaced[4 * line] & ~0x38, 0) << line;   // only bits 2..4 of the first byte
        for (int b = 1; b < 4; ++b)
            EXPECT_EQ(replaced[4 * line + b], 0) << line;
    }

    std::uint8_t ones[16];
    std::memset(ones, 0xFF, sizeof ones);
    ASSERT_EQ(stage.readRect(ones, bufferRect, narrow, kCombineAnd, delivered), 0u);
    std::uint8_t flipped[16];
    std::memset(flipped, 0xA5, sizeof flipped);
    ASSERT_EQ(stage.readRect(flipped, bufferRect, narrow, kCombineXor, delivered), 0u);
    std::uint8_t ored[16];
    std::memset(ored, 0x00, sizeof ored);
    ASSERT_EQ(stage.readRect(ored, bufferRect, narrow, kCombineOr, delivered), 0u);
    std::uint8_t untouched[16];
    std::memset(untouched, 0x3C, sizeof untouched);
    // Mode 9 is not a known one: the call still succeeds, and the buffer keeps its contents.
    ASSERT_EQ(stage.readRect(untouched, bufferRect, narrow, 9, delivered), 0u);
    for (int i = 0; i < 16; ++i) {
        // AND onto ones leaves the dithered bits inside the rectangle and ones elsewhere, so bytes
        // 1 to 3 of each line must still be 0xFF. XOR and OR with a 0 change nothing, which is why
        // the next two checks can use the replaced bytes directly.
        EXPECT_EQ(ones[i], std::uint8_t(replaced[i] | ~0x38 | (i % 4 ? 0xFF : 0))) << i;
        EXPECT_EQ(flipped[i], std::uint8_t(0xA5 ^ replaced[i])) << i;
        EXPECT_EQ(ored[i], replaced[i]) << i;
        EXPECT_EQ(untouched[i], 0x3C) << i;
    }
}

TEST(Gray2Bi, DeliveredIsWhatTheUpstreamGave)
{
    // An upstream that claims 8 lines and has 4.
    class Short : public MemImg {
    public:
        using MemImg::MemImg;
        // Only the claim is enlarged. The inherited readRect still clips to the four stored lines,
        // so the stage asks for eight and gets four.
        Error getExtent(Rect& e) override { e = Rect::make(0, 8, 0, 8); return 0; }
    };
    std::int32_t option = 0;
    Gray2Bi stage(new Short(8, 8, 4, std::vector<std::uint8_t>(32, 200)), &option);
    std::uint8_t buffer[32] = {};
    Rect delivered;
    const Rect all = Rect::make(0, 8, 0, 8);
    ASSERT_EQ(stage.readRect(buffer, all, all, kCombineReplace, delivered), 0u);
    EXPECT_EQ(delivered, Rect::make(0, 8, 0, 4));
    EXPECT_EQ(buffer[3 * 4], 0xFF);
    EXPECT_EQ(buffer[4 * 4], 0x00);   // no line came: nothing written
}

TEST(Gray2Bi, ThePatternDoesNotDependOnHowTheRequestIsSplit)
{
    // 8-bit 1000 × 200 needs four strips; 4-bit 1000 × 300 (500 bytes a line) three.
    for (std::uint16_t depth : {std::uint16_t(8), std::uint16_t(4)}) {
        const std::int32_t width = 1000;
        const std::int32_t height = depth == 8 ? 200 : 300;
        const auto pixels = ramp(width, height, depth == 8 ? 255 : 15);
        for (std::int32_t option = 0; option < 4; ++option) {
            // The raw pointer is kept beside the stage only to read the counter later, while the
            // stage is still in scope.
            auto* image = new MemImg(depth, width, height, pixels);
            Gray2Bi stage(image, &option);
            // The buffer is larger than the image, with 3 columns to the left, 7 to the right and
            // 2 lines above and below. Asking for all of it tests the clipping, and the margin
            // must stay 0.
            const Rect bufferRect = Rect::make(-3, 1010, -2, height + 4);
            const std::uint32_t stride = 128;   // bytesPerLine(1, 1010, 4)
            std::vector<std::uint8_t> whole(stride * (height + 4), 0);
            Rect delivered;
            ASSERT_EQ(stage.readRect(whole.data(), bufferRect, bufferRect, kCombineReplace, delivered), 0u);
            EXPECT_EQ(delivered, Rect::make(0, width, 0, height));
            EXPECT_GT(image->reads, 2);

            std::vector<std::uint8_t> pieces(whole.size(), 0);
            for (const Rect& piece : {Rect::make(0, 333, 0, 77), Rect::make(333, 667, 0, 77),
                                      Rect::make(0, 5, 77, height - 77), Rect::make(5, 995, 77, height - 77)})
                ASSERT_EQ(stage.readRect(pieces.data(), bufferRect, piece, kCombineReplace, delivered), 0u);
            ASSERT_EQ(pieces, whole) << depth << "/" << option;

            // Each bit by the rule: pixel (x, y) lies at bit x + 3 of buffer line y + 2.
            const std::uint8_t* m = ditherMatrix(std::uint32_t(option), depth);
            // Steps of 7 lines and 3 columns share no factor with 4, so the sample still reaches
            // each of the 16 matrix cells.
            for (std::int32_t y = 0; y < height; y += 7)
                for (std::int32_t x = 0; x < width; x += 3) {
                    const std::uint32_t p = std::uint32_t(x + 3);
                    // The matrix row follows the image line, but the column follows the bit
                    // position in the buffer, three more than x here. Pixel x = 3, y = 7 has p = 6
                    // and uses entry 3 * 4 + 2 = 14.
                    const bool white = pixels[std::size_t(y) * width + x] > m[(y & 3) * 4 + (p & 3)];
                    // The leftmost pixel of a byte is its highest bit, so p = 6 is read by
                    // shifting byte 0 right by 1.
                    const bool bit = (whole[std::size_t(y + 2) * stride + p / 8] >> (7 - p % 8)) & 1;
                    ASSERT_EQ(bit, white) << depth << "/" << option << " at " << x << "," << y;
                }
        }
    }
}

TEST(Pal4, ExpandsNibblesToPaletteEntries)
{
    std::uint8_t palette[48];
    // The three components of an entry differ in their formula, so a swapped component or a wrong
    // index shows up: entry 10 is 10, 160, 245.
    for (int k = 0; k < 16; ++k) {
        palette[3 * k] = std::uint8_t(k);
        palette[3 * k + 1] = std::uint8_t(16 * k);
        palette[3 * k + 2] = std::uint8_t(255 - k);
    }
    const std::uint8_t source[4] = {0x12, 0x3F, 0xAB, 0xCD};   // two lines of two bytes
    std::uint8_t out[24];
    std::memset(out, 0xEE, sizeof out);
    // With three pixels a line the last nibble of each source line, F and then D, is padding and
    // must not be expanded.
    ExpandPal4ToRGB(source, out, 3, 2, 12, palette, 2);
    const std::uint8_t first[9] = {1, 16, 254, 2, 32, 253, 3, 48, 252};
    const std::uint8_t second[9] = {10, 160, 245, 11, 176, 244, 12, 192, 243};
    EXPECT_EQ(std::memcmp(out, first, 9), 0);
    EXPECT_EQ(std::memcmp(out + 12, second, 9), 0);
    for (int i : {9, 10, 11, 21, 22, 23})
        EXPECT_EQ(out[i], 0xEE) << i;   // the bytes between lines stay

    std::memset(out, 0xEE, sizeof out);
    // At width 1 the second source line still begins at its own byte, 0xAB, not at the unused
    // nibble of the first.
    ExpandPal4ToRGB(source, out, 1, 2, 3, palette, 2);   // high nibble only
    const std::uint8_t single[6] = {1, 16, 254, 10, 160, 245};
    EXPECT_EQ(std::memcmp(out, single, 6), 0);
    EXPECT_EQ(out[6], 0xEE);
    std::memset(out, 0xEE, sizeof out);
    // A width of 0 writes nothing, and neither does a last argument of 0 in the call after it.
    ExpandPal4ToRGB(source, out, 0, 2, 3, palette, 2);
    ExpandPal4ToRGB(source, out, 3, 2, 9, palette, 0);
    for (std::uint8_t b : out)
        EXPECT_EQ(b, 0xEE);
}

TEST(Pal2RGB, ExpandsBilevelGreyAndPaletteLines)
{
    // Takes the line length from the filter itself and starts with a zeroed buffer, so the
    // expected vectors below show padding as zeros.
    auto readAll = [](Pal2RGB& filter, std::uint32_t lines) {
        std::uint32_t stride = 0;
        filter.getBytesPerLine(stride);
        std::vector<std::uint8_t> out(stride * lines, 0);
        std::uint32_t delivered = 0;
        EXPECT_EQ(filter.readLines(out.data(), lines, delivered), 0u);
        EXPECT_EQ(delivered, lines);
        return out;
    };
    // The top three bits 101 give white, black, white. Nine bytes of colour are padded to twelve.
    Pal2RGB bilevel(new MemRas(kColourBilevel, 1, 3, {{0b10100000}}));
    std::uint16_t depth = 0;
    EXPECT_EQ(bilevel.getBitsPerPixel(depth), 0u);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(bilevel.getColInfo()->colourSpace(), kColourRgb);
    EXPECT_EQ(readAll(bilevel, 1), (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}));

    Pal2RGB grey(new MemRas(kColourGrey16, 4, 5, {{0x01, 0x23, 0xF0}, {0xFE, 0xDC, 0xB0}}));
    const auto g = readAll(grey, 2);
    // A 4-bit grey value v becomes 17 * v, which maps 15 to 255 exactly. Five pixels take 15
    // bytes, so the second line starts at byte 16; its third component is checked there and the
    // first component on line one.
    for (int i = 0; i < 5; ++i) {
        const int first[] = {0, 1, 2, 3, 15};
        const int second[] = {15, 14, 13, 12, 11};
        EXPECT_EQ(g[3 * i], 17 * first[i]) << i;
        EXPECT_EQ(g[16 + 3 * i + 2], 17 * second[i]) << i;
    }

    // A custom 2-entry palette: an index it lacks is black.
    const std::uint8_t entries[6] = {10, 20, 30, 40, 50, 60};
    class Custom : public MemRas {
    public:
        Custom(const std::uint8_t* e) : MemRas(kColourGrey256, 8, 3, {{1, 0, 200}}), custom_(e, 2, false) {}
        // Replaces the grey description of the base with the two-entry palette, while the pixels
        // stay 8-bit indices.
        const ColInfo* getColInfo() override { return &custom_; }
        ColInfo custom_;
    };
    Pal2RGB custom(new Custom(entries));
    // Index 1 gives the second entry and index 0 the first; index 200 lies past the end of the
    // palette and must not be read from it.
    EXPECT_EQ(readAll(custom, 1), (std::vector<std::uint8_t>{40, 50, 60, 10, 20, 30, 0, 0, 0, 0, 0, 0}));

    Pal2RGB twoBit(new MemRas(kColourGrey256, 2, 3, {{0}}));
    EXPECT_NE(twoBit.pendingError(), 0u);
}

} // namespace

namespace {

TEST(ImgFill, PaintsOnlyTheRectangle)
{
    const std::uint8_t tenth[1] = {0x0A};
    std::uint8_t nibbles[8];
    std::memset(nibbles, 0x33, sizeof nibbles);   // 4-bit, 16 wide: 8 bytes a line
    // Columns 1 to 4 cover the low nibble of byte 0, all of byte 1 and the high nibble of byte 2.
    // The colour 0x0A sits in the low bits of its byte and is repeated for both nibbles.
    ASSERT_EQ(ImgFill::fill(4, nibbles, Rect::make(0, 16, 0, 1), Rect::make(1, 4, 0, 1), tenth), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(nibbles, nibbles + 4), (std::vector<std::uint8_t>{0x3A, 0xAA, 0xA3, 0x33}));

    std::uint8_t bits[16];
    std::memset(bits, 0x00, sizeof bits);   // 1-bit, 40 wide: 8 bytes a line, two lines
    const std::uint8_t one[1] = {1};
    ASSERT_EQ(ImgFill::fill(1, bits, Rect::make(10, 40, 5, 2), Rect::make(13, 15, 6, 9), one), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + 16),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0xFF, 0xC0, 0, 0, 0, 0, 0}));

    std::uint8_t rgb[2 * 8];   // 24-bit, 2 × 2: 6 bytes a line, 8 with padding
    std::memset(rgb, 7, sizeof rgb);
    const std::uint8_t pink[3] = {255, 128, 128};
    // This fill covers each pixel, yet the two padding bytes keep their 7: a colour with unequal
    // components is written pixel by pixel.
    ASSERT_EQ(ImgFill::fill(24, rgb, Rect::make(0, 2, 0, 2), Rect::make(0, 2, 0, 2), pink), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + 8), (std::vector<std::uint8_t>{255, 128, 128, 255, 128, 128, 7, 7}));
    const std::uint8_t white[3] = {255, 255, 255};
    ASSERT_EQ(ImgFill::fill(24, rgb, Rect::make(0, 2, 0, 2), Rect::make(-5, 20, -5, 20), white), 0u);
    for (std::uint8_t b : rgb)
        EXPECT_EQ(b, 255);   // one fill over the whole buffer, padding included

    EXPECT_EQ(codeOf(ImgFill::fill(2, rgb, Rect::make(0, 2, 0, 2), Rect::make(0, 2, 0, 2), white)), 2);
    // The rectangle lies wholly to the right of the buffer, so nothing is left to paint, and the
    // call succeeds although the buffer is null.
    EXPECT_EQ(ImgFill::fill(8, nullptr, Rect::make(0, 2, 0, 2), Rect::make(5, 2, 0, 2), white), 0u);
}

} // namespace

namespace {

using vexa::Rect;

TEST(Rect, SetIntersectUniteAndContain)
{
    // Fields run x, width, y, height. Without a positive width and height the result is all zeros,
    // the position included, so empty results compare equal to Rect{}.
    EXPECT_EQ(Rect::make(5, 0, 7, 9), Rect{});
    Rect r{1, 1, 1, 1};
    EXPECT_EQ(r.set(5, 3, 7, -1), Rect{});
    EXPECT_EQ(r.nonEmpty(), nullptr);
    EXPECT_EQ(Rect::make(0, 5, 0, 0).nonEmpty(), nullptr);

    struct Pair { Rect a, b, intersection, unite, unionOf; };
    // The order of results is intersect, unite, unionOf. In the last pair the second right edge is
    // 10 - 2 = 8, so the union spans 0 to 8 although that operand has a negative width.
    for (const Pair& c : {
             Pair{{0, 10, 0, 10}, {10, 5, 0, 10}, {}, {0, 15, 0, 10}, {0, 15, 0, 10}},           // touching edges
             Pair{{0, 10, 0, 10}, {5, 10, 5, 10}, {5, 5, 5, 5}, {0, 15, 0, 15}, {0, 15, 0, 15}},
             Pair{{}, {3, 4, 5, 6}, {}, {3, 4, 5, 6}, {3, 4, 5, 6}},
             Pair{{3, 4, 5, 6}, {20, 0, 20, 7}, {}, {3, 4, 5, 6}, {3, 4, 5, 6}},
             // A negative extent still takes part in a union, but yields no intersection.
             Pair{{0, 4, 0, 4}, {10, -2, 0, 4}, {}, {0, 8, 0, 4}, {0, 8, 0, 4}},
         }) {
        EXPECT_EQ(c.a.intersect(c.b), c.intersection);
        Rect in = c.a;
        EXPECT_EQ(in.intersectWith(c.b), c.intersection);
        Rect box = c.a;
        EXPECT_EQ(box.unite(c.b), c.unite);
        EXPECT_EQ(Rect::unionOf(c.a, c.b), c.unionOf);
    }
    // The first operand of unionOf is looked at first; unite looks at the other first.
    Rect zero{0, 0, 5, 5};
    // An operand with width 0 is left out of the union even though its height is 5; its position
    // does not stretch the result.
    EXPECT_EQ(Rect::unionOf(zero, Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(Rect::unionOf(Rect{1, 2, 3, 4}, zero), (Rect{1, 2, 3, 4}));

    const Rect ten{0, 10, 0, 10};
    EXPECT_TRUE(ten.contains(Rect{2, 8, 2, 8}));
    EXPECT_TRUE(ten.contains(ten));
    EXPECT_TRUE(ten.contains(Rect{}));   // no emptiness test
    EXPECT_FALSE(ten.contains(Rect{2, 9, 0, 1}));

    // The adjusters do not re-normalise.
    Rect moved = ten;
    // The chained calls add to the fields as they stand: the width becomes 10 - 12 = -2 and the
    // position stays.
    moved.moveX(3).moveY(-2).addWidth(-12).addHeight(1);
    EXPECT_EQ(moved, (Rect{3, -2, -2, 11}));
    EXPECT_TRUE(moved.isEmpty());
    // An empty rectangle that was adjusted need not equal Rect{}, so emptiness has to be tested
    // with isEmpty.
    EXPECT_NE(moved, Rect{});
}

TEST(Rect, SplitIntoFourBands)
{
    struct Case { Rect b, above, left, right, below; };
    // The area of 100 by 50 is the 5000 checked at the end of the loop.
    const Rect a{0, 100, 0, 50};
    // The bands above and below take the full width; left and right cover only the lines shared
    // with b. In the first case the areas are 1000, 400, 1000 and 2000, plus 600 in common. When
    // nothing is shared, the whole of a is returned as the band above.
    for (const Case& c : {
             Case{{20, 30, 10, 20}, {0, 100, 0, 10}, {0, 20, 10, 20}, {50, 50, 10, 20}, {0, 100, 30, 20}},
             Case{{-5, 200, -5, 100}, {}, {}, {}, {}},                     // contains a
             Case{{200, 5, 0, 5}, a, {}, {}, {}},                          // disjoint
             Case{{0, 100, 0, 0}, a, {}, {}, {}},                          // empty
             Case{{0, 10, 40, 50}, {0, 100, 0, 40}, {}, {10, 90, 40, 10}, {}},
         }) {
        // Filled with nines so that a band that should be empty must actually be cleared.
        Rect above{9, 9, 9, 9}, left{9, 9, 9, 9}, right{9, 9, 9, 9}, below{9, 9, 9, 9};
        a.split(c.b, above, left, right, below);
        EXPECT_EQ(above, c.above) << c.b.x << "," << c.b.y;
        EXPECT_EQ(left, c.left) << c.b.x << "," << c.b.y;
        EXPECT_EQ(right, c.right) << c.b.x << "," << c.b.y;
        EXPECT_EQ(below, c.below) << c.b.x << "," << c.b.y;
        // The bands and the common part cover a exactly.
        const Rect common = a.intersect(c.b);
        std::int64_t area = std::int64_t{common.width} * common.height;
        for (const Rect& band : {above, left, right, below})
            area += std::int64_t{band.width} * band.height;
        EXPECT_EQ(area, 5000);
    }
}

} // namespace
