// The TIFF writer: its directories entry by entry, the fax pages, several
// images, turned areas; and every file it writes read by libtiff's tools,
// Pillow and the toolkit's own reader with the pixels of its source.

#include "imaging/rasterformats/tests/rastertesting.h"

#include <cstdio>
#include <map>

namespace writerstest {
namespace {

using namespace vexa;
using namespace vexa::test;

// Builds the number from the highest byte down, so the byte at the lowest offset ends up least
// significant: 0x2C, 0x01 gives 0x012C, which is 300. At most 4 bytes fit the result, and the
// caller has to see that at + n lies within b, as nothing is checked here.
std::uint32_t le(const Bytes& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[at + std::size_t(i)];
    return v;
}

// A TIFF directory as tag -> (type, count, value field).
struct Entry {
    std::uint32_t type, count, value;
};
using Directory = std::map<std::uint16_t, Entry>;

// Follows the chain from the offset in bytes 4 to 7 of the header, each directory ending with the
// offset of the next and zero ending the chain. An offset beyond the file also stops it, and so do
// ten directories, so a chain that loops back still ends. Entries are keyed by tag, so their order
// in the file is lost here; a test that cares about the number of entries reads it from the bytes.
std::vector<Directory> directoriesOf(const Bytes& b, std::vector<std::uint32_t>* offsets = nullptr)
{
    std::vector<Directory> out;
    std::uint32_t at = le(b, 4, 4);
    while (at != 0 && at + 2 <= b.size() && out.size() < 10) {
        if (offsets)
            offsets->push_back(at);
        Directory d;
        const std::uint32_t n = le(b, at, 2);
        for (std::uint32_t i = 0; i < n; ++i) {
            // The directory opens with a 2-byte count, then come entries of 12 bytes: tag 2, type
            // 2, count 4, value 4. Entry 3 of a directory at 8 therefore starts at 8 + 2 + 36 =
            // 46.
            const std::size_t e = at + 2 + 12 * i;
            const std::uint32_t type = le(b, e + 2, 2);
            // A single 16-bit value fills just the first two bytes of the field, so only those are
            // read. Everything else takes all four: a 32-bit value, the offset of values too long
            // for the field, or two 16-bit values packed together, the first in the low half.
            d[std::uint16_t(le(b, e, 2))] = {type, le(b, e + 4, 4), type == 3 && le(b, e + 4, 4) == 1 ? le(b, e + 8, 2) : le(b, e + 8, 4)};
        }
        out.push_back(d);
        at = le(b, at + 2 + 12 * n, 4);
    }
    return out;
}

// Seeks to the start first, so the result does not depend on where an earlier read left the
// source. One read fills at most the 1 MiB buffer, which is then cut to the length obtained; the
// tests' images have to stay below that size.
Bytes codedBytes(ImageMetaobj& image)
{
    Bytes out(1 << 20);
    std::int32_t got = 0, at = 0;
    image.coded()->seek(0, kSeekStart, at);
    image.coded()->read(out.data(), std::int32_t(out.size()), got);
    out.resize(std::size_t(got));
    return out;
}

// Runs a shell command and returns its output with the error stream merged in, so a failure
// message carries the tool's own words. Without a status pointer a nonzero exit fails the calling
// test; with one the caller judges it. The status is what pclose gives, so compare it with zero
// only. For a command that ends in "> /dev/null" the error stream goes there too, and just the
// exit counts.
std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        const int rc = ::pclose(pipe);
        if (status)
            *status = rc;
        else
            EXPECT_EQ(rc, 0) << command << "\n" << out;
    }
    return out;
}

TEST(TiffWriter, OneG4ImageKeepsItsDataAfterThirteenEntries)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6");
    ASSERT_EQ(images.size(), 3u);
    // Set before writing because a written name adds an entry 270, as the next test shows, and
    // this test expects exact offsets and an exact tag list.
    static_cast<ImageMetaobj&>(*images[0]).setName(NLStr("", 850));
    const Bytes g4 = codedBytes(static_cast<ImageMetaobj&>(*images[0]));
    const Written w = writeAs(documentOf({images[0]}), "TIFF_V6");
    ASSERT_EQ(w.status, 0u);
    EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 8), (Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}));
    // The first directory starts at 8, right after the header, so its entry count is the two bytes
    // there.
    EXPECT_EQ(le(w.bytes, 8, 2), 13u);
    const auto dirs = directoriesOf(w.bytes);
    ASSERT_EQ(dirs.size(), 1u);
    std::vector<std::uint16_t> tags;
    for (auto& [tag, e] : dirs[0])
        tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<std::uint16_t>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296}));
    const Directory& d = dirs[0];
    // A lone image is marked 0 here; images written as pages of a document carry 2, as the tests
    // of fax pages and of several images check.
    EXPECT_EQ(d.at(254).value, 0u);
    EXPECT_EQ(d.at(259).value, 4u);
    // Thirteen entries end the directory at 8 + 2 + 156 + 4 = 170, yet the first value lies at
    // 254, where twenty entries would end: 8 + 2 + 240 + 4. The two resolutions are ratios of 8
    // bytes each, at 254 and 262, which puts the image data at 270.
    EXPECT_EQ(d.at(282).value, 254u);
    EXPECT_EQ(d.at(283).value, 262u);
    EXPECT_EQ(d.at(273).value, 270u);
    // The coded data is passed through without recoding: same length, same bytes, and nothing
    // after it up to the end of the file.
    EXPECT_EQ(d.at(279).value, g4.size());
    EXPECT_EQ(Bytes(w.bytes.begin() + 270, w.bytes.end()), g4);
}

