// Compression descriptors, encoding descriptions, the decoding pipes, the
// uncompressed decoder and encoder.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/memras.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

using namespace vexa;
using test::encoding;
using test::MemCoded;
using test::MemPipe;
using test::MemRas;
using test::readAll;
using Lines = std::vector<std::vector<std::uint8_t>>;

// Takes over both descriptors and deletes them once they are compared, so a caller passes two
// separate fresh objects, as makeCD returns them, and must not use them afterwards. The
// expectation in the middle ties the operators together: for each pair, != has to give the
// opposite of ==.
bool same(const CD* a, const CD* b)
{
    const bool equal = *a == *b;
    EXPECT_NE(equal, *a != *b);
    delete a;
    delete b;
    return equal;
}

TEST(CD, EqualityNamesAndClones)
{
    // The value counts towards equality for some compressions and not for others. JPEG, G3Mh and
    // G3Mr descriptors differ when their values differ, while Gif and PackBits ones with values 0
    // and 1 are equal. Two compressions with the same value, such as G4Mmr and OrvMmr, still
    // differ.
    EXPECT_FALSE(same(makeCD(Compression::Jpeg, kJpegBaseline), makeCD(Compression::Jpeg, kJpegProgressive)));
    EXPECT_TRUE(same(makeCD(Compression::Jpeg, kJpegBaseline), makeCD(Compression::Jpeg, kJpegBaseline)));
    EXPECT_FALSE(same(makeCD(Compression::G3Mh, 0), makeCD(Compression::G3Mh, 1)));
    EXPECT_FALSE(same(makeCD(Compression::G3Mr, 0), makeCD(Compression::G3Mr, 1)));
    EXPECT_TRUE(same(makeCD(Compression::Gif, 0), makeCD(Compression::Gif, 1)));
    EXPECT_TRUE(same(makeCD(Compression::PackBits, 0), makeCD(Compression::PackBits, 1)));
    EXPECT_FALSE(same(makeCD(Compression::G4Mmr), makeCD(Compression::OrvMmr)));

    // A null in reported means that no name is reported for that compression, as for Default. The
    // JPEG rows share one getName() but have different reported names, so the reported name
    // depends on the value too.
    struct Case { Compression c; std::uint32_t value; const char* name; const char* reported; bool runs; };
    for (const Case& k : {Case{Compression::None, 0, "NONE", "SIMCOMP_UNCOMPRESSED", false},
                          Case{Compression::G4Mmr, 0, "G4MMR", "SIMCOMP_G4_MMR", true},
                          Case{Compression::BmpRle, 0, "BMPRLE", "SIMCOMP_KW7BMP_RLE", false},
                          Case{Compression::GrayAbic, 0, "GrayABIC", "SIMCOMP_ABIC_CONCAT", false},
                          Case{Compression::Jpeg, kJpegArithmeticExtended, "ORVJPEG", "SIMCOMP_JPEG_NAC_EXTENDED_DCT", false},
                          Case{Compression::Jpeg, kJpegLossless, "ORVJPEG", "SIMCOMP_JPEG_NHC_SPATIAL_DPCM", false},
                          Case{Compression::Default, 0, "DEFAULT", nullptr, false}}) {
        std::unique_ptr<CD> cd(makeCD(k.c, k.value));
        std::unique_ptr<CD> copy(cd->clone());
        EXPECT_STREQ(cd->getName(), k.name);
        // Whether there is a name at all is compared first; the text is compared just where a name
        // is expected.
        EXPECT_EQ(reportedCompressionName(*cd) == nullptr, k.reported == nullptr) << k.name;
        if (k.reported) {
            EXPECT_STREQ(reportedCompressionName(*cd), k.reported);
        }
        EXPECT_EQ(cd->supportsRunDecode(), k.runs) << k.name;
        EXPECT_TRUE(*copy == *cd) << k.name;
        // Checked apart from equality, because == ignores the value for some compressions and
        // would not notice a clone that lost it.
        EXPECT_EQ(copy->value(), k.value);
    }
}

