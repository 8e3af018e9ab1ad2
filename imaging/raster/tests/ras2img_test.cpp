// Decoded lines as an image source of the display's colour space and depth:
// every cell of the selection table built and read, the refused pairs, and
// the target rectangle.

#include "imaging/api/imagesrc.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vexa;
using test::MemRas;
using Bytes = std::vector<std::uint8_t>;

// Lines of a custom palette: eight colours no built-in palette starts with.
class CustomLines : public MemRas {
public:
    // Each row must hold four pixels at the given depth, since the width is fixed at 4: two bytes
    // at 4 bits, four at 8. The 24 palette bytes make eight entries of three.
    CustomLines(std::uint16_t depth, std::vector<Bytes> rows) : MemRas(kColourCustom, depth, 4, std::move(rows)), palette_(kEntries, 8, false) {}
    // The pointer leads into this object, so it is good only while the source lives.
    const ColInfo* getColInfo() override { return &palette_; }

private:
    static constexpr std::uint8_t kEntries[24] = {1, 2, 3, 40, 50, 60, 70, 80, 90, 100, 110, 120,
                                                  130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240};
    ColInfo palette_;
};

// Gives the one depth at which the table test pairs each space, as source and as target. Spaces
// without a case of their own count as 8 bits.
std::uint16_t depthOfSpace(std::uint32_t space)
{
    switch (space) {
    case kColourBilevel: return 1;
    case kColourGrey16: return 4;
    case kColourBgr:
    case kColourRgb:
    case kColourYCrCb:
    case kColourYCbCr: return 24;
    default: return 8;
    }
}

// Builds two equal lines of four pixels. A custom space needs the subclass, because its colours
// cannot be told from the space number alone.
RasFilt* linesOf(std::uint32_t space, std::uint16_t depth)
{
    // Rounds up to whole bytes: 4 pixels take (4 + 7) / 8 = 1 byte at 1 bit, 2 at 4 bits, 4 at 8
    // bits and 12 at 24 bits.
    std::vector<Bytes> rows(2, Bytes((4 * depth + 7) / 8, 0x21));
    if (space == kColourCustom)
        return new CustomLines(depth, rows);
    return new MemRas(space, depth, 4, rows);
}

