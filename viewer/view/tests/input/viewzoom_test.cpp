// The page view's scale and place arithmetic: zoom steps, the typed
// percentage, and window rectangles through the page and back at every
// rotation.

#include "viewer/view/viewzoom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace viewer;

TEST(ViewZoom, StepsAreATenthOfTheScaleAndStopAtTheLimit)
{
    struct Case {
        std::uint32_t from, count;
        bool up;
        std::uint32_t minimum, maximum;
        std::vector<std::uint32_t> seen;   // the scale after each call of one step
        std::uint32_t after;               // one call of count steps
    } cases[] = {
        {13000, 4, true, 30, 16000, {14300, 15730, 16000, 16000}, 16000},
        {15000, 3, true, 30, 16000, {16000, 16000, 16000}, 16000},
        {1000, 3, true, 30, 16000, {1100, 1210, 1331}, 1331},
        {1000, 3, false, 30, 16000, {900, 810, 729}, 729},
        {5, 2, false, 1, 16000, {4, 3}, 3},
        {1, 2, false, 1, 16000, {1, 1}, 1},
        {33, 1, false, 30, 16000, {30}, 30},
    };
    for (const Case& c : cases) {
        std::uint32_t scale = c.from;
        for (std::size_t i = 0; i < c.seen.size(); ++i) {
            scale = zoomSteps(scale, 1, c.up, c.minimum, c.maximum);
            EXPECT_EQ(scale, c.seen[i]) << c.from << " step " << i;
        }
        EXPECT_EQ(zoomSteps(c.from, c.count, c.up, c.minimum, c.maximum), c.after) << c.from;
    }
    std::uint32_t steps = 0;
    EXPECT_EQ(zoomSteps(15000, 3, true, 30, 16000, &steps), 16000u);
    EXPECT_EQ(steps, 1u);
    EXPECT_EQ(clampScale(20, 30, 16000), 30u);
    EXPECT_EQ(clampScale(90000, 30, 16000), 16000u);
}

TEST(ViewZoom, TypedPercentageIsDigitsWithAnOptionalTrailingPercentSign)
{
    struct Case {
        const char* text;
        bool valid;
        std::uint64_t value;
    } cases[] = {
        {"150%", true, 150},       {"150", true, 150},           {"", true, 0},
        {"%", true, 0},            {"15.0", false, 0},           {"%50", false, 0},
        {"5 0", false, 0},         {"50%%", false, 0},           {"-5", false, 0},
        {"4294967296", true, 4294967295u},
        {"99999999999999999999999", true, 4294967295u},
    };
    for (const Case& c : cases) {
        std::uint64_t value = 7;
        EXPECT_EQ(parsePercent(c.text, value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ViewZoom, PageDistancesRoundHalfUp)
{
    EXPECT_EQ(pageToWindow(1000, 1234), 1234);
    EXPECT_EQ(pageToWindow(3, 1500), 5);    // 4.5 rounds up
    EXPECT_EQ(windowToPage(3, 2000), 2);    // 1.5 rounds up
    EXPECT_EQ(windowToPage(100, 30), 3333);
    EXPECT_EQ(pageToWindow(100, 0), 0);     // a scale of 0 counts as 1
}

TEST(ViewZoom, WindowRectangleThroughThePageAndBackAtEveryRotation)
{
    // A 2000 × 3000 page at 150 %, scrolled to (120, 90) of the window.
    struct Case {
        std::uint16_t rotation;
        plat::gdi::RECT page;   // what the window rectangle (30, 40, 330, 240) is on the unrotated page
    } cases[] = {
        {0, {100, 87, 300, 220}},
        {90, {87, 2700, 220, 2900}},
        {180, {1700, 2780, 1900, 2913}},
        {270, {1780, 100, 1913, 300}},
    };
    for (const Case& c : cases) {
        const PageMapping map{2000, 3000, c.rotation, 1500, 120, 90};
        plat::gdi::RECT r{30, 40, 330, 240};
        std::int32_t dx = 1, dy = 1;
        clientToPage(r, map, &dx, &dy);
        EXPECT_EQ(r.left, c.page.left) << c.rotation;
        EXPECT_EQ(r.top, c.page.top) << c.rotation;
        EXPECT_EQ(r.right, c.page.right) << c.rotation;
        EXPECT_EQ(r.bottom, c.page.bottom) << c.rotation;
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        pageToClient(r, map);
        EXPECT_NEAR(r.left, 30, 1) << c.rotation;
        EXPECT_NEAR(r.top, 40, 1) << c.rotation;
        EXPECT_NEAR(r.right, 330, 1) << c.rotation;
        EXPECT_NEAR(r.bottom, 240, 1) << c.rotation;

        // The scroll position to the scroll bars and back.
        const ScrollGeometry g{2000, 3000, c.rotation, 1500, 400, 300};
        for (ScrollPoint p : {ScrollPoint{0, 0}, ScrollPoint{300, 600}})
            EXPECT_EQ(scrollFromDevice(scrollToDevice(p, g), g), p) << c.rotation;
        // An item turned with the page and back keeps its place and size.
        const plat::gdi::RECT item{10, 20, 110, 70};
        const plat::gdi::RECT back = pageOrientationToItem(itemToPageOrientation(item, 2000, 3000, c.rotation), 2000, 3000,
                                                      c.rotation);
        EXPECT_EQ(back.left, 10);
        EXPECT_EQ(back.top, 20);
        EXPECT_EQ(back.right - back.left, 100);
        EXPECT_EQ(back.bottom - back.top, 50);
    }
}

TEST(ViewZoom, WindowRectangleBeforeThePageMovesOntoItAndIsCutAtItsEdges)
{
    const PageMapping map{200, 100, 0, 1000, -20, 0};
    plat::gdi::RECT r{0, 0, 300, 50};
    std::int32_t dx = 0, dy = 5;
    clientToPage(r, map, &dx, &dy);
    EXPECT_EQ(dx, -20);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 200);   // 300 wide, moved by 20, cut at the page's width
    EXPECT_EQ(r.bottom, 50);
}
