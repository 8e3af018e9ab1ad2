// A page composed from its objects: the scales the objects deliver, what
// they cover, the merged image source, and the page as one raster of a
// target encoding.

#include "imaging/api/bytesrc.h"
#include "imaging/api/imagesrc.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/image.h"
#include "imaging/model/moparr.h"
#include "imaging/model/objarea.h"
#include "imaging/model/page.h"
#include "imaging/model/pagemap.h"
#include "imaging/model/ptext.h"
#include "imaging/model/tests/pagetesting.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace vexa::pagemaptest {
namespace {

using namespace vexa::test;
using test::twips;

using Pixels = std::vector<std::uint8_t>;

// An image metaobject of grey or bilevel bytes at 1440 per inch, so that one
// of its pixels is one page unit.
std::shared_ptr<Metaobj> imageOf(std::int32_t width, std::int32_t height, Pixels bytes, std::uint8_t depth = 8,
                                 EncDesc* shown = nullptr)
{
    // Depth alone picks the colour kind: 1 is bilevel, 24 is RGB and any other value falls to 256
    // greys. A pixel is described as one component holding all its bits, so RGB is passed as 1 x
    // 24 and not as 3 x 8.
    const std::uint32_t colour = depth == 1 ? kColourBilevel : depth == 24 ? kColourRgb : kColourGrey256;
    const std::uint8_t count = 1, each = depth;
    std::unique_ptr<EncDesc> data(encoding(Compression::None, colour, count, each));
    EncDesc* presented = shown;
    // Without a caller's presentation encoding the stored one is presented. It has to be a clone:
    // data is freed when this function returns, while the metaobject handed back lives on.
    if (!presented)
        data->clone(presented);
    return std::make_shared<ImageMetaobj>(NLStr("I", 850), width, height, twips(), twips(), width, height, twips(),
                                          twips(), new MemCoded(*data, std::move(bytes)), presented);
}

std::unique_ptr<Page> pageOf(Script script, std::int32_t width = 32, std::int32_t height = 24)
{
    // Callers list only areas and objects, each area just before the object it places. The page
    // opening and the end are wrapped around them here, and the arguments give the page size in
    // pixels.
    script.insert(script.begin(), test::page("P", width, height));
    script.push_back(end());
    auto page = std::make_unique<Page>(new ScriptPipe(std::move(script)));
    // An ASSERT returns without a value and so cannot be used in a function that returns one. A
    // failed parse is therefore recorded and the page still goes back to the caller.
    EXPECT_EQ(page->parse(), 0u);
    return page;
}

// Byte i holds i + 1, so a value names its source position. Up to 254 bytes the values stay clear
// of 0 and of 255, the white of an empty page; the 256th byte wraps to 0.
Pixels counting(std::size_t n)
{
    Pixels p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = std::uint8_t(i + 1);
    return p;
}

// The page read whole at scale 1 in 8-bit grey.
Pixels composeGrey(Page& page, Array* filter = nullptr)
{
    const Map one;
    ColInfo grey(kColourGrey256);
    RasterRequest request{&one, &grey, 8, 1, 0};
    // A null filter leaves the request open to all objects; otherwise only objects whose addresses
    // are in the array are painted.
    request.filter = filter;
    ImgSrc* source = nullptr;
    EXPECT_EQ(page.createImgSrc(request, source), 0u);
    std::unique_ptr<ImgSrc> owned(source);
    // The empty result differs in size from a page's pixels, so a comparison with a full page
    // fails as well as the expectation above.
    if (!source)
        return {};
    Rect extent;
    EXPECT_EQ(source->getExtent(extent), 0u);
    // The buffer starts at 0x33, which is neither the page's white nor one of the small values
    // from counting(). A pixel the source never wrote thus shows up instead of passing for
    // background.
    Pixels out(std::size_t(extent.width * extent.height), 0x33);
    Rect got;
    EXPECT_EQ(source->readRect(out.data(), extent, extent, kCombineReplace, got), 0u);
    return out;
}

TEST(PageComposition, ObjectsLandWhereTheirAreasAreTurnedAsTheAreasSay)
{
    // A 4 x 2 image at (8, 4) of a 16 x 12 page.
    const Pixels image = counting(8);
    auto pixelAt = [](const Pixels& p, int x, int y) { return p[std::size_t(y * 16 + x)]; };
    // The area is given as 4 x 2 for each orientation, but a quarter turn swaps the sides of what
    // is painted, so the block is 2 wide and 4 high with the same top left corner.
    struct Case {
        std::int16_t orientation;
        int across, down;   // the covered block
    } cases[] = {{0, 4, 2}, {90, 2, 4}, {360, 4, 2}, {180, 4, 2}};
    // Results are kept in the order of the cases, and the checks after the loop rely on it: 0 is
    // upright, 1 the quarter turn, 2 the whole turn, 3 the half turn. A new case belongs at the
    // end.
    std::vector<Pixels> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto page = pageOf({test::area(8, 4, 4, 2, c.orientation), imageOf(4, 2, image)}, 16, 12);
        const Pixels out = composeGrey(*page);
        ASSERT_EQ(out.size(), 16u * 12u);
        int covered = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= 8 && x < 8 + c.across && y >= 4 && y < 4 + c.down;
                if (inside)
                    ++covered;
                else
                    EXPECT_EQ(pixelAt(out, x, y), 255) << x << "," << y;
            }
        // This counts positions, not values: 4 x 2 and 2 x 4 both give 8, so the expected block
        // lies wholly on the page. What the pixels hold is checked after the loop.
        EXPECT_EQ(covered, 8);
        results.push_back(out);
    }
    // The image rows are 1 2 3 4 and 5 6 7 8. Upright, the 1 sits at the area's origin and the 8
    // at column 8 + 3, row 4 + 1.
    EXPECT_EQ(pixelAt(results[0], 8, 4), 1);
    EXPECT_EQ(pixelAt(results[0], 11, 5), 8);
    EXPECT_EQ(results[2], results[0]);   // a whole turn is no turn
    // A quarter turn counter-clockwise: the first row read upwards is the
    // first column.
    EXPECT_EQ(pixelAt(results[1], 8, 4), 4);
    // After the quarter turn the block reads, from the top, 4 8, then 3 7, 2 6 and 1 5. Its four
    // corners are enough to tell this turn from a clockwise one or from a mirrored image.
    EXPECT_EQ(pixelAt(results[1], 8, 7), 1);
    EXPECT_EQ(pixelAt(results[1], 9, 4), 8);
    EXPECT_EQ(pixelAt(results[1], 9, 7), 5);
    EXPECT_EQ(pixelAt(results[3], 11, 5), 1);   // half a turn
}

