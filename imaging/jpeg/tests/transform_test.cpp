// imaging/jpeg/tests/transform_test.cpp — the block transforms against the
// exact DCT.

#include "imaging/jpeg/jpegtransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vexajpg;

namespace {

double basis(int x, int u)
{
    const double c = u == 0 ? std::sqrt(0.5) : 1.0;
    return 0.5 * c * std::cos((2 * x + 1) * u * std::acos(-1.0) / 16);
}

std::uint16_t ones[64];
struct OnesInit {
    OnesInit() { std::fill(std::begin(ones), std::end(ones), 1); }
} onesInit;

} // namespace

TEST(BlockTransforms, InverseIsWithinOneLevelOfTheExactTransform)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 2000; ++trial) {
        std::int16_t zigzag[64] = {};
        const int count = 1 + static_cast<int>(random() % 64);
        for (int z = 0; z < count; ++z)
            zigzag[z] = static_cast<std::int16_t>(static_cast<int>(random() % 601) - 300);
        int out[64];
        inverseTransform(zigzag, count, ones, 8, 8, out);
        double natural[64] = {};
        for (int z = 0; z < count; ++z)
            natural[kZigzagToNatural[z]] = zigzag[z];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double sum = 0;
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u)
                        sum += basis(x, u) * basis(y, v) * natural[8 * v + u];
                const int exact = std::clamp(static_cast<int>(std::lround(sum + 128)), 0, 255);
                ASSERT_LE(std::abs(out[8 * y + x] - exact), 1) << trial << " " << x << "," << y;
            }
    }
}

TEST(BlockTransforms, ForwardIsWithinOneOfTheExactTransform)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 2000; ++trial) {
        int samples[64];
        for (int& s : samples)
            s = static_cast<int>(random() % 256);
        std::int32_t natural[64];
        forwardTransform(samples, 8, natural);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += basis(x, u) * basis(y, v) * (samples[8 * y + x] - 128);
                ASSERT_LE(std::abs(natural[8 * v + u] - std::lround(sum)), 1) << trial << " " << u << "," << v;
            }
    }
}

TEST(BlockTransforms, AUniformBlockIsOneCoefficientAndComesBack)
{
    int samples[64];
    std::fill(std::begin(samples), std::end(samples), 128);
    std::int32_t natural[64];
    forwardTransform(samples, 8, natural);
    std::int16_t zigzag[64];
    EXPECT_EQ(quantiseBlock(natural, ones, 8, zigzag), 1);
    EXPECT_EQ(zigzag[0], 0);
    int out[64];
    inverseTransform(zigzag, 1, ones, 8, 8, out);
    for (int v : out)
        EXPECT_EQ(v, 128);
}

TEST(BlockTransforms, ReducedScalesKeepTheBlocksValue)
{
    // A block with only its DC term: every reduced size gives its value.
    const std::int16_t dc[1] = {-240};   // level 128 - 30
    for (int scale = 1; scale <= 8; ++scale) {
        int out[64];
        inverseTransform(dc, 1, ones, scale, 8, out);
        for (int i = 0; i < scale * scale; ++i)
            EXPECT_EQ(out[i], 98) << scale;
    }
    // A horizontal ramp reduced to one sample a block is its mean.
    std::int16_t ramp[64] = {};
    ramp[0] = 80;    // mean 10 above the level shift
    ramp[1] = -50;   // a first horizontal frequency
    int out[4];
    inverseTransform(ramp, 2, ones, 1, 8, out);
    EXPECT_NEAR(out[0], 138, 1);
    inverseTransform(ramp, 2, ones, 2, 8, out);
    EXPECT_LT(out[0], out[1]);   // a negative first frequency darkens the left half
}

TEST(BlockTransforms, QuantisationRoundsToTheNearestStepAndLimitsByPrecision)
{
    std::int32_t natural[64] = {};
    natural[0] = -1030;   // a black block: DC -1024 must survive at 8 bits
    natural[1] = 37;
    natural[8] = -38;
    std::uint16_t quant[64];
    std::fill(std::begin(quant), std::end(quant), 10);
    quant[0] = 1;
    std::int16_t zigzag[64];
    const int count = quantiseBlock(natural, quant, 8, zigzag);
    EXPECT_EQ(zigzag[0], -1030);
    EXPECT_EQ(zigzag[1], 4);    // 37 / 10, rounded
    EXPECT_EQ(zigzag[2], -4);   // -38 / 10, rounded
    EXPECT_EQ(count, 3);
}

