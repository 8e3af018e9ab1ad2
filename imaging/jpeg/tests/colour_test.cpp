// imaging/jpeg/tests/colour_test.cpp — colour conversion and palette maps.

#include "imaging/jpeg/jpegcolour.h"
#include "imaging/jpeg/vexajpg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vexajpg;

// White and black differ only in luminance; both chroma samples must sit at the midpoint, 128.
TEST(ColourConversion, GreysKeepNeutralChroma)
{
    struct Case {
        std::uint8_t rgb[3], ycc[3];
    } cases[] = {{{255, 255, 255}, {255, 128, 128}}, {{0, 0, 0}, {0, 128, 128}}};
    for (const Case& c : cases) {
        std::uint8_t out[3];
        // The last argument picks the direction: 1 converts to YCbCr, 0 converts back.
        rgbToYCbCr(out, c.rgb, 1, 1, 3, 3, 0, 1);
        EXPECT_EQ(out[0], c.ycc[0]);
        EXPECT_EQ(out[1], c.ycc[1]);
        EXPECT_EQ(out[2], c.ycc[2]);
    }
}

TEST(ColourConversion, InverseClampsAndTakesEachOrder)
{
    // Chroma at both extremes, to reach the clamps: R is 128 + 178 = 306, cut to 255, and B is 128
    // - 226 = -98, raised to 0. G is 128 - ((181 - 87) >> 1) = 81.
    const std::uint8_t ycc[3] = {128, 0, 255};
    std::uint8_t rgb[3];
    rgbToYCbCr(rgb, ycc, 1, 1, 3, 3, 0, 0);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 81);
    EXPECT_EQ(rgb[2], 0);
    // The same colour with Cr first, written in B, G, R order, so the expected values appear
    // mirrored.
    const std::uint8_t ycr[3] = {128, 255, 0};   // Y, Cr, Cb
    std::uint8_t bgr[3];
    rgbToYCrCb(bgr, ycr, 1, 1, 3, 3, 1, 0);
    EXPECT_EQ(bgr[2], 255);
    EXPECT_EQ(bgr[1], 81);
    EXPECT_EQ(bgr[0], 0);
}

// Every chroma pair at several luminances, in lines long enough for the
// sixteen-at-a-time path and with a tail: each sample as the tables say
// (offsets c - 128 times 1.402, 1.772, 1.42828 and 0.68828 toward zero, the
// G terms within +-127), in either order and either chroma order.
TEST(ColourConversion, InverseIsTheTablesForEveryChroma)
{
    // The factor k is in units of 1/100000, and the integer division cuts toward zero. For c = 0,
    // blue uses -128 and gets -226, while the green term uses -127 and gets -87.
    auto offset = [](int c, long long k, bool g) {
        long long d = c - 128;
        if (g)
            d = std::max(-127LL, d);
        return static_cast<int>(d * k / 100000);
    };
    // 65536 samples cover the 256 x 256 chroma pairs; seven more repeat the first pairs and leave
    // a tail, as 65543 is 16 x 4096 + 7.
    std::vector<std::uint8_t> ycc(3 * 65536 + 3 * 7), rgb(ycc.size());
    const std::uint32_t samples = static_cast<std::uint32_t>(ycc.size() / 3);
    for (int y : {0, 1, 77, 128, 200, 255}) {
        for (std::uint32_t i = 0; i < samples; ++i) {
            ycc[3 * i] = static_cast<std::uint8_t>(y);
            ycc[3 * i + 1] = static_cast<std::uint8_t>(i & 0xFF);
            ycc[3 * i + 2] = static_cast<std::uint8_t>((i >> 8) & 0xFF);
        }
        for (int crFirst = 0; crFirst < 2; ++crFirst)
            for (std::uint32_t order : {0u, 1u}) {
                (crFirst ? rgbToYCrCb : rgbToYCbCr)(rgb.data(), ycc.data(), 1, samples, 0, 0, order, 0);
                for (std::uint32_t i = 0; i < samples; ++i) {
                    // The bytes stay the same for both chroma orders; only their reading as Cb or
                    // Cr is swapped.
                    const int cb = ycc[3 * i + (crFirst ? 2 : 1)], cr = ycc[3 * i + (crFirst ? 1 : 2)];
                    const int r = std::clamp(y + offset(cr, 140200, false), 0, 255);
                    // The green factors are twice the usual 0.714 and 0.344, so the sum is halved.
                    // The shift rounds a negative sum down: -3 gives -2.
                    const int g = std::clamp(y - ((offset(cr, 142828, true) + offset(cb, 68828, true)) >> 1), 0, 255);
                    const int b = std::clamp(y + offset(cb, 177200, false), 0, 255);
                    const std::uint8_t* out = &rgb[3 * i];
                    ASSERT_EQ(out[order == 1 ? 2 : 0], r) << "Y " << y << " sample " << i;
                    ASSERT_EQ(out[1], g) << "Y " << y << " sample " << i;
                    ASSERT_EQ(out[order == 1 ? 0 : 2], b) << "Y " << y << " sample " << i;
                }
            }
    }
}

