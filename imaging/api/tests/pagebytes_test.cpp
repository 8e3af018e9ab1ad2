// A page rendered into bytes through the export, checked against the
// pixels it was made of and against libtiff's decoding of its G4 form.

#include "imaging/api/tests/exporttesting.h"
#include "imaging/api/vexaapi.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pagebytes {

using Bytes = std::vector<std::uint8_t>;

using vexa::test::rcRecord;

constexpr std::uint32_t kInch = 0, kPixels = 2;

// Builds pages from known pictures and keeps what a test needs afterwards: the handles for
// TearDown and, in data, the bytes of the latest picture. Pages are destroyed before the base
// class shuts down. Their images are not destroyed one by one, as they were inserted into pages.
struct PageBytes : vexa::test::StartedToolkit {
    void TearDown() override
    {
        rcStruct rc = rcRecord();
        for (SimHandle p : pages)
            SimTbsDestroyPage(p, &rc);
        StartedToolkit::TearDown();
    }
    // A page of the picture's size at 300 per inch holding it as an image
    // (sizes of whole fifths of a pixel's 4.8 page pixels).
    SimHandle pageOf(const vexa::test::pnm::Picture& picture, std::uint16_t bits)
    {
        rcStruct rc = rcRecord();
        // The bytes of the previous picture are lost here. A test that makes a second page must
        // copy data first if it still wants to compare against the earlier one.
        data.clear();
        for (const auto& row : picture.rows)
            for (std::uint8_t b : row)
                data.push_back(bits == 1 ? std::uint8_t(~b) : b);   // netpbm's 1 is black, the toolkit's 0
        const SimRationalPair pixels{{std::int32_t(picture.width), 1}, {std::int32_t(picture.height), 1}};
        // Width and height over 300 make the page exactly as large as the image, so a rendering at
        // 300 per inch maps pixel to pixel. Sides divisible by 5 also come out whole in page
        // pixels: 80 * 4.8 = 384 and 40 * 4.8 = 192.
        const SimRationalPair inches{{std::int32_t(picture.width), 300}, {std::int32_t(picture.height), 300}};
        const SimRationalPair at300{{300, 1}, {300, 1}};
        SimHandle image = 0, page = 0;
        // Flag 0x2 has the image copy the pixels, so data can be cleared for the next page while
        // this one lives on. The model must be 11 for 24 bits and 0 otherwise, because a model is
        // refused at 8 bits and its absence at 24.
        EXPECT_EQ(SimTbsCreateImg(nullptr, bits, kPixels, &pixels, kInch, &at300, nullptr, data.data(),
                                  std::uint32_t(data.size()), 1, nullptr, 0x2, bits == 24 ? 11 : 0, &image, 0, &rc),
                  0);
        EXPECT_EQ(SimTbsCreatePage(nullptr, kInch, &inches, 0, nullptr, 0, &page, &rc), 0);
        std::uint32_t index = 0;
        EXPECT_EQ(SimTbsInsertPagePresObj(page, image, kInch, nullptr, nullptr, nullptr, 0, 0, &index, &rc), 0);
        pages.push_back(page);
        return page;
    }
    std::vector<SimHandle> pages;
    Bytes data;
};

// What one call gave back. Region and size are the values after the call, which writes into both.
// The code is -1 until the call has answered.
struct Rendering {
    std::int32_t code = -1;
    Bytes bytes;
    std::uint32_t bytesPerLine = 0, lines = 0;
    SimRegion region{};
    SimRationalPair size{};
};

// The defaults ask for the whole page as uncompressed bilevel lines at 300 per inch: a region of 0
// by 0 selects the whole page, and a size of 0 by 0 leaves the size to the rendering. A test
// changes just the fields it is about.
struct Request {
    SimRegion region{kInch, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    std::uint32_t sizeUnit = kInch;
    SimRationalPair size{{0, 1}, {0, 1}};
    SimRationalPair resolution{{300, 1}, {300, 1}};
    std::uint32_t flags = 0;
    std::int32_t rotation = 0;
    std::uint16_t components = 1, bits = 1, alignment = 1;
    const char* compression = "SIMCOMP_UNCOMPRESSED";
    std::uint32_t colourSpace = 0, reserved = 0, bilevelOption = 0, reserved2 = 0;
    const SimFidelity* fidelity = nullptr;
};

// Takes the request by value because the export writes the region and size back through pointers.
// The caller's request stays as it was and can be used again, as the rotation tests do.
Rendering render(SimHandle page, Request r)
{
    Rendering out;
    rcStruct rc = rcRecord();
    SimHandle source = 0;
    // The 1 after the resolution is the number of candidates in the list. Tests with several
    // candidates call the export themselves, since this helper does not hand the list back.
    out.code = SimTbsCreateByteSrcFromPage(page, &r.region, r.sizeUnit, &r.size, kInch, &r.resolution, 1, r.flags,
                                           r.rotation, r.components, r.bits, r.alignment, r.compression,
                                           r.colourSpace, r.reserved, r.bilevelOption, r.fidelity, nullptr, &source,
                                           &out.bytesPerLine, &out.lines, r.reserved2, &rc);
    EXPECT_EQ(rc.returnCode, out.code);
    out.region = r.region;
    out.size = r.size;
    // Depends on the handle, not on the code: an area outside the page answers 3402 and still
    // delivers a source, which has to be read and destroyed too.
    if (source) {
        Bytes chunk(65536);
        std::uint32_t got = 0;
        // A read may deliver less than the chunk holds, so just the first got bytes are appended.
        // A read of 0 bytes ends the loop, and so does an error code.
        while (SimTbsReadByteSrc(source, chunk.data(), 65536, &got, 0, &rc) == 0 && got > 0)
            out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + got);
        EXPECT_EQ(SimTbsDestroySrc(source, &rc), 0);
    }
    return out;
}