// computeDecodeScale receives the wanted scales in x and y and overwrites them with those the
// decoder will really use. A scale moves only if the compression can reduce while decoding and the
// wanted scale is near enough to one it offers; otherwise both come back as they were, as the None
// and PackBits rows show.
TEST(CD, DecodeScales)
{
    // Examples from the table: OrvMmr at 0.5 with 1001 lines gives 500 whole lines, so y becomes
    // 500/1001, while 1000 lines keep exactly 0.5. For G4Mmr, y = 0.55 lies within 0.1 of 0.5 and
    // moves there, and x is multiplied by the same 0.5/0.55 to keep the proportions. JPEG moves
    // 0.74 to 0.75, which is 6/8, but leaves 0.7 alone: 0.75 is 0.05 away and the tolerance is
    // 0.01.
    struct Case { Compression c; double x, y, tolerance; std::uint32_t height; double wantX, wantY; };
    for (const Case& k : {Case{Compression::OrvMmr, 0.5, 0.5, 0.1, 1001, 0.5, 500.0 / 1001},
                          Case{Compression::OrvMmr, 0.5, 0.5, 0.1, 1000, 0.5, 0.5},
                          Case{Compression::OrvMmr, 0.3, 0.3, 0.1, 1000, 0.3, 0.3},
                          Case{Compression::G4Mmr, 0.3, 0.55, 0.1, 1000, 0.3 * 0.5 / 0.55, 0.5},
                          Case{Compression::Abic, 1.02, 1.0, 0.05, 999, 1.02, 1.0},
                          Case{Compression::Jpeg, 0.75, 0.74, 0.02, 800, 0.75, 0.75},
                          Case{Compression::Jpeg, 0.7, 0.7, 0.01, 800, 0.7, 0.7},
                          Case{Compression::Jpeg, 0.5, 0.5, 0.0, 800, 0.5, 0.5},
                          Case{Compression::None, 0.5, 0.5, 0.1, 1001, 0.5, 0.5},
                          Case{Compression::PackBits, 0.6, 0.6, 0.5, 1001, 0.6, 0.6}}) {
        std::unique_ptr<CD> cd(makeCD(k.c, kJpegBaseline));
        double x = k.x;
        double y = k.y;
        // Width first, then height. The height matters here because the number of decoded lines
        // has to be whole.
        const std::uint32_t size[2] = {640, k.height};
        EXPECT_EQ(cd->computeDecodeScale(&x, &y, size, &k.tolerance, &k.tolerance), 0u);
        EXPECT_NEAR(x, k.wantX, 1e-12) << cd->getName() << " " << k.x << "," << k.y;
        EXPECT_NEAR(y, k.wantY, 1e-12) << cd->getName() << " " << k.x << "," << k.y;
    }
}

// A refused call still takes over the source it was given. The test therefore never deletes the
// MemCoded and MemRas objects it passes, and each refusal must return code 14 and leave a null
// result.
TEST(CD, OperationsADescriptorDoesNotOfferDestroyWhatTheyAreGiven)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::None, kColourGrey256, 1, 8));
    std::unique_ptr<CD> none(makeCD(Compression::None));
    // Starts as a non-null dummy, so that the null expected below proves that the failing call
    // wrote the result. It must not be dereferenced.
    RasFilt* run = reinterpret_cast<RasFilt*>(1);
    const std::uint32_t size[2] = {4, 4};
    EXPECT_EQ(codeOf(none->createRunDecoder(new MemCoded(*e, {}), nullptr, nullptr, nullptr, 1, size, 4, run)), 14);
    EXPECT_EQ(run, nullptr);

    std::unique_ptr<CD> pcx(makeCD(Compression::Pcx));
    bool destroyed = false;
    auto* raster = new MemRas(kColourGrey256, 8, 4, Lines(4, std::vector<std::uint8_t>(4, 1)));
    // The raster reports its own destruction through this flag, since the pointer can't be used to
    // find out once the call has taken it.
    raster->destroyed = &destroyed;
    CodedSrc* encoder = reinterpret_cast<CodedSrc*>(1);
    EXPECT_EQ(codeOf(pcx->createEncoder(raster, *e, encoder)), 14);
    EXPECT_EQ(encoder, nullptr);
    EXPECT_TRUE(destroyed);

    std::unique_ptr<CD> fallback(makeCD(Compression::Default));
    RasFilt* decoder = nullptr;
    EXPECT_EQ(codeOf(fallback->createRasterDecoder(new MemCoded(*e, {}), nullptr, nullptr, nullptr, 1, size, 4, decoder)), 14);
    EXPECT_EQ(decoder, nullptr);
}

