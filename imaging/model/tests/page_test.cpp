// Pages: sizes and units, the body that clones share, listeners and the
// resource lookup, caller data, the parse on demand over a metaobject
// stream, and the lists of resources and placed objects.

#include "imaging/model/objarea.h"
#include "imaging/model/page.h"
#include "imaging/model/tests/pagetesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace vexa;
using namespace vexa::test;

// Exercises Page in the two ways it comes to be: built from a name and a size, when it is complete
// at once, or over a scripted pipe, when construction reads the head and the first count, lookup
// or clone reads the rest. Small helpers build pages and shapes, and PagePars reaches the setters
// and the caller data. Recorder listeners note what a page tells them, and they must be set before
// the call that parses. codeOf compares just the code of an answer, while a direct comparison
// wants the same Error value back. liveObjects is compared with zero after the last holder of a
// body has gone, so resets come before it.
std::unique_ptr<Page> pageOver(Script script, int unknownAt = -1)
{
    auto page = std::make_unique<Page>(new ScriptPipe(std::move(script), unknownAt));
    // EXPECT and not ASSERT, since a fatal assertion can stand only in a function that returns
    // void.
    EXPECT_EQ(page->queryError(), 0u);
    return page;
}

// Complete from the start, with no stream behind it. The size is in page pixels of 1440 per inch,
// so 2550 x 3300 is roughly 1.8 x 2.3 inches and not a letter page.
std::unique_ptr<Page> blankPage(const char* name = "B")
{
    return std::make_unique<Page>(NLStr(name, 850), Ration(2550, 1), Ration(3300, 1), kUnitPixel, 0);
}

// The caller owns the shape until a page accepts it. A dpi of 0 gives a shape that the resolution
// summaries pass over.
Shape* newShape(const char* name = "S", double dpi = 300.0)
{
    ObjectValues v;
    v.name = name;
    v.dpi = dpi;
    return new Shape(v);
}

// Places the object at the origin, 1440 x 2880 pixels, or 1 x 2 inches. Only the width varies, so
// that a test can pass a bad one. The page destroys an object it refuses, so the caller must not
// delete it after a failure; the exception is an object that another page already holds.
Error insertAt(Page& page, std::uint32_t index, PData* object, Ration width = Ration(1440, 1))
{
    return page.insertPresObj(index, object, Ration(0, 1), Ration(0, 1), width, Ration(2880, 1), Ration(0, 1),
                              Ration(0, 1), kUnitPixel, kMappingPosition, 0);
}

TEST(Page, SizesAndExtentsAt1440PerInch)
{
    // Sizes become whole pixels by rounding up, not to the nearest: 5/2 and 7/3 both give 3.
    // Inches are multiplied by 1440, so 17/2 gives 12240 and 11 gives 15840.
    struct Case {
        const char* what;
        std::int32_t unit;
        Ration width, height;
        std::int32_t pixelsAcross, pixelsDown;
    } cases[] = {
        {"pixels as given", kUnitPixel, Ration(2550, 1), Ration(3300, 1), 2550, 3300},
        {"a fraction of a pixel rounds up", kUnitPixel, Ration(5, 2), Ration(7, 3), 3, 3},
        {"letter in inches", kUnitInch, Ration(17, 2), Ration(11, 1), 12240, 15840},
    };
    for (const Case& c : cases) {
        Page page(NLStr("P", 850), c.width, c.height, c.unit, 1);
        ASSERT_EQ(page.queryError(), 0u) << c.what;
        std::int32_t w = 0, h = 0;
        page.querySize(w, h);
        EXPECT_EQ(w, c.pixelsAcross) << c.what;
        EXPECT_EQ(h, c.pixelsDown) << c.what;
        EXPECT_EQ(page.queryXResolution().value().value(), 1440.0) << c.what;
        EXPECT_EQ(page.queryYResolution().getUnit(), kUnitInch) << c.what;
        EXPECT_EQ(page.queryMixOption(), 1u) << c.what;
        // There is no stream to read, so nothing is left to parse.
        EXPECT_EQ(page.parseState(), kPageComplete) << c.what;
        Ration across, down;
        ASSERT_EQ(page.queryExtents(kUnitPixel, across, down), 0u) << c.what;
        // The extents come from the rounded size: a width given as 5/2 pixels is answered as 3.
        EXPECT_EQ(across, Ration(c.pixelsAcross, 1)) << c.what;
        EXPECT_EQ(down, Ration(c.pixelsDown, 1)) << c.what;
    }
    Page letter(NLStr("L", 850), Ration(17, 2), Ration(11, 1), kUnitInch, 0);
    Ration across, down;
    // 12240 and 15840 pixels divide by 1440 without a remainder, so the inches come back exactly.
    ASSERT_EQ(letter.queryExtents(kUnitInch, across, down), 0u);
    EXPECT_EQ(across, Ration(17, 2));
    EXPECT_EQ(down, Ration(11, 1));

    // setExtents: a zero denominator or a zero size is refused, the size stays.
    EXPECT_EQ(codeOf(PagePars::setExtents(letter, kUnitInch, Ration(1, 0), Ration(1, 1))), kErrBadArgument);
    EXPECT_EQ(codeOf(PagePars::setExtents(letter, kUnitInch, Ration(0, 1), Ration(1, 1))), kErrBadArgument);
    std::int32_t w = 0, h = 0;
    letter.querySize(w, h);
    EXPECT_EQ(w, 12240);
    // 201/2 is 100.5 and rounds up to 101, by the same rule as in the constructor.
    ASSERT_EQ(PagePars::setExtents(letter, kUnitPixel, Ration(100, 1), Ration(201, 2)), 0u);
    letter.querySize(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 101);
    letter.setMixOption(0);
    EXPECT_EQ(letter.queryMixOption(), 0u);
}