TEST(PageComposition, ContentFiltersAndEmptyPages)
{
    // No objects: an empty content and a source that paints the page white.
    auto empty = pageOf({}, 16, 12);
    // The rectangle starts as one pixel at (1, 1), not empty, so that the empty result must come
    // from the query.
    Rect content = Rect::make(1, 1, 1, 1);
    ASSERT_EQ(empty->queryContentRect(content), 0u);
    EXPECT_TRUE(content.isEmpty());
    EXPECT_EQ(composeGrey(*empty), Pixels(16 * 12, 255));

    // Across the right edge: only the part on the page counts; two objects unite.
    auto edge = pageOf({test::area(12, 2, 8, 4), imageOf(8, 4, counting(32)), test::area(1, 9, 2, 2),
                        imageOf(2, 2, counting(4))},
                       16, 12);
    // Rect::make takes left, width, top, height. The first image spans columns 12 to 20 but is cut
    // at 16, rows 2 to 6; the second spans columns 1 to 3, rows 9 to 11. Together they run from 1
    // to 16 and from 2 to 11, which is 15 wide and 9 high.
    ASSERT_EQ(edge->queryContentRect(content), 0u);
    EXPECT_EQ(content, Rect::make(1, 15, 2, 9));

    // A filter that lists none of the objects paints none; one that lists
    // the second paints only it.
    OwnArray none(1, 4, false, nullptr);
    // The array's own address serves as an entry that cannot equal any object of the page. The
    // filter is thus not empty, yet matches nothing.
    none.insert(0, reinterpret_cast<ArraySlot>(&none));
    EXPECT_EQ(composeGrey(*edge, &none), Pixels(16 * 12, 255));
    // Objects are counted from 0, so index 1 is the second image.
    PData* second = nullptr;
    ASSERT_EQ(edge->queryPresObj(1, second), 0u);
    OwnArray only(1, 4, false, nullptr);
    only.insert(0, reinterpret_cast<ArraySlot>(second));
    const Pixels filtered = composeGrey(*edge, &only);
    // (12, 2) is the first image's corner and must stay white, since that object is not listed;
    // (1, 9) is the second image's corner and shows its first value.
    EXPECT_EQ(filtered[std::size_t(2 * 16 + 12)], 255);
    EXPECT_EQ(filtered[std::size_t(9 * 16 + 1)], 1);
}

