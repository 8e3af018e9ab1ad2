// Raster lines to an encoding's bytes: every cell of the conversion table,
// the stages of built chains in their order, line order, bit order, planes,
// polarity and the refusals.

#include "imaging/raster/raspipe.h"

#include "imaging/api/bytesrc.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/raster/colfilt.h"
#include "imaging/raster/gray2bi.h"
#include "imaging/raster/pal2rgb.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace {

using namespace vexa;
using test::MemRas;
using Bytes = std::vector<std::uint8_t>;

// The fields follow the order in which the test cases fill them by position, so moving one
// silently changes the meaning of every braced target. {kColourRgb, 8, 1, 1, 0, 1, 3} is 8 bits
// per component, line order 1, bit order 1, not subsampled, negative, three components, with the
// alignment left at 4.
struct Target {
    std::uint32_t space;
    std::uint8_t depth = 8;
    std::uint32_t lineOrder = 1, bitOrder = 1, subsampled = 0, negative = 0;
    std::uint8_t components = 1;
    std::uint8_t alignment = 4;
};

// Turns the short form into the uncompressed descriptor that the chain builder takes.
std::unique_ptr<EncDesc> encodingOf(const Target& t)
{
    std::uint8_t depths[4] = {t.depth, 0, 0, 0};
    // Entries past the component count stay zero. The array has four places, so components must
    // not exceed 4.
    for (std::uint8_t i = 1; i < t.components; ++i)
        depths[i] = t.depth;
    return std::make_unique<EncDesc>(makeCD(Compression::None), new ColInfo(t.space), t.lineOrder, 0, t.bitOrder,
                                     t.subsampled, t.negative, t.alignment, t.components, depths);
}

// The classes of a chain from its last stage down to the first that has no
// upstream it forwards to.
std::vector<std::type_index> stagesOf(RasFilt* last)
{
    // Walks from the last stage towards the source, noting the dynamic class of each. A stage that
    // is no RasFiltForward is still listed but ends the walk, which is why the bottom-line-first
    // case stops at RasRep and shows no MemRas.
    std::vector<std::type_index> kinds;
    for (RasFilt* f = last; f;) {
        kinds.emplace_back(typeid(*f));
        auto* forward = dynamic_cast<RasFiltForward*>(f);
        f = forward ? forward->upstream() : nullptr;
    }
    return kinds;
}

Bytes readBytes(ByteSrc& source)
{
    // One read has to deliver everything: output beyond 4096 bytes would not be seen. The count
    // starts at 0 and trims the buffer, so a read that delivers nothing gives an empty vector.
    Bytes all(4096);
    std::int32_t got = 0;
    EXPECT_EQ(source.read(all.data(), std::int32_t(all.size()), got), 0u);
    all.resize(std::size_t(got));
    return all;
}