// The names sit on both sides of each limit. With its closing null "abc" is 4 bytes and fits the
// entry itself, "a page" is 7 and goes to the values, 253 characters are still written, and 254
// make the writer drop the entry while the write still succeeds.
TEST(TiffWriter, ANameIsHeldInTheEntryOrTheValuesOrLeftOut)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6");
    auto& image = static_cast<ImageMetaobj&>(*images[0]);
    struct Case {
        std::string name;
        bool written;
    } cases[] = {{"abc", true}, {"a page", true}, {std::string(253, 'n'), true}, {std::string(254, 'n'), false}};
    for (auto& c : cases) {
        image.setName(NLStr(c.name.c_str(), 850));
        const Written w = writeAs(documentOf({images[0]}), "TIFF_V6");
        ASSERT_EQ(w.status, 0u) << c.name.size();
        const Directory d = directoriesOf(w.bytes).at(0);
        ASSERT_EQ(d.count(270), c.written ? 1u : 0u) << c.name.size();
        if (!c.written)
            continue;
        EXPECT_EQ(d.at(270).count, c.name.size() + 1) << c.name.size();
        // For a name of up to 4 bytes the value field holds the characters, not an offset, so the
        // place is computed. Six tags come before 270 (254, 256, 257, 258, 259, 262), each entry
        // is 12 bytes and the value starts 8 into its own: 8 + 2 + 72 + 8 = 90.
        const std::size_t at = c.name.size() + 1 <= 4 ? 8 + 2 + 12 * 6 + 8 : d.at(270).value;
        EXPECT_EQ(std::string(w.bytes.begin() + std::ptrdiff_t(at), w.bytes.begin() + std::ptrdiff_t(at + c.name.size() + 1)),
                  c.name + '\0')
            << c.name.size();
    }
}

