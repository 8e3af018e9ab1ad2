// Pages laid onto a device context: the fit codes, the show record's
// flags, the copy into the caller's rectangle and into bitmaps.

#include "viewer/engines/text/fit.h"
#include "viewer/engines/text/tests/text_fixture.h"

#include "viewer/engines/manager/devicecontext.h"

#include "platform/gdisurface.h"
#include "platform/slot.h"

#include <memory>

using namespace texttest;
namespace gdi = plat::gdi;

namespace {

// The record is value-initialised, so the fields not passed in, such as dc, noPaint, rotation and
// extra, start at zero and each test switches on just the ones it needs. A default source of four
// zeros means an origin at the page's corner for the fit codes that work out the far edges
// themselves.
QzShowRecord show(std::int32_t fit, QzRect destination, QzRect source = {0, 0, 0, 0}, std::int32_t scale = 1000)
{
    QzShowRecord r{};
    r.destination = destination;
    r.source = source;
    r.fit = fit;
    r.scale = scale;
    return r;
}

bool sameRect(const QzRect& a, const QzRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// fitPage rewrites the record it is given, so each case holds the record as passed in and the
// rectangles and scale expected afterwards. The page is 792 by 1024 throughout and a scale of 1000
// is one to one. With code 106, 396/792 gives 500 and 1024/1024 gives 1000; the smaller wins, so
// the destination's height shrinks to 512.
TEST(TextEngineFit, TheFitCodesChooseTheRectanglesAndTheScale)
{
    // Codes 100 and 102 trim whichever side runs out first. At scale 2000 a destination of 1000
    // covers 500 page units, so the source runs from 100 to 600. At scale 500 it would cover 2000,
    // more than the page has, so the destination shrinks to 396 by 512 instead. Stretching has no
    // single scale and reports -1. Failing cases keep the scale and destination they came with,
    // but code 102 from x = 792 has its source's far edges filled in before the zero width is
    // found.
    struct Case {
        const char* what;
        QzShowRecord in;
        lumotext::Fit fit;
        QzRect destination, source;
        std::int32_t scale;
    } cases[] = {
        {"whole page, the width decides", show(106, {0, 0, 396, 1024}), lumotext::Fit::draw, {0, 0, 396, 512},
         {0, 0, 792, 1024}, 500},
        {"fit to width, the page is taller", show(102, {0, 0, 396, 400}), lumotext::Fit::draw, {0, 0, 396, 400},
         {0, 0, 792, 800}, 500},
        {"fit to height alike", show(104, {0, 0, 1000, 512}), lumotext::Fit::draw, {0, 0, 396, 512},
         {0, 0, 792, 1024}, 500},
        {"scale 2000 from (100, 100)", show(100, {0, 0, 1000, 1000}, {100, 100, 0, 0}, 2000), lumotext::Fit::draw,
         {0, 0, 1000, 1000}, {100, 100, 600, 600}, 2000},
        {"scale 500: the page ends first", show(100, {0, 0, 1000, 1000}, {0, 0, 0, 0}, 500), lumotext::Fit::draw,
         {0, 0, 396, 512}, {0, 0, 792, 1024}, 500},
        {"stretched", show(101, {5, 5, 50, 60}), lumotext::Fit::draw, {5, 5, 50, 60}, {0, 0, 792, 1024}, -1},
        {"a source rectangle, the width decides", show(107, {0, 0, 100, 400}, {0, 0, 200, 200}), lumotext::Fit::draw,
         {0, 0, 100, 100}, {0, 0, 200, 200}, 500},
        {"source origin past the page", show(100, {0, 0, 10, 10}, {800, 0, 0, 0}), lumotext::Fit::nothingToDraw,
         {0, 0, 10, 10}, {800, 0, 0, 0}, 1000},
        {"a source reaching outside", show(107, {0, 0, 10, 10}, {0, 0, 800, 10}), lumotext::Fit::outside,
         {0, 0, 10, 10}, {0, 0, 800, 10}, 1000},
        {"an empty source", show(107, {0, 0, 10, 10}, {5, 5, 5, 10}), lumotext::Fit::zeroExtent, {0, 0, 10, 10},
         {5, 5, 5, 10}, 1000},
        {"no width right of the origin", show(102, {0, 0, 10, 10}, {792, 0, 0, 0}), lumotext::Fit::zeroExtent,
         {0, 0, 10, 10}, {792, 0, 792, 1024}, 1000},
        {"fit code 99", show(99, {0, 0, 10, 10}), lumotext::Fit::unknownCode, {0, 0, 10, 10}, {0, 0, 0, 0}, 1000},
        {"fit code 108", show(108, {0, 0, 10, 10}), lumotext::Fit::unknownCode, {0, 0, 10, 10}, {0, 0, 0, 0}, 1000},
    };
    // The loop variable is a non-const reference because fitPage changes c.in, and the checks
    // after it read that changed record.
    for (Case& c : cases) {
        EXPECT_EQ(lumotext::fitPage(c.in, 792, 1024), c.fit) << c.what;
        EXPECT_TRUE(sameRect(c.in.destination, c.destination))
            << c.what << ": " << c.in.destination.right << "," << c.in.destination.bottom;
        EXPECT_TRUE(sameRect(c.in.source, c.source))
            << c.what << ": " << c.in.source.left << "," << c.in.source.top << "," << c.in.source.right << ","
            << c.in.source.bottom;
        EXPECT_EQ(c.in.scale, c.scale) << c.what;
    }
}

namespace {

// Each test here starts with page 1 of a one-file document already open. The handles start at 0
// because TearDown also runs when an ASSERT in SetUp has stopped it halfway.
class TextEngineShow : public TextEngineTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the calls below go through the engine it prepares.
        TextEngineTest::SetUp();
        file_ = openFile(script("page.txt", "kind=3\n"));
        doc_ = newDocument();
        ASSERT_EQ(addFile(doc_, file_), 1);
        page_ = initPage(doc_, 1);
        ASSERT_NE(page_, 0u);
    }
    void TearDown() override
    {
        // Handles are given back in the reverse order of opening, and the base fixture goes last
        // because these calls still need the engine. A file stays alive while one of its pages is
        // open, so the page has to go before closing the file can end it.
        deInitPage(page_);
        deInitDocument(doc_);
        closeFile(file_);
        TextEngineTest::TearDown();
    }
    // The record is passed by pointer and comes back changed: the tests read the fitted source,
    // destination and scale from the same variable.
    std::int32_t showPage(QzShowRecord& r)
    {
        return fn<std::int32_t (*)(std::uint32_t, QzShowRecord*)>("ImageEngShowPage")(page_, &r);
    }

    std::uint32_t file_ = 0, doc_ = 0, page_ = 0;
};

} // namespace