// Each row gives a valid request one fault. Besides the code, the rows check that a refused
// request delivers no bytes.
TEST_F(PageBytes, TheArgumentsAreCheckedInOrder)
{
    const SimHandle page = pageOf(vexa::test::pnm::random("P4", 80, 40, 1), 1);
    // Lives outside the table because the request holds a pointer to it, which is followed after
    // the lambda has returned.
    const SimFidelity fidelityTwo{0, 2, 0, 0};
    struct Case {
        const char* what;
        Request request;
        std::int32_t code;
    } cases[] = {
        {"8 bits with G4", [] { Request r; r.bits = 8; r.compression = "SIMCOMP_G4_MMR"; return r; }(), 6305},
        {"no compression name", [] { Request r; r.compression = nullptr; return r; }(), 6305},
        {"rotation 45", [] { Request r; r.rotation = 45; return r; }(), 6323},
        {"24 bits in colour space 12", [] { Request r; r.components = 3; r.bits = 8; r.colourSpace = 12; return r; }(), 6331},
        {"width 0 with a height", [] { Request r; r.region.height = {1, 1}; return r; }(), 6328},
        {"region unit 8", [] { Request r; r.region.unit = 8; return r; }(), 6348},
        {"two components", [] { Request r; r.components = 2; return r; }(), 6343},
        {"2 bits", [] { Request r; r.bits = 2; return r; }(), 6327},
        {"alignment 0", [] { Request r; r.alignment = 0; return r; }(), 6330},
        {"flag 0x1", [] { Request r; r.flags = 0x1; return r; }(), 3005},
        {"resolution 0", [] { Request r; r.resolution.x = {0, 1}; return r; }(), 6329},
        {"parameter 15", [] { Request r; r.reserved = 1; return r; }(), 6342},
        {"bilevel option 4", [] { Request r; r.bilevelOption = 4; return r; }(), 6344},
        {"fidelity flag 2", [&] { Request r; r.fidelity = &fidelityTwo; return r; }(), 6321},
        {"parameter 22", [] { Request r; r.reserved2 = 1; return r; }(), 3004},
    };
    for (const Case& c : cases) {
        const Rendering got = render(page, c.request);
        EXPECT_EQ(got.code, c.code) << c.what;
        EXPECT_TRUE(got.bytes.empty()) << c.what;
    }
    Request pcl;
    pcl.compression = "SIMCOMP_PCL_PACKBITS";
    EXPECT_EQ(render(page, pcl).code, 0) << "PCL PackBits is a bilevel output";
    // 80 by 40 pixels turned by 270 degrees become 40 wide and 80 high, so the number of lines
    // equals the former width.
    Request turned;
    turned.rotation = 270;
    const Rendering t = render(page, turned);
    EXPECT_EQ(t.code, 0);
    EXPECT_EQ(t.lines, 80u) << "a quarter turn";
    rcStruct rc = rcRecord();
    // render() always passes an output for the source and a real page, so these two calls are
    // written out. A missing output answers 6308, and a number that is no page's handle answers
    // 3020.
    SimHandle source = 0;
    std::uint32_t bpl = 0, lines = 0;
    SimRegion region{kInch, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    SimRationalPair size{}, res{{300, 1}, {300, 1}};
    EXPECT_EQ(SimTbsCreateByteSrcFromPage(page, &region, kInch, &size, kInch, &res, 1, 0, 0, 1, 1, 1,
                                          "SIMCOMP_UNCOMPRESSED", 0, 0, 0, nullptr, nullptr, nullptr, &bpl, &lines, 0,
                                          &rc),
              6308);
    EXPECT_EQ(SimTbsCreateByteSrcFromPage(0x5151, &region, kInch, &size, kInch, &res, 1, 0, 0, 1, 1, 1,
                                          "SIMCOMP_UNCOMPRESSED", 0, 0, 0, nullptr, nullptr, &source, &bpl, &lines, 0,
                                          &rc),
              3020);
}

// Follows the sizes through four requests: the whole page, an area beyond it, a size larger than
// the area, and a smaller one in pixels.
TEST_F(PageBytes, TheWholePageAnAreaOutsideItAndRequestedSizes)
{
    const SimHandle page = pageOf(vexa::test::pnm::random("P4", 80, 40, 2), 1);
    // Region 0 x 0: the whole page, its size written back in the region's unit.
    Request whole;
    Rendering got = render(page, whole);
    ASSERT_EQ(got.code, 0);
    EXPECT_EQ(got.bytesPerLine, 10u);
    EXPECT_EQ(got.lines, 40u);
    EXPECT_EQ(got.bytes.size(), 10u * 40u);
    EXPECT_EQ(got.region.x.numerator, 0);
    // Region and size may come back as any fraction of the right value, so they are compared as
    // doubles: 80/300 and 4/15 count as the same width.
    auto value = [](const SimRational& r) { return double(r.numerator) / r.denominator; };
    EXPECT_NEAR(value(got.region.width), 80.0 / 300, 1e-6);
    EXPECT_NEAR(value(got.region.height), 40.0 / 300, 1e-6);
    EXPECT_NEAR(value(got.size.x), 80.0 / 300, 1e-6) << "the size block comes back";

    // Outside the page: 3402 and an empty source beside it.
    Request outside;
    // The page is about 0.27 by 0.13 inches, so an area that starts 5 inches in misses it
    // entirely. The area's own sides are valid, which makes its position the one cause of the
    // code.
    outside.region = SimRegion{kInch, {5, 1}, {5, 1}, {1, 1}, {1, 1}};
    got = render(page, outside);
    EXPECT_EQ(got.code, 3402);
    EXPECT_EQ(got.bytesPerLine, 0u);
    EXPECT_EQ(got.lines, 0u);
    EXPECT_TRUE(got.bytes.empty());
    EXPECT_EQ(got.size.x.numerator, 0);

    // Larger than the area: delivered at its own size. Smaller in pixels:
    // exactly the size asked for, whatever the aspect.
    Request larger;
    // 10 by 10 inches is far more than the page has. The picture is not enlarged: there are still
    // 40 lines of 80 pixels, 10 bytes each.
    larger.size = {{10, 1}, {10, 1}};
    got = render(page, larger);
    EXPECT_EQ(got.lines, 40u);
    EXPECT_EQ(got.bytesPerLine, 10u);
    Request smaller;
    smaller.sizeUnit = kPixels;
    // 40 by 8 is a ratio of 5 to 1, while the page's is 2 to 1. Both sides are met exactly, giving
    // 5 bytes per line and 8 lines, so the picture is squeezed.
    smaller.size = {{40, 1}, {8, 1}};
    got = render(page, smaller);
    ASSERT_EQ(got.code, 0);
    EXPECT_EQ(got.bytesPerLine, 5u);
    EXPECT_EQ(got.lines, 8u);
    EXPECT_EQ(got.size.x.numerator, 40);
    EXPECT_EQ(got.size.y.numerator, 8);
}

// Decodes G4 data of width x height with libtiff, rows packed.
// A bilevel TIFF opened for writing with its fields set.
TIFF* bilevelTiff(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint16_t photometric,
                  std::uint16_t compression, std::uint32_t rowsPerStrip)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    // googletest's ASSERT macros need a function that returns void, so the failure is recorded
    // here and null returned for the caller to handle.
    EXPECT_NE(t, nullptr);
    if (!t)
        return nullptr;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // Decides how the rows are split up. The height itself gives one strip for the whole picture,
    // while 16 rows for a height of 48 give three.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    return t;
}