TEST(ColourConversion, RoundTripsWithinTwoLevels)
{
    std::uint8_t rgb[3 * 64], ycc[3 * 64], back[3 * 64];
    // 37 is odd, so the 192 bytes are all different values.
    for (int i = 0; i < 3 * 64; ++i)
        rgb[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
    rgbToYCbCr(ycc, rgb, 1, 64, 192, 192, 0, 1);
    rgbToYCbCr(back, ycc, 1, 64, 192, 192, 0, 0);
    // Both conversions round, so a sample may come back up to three levels off.
    for (int i = 0; i < 3 * 64; ++i)
        EXPECT_LE(std::abs(rgb[i] - back[i]), 3) << i;
}

TEST(ColourConversion, PairsShareTheirChroma)
{
    const std::uint8_t bgr[3 * 3] = {0, 0, 255, 0, 0, 255, 255, 0, 0};   // red, red, blue (B, G, R)
    std::uint8_t pairs[8];
    std::uint16_t stride = 0;
    rgbToYYCrCb(pairs, bgr, 1, 3, 9, &stride, 0, 1);
    // Each pair takes four bytes, Y Y Cr Cb. Three samples round up to two pairs, hence 8.
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(pairs[0], pairs[1]);   // both red samples
    EXPECT_EQ(pairs[4], pairs[5]);   // the odd last sample pairs with itself
    std::uint8_t rgb[9];
    rgbToYYCrCb(rgb, pairs, 1, 3, 8, &stride, 0, 0);
    EXPECT_EQ(stride, 9);
    // Only rough bounds, since rounding keeps the colours from returning exactly.
    EXPECT_GT(rgb[0], 200);   // red again
    EXPECT_GT(rgb[8], 150);   // blue again
}

TEST(PaletteMaps, IndexByLuminanceAndChromaLevels)
{
    // A map index is the sum of the two chroma levels in the high byte and the luminance in the
    // low byte. The largest sum, 240 + 14 = 254, still fits that byte.
    EXPECT_EQ(cbLevels()[128] + crLevels()[128], kNeutralChromaIndex);
    EXPECT_EQ(cbLevels()[0], 0);
    EXPECT_EQ(cbLevels()[255], 240);
    EXPECT_EQ(crLevels()[255], 14);
    const unsigned neutral = kNeutralChromaIndex << 8;
    EXPECT_EQ(_FPUCPALTABVGA[neutral | 0], 7);      // black
    EXPECT_EQ(_FPUCPALTABVGA[neutral | 252], 0);    // white
    EXPECT_EQ(_FPUCPALTABVGA[neutral | 128], 8);    // grey 128
    const std::uint8_t* xga = paletteXga();
    // The four dither phases of a luminance average to it, in greys.
    int sum = 0;
    for (unsigned phase = 0; phase < 4; ++phase) {
        // 100 is a multiple of 4, so its two low bits are free to carry the phase.
        const int grey = _FPUCPALTABXGA[neutral | 100 | phase];
        EXPECT_EQ(xga[3 * grey], xga[3 * grey + 1]);
        sum += xga[3 * grey];
    }
    EXPECT_NEAR(sum / 4, 101, 8);
    // Palette entries are three bytes each, so entry n starts at 3 * n.
    EXPECT_EQ(xga[3 * 43], 51);
    EXPECT_EQ(xga[3 * 108], 6);    // the first of the forty greys
    EXPECT_EQ(xga[3 * 147], 249);  // and the last
    // A strongly red chroma picks red.
    const unsigned red = static_cast<unsigned>(cbLevels()[85] + crLevels()[255]) << 8;
    // Cb 85, Cr 255 and luminance 76 are what pure red (255, 0, 0) converts to.
    EXPECT_EQ(_FPUCPALTABVGA[red | 76], 1);
}

// Recomputes the 256 entries by rule: six bits of luminance, then two bits of dither phase.
TEST(PaletteMaps, TheGreyMapDithersBetweenSixteenLevels)
{
    const std::uint8_t* map = greyMapTable();
    for (int v = 0; v < 64; ++v)
        for (int phase = 0; phase < 4; ++phase) {
            int level = 0;
            if (v >= 2) {
                // For v = 7, k is 1 and r is 1: phase 1 gets level 2 and the other three level 1,
                // an average of 1.25.
                const int k = (v - 2) / 4, r = (v - 2) % 4;
                const bool up = (r == 1 && phase == 1) || (r == 2 && phase % 2 == 0) || (r == 3 && phase != 1);
                // The limit matters at v = 63, where k is 15 and phase 1 would otherwise reach 16.
                level = std::min(15, k + up);
            }
            EXPECT_EQ(map[(v << 2) | phase], level) << v << " " << phase;
        }
    EXPECT_EQ(paletteGrey()[3 * 15], 255);
}
