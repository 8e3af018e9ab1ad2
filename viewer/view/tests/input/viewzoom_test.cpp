// The page view's zoom arithmetic: zoom steps, the typed percentage, and
// window rectangles through the page and back at every rotation.

#include "viewer/view/viewview.h"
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

TEST(ViewZoom, WindowRectangleThroughThePageAndBackAtEveryRotation)
{
    // A 2000 × 3000 page at 150 % in a 400 × 300 window, scrolled to (100, 60)
    // of the unrotated page; an item turned with the page and back.
    struct Case {
        std::uint16_t rotation;
        bool active;
    } cases[] = {{0, false}, {90, false}, {180, false}, {270, false}, {90, true}, {270, true}};
    for (const Case& c : cases) {
        CViewView view(nullptr);
        view.move({0, 0, 400, 300});
        view.pageWidth = 2000;
        view.pageHeight = 3000;
        view.rotation = c.rotation;
        view.scale = 1500;
        view.scrollX = 100;
        view.scrollY = 60;
        if (c.active) {
            view.active = true;
            view.SetScrollSizes({4500, 3000});
            view.ScrollToPosition(view.DeviceScrollPosition());
        }
        plat::gdi::RECT r{30, 40, 330, 240};
        std::int32_t dx = 1, dy = 1;
        view.ClientToPageRect(r, &dx, &dy);
        EXPECT_EQ(r.right - r.left, c.rotation % 180 ? 133 : 200) << c.rotation;
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        view.PageToClientRect(r);
        EXPECT_NEAR(r.left, 30, 1) << c.rotation << " active " << c.active;
        EXPECT_NEAR(r.top, 40, 1) << c.rotation << " active " << c.active;
        EXPECT_NEAR(r.right, 330, 1) << c.rotation << " active " << c.active;
        EXPECT_NEAR(r.bottom, 240, 1) << c.rotation << " active " << c.active;

        const plat::gdi::RECT item{10, 20, 110, 70};
        const plat::gdi::RECT turned = itemToPageOrientation(item, 2000, 3000, c.rotation);
        const plat::gdi::RECT back = pageOrientationToItem(turned, 2000, 3000, c.rotation);
        EXPECT_EQ(back.left, 10) << c.rotation;
        EXPECT_EQ(back.top, 20) << c.rotation;
        EXPECT_EQ(turned.right - turned.left, 100);
        EXPECT_EQ(back.bottom - back.top, 50);
    }
}
