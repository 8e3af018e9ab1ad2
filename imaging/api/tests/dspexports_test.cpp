// Displays of a page made, drawn into a window, negated and turned through
// the exports.

#include "imaging/api/tests/exporttesting.h"
#include "imaging/api/vexaapi.h"
#include "platform/gdisurface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace dspexports {

namespace gdi = plat::gdi;

using vexa::test::rcRecord;

// Unit codes. Pixels serve for an image's size and for a display's extents, but creating a display
// refuses them for its region (6348) and its resolution (6332).
constexpr std::uint32_t kInch = 0, kPixels = 2;
// The width must stay a multiple of 8: a row is taken as exactly kWidth / 8 = 10 bytes, both in
// white() and in the PBM file, with no padding at its end.
constexpr std::int32_t kWidth = 80, kHeight = 40;   // whole fifths of the page's 4.8 pixels a dot

struct Displays : vexa::test::StartedToolkit {
    void SetUp() override
    {
        // The base's set-up runs before any toolkit call here, and its tear-down runs after the
        // page is destroyed.
        StartedToolkit::SetUp();
        rcStruct rc = rcRecord();
        // A random bilevel picture at 300 per inch on a page its size.
        std::mt19937 random(7);
        bits.resize(std::size_t(kWidth / 8) * kHeight);
        // The fixed seed gives the same picture on every run. Each of the 400 bytes keeps the low
        // 8 bits of one random number.
        for (auto& b : bits)
            b = std::uint8_t(random());
        // 80 pixels at 300 per inch are 80/300 inch, so the image covers the page exactly and a
        // display at 300 per inch comes out at 80 by 40 dots.
        const SimRationalPair pixels{{kWidth, 1}, {kHeight, 1}}, at300{{300, 1}, {300, 1}};
        const SimRationalPair inches{{kWidth, 300}, {kHeight, 300}};
        SimHandle image = 0;
        ASSERT_EQ(SimTbsCreateImg(nullptr, 1, kPixels, &pixels, kInch, &at300, nullptr, bits.data(),
                                  std::uint32_t(bits.size()), 1, nullptr, 0, 0, &image, 0, &rc),
                  0);
        ASSERT_EQ(SimTbsCreatePage(nullptr, kInch, &inches, 0, nullptr, 0, &page, &rc), 0);
        std::uint32_t index = 0;
        ASSERT_EQ(SimTbsInsertPagePresObj(page, image, kInch, nullptr, nullptr, nullptr, 0, 0, &index, &rc), 0);
    }
    void TearDown() override
    {
        rcStruct rc = rcRecord();
        // GoogleTest also comes here after a failed SetUp, when page may still be 0, so the return
        // code is left unchecked.
        SimTbsDestroyPage(page, &rc);
        StartedToolkit::TearDown();
    }
    // A display of the whole page at 300 per inch, one dot a pixel.
    SimHandle display()
    {
        rcStruct rc = rcRecord();
        SimHandle made = 0;
        // EXPECT, since ASSERT macros cannot be used in a function that returns a value. The
        // caller checks the handle for 0 where it matters and destroys the display itself.
        EXPECT_EQ(SimTbsCreateDspFromPage(0, page, nullptr, kInch, &k300, 0, 0, 0, &kFidelity, nullptr, &made, 0, &rc),
                  0);
        return made;
    }
    // Whether the image's pixel is white (the toolkit's bilevel 1).
    bool white(std::int32_t x, std::int32_t y) const
    {
        // The leftmost pixel is a byte's highest bit. For x = 11, y = 2 the byte is 2 * 10 + 1 =
        // 21 and the mask 0x80 >> 3 = 0x10. Nothing checks the range, so x and y must lie within
        // the picture.
        return bits[std::size_t(y * (kWidth / 8) + x / 8)] & (0x80 >> (x % 8));
    }
    const SimRationalPair k300{{300, 1}, {300, 1}};
    const SimFidelity kFidelity{0, 0, 0, 0};
    std::vector<std::uint8_t> bits;
    SimHandle page = 0;
};

