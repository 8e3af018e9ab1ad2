// Graphics (solid-colour rectangles) and the metaobject pipes of graphics and
// images.

#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/graphic.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/raster/ras2img.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexa::graphictest {
namespace {

using Pixels = std::vector<std::uint8_t>;

// Makes a metaobject and has createPData turn it into the object under test. Nothing here deletes
// meta: after the call it is the made object that answers for it, through metaobject().
std::unique_ptr<Graphic> graphic(std::int32_t width, std::int32_t height, double x = 300.0, double y = 200.0,
                                 GraphicColour colour = {0x2211, 0x33})
{
    auto* meta = new GraphicMetaobj(NLStr("G", 850), Resolution(x, kUnitInch), Resolution(y, kUnitInch), width, height,
                                    colour);
    std::unique_ptr<PData> made(meta->createPData());
    EXPECT_EQ(made->queryError(), 0u);
    // The kind is checked before the cast below because static_cast verifies nothing at run time.
    EXPECT_EQ(made->kind(), kSimKindGraphic);
    return std::unique_ptr<Graphic>(static_cast<Graphic*>(made.release()));
}

TEST(Graphic, TurnsCropsAndAnswersAsOneBitWithoutContent)
{
    // Rect::make takes left, width, top, height. The corner crop of a 100 x 20 graphic spans 90 to
    // 140 across and 10 to 60 down, so 10 x 10 stays. A quarter turn swaps the resolutions with
    // the sides, which keeps the printed size: 100 pixels at 300 per inch run down the page
    // instead of across.
    struct Case {
        const char* what;
        bool turn;
        std::uint16_t angle;
        Rect crop;
        std::int32_t width, height;
        double x, y;
    } cases[] = {
        {"a quarter turn", true, 90, {}, 20, 100, 200.0, 300.0},
        {"three quarters", true, 270, {}, 20, 100, 200.0, 300.0},
        {"half a turn changes nothing", true, 180, {}, 100, 20, 300.0, 200.0},
        {"a crop across the corner", false, 0, Rect::make(90, 50, 10, 50), 10, 10, 300.0, 200.0},
        {"a crop that misses", false, 0, Rect::make(200, 5, 0, 5), 0, 0, 300.0, 200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = graphic(100, 20);
        // A crop that misses succeeds with a size of 0 x 0. An image refuses the same request, so
        // callers cannot treat the two kinds alike.
        ASSERT_EQ(c.turn ? g->rotate(c.angle) : g->crop(c.crop, 0), 0u);
        std::int32_t w = 0, h = 0;
        g->querySize(w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(g->queryXResolution().convert(kUnitInch).value(), c.x);
        EXPECT_EQ(g->queryYResolution().convert(kUnitInch).value(), c.y);
        EXPECT_EQ(g->metaobject()->colour().value, 0x2211);
    }
    auto g = graphic(100, 20);
    EXPECT_EQ(g->queryBitsPerPixel(), 1);
    EXPECT_EQ(g->queryColorSpace(), 0u);
    EXPECT_EQ(g->queryType(), kPresTypeGraphic);
    // Starts non-empty, so an empty answer proves that the query wrote its result.
    Rect content = Rect::make(1, 1, 1, 1);
    EXPECT_EQ(g->queryContentRect(content), 0u);
    EXPECT_TRUE(content.isEmpty());
    Ration across, down;
    ASSERT_EQ(g->queryExtents(kUnitPixel, across, down), 0u);
    // Pixel extents count 1440 per inch: 100 * 1440 / 300 = 480 across and 20 * 1440 / 200 = 144
    // down.
    EXPECT_EQ(across, Ration(480, 1));
    EXPECT_EQ(down, Ration(144, 1));
    PData* copy = nullptr;
    ASSERT_EQ(g->duplicateData(copy), 0u);
    std::unique_ptr<PData> duplicate(copy);
    std::int32_t w = 0, h = 0;
    duplicate->querySize(w, h);
    // Both sides in one number: 100 * 1000 + 20.
    EXPECT_EQ(w * 1000 + h, 100020);
}

TEST(Graphic, PaintsItsColourAtTheTargetsDepth)
{
    struct Case {
        const char* what;
        std::uint32_t space;
        std::uint16_t depth;
        // Scales both axes of a 5 x 3 graphic. At 0.01 the sides come to 0.05 and 0.03 of a pixel,
        // and the extent is still expected to be 1 x 1.
        double scale;
        Rect extent;
        Pixels pixel;
    } cases[] = {
        {"colour bytes, low byte first", kColourRgb, 24, 1.0, Rect::make(0, 5, 0, 3), {0x11, 0x22, 0x33}},
        {"grey is white whatever the colour", kColourGrey256, 8, 2.0, Rect::make(0, 10, 0, 6), {0xFF}},
        {"an empty target still gets a pixel", kColourRgb, 24, 0.01, Rect::make(0, 1, 0, 1), {0x11, 0x22, 0x33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = graphic(5, 3);
        const Map map(c.scale, 0.0, c.scale, 0.0);
        ColInfo colour(c.space);
        ImgSrc* source = nullptr;
        ASSERT_EQ(g->createImgSrc(RasterRequest{&map, &colour, c.depth, 1, 0}, source), 0u);
        std::unique_ptr<ImgSrc> owned(source);
        Rect extent;
        source->getExtent(extent);
        EXPECT_EQ(extent, c.extent);
        // Bytes of a line rounded up to a multiple of four: 5 pixels of 24 bits take 15 bytes and
        // get 16, while 10 grey pixels get 12.
        const std::size_t stride = (std::size_t(extent.width) * c.depth / 8 + 3) & ~std::size_t{3};
        Pixels out(stride * std::size_t(extent.height), 0);
        Rect got;
        ASSERT_EQ(source->readRect(out.data(), extent, extent, kCombineReplace, got), 0u);
        // Offset of the last pixel, here 16 * 2 + 4 * 3 = 44 for the first case. Checking the
        // first and last pixels shows that the fill reaches both corners and uses the padded
        // stride.
        const std::size_t last = stride * std::size_t(extent.height - 1) + std::size_t(extent.width - 1) * c.depth / 8;
        EXPECT_EQ(Pixels(out.begin(), out.begin() + std::ptrdiff_t(c.pixel.size())), c.pixel);
        EXPECT_EQ(Pixels(out.begin() + std::ptrdiff_t(last), out.begin() + std::ptrdiff_t(last + c.pixel.size())),
                  c.pixel);
    }

    // A rectangle whose bytes 32 bits cannot count is refused, not wrapped.
    auto big = graphic(1000, 1000);
    const Map huge(1.0, 0.0, 100000.0, 0.0);   // 3000 bytes a line, 100 million lines
    ColInfo rgb(kColourRgb);
    ImgSrc* source = nullptr;
    // The product is 3 * 10^11 bytes, far beyond the 4294967296 that 32 bits can count, so the
    // refusal has to come before the size is cut to that width.
    const Error e = big->createImgSrc(RasterRequest{&huge, &rgb, 24, 1, 0}, source);
    EXPECT_TRUE(isError(e));
    EXPECT_EQ(codeOf(e), kErrNoMemory);
    EXPECT_EQ(source, nullptr);
}

// Takes n metaobjects from the pipe and lists their types, with 0 for a null one. It moves the
// pipe's place by reading, so later checks in a test start where this stopped.
std::vector<std::uint32_t> typesOf(MOPipe& pipe, int n)
{
    std::vector<std::uint32_t> types;
    for (int i = 0; i < n; ++i) {
        Metaobj* next = nullptr;
        EXPECT_EQ(pipe.getNext(next), 0u);
        types.push_back(next ? next->queryType() : 0);
        // The caller owns what getNext hands out.
        delete next;
    }
    return types;
}

TEST(MetaobjectSources, AGraphicsPipeYieldsItsMetaobjectThenEnds)
{
    auto g = graphic(4, 4);
    MOPipe* pipe = nullptr;
    ASSERT_EQ(g->createMOSource(0, pipe), 0u);
    std::unique_ptr<MOPipe> owned(pipe);
    // The third read shows that the end repeats instead of failing or running on.
    EXPECT_EQ(typesOf(*pipe, 3), (std::vector<std::uint32_t>{kMetaGraphic, kMetaEnd, kMetaEnd}));
    // A clone starts again with the graphic.
    std::unique_ptr<MOPipe> clone(pipe->clone());
    EXPECT_EQ(typesOf(*clone, 1), std::vector<std::uint32_t>{kMetaGraphic});
    // A value no seek here should give, so an unwritten result would be noticed.
    std::int32_t at = 9;
    ASSERT_EQ(pipe->seek(0, 2, at), 0u);
    // This pipe has two places, 0 for the graphic and 1 for the end. Origin 2 counts from place 1,
    // so an offset of -1 leads back to the graphic.
    EXPECT_EQ(at, 1);
    EXPECT_EQ(typesOf(*pipe, 1), std::vector<std::uint32_t>{kMetaEnd});
    ASSERT_EQ(pipe->seek(-1, 2, at), 0u);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(typesOf(*pipe, 1), std::vector<std::uint32_t>{kMetaGraphic});
    // Before the start and past the end are both errors here, unlike in the image's pipe below.
    EXPECT_EQ(codeOf(pipe->seek(-1, 0, at)), kErrBadArgument);
    EXPECT_EQ(codeOf(pipe->seek(1, 2, at)), kErrBadArgument);
}

TEST(MetaobjectSources, AnImagesPipeYieldsItsMetaobjectThenEnds)
{
    // Stays with the test and serves to build the source. The image takes over the pointers it is
    // given, so it gets two further encodings of its own.
    std::unique_ptr<EncDesc> data(test::encoding(Compression::None, kColourGrey256, 1, 8));
    const Resolution dpi(300.0, kUnitInch);
    Image image(2, 1, 2, 1, dpi, dpi, dpi, dpi, NLStr("I", 850), new test::MemCoded(*data, {1, 2}),
                test::encoding(Compression::None, kColourGrey256, 1, 8),
                test::encoding(Compression::None, kColourGrey256, 1, 8));
    MOPipe* pipe = nullptr;
    ASSERT_EQ(image.createMOSource(0, pipe), 0u);
    std::unique_ptr<MOPipe> owned(pipe);
    std::uint32_t type = 0;
    ASSERT_EQ(pipe->nextType(type), 0u);
    EXPECT_EQ(type, kMetaImage);
    std::int32_t at = 9;
    // Back to the start, so the reads below do not depend on whether nextType moved the place.
    ASSERT_EQ(pipe->seek(0, 0, at), 0u);
    EXPECT_EQ(typesOf(*pipe, 3), (std::vector<std::uint32_t>{kMetaImage, kMetaEnd, kMetaEnd}));
    struct Seek {
        // Origin 2 counts from place 2, after the end marker, so -1 gives the marker and -2 the
        // image. In the graphic's pipe the same origin lies one place earlier.
        std::int32_t offset, origin, position;
        std::uint32_t next;
    } seeks[] = {{-1, 2, 1, kMetaEnd}, {-2, 2, 0, kMetaImage}, {0, 0, 0, kMetaImage}};
    for (const Seek& s : seeks) {
        ASSERT_EQ(pipe->seek(s.offset, s.origin, at), 0u);
        EXPECT_EQ(at, s.position);
        EXPECT_EQ(typesOf(*pipe, 1), std::vector<std::uint32_t>{s.next});
    }
    ASSERT_EQ(pipe->seek(0, 0, at), 0u);
    ASSERT_EQ(pipe->seek(5, 1, at), 0u);
    // From place 0 an offset of 5 stops at 2 and still reports success.
    EXPECT_EQ(at, 2);
    // Refused seeks keep the place; a clone goes on from it.
    ASSERT_EQ(pipe->seek(1, 0, at), 0u);
    // The call returns 0 although the target lies before the start. The unchanged place is the one
    // sign of refusal, so a caller has to look at it.
    ASSERT_EQ(pipe->seek(-1, 0, at), 0u);
    EXPECT_EQ(at, 1);
    // Reading the end marker first proves that the clone took over place 1; a graphic's clone
    // would begin again.
    std::unique_ptr<MOPipe> clone(pipe->clone());
    EXPECT_EQ(typesOf(*clone, 1), std::vector<std::uint32_t>{kMetaEnd});
}

} // namespace
} // namespace vexa::graphictest