TEST(RasPipe, EveryCellOfTheConversionTable)
{
    constexpr std::uint32_t I = kPipeAsItIs, C41 = kPipeC41281, P2Y = kPipePal2Y, P2YRB = kPipePal2YRB,
                            YMN = kPipeYMN2YNM, YRB = kPipeYRB2RGB, SUB = kPipeSubsample, SUBX = kPipeSubsampleExchanging,
                            GRAY = kPipeRGB2Gray, R2YRB = kPipeRGB2YRB, R2YBR = kPipeRGB2YBR, R2YYRB = kPipeRGB2YYRB,
                            R2YYBR = kPipeRGB2YYBR, SW = kPipeSwapRB, G2B = kPipeRasGr2Bi;
    // A row is a source space and a column a target space; the second half holds the masks
    // expected when the target is subsampled. 0 means there is no conversion, while a space to
    // itself without subsampling is kPipeAsItIs.
    struct Row { std::uint32_t plain[11], subsampled[11]; };
    // Palette sources reach 7 and 8 by way of YRB and then RGB; 7 also needs red and blue swapped.
    const std::uint32_t P7 = P2YRB | YRB | SW, P8 = P2YRB | YRB;
    // The two halves of a row differ only in columns 9 and 10. A mask says which stages are
    // needed, not their order: row 7 to column 0 is swap, grey and bilevel together, and the next
    // test checks how such stages are chained.
    const Row rows[11] = {
        {{I, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {I, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{G2B, I, C41, 0, 0, 0, 0, P7, P8, P2YRB, P2YRB | YMN}, {G2B, I, C41, 0, 0, 0, 0, P7, P8, P2YRB | SUB, P2YRB | SUBX}},
        {{G2B, 0, I, 0, 0, 0, 0, P7, P8, P2YRB, P2YRB | YMN}, {G2B, 0, I, 0, 0, 0, 0, P7, P8, P2YRB | SUB, P2YRB | SUBX}},
        {{P2Y | G2B, 0, P2Y, I, 0, 0, 0, P7, P8, P2YRB, P2YRB | YMN},
         {P2Y | G2B, 0, P2Y, I, 0, 0, 0, P7, P8, P2YRB | SUB, P2YRB | SUBX}},
        {{P2Y | G2B, 0, P2Y, 0, I, 0, 0, P7, P8, P2YRB, P2YRB | YMN},
         {P2Y | G2B, 0, P2Y, 0, I, 0, 0, P7, P8, P2YRB | SUB, P2YRB | SUBX}},
        {{P2Y | G2B, 0, P2Y, 0, 0, I, 0, P7, P8, P2YRB, P2YRB | YMN},
         {P2Y | G2B, 0, P2Y, 0, 0, I, 0, P7, P8, P2YRB | SUB, P2YRB | SUBX}},
        {{P2Y | G2B, 0, P2Y, 0, 0, 0, I, P7, P8, P2YRB, P2YRB | YMN},
         {P2Y | G2B, 0, P2Y, 0, 0, 0, I, P7, P8, P2YRB | SUB, P2YRB | SUBX}},
        {{SW | GRAY | G2B, 0, SW | GRAY, 0, 0, 0, 0, I, SW, SW | R2YRB, SW | R2YBR},
         {SW | GRAY | G2B, 0, SW | GRAY, 0, 0, 0, 0, I, SW, SW | R2YYRB, SW | R2YYBR}},
        {{GRAY | G2B, 0, GRAY, 0, 0, 0, 0, SW, I, R2YRB, R2YBR}, {GRAY | G2B, 0, GRAY, 0, 0, 0, 0, SW, I, R2YYRB, R2YYBR}},
        {{YRB | GRAY | G2B, 0, YRB | GRAY, 0, 0, 0, 0, YRB | SW, YRB, I, YMN},
         {YRB | GRAY | G2B, 0, YRB | GRAY, 0, 0, 0, 0, YRB | SW, YRB, SUB, SUBX}},
        {{YMN | YRB | GRAY | G2B, 0, YMN | YRB | GRAY, 0, 0, 0, 0, YMN | YRB | SW, YMN | YRB, YMN, I},
         {YMN | YRB | GRAY | G2B, 0, YMN | YRB | GRAY, 0, 0, 0, 0, YMN | YRB | SW, YMN | YRB, SUBX, SUB}},
    };
    for (std::uint32_t source = 0; source < 11; ++source)
        for (std::uint32_t target = 0; target < 11; ++target) {
            // Names the failing pair, since all the cells share two expectations.
            const std::string cell = std::to_string(source) + " to " + std::to_string(target);
            // Both depths are 8 for the whole table, so refusals that hang on depth need the
            // separate checks below.
            EXPECT_EQ(RasPipe::conversionStages(source, 8, target, 8, false), rows[source].plain[target]) << cell;
            EXPECT_EQ(RasPipe::conversionStages(source, 8, target, 8, true), rows[source].subsampled[target]) << cell;
        }
    // The custom palette: to itself at its own depth only; of depths other than 1, 4, 8 never.
    EXPECT_EQ(RasPipe::conversionStages(kColourCustom, 4, kColourCustom, 8, false), 0u);
    EXPECT_EQ(RasPipe::conversionStages(kColourCustom, 2, kColourGrey256, 8, false), 0u);
    // 11 is one past the last space in the table.
    EXPECT_EQ(RasPipe::conversionStages(11, 8, kColourGrey256, 8, false), 0u);
}

TEST(RasPipe, StagesInTheirOrder)
{
    // Read each stage list backwards to follow the data: BGR to bilevel swaps, makes grey, makes
    // bilevel and pads last. Negation, the split into planes and the subsampling of 9 to 10 come
    // after the padding.
    struct Case {
        const char* what;
        std::uint32_t space;
        std::uint16_t depth;
        Target target;
        std::vector<std::type_index> stages;   // last first
    } cases[] = {
        {"grey to grey", kColourGrey256, 8, {kColourGrey256}, {typeid(RasPad), typeid(MemRas)}},
        {"BGR to bilevel", kColourBgr, 24, {kColourBilevel, 1},
         {typeid(RasPad), typeid(RasGr2Bi), typeid(RGB2Gray), typeid(SwapRB), typeid(MemRas)}},
        {"9 to 10 subsampled", kColourYCrCb, 24, {kColourYCbCr, 24, 1, 1, 1},
         {typeid(YXX2YYXX), typeid(RasPad), typeid(MemRas)}},
        {"three planes, negative", kColourRgb, 24, {kColourRgb, 8, 1, 1, 0, 1, 3},
         {typeid(RasNeg), typeid(IntTo3), typeid(RasPad), typeid(MemRas)}},
        {"bottom line first", kColourGrey256, 8, {kColourGrey256, 8, 0},
         {typeid(RasPad), typeid(WrFlip), typeid(RasRep)}},
    };
    for (const Case& c : cases) {
        auto target = encodingOf(c.target);
        ASSERT_TRUE(target->isValid()) << c.what;
        RasFilt* last = nullptr;
        const std::uint32_t width = 4;
        // Four pixels at 24 bits fill the 12 bytes of a line exactly; the 8-bit cases need only
        // the first four. Two lines are given.
        ASSERT_EQ(RasPipe::buildConversion(new MemRas(c.space, c.depth, width, {Bytes(12, 7), Bytes(12, 9)}), *target, last, 0),
                  0u) << c.what;
        // A mismatch does not end the test here, so the chain is still deleted.
        EXPECT_EQ(stagesOf(last), c.stages) << c.what;
        delete last;
    }
    // A bilevel source has no way to 256 greys.
    auto grey = encodingOf({kColourGrey256});
    // Starts as null, so the check after the refusal shows that no partial chain was handed out.
    RasFilt* none = nullptr;
    EXPECT_EQ(codeOf(RasPipe::buildConversion(new MemRas(kColourBilevel, 1, 8, {{0xFF}}), *grey, none, 0)), 2);
    EXPECT_EQ(none, nullptr);
}

TEST(RasPipe, BytesInLineOrderAndBitOrder)
{
    // Bottom line first, every byte with its bits reversed.
    auto target = encodingOf({kColourGrey256, 8, 0, 0});
    ByteSrc* bytes = nullptr;
    // Four 8-bit pixels already meet the 4-byte alignment, so the expected bytes contain no
    // padding.
    ASSERT_EQ(RasPipe::create(new MemRas(kColourGrey256, 8, 4, {{0x35, 0x01, 2, 3}, {0x80, 0x0F, 0xF0, 0xFF}}), *target,
                              bytes, 0),
              0u);
    // Stops before the dereference below if no source was handed out.
    ASSERT_NE(bytes, nullptr);
    // The second line comes first: 0x80 reversed is 0x01 and 0x0F is 0xF0. Then the first line:
    // 0x35, 00110101, becomes 10101100, which is 0xAC.
    EXPECT_EQ(readBytes(*bytes), (Bytes{0x01, 0xF0, 0x0F, 0xFF, 0xAC, 0x80, 0x40, 0xC0}));
    delete bytes;

    // A descriptor that cannot encode.
    const std::uint8_t depths[4] = {8, 0, 0, 0};
    // Apart from the compression, these values match the defaults of Target, with which grey to
    // grey is built above; the compression is thus what makes the difference.
    EncDesc jpeg(makeCD(Compression::Jpeg), new ColInfo(kColourGrey256), 1, 0, 1, 0, 0, 4, 1, depths);
    ByteSrc* nothing = nullptr;
    EXPECT_NE(RasPipe::create(new MemRas(kColourGrey256, 8, 4, {{1, 2, 3, 4}}), jpeg, nothing, 0), 0u);
    EXPECT_EQ(nothing, nullptr);
}

} // namespace
