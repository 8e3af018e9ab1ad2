// A page composed from its objects: the scales the objects deliver, what
// they cover, the merged image source, and the page as one raster of a
// target encoding.

#include "imaging/api/imagesrc.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/image.h"
#include "imaging/model/objarea.h"
#include "imaging/model/page.h"
#include "imaging/model/pagemap.h"
#include "imaging/model/tests/pagetesting.h"
#include "imaging/raster/ras2img.h"

#include <gtest/gtest.h>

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
    const std::uint32_t colour = depth == 1 ? kColourBilevel : depth == 24 ? kColourRgb : kColourGrey256;
    const std::uint8_t count = depth == 24 ? 3 : 1, each = depth == 24 ? 8 : depth;
    std::unique_ptr<EncDesc> data(encoding(Compression::None, colour, count, each));
    EncDesc* presented = shown;
    if (!presented)
        data->clone(presented);
    return std::make_shared<ImageMetaobj>(NLStr("I", 850), width, height, twips(), twips(), width, height, twips(),
                                          twips(), new MemCoded(*data, std::move(bytes)), presented);
}

std::shared_ptr<Metaobj> areaAt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                std::int16_t orientation = 0, std::uint32_t mix = 0)
{
    AreaValues a;
    a.xResolution = a.yResolution = twips();
    a.originX = x;
    a.originY = y;
    a.width = w;
    a.height = h;
    a.orientation = orientation;
    a.mix = mix;
    a.mapping = kMappingPosition;
    a.sizeKnown = 1;
    return std::make_shared<AreaMetaobj>(a);
}

std::unique_ptr<Page> pageOf(Script script, std::int32_t width = 32, std::int32_t height = 24)
{
    script.insert(script.begin(), test::page("P", width, height));
    script.push_back(end());
    auto page = std::make_unique<Page>(new ScriptPipe(std::move(script)));
    EXPECT_EQ(page->parse(), 0u);
    return page;
}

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
    request.filter = filter;
    ImgSrc* source = nullptr;
    EXPECT_EQ(page.createImgSrc(request, source), 0u);
    std::unique_ptr<ImgSrc> owned(source);
    if (!source)
        return {};
    Rect extent;
    EXPECT_EQ(source->getExtent(extent), 0u);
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
    struct Case {
        std::int16_t orientation;
        int across, down;   // the covered block
    } cases[] = {{0, 4, 2}, {90, 2, 4}, {360, 4, 2}, {180, 4, 2}};
    std::vector<Pixels> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto page = pageOf({areaAt(8, 4, 4, 2, c.orientation), imageOf(4, 2, image)}, 16, 12);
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
        EXPECT_EQ(covered, 8);
        results.push_back(out);
    }
    EXPECT_EQ(pixelAt(results[0], 8, 4), 1);
    EXPECT_EQ(pixelAt(results[0], 11, 5), 8);
    EXPECT_EQ(results[2], results[0]);   // a whole turn is no turn
    // A quarter turn counter-clockwise: the first row read upwards is the
    // first column.
    EXPECT_EQ(pixelAt(results[1], 8, 4), 4);
    EXPECT_EQ(pixelAt(results[1], 8, 7), 1);
    EXPECT_EQ(pixelAt(results[1], 9, 4), 8);
    EXPECT_EQ(pixelAt(results[1], 9, 7), 5);
    EXPECT_EQ(pixelAt(results[3], 11, 5), 1);   // half a turn
}

TEST(PageComposition, ContentFiltersAndEmptyPages)
{
    // No objects: an empty content and a source that paints the page white.
    auto empty = pageOf({}, 16, 12);
    Rect content = Rect::make(1, 1, 1, 1);
    ASSERT_EQ(empty->queryContentRect(content), 0u);
    EXPECT_TRUE(content.isEmpty());
    EXPECT_EQ(composeGrey(*empty), Pixels(16 * 12, 255));

    // Across the right edge: only the part on the page counts; two objects unite.
    auto edge = pageOf({areaAt(12, 2, 8, 4), imageOf(8, 4, counting(32)), areaAt(1, 9, 2, 2),
                        imageOf(2, 2, counting(4))},
                       16, 12);
    ASSERT_EQ(edge->queryContentRect(content), 0u);
    EXPECT_EQ(content, Rect::make(1, 15, 2, 9));

    // A filter that lists none of the objects paints none; one that lists
    // the second paints only it.
    OwnArray none(1, 4, false, nullptr);
    none.insert(0, reinterpret_cast<ArraySlot>(&none));
    EXPECT_EQ(composeGrey(*edge, &none), Pixels(16 * 12, 255));
    PData* second = nullptr;
    ASSERT_EQ(edge->queryPresObj(1, second), 0u);
    OwnArray only(1, 4, false, nullptr);
    only.insert(0, reinterpret_cast<ArraySlot>(second));
    const Pixels filtered = composeGrey(*edge, &only);
    EXPECT_EQ(filtered[std::size_t(2 * 16 + 12)], 255);
    EXPECT_EQ(filtered[std::size_t(9 * 16 + 1)], 1);
}