// Each fax format is checked from four sides: the entries, tiffinfo, the pixels as ImageMagick and
// Pillow decode them, and the toolkit's own reader. The black count taken from ImageMagick's
// picture is the figure Pillow has to match.
TEST(TiffWriter, FaxPagesAreG3AtTheFaxResolutionsOnAPageOfTheFaxWidth)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6");
    struct Case {
        const char* format;
        std::uint32_t yResolution;
    } cases[] = {{"TIFF_V6_FS", 98}, {"TIFF_V6_FF", 196}};
    for (auto& c : cases) {
        const Written w = writeAs(documentOf({images[0]}), c.format);
        ASSERT_EQ(w.status, 0u) << c.format;
        const auto dirs = directoriesOf(w.bytes);
        ASSERT_EQ(dirs.size(), 1u) << c.format;
        const Directory& d = dirs[0];
        // Compression 3 is Group 3. With it go options 4 (fill bits so that end-of-line codes end
        // on a byte), fill order 2 (lowest bit first) and photometric 0 (white is zero).
        EXPECT_EQ(d.at(259).value, 3u) << c.format;
        EXPECT_EQ(d.at(292).value, 4u) << c.format;
        EXPECT_EQ(d.at(266).value, 2u) << c.format;
        EXPECT_EQ(d.at(262).value, 0u) << c.format;
        EXPECT_EQ(d.at(297).value, 0x10000u) << c.format;   // page 0 of 1
        EXPECT_EQ(d.at(327).value, 0u) << c.format;
        EXPECT_EQ(d.at(254).value, 2u) << c.format;
        EXPECT_EQ(d.at(256).value, 1728u) << c.format;
        // The entry holds the offset of a numerator and a denominator of 4 bytes each. Their
        // whole-number quotient is compared, so the check does not depend on how the writer
        // chooses to express the ratio.
        EXPECT_EQ(le(w.bytes, d.at(282).value, 4) / le(w.bytes, d.at(282).value + 4, 4), 204u) << c.format;
        EXPECT_EQ(le(w.bytes, d.at(283).value, 4) / le(w.bytes, d.at(283).value + 4, 4), c.yResolution) << c.format;
        const std::string path = scratchFile(std::string("fax-") + c.format + ".tif", w.bytes);
        const std::string info = run("tiffinfo -D " + path);
        EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 1728"), std::string::npos) << info;
        // The page holds the image scaled to the fax resolutions at its left
        // and white beside it: 173 x 97 pixels at 100 an inch become 352
        // across and 95 or 190 down.
        run("convert " + path + " -strip -depth 8 " + path + ".pgm");
        const Rgb page = rgbOfPnm(path + ".pgm");
        // The width has to be right before pixels are indexed by it below. The scaled sizes round
        // down: 173 x 204 / 100 = 352.92 gives 352, 97 x 98 / 100 = 95.06 gives 95, and 97 x 196 /
        // 100 = 190.12 gives 190.
        ASSERT_EQ(page.width, 1728u) << c.format;
        EXPECT_EQ(page.height, c.yResolution == 98 ? 95u : 190u) << c.format;
        // Column 352 is the first one right of the scaled image. Black counted from there on would
        // mean that the image spilled over or that the rest of the line was not filled with white.
        std::size_t blackInside = 0, blackBeside = 0;
        for (std::uint32_t yy = 0; yy < page.height; ++yy)
            for (std::uint32_t xx = 0; xx < page.width; ++xx)
                if (page.pixels[3 * (std::size_t(yy) * page.width + xx)] == 0)
                    ++(xx < 352 ? blackInside : blackBeside);
        EXPECT_GT(blackInside, 1000u) << c.format;
        // The source's top-left pixel is black, the ones right and below of
        // it white: so are the scaled ones.
        EXPECT_EQ(page.pixels[0], 0) << c.format;
        // This is column 3 of row 2. One source pixel covers about 2.04 columns, so column 3
        // already belongs to the second source pixel.
        EXPECT_EQ(page.pixels[3 * (2 * page.width + 3)], 255) << c.format;
        EXPECT_EQ(blackBeside, 0u) << c.format;
        // Pillow, which takes the page's Photometric as it stands, sees the
        // same black pixels.
        const std::string pillow = run("/usr/bin/python3 -c \"from PIL import Image; p = Image.open('" + path +
                                       "').convert('L'); print(p.getpixel((0, 0)), p.histogram()[0])\"");
        // The script prints the top-left pixel and the number of pixels of value 0, so the
        // expected text is "0 ", the count and the newline print adds. Inverted colours would
        // break both numbers.
        EXPECT_EQ(pillow, "0 " + std::to_string(blackInside) + "\n") << c.format;
        auto back = imagesOf(w.bytes, "TIFF_V6");
        ASSERT_EQ(back.size(), 1u) << c.format;
        EXPECT_EQ(rgbOfImage(static_cast<ImageMetaobj&>(*back[0])), page) << c.format;
    }
}

// A page sized by the option block, the image turned to fit it unless the
// block says never: the page's size and where the image's black half lands.
TEST(TiffWriter, FaxPagesTakeTheBlocksSizeAndTurnTheImageToFitUnlessTold)
{
    // 2000 x 300 at 200 an inch (10 x 1.5 inches), its left half black.
    const std::uint32_t w = 2000, h = 300;
    TiffFile f;
    // A row is 2000 / 8 = 250 bytes, of which the first 125 are set, so columns 0 to 999 are
    // black. There is no row padding, as 2000 is a multiple of 8.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w / 8; ++x)
            f.pixels.push_back(x < w / 16 ? 0xFF : 0x00);
    f.directories = {bilevelEntries(w, h)};
    // Without these the image has no size in inches, and the expected lengths below all follow
    // from 10 x 1.5 inches: both resolutions 200/1 and unit 2, the inch.
    f.directories[0].insert(f.directories[0].end(), {{282, 5, {200, 1}}, {283, 5, {200, 1}}, {296, 3, {2}}});
    const Bytes file = f.build();
    // The block's first number is its own size in bytes: 7 x 4 = 28 and 6 x 4 = 24. The expected
    // length is that of the fitted image, at 98 lines an inch. Turned, 10 inches give 980.
    // Unturned, the 2040 columns shrink to 1728 and 147 lines to 124. On the page of 6 x 4 inches
    // the width is 6 x 204 = 1224 and the length 4 x 98 = 392. The probe points lie well inside
    // each half, away from edges that rounding could move.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> block;   // none: the standard page
        std::uint32_t width, length;
        std::uint32_t blackX, blackY, whiteX, whiteY;
    } cases[] = {
        // It fits across the page's length: turned, its left half at the bottom.
        {"turned onto the standard page", {}, 1728, 980, 10, 900, 10, 100},
        // Never turned: scaled to the page's width, its left half on the left.
        {"never turned", {28, 2, 1728, 1, 1025, 1, 1}, 1728, 124, 100, 60, 1500, 60},
        // A page of 6 x 4 inches: too small either way, turned and scaled to
        // its length.
        {"a small page in inches", {24, 0, 6, 1, 4, 1}, 1224, 392, 10, 300, 10, 50},
    };
    for (const Case& c : cases) {
        // A copy, because c is const while the block is handed on through a plain pointer; an
        // empty one is passed as null to get the standard page.
        std::vector<std::uint32_t> block = c.block;
        const Written written = writeAs(readerOf(file, "TIFF_V6").release(), "TIFF_V6_FS", block.empty() ? nullptr : block.data());
        ASSERT_EQ(written.status, 0u) << c.what;
        const Directory d = directoriesOf(written.bytes).at(0);
        EXPECT_EQ(d.at(256).value, c.width) << c.what;
        EXPECT_EQ(d.at(257).value, c.length) << c.what;
        const std::string path = scratchFile("fax-fit.tif", written.bytes);
        run("convert " + path + " -strip -depth 8 " + path + ".pgm");
        const Rgb page = rgbOfPnm(path + ".pgm");
        // Both sizes are asserted, not just expected, because the probes below index the pixels
        // with fixed coordinates.
        ASSERT_EQ(page.width, c.width) << c.what;
        ASSERT_EQ(page.height, c.length) << c.what;
        EXPECT_EQ(page.pixels[3 * (std::size_t(c.blackY) * page.width + c.blackX)], 0) << c.what;
        EXPECT_EQ(page.pixels[3 * (std::size_t(c.whiteY) * page.width + c.whiteX)], 255) << c.what;
    }
}