TEST(Page, NameAndCallerData)
{
    auto page = blankPage("first");
    EXPECT_EQ(nameOf(*page), "first");
    ASSERT_EQ(PagePars::setName(*page, NLStr("second", 850)), 0u);
    EXPECT_EQ(nameOf(*page), "second");

    // Both start out as junk, so the null and the zero below can come only from getData writing
    // them.
    void* data = reinterpret_cast<void*>(1);
    std::uint32_t length = 9;
    ASSERT_EQ(PagePars::getData(*page, data, length), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    char mine[] = "caller";
    // With false the page copies the bytes; with true, further down, it takes over the block
    // itself. The length of 7 counts the closing zero, which lets the results be compared as
    // strings.
    ASSERT_EQ(PagePars::setData(*page, mine, sizeof mine, false), 0u);
    mine[0] = 'X';   // the page holds a copy
    ASSERT_EQ(PagePars::getData(*page, data, length), 0u);
    ASSERT_EQ(length, sizeof mine);
    EXPECT_STREQ(static_cast<char*>(data), "caller");
    static_cast<char*>(data)[0] = 'Y';   // and hands out a copy
    void* again = nullptr;
    PagePars::getData(*page, again, length);
    EXPECT_STREQ(static_cast<char*>(again), "caller");
    vexamem_Release(data);
    vexamem_Release(again);

    // Four bytes hold the three letters and the closing zero. Once handed over, the block must not
    // be released here as well.
    void* adopted = vexamem_StringMemory(4, __LINE__, "test");
    std::memcpy(adopted, "own", 4);
    ASSERT_EQ(PagePars::setData(*page, adopted, 4, true), 0u);   // the page frees it (ASan watches)
    PagePars::getData(*page, data, length);
    EXPECT_STREQ(static_cast<char*>(data), "own");
    vexamem_Release(data);
}

TEST(Page, CallbacksAndTheResourceLookupWithNowhereToAsk)
{
    auto page = blankPage();
    std::atomic<int> destroyed{0};
    // The call succeeds although the page keeps nothing for kind 7. Ownership has passed all the
    // same, so the listener is destroyed before the call returns.
    EXPECT_EQ(page->setCallback(new Recorder(&destroyed), 7, true), 0u);
    EXPECT_EQ(destroyed, 1) << "a kind the page keeps none of: an owned listener goes at once";
    EXPECT_EQ(codeOf(page->setCallback(nullptr, kPageAdded, false)), kErrBadArgument);
    ASSERT_EQ(page->setCallback(new Recorder(&destroyed), kPageAdded, true), 0u);
    Recorder kept;
    // Replacing a listener destroys the earlier one if the page owned it. This one is a local
    // passed with false, so the page must never delete it.
    ASSERT_EQ(page->setCallback(&kept, kPageAdded, false), 0u);
    EXPECT_EQ(destroyed, 2) << "the owned one it replaces";

    // No resource of the name, no owner, no listener: the request is freed
    // (ASan reports it otherwise) and the answer is the pending error.
    const NLStr name("nowhere", 850);
    Resource* found = nullptr;
    // The last argument hands the request over, so it is not freed here whatever the outcome. The
    // page has no pending error, so the answer is 0, and only the null in found tells that the
    // lookup failed.
    EXPECT_EQ(page->notify(kPageLocate, requestFor(name, &found), true), 0u);
    EXPECT_EQ(found, nullptr);
    // Other events free owned data too.
    EXPECT_EQ(page->notify(3, vexamem_StringMemory(8, __LINE__, "test"), true), 0u);

    // With a kind-5 listener the request goes on to it.
    Recorder asked;
    ASSERT_EQ(page->setCallback(&asked, kPageLocate, false), 0u);
    EXPECT_EQ(page->notify(kPageLocate, requestFor(name, &found), true), 0u);
    ASSERT_EQ(asked.requested.size(), 1u);
    EXPECT_EQ(asked.requested[0], "nowhere");
    // The page was declared before the listeners and would otherwise outlive them. Resetting it
    // here makes it go while both are still alive.
    page.reset();
    EXPECT_EQ(destroyed, 2) << "listeners the page does not own stay";
}

TEST(Page, ACloneParsesFirstAndOutlivesTheOriginal)
{
    auto original = pageOver({page("P"), area(), shape("one"), area(0, 2880), shape("two"), end()});
    // Construction stops after the page metaobject; both areas and shapes are still unread in the
    // pipe.
    EXPECT_EQ(original->parseState(), kPageHeadRead);
    std::unique_ptr<Resource> copy(original->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(original->parseState(), kPageComplete) << "the clone parsed the shared body";
    auto& clone = static_cast<Page&>(*copy);
    PData* first = nullptr;
    ASSERT_EQ(clone.queryPresObj(0, first), 0u);
    // The body is shared, so an object reached through the clone is the very one the original
    // holds, and it names the original as its owner while that page lives.
    EXPECT_EQ(first->queryOwner(), original.get());
    // The pointer in first stays valid across this reset, because the clone still holds the body.
    // Only the owner changes.
    original.reset();
    // The body stays with the clone, and its objects name the clone now.
    std::uint32_t count = 0;
    ASSERT_EQ(clone.queryNumPresObj(count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first->queryOwner(), &clone);
    EXPECT_EQ(nameOf(clone), "P");
    // The last holder goes, and the body with both shapes must go with it.
    copy.reset();
    EXPECT_EQ(liveObjects(), 0);
}

TEST(Page, ADuplicateIsIndependent)
{
    // The group holds one resource, and the area with its shape makes one object, so a full copy
    // has one of each.
    auto original = pageOver({page("P"), group(), shape("res"), end(), area(), shape("obj"), end()});
    char data[] = "shared?";
    ASSERT_EQ(PagePars::setData(*original, data, sizeof data, false), 0u);
    Resource* made = nullptr;
    ASSERT_EQ(original->duplicate(made), 0u);
    std::unique_ptr<Resource> copy(made);
    auto& duplicate = static_cast<Page&>(*copy);
    std::uint32_t objects = 0, resources = 0;
    EXPECT_EQ(duplicate.queryNumPresObj(objects), 0u);
    EXPECT_EQ(duplicate.queryNumResources(resources), 0u);
    EXPECT_EQ(objects, 1u);
    EXPECT_EQ(resources, 1u);
    PData* object = nullptr;
    duplicate.queryPresObj(0, object);
    PData* theirs = nullptr;
    original->queryPresObj(0, theirs);
    // Unlike a clone, a duplicate has objects of its own, each at a new address and owned by the
    // duplicate.
    EXPECT_NE(object, theirs);
    EXPECT_EQ(object->queryOwner(), &duplicate);

    // Size, mix and caller data of the copy are its own.
    PagePars::setExtents(duplicate, kUnitPixel, Ration(10, 1), Ration(10, 1));
    duplicate.setMixOption(1);
    // Null with length 0 clears the duplicate's caller data; the original must still answer its
    // full length below.
    PagePars::setData(duplicate, nullptr, 0, true);
    std::int32_t w = 0, h = 0;
    original->querySize(w, h);
    EXPECT_EQ(w, 12240);
    EXPECT_EQ(original->queryMixOption(), 0u);
    void* held = nullptr;
    std::uint32_t length = 0;
    PagePars::getData(*original, held, length);
    EXPECT_EQ(length, sizeof data);
    vexamem_Release(held);
}

// Three constructions that fail: no pipe, a width with a zero denominator, and a metaobject that
// yields no object. Each page must still be usable to the extent that every call answers without
// crashing.
TEST(Page, AFailedConstructionAnswersItsError)
{
    Page noParser(static_cast<MOPipe*>(nullptr));
    Page noSize(NLStr("P", 850), Ration(1, 0), Ration(1, 1), kUnitPixel, 0);
    Page noObject(new ShapeMetaobj(ObjectValues{}, false));
    for (Page* page : {&noParser, &noSize, &noObject}) {
        // The whole Error is kept, not just its code, because later calls are expected to return
        // this same value.
        const Error pending = page->queryError();
        ASSERT_TRUE(isError(pending));
        EXPECT_EQ(codeOf(pending), kErrBadArgument);
        // Values other than zero show that querySize writes zeros even on a failed page and does
        // not leave its outputs alone.
        std::int32_t w = 7, h = 7;
        page->querySize(w, h);
        EXPECT_EQ(w + h, 0);
        Ration across, down;
        EXPECT_EQ(page->queryExtents(kUnitPixel, across, down), pending);
        EXPECT_TRUE(page->queryXResolution().isZero());
        NLStr name("x", 850);
        EXPECT_EQ(page->queryName(name), pending);
        EXPECT_EQ(PagePars::setName(*page, NLStr("n", 850)), pending);
        EXPECT_EQ(PagePars::setExtents(*page, kUnitPixel, Ration(1, 1), Ration(1, 1)), pending);
        void* data = nullptr;
        std::uint32_t length = 0;
        EXPECT_EQ(PagePars::getData(*page, data, length), pending);
        std::uint32_t count = 9;
        EXPECT_TRUE(isError(page->queryNumPresObj(count)));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(page->clone(), nullptr);
        Resource* copy = nullptr;
        EXPECT_EQ(page->duplicate(copy), pending);
        // The listener is handed over with true and no pointer to it is kept, so after the refusal
        // nobody here could free it.
        EXPECT_EQ(page->setCallback(new Recorder, kPageAdded, true), pending);
        // The two inserts differ on failure: a refused resource stays with the caller and is freed
        // by this pointer, while the refused object of insertAt is destroyed by the page.
        std::unique_ptr<Shape> refused(newShape());
        EXPECT_EQ(page->insertResource(0, refused.get()), pending) << "the resource stays the caller's";
        EXPECT_EQ(refused->queryOwner(), nullptr);
        EXPECT_EQ(insertAt(*page, 0, newShape()), pending);
        // The setter has no error to return, so on a failed page it leaves the option at 0.
        page->setMixOption(1);
        EXPECT_EQ(page->queryMixOption(), 0u);
    }
    EXPECT_EQ(liveObjects(), 0) << "objects handed to a page that cannot take them are destroyed";
}

TEST(Page, InsertingAndRemovingObjects)
{
    auto page = blankPage();
    Recorder inserted;
    page->setCallback(&inserted, kPageObjectInserted, false);
    Shape* a = newShape("a");
    Shape* b = newShape("b");
    Shape* c = newShape("c");
    // a goes in first, c is appended at 1, and b then goes in at 1 and pushes c to 2, which gives
    // the order a, b, c.
    ASSERT_EQ(insertAt(*page, 0, a), 0u);
    ASSERT_EQ(insertAt(*page, 1, c), 0u) << "at the count: appended";
    ASSERT_EQ(insertAt(*page, 1, b), 0u);
    // An index equal to the count appends, so with three objects 3 would do and 4 is the first
    // that is refused.
    EXPECT_EQ(codeOf(insertAt(*page, 4, newShape())), kErrIndexBeyondCount) << "count + 1";
    EXPECT_EQ(codeOf(insertAt(*page, 0, newShape(), Ration(1, 0))), kErrBadArgument);
    EXPECT_EQ(liveObjects(), 3) << "both refused objects were destroyed";
    // Three notices for five attempts: a refused insertion tells the listener nothing.
    ASSERT_EQ(inserted.told.size(), 3u);
    EXPECT_EQ(inserted.told[0].first, reinterpret_cast<std::uintptr_t>(page.get()));
    // The listener gets the address of the PData part. The cast comes before the conversion to a
    // number, because a base may lie at another address than the whole shape.
    EXPECT_EQ(inserted.told[0].second, reinterpret_cast<std::uintptr_t>(static_cast<PData*>(a)));

    // Another page's object: refused with 13, and nothing changes anywhere.
    auto other = blankPage();
    // The one refusal that does not destroy the object: b belongs to the first page and must stay
    // there untouched.
    EXPECT_EQ(codeOf(insertAt(*other, 0, b)), kErrAlreadyHeld);
    std::uint32_t count = 0;
    other->queryNumPresObj(count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(b->queryOwner(), page.get());
    page->queryNumPresObj(count);
    EXPECT_EQ(count, 3u);

    std::uint16_t index = 9;
    ASSERT_EQ(page->indexOfObj(c, index), 0u);
    EXPECT_EQ(index, 2u);
    // Removal hands the object back to the caller with no owner, so it needs a holder at once. It
    // must live on for the lookup below that expects kErrNotHeld.
    ASSERT_EQ(page->removeObj(a), 0u);
    std::unique_ptr<Shape> freed(a);
    EXPECT_EQ(a->queryOwner(), nullptr);
    PData* first = nullptr;
    ASSERT_EQ(page->queryPresObj(0, first), 0u);
    EXPECT_EQ(first, b) << "the later entries moved down";
    EXPECT_EQ(codeOf(page->indexOfObj(a, index)), kErrNotHeld);
    EXPECT_EQ(codeOf(page->indexOfObj(nullptr, index)), kErrBadArgument);
    // Two objects are left, so 2 is already out of range for a query, although an insertion would
    // accept it. The output is set to null on failure.
    EXPECT_EQ(codeOf(page->queryPresObj(2, first)), kErrIndexBeyondCount);
    EXPECT_EQ(first, nullptr);
    PData* taken = nullptr;
    // Taking c away leaves b alone at index 0, which is why index 1 is refused further down.
    ASSERT_EQ(page->removePresObjAt(1, taken), 0u);
    EXPECT_EQ(taken, c);
    delete taken;

    // The area read back in the unit it was set in.
    ASSERT_EQ(PagePars::setPresObjArea(*page, 0, Ration(1, 2), Ration(1, 1), Ration(2, 1), Ration(3, 1),
                                       Ration(0, 1), Ration(0, 1), kUnitInch, kMappingFit, 0),
              0u);
    Ration x, y, w, h, ox, oy;
    std::uint32_t mapping = 0;
    ASSERT_EQ(page->queryPresObjArea(0, kUnitInch, x, y, w, h, ox, oy, mapping), 0u);
    EXPECT_EQ(x, Ration(1, 2));
    EXPECT_EQ(y, Ration(1, 1));
    EXPECT_EQ(w, Ration(2, 1));
    EXPECT_EQ(h, Ration(3, 1));
    EXPECT_EQ(mapping, kMappingFit);
    Map placed;
    page->queryObjAreaInfo(0, placed);
    // The map is in page pixels: half an inch at 1440 per inch is 720.
    EXPECT_EQ(placed.xOffset().value(), 720.0);
    EXPECT_EQ(placed.xScale().value(), 1.0);
    EXPECT_EQ(codeOf(PagePars::setPresObjArea(*page, 1, Ration(0, 1), Ration(0, 1), Ration(1, 1), Ration(1, 1),
                                              Ration(0, 1), Ration(0, 1), kUnitInch, 0, 0)),
              kErrIndexBeyondCount);
    EXPECT_EQ(PagePars::rotatePresObj(*page, 0, 90), 0u);
}

TEST(Page, ResourcesAndTheResolutionSummaries)
{
    auto page = blankPage();
    // An empty page answers 1 per inch and 1 bit, not zero.
    EXPECT_EQ(page->queryPresObjYResolution().value().value(), 1.0) << "an empty page";
    EXPECT_EQ(page->queryPresObjXResolution().getUnit(), kUnitInch);
    EXPECT_EQ(page->queryMaxResolution().value().value(), 1.0);
    EXPECT_EQ(page->queryMaxResolution2().getUnit(), kUnitInch);
    std::uint16_t bits = 0;
    EXPECT_EQ(page->queryMaxBitsPerPixel(bits), 0u);
    EXPECT_EQ(bits, 1);

    ObjectValues grey;
    grey.dpi = 200;
    grey.bits = 8;
    grey.colour = 3;
    grey.bytes = 100;
    // The order 300, 200, 0 tells the two rules apart: the last positive resolution is 200 and the
    // largest is 300. With the first two swapped, both would answer 300.
    ASSERT_EQ(insertAt(*page, 0, newShape("a", 300)), 0u);
    ASSERT_EQ(insertAt(*page, 1, new Shape(grey)), 0u);
    ASSERT_EQ(insertAt(*page, 2, newShape("flat", 0)), 0u);
    EXPECT_EQ(page->queryPresObjYResolution().value().value(), 200.0) << "the last positive one";
    EXPECT_EQ(page->queryMaxResolution().value().value(), 300.0) << "the largest";
    EXPECT_EQ(page->queryMaxResolution2().value().value(), 300.0);
    EXPECT_EQ(page->queryMaxBitsPerPixel(bits), 0u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(page->queryMaxColorSpace(), 3u);

    Recorder added;
    page->setCallback(&added, kPageAdded, false);
    Shape* kept = newShape("kept");
    ASSERT_EQ(page->insertResource(0, kept), 0u);
    // A refused resource stays the caller's, so it is held here. The page has one resource at this
    // point, so index 2 lies one past the place to append.
    std::unique_ptr<Shape> beyond(newShape());
    EXPECT_EQ(codeOf(page->insertResource(2, beyond.get())), kErrIndexBeyondCount);
    ASSERT_EQ(added.told.size(), 1u);
    EXPECT_EQ(added.told[0].second, reinterpret_cast<std::uintptr_t>(static_cast<Resource*>(kept)));
    std::uint32_t bytes = 0;
    ASSERT_EQ(page->queryByteSize(bytes), 0u);
    // Objects and resources both count: 10 for a, 100 for the grey one, 10 for flat and 10 for the
    // resource kept. The refused shape adds nothing.
    EXPECT_EQ(bytes, 10u + 100u + 10u + 10u);
    EXPECT_EQ(codeOf(page->insertResource(0, kept)), kErrAlreadyHeld);
    Resource* taken = nullptr;
    ASSERT_EQ(page->removeResourceAt(0, taken), 0u);
    EXPECT_EQ(taken, kept);
    EXPECT_EQ(kept->queryOwner(), nullptr);
    EXPECT_EQ(codeOf(page->removeResource(kept)), kErrNotHeld);
    delete kept;

    // No page holds itself, its clone, or the page that holds it.
    auto outer = blankPage("outer");
    auto inner = blankPage("inner");
    ASSERT_EQ(outer->insertResource(0, inner.get()), 0u);
    // The outer page owns the inner one from the insertion on, so the unique_ptr must let go or
    // the page would be freed twice.
    Page* held = inner.release();
    // A clone shares the body of its page, so taking it in would close the same circle as taking
    // in the page itself.
    std::unique_ptr<Resource> clone(outer->clone());
    for (Resource* refused : {static_cast<Resource*>(outer.get()), clone.get()})
        EXPECT_EQ(codeOf(held->insertResource(0, refused)), kErrBadArgument);
    EXPECT_EQ(codeOf(outer->insertResource(0, clone.get())), kErrBadArgument);
}

// --- the parse ---

TEST(PageParse, StreamsOfOnePage)
{
    // The code is what the first count answers; resources and objects are what the page holds once
    // a second count has succeeded.
    struct Case {
        const char* what;
        Script script;
        std::uint32_t resources, objects;
        std::uint16_t code;   // of the count's answer
    } cases[] = {
        {"just the page metaobject and its end", {page(), end()}, 0, 0, 0},
        {"two areas in a row keep the second", {page(), area(0, 0), area(720, 0), shape(), end()}, 0, 1, 0},
        {"an area and no object", {page(), area(), end()}, 0, 0, 0},
        {"the stream ends while a resource page is skipped",
         {page(), group(), shape("image"), page("overlay"), area(), streamEnd()},
         2, 0, kErrUnexpectedMetaobj},
        {"a nested structure inside a resource page",
         {page(), group(), page("overlay"), group("inner"), end(), area(), shape(), end(), end(), end()}, 1, 0, 0},
        {"the stream ends inside the page", {page(), area(), shape("kept"), streamEnd()}, 0, 1, kErrUnexpectedMetaobj},
        {"a document metaobject where an area belongs", {page(), doc(), area(), shape()}, 0, 0, kErrUnexpectedMetaobj},
        // The area stays pending, and the next parse reads on from there.
        {"presentation data that make no object", {page(), area(), barren(), area(), shape(), end()}, 0, 1,
         kErrNoMemory},
    };
    for (Case& c : cases) {
        // The page is built afresh for each case, and construction succeeds for all of them: the
        // faults lie after the page metaobject and show up in the first count.
        auto p = pageOver(c.script);
        std::uint32_t objects = 9, resources = 9;
        const Error counted = p->queryNumPresObj(objects);
        EXPECT_EQ(codeOf(counted), c.code) << c.what;
        if (isError(counted)) {
            EXPECT_EQ(objects, 0u) << c.what << ": a failed count counts nothing";
        }
        // Once complete, the page says so, and keeps what it read.
        EXPECT_EQ(p->queryNumPresObj(objects), 0u) << c.what;
        // A repeated count answers 0 even where the first one failed. In the barren case this
        // second round is what reads the remaining area and shape, and so finds the one object.
        EXPECT_EQ(p->queryNumResources(resources), 0u) << c.what;
        EXPECT_EQ(objects, c.objects) << c.what;
        EXPECT_EQ(resources, c.resources) << c.what;
        EXPECT_EQ(p->parseState(), kPageComplete) << c.what;
    }
    auto twoAreas = pageOver({page(), area(0, 0), area(720, 0), shape(), end()});
    ObjEntry* entry = nullptr;
    ASSERT_EQ(twoAreas->queryObjEntry(0, entry), 0u);
    // The area at 0 was replaced before any object came, so the object gets the origin of the
    // second, 720, and its map starts there too.
    EXPECT_EQ(entry->area->values().originX, 720);
    EXPECT_EQ(entry->entryMap.xOffset().value(), 720.0);
    EXPECT_EQ(entry->entryMap.xScale().value(), 1.0);
    twoAreas.reset();
    EXPECT_EQ(liveObjects(), 0);
}

TEST(PageParse, AResourceGroupOfAnImageAndAnOverlayPage)
{
    auto p = pageOver({page("P"), group(), shape("image"), page("overlay"), area(), shape("on overlay"), end(), end(),
                       area(), shape("on page"), end()});
    Recorder added;
    // This is early enough, as construction has read only the head; a listener set after the first
    // count would miss the notices.
    p->setCallback(&added, kPageAdded, false);
    std::uint32_t resources = 0;
    ASSERT_EQ(p->queryNumResources(resources), 0u);
    ASSERT_EQ(resources, 2u);
    Resource* image = nullptr;
    Resource* overlay = nullptr;
    p->queryResource(0, image);
    p->queryResource(1, overlay);
    EXPECT_EQ(nameOf(*image), "image");
    EXPECT_EQ(overlay->kind(), kSimKindPage);
    EXPECT_EQ(nameOf(*overlay), "overlay");
    EXPECT_EQ(overlay->queryOwner(), p.get());
    // The shape on the overlay is not among them. The page skips the overlay's content, which the
    // overlay reads later for itself.
    ASSERT_EQ(added.told.size(), 3u) << "the image, the overlay page, the page's own object";
    EXPECT_EQ(added.told[0].second, reinterpret_cast<std::uintptr_t>(image));
    EXPECT_EQ(added.told[1].second, reinterpret_cast<std::uintptr_t>(overlay));
    // The overlay reads its own content from its own pipe.
    auto& onOverlay = static_cast<Page&>(*overlay);
    // Adding the overlay as a resource has not parsed it: its own first count, below, does that.
    EXPECT_EQ(onOverlay.parseState(), kPageHeadRead);
    std::uint32_t count = 0;
    ASSERT_EQ(onOverlay.queryNumPresObj(count), 0u);
    EXPECT_EQ(count, 1u);
    PData* object = nullptr;
    p->queryPresObj(0, object);
    EXPECT_EQ(nameOf(*object), "on page");

    // A request for a name among the page's resources.
    const NLStr name("overlay", 850);
    Resource* found = nullptr;
    EXPECT_EQ(p->notify(kPageLocate, requestFor(name, &found), true), 0u);
    ASSERT_NE(found, nullptr) << "a page resource is handed out as a clone";
    EXPECT_EQ(nameOf(*found), "overlay");
    // The clone handed out belongs to the one who asked.
    delete found;
}

TEST(PageParse, AListenerThatFailsLeavesTheParseWhereItWas)
{
    // The overlay page is the page's before the listener is told: a failing
    // listener does not make the next parse read the overlay's content as
    // the page's own resources.
    auto p = pageOver({page(), group(), page("overlay"), area(), shape("on overlay"), end(), end(), area(),
                       shape("mine"), end()});
    Recorder failing;
    failing.failWith = kErrBadValue;
    p->setCallback(&failing, kPageAdded, false);
    std::uint32_t count = 0;
    // The listener's error comes back through the count that set off the parse.
    EXPECT_EQ(codeOf(p->queryNumResources(count)), kErrBadValue);
    // The overlay is already held, and its content is what still has to be skipped.
    EXPECT_EQ(p->parseState(), kPageSkipping);
    failing.failWith = 0;
    // The parse resumes by skipping, so there is one resource and not two, and the object found is
    // the page's own and not the one on the overlay.
    ASSERT_EQ(p->queryNumResources(count), 0u);
    EXPECT_EQ(count, 1u);
    PData* object = nullptr;
    ASSERT_EQ(p->queryPresObj(0, object), 0u);
    EXPECT_EQ(nameOf(*object), "mine");
}

// The 3 counts from zero: page, area and shape are read, and the second area is the first entry
// not recognised.
TEST(PageParse, AnUnrecognisedStreamCountsWhatWasRead)
{
    // The parser does not recognise what follows the first object.
    auto p = pageOver({page(), area(), shape("read"), area(), shape("never")}, 3);
    std::uint32_t count = 0;
    const Error counted = p->queryNumPresObj(count);
    // The answer carries a code but is no error, so the count is valid. Callers have to test it
    // with isError; comparing with 0 would throw away the object that was read.
    EXPECT_FALSE(isError(counted));
    EXPECT_EQ(codeOf(counted), kErrIncomplete);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(p->parseState(), kPageAfterObject) << "the state stays where the parse stopped";
    PData* object = nullptr;
    EXPECT_EQ(p->queryPresObj(0, object), 0u);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(nameOf(*object), "read");
    std::unique_ptr<Resource> clone(p->clone());
    EXPECT_NE(clone, nullptr) << "a clone goes ahead over what was read";
}

// Clones made from two threads at once both need the shared body parsed, and the parse must still
// run just once. The script holds 200 areas, each with its shape, so that the threads have time to
// overlap, and 20 rounds give a race more chances to show.
TEST(PageParse, ParsedOnceHoweverOftenAskedAlsoFromTwoThreads)
{
    Script script{page()};
    for (int i = 0; i < 200; ++i) {
        script.push_back(area(i, 0));
        script.push_back(shape("s"));
    }
    script.push_back(end());
    for (int round = 0; round < 20; ++round) {
        auto p = pageOver(script);
        // Declared before the clones, so that the listener outlives every page that shares the
        // body.
        Recorder added;
        p->setCallback(&added, kPageAdded, false);
        std::unique_ptr<Resource> clones[2];
        std::uint32_t counts[2] = {0, 0};
        std::thread threads[2];
        for (int t = 0; t < 2; ++t) {
            // t is captured by value, since the loop changes it while the thread runs. Each thread
            // writes only its own slots, so the arrays need no lock.
            threads[t] = std::thread([&, t] {
                clones[t].reset(p->clone());
                // If a clone fails, its count stays 0 and the checks after the join report it;
                // there is no assertion inside the thread.
                if (clones[t])
                    static_cast<Page&>(*clones[t]).queryNumPresObj(counts[t]);
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(counts[0], 200u);
        EXPECT_EQ(counts[1], 200u);
        std::uint32_t count = 0;
        p->queryNumPresObj(count);
        // A second parse, or one object made by both threads, would push this past 200. The list
        // is read only after both joins.
        EXPECT_EQ(added.told.size(), 200u) << "each object made once";
        // The original and one clone go first, and the clone that is left must still answer from
        // the shared body.
        p.reset();
        clones[0].reset();
        EXPECT_EQ(static_cast<Page&>(*clones[1]).queryNumPresObj(count), 0u);
    }
    EXPECT_EQ(liveObjects(), 0);
}

TEST(PageParse, AStandAlonePresentationMetaobjectMakesAPageOfOneObject)
{
    ObjectValues v;
    v.name = "alone";
    Page page(new ShapeMetaobj(v));
    ASSERT_EQ(page.queryError(), 0u);
    std::int32_t w = 0, h = 0;
    page.querySize(w, h);
    // The page takes its size from the object, 1440 x 2880 page pixels.
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 2880);
    EXPECT_EQ(page.queryMixOption(), 1u);
    // The name stays with the object; the page made around it has an empty one.
    EXPECT_EQ(nameOf(page), "");
    ObjEntry* entry = nullptr;
    ASSERT_EQ(page.queryObjEntry(0, entry), 0u);
    EXPECT_EQ(entry->area->values().mapping, kMappingPositionToo);
    EXPECT_EQ(entry->object->queryOwner(), &page);
}

} // namespace