// Wraps coded data in a one-strip TIFF and has libtiff read it back, which gives a decoding
// independent of the toolkit's.
Bytes libtiffG4(const Bytes& coded, std::uint32_t width, std::uint32_t height)
{
    const std::string path = vexa::test::tempPath("pagebytes", "g4.tif");
    TIFF* t = bilevelTiff(path, width, height, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, height);
    // The raw call stores the bytes as they are. TIFFWriteEncodedStrip would run libtiff's own
    // coder over data that are coded already.
    TIFFWriteRawStrip(t, 0, const_cast<std::uint8_t*>(coded.data()), tmsize_t(coded.size()));
    // Closing writes the directory, without which the file could not be opened for reading.
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    // Rows are packed to whole bytes: 200 pixels take 25, and 60 rows take 1500. The read must
    // fill exactly that many, so data that end early fail here and not just in the later
    // comparison.
    Bytes rows(std::size_t((width + 7) / 8) * height);
    EXPECT_EQ(TIFFReadEncodedStrip(t, 0, rows.data(), tmsize_t(rows.size())), tmsize_t(rows.size()));
    TIFFClose(t);
    std::remove(path.c_str());
    return rows;
}

TEST_F(PageBytes, NetpbmPicturesComeBackAsTheirPixelsAndLibtiffReadsTheG4)
{
    // Pictures netpbm draws: a bilevel grey pattern and a grey ramp.
    const std::string pbm = vexa::test::tempPath("pagebytes", "pattern.pbm");
    const std::string pgm = vexa::test::tempPath("pagebytes", "ramp.pgm");
    // The pictures come from programs that may not be installed. If either fails, the test is
    // skipped, not failed.
    if (std::system(("pbmmake -gray 200 60 > " + pbm + " && pgmramp -diagonal 120 50 > " + pgm).c_str()) != 0)
        GTEST_SKIP() << "no netpbm";
    const vexa::test::pnm::Picture pattern = vexa::test::pnm::read(pbm), ramp = vexa::test::pnm::read(pgm);
    // Both files are in memory by now and are removed before the first assertion that could leave
    // the test.
    std::remove(pbm.c_str());
    std::remove(pgm.c_str());
    ASSERT_EQ(pattern.rows.size(), 60u);

    const SimHandle bilevel = pageOf(pattern, 1);
    // A copy is needed because the grey page made further down puts its own bytes into data.
    const Bytes expected = data;
    Request plain;
    const Rendering lines = render(bilevel, plain);
    ASSERT_EQ(lines.code, 0);
    EXPECT_EQ(lines.bytes, expected) << "uncompressed: the pixels as given";
    Request g4 = plain;
    g4.compression = "SIMCOMP_G4_MMR";
    const Rendering coded = render(bilevel, g4);
    ASSERT_EQ(coded.code, 0);
    EXPECT_EQ(libtiffG4(coded.bytes, 200, 60), expected) << "libtiff decodes the G4 to the same pixels";

    const SimHandle grey = pageOf(ramp, 8);
    Request eight;
    eight.bits = 8;
    const Rendering greys = render(grey, eight);
    ASSERT_EQ(greys.code, 0);
    // One byte for each of the 120 pixels. The request's alignment is 1, so there is no padding
    // and the picture's rows can be compared end to end.
    EXPECT_EQ(greys.bytesPerLine, 120u);
    Bytes rampBytes;
    for (const auto& row : ramp.rows)
        rampBytes.insert(rampBytes.end(), row.begin(), row.end());
    EXPECT_EQ(greys.bytes, rampBytes);
}