// An invalid description can still be constructed. It then answers false from isValid() and holds
// 0x601 in pendingError(), so whoever builds one has to ask before using it.
TEST(EncDesc, Validity)
{
    // The rows vary one property at a time. Colour, component count and depths must fit together:
    // RGB passes as three components of 8 bits, but not as 8, 8, 4 or as a single 8-bit component.
    // Subsampling passes for YCbCr in one 24-bit component, and is refused for RGB and for three
    // separate YCbCr components. Alignment 0 is refused, and so are component counts 0 and 5.
    struct Case { std::uint32_t colour; std::uint8_t count; std::uint8_t depths[4]; std::uint32_t subsampled; std::uint8_t align; bool valid; };
    for (const Case& k : {Case{kColourBilevel, 1, {1}, 0, 1, true}, Case{kColourBilevel, 1, {8}, 0, 1, false},
                          Case{kColourRgb, 3, {8, 8, 8}, 0, 1, true}, Case{kColourRgb, 3, {8, 8, 4}, 0, 1, false},
                          Case{kColourYCbCr, 1, {24}, 1, 1, true}, Case{kColourRgb, 1, {24}, 1, 1, false},
                          Case{kColourYCbCr, 3, {8, 8, 8}, 1, 1, false}, Case{kColourGrey256, 1, {8}, 0, 0, false},
                          Case{kColourGrey16, 1, {4}, 0, 4, true}, Case{kColourGrey16, 1, {8}, 0, 4, false},
                          Case{kColourFixed16, 1, {2}, 0, 4, true}, Case{kColourCube666, 1, {6}, 0, 4, true},
                          Case{kColourCustom, 1, {1}, 0, 4, true}, Case{kColourCustom, 1, {16}, 0, 4, false},
                          Case{kColourRgb, 1, {8}, 0, 4, false}, Case{kColourBgr, 1, {32}, 0, 4, true},
                          Case{kColourRgb, 0, {}, 0, 4, false}, Case{kColourRgb, 5, {8, 8, 8, 8}, 0, 4, false}}) {
        // A custom colour space needs its palette; made from the bare constant it would be
        // invalid, as the case after the loop shows, and would hide what the row is meant to test.
        ColInfo* colour = k.colour == kColourCustom ? test::customPalette() : new ColInfo(k.colour);
        EncDesc e(makeCD(Compression::None), colour, 1, 0, 1, k.subsampled, 0, k.align, k.count, k.depths);
        EXPECT_EQ(e.isValid(), k.valid) << k.colour << "/" << int(k.count) << "/" << int(k.depths[0]);
        EXPECT_EQ(codeOf(e.pendingError()), k.valid ? 0 : 0x601) << k.colour << "/" << int(k.count);
    }

    // A description whose colours could not be made is not valid.
    EncDesc broken(makeCD(Compression::None), new ColInfo(kColourCustom), 1, 0, 1, 0, 0, 1, 1, std::array<std::uint8_t, 4>{8}.data());
    EXPECT_FALSE(broken.isValid());

    std::unique_ptr<EncDesc> rgb(encoding(Compression::None, kColourRgb, 3, 8));
    std::uint8_t bits = 0;
    // Components are numbered from 1 here, so with three of them 0 and 4 are refused with code 2
    // and 3 is the last. depth(), used in the derivation test below, counts from 0.
    EXPECT_EQ(codeOf(rgb->getComponentBits(0, bits)), 2);
    EXPECT_EQ(codeOf(rgb->getComponentBits(4, bits)), 2);
    EXPECT_EQ(rgb->getComponentBits(3, bits), 0u);
    EXPECT_EQ(bits, 8);

    // An invalid change restores every value and leaves the colour given to its owner.
    auto* bilevel = new ColInfo(kColourBilevel);
    const std::uint8_t eight[4] = {8, 8, 8, 0};
    // Three 8-bit components don't fit a bilevel colour space, so the change fails. Ownership
    // passes only on success: this is why bilevel is deleted by the test after the failure, while
    // the BGR colour of the later successful call is not.
    EXPECT_EQ(codeOf(rgb->setColour(bilevel, 0, 3, eight)), 0x601);
    EXPECT_EQ(rgb->colourSpace(), kColourRgb);
    delete bilevel;
    const std::uint8_t one[4] = {24, 0, 0, 0};
    EXPECT_EQ(rgb->setColour(new ColInfo(kColourBgr), 0, 1, one), 0u);
    EXPECT_EQ(rgb->colourSpace(), kColourBgr);
    EXPECT_EQ(rgb->componentCount(), 1);
}