// A palette of fewer colours than its depth holds: the colour map has every
// entry, the missing ones black, and the outside readers take the file.
TEST(TiffWriter, APaletteShortOfItsDepthIsFilledUpWithBlack)
{
    for (const char* gif : {"gif-4.gif", "gif-16.gif"}) {
        const Bytes source = corpusFile(gif);
        auto images = imagesOf(source, "GIF");
        ASSERT_EQ(images.size(), 1u) << gif;
        const Written written = writeAs(readerOf(source, "GIF").release(), "TIFF_V6");
        ASSERT_EQ(written.status, 0u) << gif;
        const Directory d = directoriesOf(written.bytes).at(0);
        ASSERT_EQ(d.at(262).value, 3u) << gif;
        // The map must have a full set of entries for the depth whatever the source's palette
        // holds: at 8 bits 256 for each of three colours, 768 values in all.
        const std::uint32_t bits = d.at(258).value, entries = 1u << bits;
        ASSERT_EQ(d.at(320).count, 3 * entries) << gif;
        const std::uint32_t colours = std::string(gif) == "gif-4.gif" ? 4 : 16;
        // The map holds all reds, then all greens, then all blues, as 16-bit values, so entry i of
        // colour k is 2 * (k * entries + i) bytes in. With 256 entries the green of entry 16 is at
        // 2 * (256 + 16) = 544. If the palette already fills the depth the loop has nothing to
        // check.
        for (std::uint32_t i = colours; i < entries; ++i)
            for (std::uint32_t k = 0; k < 3; ++k)
                ASSERT_EQ(le(written.bytes, d.at(320).value + 2 * (k * entries + i), 2), 0u) << gif << " entry " << i;
        const std::string path = scratchFile(std::string("short-") + gif + ".tif", written.bytes);
        run("tiffinfo -D " + path + " > /dev/null");
        // Opening a file makes Pillow read little more than its header; load() forces the pixels
        // to be decoded through the colour map.
        run("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + path + "').load()\"");
        auto back = imagesOf(written.bytes, "TIFF_V6");
        ASSERT_EQ(back.size(), 1u) << gif;
        EXPECT_EQ(rgbOfImage(static_cast<ImageMetaobj&>(*back[0])), rgbOfImage(static_cast<ImageMetaobj&>(*images[0])))
            << gif;
    }
}

// Two of the source's three images are written, so the total recorded in each directory has to
// come from the document being written and not from the file the images were read from.
TEST(TiffWriter, SeveralImagesAreNumberedPagesChainedBlockAfterBlock)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-packbits-L.tif"), "TIFF_V6");
    ASSERT_EQ(images.size(), 3u);
    const Written w = writeAs(documentOf({images[0], images[1]}), "TIFF_V6");
    ASSERT_EQ(w.status, 0u);
    std::vector<std::uint32_t> offsets;
    const auto dirs = directoriesOf(w.bytes, &offsets);
    ASSERT_EQ(dirs.size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        // Tag 297 is two 16-bit values read as one number, the page in the low half and the total
        // in the high: the second page is 1 | 0x20000 = 0x20001.
        EXPECT_EQ(dirs[i].at(297).value, i | 2u << 16) << i;
        EXPECT_EQ(dirs[i].at(254).value, 2u) << i;
    }
    // The second block starts right after the first image's data.
    EXPECT_EQ(offsets[1], dirs[0].at(273).value + dirs[0].at(279).value);
}