// The toolkit's own G4 output serves as the input of a second image, so the pixels pass through
// its coder and then its decoder before they are compared.
TEST_F(PageBytes, AG4ImageAtItsOwnGridGivesItsPixels)
{
    // A G4 image rendered at the grid it was coded at takes the decoder's
    // lines as they are; the same pixels as the picture it was coded from.
    const auto picture = vexa::test::pnm::random("P4", 400, 60, 7);
    const SimHandle plain = pageOf(picture, 1);
    const Bytes expected = data;
    Request g4;
    g4.compression = "SIMCOMP_G4_MMR";
    Rendering coded = render(plain, g4);
    ASSERT_EQ(coded.code, 0);
    rcStruct rc = rcRecord();
    // 400 pixels at 300 per inch on a page of 400/300 inches put the image on the very grid that
    // the default request renders at, and no scaling comes between.
    const SimRationalPair pixels{{400, 1}, {60, 1}}, inches{{400, 300}, {60, 300}}, at300{{300, 1}, {300, 1}};
    SimHandle image = 0, page = 0;
    ASSERT_EQ(SimTbsCreateImg(nullptr, 1, kPixels, &pixels, kInch, &at300, "SIMCOMP_G4_MMR", coded.bytes.data(),
                              std::uint32_t(coded.bytes.size()), 1, nullptr, 0x2, 0, &image, 0, &rc),
              0);
    ASSERT_EQ(SimTbsCreatePage(nullptr, kInch, &inches, 0, nullptr, 0, &page, &rc), 0);
    // Recorded straight after the page exists, so TearDown destroys it even if an assertion below
    // ends the test.
    pages.push_back(page);
    std::uint32_t index = 0;
    ASSERT_EQ(SimTbsInsertPagePresObj(page, image, kInch, nullptr, nullptr, nullptr, 0, 0, &index, &rc), 0);
    const Rendering lines = render(page, Request{});
    ASSERT_EQ(lines.code, 0);
    EXPECT_EQ(lines.bytes, expected);
}