// A clone and an assignment differ in one point: the clone takes the mirrored flag along, the
// assignment leaves the target's own flag as it was. After an assignment from a mirrored
// description the two are therefore unequal until the flag is set by hand.
TEST(EncDesc, CopiesAssignmentAndEquality)
{
    std::unique_ptr<EncDesc> a(encoding(Compression::PackBits, kColourGrey256, 1, 8, 0, 0, 1, 1, 4));
    a->setMirrored(1);
    EncDesc* copy = nullptr;
    ASSERT_EQ(a->clone(copy), 0u);
    std::unique_ptr<EncDesc> b(copy);
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(b->mirrored(), 1u);

    std::unique_ptr<EncDesc> c(encoding(Compression::None, kColourBilevel, 1, 1));
    *c = *a;
    EXPECT_EQ(c->mirrored(), 0u);   // its own flag stays
    // Mirrored lines are another encoding: copied data would skip the mirror.
    EXPECT_FALSE(*c == *a);
    c->setMirrored(1);
    EXPECT_TRUE(*c == *a);
    EXPECT_EQ(c->lineAlignment(), 4);
    std::unique_ptr<EncDesc> other(encoding(Compression::PackBits, kColourGrey256, 1, 8, 0, 1, 1, 1, 4));
    EXPECT_FALSE(*other == *a);   // line order differs
    // 256 is above the accepted range and returns code 2.
    EXPECT_EQ(codeOf(other->setLineAlignment(256)), 2);
}

// One side of a derivation case. On the input side the fields build the description, on the output
// side they are what the derived one must show.
struct Derived {
    Compression compression;
    std::uint32_t value;
    std::uint32_t colour;
    std::uint8_t count;
    std::uint8_t depth;
    std::uint32_t subsampled;
};