TEST_F(TextEngineShow, TheShowRecordIsFittedDrawnAtItsOriginOrOnlyMeasured)
{
    // A window of 400 by 300: the page, black over its whole bitmap (kind 3),
    // goes where the destination says.
    gdi::Window window(400, 300, gdi::DeviceKind::trueColour);
    qzimg::DeviceContext context;
    context.surface = &window.dc();
    // The show record carries a slot id, not a pointer. The context is a local of this test, so
    // the slot merely refers to it and is released before the test ends.
    const std::uint32_t dc = plat::Slot<qzimg::DeviceContext>::adopt(&context).id();

    // The destination is 200 by 200 at scale 1000, so the source must come back as the page's
    // first 200 by 200 units.
    QzShowRecord r = show(100, {100, 50, 300, 250}, {0, 0, 0, 0}, 1000);
    r.dc = dc;
    // With noPaint set the call still fits the rectangles and succeeds, but neither the window nor
    // the viewer is touched.
    r.noPaint = 1;
    ASSERT_EQ(showPage(r), 1);
    EXPECT_TRUE(sameRect(r.source, {0, 0, 200, 200}));
    EXPECT_EQ(window.dc().pixel(150, 100), 0xFFFFFFu) << "nothing drawn";
    // Reading the log also empties it. The exact comparison after the next call relies on this
    // read having removed the entries from opening the file.
    EXPECT_EQ(viewerLog().find("draw"), std::string::npos) << "nor asked of the viewer";

    r.noPaint = 0;
    r.rotation = 90;   // drawn unrotated
    ASSERT_EQ(showPage(r), 1);
    // These four pixels pin down the edges: left and top are included, right and bottom are not.
    // Columns 100 to 299 and rows 50 to 249 are painted.
    EXPECT_EQ(window.dc().pixel(99, 100), 0xFFFFFFu);
    EXPECT_EQ(window.dc().pixel(100, 50), 0u);
    EXPECT_EQ(window.dc().pixel(299, 249), 0u);
    EXPECT_EQ(window.dc().pixel(300, 250), 0xFFFFFFu);
    EXPECT_EQ(window.dc().pixel(50, 25), 0xFFFFFFu) << "the destination's origin is kept";
    // The viewer counts pages from 0, so page 1 is asked for as 0. It is asked for the whole page
    // although just 200 by 200 of it is shown, which lets a later show with another rectangle use
    // the kept drawing.
    EXPECT_EQ(viewerLog(), "draw 0 12240x15800 (0,0,792,1024);");
    r = show(100, {0, 0, 10, 10});
    r.dc = dc;
    ASSERT_EQ(showPage(r), 1);
    EXPECT_EQ(viewerLog(), "") << "a drawn page is kept";

    // A scale above the page's maximum is lowered to 5000 rather than refused. No device context
    // is set here: measuring works without one.
    r = show(100, {0, 0, 100, 100}, {0, 0, 0, 0}, 6000);
    r.noPaint = 1;
    ASSERT_EQ(showPage(r), 1);
    EXPECT_EQ(r.scale, 5000);
    r = show(100, {0, 0, 100, 100}, {0, 0, 0, 0}, 0);
    EXPECT_EQ(showPage(r), 0);
    EXPECT_EQ(error(), 5u);
    // This record has no device context either, yet the error is 2, so the unknown fit code is
    // what gets reported.
    r = show(108, {0, 0, 100, 100});
    EXPECT_EQ(showPage(r), 0);
    EXPECT_EQ(error(), 2u);

    // The final value: the destination becomes the source, shown at scale
    // 1000 onto the page's own size, up to the page's edge.
    r = show(106, {10, 20, 110, 220});
    // The source takes its origin (10, 20) from the destination and reaches to (792, 1024). The
    // new destination starts at 0 and has that size: 792 - 10 = 782 and 1024 - 20 = 1004.
    r.extra = 1;
    r.noPaint = 1;
    ASSERT_EQ(showPage(r), 1);
    EXPECT_TRUE(sameRect(r.destination, {0, 0, 782, 1004}));
    EXPECT_TRUE(sameRect(r.source, {10, 20, 792, 1024}));
    EXPECT_EQ(r.scale, 1000);
    plat::Slot<qzimg::DeviceContext>::fromId(dc).release();

    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t)>("ImageEngGetPageMinScale")(page_), 50);
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t)>("ImageEngGetPageMaxScale")(page_), 5000);
    QzPaletteRecord palette{0, 0, 0};
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t, QzPaletteRecord*)>("ImageEngQueryNewPalette")(page_, &palette), 1);
    EXPECT_EQ(palette.value, 1);
}

