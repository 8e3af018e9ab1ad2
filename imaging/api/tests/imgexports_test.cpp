// Images, presentation objects and text as a client makes and asks them
// through the exports.

#include "imaging/api/codepage.h"
#include "imaging/api/colinfo.h"
#include "imaging/api/export.h"
#include "imaging/api/tests/exporttesting.h"
#include "imaging/api/vexaapi.h"
#include "imaging/codecs/cd.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/foundation/str.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/model/ptext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace imgexports {

using namespace vexa;

using test::rcRecord;

// Unit codes that the exports take for sizes and resolutions. Sizes here come in either unit,
// while a resolution given in pixels is refused: 6332 when an image is made, 6348 when one is set
// or queried.
constexpr std::uint32_t kInch = 0, kPixels = 2;
// Each pair is x then y, each a numerator and a denominator. 17/2 by 11 inches at 200 per inch
// gives 17 * 200 / 2 = 1700 by 11 * 200 = 2200 pixels.
const SimRationalPair kLetter{{17, 2}, {11, 1}};
const SimRationalPair k200{{200, 1}, {200, 1}};

// Adds nothing to StartedToolkit. googletest names a suite after its fixture class, so the derived
// struct gives these tests a suite of their own.
struct Toolkit : test::StartedToolkit {};

// A block of the toolkit's memory, as flags 0x1 and 0x4 hand over.
std::uint8_t* toolkitBlock(const std::vector<std::uint8_t>& bytes)
{
    // The block has to come from the toolkit's own allocator, since the call that takes it over
    // also becomes responsible for releasing it. Callers pass the result straight on and keep no
    // pointer to it.
    rcStruct rc = rcRecord();
    void* block = nullptr;
    EXPECT_EQ(SimTbsAllocMem(static_cast<std::uint32_t>(bytes.size()), &block, &rc), 0);
    std::memcpy(block, bytes.data(), bytes.size());
    return static_cast<std::uint8_t*>(block);
}

// The defaults describe a call that succeeds: a bilevel letter page at 200 per inch, uncompressed,
// without a palette. A test changes the field it is about and leaves the rest valid. The pointers
// are borrowed, so the pairs and palettes they name must live until createImage has returned.
struct ImageArgs {
    std::uint16_t bits = 1;
    std::uint32_t sizeUnit = kInch;
    const SimRationalPair* size = &kLetter;
    std::uint32_t resolutionUnit = kInch;
    const SimRationalPair* resolution = &k200;
    const char* compression = nullptr;
    std::uint16_t alignment = 1;
    std::uint8_t* palette = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t model = 0;
    std::uint32_t reserved = 0;
};

// Pixel data shared by the images that createImage makes by default. 1 MiB covers the largest of
// them: a line of 1728 pixels takes 216 bytes, and 2200 such lines take 475,200 bytes.
std::vector<std::uint8_t> gPixels(1 << 20, 0x0F);

// Checks on success and failure alike that the code returned is also the one left in the record.
// The default length is that of gPixels. A caller that passes null for the data keeps this length,
// so the missing data are the one thing wrong with the call.
std::int32_t createImage(const ImageArgs& a, SimHandle& image, void* data = gPixels.data(),
                         std::uint32_t length = 1 << 20)
{
    rcStruct rc = rcRecord();
    const std::int32_t code = SimTbsCreateImg(nullptr, a.bits, a.sizeUnit, a.size, a.resolutionUnit, a.resolution,
                                              a.compression, data, length, a.alignment, a.palette, a.flags, a.model,
                                              &image, a.reserved, &rc);
    EXPECT_EQ(rc.returnCode, code);
    return code;
}

// Looks behind the exports at the encodings, of which the exports report just a part. The cast
// from Export is unchecked, so the handle must be that of a live image.
Image* imageOf(SimHandle handle) { return static_cast<Image*>(Export::fromHandle(handle)); }

