// The zoom box of the document bar: what a typed text sets, Enter and
// Escape, and how the bar switches it off; the document bar's default layout.
#include "viewer/frames/controlbar.h"
#include "viewer/frames/zoombox.h"

#include <gtest/gtest.h>

namespace zoombox_test {

using viewer::CBaseBar;
using viewer::CComboBox;
using viewer::CToolMaster;

TEST(ZoomBox, ReadsAWholePercentageWithinTheZoomLimits)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"150%", 1500},   {"150", 1500},     {"fit page", -1},       {"FIT PAGE", -1},
        {"15.0", {}},     {"-5", {}},        {"1 50", {}},           {"150%%", {}},
        {"%150", {}},     {"", 30},          {"%", 30},              {"1", 30},
        {"3", 30},        {"1600", 16000},   {"1601", 16000},        {"0000150", 1500},
        // Nineteen nines read whole into 64 bits; only nineteen characters count.
        {"9999999999999999999", 16000},     {"42949672961", 16000}, {"00000000000000000150", 150},
        {"99999999999999999999x", 16000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::parseZoomText(c.text, "Fit Page"), c.value) << '"' << c.text << '"';
}

struct ZoomBar {
    CToolMaster master{false};
    CBaseBar bar;
    std::vector<std::int32_t> zooms;
    std::vector<unsigned> messages;
    int focusBack = 0;
    CComboBox* box = nullptr;

    ZoomBar()
    {
        master.addCatalogueItem(viewer::CToolbarItem::separator());
        master.addCatalogueItem({viewer::kZoomBoxId, viewer::kItemStyleSeparator, 72,
                                 std::make_shared<CComboBox>(nullptr, "Fit Page")});
        bar.CreateBar(&master, "In Place Document Bar", 0xE800);
        bar.controlHost = {[this](std::int32_t v) { zooms.push_back(v); },
                           [this](unsigned id) { messages.push_back(id); }, [this] { ++focusBack; }};
        bar.InsertItem(-1, viewer::kZoomBoxId);
        bar.RebuildButtons();
        box = static_cast<CComboBox*>(bar.findControl(viewer::kZoomBoxId));
    }
};

TEST(ZoomBox, EnterHandsTheZoomToTheBarAndARefusedTextStaysForCorrection)
{
    ZoomBar f;
    ASSERT_NE(f.box, nullptr);
    // The bar's copy is its own, placed over the item.
    EXPECT_NE(f.box, f.master.FindCatalogueItem(viewer::kZoomBoxId)->control.get());
    EXPECT_EQ(f.box->bar(), &f.bar);
    EXPECT_EQ(f.box->placement().right - f.box->placement().left, 72);
    EXPECT_TRUE(f.box->visible());

    f.box->setText("150");
    f.box->edit().onSetFocus();
    f.box->showDropDown(true);
    f.box->edit().onKeyUp(13);
    EXPECT_EQ(f.zooms, (std::vector<std::int32_t>{1500}));
    EXPECT_FALSE(f.box->dropped());
    EXPECT_EQ(f.focusBack, 1);

    f.box->setSelection(0);   // the fit entry, picked from the list
    f.box->edit().onKeyUp(13);
    EXPECT_EQ(f.zooms.back(), -1);

    f.box->edit().onSetFocus();
    f.box->setText("15.0");
    f.box->showDropDown(true);
    f.box->edit().onKeyUp(13);
    EXPECT_EQ(f.messages, (std::vector<unsigned>{viewer::kStringZoomRefused}));
    EXPECT_EQ(f.zooms.size(), 2u);
    EXPECT_EQ(f.box->text(), "15.0");
    EXPECT_TRUE(f.box->textSelected());
    EXPECT_FALSE(f.box->dropped());
    EXPECT_EQ(f.focusBack, 2);   // the focus stays in the box

    // Escape brings back what the field showed when it got the focus.
    f.box->edit().onKeyUp(27);
    EXPECT_EQ(f.box->text(), "Fit Page");
    EXPECT_EQ(f.zooms.size(), 2u);
    f.box->edit().onKeyUp('A');   // other keys are the field's own
    EXPECT_EQ(f.focusBack, 3);
}

TEST(ZoomBox, SwitchedOffByItsIdItLosesTheSelectionElseTheText)
{
    ZoomBar f;
    ASSERT_NE(f.box, nullptr);
    f.box->setSelection(4);
    f.bar.EnableControls(false, viewer::kZoomBoxId);
    EXPECT_EQ(f.box->selection(), -1);
    EXPECT_EQ(f.box->text(), "100%");
    EXPECT_FALSE(f.box->enabled());
    f.bar.EnableControls(false, viewer::kZoomBoxId);
    EXPECT_EQ(f.box->text(), "");
    // Switched on, or off with all the bar's controls, it keeps what it shows.
    f.box->setText("75");
    f.bar.EnableControls(true, 0);
    f.bar.EnableControls(false, 0);
    EXPECT_EQ(f.box->text(), "75");
    EXPECT_FALSE(f.box->enabled());
    f.bar.EnableControls(true, viewer::kZoomBoxId);
    EXPECT_TRUE(f.box->enabled());
}

TEST(ZoomBox, CustomizeModeKeepsTheBarsControlsOffAndGivesThemBack)
{
    CToolMaster master;
    CBaseBar bar;
    ASSERT_TRUE(bar.CreateBar(&master, "In Place Document Bar", 0xE800));
    ASSERT_TRUE(bar.LoadDefaultButtons(false));
    viewer::CHostedControl* box = bar.findControl(viewer::kZoomBoxId);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(master.SetCustomizeMode(true));
    EXPECT_FALSE(box->enabled());
    master.SetCustomizeMode(false);
    EXPECT_TRUE(box->enabled());
}

std::vector<std::uint32_t> layoutIds(const CBaseBar& bar)
{
    std::vector<std::uint32_t> out;
    for (const viewer::CToolbarItem& item : bar.items())
        out.push_back(item.commandId);
    return out;
}

TEST(DocumentBar, TakesItsDefaultLayoutFromTheCatalogueOrKeepsWhatItHas)
{
    CToolMaster master;
    CBaseBar bar;
    ASSERT_TRUE(bar.CreateBar(&master, "In Place Document Bar", 0xE800));
    ASSERT_TRUE(bar.LoadDefaultButtons(false));
    // The two separators after Save come out as one.
    EXPECT_EQ(layoutIds(bar), (std::vector<std::uint32_t>{57600, 57601, 57603, 0, 32771, 32772, 32773, 32774, 0, 32775,
                                                    32776, 0, 32844, 0, 57664}));
    ASSERT_NE(bar.findControl(viewer::kZoomBoxId), nullptr);

    CBaseBar kept;
    ASSERT_TRUE(kept.CreateBar(&master, "Kept", 1));
    for (std::uint32_t id : {0u, 57601u, 0u, 0u})
        kept.InsertItem(-1, id);
    ASSERT_TRUE(kept.LoadDefaultButtons(true));
    EXPECT_EQ(layoutIds(kept), (std::vector<std::uint32_t>{57601}));
}

} // namespace zoombox_test