TEST_F(Displays, CreationChecksItsArgumentsInOrder)
{
    rcStruct rc = rcRecord();
    // Both the output and the return record are null here, so the code shows which of them is
    // looked at first.
    EXPECT_EQ(SimTbsCreateDspFromPage(0, page, nullptr, kInch, &k300, 0, 0, 0, &kFidelity, nullptr, nullptr, 0, nullptr),
              6308)
        << "the output before the return record";
    rc.returnCode = 77;
    EXPECT_EQ(SimTbsCreateDspFromPage(0, page, nullptr, kInch, &k300, 0, 0, 0, &kFidelity, nullptr, nullptr, 0, &rc),
              6308);
    // Each of these blocks has a single defect and is otherwise filled with usable values, so the
    // code that comes back can be put down to that defect.
    const SimRegion inPixels{kPixels, {0, 1}, {0, 1}, {1, 1}, {1, 1}};
    const SimRegion overZero{kInch, {0, 0}, {0, 1}, {1, 1}, {1, 1}};
    const SimRationalPair overZeroRes{{300, 0}, {300, 1}};
    const SimFidelity flagTwo{0, 2, 0, 0};
    const SimLevelSetting typeThree{3, 0};
    // This holds the address of typeThree, so both have to live until the loop over the cases is
    // done.
    const SimProcessingOrder badLevel{&typeThree, nullptr, 1, 0};
    // One row is one call with one thing wrong, and code is the return value expected for it. The
    // size rows use 100 for the other side, and the scale row uses 100 for both, so that no second
    // refusal can get in the way.
    struct Case {
        const char* what;
        SimHandle page;
        const SimRegion* region;
        std::uint32_t resolutionUnit;
        const SimRationalPair* resolution;
        std::int32_t width, height;
        std::uint32_t scale;
        const SimFidelity* fidelity;
        const SimProcessingOrder* order;
        std::uint32_t reserved;
        std::int32_t code;
    } cases[] = {
        {"no page", 0, nullptr, kInch, &k300, 0, 0, 0, &kFidelity, nullptr, 0, 3020},
        {"no fidelity block", page, nullptr, kInch, &k300, 0, 0, 0, nullptr, nullptr, 0, 6308},
        {"level type 3", page, nullptr, kInch, &k300, 0, 0, 0, &kFidelity, &badLevel, 0, 6341},
        {"region in pixels", page, &inPixels, kInch, &k300, 0, 0, 0, &kFidelity, nullptr, 0, 6348},
        {"resolution in pixels", page, nullptr, kPixels, &k300, 0, 0, 0, &kFidelity, nullptr, 0, 6332},
        {"resolution over 0", page, nullptr, kInch, &overZeroRes, 0, 0, 0, &kFidelity, nullptr, 0, 6329},
        {"region x over 0", page, &overZero, kInch, &k300, 0, 0, 0, &kFidelity, nullptr, 0, 6339},
        {"width 31 stretched", page, nullptr, kInch, &k300, 31, 100, 1, &kFidelity, nullptr, 0, 6333},
        {"height 31 fitted", page, nullptr, kInch, &k300, 100, 31, 2, &kFidelity, nullptr, 0, 6334},
        {"scale option 3", page, nullptr, kInch, &k300, 100, 100, 3, &kFidelity, nullptr, 0, 6335},
        {"fidelity flag 2", page, nullptr, kInch, &k300, 0, 0, 0, &flagTwo, nullptr, 0, 6321},
        {"reserved", page, nullptr, kInch, &k300, 0, 0, 0, &kFidelity, nullptr, 1, 3004},
    };
    for (const Case& c : cases) {
        // Starts at a value other than 0, so that the check below proves a refused call clears the
        // output rather than leaving it alone.
        SimHandle made = 9;
        EXPECT_EQ(SimTbsCreateDspFromPage(0, c.page, c.region, c.resolutionUnit, c.resolution, c.width, c.height,
                                          c.scale, c.fidelity, c.order, &made, c.reserved, &rc),
                  c.code)
            << c.what;
        EXPECT_EQ(made, 0u) << c.what;
    }
    SimHandle narrow = 0;
    // The same 31 that is refused with scale options 1 and 2 is accepted with option 0.
    EXPECT_EQ(SimTbsCreateDspFromPage(0, page, nullptr, kInch, &k300, 31, 31, 0, &kFidelity, nullptr, &narrow, 0, &rc),
              0)
        << "width 31 at the page's own scale";
    EXPECT_EQ(SimTbsDestroyDsp(narrow, &rc), 0);
    // The second destroy is deliberate: the handle names nothing by now and has to be refused.
    EXPECT_EQ(SimTbsDestroyDsp(narrow, &rc), 3020);
    SimHandle none = 0;
    EXPECT_EQ(SimTbsCreateDspFromPresObj(0, page, nullptr, 2, &k300, 0, 0, 0, &kFidelity, nullptr, &none, 0, &rc), 6332);
    // Success here does not mean there is a display: the call returns 0 and leaves the handle at
    // 0, even with a page given as the object.
    EXPECT_EQ(SimTbsCreateDspFromPresObj(0, page, nullptr, kInch, &k300, 0, 0, 0, &kFidelity, nullptr, &none, 0, &rc), 0);
    EXPECT_EQ(none, 0u) << "checked, not made";
}