TEST(Ras2Img, EveryCellOfTheSelectionTable)
{
    // Short names keep a table row readable. The stages are ORed, so their order within a cell has
    // no effect on the comparison. The diagonal is scaling alone, and 0 marks a pair that must be
    // refused.
    constexpr std::uint32_t S = kStageScale, P2Y = kStagePal2Y, P2YRB = kStagePal2YRB, P2RGB = kStagePal2RGB,
                            YRB2RGB = kStageYRB2RGB, SW = kStageSwapRB, GRAY = kStageRGB2Gray, C84 = kStageC81241,
                            B8 = kStageBilevelTo8, B4 = kStageBilevelTo4, G8 = kStageGrey16To8, G2P = kStageGray2Pal,
                            G2B = kStageGray2Bi, Y2P = kStageYRB2Pal, R2P = kStageRGB2Pal;
    // Columns: target 0, 1, 2, 3, 4, 5, 6, 7, 8, 9.
    const std::uint32_t expected[10][10] = {
        {S, S | B4, S | B8, S | B8 | G2P, S | B8, S | B8, 0, P2RGB | SW | S, P2RGB | S, 0},
        {S | G2B, S, S | G8, S | G8 | G2P, S | G8 | G2P, S | G8 | G2P, 0, P2RGB | SW | S, P2RGB | S, 0},
        {S | G2B, C84 | S, S, S | G2P, S | G2P, S | G2P, 0, P2RGB | SW | S, P2RGB | S, 0},
        {P2Y | S | G2B, P2Y | C84 | S, P2Y | S, S, P2YRB | S | Y2P, P2YRB | S | Y2P, 0, P2RGB | SW | S, P2RGB | S, P2YRB | S},
        {P2Y | S | G2B, P2Y | C84 | S, P2Y | S, P2YRB | S | Y2P, S, P2YRB | S | Y2P, 0, P2RGB | SW | S, P2RGB | S, P2YRB | S},
        {P2Y | S | G2B, P2Y | C84 | S, P2Y | S, P2YRB | S | Y2P, P2YRB | S | Y2P, S, 0, P2RGB | SW | S, P2RGB | S, P2YRB | S},
        {P2Y | S | G2B, P2Y | C84 | S, P2Y | S, P2YRB | S | Y2P, P2YRB | S | Y2P, P2YRB | S | Y2P, S, P2RGB | SW | S, P2RGB | S, P2YRB | S},
        {SW | GRAY | S | G2B, SW | GRAY | C84 | S, SW | GRAY | S, SW | S | R2P, SW | S | R2P, SW | S | R2P, 0, S, SW | S, 0},
        {GRAY | S | G2B, GRAY | C84 | S, GRAY | S, S | R2P, S | R2P, S | R2P, 0, SW | S, S, 0},
        {YRB2RGB | GRAY | S | G2B, YRB2RGB | GRAY | C84 | S, YRB2RGB | GRAY | S, S | Y2P, S | Y2P, S | Y2P, 0,
         YRB2RGB | SW | S, YRB2RGB | S, S},
    };
    const Map identity(1.0, 0.0, 1.0, 0.0);
    for (std::uint32_t source = 0; source < 10; ++source)
        for (std::uint32_t target = 0; target < 10; ++target) {
            const std::string cell = std::to_string(source) + " on " + std::to_string(target);
            const std::uint16_t depth = depthOfSpace(source), targetDepth = depthOfSpace(target);
            // The selection is checked twice, here from the four numbers alone and below on a
            // constructed image, so a constructor that departs from the table shows up too.
            EXPECT_EQ(rasterToImageStages(source, depth, target, targetDepth), expected[source][target]) << cell;
            static constexpr std::uint8_t kPalette[6] = {9, 8, 7, 6, 5, 4};
            // A custom target must bring palette entries; one made from the space number alone is
            // refused, as the next test shows.
            const ColInfo colour = target == kColourCustom ? ColInfo(kPalette, 2, false) : ColInfo(target);
            // The request holds the addresses of the map and the colour, so both are declared
            // before the image and outlive it.
            RasterRequest request{&identity, &colour, targetDepth, 1, 1};
            // Rectangles are given as x, width, y, height, so 0, 4, 0, 2 is the whole unscaled
            // image.
            Ras2Img image(linesOf(source, depth), request, 0, 4, 0, 2);
            EXPECT_EQ(image.stages(), expected[source][target]) << cell;
            // A refused pair keeps its error: the constructor records it and a later read answers
            // with the same code.
            if (expected[source][target] == 0) {
                EXPECT_EQ(codeOf(image.pendingError()), 2) << cell;
                Rect delivered;
                Bytes buffer(64);
                EXPECT_EQ(codeOf(image.readRect(buffer.data(), Rect{0, 4, 0, 2}, Rect{0, 4, 0, 2}, 0, delivered)), 2) << cell;
                // The checks below expect a working image, so a refused cell must not reach them.
                continue;
            }
            ASSERT_EQ(image.pendingError(), 0u) << cell;
            std::uint16_t delivers = 0;
            image.getBitsPerPixel(delivers);
            EXPECT_EQ(delivers, targetDepth) << cell;
            // The largest result is 4 pixels of 3 bytes on 2 lines, 24 bytes, so 64 hold every
            // cell. Pixel values are not compared here, only the success and the delivered
            // rectangle.
            Bytes buffer(64, 0);
            Rect delivered;
            EXPECT_EQ(image.readRect(buffer.data(), Rect{0, 4, 0, 2}, Rect{0, 4, 0, 2}, 0, delivered), 0u) << cell;
            EXPECT_EQ(delivered, (Rect{0, 4, 0, 2})) << cell;
        }
}