// A scanned page as a TIFF keeps white as 0: its lines are inverted on the
// way (by the PackBits decoder as it decodes, or by a pass over them when
// they come uncoded), and the page's edge past the picture is white. Either
// way the bytes are the picture's complement, the rest white.
TEST_F(PageBytes, AWhiteAsZeroTiffPageComesBackAsItsPixelsPackBitsOrNot)
{
    // 2550 pixels need 319 bytes, which have room for 2552. The last two bits of a row lie past
    // the picture, and the comparison below has to treat them as such.
    const std::uint32_t width = 2550, height = 48, stride = (width + 7) / 8;   // a letter page's width at 300 per inch
    // The loops below blank each row whose number is divisible by 3, and in the other rows every
    // second stretch of 40 bytes, or 320 pixels. The rest stays random.
    auto picture = vexa::test::pnm::random("P4", width, height, 3);
    // White rows and stretches, as a page has, for runs as well as literals.
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t i = 0; i < stride; ++i)
            if (y % 3 == 0 || (i / 40 + y) % 2 == 0)
                picture.rows[y][i] = 0;
    rcStruct rc = rcRecord();
    SimHandle manager = 0;
    ASSERT_EQ(SimTbsCreateDSMgr(&manager, &rc), 0);
    std::vector<Bytes> pagesBytes;
    // The same picture goes through both ways of inverting. Each result is checked against the
    // pixels, and at the end the two against each other.
    for (const auto compression : {COMPRESSION_PACKBITS, COMPRESSION_NONE}) {
        SCOPED_TRACE(compression);
        const std::string path = vexa::test::tempPath("pagebytes", "white-as-zero.tif");
        TIFF* t = bilevelTiff(path, width, height, PHOTOMETRIC_MINISWHITE, std::uint16_t(compression), 16);
        ASSERT_NE(t, nullptr);
        // At 300 per inch the file's pixels fall on the grid of the default request, so its lines
        // can be compared bit by bit.
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // The picture has 0 for white, as a white-is-zero TIFF does, so the rows are written
        // unchanged. The toolkit's output has 1 for white.
        for (std::uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(TIFFWriteScanline(t, const_cast<std::uint8_t*>(picture.rows[y].data()), y, 0), 1);
        TIFFClose(t);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // The source is created on this buffer, which therefore stays in place until document and
        // source have been destroyed.
        Bytes file;
        for (int c; (c = std::fgetc(f)) != EOF;)
            file.push_back(std::uint8_t(c));
        std::fclose(f);
        std::remove(path.c_str());
        SimHandle source = 0, document = 0, page = 0;
        ASSERT_EQ(SimTbsCreateByteBufferSrc(file.data(), std::uint32_t(file.size()), 0, &source, &rc), 0);
        ASSERT_EQ(SimTbsSetByteSrcComplete(source, &rc), 0);
        ASSERT_EQ(SimTbsCreateDocFromSource(source, manager, "TIFF_V6", nullptr, 0, nullptr, 0, &document, 0, &rc), 0);
        // This page belongs to the document and is left out of the fixture's list. It has to be
        // rendered before the document is destroyed, and goes with it.
        ASSERT_EQ(SimTbsQueryDocPage(document, 0, &page, &rc), 0);
        const Rendering lines = render(page, Request{});
        // Done before the assertions, which could otherwise leave the round with both still alive.
        // The bytes in lines are the test's own and remain valid.
        SimTbsDestroyDoc(document, &rc);
        SimTbsDestroySrc(source, &rc);
        ASSERT_EQ(lines.code, 0);
        ASSERT_EQ(lines.lines, height);
        // The rendered line may be wider than the picture's 319 bytes, so the expected lines are
        // built from the width delivered.
        ASSERT_GE(lines.bytesPerLine, stride);
        const std::uint32_t shown = lines.bytesPerLine * 8;
        // Starts all black and has a bit set for each white pixel. Pixels 2550 and 2551 share byte
        // 318 with the picture's last pixels but lie past its width, so their bits, 0x02 and 0x01,
        // are set whatever the row holds there.
        Bytes expected(std::size_t(lines.bytesPerLine) * height, 0);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < shown; ++x) {
                const bool black = x < width && (picture.rows[y][x / 8] >> (7 - x % 8) & 1);
                if (!black)
                    expected[std::size_t(y) * lines.bytesPerLine + x / 8] |= std::uint8_t(0x80 >> (x % 8));
            }
        EXPECT_EQ(lines.bytes, expected);
        pagesBytes.push_back(lines.bytes);
    }
    EXPECT_EQ(pagesBytes[0], pagesBytes[1]);
    SimTbsDestroyDSMgr(manager, &rc);
}

// Whole-byte pixels of lines padded to 4 bytes, turned by 90 degrees
// counter-clockwise: result pixel (x, j) from source pixel (w - 1 - j, x).
Bytes turnedBy90(const Bytes& lines, std::uint32_t pixel, std::uint32_t w, std::uint32_t h)
{
    const std::uint32_t from = (w * pixel + 3) / 4 * 4, to = (h * pixel + 3) / 4 * 4;
    Bytes out(std::size_t(to) * w, 0);
    for (std::uint32_t j = 0; j < w; ++j)
        for (std::uint32_t x = 0; x < h; ++x)
            std::copy_n(&lines[std::size_t(x) * from + (w - 1 - j) * pixel], pixel, &out[std::size_t(j) * to + x * pixel]);
    return out;
}

// Three components come out one after another: every line's first
// samples, then the second's, then the third's, each line padded.
Bytes planes(const Bytes& lines, std::uint32_t w, std::uint32_t h)
{
    // An interleaved line holds 3 * w samples and a plane's line holds w, each padded by itself.
    // For 300 by 60 a plane takes 60 lines of 300 bytes, so the second component starts at byte
    // 18,000 and the third at 36,000.
    const std::uint32_t from = (3 * w + 3) / 4 * 4, to = (w + 3) / 4 * 4;
    Bytes out(std::size_t(to) * h * 3, 0);
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                out[(std::size_t(c) * h + y) * to + x] = lines[std::size_t(y) * from + 3 * x + c];
    return out;
}