// For objects expected to be alive. A handle already destroyed answers 3020, so the test of that
// case calls the export directly.
void destroy(SimHandle object)
{
    rcStruct rc = rcRecord();
    EXPECT_EQ(SimTbsDestroyPresObj(object, &rc), 0);
}

// Each row spoils one field of a valid call, or sets two that exclude each other, so the code
// expected can be traced to that row's fault. The handle must still be 0 after every refusal.
TEST_F(Toolkit, ImageArgumentsAreCheckedInOrderAndNothingIsMade)
{
    // These pairs stand outside the table because ImageArgs keeps pointers to them, which are
    // followed in the loop, long after the lambdas have returned. The palette in the last row is
    // static for the same reason.
    const SimRationalPair zeroWidth{{0, 1}, {11, 1}}, zeroDenominator{{200, 0}, {200, 1}};
    struct Case {
        const char* what;
        ImageArgs args;
        std::int32_t code;
    } cases[] = {
        {"depth 2", [] { ImageArgs a; a.bits = 2; return a; }(), 6327},
        {"size unit 8", [] { ImageArgs a; a.sizeUnit = 8; return a; }(), 6348},
        {"resolution in pixels", [] { ImageArgs a; a.resolutionUnit = kPixels; return a; }(), 6332},
        {"zero width", [&] { ImageArgs a; a.size = &zeroWidth; return a; }(), 6328},
        {"no size", [] { ImageArgs a; a.size = nullptr; return a; }(), 6328},
        {"zero denominator", [&] { ImageArgs a; a.resolution = &zeroDenominator; return a; }(), 6329},
        {"G4 at 8 bits", [] { ImageArgs a; a.bits = 8; a.compression = "SIMCOMP_G4_MMR"; return a; }(), 6305},
        {"lower-case name", [] { ImageArgs a; a.compression = "simcomp_g4_mmr"; return a; }(), 6305},
        {"alignment 0", [] { ImageArgs a; a.alignment = 0; return a; }(), 6330},
        {"24 bits without model", [] { ImageArgs a; a.bits = 24; return a; }(), 6331},
        {"model at 8 bits", [] { ImageArgs a; a.bits = 8; a.model = 11; return a; }(), 6331},
        {"take and copy", [] { ImageArgs a; a.flags = 3; return a; }(), 3005},
        {"flag 0x10", [] { ImageArgs a; a.flags = 0x10; return a; }(), 3005},
        {"reserved", [] { ImageArgs a; a.reserved = 1; return a; }(), 3004},
        {"bitmap RLE is named but not made", [] { ImageArgs a; a.bits = 8; a.compression = "SIMCOMP_KW7BMP_RLE"; return a; }(), 6305},
        {"a bilevel palette of two greys", [] { static std::uint8_t p[6] = {9, 9, 9, 200, 200, 200}; ImageArgs a; a.palette = p; return a; }(), 6342},
    };
    for (const Case& c : cases) {
        // Set to 0 anew for each row, so a handle left by one row could not be mistaken for the
        // work of the next.
        SimHandle image = 0;
        EXPECT_EQ(createImage(c.args, image), c.code) << c.what;
        EXPECT_EQ(image, 0u) << c.what;
    }
    SimHandle image = 0;
    EXPECT_EQ(createImage(ImageArgs{}, image, nullptr), 6308) << "no data";
    EXPECT_EQ(createImage(ImageArgs{}, image, gPixels.data(), 0), 6311) << "no data length";
    // createImage always supplies an output handle and a record, so the calls that lack one go to
    // the export directly. A missing output answers 6308, like missing data. Without a record the
    // code can be seen in the return value alone.
    rcStruct rc = rcRecord();
    EXPECT_EQ(SimTbsCreateImg(nullptr, 1, 0, &kLetter, 0, &k200, nullptr, gPixels.data(), 8, 1, nullptr, 0, 0,
                              nullptr, 0, &rc),
              6308);
    EXPECT_EQ(SimTbsCreateImg(nullptr, 1, 0, &kLetter, 0, &k200, nullptr, gPixels.data(), 8, 1, nullptr, 0, 0, &image,
                              0, nullptr),
              3002);
    // A block handed over is the toolkit's also when the call fails (the
    // leak checker sees it otherwise).
    ImageArgs refused;
    // The depth is refused just as in the first row of the table, but this time flag 0x1 has
    // handed a toolkit block over. The test must not free it, because ownership has passed in
    // spite of the refusal.
    refused.bits = 2;
    refused.flags = 0x1;
    EXPECT_EQ(createImage(refused, image, toolkitBlock({1, 2, 3})), 6327);
}

