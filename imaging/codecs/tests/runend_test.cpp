// Drawing run-end lines: records to bits and grey levels at scale, the
// combine modes, the grey-value setting, limits, and the decoder's records
// drawn back into the rows its raster face gives.

#include "imaging/codecs/runend.h"
#include "imaging/codecs/tests/memcoded.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace vexa;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// Run-end records held in memory.
class MemRuns : public RunSrc {
public:
    // Each word is split low byte first, so 0x0148 is stored as 48 01. The byte order is fixed
    // here and does not follow the host's.
    MemRuns(std::uint32_t width, std::uint32_t lines, const Words& words) : width_(width), lines_(lines)
    {
        for (std::uint16_t w : words) {
            bytes_.push_back(std::uint8_t(w));
            bytes_.push_back(std::uint8_t(w >> 8));
        }
    }
    Error getBitsPerPixel(std::uint16_t& d) override { d = 1; return 0; }
    Error getBytesPerLine(std::uint32_t& b) override { b = (width_ + 7) / 8; return 0; }
    Error getExtent(Rect& e) override { e = Rect::make(0, std::int32_t(width_), 0, std::int32_t(lines_)); return 0; }
    // At the end of the records this succeeds with zero bytes delivered, so running out of runs is
    // told by the count and not by an error.
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override
    {
        delivered = std::min<std::int32_t>(count, std::int32_t(bytes_.size()) - at_);
        std::memcpy(buffer, bytes_.data() + at_, std::size_t(delivered));
        at_ += delivered;
        return 0;
    }
    // Only offset 0 moves the position, and it goes back to the start whatever the origin. Any
    // other offset just reports where the source stands, which keeps at_ within bytes_ for read().
    Error seek(std::int32_t offset, std::int32_t, std::int32_t& position) override
    {
        at_ = offset == 0 ? 0 : at_;
        position = at_;
        return 0;
    }
    Error getScale(double& x, double& y) override { x = y = 1.0; return 0; }
    const ColInfo* getColInfo() override { return &colour_; }

private:
    std::uint32_t width_, lines_;
    Bytes bytes_;
    std::int32_t at_ = 0;
    ColInfo colour_{kColourBilevel};
};

// The whole target of a RunEnd in a buffer of its own, pre-filled with fill.
Bytes draw(RunEnd& image, std::uint16_t depth, std::uint32_t mode = kCombineReplace, std::uint8_t fill = 0x5A)
{
    // The image's own extent serves as both the buffer's rectangle and the requested one. Rows are
    // aligned to 4 bytes, so 72 pixels at depth 1 take 9 bytes of a 12-byte row.
    Rect extent;
    EXPECT_EQ(image.getExtent(extent), 0u);
    std::uint32_t stride = 0;
    ImgUtl::bytesPerLine(depth, std::uint32_t(extent.width), stride, 4);
    Bytes out(std::size_t(stride) * std::uint32_t(extent.height), fill);
    Rect got;
    EXPECT_EQ(image.readRect(out.data(), extent, extent, mode, got), 0u);
    return out;
}