TEST_F(PageBytes, GreyAndColourPagesComeBackAsTheirPixelsWholeAndTurned)
{
    // Tall enough that the turned page is read in many blocks of lines.
    struct Case {
        // The bits are those of a whole pixel in the picture. The request instead asks for 8 bits
        // per component and gives the number of components separately.
        const char* magic;
        std::uint16_t bits, components;
        std::uint32_t colourSpace;
    } cases[] = {{"P5", 8, 1, 0}, {"P6", 24, 3, 11}};
    for (const Case& c : cases) {
        const auto picture = vexa::test::pnm::random(c.magic, 300, 60, c.bits);
        const SimHandle page = pageOf(picture, c.bits);
        // Gives 300 bytes for grey and 900 for colour. Both are multiples of 4 already, as are the
        // 60 and 180 of the turned lines.
        const std::uint32_t pixel = c.bits / 8, stride = (300 * pixel + 3) / 4 * 4;
        Bytes expected(std::size_t(stride) * 60, 0);
        for (std::size_t y = 0; y < picture.rows.size(); ++y)
            std::copy(picture.rows[y].begin(), picture.rows[y].end(), expected.begin() + std::ptrdiff_t(y * stride));
        Request r;
        // Three components of 8 bits come out as separate planes, which is why the colour case is
        // compared through planes(). One component of 24 bits would keep the pixels interleaved,
        // as JpegPage below asks for.
        r.components = c.components;
        r.bits = 8;
        r.colourSpace = c.colourSpace;
        r.alignment = 4;
        const Rendering whole = render(page, r);
        ASSERT_EQ(whole.code, 0) << c.magic;
        EXPECT_EQ(whole.bytes, pixel == 3 ? planes(expected, 300, 60) : expected) << c.magic;
        r.rotation = 90;
        const Rendering turned = render(page, r);
        ASSERT_EQ(turned.code, 0) << c.magic;
        EXPECT_EQ(turned.lines, 300u) << c.magic;
        // Turned first and split afterwards: turnedBy90 moves whole interleaved pixels, and the
        // planes then take the turned size of 60 by 300.
        const Bytes upright = turnedBy90(expected, pixel, 300, 60);
        EXPECT_EQ(turned.bytes, pixel == 3 ? planes(upright, 60, 300) : upright) << c.magic;
    }
}

// Looks at what the call writes back into its arguments. No bytes are read, so the source is
// destroyed as soon as it has been made.
TEST_F(PageBytes, TheObjectsBoundsAndTheFirstCandidateWithoutASnap)
{
    const SimHandle page = pageOf(vexa::test::pnm::random("P4", 80, 40, 3), 1);
    rcStruct rc = rcRecord();
    // Flag 0x80: the objects' bounds, written back whatever the region said;
    // uncompressed data deliver no scale of their own, so the first
    // candidate stands and the list is left as it was.
    SimRegion region{0, {1, 1}, {1, 1}, {5, 1}, {5, 1}};
    SimRationalPair size{{0, 1}, {0, 1}};
    // Either candidate could be rendered, and the list itself tells which one was taken: the call
    // leaves its choice in the first place, where 200 must still stand.
    SimRationalPair candidates[2] = {{{200, 1}, {200, 1}}, {{290, 1}, {290, 1}}};
    const SimFidelity tolerant{0, 1, 10, 10};
    SimHandle source = 0;
    std::uint32_t bytesPerLine = 0, lines = 0;
    ASSERT_EQ(SimTbsCreateByteSrcFromPage(page, &region, 0, &size, 0, candidates, 2, 0x80, 0, 1, 1, 1,
                                          "SIMCOMP_UNCOMPRESSED", 0, 0, 0, &tolerant, nullptr, &source, &bytesPerLine,
                                          &lines, 0, &rc),
              0);
    SimTbsDestroySrc(source, &rc);
    EXPECT_EQ(region.x.numerator, 0);
    EXPECT_NEAR(double(region.width.numerator) / region.width.denominator, 80.0 / 300, 1e-6);
    EXPECT_NEAR(double(region.height.numerator) / region.height.denominator, 40.0 / 300, 1e-6);
    EXPECT_EQ(candidates[0].x.numerator, 200);
    EXPECT_EQ(lines, 27u) << "40 dots at 300 are 26.7 at 200";
    // The size is that of the 27 whole lines rendered, 27/200 = 0.135 inches, not the 40/300 =
    // 0.133 of the objects' bounds. The tolerance is narrow enough to tell them apart.
    EXPECT_NEAR(double(size.y.numerator) / size.y.denominator, 27.0 / 200, 1e-6) << "the size rendered, in inches";
}

// A textured picture, so that a decode from fewer coefficients shows.
vexa::test::pnm::Picture textured(const std::string& magic, std::uint32_t width, std::uint32_t height)
{
    vexa::test::pnm::Picture p{magic, width, height, 1, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < width; ++x) {
            // Cut to 8 bits, so values wrap. For x = 10 and y = 3 it is 109 xor 10 = 103, and a P6
            // pixel then has red 103 and blue 152, with green a ramp across the width.
            const auto v = std::uint8_t(((x * 7 + y * 13) ^ (x * y / 3)) & 0xFF);
            if (magic == "P6")
                row.insert(row.end(), {v, std::uint8_t(x * 255 / width), std::uint8_t(255 - v)});
            else
                row.push_back(v);
        }
        p.rows.push_back(row);
    }
    return p;
}

