// viewer/frames/tests/oldbars_test.cpp — the status bar's font and height and
// the comment bar's buttons.
#include "viewer/frames/oldbars.h"

#include "platform/module.h"

#include <gtest/gtest.h>

TEST(ViewerBars, TheStatusFontFollowsTheCodePageAndTheShell)
{
    struct Case {
        int codePage;
        int charset;
    } cases[] = {{932, 128}, {949, 129}, {950, 136}, {1252, 0}, {1255, 177}, {437, 0}, {1251, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::charsetOfCodePage(c.codePage), c.charset) << c.codePage;

    const plat::ModuleHandle resources = plat::loadModule("lumovire.dll");   // names no face of its own
    viewer::StatusFontSpec spec = viewer::statusFontSpec(resources, true, 96, 932, false);
    EXPECT_EQ(spec.height, -11);   // 8 points at 96 pixels an inch, rounded
    EXPECT_EQ(spec.charset, 128);
    EXPECT_EQ(spec.face, "SYSTEM");
    EXPECT_EQ(spec.weight, 400);
    EXPECT_EQ(spec.pitchAndFamily, 0x22);
    spec = viewer::statusFontSpec(resources, false, 120, 1255, true);
    EXPECT_EQ(spec.height, -17);   // 10 points at 120
    EXPECT_EQ(spec.charset, 177);
    EXPECT_EQ(spec.pitchAndFamily, 0);   // a double-byte system keeps the default pitch

    EXPECT_EQ(viewer::statusBarHeight(16, 3, 2, 1, true), 20);
    EXPECT_EQ(viewer::statusBarHeight(16, 3, 2, 1, false), 19);
    EXPECT_EQ(viewer::mulDiv(-8, 96, 72), -11);
    EXPECT_EQ(viewer::mulDiv(1, 1, 0), -1);
}

TEST(ViewerBars, TheCommentBarKeepsItsSlotsUntilTheRebuild)
{
    const auto plain = viewer::commentBarSlots(false);
    for (std::size_t i = 21; i < viewer::kCommentBarSlots; ++i)
        EXPECT_EQ(plain[i], viewer::kEmptySlot) << i;
    const std::vector<std::uint32_t> shown = viewer::rebuiltButtons(plain);
    EXPECT_EQ(shown.size(), 20u);   // the 21 slots filled, less the separator at the end
    EXPECT_EQ(shown.front(), 32787u);
    EXPECT_EQ(shown.back(), 32818u);

    const auto extra = viewer::commentBarSlots(true);
    EXPECT_EQ(extra[21], 32771u);
    EXPECT_EQ(extra[29], 32844u);
    const std::vector<std::uint32_t> all = viewer::rebuiltButtons(extra);
    EXPECT_EQ(all.back(), 32844u);
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_FALSE(all[i] == 0 && all[i - 1] == 0) << i;
}