TEST(PageComposition, TextIsDrawnWhereItsAreaPlacesIt)
{
    // The text in an area half an inch from the left of a 2-inch page.
    std::shared_ptr<Metaobj> text(hiText());
    auto page = pageOf({test::area(720, 0, 1440, 480), text}, 2880, 480);
    // A quarter of a page unit a pixel, in grey.
    const Map quarter(0.25, 0.0, 0.25, 0.0);
    ColInfo grey(kColourGrey256);
    const RasterRequest request{&quarter, &grey, 8, 1, 0};
    ImgSrc* made = nullptr;
    ASSERT_EQ(page->createImgSrc(request, made), 0u);
    std::unique_ptr<ImgSrc> composed(made);
    Rect extent, got;
    ASSERT_EQ(composed->getExtent(extent), 0u);
    // At a quarter scale 2880 x 480 page units become 720 x 120 pixels. The text area shrinks
    // likewise: it begins at 720 / 4 = 180 and is 1440 / 4 = 360 wide, which gives the columns 180
    // to 540 tested below.
    ASSERT_EQ(extent, Rect::make(0, 720, 0, 120));
    Pixels out(720 * 120, 0x33);
    ASSERT_EQ(composed->readRect(out.data(), extent, extent, kCombineReplace, got), 0u);
    // The same text drawn on its own, bilevel.
    PText alone(hiText());
    ColInfo bilevel(kColourBilevel);
    const RasterRequest direct{&quarter, &bilevel, 1, 1, 0};
    ASSERT_EQ(alone.createImgSrc(direct, made), 0u);
    std::unique_ptr<ImgSrc> own(made);
    // 360 bilevel pixels fill 45 bytes, but the lines of this read lie 48 bytes apart. The index
    // in the comparison below must use the same distance.
    Pixels bits(48 * 120);
    ASSERT_EQ(own->readRect(bits.data(), Rect::make(0, 360, 0, 120), Rect::make(0, 360, 0, 120), kCombineReplace, got),
              0u);
    int black = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 720; ++x) {
            const std::uint8_t shown = out[std::size_t(y * 720 + x)];
            const bool inArea = x >= 180 && x < 540;
            // A clear bit is ink, with the leftmost pixel in the highest bit. Column 190 is pixel
            // 10 of the text, so byte 1 and mask 0x20. The test of inArea must come first, because
            // left of the area the index would be negative.
            const bool inked = inArea && !(bits[std::size_t(y * 48 + (x - 180) / 8)] & (0x80 >> ((x - 180) % 8)));
            EXPECT_EQ(shown, inked ? 0 : 255) << x << "," << y;
            black += inked;
        }
    // If the text came out blank both ways, each comparison above would still hold; this makes
    // sure there was ink to compare.
    EXPECT_GT(black, 50);
}

// An object that delivers half the scale it is asked for more cheaply.
class Halving : public Shape {
public:
    using Shape::Shape;
    // Only the scales are halved. The offsets are handed through, so the test can tell a changed
    // scale from a map that was replaced outright.
    Error adjustMap(Map& map, const double*, const double*) override
    {
        map = Map(map.xScale() / Float(2.0), map.xOffset(), map.yScale() / Float(2.0), map.yOffset());
        return 0;
    }
};