// The quantiser that multiplies by reciprocals gives what dividing gives,
// for every coefficient an 8- or 12-bit transform makes and steps small,
// large and of 16 bits.
TEST(BlockTransforms, ReciprocalQuantisationEqualsDivision)
{
    const std::uint16_t steps[] = {1, 2, 3, 7, 10, 16, 99, 255, 256, 1000, 4097, 32767, 65535};
    for (int precision : {8, 12}) {
        const int top = 1 << (precision + 3);
        for (std::uint16_t step : steps) {
            std::uint16_t quant[64];
            for (int z = 0; z < 64; ++z)
                quant[z] = static_cast<std::uint16_t>(z % 2 ? step : std::max<int>(1, step / 3 + z));
            const Quantiser fast(quant, precision);
            for (int base = -top - 8; base <= top + 8; base += 64) {
                std::int32_t natural[64];
                for (int i = 0; i < 64; ++i)
                    natural[i] = base + i;
                std::int16_t expected[64], got[64];
                const int n = quantiseBlock(natural, quant, precision, expected);
                ASSERT_EQ(fast.quantise(natural, got), n) << precision << " " << step << " " << base;
                ASSERT_TRUE(std::equal(expected, expected + 64, got)) << precision << " " << step << " " << base;
            }
        }
    }
}

// The 16-bit lanes give the 32-bit transform's samples exactly, up to and
// past the largest values they take (coefficients and first-pass results
// that need more than 16 bits go the 32-bit way), as ints and as bytes;
// blocks of up to ten coefficients take the quarter transform.
TEST(BlockTransforms, SixteenBitLanesEqualTheWideTransform)
{
    std::mt19937 random(13);
    std::uint16_t steps[64];
    for (int trial = 0; trial < 6000; ++trial) {
        const int range = trial % 3 == 0 ? 1024 : trial % 3 == 1 ? 8192 : 40000;
        for (auto& q : steps)
            q = static_cast<std::uint16_t>(1 + random() % (trial % 2 ? 1 : 64));
        std::int16_t zigzag[64] = {};
        const int count = 2 + static_cast<int>(random() % 63);   // a lone DC is no transform
        for (int z = 0; z < count; ++z) {
            const int v = static_cast<int>(random() % (2 * range + 1)) - range;
            zigzag[z] = static_cast<std::int16_t>(std::clamp(v, -32768, 32767) / (trial % 5 == 0 ? 1 : z + 1));
        }
        if (trial % 7 == 0)
            zigzag[0] = static_cast<std::int16_t>(trial % 2 ? 32767 : -32768);
        std::uint16_t natural[64];
        for (int z = 0; z < 64; ++z)
            natural[kZigzagToNatural[z]] = steps[z];
        // Coefficients past the count are not the block's: the whole-block
        // path must leave them out.
        std::int16_t padded[64];
        std::copy_n(zigzag, 64, padded);
        for (int z = count; z < 64; ++z)
            padded[z] = static_cast<std::int16_t>(random());
        int fast[64], wide[64], dequantisedNaturally[64], whole[64];
        inverseTransform(zigzag, count, steps, 8, 8, fast);
        inverseTransform32(zigzag, count, steps, wide);
        inverseTransform8(zigzag, count, steps, natural, dequantisedNaturally, 8, false);
        inverseTransform8(padded, count, steps, natural, whole, 8, true);
        std::uint8_t bytes[64], wholeBytes[64];
        inverseTransform8(zigzag, count, steps, natural, bytes, 8, false);
        inverseTransform8(padded, count, steps, natural, wholeBytes, 8, true);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(fast[i], wide[i]) << trial << " sample " << i;
            ASSERT_EQ(dequantisedNaturally[i], wide[i]) << trial << " sample " << i;
            ASSERT_EQ(whole[i], wide[i]) << trial << " sample " << i;
            ASSERT_EQ(bytes[i], wide[i]) << trial << " sample " << i;
            ASSERT_EQ(wholeBytes[i], wide[i]) << trial << " sample " << i;
        }
    }
}

