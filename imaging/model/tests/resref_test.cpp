// Resource references: when they take part, how they find their resource
// once, their pipe, the rectangle of a type 3 reference, and overlays that
// refer to themselves.

#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/image.h"
#include "imaging/model/page.h"
#include "imaging/model/resref.h"
#include "imaging/model/tests/pagetesting.h"
#include "imaging/raster/ras2img.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexa::resreftest {
namespace {

using namespace vexa::test;
using test::twips;
using Pixels = std::vector<std::uint8_t>;

// The defaults give a reference of type 0, which takes part whatever its level is.
std::shared_ptr<Metaobj> ref(const char* name, std::uint32_t type = 0, std::uint32_t level = 0)
{
    return std::make_shared<ResRefMetaobj>(NLStr(name, 850), type, level);
}

// Pixels count up from first, line after line, so each can be told from its neighbour:
// greyImage(2, 1, 10) holds 10 and 11. The cast wraps past 255.
std::shared_ptr<Metaobj> greyImage(std::int32_t width, std::int32_t height, std::uint8_t first)
{
    std::unique_ptr<EncDesc> data(encoding(Compression::None, kColourGrey256, 1, 8));
    EncDesc* shown = nullptr;
    // The metaobject is given a description of its own, since data is destroyed when this function
    // returns.
    data->clone(shown);
    Pixels bytes(std::size_t(width * height));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(first + i);
    return std::make_shared<ImageMetaobj>(NLStr("I", 850), width, height, twips(), twips(), width, height, twips(),
                                          twips(), new MemCoded(*data, std::move(bytes)), shown);
}

// Parses the whole page at once, so that the tests can ask for objects and resources by index
// straight away.
std::unique_ptr<Page> pageOver(Script script)
{
    auto page = std::make_unique<Page>(new ScriptPipe(std::move(script)));
    EXPECT_EQ(page->parse(), 0u);
    return page;
}

TEST(ResRef, TypesAndLevelsDecideWhetherTheResourceTakesPart)
{
    // Each type compares one of the three numbers with the level. With level 3, type 1 takes part
    // when the first is 3 or more, type 2 when the second is below 3 (2 does, 3 does not), and
    // type 3 when the third is 3 or more. Type 0 takes part regardless; types 4 and 7 do not.
    struct Case {
        std::uint32_t type, level;
        std::uint16_t first, second, third;
        bool included;
    } cases[] = {
        {0, 9, 0, 0, 0, true},  {1, 3, 3, 0, 0, true},  {1, 3, 4, 0, 0, true}, {1, 3, 2, 9, 9, false},
        {2, 3, 0, 2, 0, true},  {2, 3, 9, 3, 9, false}, {3, 3, 0, 0, 3, true}, {3, 3, 9, 9, 2, false},
        {4, 0, 9, 9, 9, false}, {7, 0, 9, 9, 9, false},
    };
    for (const Case& c : cases) {
        ResRef reference(NLStr("R", 850), c.type, c.level);
        EXPECT_EQ(reference.isIncluded(c.first, c.second, c.third), c.included) << c.type << "/" << c.level;
    }
    // An unknown type is reported as 0, although the table above shows that it does not take part
    // as a real type 0 would.
    EXPECT_EQ(ResRef(NLStr("R", 850), 7, 0).referenceType(), 0u);

    // Without an owner nothing resolves: warning 4 and zeros.
    ResRef free(NLStr("R", 850), 0, 0);
    // The values start at something other than zero, here and for the size below, so that the
    // zeros prove the calls wrote them.
    Ration w(5, 1), h(5, 1);
    const Error e = free.queryExtents(kUnitPixel, w, h);
    EXPECT_FALSE(isError(e));
    EXPECT_EQ(codeOf(e), 4);
    EXPECT_EQ(w, Ration(0, 1));
    std::int32_t width = 9, height = 9;
    free.querySize(width, height);
    EXPECT_EQ(width + height, 0);
    EXPECT_EQ(codeOf(free.rotate(90)), kErrBadValue);

    // Over no metaobject every operation that needs it is refused.
    ResRef empty(nullptr);
    Resource* resource = nullptr;
    ImgSrc* source = nullptr;
    MOPipe* pipe = nullptr;
    PData* copy = nullptr;
    const Map one;
    ColInfo grey(kColourGrey256);
    // All five calls are made, in order, while the list is built; the loop then looks only at
    // their errors.
    for (Error e : {empty.queryResource(resource), empty.createImgSrc(RasterRequest{&one, &grey, 8, 1, 0}, source),
                    empty.createMOSource(0, pipe), empty.duplicateData(copy), empty.rotate(90)}) {
        EXPECT_TRUE(isError(e));
        EXPECT_EQ(codeOf(e), kErrBadValue);
    }
    EXPECT_EQ(empty.referenceType(), 0u);
}

TEST(ResRef, TheResourceIsFoundOnceAndTheCopyIsTheReferences)
{
    // The first end closes overlay O, the second the group and the last the page. The helpers need
    // test:: here because the variable page is already in scope in its own initializer and hides
    // the function.
    auto page = pageOver({test::page("P", 20, 10), group(), test::page("O", 12, 6), test::area(0, 0, 4, 2),
                          greyImage(4, 2, 1), end(), end(), test::area(0, 0, 12, 6), ref("O"), end()});
    PData* object = nullptr;
    ASSERT_EQ(page->queryPresObj(0, object), 0u);
    // The cast holds because the script puts a single object on the page, and that object comes
    // from a reference.
    auto& reference = static_cast<ResRef&>(*object);
    Resource* first = nullptr;
    Resource* again = nullptr;
    ASSERT_EQ(reference.queryResource(first), 0u);
    ASSERT_EQ(reference.queryResource(again), 0u);
    // The same pointer twice shows that the resource is kept after the first search and not copied
    // again for each query.
    EXPECT_EQ(first, again);
    Resource* own = nullptr;
    ASSERT_EQ(page->queryResource(0, own), 0u);
    EXPECT_NE(first, own);   // a copy, not the page's resource
    std::int32_t w = 0, h = 0;
    reference.querySize(w, h);
    // The size is that of page O, 12 by 6, and not of the 4 by 2 image on it; the depth of 8 bits
    // below does come from that image.
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(reference.queryBitsPerPixel(), 8);

    // The pipe: the reference's metaobject, then ends; seek (0, 0) starts over.
    MOPipe* pipe = nullptr;
    ASSERT_EQ(reference.createMOSource(0, pipe), 0u);
    std::unique_ptr<MOPipe> owned(pipe);
    // Four reads from a pipe of two places show that the end metaobject repeats instead of the
    // read failing.
    std::uint32_t types[4] = {};
    for (auto& t : types)
        ASSERT_EQ(pipe->nextType(t), 0u);
    EXPECT_EQ(types[0], kMetaResourceRef);
    EXPECT_EQ(types[1], kMetaEnd);
    EXPECT_EQ(types[3], kMetaEnd);
    std::int32_t at = 9;
    ASSERT_EQ(pipe->seek(0, 0, at), 0u);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(codeOf(pipe->seek(-1, 0, at)), kErrBadArgument);
    // Origin 2 counts from the end. The reference and its end metaobject make two places, so -1
    // leads to 2 - 1 = 1, where the end is read.
    ASSERT_EQ(pipe->seek(-1, 2, at), 0u);
    EXPECT_EQ(at, 1);
    std::uint32_t type = 0;
    ASSERT_EQ(pipe->nextType(type), 0u);
    EXPECT_EQ(type, kMetaEnd);
    // The pointer starts out non-null, and is never followed, to show that the call itself sets it
    // to null. A type 1 reference under option 1 succeeds without giving a pipe.
    MOPipe* none = reinterpret_cast<MOPipe*>(1);
    ResRef typeOne(NLStr("R", 850), 1, 0);
    ASSERT_EQ(typeOne.createMOSource(1, none), 0u);
    EXPECT_EQ(none, nullptr);

    PData* copy = nullptr;
    ASSERT_EQ(reference.duplicateData(copy), 0u);
    std::unique_ptr<PData> duplicate(copy);
    NLStr name;
    ASSERT_EQ(duplicate->queryName(name), 0u);
    EXPECT_EQ(std::string(name.text(), name.length()), "O");
}

// Paints the page as 8-bit grey and returns its pixels. The error goes out through result, and no
// pixels come back when there is no source, so callers check both.
Pixels composeGrey(Page& page, Error& result)
{
    const Map one;
    ColInfo grey(kColourGrey256);
    RasterRequest request{&one, &grey, 8, 1, 0};
    ImgSrc* source = nullptr;
    result = page.createImgSrc(request, source);
    std::unique_ptr<ImgSrc> owned(source);
    if (!source)
        return {};
    Rect extent;
    source->getExtent(extent);
    // One byte a pixel without padding fits because the pages used are 8 pixels wide, a multiple
    // of 4. The 0x33 filling is neither the background nor an image value, so a byte left
    // unpainted would show.
    Pixels out(std::size_t(extent.width * extent.height), 0x33);
    Rect got;
    EXPECT_FALSE(isError(source->readRect(out.data(), extent, extent, kCombineReplace, got)));
    return out;
}

TEST(ResRef, OverlaysReferringToThemselvesComposeWithoutEndlessNesting)
{
    struct Case {
        const char* what;
        Script script;
        // An offset is y * 8 + x: the image at (4, 2) on the second overlay starts at 2 * 8 + 4 =
        // 20.
        std::vector<std::pair<int, int>> painted;   // pixel offsets and values of the images
    } cases[] = {
        {"directly",
         {test::page("P", 8, 4), group(), test::page("O1", 8, 4), test::area(0, 0, 2, 1), greyImage(2, 1, 10),
          test::area(0, 0, 8, 4), ref("O1"), end(), end(), test::area(0, 0, 8, 4), ref("O1"), end()},
         {{0, 10}, {1, 11}}},
        {"through a second",
         {test::page("P", 8, 4), group(), test::page("O1", 8, 4), test::area(0, 0, 2, 1), greyImage(2, 1, 10),
          test::area(0, 0, 8, 4), ref("O2"), end(), test::page("O2", 8, 4), test::area(4, 2, 2, 1), greyImage(2, 1, 20),
          test::area(0, 0, 8, 4), ref("O1"), end(), end(), test::area(0, 0, 8, 4), ref("O1"), end()},
         {{0, 10}, {1, 11}, {2 * 8 + 4, 20}, {2 * 8 + 5, 21}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script is moved out of the table, which is why the loop takes its cases by non-const
        // reference.
        auto page = pageOver(std::move(c.script));
        Error e = 0;
        const Pixels out = composeGrey(*page, e);
        EXPECT_FALSE(isError(e));
        ASSERT_EQ(out.size(), 32u);
        for (auto [at, value] : c.painted)
            EXPECT_EQ(out[std::size_t(at)], value) << at;
        // Pixel (7, 0) lies outside the images in both cases and must come out as the background.
        EXPECT_EQ(out[7], 255);
        Rect content;
        // These queries also go through the overlays, so they too have to come to an end when O1
        // leads back to itself.
        EXPECT_FALSE(isError(page->queryContentRect(content)));
        std::uint16_t bits = 0;
        EXPECT_FALSE(isError(page->queryMaxBitsPerPixel(bits)));
        EXPECT_EQ(bits, 8);
    }
}

TEST(ResRef, ATypeThreeReferencePaintsItsResourcesRectangle)
{
    auto page = pageOver({test::page("P", 8, 4), group(), test::page("O", 3, 2), test::area(0, 0, 2, 1),
                          greyImage(2, 1, 10), end(), end(), test::area(0, 0, 3, 2), ref("O", 3, 0), end()});
    PData* object = nullptr;
    ASSERT_EQ(page->queryPresObj(0, object), 0u);
    // The reference answers for the rectangle it paints, with 1 bit and colour space 0, and not
    // for the 8-bit image inside its resource.
    EXPECT_EQ(object->queryBitsPerPixel(), 1);
    EXPECT_EQ(object->queryColorSpace(), 0u);
    const Map one;
    ColInfo rgb(kColourRgb);
    RasterRequest request{&one, &rgb, 24, 1, 0};
    ImgSrc* source = nullptr;
    ASSERT_EQ(object->createImgSrc(request, source), 0u);
    std::unique_ptr<ImgSrc> owned(source);
    ASSERT_NE(source, nullptr);
    Rect extent;
    source->getExtent(extent);
    EXPECT_EQ(extent, Rect::make(0, 3, 0, 2));
    // A line of 3 pixels takes 9 bytes, rounded up to 12. Filling with 0xFF lets kCombineAnd leave
    // exactly what the source paints.
    Pixels out(std::size_t(12 * 2), 0xFF);   // lines of 4-byte multiples
    Rect got;
    ASSERT_FALSE(isError(source->readRect(out.data(), extent, extent, kCombineAnd, got)));
    // All six pixels must have the one colour, although the resource's image covers only two of
    // them: the rectangle is that of the whole 3 by 2 page.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ((Pixels{out[y * 12 + 3 * x], out[y * 12 + 3 * x + 1], out[y * 12 + 3 * x + 2]}),
                      (Pixels{0xFF, 0xFF, 0x00}));
}

} // namespace
} // namespace vexa::resreftest