TEST(PageComposition, TheFirstObjectThatChangesTheScalesSetsThem)
{
    auto page = std::make_unique<Page>(NLStr("P", 850), Ration(2550, 1), Ration(3300, 1), kUnitPixel, 0);
    // Asking for the count first makes each new object go in behind those already there, so the
    // order of the calls is the order in which the page holds them.
    auto place = [&](PData* object) {
        std::uint32_t count = 0;
        page->queryNumPresObj(count);
        return page->insertPresObj(count, object, Ration(0, 1), Ration(0, 1), Ration(1440, 1), Ration(2880, 1),
                                   Ration(0, 1), Ration(0, 1), kUnitPixel, kMappingPosition, 0);
    };
    ObjectValues v;
    ASSERT_EQ(place(new Shape(v)), 0u);
    // The two offsets are non-zero and different, so that losing or exchanging them would be
    // noticed.
    Map map(1.0, 7.0, 1.0, 9.0);
    ASSERT_EQ(page->adjustMap(map, nullptr, nullptr), 0u);
    EXPECT_EQ(map, Map(1.0, 7.0, 1.0, 9.0));   // nobody changes it
    ASSERT_EQ(place(new Halving(v)), 0u);
    // The map still holds scale 1 here, as the plain Shape left it unchanged. The page therefore
    // has to go past that object to reach the Halving one, and 0.5 shows that the halving was
    // applied exactly once.
    ASSERT_EQ(page->adjustMap(map, nullptr, nullptr), 0u);
    EXPECT_DOUBLE_EQ(map.xScale().value(), 0.5);
    EXPECT_DOUBLE_EQ(map.yScale().value(), 0.5);
    EXPECT_EQ(map.xOffset().value(), 7.0);
    EXPECT_EQ(map.yOffset().value(), 9.0);
}

std::vector<std::uint8_t> bytesOf(ByteSrc& source)
{
    std::vector<std::uint8_t> out;
    std::int32_t at = 0, got = 0;
    // Starting from the beginning makes the result independent of any earlier reading of the
    // source.
    source.seek(0, 0, at);
    std::uint8_t block[4096];
    // Reading ends at the first error or empty block, and a block may be shorter than asked for.
    // An error is not reported: the bytes so far are returned, so callers notice it by comparing
    // length or content.
    while (source.read(block, sizeof block, got) == 0 && got > 0)
        out.insert(out.end(), block, block + got);
    return out;
}