// deriveEncoding turns the encoding of a source into one that can be written. Where the
// compression can't hold the colours or has no encoder to use, it falls back to uncompressed data;
// where it can, details are adjusted instead.
TEST(EncUtl, DerivedEncodings)
{
    // For example, G4Mmr keeps bilevel data but becomes None for 8-bit grey. Progressive JPEG from
    // three RGB components turns into arithmetic progressive with one subsampled 24-bit YCbCr
    // component, whereas lossless JPEG in RGB becomes None with one 24-bit component. PackBits
    // stays, but its three 8-bit components are merged into one of 24 bits.
    struct Case { Derived from; Derived to; };
    for (const Case& k : {
             Case{{Compression::G4Mmr, 0, kColourGrey256, 1, 8, 0}, {Compression::None, 0, kColourGrey256, 1, 8, 0}},
             Case{{Compression::G4Mmr, 0, kColourBilevel, 1, 1, 0}, {Compression::G4Mmr, 0, kColourBilevel, 1, 1, 0}},
             Case{{Compression::Jpeg, kJpegProgressive, kColourRgb, 3, 8, 0},
                  {Compression::Jpeg, kJpegArithmeticProgressive, kColourYCbCr, 1, 24, 1}},
             Case{{Compression::Jpeg, 0xCB, kColourGrey16, 1, 4, 0}, {Compression::Jpeg, kJpegLossless, kColourGrey256, 1, 8, 0}},
             Case{{Compression::Jpeg, kJpegLossless, kColourRgb, 3, 8, 0}, {Compression::None, 0, kColourRgb, 1, 24, 0}},
             Case{{Compression::Jpeg, kJpegBaseline, kColourYCrCb, 1, 24, 0}, {Compression::Jpeg, kJpegBaseline, kColourYCrCb, 1, 24, 1}},
             Case{{Compression::Jpeg, kJpegBaseline, kColourCube666, 1, 8, 0}, {Compression::None, 0, kColourCube666, 1, 8, 0}},
             Case{{Compression::Pcx, 0, kColourCube666, 1, 8, 0}, {Compression::None, 0, kColourCube666, 1, 8, 0}},
             Case{{Compression::BmpRle, 0, kColourGrey256, 1, 8, 0}, {Compression::None, 0, kColourGrey256, 1, 8, 0}},
             Case{{Compression::PackBits, 0, kColourRgb, 3, 8, 0}, {Compression::PackBits, 0, kColourRgb, 1, 24, 0}},
         }) {
        // A raw pointer and not a unique_ptr, because deriveEncoding may put another description
        // in its place. Whatever d points to after the call is deleted at the end of the loop.
        EncDesc* d = encoding(k.from.compression, k.from.colour, k.from.count, k.from.depth, k.from.value, 1, 1, 0, 1,
                              k.from.subsampled);
        // Makes sure that the starting description is valid, so that a failure further down
        // belongs to the derivation and not to the table.
        ASSERT_EQ(d->pendingError(), 0u);
        ASSERT_EQ(EncUtl::deriveEncoding(d), 0u) << d->compression()->getName();
        std::unique_ptr<CD> want(makeCD(k.to.compression, k.to.value));
        // Uses the descriptors' own equality, so the value is compared only for compressions where
        // it counts.
        EXPECT_TRUE(*d->compression() == *want) << d->compression()->getName() << " " << d->compression()->value();
        EXPECT_EQ(d->colourSpace(), k.to.colour);
        EXPECT_EQ(d->componentCount(), k.to.count);
        EXPECT_EQ(d->depth(0), k.to.depth);
        EXPECT_EQ(d->subsampled(), k.to.subsampled);
        delete d;
    }

    // Nothing to change: the very same description stays.
    EncDesc* planar = encoding(Compression::None, kColourRgb, 3, 8);
    const EncDesc* before = planar;
    ASSERT_EQ(EncUtl::deriveEncoding(planar), 0u);
    EXPECT_EQ(planar, before);
    // A mirrored source is derived to a description that isn't mirrored. The three components stay
    // separate, since uncompressed planar data need no merging, unlike the PackBits row above.
    planar->setMirrored(1);
    ASSERT_EQ(EncUtl::deriveEncoding(planar), 0u);
    EXPECT_EQ(planar->mirrored(), 0u);
    EXPECT_EQ(planar->componentCount(), 3);
    delete planar;
}

// A 1-bit image 12 pixels wide, three rows, stored byte-aligned.
std::vector<std::uint8_t> bilevelRows() { return {0x81, 0x10, 0x42, 0x20, 0xF0, 0x30}; }