// Covers what an image derives from its arguments: its size in pixels, the bytes a line needs, and
// the colour space chosen from depth, palette, flags and model. The last of these is read through
// imageOf.
TEST_F(Toolkit, ImagesTakeTheirSizeColoursAndLineLengths)
{
    // 17/2 x 11 inches at 200 per inch, and a pixel size at any resolution.
    SimHandle letter = 0, pixels = 0;
    ASSERT_EQ(createImage(ImageArgs{}, letter), 0);
    const SimRationalPair fax{{1728, 1}, {2200, 1}};
    ImageArgs inPixels;
    // A size in pixels is taken as it stands: the resolution stays at 200 per inch, yet the
    // extents asked for below are still 1728 by 2200.
    inPixels.sizeUnit = kPixels;
    inPixels.size = &fax;
    ASSERT_EQ(createImage(inPixels, pixels), 0);
    rcStruct rc = rcRecord();
    SimRationalPair got{};
    ASSERT_EQ(SimTbsQueryPresObjExtents(letter, kPixels, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, 1700);
    EXPECT_EQ(got.y.numerator, 2200);
    ASSERT_EQ(SimTbsQueryPresObjExtents(pixels, kPixels, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, 1728);
    EXPECT_EQ(got.x.denominator, 1);
    EXPECT_EQ(got.y.numerator, 2200);
    std::uint16_t bits = 0;
    EXPECT_EQ(SimTbsQueryImgBitsPerPixel(letter, &bits, &rc), 0);
    EXPECT_EQ(bits, 1);

    // Bytes per line of a 1001-pixel line at alignments 1 and 4.
    const SimRationalPair wide{{1001, 1}, {1, 1}};
    // A copy that keeps the pixel unit and replaces the size. 1001 pixels of one bit need 126
    // bytes, as 125 bytes hold just 1000, and alignment 4 rounds this up to 128. The alignment is
    // an argument of the query, so one image answers for both.
    ImageArgs line = inPixels;
    line.size = &wide;
    SimHandle narrow = 0;
    ASSERT_EQ(createImage(line, narrow), 0);
    std::uint32_t bytes = 0;
    EXPECT_EQ(SimTbsQueryImgBytesPerLine(narrow, 1, &bytes, &rc), 0);
    EXPECT_EQ(bytes, 126u);
    EXPECT_EQ(SimTbsQueryImgBytesPerLine(narrow, 4, &bytes, &rc), 0);
    EXPECT_EQ(bytes, 128u);
    EXPECT_EQ(SimTbsQueryImgBytesPerLine(narrow, 0, &bytes, &rc), 6330);

    // White then black is the bilevel colour space negated; the 6 x 6 x 6
    // palette handed over is the built-in cube (the block is freed then).
    std::uint8_t whiteBlack[6] = {255, 255, 255, 0, 0, 0};
    // No flag hands the palette over, so an array on the stack will do. The colour space stays
    // bilevel and the order of the two entries shows in negative() alone.
    ImageArgs negated = line;
    negated.palette = whiteBlack;
    SimHandle white = 0;
    ASSERT_EQ(createImage(negated, white), 0);
    EXPECT_EQ(imageOf(white)->queryEncoding()->colourSpace(), kColourBilevel);
    EXPECT_EQ(imageOf(white)->queryEncoding()->negative(), 1u);
    EXPECT_EQ(imageOf(letter)->queryEncoding()->negative(), 0u);

    // 256 entries of three bytes each. The index e runs on through the three steps that fill them:
    // 108 cube colours, 40 greys, then the other 108 colours.
    std::vector<std::uint8_t> cube(768, 0);
    std::uint32_t e = 0;
    // Red changes fastest and blue slowest, in steps of 51 from 0 to 255. Each value of blue
    // accounts for 36 entries, so blue 0 to 2 fill entries 0 to 107 and blue 3 to 5 fill 148 to
    // 255.
    auto fill = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t b = first; b <= last; ++b)
            for (std::uint32_t g = 0; g < 6; ++g)
                for (std::uint32_t r = 0; r < 6; ++r, ++e) {
                    cube[3 * e] = std::uint8_t(51 * r);
                    cube[3 * e + 1] = std::uint8_t(51 * g);
                    cube[3 * e + 2] = std::uint8_t(51 * b);
                }
    };
    fill(0, 2);
    // The greys take entries 108 to 147. The expression is k * 255 / 41 rounded to the nearest: k
    // = 1 gives 551 / 82 = 6 and k = 40 gives 20441 / 82 = 249. Black and white are left out
    // because the cube already holds them as its corners.
    for (std::uint32_t k = 1; k <= 40; ++k, ++e)
        cube[3 * e] = cube[3 * e + 1] = cube[3 * e + 2] = std::uint8_t((k * 510 + 41) / 82);
    fill(3, 5);
    struct Colour {
        const char* what;
        std::uint16_t bits;
        std::vector<std::uint8_t> palette;
        std::uint32_t flags, model, colourSpace;
    } colours[] = {
        {"6 x 6 x 6 taken over", 8, cube, 0x4, 0, kColourCube666},
        {"6 x 6 x 6 copied", 8, cube, 0x8, 0, kColourCube666},
        {"a custom palette taken over", 4, std::vector<std::uint8_t>(48, 7), 0x4, 0, kColourCustom},
        {"16 greys", 4, {}, 0, 0, kColourGrey16},
        {"256 greys", 8, {}, 0, 0, kColourGrey256},
        {"24-bit model 10", 24, {}, 0, 10, kColourBgr},
        {"24-bit model 11", 24, {}, 0, 11, kColourRgb},
        {"24-bit model 12", 24, {}, 0, 12, kColourYCrCb},
        {"24-bit model 9", 24, {}, 0, 9, kColourYCbCr},
    };
    // The 1001-pixel line serves for each row, with depth, flags, model and palette replaced. A
    // 24-bit row must name a model, as depth 24 without one is refused with 6331.
    for (const Colour& c : colours) {
        ImageArgs a = line;
        a.bits = c.bits;
        a.flags = c.flags;
        a.model = c.model;
        // With flag 0x4 the image takes the palette over, so it gets a fresh toolkit block.
        // Otherwise it is lent the vector of the row, which remains the test's. An empty vector
        // stands for a call without a palette.
        a.palette = c.palette.empty() ? nullptr : (c.flags & 0x4) ? toolkitBlock(c.palette)
                                                                   : const_cast<std::uint8_t*>(c.palette.data());
        SimHandle image = 0;
        ASSERT_EQ(createImage(a, image), 0) << c.what;
        EXPECT_EQ(imageOf(image)->queryEncoding()->colourSpace(), c.colourSpace) << c.what;
        EXPECT_EQ(imageOf(image)->queryEncoding()->subsampled(), c.model == 9 ? 1u : 0u) << c.what;
        destroy(image);
    }
    for (SimHandle h : {letter, pixels, narrow, white})
        destroy(h);
}