// Black bars on white, lines of width / 8 bytes.
Pixels bars(std::int32_t width, std::int32_t height)
{
    // The width should be a multiple of 8; a remainder would be dropped by the division.
    Pixels bits(std::size_t(width / 8 * height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t b = 0; b < width / 8; ++b)
            bits[std::size_t(y * (width / 8) + b)] = (b + y) % 5 == 0 ? 0xF0 : 0x00;
    return bits;
}

TEST(PageRaster, OneImageOfTheTargetEncodingPassesThroughAsItsOwnBytes)
{
    // A G4 image: its bilevel data re-coded once, for good.
    auto script = Script{test::area(0, 0, 1728, 16), imageOf(1728, 16, bars(1728, 16), 1,
                                                         encoding(Compression::G4Mmr, kColourBilevel, 1, 1))};
    auto page = pageOf(script, 1728, 16);
    PData* object = nullptr;
    ASSERT_EQ(page->queryPresObj(0, object), 0u);
    // The cast is unchecked and rests on the script above, whose only object is an image.
    auto& image = static_cast<Image&>(*object);
    std::uint32_t size = 0;
    ASSERT_EQ(image.queryByteSize(size), 0u);
    // These bytes are the reference for the cases below. Their length must agree with the size the
    // image reports for itself.
    const auto g4 = bytesOf(*image.metaobject()->coded());
    ASSERT_EQ(g4.size(), size);

    const Map one;
    ColInfo bilevel(kColourBilevel);
    const Rect region = Rect::make(0, 1728, 0, 16);
    struct Case {
        const char* what;
        std::uint32_t passThrough;
        std::int32_t rotation;
        bool mirrored;
        bool passes;
        Rect extent;
    } cases[] = {
        {"as it stands", 1, 0, false, true, region},
        {"not allowed", 0, 0, false, false, region},
        {"a whole turn", 1, 360, false, true, region},
        {"turned", 1, 90, false, false, Rect::make(0, 16, 0, 1728)},
        {"mirrored target", 1, 0, true, false, region},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterRequest request{&one, &bilevel, 1, 1, 0};
        // The turn, in degrees, travels in the request's reserved field, whereas mirroring is a
        // property of the target encoding.
        request.reserved = c.rotation;
        EncDesc* target = encoding(Compression::G4Mmr, kColourBilevel, 1, 1);
        target->setMirrored(c.mirrored ? 1 : 0);
        ByteSrc* out = nullptr;
        Rect extent;
        ASSERT_EQ(PageMap::buildRaster(*page, region, request, target, out, extent, c.passThrough), 0u);
        std::unique_ptr<ByteSrc> owned(out);
        ASSERT_NE(out, nullptr);
        // The type of the source is what tells the two ways apart. Coding the page afresh yields
        // the same bytes as forwarding the image, so comparing content could not show whether the
        // image was passed through.
        EXPECT_EQ(dynamic_cast<EncSrcFwd*>(out) != nullptr, c.passes);
        EXPECT_EQ(extent, c.extent);
        // Only the first two cases get here. The whole turn has a rotation of 360, not 0, and is
        // judged by type and extent alone.
        if (!c.rotation && !c.mirrored) {
            EXPECT_EQ(bytesOf(*out), g4);   // the same coding either way
        }
    }
}

TEST(PageRaster, LinesArePaddedAlongTheLineDirection)
{
    auto page = pageOf({test::area(0, 0, 101, 3), imageOf(101, 3, Pixels(101 * 3 * 3, 0x40), 24)}, 101, 3);
    const Map one;
    ColInfo rgb(kColourRgb);
    // The extent grows to the next width whose lines fill a multiple of 4 bytes. At 3 bytes a
    // pixel that is a multiple of 4 pixels: 101 becomes 104 (312 bytes) and 110 becomes 112 (336
    // bytes). Turned, the line runs along the old height, so 3 becomes 4 and the 101 lines stay as
    // they are.
    struct Case {
        std::int32_t rotation;
        Rect least;
        Rect extent;
    } cases[] = {
        {0, Rect{}, Rect::make(0, 104, 0, 3)},
        {90, Rect{}, Rect::make(0, 4, 0, 101)},
        {0, Rect::make(0, 110, 0, 5), Rect::make(0, 112, 0, 5)},   // a larger least size, padded too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        RasterRequest request{&one, &rgb, 24, 1, 0};
        request.reserved = c.rotation;
        // An empty rectangle asks for no least size.
        request.rect = c.least;
        ByteSrc* out = nullptr;
        Rect extent;
        ASSERT_EQ(PageMap::buildRaster(*page, Rect::make(0, 101, 0, 3), request,
                                       encoding(Compression::None, kColourRgb, 1, 24, 0, 1, 1, 0, 4), out, extent, 1),
                  0u);
        std::unique_ptr<ByteSrc> owned(out);
        EXPECT_EQ(extent.width, c.extent.width);
        EXPECT_EQ(extent.height, c.extent.height);
        const auto bytes = bytesOf(*out);
        // The padding is already part of the extent, so lines follow each other without further
        // gaps: 104 x 3 x 3 = 936 bytes in the first case.
        ASSERT_EQ(bytes.size(), std::size_t(extent.width * 3 * extent.height));
        // The page's own pixels, then white where the raster runs past it.
        EXPECT_EQ(bytes[0], 0x40);
        // The last byte lies in a padded column in all three cases, and in the third also in a row
        // below the page.
        EXPECT_EQ(bytes.back(), 0xFF);
    }
}

// Pillow imports in the system's own interpreter, not in others on the path.
constexpr const char* kPython = "/usr/bin/python3";

// The page composed by Pillow, compared with every picture read back.
constexpr const char* kComposeScript = R"(import sys
from PIL import Image
scale, pw, ph = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
a, ax, ay, b, bx, by = sys.argv[4], int(sys.argv[5]), int(sys.argv[6]), sys.argv[7], int(sys.argv[8]), int(sys.argv[9])
page = Image.new('RGB', (pw * scale, ph * scale), 'white')
for path, x, y, turn in ((a, ax, ay, True), (b, bx, by, False)):
    im = Image.open(path).convert('RGB')
    if turn:
        im = im.transpose(Image.Transpose.ROTATE_90)
    im = im.resize((im.width * scale, im.height * scale), Image.NEAREST)
    page.paste(im, (x * scale, y * scale))
status = 0
for path in sys.argv[10:]:
    got = Image.open(path).convert('RGB')
    if got.size != page.size:
        print(path, 'is', got.size, 'not', page.size)
        status = 1
    elif got.tobytes() != page.tobytes():
        print(path, sum(1 for p, q in zip(got.getdata(), page.getdata()) if p != q), 'pixels differ')
        status = 1
sys.exit(status)
)";