// The forward transform and quantiser of 8-bit samples in 16-bit lanes give
// the wide ones' coefficients exactly: random, flat, extreme and striped
// blocks, every 8-bit step and steps past 8 bits (which go the wide way).
TEST(BlockTransforms, SixteenBitForwardLanesEqualTheWideTransformAndQuantiser)
{
    std::mt19937 random(17);
    for (int trial = 0; trial < 6000; ++trial) {
        int samples[64];
        std::uint8_t narrow[8 * 11];   // rows of eight, eleven apart
        for (int i = 0; i < 64; ++i) {
            const int x = i % 8, y = i / 8;
            switch (trial % 5) {
            case 0: samples[i] = static_cast<int>(random() % 256); break;
            case 1: samples[i] = (x + y) % 2 ? 255 : 0; break;                       // checkerboard
            case 2: samples[i] = (x < 4) == (trial % 2 == 0) ? 255 : 0; break;       // an edge
            case 3: samples[i] = trial % 2 ? 255 : 0; break;                         // flat extremes
            default: samples[i] = std::clamp(static_cast<int>(random() % 64) + 24 * x + (y % 2) * 40, 0, 255);
            }
            narrow[11 * y + x] = static_cast<std::uint8_t>(samples[i]);
        }
        std::int32_t wide[64];
        std::int16_t fast[64];
        forwardTransform(samples, 8, wide);
        forwardTransform8(narrow, 11, fast);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(fast[i], wide[i]) << trial << " coefficient " << i;
        // Two blocks side by side (the second the first's negative,
        // mirrored) give each block's coefficients.
        std::uint8_t pair[8 * 19];
        for (int i = 0; i < 64; ++i) {
            pair[19 * (i / 8) + i % 8] = static_cast<std::uint8_t>(samples[i]);
            pair[19 * (i / 8) + 15 - i % 8] = static_cast<std::uint8_t>(255 - samples[i]);
        }
        std::int16_t both[128], second[64];
        forwardTransform8x2(pair, 19, both);
        forwardTransform8(pair + 8, 19, second);
        ASSERT_TRUE(std::equal(fast, fast + 64, both)) << trial;
        ASSERT_TRUE(std::equal(second, second + 64, both + 64)) << trial;

        std::uint16_t quant[64];
        for (int z = 0; z < 64; ++z)
            quant[z] = static_cast<std::uint16_t>(trial < 5100 ? 1 + (trial / 20 + z) % 255 : 1 + random() % 4000);
        const Quantiser quantiser(quant, 8);
        std::int16_t expected[64], got[64];
        const int n = quantiser.quantise(wide, expected);
        ASSERT_EQ(quantiser.quantise(fast, got), n) << trial;
        ASSERT_TRUE(std::equal(expected, expected + 64, got)) << trial;
        // Transformed and quantised in one step, the pair gives the same.
        std::int16_t pairCoded[128], secondCoded[64];
        int counts[2];
        quantiser.transformPair(pair, 19, pairCoded, counts);
        const int secondCount = quantiser.quantise(second, secondCoded);
        ASSERT_EQ(counts[0], n) << trial;
        ASSERT_EQ(counts[1], secondCount) << trial;
        ASSERT_TRUE(std::equal(expected, expected + 64, pairCoded)) << trial;
        ASSERT_TRUE(std::equal(secondCoded, secondCoded + 64, pairCoded + 64)) << trial;
        // Packed as a chain keeps them: the first block's count
        // coefficients, a place for the second's count, then the second.
        std::int16_t packed[129];
        quantiser.transformPairPacked(pair, 19, packed, counts);
        ASSERT_EQ(counts[0], n) << trial;
        ASSERT_EQ(counts[1], secondCount) << trial;
        ASSERT_TRUE(std::equal(expected, expected + n, packed)) << trial;
        ASSERT_TRUE(std::equal(secondCoded, secondCoded + 64, packed + n + 1)) << trial;
    }
}

// Two blocks quantised at once equal the wide quantiser for every step
// of a table and every coefficient an 8-bit transform gives, and past the
// magnitudes the lanes take (those go the wide way).
TEST(BlockTransforms, PairedQuantiserEqualsTheWideOne)
{
    for (int step = 1; step <= 256; ++step) {
        std::uint16_t quant[64];
        for (int z = 0; z < 64; ++z)
            quant[z] = static_cast<std::uint16_t>(z % 3 ? step : 1 + (step * 7 + z) % 255);
        const Quantiser quantiser(quant, 8);
        for (int base = -4224; base < 4224; base += 128) {
            std::int16_t natural[128];
            for (int i = 0; i < 128; ++i)   // the second block mirrored, so that counts differ
                natural[i] = static_cast<std::int16_t>(i < 64 ? base + i : -(base + i));
            if (base == 0)
                std::fill(natural + 64, natural + 128, 0);
            std::int32_t wide[128];
            std::copy_n(natural, 128, wide);
            std::int16_t expected[128], got[128];
            int counts[2];
            const int first = quantiser.quantise(wide, expected);
            const int second = quantiser.quantise(wide + 64, expected + 64);
            quantiser.quantisePair(natural, got, counts);
            ASSERT_EQ(counts[0], first) << step << " " << base;
            ASSERT_EQ(counts[1], second) << step << " " << base;
            ASSERT_TRUE(std::equal(expected, expected + 128, got)) << step << " " << base;
        }
    }
}
