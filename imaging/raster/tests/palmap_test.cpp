// Colour and grey images mapped onto the built-in palettes: the inverse
// tables' telling rows, the dither phases, combine modes, pure red and blue
// on the 16-colour palette, and the targets without a table.

#include "imaging/raster/rgb2pal.h"

#include "imaging/jpeg/vexajpg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace vexa;
using Bytes = std::vector<std::uint8_t>;

// An image of one pixel value everywhere, width × height, at 8 or 24 bits.
class Uniform : public ImgSrc {
public:
    Uniform(std::uint16_t depth, std::int32_t width, std::int32_t height, Bytes pixel)
        : depth_(depth), extent_(Rect::make(0, width, 0, height)), pixel_(std::move(pixel)),
          colour_(depth == 24 ? kColourRgb : kColourGrey256)
    {
    }
    Error getBitsPerPixel(std::uint16_t& d) override { d = depth_; return 0; }
    Error getExtent(Rect& e) override { e = extent_; return 0; }
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t, Rect& delivered) override
    {
        delivered = extent_.intersect(requested).intersect(bufferRect);
        std::uint32_t stride = 0;
        ImgUtl::bytesPerLine(depth_, std::uint32_t(bufferRect.width), stride, 4);
        for (std::int32_t y = delivered.y; y < delivered.y + delivered.height; ++y)
            for (std::int32_t x = delivered.x; x < delivered.x + delivered.width; ++x)
                std::memcpy(static_cast<std::uint8_t*>(buffer) + std::size_t(y - bufferRect.y) * stride +
                                std::size_t(x - bufferRect.x) * pixel_.size(),
                            pixel_.data(), pixel_.size());
        return 0;
    }
    const ColInfo* getColInfo() override { return &colour_; }

private:
    std::uint16_t depth_;
    Rect extent_;
    Bytes pixel_;
    ColInfo colour_;
};

// The indexes of a 4 × 2 rectangle at the origin: phases 0, 1, 0, 1 then 2, 3, 2, 3.
Bytes mapped(ImgSrc& stage, std::uint32_t mode = kCombineReplace, std::uint8_t preset = 0)
{
    Bytes buffer(8, preset);
    Rect delivered;
    const Rect r = Rect::make(0, 4, 0, 2);
    EXPECT_EQ(stage.readRect(buffer.data(), r, r, mode, delivered), 0u);
    EXPECT_EQ(delivered, r);
    return buffer;
}

TEST(PaletteTables, NeutralRowsOfTheSixteenColours)
{
    // The neutral cell 127; each row gives the entries of phases 0 to 3 at a Y.
    const std::uint8_t* vga = inversePaletteTable(kColourFixed16);
    ASSERT_NE(vga, nullptr);
    struct Row { int y; Bytes phases; } rows[] = {
        {0, {7, 7, 7, 7}},    {64, {7, 8, 8, 7}},       {100, {8, 8, 8, 8}},   {148, {8, 15, 8, 8}},
        {164, {8, 15, 15, 8}}, {180, {8, 15, 15, 15}}, {200, {15, 15, 15, 15}}, {252, {0, 0, 0, 0}},
    };
    for (const Row& r : rows)
        for (int phase = 0; phase < 4; ++phase)
            EXPECT_EQ(vga[127 << 8 | r.y | phase], r.phases[std::size_t(phase)]) << "Y " << r.y << " phase " << phase;
    EXPECT_EQ(inversePaletteTable(kColourCustom), nullptr);
    // The codec's 16-colour and 7 x 8 x 4 palettes list their colours as the
    // descriptions do, so their maps serve as they are; its 6 x 6 x 6 cube
    // runs red-major, so that map is carried over to the description's order.
    EXPECT_EQ(vga, _FPUCPALTABVGA);
    EXPECT_EQ(inversePaletteTable(kColourCube784), _FPUCPALTABBGA);
    EXPECT_NE(inversePaletteTable(kColourCube666), _FPUCPALTABXGA);
}

TEST(PaletteTables, TheCubesIndexTheirDescriptions)
{
    // The maps name colours of the target's own palette: pure colours and
    // greys come out near themselves, never as another hue.
    struct Probe { std::uint32_t space; Bytes rgb; } probes[] = {
        {kColourCube666, {255, 0, 0}}, {kColourCube666, {0, 0, 255}}, {kColourCube666, {0, 255, 0}},
        {kColourCube666, {204, 204, 204}}, {kColourCube784, {255, 0, 0}}, {kColourCube784, {0, 0, 255}},
        {kColourCube784, {0, 255, 0}}, {kColourFixed16, {0, 255, 0}},
    };
    for (const Probe& p : probes) {
        const ColInfo target(p.space);
        const std::uint8_t* palette = nullptr;
        std::uint32_t count = 0;
        ASSERT_EQ(target.getRGBPalette(palette, count), 0u);
        RGB2Pal stage(new Uniform(24, 4, 2, p.rgb), &target);
        ASSERT_EQ(stage.pendingError(), 0u);
        // The mean of a 2 x 2 pattern approaches the colour.
        const Bytes indexes = mapped(stage);
        for (int k = 0; k < 3; ++k) {
            int sum = 0;
            for (int i : {0, 1, 4, 5})
                sum += palette[3 * indexes[std::size_t(i)] + k];
            EXPECT_NEAR(sum / 4, p.rgb[std::size_t(k)], 64)
                << "space " << p.space << " colour " << int(p.rgb[0]) << "," << int(p.rgb[1]) << "," << int(p.rgb[2]);
        }
    }
}