void writeRawTiff(const std::string& path, const std::vector<std::uint8_t>& bytes, const Rect& extent, bool g4)
{
    // A failed ASSERT in here leaves only this helper, not the test that called it; the caller
    // finds out when it next uses the file.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(extent.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(extent.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, g4 ? 1 : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, g4 ? 1 : 3);
    // The toolkit's bilevel 1 is white; its coded bits are written as they are.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, g4 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
    // One strip spans the whole height, which is why a single write to strip 0 completes the
    // picture.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(extent.height));
    // A raw strip is stored without passing through libtiff's encoder. The bytes must already be
    // in the compression named by the tag, so a later reading tests the toolkit's coding and not
    // libtiff's own. The cast is there because the call takes a non-const pointer.
    EXPECT_EQ(TIFFWriteRawStrip(t, 0, const_cast<std::uint8_t*>(bytes.data()), tmsize_t(bytes.size())),
              tmsize_t(bytes.size()));
    TIFFClose(t);
}

// The picture's rows one after the other; a PBM's 1 (black) turned into the
// toolkit's 0 when asked.
Pixels packed(const test::pnm::Picture& p, bool inverted = false)
{
    Pixels out;
    // Rows are whole bytes, so a bilevel row 6 pixels wide takes one byte, and inverting flips its
    // 2 unused bits too.
    for (const auto& row : p.rows)
        for (std::uint8_t b : row)
            out.push_back(inverted ? std::uint8_t(~b) : b);
    return out;
}