TEST_F(TextEngineShow, APartOfThePageBecomesABitmapOnWhite)
{
    auto toBitmap = fn<std::int32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>("ImageEngRectOfPageToBitmap");
    struct Case {
        const char* what;
        QzRect area;
        // The bitmap's pixel at the quarter and three quarters of its width.
        gdi::COLORREF quarter, threeQuarters;
    } cases[] = {
        {"the whole page at half size", {0, 0, 792, 1024}, 0, 0},
        {"the right half past the page's edge", {396, 0, 1188, 1024}, 0, 0xFFFFFF},
    };
    // Both areas are 792 units wide and go into 396 columns, so one column covers two units. For
    // the second area column 99 is page x 396 + 198 = 594, still on the black page, while column
    // 297 is 396 + 594 = 990, past the edge at 792, and stays white.
    for (const Case& c : cases) {
        QzRect area = c.area;
        const std::int32_t id = toBitmap(page_, &area, {396, 512});
        ASSERT_NE(id, 0) << c.what;
        // The call returns a slot id. Releasing the slot hands the bitmap to this pointer, which
        // then deletes it through deleteObject even if a later check fails.
        std::unique_ptr<gdi::Bitmap, void (*)(gdi::Bitmap*)> bitmap(
            plat::Slot<gdi::Bitmap>::fromId(static_cast<std::uint32_t>(id)).release(), gdi::deleteObject);
        std::int32_t w = 0, h = 0;
        gdi::bitmapSize(bitmap.get(), w, h);
        EXPECT_EQ(w, 396);
        EXPECT_EQ(h, 512);
        std::unique_ptr<gdi::Dc> dc(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
        dc->select(bitmap.get());
        EXPECT_EQ(dc->pixel(99, 256), c.quarter) << c.what;
        EXPECT_EQ(dc->pixel(297, 256), c.threeQuarters) << c.what;
        dc->select(nullptr);
    }
    // Left equals right, so the area has no width. That has its own detail, 46, whereas a missing
    // rectangle is a plain argument error, 5.
    QzRect empty{10, 10, 10, 20};
    EXPECT_EQ(toBitmap(page_, &empty, {10, 10}), 0);
    EXPECT_EQ(error(), 46u << 16 | 2500);
    EXPECT_EQ(toBitmap(page_, nullptr, {10, 10}), 0);
    EXPECT_EQ(error(), 5u);
}