// The turned area stands before the image in the document and governs it without producing a
// directory of its own. A turn is only recorded, in tag 274. -90 and 270 are the same turn and
// must give the same value, and no turn leaves the entry out.
TEST(TiffWriter, TurnedAreasAreRecordedAsTheOrientationsTheReaderTakesBack)
{
    auto images = imagesOf(corpusFile("tiff-grey-none-B.tif"), "TIFF_V6");
    struct Case {
        std::int16_t degrees;
        std::uint32_t orientation;   // 0: no entry
    } cases[] = {{0, 0}, {90, 8}, {180, 3}, {270, 6}, {-90, 6}};
    for (auto& c : cases) {
        const Written w = writeAs(documentOf({areaTurnedBy(c.degrees), images[0]}), "TIFF_V6");
        ASSERT_EQ(w.status, 0u) << c.degrees;
        const auto dirs = directoriesOf(w.bytes);
        ASSERT_EQ(dirs.size(), 1u) << c.degrees;
        if (c.orientation)
            EXPECT_EQ(dirs[0].at(274).value, c.orientation) << c.degrees;
        else
            EXPECT_EQ(dirs[0].count(274), 0u) << c.degrees;
    }
}

// Every file written goes to tiffinfo, tiffdump, Pillow and back through
// the toolkit's reader, with the pixels of its source; a copy in the same
// compression also compares equal with tiffcmp.
TEST(TiffWriter, WhatItWritesIsReadByLibtiffPillowAndTheReaderWithItsSourcesPixels)
{
    // The expected compression is the one in the output: 1 is none, 3 Group 3, 4 Group 4, 32773
    // PackBits. It need not be the source's: the GIF and the run-length bitmap come out as
    // PackBits.
    struct Case {
        const char* file;
        const char* format;
        std::uint32_t compression;
        bool sameAsSource;   // tiffcmp finds no difference
    } cases[] = {
        {"tiff-bilevel-g4-L.tif", "TIFF_V6", 4, true},
        {"tiff-bilevel-white-g4-L.tif", "TIFF_V6", 4, true},
        {"tiff-bilevel-white-packbits-L.tif", "TIFF_V6", 32773, true},
        {"bmp-1bit.bmp", "KW7_BMP", 1, false},
        {"tiff-bilevel-g3-2d-B.tif", "TIFF_V6", 3, false},
        {"tiff-bilevel-none-B.tif", "TIFF_V6", 1, false},
        {"tiff-grey-packbits-L.tif", "TIFF_V6", 32773, true},
        {"tiff-rgb-none-L.tif", "TIFF_V6", 1, true},
        {"tiff-palette8.tif", "TIFF_V6", 1, false},
        {"tiff-palette4.tif", "TIFF_V6", 1, false},
        {"bmp-24bit.bmp", "KW7_BMP", 1, false},
        {"bmp-rle8.bmp", "KW7_BMP", 32773, false},
        {"gif-256.gif", "GIF", 32773, false},
    };
    for (auto& c : cases) {
        const Bytes source = corpusFile(c.file);
        auto images = imagesOf(source, c.format);
        ASSERT_FALSE(images.empty()) << c.file;
        // The output is fetched in pieces of 4093 bytes, so piece boundaries fall at uneven places
        // in directories and data. Only errors fail the case here; a warning status is let
        // through.
        const Written w = writeAs(readerOf(source, c.format).release(), "TIFF_V6", nullptr, 4093);
        ASSERT_FALSE(isError(w.status)) << c.file;
        const std::string path = scratchFile(std::string("w-") + c.file + ".tif", w.bytes);
        const auto dirs = directoriesOf(w.bytes);
        ASSERT_EQ(dirs.size(), images.size()) << c.file;
        // Compression is compared for the first image only; the pixels of every image are compared
        // at the end of the loop.
        EXPECT_EQ(dirs[0].at(259).value, c.compression) << c.file;
        run("tiffinfo -D " + path + " > /dev/null");
        run("tiffdump " + path + " > /dev/null");
        // tiffcmp exits with a nonzero status when it finds a difference, which run turns into a
        // test failure.
        if (c.sameAsSource)
            run("tiffcmp " + corpusPath(c.file) + " " + path);
        const std::string pillow = run("/usr/bin/python3 -c \"from PIL import Image, ImageSequence; "
                                       "print(sum(1 for f in ImageSequence.Iterator(Image.open('" +
                                       path + "')) if f.load() is not None))\"");
        // The script counts the frames that decode. If it printed an error instead, atoi would
        // give 0 and the text would show up in the failure message.
        EXPECT_EQ(std::atoi(pillow.c_str()), int(images.size())) << c.file << " " << pillow;
        auto back = imagesOf(w.bytes, "TIFF_V6");
        ASSERT_EQ(back.size(), images.size()) << c.file;
        for (std::size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(rgbOfImage(static_cast<ImageMetaobj&>(*back[i])), rgbOfImage(static_cast<ImageMetaobj&>(*images[i])))
                << c.file << " image " << i;
    }
}

TEST(TiffWriter, RestartsOnlyFromTheStartAndGivesTheSameBytes)
{
    const Str name("TIFF_V6");
    ByteSrc* made = nullptr;
    // Calls the generator directly instead of going through writeAs, because the test needs the
    // writer itself in order to seek in it and read it twice.
    ASSERT_EQ(BuiltinDsGenerate(readerOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6").release(), &name, nullptr, &made),
              0u);
    // Takes ownership at once, so the writer is freed even if one of the assertions below leaves
    // the test early.
    std::unique_ptr<ByteSrc> writer(made);
    Bytes first(1 << 16), second(1 << 16);
    std::int32_t a = 0, b = 0, at = 0;
    ASSERT_EQ(writer->read(first.data(), std::int32_t(first.size()), a), 0u);
    // A seek to any place but the start is refused. The steps after it show that the refusal
    // leaves the writer usable: it still goes back to 0 and delivers everything again.
    EXPECT_EQ(codeOf(writer->seek(5, kSeekStart, at)), kErrBadArgument);
    ASSERT_EQ(writer->seek(0, kSeekStart, at), 0u);
    ASSERT_EQ(writer->read(second.data(), std::int32_t(second.size()), b), 0u);
    EXPECT_EQ(a, b);
    // The whole buffers are compared, including the part after the file's end. That works because
    // both start out zeroed and are the same size.
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace writerstest

namespace bmpwritertest {
namespace {

using namespace vexa;
using namespace vexa::test;
using writerstest::le;

// A bitmap file of w x h 24-bit pixels (40-byte header) with the given pixels
// per metre: each pixel's blue, green, red are x, y, x + y.
Bytes bitmap24(std::uint32_t w, std::uint32_t h, std::uint32_t pelsPerMetre = 3937)
{
    // Rows are padded to a multiple of 4 bytes: 3 pixels are 9 bytes and take 12, 5 pixels are 15
    // and take 16.
    const std::uint32_t row = (3 * w + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header. Everything starts as zero, so
    // fields not set below, the compression among them, and the row padding stay zero.
    Bytes b(54 + row * h, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, std::uint32_t(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, w);
    put(22, h);
    b[26] = 1;
    b[28] = 24;
    put(38, pelsPerMetre);
    put(42, pelsPerMetre);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Bitmap rows are stored bottom first: with h = 2 the top row, y = 0, is the second
            // one in the file.
            const std::size_t at = 54 + (h - 1 - y) * row + 3 * x;
            // The coordinates are multiplied by 40 and 60 to spread the values: the pixel at x =
            // 2, y = 1 gets blue 80, green 60, red 140. Sums above 255 wrap to a byte, so 480
            // becomes 224.
            b[at] = std::uint8_t(40 * x);
            b[at + 1] = std::uint8_t(60 * y);
            b[at + 2] = std::uint8_t(40 * x + 60 * y);
        }
    return b;
}

// An image whose encoding asks for DEFAULT over the data of another.
std::shared_ptr<Metaobj> asDefault(ImageMetaobj& image)
{
    // Colour, line order, bit order, sign and alignment are taken over from the image's own
    // encoding, so the data is still described correctly and only the compression asked for
    // changes. Colour and coded source are cloned, so the new image does not share those objects
    // with the old one.
    const EncDesc& e = *image.presentationEncoding();
    const std::uint8_t depths[4] = {std::uint8_t(e.bitsPerPixel()), 0, 0, 0};
    auto* encoding = new EncDesc(makeCD(Compression::Default), e.colour()->clone(), e.lineOrder(), 0, e.bitOrder(), 0,
                                 e.negative(), e.lineAlignment(), 1, depths);
    auto* coded = static_cast<CodedSrc*>(image.coded()->clone());
    return std::make_shared<ImageMetaobj>(NLStr("", 850), image.width(), image.height(), image.dataXResolution(),
                                          image.dataYResolution(), image.width(), image.height(), image.xResolution(),
                                          image.yResolution(), coded, encoding);
}

// Each case pairs a document with the file it came from, because the output is checked against two
// references: the toolkit's own reading of the source, and for uncompressed output ImageMagick's
// reading of the source file.
TEST(BmpWriter, WritesTheFileHeaderTheInfoHeaderAndTheDataAsTheFormatHoldsThem)
{
    const Bytes small = bitmap24(3, 2);
    TiffFile bilevel;
    // 16 rows of 2 bytes. 0x5A is 01011010, a mix of black and white that would show swapped
    // colours or a reversed bit order.
    bilevel.pixels = Bytes(2 * 16, 0x5A);
    auto entries = bilevelEntries(16, 16);
    entries[4].values = {1};   // black is zero
    entries.push_back({282, 5, {300, 1}});
    entries.push_back({283, 5, {300, 1}});
    entries.push_back({296, 3, {2}});
    bilevel.directories = {entries};
    auto grey = writerstest::imagesOf(corpusFile("tiff-grey-none-B.tif"), "TIFF_V6");
    // A size or resolution of 0 skips that check, while an imageSizeField of 0 demands that the
    // field be zero. The 3 x 2 file is 50 bytes of headers plus two rows of 12, which is 74. 300
    // an inch is 300 / 0.0254 = 11811 a metre. The Group 4 image is written with warning 1108,
    // which is not an error.
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<Metaobj>> document;
        Bytes source;                 // the file the image comes from
        std::uint32_t size;           // 0: not checked
        std::uint32_t bits, compression, imageSizeField, pelsPerMetre;
        std::uint16_t warning;
    } cases[] = {
        {"3 x 2 at 24 bits", writerstest::imagesOf(small, "KW7_BMP"), small, 74, 24, 0, 0, 3937, 0},
        {"bilevel at 300 dpi", writerstest::imagesOf(bilevel.build(), "TIFF_V6"), bilevel.build(), 0, 1, 0, 0, 11811, 0},
        {"8-bit DEFAULT", {asDefault(static_cast<ImageMetaobj&>(*grey[0]))}, corpusFile("tiff-grey-none-B.tif"), 0, 8, 1, 1, 3937, 0},
        {"8-bit uncompressed", grey, corpusFile("tiff-grey-none-B.tif"), 0, 8, 0, 0, 3937, 0},
        {"4-bit run-length", writerstest::imagesOf(corpusFile("bmp-rle4.bmp"), "KW7_BMP"), corpusFile("bmp-rle4.bmp"), 0, 4, 2, 1, 0, 0},
        {"1-bit G4", writerstest::imagesOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6"), corpusFile("tiff-bilevel-g4-L.tif"), 0, 1, 3, 1, 0, 1108},
    };
    for (auto& c : cases) {
        const Written w = writeAs(writerstest::documentOf(c.document), "KW7_BMP");
        ASSERT_FALSE(isError(w.status)) << c.what;
        EXPECT_EQ(codeOf(w.status), c.warning) << c.what;
        const Bytes& b = w.bytes;
        // Asserted before the header fields are read, since le does not check its range. 50 is the
        // 14-byte file header plus the 36-byte info header.
        ASSERT_GT(b.size(), 50u) << c.what;
        if (c.size) {
            EXPECT_EQ(b.size(), c.size) << c.what;
        }
        EXPECT_EQ(le(b, 2, 4), b.size()) << c.what;
        EXPECT_EQ(le(b, 14, 4), 36u) << c.what;
        EXPECT_EQ(le(b, 28, 2), c.bits) << c.what;
        EXPECT_EQ(le(b, 30, 4), c.compression) << c.what;
        // The data runs from the offset stored at byte 10 to the end of the file, so its length is
        // known without trusting the size field compared with it.
        const std::uint32_t dataLength = std::uint32_t(b.size()) - le(b, 10, 4);
        EXPECT_EQ(le(b, 34, 4), c.imageSizeField ? dataLength : 0u) << c.what;
        if (c.pelsPerMetre) {
            EXPECT_EQ(le(b, 38, 4), c.pelsPerMetre) << c.what;
        }
        // Up to 8 bits a palette of 4-byte entries stands between headers and data: 4 << 1 = 8
        // puts the data at 58, 4 << 4 = 64 at 114 and 4 << 8 = 1024 at 1074. At 24 bits there is
        // none and the data starts at 50.
        EXPECT_EQ(le(b, 10, 4), 50u + (c.bits <= 8 ? 4u << c.bits : 0u)) << c.what;
        // Black then white in the image: white first for the run coding,
        // as they are for uncompressed bits.
        if (c.bits == 1 && c.compression == 3) {
            EXPECT_EQ(Bytes(b.begin() + 50, b.begin() + 58), (Bytes{255, 255, 255, 0, 0, 0, 0, 0})) << c.what;
        } else if (c.bits == 1) {
            EXPECT_EQ(Bytes(b.begin() + 50, b.begin() + 58), (Bytes{0, 0, 0, 0, 255, 255, 255, 0})) << c.what;
        }
        // Read back by the toolkit's reader with the pixels of the source.
        auto back = writerstest::imagesOf(b, "KW7_BMP");
        ASSERT_EQ(back.size(), 1u) << c.what;
        auto& source = static_cast<ImageMetaobj&>(*c.document.front());
        const Rgb got = rgbOfImage(static_cast<ImageMetaobj&>(*back[0])), want = rgbOfImage(source);
        EXPECT_EQ(got, want) << c.what;
        // ImageMagick reads an uncompressed file with the pixels it reads
        // in the source.
        if (c.compression == 0) {
            const std::string path = scratchFile("bmpw-" + std::to_string(&c - cases) + ".bmp", b);
            const std::string from = scratchFile("bmpw-source-" + std::to_string(&c - cases) +
                                                       (c.source[0] == 'B' ? ".bmp" : ".tif"),
                                                   c.source);
            writerstest::run("convert " + path + " -depth 8 " + path + ".ppm");
            // [0] picks the first image of a source with several pages, as only that one is
            // written. The quotes keep the shell from treating the brackets as a pattern.
            writerstest::run("convert '" + from + "[0]' -strip -depth 8 " + from + ".ppm");
            EXPECT_EQ(rgbOfPnm(path + ".ppm"), rgbOfPnm(from + ".ppm")) << c.what;
        }
    }
}

// A bitmap is turned in its pixels, where the TIFF writer records an orientation: 5 x 3 becomes 3
// x 5 in the header, and the pixels read back must equal the source's turned by the same 90
// degrees.
TEST(BmpWriter, TurnsTheImageByItsAreaExchangingSizesAndResolutions)
{
    const Bytes source = bitmap24(5, 3, 11811);
    auto images = writerstest::imagesOf(source, "KW7_BMP");
    auto& image = static_cast<ImageMetaobj&>(*images[0]);
    const Written w = writeAs(writerstest::documentOf({writerstest::areaTurnedBy(90), images[0]}), "KW7_BMP");
    ASSERT_EQ(w.status, 0u);
    EXPECT_EQ(le(w.bytes, 18, 4), 3u);
    EXPECT_EQ(le(w.bytes, 22, 4), 5u);
    auto back = writerstest::imagesOf(w.bytes, "KW7_BMP");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(rgbOfImage(static_cast<ImageMetaobj&>(*back[0])), turned90(rgbOfImage(image)));
}

TEST(BmpWriter, ReadsInPiecesOfAnySizeTheBytesOfOneRead)
{
    auto images = writerstest::imagesOf(corpusFile("bmp-8bit.bmp"), "KW7_BMP");
    const Bytes whole = writeAs(writerstest::documentOf(images), "KW7_BMP").bytes;
    ASSERT_GT(whole.size(), 50u);
    // 49, 50 and 51 end a read just before, at and just after the end of the headers, where the
    // writer goes over to what follows; 1 and 3 split the header fields themselves.
    for (std::int32_t piece : {1, 3, 49, 50, 51, 1000})
        EXPECT_EQ(writeAs(writerstest::documentOf(images), "KW7_BMP", nullptr, piece).bytes, whole) << piece;
    // A document without an image gives no bytes at all, not a file of headers alone.
    EXPECT_TRUE(writeAs(writerstest::documentOf({}), "KW7_BMP").bytes.empty());
}

// Which outside readers take the 36-byte info header (docs/export-import.md
// says).
TEST(BmpWriter, OutsideReadersOnTheShortInfoHeader)
{
    auto images = writerstest::imagesOf(bitmap24(7, 5), "KW7_BMP");
    const Written w = writeAs(writerstest::documentOf(images), "KW7_BMP");
    const std::string path = scratchFile("short-header.bmp", w.bytes);
    // With a status pointer run does not fail the test, so the first two readers' answers are only
    // recorded as properties in the test report. ImageMagick's is the one that must be zero.
    int status = 0;
    const std::string netpbm = writerstest::run("bmptopnm " + path + " > /dev/null", &status);
    RecordProperty("bmptopnm", status == 0 ? "reads" : "refuses");
    writerstest::run("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + path + "').load()\"", &status);
    RecordProperty("Pillow", status == 0 ? "reads" : "refuses");
    // ImageMagick reads it (its pixels are compared above); netpbm and
    // Pillow refuse the header's length as this is written.
    writerstest::run("convert " + path + " ppm:/dev/null", &status);
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace bmpwritertest
