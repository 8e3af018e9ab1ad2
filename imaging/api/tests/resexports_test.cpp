// Highlights, masks and resource references as a client makes and uses them
// through the exports.

#include "imaging/api/bytesrc.h"
#include "imaging/api/export.h"
#include "imaging/api/tests/exporttesting.h"
#include "imaging/api/vexaapi.h"
#include "imaging/model/graphic.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/ptext.h"

#include <gtest/gtest.h>

#include <vector>

namespace resexports {

using namespace vexa;

using test::rcRecord;

// Drives the exported calls with literal inputs and compares the return codes, handles and results
// with fixed expectations. Two helpers reach behind the handles: one fetches the single object of
// a mask or highlight page, the other turns a mask's text bytes into comparable steps. The tests
// share no handles and destroy the pages they make. Where a later step needs a handle, its
// creation is checked with ASSERT, so a failure ends the test there.
constexpr std::uint32_t kInch = 0, kPixels = 2;

struct Resources : test::StartedToolkit {};

// The only object of an annotation page.
SimHandle objectOf(SimHandle page)
{
    // EXPECT is used because gtest's ASSERT needs a function returning void. A failed query is
    // recorded and the caller goes on, with handle 0 if nothing was written.
    rcStruct rc = rcRecord();
    std::uint32_t count = 0;
    EXPECT_EQ(SimTbsQueryNumPagePresObj(page, &count, &rc), 0);
    EXPECT_EQ(count, 1u);
    SimHandle object = 0;
    EXPECT_EQ(SimTbsQueryPagePresObj(page, 0, &object, &rc), 0);
    return object;
}

// One decoded four-byte step of the text: its type byte and its two-byte operand. The equality
// lets whole vectors be compared with ==.
struct Sequence {
    std::uint8_t type;
    std::int32_t value;
    bool operator==(const Sequence& o) const { return type == o.type && value == o.value; }
};

// The control sequences of a mask's text, after the escape.
std::vector<Sequence> chainOf(SimHandle page, std::size_t& bytes)
{
    // The cast is unchecked, so the page must be one whose only object is a presentation text. A
    // highlight's page must not come here.
    auto* text = static_cast<PText*>(Export::fromHandle(objectOf(page)));
    // Reading goes through a clone, which belongs to this function and is deleted below; the
    // text's own source is not read.
    ByteSrc* source = text->metaobject()->text()->clone();
    // The buffer starts zeroed, so an empty read fails the two prefix checks instead of touching
    // missing bytes. A text above 4096 bytes would be cut off.
    std::vector<std::uint8_t> data(4096);
    std::int32_t got = 0;
    source->read(data.data(), 4096, got);
    delete source;
    bytes = std::size_t(got);
    std::vector<Sequence> out;
    EXPECT_EQ(data[0], 0x2B);
    EXPECT_EQ(data[1], 0xD3);
    // Each step is a length byte of 4, a type and a high-byte-first value: 04 C7 05 06 gives type
    // C7, value 1286. A tail shorter than four bytes is dropped here and shows only in the byte
    // count.
    for (std::int32_t i = 2; i + 4 <= got; i += 4) {
        EXPECT_EQ(data[std::size_t(i)], 4);
        out.push_back({data[std::size_t(i + 1)], data[std::size_t(i + 2)] << 8 | data[std::size_t(i + 3)]});
    }
    return out;
}

TEST_F(Resources, AMaskIsACentredFrameOfRulesInPiecesOfAtMost32767)
{
    // Values are in 1440ths of an inch: one inch leaves 1440 - 2 * 77 = 1286, and 200 pixels leave
    // 200 - 2 * 23 = 154. Thirty inches leave 43200 - 154 = 43046, split into 32767 + 10279. Byte
    // counts are the two prefix bytes plus four per step: 2 + 9 * 4 = 38, 2 + 12 * 4 = 50. In each
    // chain only the last type is even.
    struct Case {
        const char* what;
        std::uint32_t unit;
        SimRationalPair size;
        std::size_t bytes;
        std::vector<Sequence> chain;
    } cases[] = {
        {"1 inch square", kInch, {{1, 1}, {1, 1}}, 38,
         {{0xC7, 77}, {0xD3, 77}, {0xE5, 1286}, {0xE7, 1286}, {0xC9, 1286}, {0xE7, 1286}, {0xC7, 77}, {0xD5, 1286},
          {0xE4, 1286}}},
        {"200 x 100 pixels", kPixels, {{200, 1}, {100, 1}}, 38,
         {{0xC7, 23}, {0xD3, 0}, {0xE5, 154}, {0xE7, 100}, {0xC9, 154}, {0xE7, 100}, {0xC7, 23}, {0xD5, 100},
          {0xE4, 154}}},
        {"30 inches wide", kInch, {{30, 1}, {1, 1}}, 50,
         {{0xC7, 77}, {0xD3, 77}, {0xE5, 32767}, {0xE5, 10279}, {0xE7, 1286}, {0xC9, 32767}, {0xC9, 10279},
          {0xE7, 1286}, {0xC7, 77}, {0xD5, 1286}, {0xE5, 32767}, {0xE4, 10279}}},
    };
    for (const Case& c : cases) {
        rcStruct rc = rcRecord();
        SimHandle mask = 0;
        ASSERT_EQ(SimTbsCreateMaskResource(nullptr, c.unit, &c.size, &mask, &rc), 0) << c.what;
        std::size_t bytes = 0;
        const std::vector<Sequence> chain = chainOf(mask, bytes);
        EXPECT_EQ(bytes, c.bytes) << c.what;
        EXPECT_TRUE(chain == c.chain) << c.what;
        // Preset to a value the call should not give, so an output left unwritten is noticed.
        std::uint32_t type = 9;
        EXPECT_EQ(SimTbsQueryPresObjType(objectOf(mask), &type, &rc), 0);
        EXPECT_EQ(type, 1u) << "presentation text";
        EXPECT_EQ(SimTbsDestroyPage(mask, &rc), 0);
    }
}

TEST_F(Resources, AHighlightIsOneGraphicOfItsColour)
{
    rcStruct rc = rcRecord();
    // One zero side is enough for a size to be refused: zero has width 0 but height 1.
    const SimRationalPair size{{2, 1}, {1, 2}}, zero{{0, 1}, {1, 1}};
    const SIMNLSNAME name{"HL", 2, 850};
    const std::uint8_t blue[3] = {0x00, 0x00, 0xFF};
    // The colour comes back split: for blue, the third byte FF is in extra and value is 0. A null
    // colour is accepted and gives FFFF with extra 0.
    struct Case {
        const std::uint8_t* colour;
        std::uint16_t value;
        std::uint8_t extra;
    } cases[] = {{nullptr, 0xFFFF, 0x00}, {blue, 0x0000, 0xFF}};
    for (const Case& c : cases) {
        SimHandle highlight = 0;
        ASSERT_EQ(SimTbsCreateHighlightResource(&name, kInch, &size, c.colour, &highlight, &rc), 0);
        const SimHandle object = objectOf(highlight);
        const GraphicColour colour = static_cast<Graphic*>(Export::fromHandle(object))->metaobject()->colour();
        EXPECT_EQ(colour.value, c.value);
        EXPECT_EQ(colour.extra, c.extra);
        SimRationalPair got{};
        // Asked in pixels, the inches become 2 * 1440 = 2880 and 1440 / 2 = 720.
        ASSERT_EQ(SimTbsQueryPresObjExtents(object, kPixels, &got, &rc), 0);
        EXPECT_EQ(got.x.numerator, 2880);
        EXPECT_EQ(got.y.numerator, 720);
        std::uint32_t type = 9;
        EXPECT_EQ(SimTbsQueryPresObjType(object, &type, &rc), 6307) << "a graphic has no type to report";
        // The failed query leaves the caller's variable as it was.
        EXPECT_EQ(type, 9u);
        SIMNLSNAME pageName{};
        ASSERT_EQ(SimTbsGetPageName(highlight, &pageName, &rc), 0);
        // The name is not zero-terminated, so the string is built from its length.
        EXPECT_EQ(std::string(pageName.text, pageName.length), "HL");
        // SimTbsFreeMem takes the address of a non-const pointer, hence the local variable. The
        // block is the caller's to free.
        void* text = const_cast<char*>(pageName.text);
        SimTbsFreeMem(&text, &rc);
        SimHandle copy = 0;
        ASSERT_EQ(SimTbsDuplicateResource(highlight, &copy, &rc), 0);
        EXPECT_NE(objectOf(copy), object) << "a copy with objects of its own";
        EXPECT_EQ(SimTbsDestroyPage(copy, &rc), 0);
        EXPECT_EQ(SimTbsDestroyPage(highlight, &rc), 0);
    }
    // Stays 0 through all the refused calls below, which shows that none hands out a handle on
    // failure.
    SimHandle none = 0;
    EXPECT_EQ(SimTbsCreateHighlightResource(nullptr, 8, &size, nullptr, &none, &rc), 6348);
    EXPECT_EQ(SimTbsCreateHighlightResource(nullptr, kInch, &zero, nullptr, &none, &rc), 6328);
    // A missing size gets the same code as a zero one, whereas a missing output place gets 6308.
    EXPECT_EQ(SimTbsCreateMaskResource(nullptr, kInch, nullptr, &none, &rc), 6328);
    EXPECT_EQ(SimTbsCreateMaskResource(nullptr, kInch, &size, nullptr, &rc), 6308);
    EXPECT_EQ(SimTbsDuplicateResource(0x4242, &none, &rc), 3020);
    EXPECT_EQ(none, 0u);
}

TEST_F(Resources, ReferencesFindTheirResourceByNameAndGoWithIt)
{
    rcStruct rc = rcRecord();
    const SIMNLSNAME name{"M1", 2, 850};
    SimHandle ref = 0;
    EXPECT_EQ(SimTbsCreateResRef(&name, 5, 0, &ref, &rc), 6326);
    EXPECT_EQ(SimTbsCreateResRef(nullptr, 0, 0, &ref, &rc), 6308);
    EXPECT_EQ(SimTbsCreateResRef(&name, 0, 0, nullptr, &rc), 6308);
    SimHandle refs[2] = {};
    const std::uint32_t types[2] = {0, 3};
    // The levels become 7 and 8, so the level query below can tell the second reference from the
    // first.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(SimTbsCreateResRef(&name, types[i], std::uint16_t(7 + i), &refs[i], &rc), 0);
    std::uint32_t type = 9;
    std::uint16_t level = 0;
    EXPECT_EQ(SimTbsQueryResRefType(refs[0], &type, &rc), 0);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(SimTbsQueryResRefType(refs[1], &type, &rc), 0);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(SimTbsQueryResRefLevel(refs[1], &level, &rc), 0);
    EXPECT_EQ(level, 8);
    EXPECT_EQ(SimTbsQueryResRefLevel(refs[1], nullptr, &rc), 6308);
    EXPECT_EQ(SimTbsQueryResRefType(refs[1] + 1, &type, &rc), 3020) << "a made-up handle";
    // Unlike the type query above, this failing call does write its output: the 9 is replaced by
    // 0.
    SimHandle found = 9;
    EXPECT_EQ(SimTbsQueryResRefResource(refs[0], &found, &rc), 3401) << "on no page, nothing to find";
    EXPECT_EQ(found, 0u);

    // A page holding the mask "M1" and both references to it.
    const SimRationalPair inch{{1, 1}, {1, 1}}, page4{{4, 1}, {4, 1}};
    SimHandle mask = 0, page = 0;
    ASSERT_EQ(SimTbsCreateMaskResource(&name, kInch, &inch, &mask, &rc), 0);
    ASSERT_EQ(SimTbsCreatePage(nullptr, kInch, &page4, 0, nullptr, 0, &page, &rc), 0);
    std::uint32_t at = 0;
    ASSERT_EQ(SimTbsInsertPageResource(page, mask, &at, &rc), 0);
    // The mask is already on the page; the refusal adds nothing, as the resource count of 1 below
    // confirms.
    EXPECT_EQ(SimTbsInsertPageResource(page, mask, nullptr, &rc), 6304);
    for (SimHandle r : refs) {
        // Set again for each insertion because the index is passed by address; 1000 lies far
        // beyond the objects the page holds.
        at = 1000;
        ASSERT_EQ(SimTbsInsertPagePresObj(page, r, kInch, nullptr, &inch, nullptr, 0, 0, &at, &rc), 0);
    }
    // The same reference that answered 3401 now resolves, since it and a resource named M1 are on
    // one page.
    ASSERT_EQ(SimTbsQueryResRefResource(refs[0], &found, &rc), 0);
    EXPECT_NE(found, 0u);
    std::uint32_t count = 0;
    EXPECT_EQ(SimTbsQueryNumPageResources(page, &count, &rc), 0);
    EXPECT_EQ(count, 1u);
    // The refused option must leave the resource in place, or the removal that follows would fail.
    EXPECT_EQ(SimTbsRemovePageResource(page, mask, 2, &rc), 3005);
    ASSERT_EQ(SimTbsRemovePageResource(page, mask, 1, &rc), 0);
    EXPECT_EQ(SimTbsQueryNumPagePresObj(page, &count, &rc), 0);
    EXPECT_EQ(count, 0u) << "both references went with the resource";
    // The references are destroyed, not just taken off the page: their handles are stale and must
    // not be destroyed again.
    EXPECT_EQ(SimTbsQueryResRefType(refs[0], &type, &rc), 3020);
    // Once removed, the mask no longer goes with the page and needs its own destroy call.
    EXPECT_EQ(SimTbsDestroyPage(mask, &rc), 0) << "the resource is the caller's again";
    EXPECT_EQ(SimTbsDestroyPage(page, &rc), 0);
}

} // namespace resexports
