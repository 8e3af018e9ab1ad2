// viewer/frames/tests/oldbars_test.cpp — the status bar's font and height and
// the comment bar's buttons.
#include "viewer/frames/oldbars.h"
#include "viewer/frames/bardraw.h"

#include "platform/gdisurface.h"
#include "platform/module.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ViewerBars, TheStatusFontFollowsTheCodePageAndTheShell)
{
    // The last two rows fix the fallback: 437 and 1251 have no charset of their own here and give
    // 0, the same answer as 1252.
    struct Case {
        int codePage;
        int charset;
    } cases[] = {{932, 128}, {949, 129}, {950, 136}, {1252, 0}, {1255, 177}, {437, 0}, {1251, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::charsetOfCodePage(c.codePage), c.charset) << c.codePage;

    // The module handle is needed because the spec looks to the resources for a face first; with
    // none named there, the face asserted below is what it falls back on.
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

    // The two calls differ in the last argument alone, so that flag is worth exactly one pixel of
    // height.
    EXPECT_EQ(viewer::statusBarHeight(16, 3, 2, 1, true), 20);
    EXPECT_EQ(viewer::statusBarHeight(16, 3, 2, 1, false), 19);
    // Rounding goes to the nearest whole number, away from zero for negatives: -8 * 96 / 72 is
    // -10.67 and gives -11, where plain integer division would give -10. A zero divisor gives -1
    // and does not trap, as the Windows MulDiv does.
    EXPECT_EQ(viewer::mulDiv(-8, 96, 72), -11);
    EXPECT_EQ(viewer::mulDiv(1, 1, 0), -1);
}

TEST(ViewerBars, TheCommentBarKeepsItsSlotsUntilTheRebuild)
{
    // Without the extra buttons the array keeps its full length, and the slots from 21 on hold the
    // empty marker. An empty slot is not a separator: separators are 0 and survive a rebuild
    // between buttons.
    const auto plain = viewer::commentBarSlots(false);
    for (std::size_t i = 21; i < viewer::kCommentBarSlots; ++i)
        EXPECT_EQ(plain[i], viewer::kEmptySlot) << i;
    // The rebuild works on a copy of the slots and returns a list without the gaps, so an index
    // into the slots must not be used on the result.
    const std::vector<std::uint32_t> shown = viewer::rebuiltButtons(plain);
    EXPECT_EQ(shown.size(), 20u);   // the 21 slots filled, less the separator at the end
    EXPECT_EQ(shown.front(), 32787u);
    EXPECT_EQ(shown.back(), 32818u);

    const auto extra = viewer::commentBarSlots(true);
    EXPECT_EQ(extra[21], 32771u);
    EXPECT_EQ(extra[29], 32844u);
    const std::vector<std::uint32_t> all = viewer::rebuiltButtons(extra);
    EXPECT_EQ(all.back(), 32844u);
    // Starts at 1 because each entry is compared with the one before it. Two zeros side by side
    // would show as a double separator once the empty slots are dropped.
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_FALSE(all[i] == 0 && all[i - 1] == 0) << i;
}

TEST(ViewerBars, TheStatusBarStretchesOnePaneAndRepaintsOnlyWhatChanged)
{
    viewer::COldStatusBar bar;
    ASSERT_TRUE(bar.Create(59393));
    // Three indicators fix the pane count, so the valid indexes are 0 to 2. This has to come
    // before SetPaneInfo, which refuses index 3 below.
    const std::uint32_t ids[] = {0, 635, 625};
    ASSERT_TRUE(bar.SetIndicators(ids, 3));
    ASSERT_TRUE(bar.SetPaneInfo(0, 0, viewer::kPaneStretch, 0));
    ASSERT_TRUE(bar.SetPaneInfo(1, 635, viewer::kPaneNoBorders, 60));
    ASSERT_TRUE(bar.SetPaneInfo(2, 625, 0, 100));
    EXPECT_FALSE(bar.SetPaneInfo(3, 1, 0, 10));
    // The lookup goes from command id to pane position, and -1 means that no pane carries the id.
    EXPECT_EQ(bar.CommandToIndex(625), 2);
    EXPECT_EQ(bar.CommandToIndex(59137), -1);
    EXPECT_EQ(bar.CalcFixedLayout().cx, 32767);

    // A size grip at the right end takes its width from the stretching pane.
    const struct {
        int width, grip;
    } layouts[] = {{400, 0}, {800, 0}, {400, 17}};
    // One bar object goes through all three layouts, so each pass also shows that the rectangles
    // are worked out anew from the current width and grip. The fixed panes stay 60 and 100 wide,
    // and the first pane absorbs the difference. In the last layout the right pane ends at 400 -
    // 17 less the left border.
    for (const auto& l : layouts) {
        bar.setBarWidth(l.width);
        bar.setSizeGrip(l.grip);
        const auto stretch = bar.paneRect(0);
        const auto file = bar.paneRect(1);
        const auto page = bar.paneRect(2);
        EXPECT_EQ(file.right - file.left, 60) << l.width;
        EXPECT_EQ(page.right - page.left, 100) << l.width;
        EXPECT_EQ(file.left, stretch.right + viewer::COldStatusBar::kPaneGap) << l.width;
        EXPECT_EQ(page.right, l.width - l.grip - stretch.left) << l.width << " grip " << l.grip;   // the same border at both ends
    }
    // The last layout left a grip of 17 behind; the bar stays 400 wide for the repaint checks.
    bar.setSizeGrip(0);

    // The repaint list grows over the life of the bar, so the test compares against a starting
    // count and not against zero.
    const auto before = bar.repaints().size();
    EXPECT_TRUE(bar.SetPaneText(2, " 3 of 12"));
    EXPECT_TRUE(bar.SetPaneText(2, " 3 of 12"));
    ASSERT_EQ(bar.repaints().size(), before + 1);   // the same text again repaints nothing
    const auto page = bar.paneRect(2);
    EXPECT_EQ(bar.repaints().back().left, page.left + 1);   // a bordered pane less its border
    EXPECT_TRUE(bar.SetPaneText(1, "FILE"));
    EXPECT_EQ(bar.repaints().back().bottom, bar.paneRect(1).bottom - 1);   // a borderless one less its bottom line
    EXPECT_TRUE(bar.SetPaneText(1, "FILE", false));
    EXPECT_TRUE(bar.SetPaneText(1, "", false));
    EXPECT_FALSE(bar.pane(1).text.has_value());   // an empty text is kept as none
    // Index 7 is out of range, and the call reports it by returning false.
    EXPECT_FALSE(bar.SetPaneText(7, "x"));

    EXPECT_TRUE(bar.SetWindowText("Ready"));   // the bar's text is the first pane's
    EXPECT_EQ(bar.GetPaneText(0), "Ready");
    EXPECT_EQ(bar.GetWindowTextLength(), 5u);

    // Disabling hides the text without discarding it: the shown text turns empty while GetPaneText
    // still returns the stored one, so enabling needs no new SetPaneText.
    bar.EnablePane(2, false);
    EXPECT_EQ(bar.paneShownText(2), "");
    EXPECT_EQ(bar.GetPaneText(2), " 3 of 12");
    bar.EnablePane(2, true);
    EXPECT_EQ(bar.paneShownText(2), " 3 of 12");
}

namespace {

// The thumbnail bar's way: no button is ever pressed.
class NeverPressed : public viewer::COldToolBar {
public:
    // Both mouse handlers depend on this virtual call: with -1 for every point, LButtonDown
    // records no pressed button and LButtonUp has no command to return.
    int HitTest(int, int) const override { return -1; }
};

} // namespace

TEST(ViewerBars, TheToolBarLaysButtonsInARowAndHitsOnlyButtons)
{
    viewer::COldToolBar bar;
    ASSERT_TRUE(bar.Create(32767));
    EXPECT_EQ(bar.buttonSize().cx, 23);
    EXPECT_EQ(bar.imageSize().cy, 15);
    const std::uint32_t ids[] = {32801, 0, 32802, 32803};
    ASSERT_TRUE(bar.SetButtons(ids, 4));
    // Image numbers count real buttons only. Index 0 takes image 0, the separator at index 1 takes
    // none, and so index 2 takes image 1. Using the button index as the image index would shift
    // every picture after a separator.
    EXPECT_EQ(bar.button(2).image, 1);   // separators take no image

    const auto first = bar.GetItemRect(0);
    const auto gap = bar.GetItemRect(1);
    const auto third = bar.GetItemRect(2);
    EXPECT_EQ(gap.left, first.right);
    EXPECT_EQ(gap.right - gap.left, viewer::COldToolBar::kSeparatorWidth);
    EXPECT_EQ(third.left, gap.right);
    // Rectangles are half open: the pixel at right - 1, bottom - 1 still belongs to the button,
    // while a point on the bottom edge itself is a miss. Separators and points left of the bar
    // give -1 as well.
    struct Hit {
        int x, y, index;
    } hits[] = {{first.left, first.top, 0},      {first.right - 1, first.bottom - 1, 0}, {gap.left + 2, gap.top + 2, -1},
                {third.left + 1, third.top, 2},  {third.left, third.bottom, -1},          {-1, first.top, -1}};
    for (const Hit& h : hits)
        EXPECT_EQ(bar.HitTest(h.x, h.y), h.index) << h.x << "," << h.y;

    // A command needs the press and the release on the same button, though not on the same pixel.
    // LButtonUp then returns the button's id, and otherwise 0, which can't be mistaken for a
    // command because 0 is the separator id.
    bar.LButtonDown(third.left + 2, third.top + 2);
    EXPECT_EQ(bar.pressedIndex(), 2);
    EXPECT_EQ(bar.LButtonUp(third.left + 3, third.top + 3), 32802u);
    bar.LButtonDown(third.left + 2, third.top + 2);
    EXPECT_EQ(bar.LButtonUp(first.left + 1, first.top + 1), 0u);   // released over another button

    // Three rows of 30 that share 12 pixels of overhead: 3 * 18 + 12 = 66, and the 6 added in the
    // next line makes the 72 checked after it.
    bar.SetSizes({40, 3 * (30 - 12) + 12}, {1, 1});
    bar.SetHeight(bar.buttonSize().cy + 6);
    EXPECT_EQ(bar.height(), 72);
    EXPECT_EQ(bar.GetItemRect(0).right - bar.GetItemRect(0).left, 40);

    NeverPressed thumbs;
    thumbs.SetButtons(ids, 4);
    // This point lies on the first button in the default layout, so a plain tool bar would take
    // the press; only the override stops it.
    thumbs.LButtonDown(first.left + 1, first.top + 1);
    EXPECT_EQ(thumbs.pressedIndex(), -1);
    EXPECT_EQ(thumbs.LButtonUp(first.left + 1, first.top + 1), 0u);
}

TEST(ViewerBars, TheToolBarPaintsItsButtonsInsideTheBarApartFromEachOther)
{
    viewer::COldToolBar bar;
    const std::uint32_t ids[] = {32801, 32802, 0, 32803, 0, 32804};
    ASSERT_TRUE(bar.SetButtons(ids, 6));
    constexpr int kWidth = 200;
    plat::gdi::Window surface(kWidth, bar.height(), plat::gdi::DeviceKind::trueColour);
    // The press is never released, so button 1 is still held down when DoPaint runs. The pixel
    // check in the loop relies on that for its dark inner edge.
    bar.LButtonDown(bar.GetItemRect(1).left + 2, bar.GetItemRect(1).top + 2);   // drawn pressed
    bar.DoPaint(surface.dc(), kWidth);
    const std::filesystem::path folder = qantest::screenshotFolder();
    std::filesystem::create_directories(folder);
    // Saved before the checks that follow, so a picture is on disk even when one of them fails.
    ASSERT_TRUE(surface.dc().savePng((folder / "viewer-old-toolbar.png").string()));

    std::vector<plat::gdi::RECT> shown;
    for (int i = 0; i < bar.buttonCount(); ++i) {
        if (bar.button(i).id == 0)
            continue;
        const plat::gdi::RECT r = bar.GetItemRect(i);
        EXPECT_GE(r.left, 0) << i;
        EXPECT_GE(r.top, 0) << i;
        EXPECT_LE(r.right, kWidth) << i;
        EXPECT_LE(r.bottom, bar.height()) << i;
        // Compares each button with those already accepted, which covers every pair once. Edges
        // may touch, since the comparisons allow equality, but no pixel may belong to two buttons.
        for (const plat::gdi::RECT& o : shown)
            EXPECT_TRUE(r.left >= o.right || r.right <= o.left || r.top >= o.bottom || r.bottom <= o.top) << i;
        shown.push_back(r);
        // Each button has its frame: black outside, raised white or pressed dark within.
        EXPECT_EQ(surface.dc().pixel(r.left, r.top), viewer::kBlack) << i;
        EXPECT_EQ(surface.dc().pixel(r.left + 1, r.top + 1), i == 1 ? viewer::kDarkGray : viewer::kWhite) << i;
    }
    EXPECT_EQ(surface.dc().pixel(kWidth - 1, bar.height() - 1), viewer::kLightGray);   // the bar's face
}