TEST(EncPipe, FiltersFollowTheStoredLayout)
{
    // Bottom-up, least significant bit first, negative, mirrored: every filter.
    std::unique_ptr<EncDesc> e(encoding(Compression::None, kColourBilevel, 1, 1, 0, 0, 0, 1, 1));
    e->setMirrored(1);
    // The pipe is given a plain pointer to the description, which stays owned by e; e is declared
    // first and so is destroyed last.
    MemPipe pipe(e.get(), bilevelRows());
    const std::uint32_t size[2] = {12, 3};
    ColInfo target(kColourBilevel);
    RasFilt* chain = nullptr;
    // The output is asked for with alignment 4, so each 12-pixel line takes four bytes, of which
    // the two holding pixels are read further down.
    ASSERT_EQ(EncPipe::openRasterPipe(pipe, chain, nullptr, nullptr, &target, 1, size, 4), 0u);
    std::unique_ptr<RasFilt> owner(chain);
    // The flip has to be the outermost filter, as the others work within a line and it alone
    // changes the order of the lines.
    auto* flip = dynamic_cast<WrFlip*>(chain);
    ASSERT_NE(flip, nullptr);
    EXPECT_EQ(dynamic_cast<RasRep*>(flip->upstream()), nullptr);   // uncompressed rows seek by themselves
    // Stored row r bit-reversed, inverted, mirrored, cut to 12 pixels; last row first.
    auto expected = [](std::uint8_t b0, std::uint8_t b1) {
        // Works the expected line out pixel by pixel, independently of the filters. For the bytes
        // 0x81, 0x10, output pixel 0 comes from stored pixel 11, which is bit 3 of 0x10 and clear,
        // so the negative sets it. Stored pixels 0 and 7 are set and clear output pixels 11 and 4.
        // The set bit of 0x10 is stored pixel 12, outside the image. The result is 0xF7, 0xE0.
        std::vector<std::uint8_t> out(2, 0);
        for (int p = 0; p < 12; ++p) {
            const int s = 11 - p;   // mirrored
            const bool stored = (((s < 8 ? b0 : b1) >> (s % 8)) & 1) != 0;   // least significant bit first
            if (!stored)                                                      // negative
                out[std::size_t(p / 8)] |= std::uint8_t(0x80 >> (p % 8));
        }
        return out;
    };
    const auto rows = bilevelRows();
    Lines got = readAll(*chain, 2);
    ASSERT_EQ(got.size(), 3u);
    // Twelve pixels fill the second byte only halfway. Its low four bits carry no pixel, so they
    // are cleared before the comparison; the expected lines have zeros there.
    for (auto& line : got)
        line[1] &= 0xF0;
    EXPECT_EQ(got[0], expected(rows[4], rows[5]));
    EXPECT_EQ(got[1], expected(rows[2], rows[3]));
    EXPECT_EQ(got[2], expected(rows[0], rows[1]));
}