TEST(PageRaster, TwoImagesComposeAsPillowComposesThemAndLibtiffReadsThem)
{
    using namespace test::pnm;
    if (std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no Pillow";
    const std::string script = test::tempPath("pagemap", "compose.py");
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before the interpreter opens it.
    std::ofstream(script) << kComposeScript;
    struct Case {
        const char* what;
        const char* magic;
        std::uint8_t depth;
        bool g4;
    } cases[] = {{"bilevel to G4", "P4", 1, true}, {"colour to 24 bits", "P6", 24, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One image turned a quarter, one laid over the page with the page's
        // rule (mix 0), side by side on a 20 x 12 page, composed at 2.
        const Picture a = random(c.magic, 6, 4, 11), b = random(c.magic, 5, 3, 12);
        const std::string aPath = test::tempPath("pagemap", std::string("a.") + (c.g4 ? "pbm" : "ppm"));
        const std::string bPath = test::tempPath("pagemap", std::string("b.") + (c.g4 ? "pbm" : "ppm"));
        write(a, aPath);
        write(b, bPath);
        // Turned, the 6 x 4 image covers columns 2 to 6 and rows 3 to 9; the other covers columns
        // 12 to 17 and rows 8 to 11. They do not overlap and nothing is cut off, so the order of
        // pasting does not matter.
        auto page = pageOf({test::area(2, 3, 6, 4, 90, 1), imageOf(6, 4, packed(a, c.g4), c.depth),
                            test::area(12, 8, 5, 3, 0, 0), imageOf(5, 3, packed(b, c.g4), c.depth)},
                           20, 12);
        // Each page pixel becomes a 2 x 2 block, which the Pillow script matches by resizing with
        // NEAREST.
        const Map twice(2.0, 0.0, 2.0, 0.0);
        ColInfo colour(c.g4 ? kColourBilevel : kColourRgb);
        RasterRequest request{&twice, &colour, c.depth, 1, 0};
        EncDesc* target = c.g4 ? encoding(Compression::G4Mmr, kColourBilevel, 1, 1)
                               : encoding(Compression::None, kColourRgb, 1, 24);
        ByteSrc* out = nullptr;
        Rect extent;
        ASSERT_EQ(PageMap::buildRaster(*page, Rect::make(0, 20, 0, 12), request, target, out, extent, 1), 0u);
        std::unique_ptr<ByteSrc> owned(out);
        ASSERT_EQ(extent, Rect::make(0, 40, 0, 24));
        const std::string ours = test::tempPath("pagemap", "ours.tif"), plain = test::tempPath("pagemap", "plain.tif"),
                          rgba = test::tempPath("pagemap", "rgba.tif");
        writeRawTiff(ours, bytesOf(*out), extent, c.g4);
        // Both libtiff tools decode the file and write the picture out again. Either one failing
        // or being absent gives a non-zero status, which ends the test at the next check.
        const std::string copy = "tiffcp -c none " + ours + " " + plain + " && tiff2rgba " + ours + " " + rgba;
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
        // The arguments follow the script's positions: scale, page size, then path and place of
        // each image, then the pictures to check. The script always turns the first image, so a
        // has to stay in front, in step with its 90 degree area.
        const std::string compare = std::string(kPython) + " " + script + " 2 20 12 " + aPath + " 2 3 " + bPath +
                                    " 12 8 " + ours + " " + plain + " " + rgba;
        // A mismatch is only recorded, so the files are still removed and the next case still
        // runs.
        EXPECT_EQ(std::system(compare.c_str()), 0) << compare;
        for (const std::string& f : {aPath, bPath, ours, plain, rgba})
            std::remove(f.c_str());
    }
    std::remove(script.c_str());
}

TEST(PageRaster, UncompressedRecodedAsG4ReadsBackThroughLibtiffAsTheSource)
{
    using namespace test::pnm;
    const Picture source = random("P4", 1728, 40, 5);
    auto image = std::make_unique<Image>(1728, 40, 1728, 40, twips(), twips(), twips(), twips(), NLStr("", 850),
                                         new MemCoded(*std::unique_ptr<EncDesc>(encoding(Compression::None,
                                                                                         kColourBilevel, 1, 1)),
                                                      packed(source)),
                                         encoding(Compression::None, kColourBilevel, 1, 1),
                                         encoding(Compression::None, kColourBilevel, 1, 1));
    // The image is re-coded in place: coded(), asked afterwards, yields the G4 data that goes into
    // the file.
    ASSERT_EQ(RecompressImage(*image, encoding(Compression::G4Mmr, kColourBilevel, 1, 1)), 0u);
    const std::string path = test::tempPath("pagemap", "g4.tif");
    writeRawTiff(path, bytesOf(*image->metaobject()->coded()), Rect::make(0, 1728, 0, 40), true);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    Pixels row(1728 / 8);
    // The lines are read in ascending order because each G4 line is coded against the one above
    // it.
    for (std::uint32_t y = 0; y < 40; ++y) {
        ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
        // Rows match byte for byte without inversion, since a scanline returns the stored bits
        // whatever the photometric tag says. 1728 / 8 = 216 bytes exactly, so no unused bits can
        // differ.
        EXPECT_EQ(row, source.rows[y]) << y;
    }
    TIFFClose(t);
    std::remove(path.c_str());
}

} // namespace
} // namespace vexa::pagemaptest
