// Colour descriptions: built-in models, palettes matched to them, sharing.

#include "imaging/api/colinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vexa;

// Gives the entries as bytes in the order red, green, blue, so entry i starts at 3 * i. They are
// copied because the pointer comes from a description that ends with this function.
std::vector<std::uint8_t> palette(std::uint32_t id)
{
    ColInfo c(id);
    const std::uint8_t* entries = nullptr;
    std::uint32_t n = 0;
    EXPECT_EQ(c.getRGBPalette(entries, n), 0u) << id;
    return std::vector<std::uint8_t>(entries, entries + 3 * n);
}

// The memory comes from the toolkit's own allocator because an adopting ColInfo frees the palette
// itself; memory from new or a vector must not be adopted.
std::uint8_t* block(const std::vector<std::uint8_t>& bytes)
{
    void* b = nullptr;
    vexamem_Allocate(static_cast<std::uint32_t>(bytes.size()), &b, __LINE__, "test");
    std::memcpy(b, bytes.data(), bytes.size());
    return static_cast<std::uint8_t*>(b);
}

TEST(ColInfo, BuiltInPalettesHaveTheirExactValues)
{
    const auto bilevel = palette(kColourBilevel);
    EXPECT_EQ(bilevel, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
    const auto grey16 = palette(kColourGrey16);
    // The 16 greys are 17 apart: entry 1 is 17 and entry 15 is 15 * 17 = 255.
    EXPECT_EQ(grey16[3 * 15], 255);
    EXPECT_EQ(grey16[3 * 1], 17);
    const auto fixed = palette(kColourFixed16);
    EXPECT_EQ(std::vector<std::uint8_t>(fixed.begin() + 45, fixed.end()), (std::vector<std::uint8_t>{204, 204, 204}));
    const auto cube = palette(kColourCube784);
    EXPECT_EQ(cube[0], 1) << "the first grey is 1, not 0";
    EXPECT_EQ(cube[3 * 31], 254);
    // The greys between the ends are cut, not rounded: 16 * 255 / 31 = 4080 / 31 gives 131.
    EXPECT_EQ(cube[3 * 16], 16 * 255 / 31);
    const std::uint8_t red[] = {0, 43, 85, 128, 170, 213, 255}, green[] = {0, 36, 73, 109, 146, 182, 219, 255},
                       blue[] = {0, 85, 170, 255};
    for (int r = 0; r < 7; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b) {
                // The colours follow 32 greys, with blue varying fastest and red slowest. The last
                // one, r = 6, g = 7, b = 3, is 32 + 192 + 28 + 3 = 255, which fills the palette
                // exactly.
                const int e = 32 + 32 * r + 4 * g + b;
                ASSERT_EQ(cube[3 * e], red[r]) << e;
                ASSERT_EQ(cube[3 * e + 1], green[g]) << e;
                ASSERT_EQ(cube[3 * e + 2], blue[b]) << e;
            }
    const auto six = palette(kColourCube666);
    EXPECT_EQ((std::vector<std::uint8_t>{six[3 * 1], six[3 * 1 + 1], six[3 * 1 + 2]}),
              (std::vector<std::uint8_t>{51, 0, 0})) << "red varies fastest";
    // This palette is a 6 x 6 x 6 cube cut in half by 40 greys at 108 to 147. Entry 107 = 2 * 36 +
    // 35 has blue level 2, or 102. Entry 148 is cube colour 148 - 40 = 108 = 3 * 36, so blue is at
    // level 3, or 153.
    EXPECT_EQ(six[3 * 107 + 2], 102) << "the first half ends with blue level 2";
    EXPECT_EQ(six[3 * 108], 6);
    EXPECT_EQ(six[3 * 109], 12);
    EXPECT_EQ(six[3 * 110], 19);
    EXPECT_EQ(six[3 * 147], 249);
    EXPECT_EQ(six[3 * 148 + 2], 153);
    EXPECT_EQ(six[3 * 255], 255);

    ColInfo none(kColourRgb);
    const std::uint8_t* entries = nullptr;
    std::uint32_t n = 7;
    const Error e = none.getRGBPalette(entries, n);
    // A model without a palette gives a warning: the value is not 0, yet isError is false. Code
    // that tests for 0 alone would take it for a failure.
    EXPECT_FALSE(isError(e));
    EXPECT_EQ(codeOf(e), kWarnNoPalette);
    EXPECT_EQ(n, 0u);
    // A constructor cannot return an error, so a bad model number is kept in the object until
    // pendingError is asked.
    EXPECT_EQ(codeOf(ColInfo(11).pendingError()), kErrBadValue);
    EXPECT_EQ(colourSpaceToApi(kColourBgr), 10u);
    EXPECT_EQ(colourSpaceFromApi(13), kColourYCbCr);
}

TEST(ColInfo, PalettesMatchBuiltInModelsOnlyExactly)
{
    ColInfo greys(block(palette(kColourGrey16)), 16, true);   // adopted and freed at once (the leak check)
    EXPECT_EQ(greys.colourSpace(), kColourGrey16);

    std::vector<std::uint16_t> wide(48);
    const auto bytes = palette(kColourGrey16);
    // The low bytes are filled with i, which must not disturb the match because only high bytes
    // count: for i = 3 the value is 17 * 256 + 3 = 4355, whose high byte is still 17.
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<std::uint16_t>(bytes[i] * 256 + (i % 200));
    ColInfo wideGreys(wide.data(), 16, false);
    EXPECT_EQ(wideGreys.colourSpace(), kColourGrey16);
    const std::uint16_t* kept = nullptr;
    std::uint32_t n = 0;
    ASSERT_EQ(wideGreys.get16BitPalette(kept, n), 0u);
    EXPECT_EQ(kept, wide.data()) << "the caller's 16-bit palette is kept";

    // These are the two bilevel colours in the opposite order. Pixel values index the palette, so
    // the order matters and the palette stays custom.
    const std::uint8_t whiteBlack[] = {255, 255, 255, 0, 0, 0};
    ColInfo reversed(whiteBlack, 2, false);
    EXPECT_EQ(reversed.colourSpace(), kColourCustom);
    EXPECT_NE(reversed, ColInfo(kColourBilevel));

    std::vector<std::uint16_t> custom16 = {0x1234, 0x5678, 0x9ABC, 0xFF00, 0x0100, 0x7F7F};
    ColInfo fromWide(custom16.data(), 2, false);
    const std::uint8_t* narrow = nullptr;
    ASSERT_EQ(fromWide.getRGBPalette(narrow, n), 0u);
    // Each 16-bit value is cut to its high byte without rounding, so 0x9ABC becomes 0x9A and
    // 0x5678 becomes 0x56.
    EXPECT_EQ(std::vector<std::uint8_t>(narrow, narrow + 6), (std::vector<std::uint8_t>{0x12, 0x56, 0x9A, 0xFF, 0x01, 0x7F}));
    const std::uint8_t* again = nullptr;
    fromWide.getRGBPalette(again, n);
    EXPECT_EQ(again, narrow) << "derived once";
    const std::uint8_t same[] = {0x12, 0x56, 0x9A, 0xFF, 0x01, 0x7F};
    EXPECT_EQ(fromWide, ColInfo(same, 2, false)) << "compared by high bytes";

    // The first 48 bytes of both palettes are the same, so the comparison can only tell them apart
    // by the number of entries.
    std::vector<std::uint8_t> first16(48, 7), first256(768, 7);
    first16[0] = first256[0] = 9;
    EXPECT_NE(ColInfo(first16.data(), 16, false), ColInfo(first256.data(), 256, false));
    EXPECT_EQ(ColInfo(kColourRgb), ColInfo(kColourRgb));
    EXPECT_NE(ColInfo(kColourBgr), ColInfo(kColourRgb));

    // The cast selects the constructor for 8-bit palettes; a bare nullptr would fit the 16-bit one
    // just as well and not compile.
    EXPECT_EQ(codeOf(ColInfo(static_cast<const std::uint8_t*>(nullptr), 4, false).pendingError()), kErrBadArgument);
    EXPECT_EQ(codeOf(ColInfo(whiteBlack, 0, false).pendingError()), kErrBadArgument);
}

TEST(ColInfo, ClonesShareTheBodyAndTheLastFreesAnAdoptedPalette)
{
    std::vector<std::uint8_t> bytes(9, 3);
    auto original = std::make_unique<ColInfo>(block(bytes), 3, true);
    std::unique_ptr<ColInfo> copy(original->clone());
    ASSERT_TRUE(copy);
    const std::uint8_t* a = nullptr;
    const std::uint8_t* b = nullptr;
    std::uint32_t n = 0;
    original->getRGBPalette(a, n);
    copy->getRGBPalette(b, n);
    // Equal addresses show that the clone did not copy the entries.
    EXPECT_EQ(a, b);
    original.reset();
    // The pointer is fetched again after the original is gone, and reading through it shows that
    // the body still holds the adopted block.
    copy->getRGBPalette(b, n);
    EXPECT_EQ(b[0], 3) << "the palette lives while a clone does";
}

} // namespace