TEST(EncPipe, BottomUpCompressedImagesAreCachedAndRunPipesNeedStoredOrder)
{
    // PackBits rows of 4 bytes: literal runs, bottom-up.
    std::unique_ptr<EncDesc> e(encoding(Compression::PackBits, kColourGrey256, 1, 8, 0, 0));
    // Control byte 0x03 copies the next four bytes and 0xFD repeats the next byte four times (257
    // - 253), so the stored rows are 1 2 3 4, 9 9 9 9 and 5 6 7 8.
    MemPipe pipe(e.get(), {0x03, 1, 2, 3, 4, 0xFD, 9, 0x03, 5, 6, 7, 8});
    const std::uint32_t size[2] = {4, 3};
    RasFilt* chain = nullptr;
    ASSERT_EQ(EncPipe::openRasterPipe(pipe, chain, nullptr, nullptr, nullptr, 1, size, 4), 0u);
    std::unique_ptr<RasFilt> owner(chain);
    auto* flip = dynamic_cast<WrFlip*>(chain);
    ASSERT_NE(flip, nullptr);
    // Packed rows vary in length, so the place of the last one isn't known until the rows before
    // it are decoded. The flip asks for that row first, and the RasRep below it keeps the decoded
    // lines for it.
    EXPECT_NE(dynamic_cast<RasRep*>(flip->upstream()), nullptr);
    EXPECT_EQ(readAll(*chain, 4), (Lines{{5, 6, 7, 8}, {9, 9, 9, 9}, {1, 2, 3, 4}}));

    std::unique_ptr<EncDesc> g4(encoding(Compression::G4Mmr, kColourBilevel, 1, 1, 0, 0));
    MemPipe runs(g4.get(), {});
    RasFilt* decoder = reinterpret_cast<RasFilt*>(1);
    // The compression has run decoding, but the lines are stored bottom-up: the call succeeds and
    // gives a null decoder. A caller must check the pointer as well as the error, since the
    // uncompressed case below returns code 14 instead.
    EXPECT_EQ(EncPipe::openRunPipe(runs, decoder, nullptr, nullptr, nullptr, 1, size, 1), 0u);
    EXPECT_EQ(decoder, nullptr);
    std::unique_ptr<EncDesc> none(encoding(Compression::None, kColourBilevel, 1, 1));
    MemPipe noRuns(none.get(), {});
    EXPECT_EQ(codeOf(EncPipe::openRunPipe(noRuns, decoder, nullptr, nullptr, nullptr, 1, size, 1)), 14);
    EXPECT_EQ(decoder, nullptr);
}

TEST(Ncmp2Ras, ChainsByComponentsAndAlignment)
{
    const std::uint32_t size[2] = {3, 2};
    // The description is deleted when the lambda returns, before the first line is read. The
    // MemCoded goes to the decoder as a raw pointer and isn't deleted here.
    auto open = [&](EncDesc* e, std::vector<std::uint8_t> bytes, std::uint16_t alignment) {
        std::unique_ptr<EncDesc> owner(e);
        return std::make_unique<Ncmp2Ras>(new MemCoded(*e, std::move(bytes)), size[0], size[1], 1.0, 1.0, alignment,
                                          nullptr);
    };
    // Planar RGB, stored byte-aligned: interleaved on the way out.
    auto rgb = open(encoding(Compression::None, kColourRgb, 3, 8), {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26}, 4);
    ASSERT_EQ(rgb->pendingError(), 0u);
    // The three planes follow one another, six bytes each. Pixel 0 takes the first byte of each
    // plane, 1, 11, 21, and the second line starts three bytes into each plane, at 4, 14, 24.
    EXPECT_EQ(readAll(*rgb, 9), (Lines{{1, 11, 21, 2, 12, 22, 3, 13, 23}, {4, 14, 24, 5, 15, 25, 6, 16, 26}}));

    // One 8-bit component stored with alignment 1, wanted 4: padded.
    auto grey = open(encoding(Compression::None, kColourGrey256, 1, 8), {1, 2, 3, 4, 5, 6}, 4);
    std::uint32_t bytes = 0;
    EXPECT_EQ(grey->getBytesPerLine(bytes), 0u);
    EXPECT_EQ(bytes, 4u);
    // Just the three pixel bytes of each four-byte line are compared; the fourth is padding.
    EXPECT_EQ(readAll(*grey, 3), (Lines{{1, 2, 3}, {4, 5, 6}}));

    // Chroma-paired YCbCr for a target that is not YCbCr: whole YCrCb pixels.
    auto paired = open(encoding(Compression::None, kColourYCbCr, 1, 24, 0, 1, 1, 0, 1, 1),
                       {10, 20, 100, 50, 30, 0, 120, 70, 1, 2, 3, 4, 5, 6, 7, 8}, 4);
    ASSERT_EQ(paired->pendingError(), 0u);
    EXPECT_EQ(paired->getColInfo()->colourSpace(), kColourYCrCb);
    // Two pixels share four stored bytes: Y, Y, Cb, Cr. From 10 20 100 50 come the pixels 10 50
    // 100 and 20 50 100 in Y, Cr, Cb order. The odd third pixel uses 30 0 120 70, where the second
    // Y is only filler and is dropped.
    EXPECT_EQ(readAll(*paired, 9)[0], (std::vector<std::uint8_t>{10, 50, 100, 20, 50, 100, 30, 70, 120}));

    std::uint8_t uneven[4] = {8, 8, 4, 0};
    auto* bad = new EncDesc(makeCD(Compression::None), new ColInfo(kColourRgb), 1, 0, 1, 0, 0, 1, 3, uneven);
    EXPECT_EQ(codeOf(open(bad, {}, 4)->pendingError()), 0x601);   // the description itself is refused
    std::uint8_t two[4] = {8, 8, 0, 0};
    EncDesc twoDesc(makeCD(Compression::None), new ColInfo(kColourRgb), 1, 0, 1, 0, 0, 1, 2, two);
    MemCoded* coded = new MemCoded(twoDesc, {});
    Ncmp2Ras twoComponents(coded, 3, 2, 1, 1, 4, nullptr);
    EXPECT_NE(twoComponents.pendingError(), 0u);

    auto negative = open(encoding(Compression::None, kColourBilevel, 1, 1, 0, 1, 1, 5), {0, 0}, 1);
    // The value is handed on as it was stored, 5, and not reduced to 1.
    EXPECT_EQ(negative->isNegative(), 5u);
}