// An image has two encodings: the one its data are stored in and the one it is delivered in.
// Setting a compression changes the second at once, and the first too when flag 0x10 asks for it.
TEST_F(Toolkit, TheCompressionReportedIsTheOutputEncodings)
{
    const SimRationalPair small{{16, 1}, {4, 1}};
    ImageArgs grey;
    grey.bits = 4;
    grey.sizeUnit = kPixels;
    grey.size = &small;
    SimHandle image = 0, bilevel = 0;
    ASSERT_EQ(createImage(grey, image), 0);
    ImageArgs g4 = grey;
    g4.bits = 1;
    g4.compression = "SIMCOMP_G4_MMR";
    ASSERT_EQ(createImage(g4, bilevel), 0);
    rcStruct rc = rcRecord();
    // The name comes back in a block that the caller must free, so it is copied into a string
    // first. The null check matters because a std::string must not be built from a null pointer.
    auto reported = [&](SimHandle h) {
        char* name = nullptr;
        EXPECT_EQ(SimTbsGetImgCompression(h, &name, &rc), 0);
        const std::string text = name ? name : "(null)";
        void* block = name;
        SimTbsFreeMem(&block, &rc);
        return text;
    };
    EXPECT_EQ(reported(image), "SIMCOMP_UNCOMPRESSED");
    EXPECT_EQ(reported(bilevel), "SIMCOMP_G4_MMR");

    // Baseline JPEG on 16 greys: delivered as 256 greys of 8 bits, the data
    // untouched until asked.
    EXPECT_EQ(SimTbsSetImgCompression(image, "SIMCOMP_JPEG_NHC_BASELINE_DCT", 0, &rc), 0);
    EXPECT_EQ(reported(image), "SIMCOMP_JPEG_NHC_BASELINE_DCT");
    // queryEncoding() describes the delivery, now 8 bits deep, whereas metaobject()->coded() leads
    // to the stored data, still 4 bits deep.
    const EncDesc* output = imageOf(image)->queryEncoding();
    EXPECT_EQ(output->colourSpace(), kColourGrey256);
    EXPECT_EQ(output->depth(0), 8);
    EXPECT_EQ(imageOf(image)->metaobject()->coded()->encoding()->depth(0), 4) << "the stored data keep their coding";

    // The rows share two live images, so each refusal has to leave its image as it was. The report
    // after the loop would show a name that had been changed in spite of the error code.
    struct Refusal {
        const char* what;
        SimHandle image;
        const char* name;
        std::uint32_t flags;
        std::int32_t code;
    } refusals[] = {
        {"JPEG on a bilevel image", bilevel, "SIMCOMP_JPEG_NHC_BASELINE_DCT", 0, 6305},
        {"default at once", image, "SIMCOMP_DEFAULT", 0x10, 3005},
        {"an unknown flag", image, "SIMCOMP_UNCOMPRESSED", 0x40, 3005},
        {"extended JPEG", image, "SIMCOMP_JPEG_NHC_EXTENDED_DCT", 0, 6305},
        {"no name", image, nullptr, 0, 6308},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(SimTbsSetImgCompression(r.image, r.name, r.flags, &rc), r.code) << r.what;
    EXPECT_EQ(reported(image), "SIMCOMP_JPEG_NHC_BASELINE_DCT") << "refusals change nothing";

    // PackBits at once: the data are coded anew.
    SimHandle plain = 0;
    // Takes the bilevel 16 by 4 arguments of g4 with another compression, since PackBits is to be
    // applied to data that start out uncoded.
    ImageArgs uncompressed = g4;
    uncompressed.compression = "SIMCOMP_UNCOMPRESSED";
    ASSERT_EQ(createImage(uncompressed, plain), 0);
    ASSERT_EQ(SimTbsSetImgCompression(plain, "SIMCOMP_PACKBITS", 0x10, &rc), 0);
    EXPECT_EQ(reported(plain), "SIMCOMP_PACKBITS");
    EXPECT_EQ(imageOf(plain)->metaobject()->coded()->encoding()->compression()->kind(), Compression::PackBits);
    destroy(plain);
    // An address that is compared but not followed. Starting from null would not reveal a call
    // that stores null before it refuses the handle.
    char* name = reinterpret_cast<char*>(1);
    EXPECT_EQ(SimTbsGetImgCompression(0, &name, &rc), 3020);
    EXPECT_EQ(name, reinterpret_cast<char*>(1)) << "a failed check leaves the output";
    destroy(image);
    destroy(bilevel);
}

// The data must be read until the source ends, whatever number of bytes the image's size would
// need.
TEST_F(Toolkit, AnImageFromASourceReadsItToItsEnd)
{
    // Exactly one block of 65,524 bytes, and a little more than one.
    for (std::uint32_t length : {65524u, 65524u + 300u}) {
        std::vector<std::uint8_t> bytes(length);
        for (std::uint32_t i = 0; i < length; ++i)
            bytes[i] = std::uint8_t(i * 13);
        rcStruct rc = rcRecord();
        SimHandle source = 0, image = 0;
        ASSERT_EQ(SimTbsCreateByteBufferSrc(bytes.data(), length, 0, &source, &rc), 0);
        SimTbsSetByteSrcComplete(source, &rc);
        // 800 pixels make lines of 100 bytes. The division drops a rest in both rounds: 65,524
        // bytes give 655 lines and 65,824 give 658, each with 24 bytes left over. The image must
        // hold those too.
        const SimRationalPair size{{8 * 100, 1}, {static_cast<std::int32_t>(length / 100), 1}};
        ASSERT_EQ(SimTbsCreateImgFromSource(nullptr, 1, kPixels, &size, kInch, &k200, nullptr, source, 1, nullptr, 0,
                                            0, &image, 0, &rc),
                  0)
            << length;
        std::uint32_t held = 0;
        EXPECT_EQ(imageOf(image)->queryByteSize(held), 0u);
        EXPECT_EQ(held, length) << "all the source's bytes";
        std::uint8_t probe[4];
        // Starts at 9 so that the 0 expected below has to be written by the call.
        std::uint32_t got = 9;
        EXPECT_EQ(SimTbsReadByteSrc(source, probe, 4, &got, 0, &rc), 0);
        EXPECT_EQ(got, 0u) << "the client's source is left at its end";
        // The output is the same variable as the handle passed for the source. The refused call
        // must leave it alone, because destroy() below still needs the image's handle.
        EXPECT_EQ(SimTbsCreateImgFromSource(nullptr, 1, kPixels, &size, kInch, &k200, nullptr, image, 1, nullptr, 0,
                                            0, &image, 0, &rc),
                  3020)
            << "an image is no source";
        destroy(image);
        // Making an image from a source does not take the source over, so the client still
        // destroys it.
        SimTbsDestroySrc(source, &rc);
    }
}

TEST_F(Toolkit, PresentationObjectsAnswerOwnerTypeNameExtentsAndResolution)
{
    const SimRationalPair size{{2, 1}, {2, 1}}, at400{{400, 1}, {400, 1}};
    ImageArgs a;
    a.size = &size;
    a.resolution = &at400;
    SimHandle image = 0;
    ASSERT_EQ(createImage(a, image), 0);
    rcStruct rc = rcRecord();
    // Like the type's 9 below, 99 is a value that the right answer differs from, so an output left
    // unwritten is noticed.
    SimHandle owner = 99;
    EXPECT_EQ(SimTbsQueryPresObjOwner(image, &owner, &rc), 0);
    EXPECT_EQ(owner, 0u) << "on no page";
    std::uint32_t type = 9;
    EXPECT_EQ(SimTbsQueryPresObjType(image, &type, &rc), 0);
    EXPECT_EQ(type, 0u);
    SIMNLSNAME name{};
    EXPECT_EQ(SimTbsGetPresObjName(image, &name, &rc), 0);
    EXPECT_EQ(name.length, 0u);
    EXPECT_EQ(name.codePage, 850u);
    // Even a name of length 0 comes with a block for the caller to free. SimTbsFreeMem wants the
    // address of a plain pointer, hence the copy without const.
    void* text = const_cast<char*>(name.text);
    EXPECT_EQ(SimTbsFreeMem(&text, &rc), 0);
    EXPECT_EQ(SimTbsGetPresObjName(image, nullptr, &rc), 6319);

    SimRationalPair got{};
    ASSERT_EQ(SimTbsQueryPresObjResolution(image, kInch, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, 400);
    EXPECT_EQ(got.x.denominator, 1);
    EXPECT_EQ(got.y.numerator, 400);
    // Numerator and denominator are compared separately, so the answer must be in lowest terms:
    // 2/1, not 800/400.
    ASSERT_EQ(SimTbsQueryPresObjExtents(image, kInch, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, 2);
    EXPECT_EQ(got.x.denominator, 1);

    // 0/5 is a valid fraction with the value zero, while 1/0 is no fraction. As a resolution both
    // are refused with the same code.
    const SimRationalPair zeroFifths{{0, 5}, {300, 1}}, overZero{{1, 0}, {300, 1}}, at300{{300, 1}, {300, 1}};
    // The calls are made in the order of the rows while the array is being initialised, and the
    // loop afterwards just compares codes. Each one must be refused, since a scale or resolution
    // that went through would alter the image used below.
    struct Check {
        const char* what;
        std::int32_t code, expected;
    } checks[] = {
        {"resolution in pixels", SimTbsQueryPresObjResolution(image, kPixels, &got, &rc), 6348},
        {"resolution unit 8", SimTbsQueryPresObjResolution(image, 8, &got, &rc), 6348},
        {"no resolution block", SimTbsQueryPresObjResolution(image, kInch, nullptr, &rc), 6329},
        {"extents unit 8", SimTbsQueryPresObjExtents(image, 8, &got, &rc), 6348},
        {"no size block", SimTbsQueryPresObjExtents(image, kInch, nullptr, &rc), 6328},
        {"set 0/5", SimTbsSetPresObjResolution(image, kInch, &zeroFifths, &rc), 6329},
        {"set 1/0", SimTbsSetPresObjResolution(image, kInch, &overZero, &rc), 6329},
        {"set in pixels", SimTbsSetPresObjResolution(image, kPixels, &at300, &rc), 6348},
        {"scale option", SimTbsScalePresObj(image, kInch, &size, 1, 0, &rc), 6324},
        {"scale reserved", SimTbsScalePresObj(image, kInch, &size, 0, 1, &rc), 3004},
        {"scale to nothing", SimTbsScalePresObj(image, kInch, &zeroFifths, 0, 0, &rc), 6328},
        {"no type output", SimTbsQueryPresObjType(image, nullptr, &rc), 6308},
        {"owner of no object", SimTbsQueryPresObjOwner(0, &owner, &rc), 3020},
    };
    for (const Check& c : checks)
        EXPECT_EQ(c.code, c.expected) << c.what;

    // 2 x 3 inches at 300 per inch is 600 x 900 pixels.
    ASSERT_EQ(SimTbsSetPresObjResolution(image, kInch, &at300, &rc), 0);
    const SimRationalPair twoByThree{{2, 1}, {3, 1}};
    ASSERT_EQ(SimTbsScalePresObj(image, kInch, &twoByThree, 0, 0, &rc), 0);
    ASSERT_EQ(SimTbsQueryPresObjExtents(image, kPixels, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, 600);
    EXPECT_EQ(got.y.numerator, 900);
    destroy(image);
    // The handle outlives its object. A query and a second destruction must both recognise it as
    // stale and answer 3020.
    EXPECT_EQ(SimTbsQueryPresObjType(image, &type, &rc), 3020) << "a destroyed object's handle";
    EXPECT_EQ(SimTbsDestroyPresObj(image, &rc), 3020);
}

// A presentation text made in memory, with fonts or without.
SimHandle textObject(PtrList* fonts)
{
    // "Hi" in the text's own code page (EBCDIC).
    static const std::uint8_t data[] = {0x2B, 0xD3, 0x04, 0xD2, 0x00, 0xF0, 0xC8, 0x89};
    // Every text gets a copy of its own from the toolkit's allocator, so the static array itself
    // is not given to the source.
    void* copy = nullptr;
    vexamem_Allocate(sizeof data, &copy, __LINE__, "test");
    std::memcpy(copy, data, sizeof data);
    // At 1440 units per inch, the 1440 and 480 passed on the next lines come to one inch and a
    // third of an inch.
    const Resolution twips(1440.0, kUnitInch);
    auto* text = new PText(
        new PTextMetaobj(NLStr("T", 850), new BuffSrc(copy, sizeof data, true), fonts, 1440, 480, twips, twips));
    return text->handle();
}

PtrList* fontsOf(std::uint16_t typeface, std::uint16_t verticalSize, std::uint16_t increment)
{
    // The list stays the caller's, and a text built on it must be destroyed first. The test below
    // holds it in a unique_ptr that outlives the texts.
    auto* fonts = new PtrList;
    void* block = nullptr;
    vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, "test");
    // Constructed in place because the entry has to lie in memory from the toolkit's allocator,
    // like the other blocks it is given.
    auto* font = new (block) FontEntry();
    font->codePage = 437;
    font->typeface = typeface;
    font->verticalSize = verticalSize;
    font->nominalIncrement = increment;
    // Differs from the nominal increment of 120 that the test passes in, so a record filled from
    // the wrong one of the two fields would show.
    font->increment = 144;
    fonts->append(font);
    return fonts;
}

// A null font list and an empty one must give the same default font values, while a list with an
// entry gives that entry's typeface, vertical size and nominal increment.
TEST_F(Toolkit, TextComesBackAsOneRecordWithItsFont)
{
    // The code page expected with a font is the keyboard's, not the 437 stored in the font entry.
    // It depends on the machine, so it is asked for at run time.
    std::uint32_t keyboard = 0;
    QueryKeyboardCodePage(keyboard);
    std::unique_ptr<PtrList> fonts(fontsOf(11, 240, 120)), none(new PtrList);
    struct Case {
        const char* what;
        PtrList* fonts;
        std::uint32_t v1, v2, v3, codePage;
    } cases[] = {
        {"without a font list", nullptr, 416, 0, 144, 850},
        {"with an empty font list", none.get(), 416, 0, 144, 850},
        {"with a font", fonts.get(), 11, 240, 120, keyboard},
    };
    for (const Case& c : cases) {
        const SimHandle text = textObject(c.fonts);
        rcStruct rc = rcRecord();
        SimTextRecord* records = nullptr;
        std::uint32_t count = 0;
        ASSERT_EQ(SimTbsCreateTextFromPText(text, &records, &count, 0, 0, &rc), 0) << c.what;
        ASSERT_EQ(count, 1u) << c.what;
        ASSERT_NE(records, nullptr);
        EXPECT_EQ(records->recordConstant, 20u);
        EXPECT_EQ(records->fontValue1, c.v1) << c.what;
        EXPECT_EQ(records->fontValue2, c.v2) << c.what;
        EXPECT_EQ(records->fontValue3, c.v3) << c.what;
        EXPECT_EQ(records->codePage, c.codePage) << c.what;
        EXPECT_NE(std::string(records->text, records->length).find("Hi"), std::string::npos)
            << c.what << ": " << std::string(records->text, records->length);
        // The record and its text are two blocks. The text goes first because the pointer to it
        // lies in the record.
        void* block = records->text;
        EXPECT_EQ(SimTbsFreeMem(&block, &rc), 0);
        block = records;
        EXPECT_EQ(SimTbsFreeMem(&block, &rc), 0);
        // The two outputs have codes of their own: 6312 without the records pointer and 6308
        // without the count.
        EXPECT_EQ(SimTbsCreateTextFromPText(text, nullptr, &count, 0, 0, &rc), 6312);
        EXPECT_EQ(SimTbsCreateTextFromPText(text, &records, nullptr, 0, 0, &rc), 6308);
        destroy(text);
        EXPECT_EQ(SimTbsCreateTextFromPText(text, &records, &count, 0, 0, &rc), 3020) << "destroyed";
    }
}

} // namespace imgexports