TEST(PaletteMapping, GreysWhiteRedAndBlueOnSixteenColours)
{
    const ColInfo vga(kColourFixed16);
    struct Case { int grey; Bytes indexes; } greys[] = {
        {100, Bytes(8, 8)}, {200, Bytes(8, 15)}, {255, Bytes(8, 0)}, {150, {8, 15, 8, 15, 8, 8, 8, 8}},
    };
    for (const Case& c : greys) {
        Gray2Pal stage(new Uniform(8, 4, 2, {std::uint8_t(c.grey)}), &vga);
        ASSERT_EQ(stage.pendingError(), 0u);
        EXPECT_EQ(mapped(stage), c.indexes) << c.grey;
        // Combined with all ones by AND and with zeros by XOR: the same indexes.
        EXPECT_EQ(mapped(stage, kCombineAnd, 0xFF), c.indexes) << c.grey;
        EXPECT_EQ(mapped(stage, kCombineXor, 0x00), c.indexes) << c.grey;
    }
    // Stored 16-colour images hold red at 1 and blue at 2, as the palette lists them.
    struct Colour { Bytes rgb; std::uint8_t index; } colours[] = {{{255, 255, 255}, 0}, {{255, 0, 0}, 1}, {{0, 0, 255}, 2}};
    const std::uint8_t* palette = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(vga.getRGBPalette(palette, count), 0u);
    for (const Colour& c : colours) {
        EXPECT_EQ(Bytes(palette + 3 * c.index, palette + 3 * c.index + 3), c.rgb);
        RGB2Pal stage(new Uniform(24, 4, 2, c.rgb), &vga);
        ASSERT_EQ(stage.pendingError(), 0u);
        EXPECT_EQ(stage.getColInfo()->colourSpace(), kColourFixed16);
        EXPECT_EQ(mapped(stage), Bytes(8, c.index)) << int(c.index);
    }
}

TEST(PaletteMapping, PhasesFollowTheLinesAndTargetsNeedATable)
{
    // A Y, Cr, Cb image's strips take the row bit from the image line: from
    // line 1, the first line maps with phases 2 and 3.
    const ColInfo vga(kColourFixed16);
    YRB2Pal ycrcb(new Uniform(24, 4, 3, {148, 128, 128}), &vga);
    ASSERT_EQ(ycrcb.pendingError(), 0u);
    Bytes buffer(8, 0);
    Rect delivered;
    const Rect r = Rect::make(0, 4, 1, 2);
    ASSERT_EQ(ycrcb.readRect(buffer.data(), r, r, kCombineReplace, delivered), 0u);
    EXPECT_EQ(buffer, (Bytes{8, 8, 8, 8, 8, 15, 8, 15}));
    EXPECT_EQ(codeOf(ycrcb.readRect(buffer.data(), r, r, 4, delivered)), 14);

    const ColInfo custom(kColourCustom);
    RGB2Pal noTable(new Uniform(24, 4, 2, {1, 2, 3}), &custom);
    EXPECT_EQ(codeOf(noTable.pendingError()), 14);
    Gray2Pal greyNoTable(new Uniform(8, 4, 2, {1}), &custom);
    EXPECT_EQ(codeOf(greyNoTable.pendingError()), 2);
    RGB2Pal notColour(new Uniform(8, 4, 2, {1}), &vga);
    EXPECT_EQ(codeOf(notColour.pendingError()), 14);

    // The 256-colour targets describe their indexes by their own palette.
    const ColInfo cube(kColourCube666);
    Gray2Pal grey(new Uniform(8, 4, 2, {204}), &cube);
    EXPECT_EQ(grey.getColInfo()->colourSpace(), kColourCube666);
    const std::uint8_t* palette = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(cube.getRGBPalette(palette, count), 0u);
    int sum = 0;
    for (std::uint8_t index : mapped(grey)) {
        EXPECT_EQ(palette[3 * index], palette[3 * index + 2]) << int(index);   // greys only
        sum += palette[3 * index];
    }
    EXPECT_NEAR(sum / 8, 204, 4);
}

} // namespace