TEST_F(Displays, TheDisplayShowsThePagesPixelsNegatedAndTurned)
{
    const SimHandle dsp = display();
    ASSERT_NE(dsp, 0u);
    rcStruct rc = rcRecord();
    SimRationalPair got{};
    ASSERT_EQ(SimTbsQueryDspExtents(dsp, kPixels, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, kWidth);
    EXPECT_EQ(got.y.numerator, kHeight);
    ASSERT_EQ(SimTbsQueryDspResolution(dsp, kInch, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, 300);
    EXPECT_EQ(got.x.denominator, 1);
    // The calls run while this array is being filled, in the order written, and the loop below
    // only compares the results. They all have to leave the display as it was, because the drawing
    // checks further down expect it neither turned nor negated.
    struct Refusal {
        const char* what;
        std::int32_t code, expected;
    } refusals[] = {
        {"extents in unit 7", SimTbsQueryDspExtents(dsp, 7, &got, &rc), 6348},
        {"extents without output", SimTbsQueryDspExtents(dsp, kInch, nullptr, &rc), 6312},
        {"resolution in pixels", SimTbsQueryDspResolution(dsp, kPixels, &got, &rc), 6348},
        {"resolution in unit 7", SimTbsQueryDspResolution(dsp, 7, &got, &rc), 6348},
        {"turn 45", SimTbsRotateDsp(dsp, 45, 0, &rc), 6323},
        {"turn reserved", SimTbsRotateDsp(dsp, 90, 1, &rc), 3004},
        {"negate reserved", SimTbsNegateDsp(dsp, 1, &rc), 3004},
        {"a page as display", SimTbsNegateDsp(page, 0, &rc), 3020},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(r.code, r.expected) << r.what;

    // The window has the display's own size, so window pixel (x, y) can be compared directly with
    // picture pixel (x, y).
    gdi::Window window(kWidth, kHeight, gdi::DeviceKind::trueColour);
    // Counts the window pixels that disagree with the picture. With negated set the expectation
    // flips: a white picture pixel must then not be 0xFFFFFF. It reads what was last drawn, so the
    // display has to be drawn again after each change before this is called.
    auto shows = [&](bool negated) {
        int wrong = 0;
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                wrong += (window.dc().pixel(x, y) == 0xFFFFFF) != (white(x, y) != negated);
        return wrong;
    };
    // One argument is missing in each of these two calls: the device context gives 6336, the
    // window 6337.
    EXPECT_EQ(SimTbsDisplayDsp(dsp, nullptr, &window, nullptr, nullptr, &rc), 6336);
    EXPECT_EQ(SimTbsDisplayDsp(dsp, &window.dc(), nullptr, nullptr, nullptr, &rc), 6337);
    ASSERT_EQ(SimTbsDisplayDsp(dsp, &window.dc(), &window, nullptr, nullptr, &rc), 0);
    EXPECT_EQ(shows(false), 0) << "pixel for pixel";
    // Saved before the negation, so the file shows the page as it is.
    window.dc().savePng(::testing::TempDir() + "/dspexports-page.png");
    ASSERT_EQ(SimTbsNegateDsp(dsp, 0, &rc), 0);
    ASSERT_EQ(SimTbsDisplayDsp(dsp, &window.dc(), &window, nullptr, nullptr, &rc), 0);
    EXPECT_EQ(shows(true), 0) << "negated";
    ASSERT_EQ(SimTbsNegateDsp(dsp, 0, &rc), 0);
    ASSERT_EQ(SimTbsDisplayDsp(dsp, &window.dc(), &window, nullptr, nullptr, &rc), 0);
    EXPECT_EQ(shows(false), 0) << "negated twice";

    // A source wholly outside draws nothing.
    gdi::Window blank(kWidth, kHeight, gdi::DeviceKind::trueColour);
    const SimRect all{0, 0, kWidth, kHeight}, outside{500, 500, 10, 10};
    // Drawing nothing still counts as success. The count below relies on a new window being white
    // all over.
    EXPECT_EQ(SimTbsDisplayDsp2(dsp, &blank.dc(), &blank, &all, &outside, &rc), 0);
    int touched = 0;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            touched += blank.dc().pixel(x, y) != 0xFFFFFF;
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(SimTbsDisplayDsp2(dsp, &blank.dc(), &blank, &all, &all, &rc), 0);
    EXPECT_EQ(SimTbsDisplayDsp2(dsp, &blank.dc(), &blank, &all, &all, nullptr), 3002);
    EXPECT_EQ(SimTbsDisplayDsp2(page, &blank.dc(), &blank, &all, &all, &rc), 3020);
    // A first argument of 0 and a null return record are both accepted here, whereas the drawing
    // call above answers a null record with 3002.
    EXPECT_EQ(SimTbsRealizePalette(0, &blank.dc(), 0, nullptr), 0);

    // Turns: -90 is 270, four quarter turns come back.
    ASSERT_EQ(SimTbsRotateDsp(dsp, -90, 0, &rc), 0);
    // A quarter turn swaps the sides, 80 by 40 becoming 40 by 80. That alone does not tell -90
    // from 90; the pixel comparison at the end does. Had -90 turned the wrong way, the turns would
    // add up to 90 + 90 + 360 = 540, leaving the picture upside down with the right extents.
    ASSERT_EQ(SimTbsQueryDspExtents(dsp, kPixels, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, kHeight);
    EXPECT_EQ(got.y.numerator, kWidth);
    ASSERT_EQ(SimTbsRotateDsp(dsp, 90, 0, &rc), 0);   // back to where it started
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(SimTbsRotateDsp(dsp, 90, 0, &rc), 0);
    ASSERT_EQ(SimTbsQueryDspExtents(dsp, kPixels, &got, &rc), 0);
    EXPECT_EQ(got.x.numerator, kWidth);
    ASSERT_EQ(SimTbsDisplayDsp(dsp, &window.dc(), &window, nullptr, nullptr, &rc), 0);
    EXPECT_EQ(shows(false), 0) << "a full turn";
    EXPECT_EQ(SimTbsDestroyDsp(dsp, &rc), 0);
}

// The page as Pillow draws its picture, beside the display saved as PNG and
// the page rendered as 8-bit grey: the same pixels.
TEST_F(Displays, TheDisplayAndTheGreyRenderingAreThePictureAsPillowDrawsIt)
{
    // Asked before any file is written, so a skipped run leaves nothing behind.
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "no Pillow";
    const std::string dir = ::testing::TempDir();
    const std::string pbm = dir + "/dspexports-page.pbm", pgm = dir + "/dspexports-grey.pgm",
                      png = dir + "/dspexports-shown.png", script = dir + "/dspexports-compare.py";
    {
        // The inner block closes the file, so that all of it is on disk before Python opens it.
        std::ofstream out(pbm, std::ios::binary);
        out << "P4\n" << kWidth << " " << kHeight << "\n";
        for (std::uint8_t b : bits)
            out.put(char(~b));   // netpbm's 1 is black
    }
    rcStruct rc = rcRecord();
    // Region and size are all zero, yet the rendering has to come out at the full 80 by 40,
    // because the script compares sizes as well as pixels.
    SimRegion region{kInch, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    SimRationalPair size{{0, 1}, {0, 1}}, resolution = k300;
    SimHandle source = 0;
    std::uint32_t bytesPerLine = 0, lines = 0;
    ASSERT_EQ(SimTbsCreateByteSrcFromPage(page, &region, kInch, &size, kInch, &resolution, 1, 0, 0, 1, 8, 1,
                                          "SIMCOMP_UNCOMPRESSED", 0, 0, 0, nullptr, nullptr, &source, &bytesPerLine,
                                          &lines, 0, &rc),
              0);
    std::vector<std::uint8_t> grey(std::size_t(bytesPerLine) * lines);
    std::uint32_t got = 0;
    // A single read has to deliver the whole rendering; the next check compares the byte count
    // with the buffer's size.
    ASSERT_EQ(SimTbsReadByteSrc(source, grey.data(), std::uint32_t(grey.size()), &got, 0, &rc), 0);
    ASSERT_EQ(got, grey.size());
    SimTbsDestroySrc(source, &rc);
    {
        std::ofstream out(pgm, std::ios::binary);
        // The bytes per line stand in as the width, which holds at 8 bits a pixel with unpadded
        // rows. Any padding would make the image wider than the page and fail the comparison.
        out << "P5\n" << bytesPerLine << " " << lines << "\n255\n";
        out.write(reinterpret_cast<const char*>(grey.data()), std::streamsize(grey.size()));
    }
    const SimHandle dsp = display();
    gdi::Window window(kWidth, kHeight, gdi::DeviceKind::trueColour);
    ASSERT_EQ(SimTbsDisplayDsp(dsp, &window.dc(), &window, nullptr, nullptr, &rc), 0);
    ASSERT_TRUE(window.dc().savePng(png));
    SimTbsDestroyDsp(dsp, &rc);
    // The unnamed stream is destroyed at the end of this statement, which closes the script before
    // it is run. Converting to 'L' turns bilevel, grey and colour images alike into one byte a
    // pixel, so their bytes can be compared. The first difference ends the script with status 1.
    std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                             "page = Image.open(sys.argv[1]).convert('L')\n"
                             "for path in sys.argv[2:]:\n"
                             "    got = Image.open(path).convert('L')\n"
                             "    if got.size != page.size or got.tobytes() != page.tobytes():\n"
                             "        print(path, 'differs'); sys.exit(1)\n";
    // EXPECT rather than ASSERT, so the files are removed even when the pictures differ.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + pbm + " " + pgm + " " + png).c_str()), 0);
    for (const std::string& f : {pbm, pgm, png, script})
        std::remove(f.c_str());
}

} // namespace dspexports

namespace stalehandles {

using vexa::test::rcRecord;

// Every family refuses a handle that names nothing any more, one never
// handed out and one of another kind with 3020, and changes nothing.
TEST(StaleHandles, EveryFamilyRefusesThemWith3020)
{
    rcStruct rc = rcRecord();
    // There is no fixture here, so the test starts the toolkit itself and ends it in its last
    // line.
    ASSERT_EQ(SimTbsInitialize(0, nullptr, &rc), 0);
    const SimRationalPair inch{{1, 1}, {1, 1}};
    SimHandle gone = 0, manager = 0;
    ASSERT_EQ(SimTbsCreatePage(nullptr, 0, &inch, 0, nullptr, 0, &gone, &rc), 0);
    ASSERT_EQ(SimTbsDestroyPage(gone, &rc), 0);
    // A live handle of another kind. It has to stay alive through the loop, or it would merely
    // repeat the case of the destroyed page.
    ASSERT_EQ(SimTbsCreateDSMgr(&manager, &rc), 0);
    for (SimHandle bad : {gone, SimHandle{0x7FFF1234}, manager}) {
        // Every call gets real places for its output, so the handle is the only thing that can be
        // refused.
        std::uint32_t count = 0;
        std::uint16_t small = 0;
        SimHandle out = 0;
        SimRationalPair pair{};
        SIMNLSNAME name{};
        char* text = nullptr;
        SimTextRecord* records = nullptr;
        // The position in this list is the call number printed on failure, counted from 0: call 10
        // is SimTbsQueryDspExtents.
        const std::int32_t codes[] = {
            SimTbsQueryNumDocPages(bad, &count, &rc),
            SimTbsQueryNumPagePresObj(bad, &count, &rc),
            SimTbsRotatePage(bad, 90, &rc),
            SimTbsQueryImgBitsPerPixel(bad, &small, &rc),
            SimTbsGetImgCompression(bad, &text, &rc),
            SimTbsQueryPresObjOwner(bad, &out, &rc),
            SimTbsGetPresObjName(bad, &name, &rc),
            SimTbsQueryResRefLevel(bad, &small, &rc),
            SimTbsDuplicateResource(bad, &out, &rc),
            SimTbsCreateTextFromPText(bad, &records, &count, 0, 0, &rc),
            SimTbsQueryDspExtents(bad, 2, &pair, &rc),
            SimTbsRotateDsp(bad, 90, 0, &rc),
            SimTbsGetPageName(bad, &name, &rc),
            SimTbsDestroyPresObj(bad, &rc),
        };
        for (std::size_t i = 0; i < std::size(codes); ++i)
            EXPECT_EQ(codes[i], 3020) << "call " << i << " with handle " << bad;
    }
    SimTbsDestroyDSMgr(manager, &rc);
    SimTbsTerminate(&rc);
}

} // namespace stalehandles