// The encoder presents the raster's lines as one run of bytes, so reads and seeks may start and
// end in the middle of a line.
TEST(Ras2Comp, DeliversLinesAsBytesAndSeeks)
{
    Lines rows;
    // Each byte's value equals its offset in the output, 0 to 29, so the expectations below can be
    // read as positions.
    for (std::uint8_t r = 0; r < 3; ++r) {
        rows.emplace_back();
        for (std::uint8_t i = 0; i < 10; ++i)
            rows.back().push_back(std::uint8_t(10 * r + i));
    }
    std::unique_ptr<EncDesc> e(encoding(Compression::None, kColourGrey256, 1, 8));
    Ras2Comp encoder(new MemRas(kColourGrey256, 8, 10, rows, 1), *e);
    ASSERT_EQ(encoder.pendingError(), 0u);
    std::uint8_t out[40];
    std::int32_t got = 0;
    // Two and a half lines in one read. The next read asks for 10 bytes and gets the 5 that are
    // left; the one after that returns 0 bytes without an error, which marks the end.
    ASSERT_EQ(encoder.read(out, 25, got), 0u);
    EXPECT_EQ(got, 25);
    EXPECT_EQ(out[24], 24);
    ASSERT_EQ(encoder.read(out, 10, got), 0u);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(out[0], 25);
    ASSERT_EQ(encoder.read(out, 10, got), 0u);
    EXPECT_EQ(got, 0);

    std::int32_t position = -1;
    // Seeking from the end is refused with code 2; seeking from the start and from the current
    // position works, even after the end was reached.
    EXPECT_EQ(codeOf(encoder.seek(-1, kSeekEnd, position)), 2);
    ASSERT_EQ(encoder.seek(13, kSeekStart, position), 0u);
    EXPECT_EQ(position, 13);
    ASSERT_EQ(encoder.read(out, 4, got), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{13, 14, 15, 16}));
    // Reading four bytes from 13 left the position at 17, so going back 10 gives 7. The read that
    // follows crosses from the first line into the second.
    ASSERT_EQ(encoder.seek(-10, kSeekCurrent, position), 0u);
    EXPECT_EQ(position, 7);
    ASSERT_EQ(encoder.read(out, 4, got), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{7, 8, 9, 10}));
    EXPECT_EQ(encoder.clone(), nullptr);
}

} // namespace