TEST(RunEnd, RecordsToBits)
{
    struct Case {
        const char* what;
        std::uint32_t width;
        // The first word is the record's length in bytes, here 8 words making 16. Three zero words
        // follow, then start and end pairs with the end excluded, closed by a pair equal to the
        // width. The pair 10, 20 sets bits 10 to 19: 0x3F in the second byte and 0xF0 in the
        // third.
        Words record;
        Bytes bits;   // of the first row, 4-byte aligned
    } cases[] = {
        {"a black stretch", 32, {16, 0, 0, 0, 10, 20, 32, 32}, {0x00, 0x3F, 0xF0, 0x00}},
        {"a damaged line's substitute", 72, {16, 0, 0, 0, 8, 72, 72, 72},
         {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"a narrow substitute", 40, {16, 0, 0, 0, 0, 40, 40, 40}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RunEnd image(new MemRuns(c.width, 1, c.record), 1, Map());
        ASSERT_EQ(image.pendingError(), 0u) << c.what;
        Bytes got = draw(image, 1);
        // All the widths are multiples of 8, so clearing whole bytes is enough: at width 40, bytes
        // 0 to 4 are compared as drawn and bytes 5 to 7 are zeroed.
        for (std::size_t i = (c.width + 7) / 8; i < got.size(); ++i)
            got[i] = 0;   // padding past the width is not drawn
        EXPECT_EQ(got, c.bits) << c.what;
    }
}

TEST(RunEnd, DrawsTheDecodersRecordsAsItsRasterLines)
{
    const std::uint32_t width = 77;
    const std::uint32_t height = 23;
    // The fixed seed gives the same rows on every run. Combining three random values with AND
    // leaves about one bit in eight set.
    std::mt19937 random(3);
    std::vector<Bytes> rows(height, Bytes(10));
    for (auto& r : rows) {
        for (auto& b : r)
            b = std::uint8_t(random() & random() & random());
        // 77 pixels fill nine bytes and five bits of the tenth. The three spare bits are cleared
        // so that the encoder's input holds nothing past the width.
        r[9] &= 0xF8;
    }
    std::unique_ptr<EncDesc> e(test::encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    MMREnc enc(new test::MemRas(kColourBilevel, 1, width, rows, 1), *e, 4);
    // The stream is taken from a single read, so the buffer must hold all of it. The raw rows are
    // only 230 bytes, against 65536 here.
    Bytes coded(1 << 16);
    std::int32_t n = 0;
    ASSERT_EQ(enc.read(coded.data(), std::int32_t(coded.size()), n), 0u);
    coded.resize(std::size_t(n));
    // The leftmost pixel is the high bit of its byte: x = 10 is read from byte 1, shifted right by
    // 5.
    auto pixel = [&](std::uint32_t x, std::uint32_t y) { return (rows[y][x / 8] >> (7 - x % 8)) & 1; };
    for (double scale : {1.0, 2.0, 3.0}) {
        RunEnd image(new Mmr2Run(new test::MemCoded(*e, coded), kBilevelG4, width, height, nullptr, 1, false), 1,
                     Map(scale, 0.0, scale, 0.0));
        ASSERT_EQ(image.pendingError(), 0u);
        Rect extent;
        image.getExtent(extent);
        ASSERT_EQ(extent.width, std::int32_t(width * scale));
        const Bytes got = draw(image, 1);
        std::uint32_t stride = 0;
        ImgUtl::bytesPerLine(1, std::uint32_t(extent.width), stride, 4);
        // Mismatches are counted and checked once per scale. Dividing by the scale and truncating
        // finds the source pixel: at scale 3, output columns 3 to 5 must all equal source column
        // 1.
        int wrong = 0;
        for (std::int32_t y = 0; y < extent.height; ++y)
            for (std::int32_t x = 0; x < extent.width; ++x)
                wrong += ((got[std::size_t(y) * stride + std::size_t(x) / 8] >> (7 - x % 8)) & 1) !=
                         pixel(std::uint32_t(x / scale), std::uint32_t(y / scale));
        EXPECT_EQ(wrong, 0) << scale;
    }
}

TEST(RunEnd, CombineModesAndTheEndOfTheRuns)
{
    const Words line = {16, 0, 0, 0, 3, 9, 32, 32};
    Words two = line;
    two.insert(two.end(), line.begin(), line.end());
    // XOR twice gives the buffer back.
    RunEnd image(new MemRuns(32, 2, two), 1, Map());
    Bytes buffer(8);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = std::uint8_t(37 * i + 11);
    const Bytes before = buffer;
    const Rect all = Rect::make(0, 32, 0, 2);
    Rect got;
    // The buffer describes two rows but only row 0 is requested, so the comparison of the whole
    // buffer after the second XOR also shows that row 1 was left alone.
    ASSERT_EQ(image.readRect(buffer.data(), all, Rect::make(0, 32, 0, 1), kCombineXor, got), 0u);
    EXPECT_NE(buffer, before);
    RunEnd again(new MemRuns(32, 2, two), 1, Map());
    ASSERT_EQ(again.readRect(buffer.data(), all, Rect::make(0, 32, 0, 1), kCombineXor, got), 0u);
    EXPECT_EQ(buffer, before);
    // The modes drawn with in this file lie in 0 to 3; mode 5 must be refused with code 14.
    EXPECT_EQ(codeOf(again.readRect(buffer.data(), all, all, 5, got)), 14);
    // Outside the image: nothing drawn, an empty rectangle.
    ASSERT_EQ(again.readRect(buffer.data(), all, Rect::make(40, 8, 0, 2), kCombineReplace, got), 0u);
    EXPECT_TRUE(got.isEmpty());

    // A record cut short with nothing after it: the rows below keep the fill.
    Words cut = line;
    // The second record announces 16 bytes but supplies only these 4.
    cut.push_back(16);
    cut.push_back(0);
    RunEnd shortRuns(new MemRuns(32, 2, cut), 1, Map());
    const Bytes drawn = draw(shortRuns, 1);
    EXPECT_EQ(Bytes(drawn.begin(), drawn.begin() + 4), (Bytes{0x1F, 0x80, 0, 0}));
    // All 32 bits of the second row come out set, and not as the 0x5A that draw() puts in the
    // buffer beforehand.
    EXPECT_EQ(Bytes(drawn.begin() + 4, drawn.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(RunEnd, BitsLandAsPixelByPixelAtEveryAlignmentAndMode)
{
    // Runs drawn a byte at a time equal runs drawn a pixel at a time, for
    // requests and buffers that start anywhere within a byte.
    std::mt19937 random(4130);
    for (int round = 0; round < 300; ++round) {
        const std::uint16_t width = std::uint16_t(1 + random() % 90);
        // The first word is a placeholder for the length, filled in once the number of runs is
        // known.
        Words record = {0, 0, 0, 0};
        std::vector<bool> black(width, false);
        // Runs are 1 to 12 pixels long and 1 to 10 apart, so two runs never touch, and the last
        // one is cut at the width. If the first start is already past a very narrow width, the
        // record has no runs.
        for (std::uint16_t x = std::uint16_t(random() % 4); x < width;) {
            const std::uint16_t end = std::uint16_t(std::min<unsigned>(width, x + 1 + random() % 12));
            record.push_back(x);
            record.push_back(end);
            for (std::uint16_t k = x; k < end; ++k)
                black[k] = true;
            x = std::uint16_t(end + 1 + random() % 10);
        }
        record.push_back(width);
        record.push_back(width);
        record[0] = std::uint16_t(2 * record.size());
        RunEnd image(new MemRuns(width, 1, record), 1, Map());
        // The request always lies inside the image and is at least one pixel wide.
        const std::int32_t x = std::int32_t(random() % width), w = 1 + std::int32_t(random() % (width - x));
        // The buffer reaches 0 to 8 pixels beyond the request on either side, so its left edge can
        // be negative, down to -8 when x is 0.
        const std::int32_t bufferX = x - std::int32_t(random() % 9), bufferWidth = x - bufferX + w + std::int32_t(random() % 9);
        const std::uint32_t mode = std::uint32_t(random() % 4);
        Bytes buffer(std::size_t((bufferWidth + 31) / 32 * 4));
        for (auto& b : buffer)
            b = std::uint8_t(random());
        Bytes expected = buffer;
        // Only requested pixels are changed in the expected copy. The rest keep their random bits,
        // so a stray write beside the request fails the comparison too.
        for (std::int32_t px = x; px < x + w; ++px) {
            // Bit positions count from the buffer's left edge, not the image's: pixel 10 in a
            // buffer starting at 3 is bit 7, mask 0x01.
            const std::int32_t at = px - bufferX;
            const std::uint8_t m = std::uint8_t(0x80u >> (at & 7));
            std::uint8_t& b = expected[std::size_t(at >> 3)];
            const bool one = black[std::size_t(px)];
            // Replace alone writes both colours. AND acts only where there is no run, OR and XOR
            // only where there is one.
            switch (mode) {
            case kCombineReplace: b = one ? std::uint8_t(b | m) : std::uint8_t(b & ~m); break;
            case kCombineAnd: if (!one) b = std::uint8_t(b & ~m); break;
            case kCombineOr: if (one) b |= m; break;
            default: if (one) b ^= m; break;
            }
        }
        Rect got;
        ASSERT_EQ(image.readRect(buffer.data(), Rect::make(bufferX, bufferWidth, 0, 1), Rect::make(x, w, 0, 1), mode,
                                 got),
                  0u);
        ASSERT_EQ(buffer, expected) << "round " << round << " width " << width << " at " << x << "+" << w
                                    << " buffer " << bufferX << " mode " << mode;
    }
}

TEST(RunEnd, GreyLevelsAndTheGreyValueSetting)
{
    // Two lines of 4: the first with one first-colour pixel at column 0.
    const Words lines = {16, 0, 0, 0, 1, 4, 4, 4, 16, 0, 0, 0, 0, 4, 4, 4};
    // The variable stays set through both construction and drawing, and is removed afterwards so
    // that it cannot reach another test.
    auto greyOf = [&](const char* setting) {
        if (setting)
            setenv("VEX_GREYVALUES", setting, 1);
        else
            unsetenv("VEX_GREYVALUES");
        RunEnd image(new MemRuns(4, 2, lines), 8, Map(0.5, 0.0, 0.5, 0.0));
        const Bytes out = draw(image, 8);
        unsetenv("VEX_GREYVALUES");
        return Bytes(out.begin(), out.begin() + 2);
    };
    EXPECT_EQ(greyOf(nullptr), (Bytes{112, 255}));
    // At half scale each sample covers 2 by 2 pixels. The left block has three pixels in runs and
    // takes the second level, 192; the right one has four and takes the first, 250.
    EXPECT_EQ(greyOf("250,192,128,64,5"), (Bytes{192, 250}));
    // Exactly five levels are needed: with four or six the whole setting is ignored and the
    // default levels return.
    EXPECT_EQ(greyOf("250,192,128,64"), (Bytes{112, 255}));
    EXPECT_EQ(greyOf("250,192,128,64,5,1"), (Bytes{112, 255}));
    // Trailing text after the fifth number does no harm, however long.
    EXPECT_EQ(greyOf("250,192,128,64,5xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), (Bytes{192, 250}));
    // Entirely the first colour: every sample halves.
    RunEnd white(new MemRuns(4, 1, {16, 0, 0, 0, 4, 4, 4, 4}), 8, Map());
    EXPECT_EQ(draw(white, 8)[0], 0);
}

TEST(RunEnd, LimitsAndTheClippedSource)
{
    struct Case {
        double xScale;
        std::uint16_t code;
    } widths[] = {{double(0x40000), 5}, {double(0x3FFFF), 0}};
    for (const Case& c : widths) {
        RunEnd image(new MemRuns(1, 1, {16, 0, 0, 0, 1, 1, 1, 1}), 1, Map(c.xScale, 0.0, 1.0, 0.0));
        EXPECT_EQ(codeOf(image.pendingError()), c.code) << c.xScale;
    }
    RunEnd deep(new MemRuns(8, 1, {}), 4, Map());
    EXPECT_EQ(codeOf(deep.pendingError()), 2);

    const Map one;
    // Run2Img used directly reports the value 4 as code 14, where RunEnd above gives code 2.
    Run2Img bad(new MemRuns(8, 1, {}), &one, 4, 1, Rect::make(0, 8, 0, 1));
    EXPECT_EQ(codeOf(bad.pendingError()), 14);
    Run2Img clipped(new MemRuns(8, 2, {16, 0, 0, 0, 0, 8, 8, 8, 16, 0, 0, 0, 0, 8, 8, 8}), &one, 1, 1,
                    Rect::make(2, 4, 1, 1));
    Bytes buffer(8, 0);
    Rect got;
    // Both source rows are fully black, but the clip admits only columns 2 to 5 of row 1. That is
    // 0x3C in byte 4, the first byte of the second row, and the returned rectangle is the clip and
    // not the request.
    ASSERT_EQ(clipped.readRect(buffer.data(), Rect::make(0, 8, 0, 2), Rect::make(0, 8, 0, 2), kCombineReplace, got), 0u);
    EXPECT_EQ(got, Rect::make(2, 4, 1, 1));
    EXPECT_EQ(buffer, (Bytes{0, 0, 0, 0, 0x3C, 0, 0, 0}));
}

} // namespace
