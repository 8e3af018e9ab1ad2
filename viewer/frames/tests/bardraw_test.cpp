// viewer/frames/tests/bardraw_test.cpp — the bars' drawing data by system and
// the 3-D frame as its pixels show it.
#include "viewer/frames/bardraw.h"

#include "platform/system.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plat::gdi::COLORREF;

constexpr COLORREF kUntouched = 0x00FFFFFE;
constexpr COLORREF B = viewer::kBlack, W = viewer::kWhite, D = viewer::kDarkGray, L = viewer::kLightGray,
                   N = viewer::kActiveCaption, U = kUntouched;

} // namespace

TEST(ViewerBarDrawing, TheFlagsFollowTheSystemsVersion)
{
    struct Case {
        std::uint32_t platform;
        int major, minor;
        std::uint16_t word;
        bool nonNt, newShell, win32s;
        int border;
    } cases[] = {
        {plat::VER_PLATFORM_WIN32_NT, 6, 1, 0x0601, false, true, false, 2},
        {plat::VER_PLATFORM_WIN32_NT, 3, 51, 0x0333, false, false, false, 1},
        {plat::VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A, true, true, false, 2},
        {plat::VER_PLATFORM_WIN32_WINDOWS, 3, 10, 0x030A, true, false, true, 1},
    };
    for (const Case& c : cases) {
        const viewer::BarDrawData d = viewer::BarDrawData::fromSystem(c.platform, c.major, c.minor, 96, 120);
        const std::string what = std::to_string(c.major) + "." + std::to_string(c.minor);
        EXPECT_EQ(d.windowsVersion, c.word) << what;
        EXPECT_EQ(d.nonNt, c.nonNt) << what;
        EXPECT_EQ(d.newShell, c.newShell) << what;
        EXPECT_EQ(d.oldShell, !c.newShell) << what;
        EXPECT_EQ(d.win32s, c.win32s) << what;
        EXPECT_EQ(d.borderX, c.border) << what;
        EXPECT_EQ(d.borderY, c.border) << what;
        EXPECT_EQ(d.pixelsPerInchY, 120) << what;
        ASSERT_TRUE(d.shadowPen.has_value()) << what;
        EXPECT_EQ(d.shadowPen->colour, viewer::kDarkGray) << what;
        EXPECT_EQ(d.faceBrush->colour, viewer::kLightGray) << what;
    }
    viewer::BarDrawData d = viewer::BarDrawData::fromSystem(plat::VER_PLATFORM_WIN32_NT, 6, 0, 96, 96);
    d.buttonFace = 0x00D4D0C8;
    d.rebuildColours();
    EXPECT_EQ(d.faceBrush->colour, 0x00D4D0C8u);   // the old objects are replaced
    EXPECT_EQ(viewer::barDragPosition().index, -1);
    EXPECT_EQ(viewer::barDragPosition().bar, nullptr);
}

TEST(ViewerBarDrawing, TheThreeDFrameDrawsItsRingsAndLeavesTheInside)
{
    // Pixels along the diagonal from the top left (0,0 .. 4,4), then along
    // the bottom-right corner inwards (11,11 .. 8,8), of a 12 by 12 frame.
    struct Case {
        const char* what;
        bool raised, active, twice;
        COLORREF diagonal[5];
        COLORREF corner[4];
        plat::gdi::RECT inner;
    } cases[] = {
        {"raised", true, false, false, {B, W, U, U, U}, {B, D, D, U}, {2, 2, 11, 11}},
        {"raised twice", true, false, true, {B, W, W, L, U}, {B, D, D, D}, {3, 3, 10, 10}},
        {"sunken", false, false, false, {B, D, U, U, U}, {B, L, L, U}, {2, 2, 11, 11}},
        {"sunken twice", false, false, true, {B, D, D, D, U}, {B, W, W, U}, {3, 3, 11, 11}},
        {"sunken twice, active", false, true, true, {B, D, D, D, U}, {B, N, N, U}, {3, 3, 11, 11}},
        {"raised, active changes nothing", true, true, false, {B, W, U, U, U}, {B, D, D, U}, {2, 2, 11, 11}},
    };
    for (const Case& c : cases) {
        plat::gdi::Window surface(12, 12, plat::gdi::DeviceKind::trueColour);
        plat::gdi::Dc& dc = surface.dc();
        dc.selectBrush({plat::gdi::BS_SOLID, kUntouched});
        dc.selectPen({plat::gdi::PS_NULL, 1, 0});
        dc.rectangle(0, 0, 13, 13);
        dc.selectPen({plat::gdi::PS_SOLID, 3, 0x123456});
        plat::gdi::RECT r{0, 0, 12, 12};
        viewer::drawFrame3D(&dc, &r, c.raised, c.active, c.twice);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(dc.pixel(i, i), c.diagonal[i]) << c.what << " at " << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dc.pixel(11 - i, 11 - i), c.corner[i]) << c.what << " at " << 11 - i;
        EXPECT_EQ(r.left, c.inner.left) << c.what;
        EXPECT_EQ(r.top, c.inner.top) << c.what;
        EXPECT_EQ(r.right, c.inner.right) << c.what;
        EXPECT_EQ(r.bottom, c.inner.bottom) << c.what;
        // The context's own pen is back.
        const plat::gdi::DcPen after = dc.selectPen({});
        EXPECT_EQ(after.colour, 0x123456u) << c.what;
        EXPECT_EQ(after.width, 3) << c.what;
    }
    plat::gdi::RECT r{0, 0, 4, 4};
    viewer::drawFrame3D(nullptr, &r, true, false, false);
    EXPECT_EQ(r.left, 0);   // nothing drawn, nothing changed
    plat::gdi::Window surface(4, 4, plat::gdi::DeviceKind::trueColour);
    viewer::drawFrame3D(&surface.dc(), nullptr, true, false, false);
}