// An object that delivers half the scale it is asked for more cheaply.
class Halving : public Shape {
public:
    using Shape::Shape;
    Error adjustMap(Map& map, const double*, const double*) override
    {
        map = Map(map.xScale() / Float(2.0), map.xOffset(), map.yScale() / Float(2.0), map.yOffset());
        return 0;
    }
};

TEST(PageComposition, TheFirstObjectThatChangesTheScalesSetsThem)
{
    auto page = std::make_unique<Page>(NLStr("P", 850), Ration(2550, 1), Ration(3300, 1), kUnitPixel, 0);
    auto place = [&](PData* object) {
        std::uint32_t count = 0;
        page->queryNumPresObj(count);
        return page->insertPresObj(count, object, Ration(0, 1), Ration(0, 1), Ration(1440, 1), Ration(2880, 1),
                                   Ration(0, 1), Ration(0, 1), kUnitPixel, kMappingPosition, 0);
    };
    ObjectValues v;
    ASSERT_EQ(place(new Shape(v)), 0u);
    Map map(1.0, 7.0, 1.0, 9.0);
    ASSERT_EQ(page->adjustMap(map, nullptr, nullptr), 0u);
    EXPECT_EQ(map, Map(1.0, 7.0, 1.0, 9.0));   // nobody changes it
    ASSERT_EQ(place(new Halving(v)), 0u);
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
    source.seek(0, 0, at);
    std::uint8_t block[4096];
    while (source.read(block, sizeof block, got) == 0 && got > 0)
        out.insert(out.end(), block, block + got);
    return out;
}

// Black bars on white, lines of width / 8 bytes.
Pixels bars(std::int32_t width, std::int32_t height)
{
    Pixels bits(std::size_t(width / 8 * height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t b = 0; b < width / 8; ++b)
            bits[std::size_t(y * (width / 8) + b)] = (b + y) % 5 == 0 ? 0xF0 : 0x00;
    return bits;
}

TEST(PageRaster, OneImageOfTheTargetEncodingPassesThroughAsItsOwnBytes)
{
    // A G4 image: its bilevel data re-coded once, for good.
    auto script = Script{areaAt(0, 0, 1728, 16), imageOf(1728, 16, bars(1728, 16), 1,
                                                         encoding(Compression::G4Mmr, kColourBilevel, 1, 1))};
    auto page = pageOf(script, 1728, 16);
    PData* object = nullptr;
    ASSERT_EQ(page->queryPresObj(0, object), 0u);
    auto& image = static_cast<Image&>(*object);
    std::uint32_t size = 0;
    ASSERT_EQ(image.queryByteSize(size), 0u);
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
        request.reserved = c.rotation;
        EncDesc* target = encoding(Compression::G4Mmr, kColourBilevel, 1, 1);
        target->setMirrored(c.mirrored ? 1 : 0);
        ByteSrc* out = nullptr;
        Rect extent;
        ASSERT_EQ(PageMap::buildRaster(*page, region, request, target, out, extent, c.passThrough), 0u);
        std::unique_ptr<ByteSrc> owned(out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(dynamic_cast<EncSrcFwd*>(out) != nullptr, c.passes);
        EXPECT_EQ(extent, c.extent);
        if (!c.rotation && !c.mirrored) {
            EXPECT_EQ(bytesOf(*out), g4);   // the same coding either way
        }
    }
}

TEST(PageRaster, LinesArePaddedAlongTheLineDirection)
{
    auto page = pageOf({areaAt(0, 0, 101, 3), imageOf(101, 3, Pixels(101 * 3 * 3, 0x40), 24)}, 101, 3);
    const Map one;
    ColInfo rgb(kColourRgb);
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
        request.rect = c.least;
        ByteSrc* out = nullptr;
        Rect extent;
        ASSERT_EQ(PageMap::buildRaster(*page, Rect::make(0, 101, 0, 3), request,
                                       encoding(Compression::None, kColourRgb, 3, 8, 0, 1, 1, 0, 4), out, extent, 1),
                  0u);
        std::unique_ptr<ByteSrc> owned(out);
        EXPECT_EQ(extent.width, c.extent.width);
        EXPECT_EQ(extent.height, c.extent.height);
        const auto bytes = bytesOf(*out);
        ASSERT_EQ(bytes.size(), std::size_t(extent.width * 3 * extent.height));
        // The page's own pixels, then white where the raster runs past it.
        EXPECT_EQ(bytes[0], 0x40);
        EXPECT_EQ(bytes.back(), 0xFF);
    }
}

} // namespace
} // namespace vexa::pagemaptest