Bytes fileBytes(const std::string& path)
{
    // Opened as binary and read through stream buffer iterators, which skip no white space, so
    // each byte arrives unchanged. A file that cannot be opened gives an empty result.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A JFIF file read as a document whose one page is rendered at the picture's size
// into 8-bit grey or 24-bit R, G, B lines.
struct JpegPage : PageBytes {
    // Goes from file to source to document to page, renders, and then releases document, source
    // and manager. The file is taken by value because the source needs a writable buffer, and the
    // copy lasts until the source is gone.
    Rendering rendered(Bytes file, bool colour, const SimFidelity* fidelity)
    {
        rcStruct rc = rcRecord();
        SimHandle manager = 0, source = 0, doc = 0, page = 0;
        EXPECT_EQ(SimTbsCreateDSMgr(&manager, &rc), 0);
        EXPECT_EQ(SimTbsCreateByteBufferSrc(file.data(), std::uint32_t(file.size()), 0, &source, &rc), 0);
        EXPECT_EQ(SimTbsSetByteSrcComplete(source, &rc), 0);
        EXPECT_EQ(SimTbsCreateDocFromSource(source, manager, "JPG", nullptr, 0, nullptr, 0, &doc, 0, &rc), 0);
        EXPECT_EQ(SimTbsQueryDocPage(doc, 0, &page, &rc), 0);
        Request r;   // at the file's 100 per inch
        // One rendered pixel for each pixel of the file, so the lines can be laid beside djpeg's
        // without any scaling.
        r.resolution = {{100, 1}, {100, 1}};
        r.bits = colour ? 24 : 8;   // one component of interleaved pixels
        r.colourSpace = colour ? 11 : 0;
        r.fidelity = fidelity;
        Rendering out = render(page, r);
        SimTbsDestroyDoc(doc, &rc);
        SimTbsDestroySrc(source, &rc);
        SimTbsDestroyDSMgr(manager, &rc);
        return out;
    }
};

// What a page shows of a JPEG picture asked for at full fidelity is what
// djpeg decodes, within a level or two of the two colour conversions, for
// baseline and progressive files, grey and colour, and for lines wider than
// one 64 KiB buffer holds; without the fidelity block the same. At
// fidelity 0 every one of them still reads.
TEST_F(JpegPage, AtFullFidelityAPictureIsWhatDjpegDecodes)
{
    if (std::system("which cjpeg djpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cjpeg and djpeg are not installed";
    struct Case {
        const char* what;
        const char* magic;
        std::uint32_t width, height;
        const char* options;
    } cases[] = {
        {"grey baseline", "P5", 96, 40, ""},
        {"colour baseline 4:2:0", "P6", 96, 40, ""},
        {"grey progressive", "P5", 96, 40, "-progressive"},
        {"colour progressive 4:2:0", "P6", 96, 40, "-progressive"},
        {"colour progressive 4:4:4", "P6", 64, 24, "-progressive -sample 1x1"},
        {"grey 4,100 wide", "P5", 4100, 16, ""},
        {"colour 6,000 wide", "P6", 6000, 20, ""},
    };
    const SimFidelity full{0, 1, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's position in the table, found from its address, gives each case file names of
        // its own.
        const std::string name = std::to_string(&c - cases);
        const std::string in = vexa::test::tempPath("pagebytes", name + ".pnm");
        const std::string jpg = vexa::test::tempPath("pagebytes", name + ".jpg");
        const std::string out = vexa::test::tempPath("pagebytes", name + "-d.pnm");
        vexa::test::pnm::write(textured(c.magic, c.width, c.height), in);
        ASSERT_EQ(std::system(("cjpeg -quality 90 " + std::string(c.options) + " -outfile " + jpg + " " + in +
                               " && djpeg -dct int -nosmooth -outfile " + out + " " + jpg)
                                  .c_str()),
                  0);
        const vexa::test::pnm::Picture theirs = vexa::test::pnm::read(out);
        const Bytes file = fileBytes(jpg);
        // Picture and JPEG data are in memory now, so the three files go before any comparison can
        // end the test.
        for (const std::string& made : {in, jpg, out})
            std::remove(made.c_str());
        // The cast gives both elements of the list one type, which a bare nullptr would not. The
        // second round makes the call without a fidelity block.
        for (const SimFidelity* f : {&full, static_cast<const SimFidelity*>(nullptr)}) {
            SCOPED_TRACE(f ? "fidelity 1" : "no fidelity block");
            const bool colour = std::string(c.magic) == "P6";
            const Rendering ours = rendered(file, colour, f);
            ASSERT_EQ(ours.code, 0);
            ASSERT_EQ(ours.lines, c.height);
            // The request's alignment is 1, so lines carry no padding and the index below can run
            // over the picture's rows directly.
            ASSERT_EQ(ours.bytesPerLine, c.width * (colour ? 3 : 1));
            ASSERT_EQ(ours.bytes.size(), std::size_t{ours.bytesPerLine} * c.height);
            // Two measures, since either alone would let an error through. Every pixel off by one
            // level stays within the limit of 2 but has a mean of 1, well over 0.25. In a grey
            // picture of 96 by 40, 3840 bytes, the differences may add up to less than 960.
            int most = 0;
            double total = 0;
            for (std::uint32_t y = 0; y < c.height; ++y)
                for (std::uint32_t i = 0; i < ours.bytesPerLine; ++i) {
                    const int d = std::abs(int(ours.bytes[y * ours.bytesPerLine + i]) - int(theirs.rows[y][i]));
                    most = std::max(most, d);
                    total += d;
                }
            EXPECT_LE(most, 2);
            EXPECT_LT(total / double(ours.bytes.size()), 0.25);
        }
        // The quick picture of fidelity 0 (fewer coefficients) is there too.
        const SimFidelity quick{0, 0, 0, 0};
        const Rendering fast = rendered(file, std::string(c.magic) == "P6", &quick);
        // Fewer coefficients give other pixels than djpeg's, so just the code and the amount of
        // data are checked.
        EXPECT_EQ(fast.code, 0);
        EXPECT_EQ(fast.bytes.size(), std::size_t{fast.bytesPerLine} * c.height);
    }
}

// Flag 0x1000 passes over a candidate below the finest of the page's
// pictures: a JPEG one at 100 per inch, with a 50-per-inch one placed after
// it. At 90 per inch the JPEG picture would be decoded at 7/8 of its size
// (within the 5 per cent asked), so without the flag that candidate is taken.
TEST_F(JpegPage, KeepingTheResolutionPassesOverCandidatesBelowTheFinestPicture)
{
    if (std::system("which cjpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cjpeg is not installed";
    const std::string in = vexa::test::tempPath("pagebytes", "finest.pgm");
    const std::string jpg = vexa::test::tempPath("pagebytes", "finest.jpg");
    vexa::test::pnm::write(textured("P5", 96, 40), in);
    ASSERT_EQ(std::system(("cjpeg -outfile " + jpg + " " + in).c_str()), 0);
    Bytes file = fileBytes(jpg);
    std::remove(in.c_str());
    std::remove(jpg.c_str());
    rcStruct rc = rcRecord();
    SimHandle manager = 0, source = 0, doc = 0, page = 0, image = 0;
    ASSERT_EQ(SimTbsCreateDSMgr(&manager, &rc), 0);
    ASSERT_EQ(SimTbsCreateByteBufferSrc(file.data(), std::uint32_t(file.size()), 0, &source, &rc), 0);
    ASSERT_EQ(SimTbsSetByteSrcComplete(source, &rc), 0);
    ASSERT_EQ(SimTbsCreateDocFromSource(source, manager, "JPG", nullptr, 0, nullptr, 0, &doc, 0, &rc), 0);
    ASSERT_EQ(SimTbsQueryDocPage(doc, 0, &page, &rc), 0);
    const SimRationalPair pixels{{10, 1}, {5, 1}}, at50{{50, 1}, {50, 1}};
    // 10 by 5 pixels of one byte each. At 50 per inch the picture covers 0.2 by 0.1 inches of the
    // page.
    Bytes grey(50, 0x80);
    ASSERT_EQ(SimTbsCreateImg(nullptr, 8, kPixels, &pixels, kInch, &at50, nullptr, grey.data(), 50, 1, nullptr, 0x2,
                              0, &image, 0, &rc),
              0);
    // Position 1 puts the coarse picture behind the JPEG one at 0, so the finest resolution is not
    // that of the last object on the page.
    std::uint32_t index = 1;
    ASSERT_EQ(SimTbsInsertPagePresObj(page, image, kInch, nullptr, nullptr, nullptr, 0, 0, &index, &rc), 0);
    // A tolerance of 5 per cent separates the candidates when decoding goes in eighths. 7/8 of 100
    // is 87.5, within 3 per cent of 90. For 40 the nearest is 3/8, or 37.5, which is more than 6
    // per cent off.
    const SimFidelity tolerant{0, 1, 5, 5};
    for (const std::uint32_t flags : {0u, 0x1000u}) {
        SimRegion region{kInch, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
        SimRationalPair size{{0, 1}, {0, 1}};
        // Made anew in each round, because the call writes the resolution it settled on into the
        // first place.
        SimRationalPair candidates[2] = {{{40, 1}, {40, 1}}, {{90, 1}, {90, 1}}};
        SimHandle bytes = 0;
        std::uint32_t bytesPerLine = 0, lines = 0;
        EXPECT_EQ(SimTbsCreateByteSrcFromPage(page, &region, kInch, &size, kInch, candidates, 2, flags, 0, 1, 8, 1,
                                              "SIMCOMP_UNCOMPRESSED", 0, 0, 0, &tolerant, nullptr, &bytes,
                                              &bytesPerLine, &lines, 0, &rc),
                  0);
        SimTbsDestroySrc(bytes, &rc);
        // Without the flag, 90 is taken and moves to the front. With it, both candidates lie below
        // the JPEG picture's 100 per inch, neither is chosen for its scale, and the first one, 40,
        // stands.
        EXPECT_EQ(candidates[0].x.numerator, flags ? 40 : 90) << flags;
    }
    SimTbsDestroyDoc(doc, &rc);
    SimTbsDestroySrc(source, &rc);
    SimTbsDestroyDSMgr(manager, &rc);
}

} // namespace pagebytes