TEST(Ras2Img, RefusalsAndTheTargetRectangle)
{
    const Map identity(1.0, 0.0, 1.0, 0.0);
    static constexpr std::uint8_t kPalette[6] = {9, 8, 7, 6, 5, 4};
    const ColInfo grey(kColourGrey256), custom(kPalette, 2, false), ycbcr(kColourYCbCr), bodiless(kColourCustom);
    // Colour space 10 is neither source nor target here.
    Ras2Img fromYCbCr(new MemRas(kColourYCbCr, 24, 4, {Bytes(12, 1)}), RasterRequest{&identity, &grey, 8, 1, 0}, 0, 4, 0, 1);
    EXPECT_EQ(codeOf(fromYCbCr.pendingError()), 2);
    // The depth of 24 is the same on both sides, so the refusal comes from the colour space.
    Ras2Img toYCbCr(new MemRas(kColourRgb, 24, 4, {Bytes(12, 1)}), RasterRequest{&identity, &ycbcr, 24, 1, 0}, 0, 4, 0, 1);
    EXPECT_EQ(codeOf(toYCbCr.pendingError()), 2);
    // A custom palette of 4 bits asked for at 8.
    Ras2Img depths(new CustomLines(4, {Bytes(2, 0x12)}), RasterRequest{&identity, &custom, 8, 1, 0}, 0, 4, 0, 1);
    EXPECT_EQ(codeOf(depths.pendingError()), 2);
    Ras2Img noBody(new MemRas(kColourGrey256, 8, 4, {Bytes(4, 1)}), RasterRequest{&identity, &bodiless, 8, 1, 0}, 0, 4, 0, 1);
    EXPECT_EQ(codeOf(noBody.pendingError()), 2);
    // Differs from accepted requests for this grey target in the fourth field, which is 2 instead
    // of 1.
    Ras2Img badFlag(new MemRas(kColourGrey256, 8, 4, {Bytes(4, 1)}), RasterRequest{&identity, &grey, 8, 2, 0}, 0, 4, 0, 1);
    EXPECT_EQ(codeOf(badFlag.pendingError()), 2);

    // Scaled by 2 into a target rectangle of the left half: requests are cut to it.
    const Map twice(2.0, 0.0, 2.0, 0.0);
    // The single source line of 4 pixels becomes 8 x 2 when doubled, and the target rectangle
    // keeps columns 0 to 3 of it.
    Ras2Img scaled(new MemRas(kColourGrey256, 8, 4, {{10, 20, 30, 40}}), RasterRequest{&twice, &grey, 8, 1, 0}, 0, 4, 0, 2);
    ASSERT_EQ(scaled.pendingError(), 0u);
    EXPECT_EQ(scaled.stages(), kStageScale);
    Bytes buffer(16, 0);
    Rect delivered;
    ASSERT_EQ(scaled.readRect(buffer.data(), Rect{0, 8, 0, 2}, Rect{0, 8, 0, 2}, 0, delivered), 0u);
    EXPECT_EQ(delivered, (Rect{0, 4, 0, 2}));
    // Only the first buffer line is compared. Source pixels 10 and 20 fill the four columns kept,
    // and bytes 4 to 7 still hold the preset 0.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), (Bytes{10, 10, 20, 20, 0, 0, 0, 0}));
    // Columns 5 to 7 lie wholly outside the target rectangle. That is a success with nothing
    // delivered, and the rectangle left by the previous read must be overwritten.
    ASSERT_EQ(scaled.readRect(buffer.data(), Rect{0, 8, 0, 2}, Rect{5, 3, 0, 2}, 0, delivered), 0u);
    EXPECT_TRUE(delivered.isEmpty());
}

TEST(BufImSrc, AnImageOverARasterInMemory)
{
    // 3 x 2 of 256 greys, lines of 4 bytes, placed at (5, 7).
    void* data = nullptr;
    ASSERT_EQ(vexamem_Allocate(8, &data, __LINE__, "test"), 0u);
    // The fourth byte of each line is padding that rounds 3 pixels up to 4 bytes; it must not turn
    // up in the output.
    const std::uint8_t pixels[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::memcpy(data, pixels, 8);
    const ColInfo grey(kColourGrey256);
    const double scales[2] = {1.0, 1.0};
    // The first 8 is the size of the data in bytes, the second the bits per pixel.
    BufImSrc image(data, 8, 8, grey, Rect{5, 3, 7, 2}, scales);
    ASSERT_EQ(image.pendingError(), 0u);
    std::uint16_t depth = 0;
    image.getBitsPerPixel(depth);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(image.getColInfo()->colourSpace(), kColourGrey256);
    Rect extent;
    image.getExtent(extent);
    EXPECT_EQ(extent, (Rect{5, 3, 7, 2}));
    // A buffer wider than the image: what lies outside the extent stays as it was.
    Bytes buffer(16, 0xEE);
    Rect delivered;
    // The buffer covers columns 4 to 8, so its 5 pixels take lines of 8 bytes. The oversized
    // request is cut to the extent.
    ASSERT_EQ(image.readRect(buffer.data(), Rect{4, 5, 7, 2}, Rect{0, 100, 0, 100}, kCombineReplace, delivered), 0u);
    EXPECT_EQ(delivered, (Rect{5, 3, 7, 2}));
    // Column 5 lands at byte 5 - 4 = 1, and the second line starts at byte 8, which puts pixel 4
    // at byte 9.
    EXPECT_EQ(buffer, (Bytes{0xEE, 1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE}));

    // Too little data for the extent: the image reads what there is.
    void* shortData = nullptr;
    ASSERT_EQ(vexamem_Allocate(4, &shortData, __LINE__, "test"), 0u);
    std::memcpy(shortData, pixels, 4);
    // Four bytes are one padded line, while the extent claims two. Construction still succeeds,
    // and the shortage shows only in the delivered height.
    BufImSrc cut(shortData, 4, 8, grey, Rect{0, 3, 0, 2}, scales);
    ASSERT_EQ(cut.pendingError(), 0u);
    Bytes small(8, 0xEE);
    ASSERT_EQ(cut.readRect(small.data(), Rect{0, 3, 0, 2}, Rect{0, 3, 0, 2}, kCombineReplace, delivered), 0u);
    // The height of 1 tells the caller that the second line was not supplied, although the read
    // returned no error.
    EXPECT_EQ(delivered, (Rect{0, 3, 0, 1}));
}

} // namespace
