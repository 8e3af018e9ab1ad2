// The catalogue-made toolbars: their stored form, the rebuild, the layout,
// the customizing drag and drop, customize mode and its dialog.
#include "viewer/frames/controlbar.h"
#include "viewer/frames/customizedlg.h"
#include "viewer/frames/toolbarconfig.h"

#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include "platform/gui/qtview.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using viewer::CBaseBar;
using viewer::CToolMaster;

// These ids fit in 16 bits, which is what the stored form needs. In hex kOpen is 0xE101 and kPrint
// is 0xE107, so the byte tables below show them low byte first as 01 E1 and 07 E1.
constexpr std::uint32_t kOpen = 57601, kPrint = 57607, kNote = 32787, kLine = 32788, kArrow = 32794;

// A master whose catalogue is the separator and five commands, images 0 to 4.
struct Bars {
    // Declared ahead of the bars so that it is destroyed after them: the bars are created with a
    // pointer to it.
    CToolMaster master{false};
    CBaseBar document, comments;

    Bars()
    {
        // The separator goes in first and takes catalogue index 0, so the commands sit at 1 to 5.
        // The drag test relies on this when it picks index 5 for kArrow.
        master.addCatalogueItem(viewer::CToolbarItem::separator());
        // The image number follows the order of the list, which gives kLine image 3. The drawing
        // test paints its strip to match.
        std::uint32_t image = 0;
        for (std::uint32_t id : {kOpen, kPrint, kNote, kLine, kArrow})
            master.addCatalogueItem({id, 0, image++});
        // The order of creation shows up later: the document bar comes first both in the stored
        // bytes and in the bar menu.
        document.CreateBar(&master, "Document Bar", 0xE800);
        comments.CreateBar(&master, "Comment Bar", 32766);
    }
};

// Reads a bar's items back as command ids, with a separator showing as 0, so a whole bar can be
// compared with a plain list.
std::vector<std::uint32_t> ids(const CBaseBar& bar)
{
    std::vector<std::uint32_t> out;
    for (const viewer::CToolbarItem& item : bar.items())
        out.push_back(item.commandId);
    return out;
}

// Replaces what the bar holds, then rebuilds it. The rebuild tidies separators, so the bar can end
// up with fewer items than were passed: {0, kOpen} leaves {kOpen}. A failed ASSERT returns from
// this helper alone and the calling test carries on, with the failure recorded.
void fill(CBaseBar& bar, const std::vector<std::uint32_t>& commands)
{
    bar.setItems({});
    // Index -1 appends, so the commands keep the order of the list. Id 0 inserts a separator.
    for (std::uint32_t id : commands)
        ASSERT_TRUE(bar.InsertItem(-1, id)) << id;
    ASSERT_TRUE(bar.RebuildButtons());
}

TEST(ToolbarConfiguration, StoresTheOptionsAndEachBarsCommandsIn16BitValues)
{
    Bars f;
    fill(f.document, {kOpen, 0, kPrint});
    fill(f.comments, {kPrint});
    // Two words of options, large then alternate, come first. Each bar follows with a tooltips
    // word, an item count and that many command words, low byte first. Here that is 4 + (4 + 6) +
    // (4 + 2) = 20 bytes.
    const std::vector<plat::BYTE> expected{0x00, 0x00, 0x01, 0x00,                                      // small, alternate
                                           0x01, 0x00, 0x03, 0x00, 0x01, 0xE1, 0x00, 0x00, 0x07, 0xE1,   // tooltips, 3 items
                                           0x01, 0x00, 0x01, 0x00, 0x07, 0xE1};
    EXPECT_EQ(f.master.storeConfiguration(), expected);

    // Read back into bars with their defaults, the options and items come back.
    f.master.SetButtonOptions(true, false);
    // The comment bar is not refilled and still holds kPrint, which is what the second master must
    // read back for it.
    fill(f.document, {kNote, kLine, 0, kArrow});
    const std::vector<plat::BYTE> stored = f.master.storeConfiguration();
    Bars g;
    // Both bars start with kOpen, which is in neither stored list, so a load that left a bar alone
    // would show up in the id checks.
    fill(g.document, {kOpen});
    fill(g.comments, {kOpen});
    // An empty result means the configuration was accepted; a refusal comes back as a string.
    EXPECT_EQ(g.master.loadConfiguration(stored), std::nullopt);
    EXPECT_EQ(ids(g.document), (std::vector<std::uint32_t>{kNote, kLine, 0, kArrow}));
    EXPECT_EQ(ids(g.comments), (std::vector<std::uint32_t>{kPrint}));
    EXPECT_EQ(g.document.bitmapId(), viewer::kBitmapLarge);
    EXPECT_EQ(g.document.buttonSize().cx, 32);
    // Storing again must give the same bytes, which also covers the options that have no check of
    // their own here.
    EXPECT_EQ(g.master.storeConfiguration(), stored);
}

TEST(ToolbarConfiguration, RefusesADamagedConfigurationAndKeepsWhatTheBarsHad)
{
    // The smallest useful valid form, 14 bytes: small, alternate, then a bar with tooltips and one
    // command (0xE101), then a bar with tooltips and a count of 0. Most of the damaged cases are
    // this with one thing changed.
    const std::vector<plat::BYTE> good{0, 0, 1, 0, 1, 0, 1, 0, 0x01, 0xE1, 1, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<plat::BYTE> bytes;
    };
    // Counts and ids are read low byte first: FF 00 claims 255 items where one follows, 01 02
    // claims 513 with none following, and 34 12 is command 0x1234. In the case that ends before
    // the second bar, the first bar is complete, so a loader that applied bars as it read them
    // would already have changed the document bar.
    const Case cases[] = {
        {"empty", {}},
        {"ends in the options", {0, 0, 1}},
        {"ends before the second bar", {0, 0, 1, 0, 1, 0, 1, 0, 0x01, 0xE1}},
        {"count beyond the bytes", {0, 0, 1, 0, 1, 0, 0xFF, 0x00, 0x01, 0xE1}},
        {"count beyond any bar", {0, 0, 1, 0, 1, 0, 0x01, 0x02}},
        {"option neither on nor off", {2, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"tooltips neither on nor off", {0, 0, 1, 0, 7, 0, 0, 0, 1, 0, 0, 0}},
        {"command not in the catalogue", {0, 0, 1, 0, 1, 0, 1, 0, 0x34, 0x12, 1, 0, 0, 0}},
        {"bytes after the last bar", {0, 0, 1, 0, 1, 0, 1, 0, 0x01, 0xE1, 1, 0, 0, 0, 0}},
    };
    {
        Bars f;
        // The undamaged bytes must load, otherwise the refusals below would prove nothing about
        // the damage.
        EXPECT_EQ(f.master.loadConfiguration(good), std::nullopt);
        EXPECT_EQ(ids(f.document), std::vector<std::uint32_t>{kOpen});
        EXPECT_EQ(ids(f.comments), std::vector<std::uint32_t>{0});   // an empty bar keeps a separator
    }
    for (const Case& c : cases) {
        Bars f;
        fill(f.document, {kPrint, kNote});
        fill(f.comments, {kLine});
        // The stored form takes in the options and both bars, so comparing it before and after
        // shows whether a refused load changed any of them.
        const std::vector<plat::BYTE> before = f.master.storeConfiguration();
        const std::optional<std::string> refused = f.master.loadConfiguration(c.bytes);
        EXPECT_TRUE(refused.has_value()) << c.what;
        EXPECT_EQ(f.master.storeConfiguration(), before) << c.what;
    }
}

TEST(ToolbarConfiguration, MutatedConfigurationsAreReadWhollyOrRefusedWhole)
{
    Bars f;
    fill(f.document, {kOpen, 0, kPrint, kNote});
    fill(f.comments, {kLine, kArrow});
    // The seed is 24 bytes: 4 for the options, 4 + 8 for the document bar and 4 + 4 for the
    // comment bar.
    const std::vector<plat::BYTE> seed = f.master.storeConfiguration();
    // A fixed seed makes the run repeatable: the standard defines the sequence of mt19937, so the
    // same 3000 inputs come up each time.
    std::mt19937 random(175);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<plat::BYTE> bytes = seed;
        // One to four edits are stacked on a fresh copy of the seed, so a later edit can work on
        // bytes that an earlier one has already cut short.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            // An earlier cut at 0 can leave no bytes at all. The test for empty avoids a remainder
            // by zero and gives 0, which is still a valid place to insert.
            const std::size_t at = bytes.empty() ? 0 : random() % bytes.size();
            switch (random() % 3) {
            case 0:
                // With no bytes left there is nothing to overwrite, so this edit is then skipped.
                if (!bytes.empty())
                    bytes[at] = static_cast<plat::BYTE>(random());
                break;
            case 1:
                // The place is below the current size, so this drops at least the last byte,
                // unless the bytes are already empty.
                bytes.resize(at);
                break;
            default:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<plat::BYTE>(random()));
            }
        }
        Bars g;
        fill(g.document, {kPrint});
        const std::vector<plat::BYTE> before = g.master.storeConfiguration();
        // The returned optional is true when the load was refused, so this branch is the refusal
        // and the other one the success.
        if (g.master.loadConfiguration(bytes)) {
            ++refused;
            EXPECT_EQ(g.master.storeConfiguration(), before);
        } else {
            // Read whole: what it stores back reads back to itself.
            const std::vector<plat::BYTE> stored = g.master.storeConfiguration();
            // The comparison is with the bytes stored after the load and not with the mutated
            // input, because loading tidies the items. A bar read with a count of 0, for instance,
            // holds one separator afterwards and is stored with a count of 1.
            EXPECT_EQ(g.master.loadConfiguration(stored), std::nullopt);
            EXPECT_EQ(g.master.storeConfiguration(), stored);
        }
    }
    // Guards the test itself: if the edits seldom did damage, the check that a refusal changes
    // nothing would hardly run.
    EXPECT_GT(refused, 1000);
}

TEST(ControlBar, RebuildTidiesSeparatorsAndNeverLeavesABarEmpty)
{
    struct Case {
        std::vector<std::uint32_t> items, rebuilt;
    };
    // Separators at either end go and a run between buttons shrinks to one. {0, kOpen, 0, 0, 0,
    // kPrint, 0} loses the first and last, and the three in the middle become one. When no button
    // is left, a single separator remains.
    const Case cases[] = {
        {{0, kOpen, 0, 0, 0, kPrint, 0}, {kOpen, 0, kPrint}},
        {{kOpen, 0}, {kOpen}},
        {{kOpen, 0, 0}, {kOpen}},
        {{0, 0}, {0}},
        {{0, kOpen}, {kOpen}},
        {{0}, {0}},
        {{}, {0}},
        {{kOpen, 0, kPrint, 0, kNote}, {kOpen, 0, kPrint, 0, kNote}},
    };
    Bars f;
    for (const Case& c : cases) {
        fill(f.document, c.items);
        EXPECT_EQ(ids(f.document), c.rebuilt);
        // The button count includes separators, so it matches the full length of the rebuilt list.
        EXPECT_EQ(f.document.buttonCount(), static_cast<int>(c.rebuilt.size()));
    }
    // The bar still holds the five items of the last case, so index 0 is a valid place and the
    // unknown command is the cause of the refusal. In the next line the command is known and index
    // 9 is the cause.
    EXPECT_FALSE(f.document.InsertItem(0, 4242));   // not in the catalogue
    EXPECT_FALSE(f.document.InsertItem(9, kOpen));      // past the end
}

TEST(ControlBar, LaysItsItemsOutByTheButtonOptions)
{
    struct Case {
        bool large, alternate;
        unsigned bitmap;
        int buttonWidth, imageWidth;
    };
    const Case cases[] = {
        {false, false, 150, 24, 16},
        {false, true, 148, 24, 16},
        {true, false, 149, 32, 24},
        {true, true, 152, 32, 24},
    };
    Bars f;
    fill(f.document, {kOpen, 0, kPrint});
    const int left = viewer::barDrawData().borderX;
    for (const Case& c : cases) {
        // The options are set on the master, and both bars must follow without being rebuilt by
        // the test.
        f.master.SetButtonOptions(c.large, c.alternate);
        for (const CBaseBar* bar : {&f.document, &f.comments}) {
            EXPECT_EQ(bar->bitmapId(), c.bitmap);
            EXPECT_EQ(bar->buttonSize().cx, c.buttonWidth);
            EXPECT_EQ(bar->imageSize().cx, c.imageWidth);
        }
        // Item 1 is the separator and item 2 is Print. With small buttons the separator runs from
        // left + 24 to left + 30, with large ones from left + 32 to left + 38.
        const plat::gdi::RECT sep = f.document.GetItemRect(1), b = f.document.GetItemRect(2);
        EXPECT_EQ(sep.left, left + c.buttonWidth);
        EXPECT_EQ(sep.right - sep.left, 6);   // a separator is as wide as its image field
        EXPECT_EQ(b.left, sep.right);
        // Hit testing takes the left edge as inside and the right edge as outside, so neighbouring
        // items share no pixel and the point at b.right is past the last item.
        EXPECT_EQ(f.document.HitTestItem(left, b.top), 0);
        EXPECT_EQ(f.document.HitTestItem(sep.left, b.top), 1);
        EXPECT_EQ(f.document.HitTestItem(b.right - 1, b.bottom - 1), 2);
        EXPECT_EQ(f.document.HitTestItem(b.right, b.top), -1);
    }
    EXPECT_EQ(f.document.ItemKind(1), viewer::kItemSeparator);
    // Indexes outside the bar, here -1 and 3, are reported as buttons too, so the kind alone does
    // not tell that an item exists.
    for (int index : {-1, 0, 2, 3})
        EXPECT_EQ(f.document.ItemKind(index), viewer::kItemButton) << index;
}

// Customize mode for a test: the dialog opens headless.
struct Customizing : Bars {
    // Constructed after the bars but before the constructor body runs, so it is in place when
    // customize mode opens the dialog.
    qantest::UiScript ui;
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    Customizing() { EXPECT_TRUE(master.SetCustomizeMode(true)); }
    ~Customizing() { ui.takeFailures(); }
    // Gives the x of an item's middle in bar coordinates. Dropping there keeps clear of the edges,
    // where one pixel decides which item is hit.
    int middle(const CBaseBar& bar, int index)
    {
        const plat::gdi::RECT r = bar.GetItemRect(index);
        return (r.left + r.right) / 2;
    }
};

TEST(ControlBar, DropsADraggedItemByWhatLiesAroundThePlace)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> items;
        int source, target;   // indexes on the bar; target -1: left of every item
        std::vector<std::uint32_t> after;
    };
    // A drop onto another button puts the item after that button: from 3 onto 0 it lands at index
    // 1. A drop onto itself or onto the item just to its left keeps the order of the buttons, and
    // one separator appears or goes instead. In two of the cases a button moves; in the other six
    // only a separator changes.
    const Case cases[] = {
        {"onto itself between buttons: a gap before it", {kOpen, kPrint, kNote}, 1, 1, {kOpen, 0, kPrint, kNote}},
        {"onto its left neighbour: a gap after it", {kOpen, kPrint, kNote, kLine}, 2, 1, {kOpen, kPrint, kNote, 0, kLine}},
        {"onto the last button: to the end", {kOpen, kPrint, kNote, kLine}, 0, 3, {kPrint, kNote, kLine, kOpen}},
        {"onto an earlier button: after it", {kOpen, kPrint, kNote, kLine}, 3, 0, {kOpen, kLine, kPrint, kNote}},
        {"onto the separator before it: the separator goes", {kOpen, 0, kPrint, kNote}, 2, 1, {kOpen, kPrint, kNote}},
        {"onto itself between separators: the one after goes", {kOpen, 0, kPrint, 0, kNote}, 2, 2, {kOpen, 0, kPrint, kNote}},
        {"onto itself first before a separator: the separator goes", {kOpen, 0, kPrint}, 0, 0, {kOpen, kPrint}},
        {"onto itself before a separator: a gap before it", {kOpen, kPrint, 0, kNote}, 1, 1, {kOpen, 0, kPrint, 0, kNote}},
    };
    for (const Case& c : cases) {
        // A new set of bars for each case, so that no drag or item carries over from the one
        // before.
        Customizing f;
        fill(f.document, c.items);
        ASSERT_TRUE(f.document.beginDragOf(c.source)) << c.what;
        // The drop is called on the bar the drag began on, with the receiving bar as an argument;
        // here they are the same one.
        f.document.dropOn(&f.document, f.middle(f.document, c.target), 5);
        EXPECT_EQ(ids(f.document), c.after) << c.what;
        EXPECT_FALSE(f.document.dragging());
    }
}

TEST(ControlBar, DraggingOffEveryBarRemovesTheItemButCataloguesCopy)
{
    Customizing f;
    fill(f.document, {kOpen, kPrint});
    fill(f.comments, {kNote});
    ASSERT_TRUE(f.document.beginDragOf(0));
    // A null receiving bar stands for a release away from every bar.
    f.document.dropOn(nullptr, 0, 0);
    EXPECT_EQ(ids(f.document), std::vector<std::uint32_t>{kPrint});
    ASSERT_TRUE(f.comments.beginDragOf(0));
    f.comments.dropOn(nullptr, 0, 0);
    EXPECT_EQ(ids(f.comments), std::vector<std::uint32_t>{0});   // the last item leaves a separator

    // From the catalogue onto a bar: a copy, the catalogue keeps its item.
    CBaseBar& catalogue = f.master.catalogueBar();
    // Taken before the two catalogue drags, so it can show that neither the copy nor the drop into
    // nowhere takes an item out of the catalogue.
    const std::size_t size = catalogue.items().size();
    ASSERT_TRUE(catalogue.beginDragOf(5));   // kArrow
    // The middle of item 0 lies on Print, so the copy lands after it, by the same rule as a move
    // within a bar.
    catalogue.dropOn(&f.document, f.middle(f.document, 0), 5);
    EXPECT_EQ(ids(f.document), (std::vector<std::uint32_t>{kPrint, kArrow}));
    ASSERT_TRUE(catalogue.beginDragOf(5));
    catalogue.dropOn(nullptr, 0, 0);
    EXPECT_EQ(catalogue.items().size(), size);

    // No drag outside customize mode.
    f.master.SetCustomizeMode(false);
    // The bar still holds items here, so it is the mode that refuses the drag and not a missing
    // item.
    EXPECT_FALSE(f.document.beginDragOf(0));
}

TEST(ToolbarCustomizing, TheBarMenuEndsCustomizingAndShowsEveryBar)
{
    Customizing f;
    ASSERT_NE(f.master.customizeDialog(), nullptr);
    const plat::WindowHandle dialog = f.ui.liveWindow(viewer::kCustomizeDialog);
    EXPECT_TRUE(dialog);
    // A hidden bar must still be listed, since the menu is where it can be shown again; it merely
    // loses its check mark.
    f.comments.setShown(false);
    // Asking for the menu has a side effect: it ends customize mode and closes the dialog, which
    // the next two checks confirm.
    const std::vector<viewer::BarMenuEntry> menu = f.document.rightButtonMenu();
    EXPECT_FALSE(f.master.customizing());
    EXPECT_FALSE(f.ui.liveWindow(viewer::kCustomizeDialog));
    // Two bars in the order they were created, a separator with id 0, and the customize command.
    // The bar entries carry the ids that were given to CreateBar.
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].text, "Document Bar");
    EXPECT_EQ(menu[0].id, 0xE800u);
    EXPECT_TRUE(menu[0].checked);
    EXPECT_EQ(menu[1].id, 32766u);
    EXPECT_FALSE(menu[1].checked);   // hidden
    EXPECT_EQ(menu[2].id, 0u);
    EXPECT_EQ(menu[3].id, viewer::kCmdCustomize);

    f.document.SetContextMenuEnabled(false);
    EXPECT_TRUE(f.document.rightButtonMenu().empty());
    // This master has neither catalogue items nor bars, and customize mode is refused.
    CToolMaster bare(false);
    EXPECT_FALSE(bare.SetCustomizeMode(true));
    EXPECT_EQ(bare.GetToolTips(), 0);
}

TEST(ToolbarCustomizing, TheDialogSetsTheOptionsAndDragsFromItsPanel)
{
    // Declared first so that it outlives the master and the dialog the master opens.
    qantest::UiScript ui;
    CToolMaster master;
    CBaseBar bar;
    bar.CreateBar(&master, "Document Bar", 0xE800);
    // No catalogue items were added by hand: a master made without an argument already knows this
    // command and the four categories checked below.
    fill(bar, {57601});
    ASSERT_TRUE(master.SetCustomizeMode(true));
    auto d = ui.driver(ui.liveWindow(viewer::kCustomizeDialog));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->items(viewer::kCustomizeCategories),
              (std::vector<std::string>{"File", "Annotations", "View", "Pages"}));
    EXPECT_EQ(d->selection(viewer::kCustomizeCategories), 0);
    EXPECT_EQ(d->checked(viewer::kCustomizeAlternate), 1);
    EXPECT_EQ(d->checked(viewer::kCustomizeToolTips), 1);

    // Alternate images off at once: the bar loads the other bitmap.
    EXPECT_TRUE(d->press(viewer::kCustomizeAlternate));
    // Checked while the dialog is still open, since the alternate box takes effect at once and
    // does not wait for Close.
    EXPECT_EQ(bar.bitmapId(), viewer::kBitmapSmall);

    // kOpen press on Print in the panel starts a copy on its way to the bar.
    viewer::CCustomizeDialog* dialog = master.customizeDialog();
    // A press that hits an item returns its entry and also begins a drag on the catalogue bar.
    // That is why the drop below is called on that bar without a beginDragOf first.
    const viewer::CategoryEntry* hit = dialog->pressPanel(80, 5);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->item.commandId, 57607u);
    master.catalogueBar().dropOn(&bar, 20, 5);
    EXPECT_EQ(ids(bar), (std::vector<std::uint32_t>{57601, 57607}));
    // This point lies beyond the items of the category, so the press returns null.
    EXPECT_EQ(dialog->pressPanel(500, 5), nullptr);
    EXPECT_EQ(d->text(viewer::kCustomizePrompt), "");

    // Closed with tooltips off: the options are the check boxes'.
    EXPECT_TRUE(d->setCheck(viewer::kCustomizeToolTips, false));
    EXPECT_TRUE(d->setCheck(viewer::kCustomizeLarge, true));
    // Close both ends customize mode and leaves the master with the state of the boxes. Alternate
    // images stay off because that box was cleared earlier in the test.
    EXPECT_TRUE(d->press(viewer::kCustomizeClose));
    EXPECT_FALSE(master.customizing());
    EXPECT_EQ(master.GetToolTips(), 0);
    EXPECT_TRUE(master.largeButtons());
    EXPECT_FALSE(master.alternateImages());
    ui.takeFailures();
}

TEST(ToolbarCustomizing, TheCustomizeDialogOnScreen)
{
    // The Qt view has to be in place before customize mode opens the dialog.
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    {
        CToolMaster master;
        ASSERT_TRUE(master.SetCustomizeMode(true));
        ASSERT_NE(master.customizeDialog(), nullptr);
        EXPECT_GE(qantest::checkWindowOnScreen(*master.customizeDialog(), QString(qantest::screenshotFolder()),
                                               "viewer-customize-toolbars.png"),
                  9);
        // The dialog is closed and the master destroyed while the Qt view is still installed; the
        // view is removed after this block.
        master.SetCustomizeMode(false);
    }
    // The view is shared by the whole process, so it is taken out again for the tests that run
    // after this one.
    plat::setWindowView(nullptr);
}

} // namespace

namespace {

TEST(ControlBar, DrawsAButtonInTheClassicLookWithItsGlyphFromTheStrip)
{
    Bars f;
    fill(f.document, {kOpen, 0, kLine});   // kLine has image 3
    // A strip of two columns by two rows; image 3 is the bottom right one, red.
    plat::gdi::Window strip(32, 30, plat::gdi::DeviceKind::trueColour);
    // With a null pen, GDI leaves the last row and column of a rectangle unpainted. The rectangles
    // here therefore reach one pixel further, to 33 by 31 for a surface of 32 by 30.
    strip.dc().selectPen({plat::gdi::PS_NULL, 1, 0});
    strip.dc().selectBrush({plat::gdi::BS_SOLID, 0x00000000});
    strip.dc().rectangle(0, 0, 33, 31);
    strip.dc().selectBrush({plat::gdi::BS_SOLID, 0x000000FF});
    // Image 3 in a strip two images wide is column 1, row 1, so its top left pixel is (16, 15). A
    // COLORREF keeps red in the low byte, which makes 0x000000FF red.
    strip.dc().rectangle(16, 15, 33, 31);

    constexpr plat::gdi::COLORREF kBack = 0x00123456;
    plat::gdi::Window surface(40, 30, plat::gdi::DeviceKind::trueColour);
    plat::gdi::Dc& dc = surface.dc();
    dc.selectPen({plat::gdi::PS_NULL, 1, 0});
    dc.selectBrush({plat::gdi::BS_SOLID, kBack});
    dc.rectangle(0, 0, 41, 31);
    // Draws bar item 2, kLine, with its top left corner at (4, 2).
    f.document.drawButton(dc, 2, 4, 2, &strip.dc());
    const viewer::BarDrawData& c = viewer::barDrawData();
    // The button covers x 4 to 27 and y 2 to 23, and the glyph x 7 to 22 and y 5 to 19. The points
    // lie on both sides of these limits: (22, 19) is the glyph's last pixel and (23, 19) is face
    // again. The shadow is two pixels wide at the right and bottom, the highlight one.
    struct Pixel {
        int x, y;
        plat::gdi::COLORREF colour;
    };
    // Button 24 x 22 at (4, 2); glyph 16 x 15 at (4 + 1 + 2, 2 + 1 + 2).
    const Pixel pixels[] = {
        {4, 2, kBack},                     // the corners stay
        {5, 2, c.windowFrame},   {4, 3, c.windowFrame},   {27, 3, c.windowFrame},  {5, 23, c.windowFrame},
        {5, 3, c.buttonHighlight},         {26, 3, c.buttonShadow},                  {25, 4, c.buttonShadow},
        {6, 22, c.buttonShadow},           {7, 21, c.buttonShadow},                  {6, 4, c.buttonFace},
        {7, 5, 0x000000FF},      {22, 19, 0x000000FF},  {23, 19, c.buttonFace},  {6, 5, c.buttonFace},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(dc.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    f.document.drawButton(dc, 1, 30, 2, &strip.dc());   // a separator draws nothing
    // A button drawn at x 30 would have its frame on this pixel, as (5, 2) shows for the one at x
    // 4.
    EXPECT_EQ(dc.pixel(31, 2), kBack);
}

// Every catalogue button of the shipped strips, in each of the four image
// sets: a glyph drawn inside the face, greyed in the system's grey tones
// alone when its command is switched off.
TEST(ControlBar, DrawsEachCatalogueButtonWithItsShippedPictureEnabledAndGreyed)
{
    struct Case {
        bool large, alternate;
    };
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    const viewer::BarDrawData& c = viewer::barDrawData();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "large " << k.large << " alternate " << k.alternate);
        CToolMaster master;
        master.setResources(plat::loadModule("lumovire.dll"));
        master.SetButtonOptions(k.large, k.alternate);
        CBaseBar bar;
        ASSERT_TRUE(bar.CreateBar(&master, "Document Bar", 0xE800));
        std::vector<std::uint32_t> commands;
        // The strip holds one picture per plain button, so separators and items with a control are
        // left out. Position i on the bar is then commands[i], and the strip's width can be
        // checked against their number.
        for (const viewer::CToolbarItem& item : master.catalogueBar().items())
            if (!item.isSeparator() && !item.control)
                commands.push_back(item.commandId);
        fill(bar, commands);
        const plat::gdi::Dc* strip = bar.buttonStrip(true);
        ASSERT_NE(strip, nullptr);
        const int iw = bar.imageSize().cx, ih = bar.imageSize().cy;
        EXPECT_EQ(strip->width(), iw * static_cast<int>(commands.size()));
        EXPECT_EQ(strip->height(), ih);

        const int w = bar.buttonSize().cx, h = bar.buttonSize().cy;
        plat::gdi::Window surface(w, h, plat::gdi::DeviceKind::trueColour);
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // Both arrays are indexed by the enabled flag: 0 is the greyed drawing, 1 the enabled
            // one.
            int drawn[2] = {0, 0};
            std::vector<plat::gdi::COLORREF> pictures[2];
            // Enabled is drawn first, so the command is left switched off when the loop ends,
            // which the last check of the round relies on.
            for (const bool on : {true, false}) {
                bar.SetButtonEnabled(commands[i], on);
                bar.drawButton(surface.dc(), static_cast<int>(i), 0, 0);
                // The scan stays inside the frame, highlight and shadow. On a button of 24 by 22
                // it covers x 2 to 20 and y 3 to 18, so a pixel that is not face colour belongs to
                // the picture.
                for (int y = 3; y < h - 3; ++y)
                    for (int x = 2; x < w - 3; ++x) {
                        const plat::gdi::COLORREF p = surface.dc().pixel(x, y);
                        // Both passes visit the pixels in the same order, so the two lists can be
                        // compared as whole pictures.
                        pictures[on].push_back(p);
                        drawn[on] += p != c.buttonFace ? 1 : 0;
                        if (!on) {
                            EXPECT_TRUE(p == c.buttonFace || p == c.buttonShadow || p == c.buttonHighlight)
                                << commands[i] << " at " << x << "," << y;
                        }
                    }
            }
            // More than 8 pixels must differ from the face, so a blank or missing picture fails in
            // either state.
            EXPECT_GT(drawn[1], 8) << commands[i];
            EXPECT_GT(drawn[0], 8) << commands[i];
            EXPECT_NE(pictures[0], pictures[1]) << commands[i];
            EXPECT_FALSE(bar.IsButtonEnabled(commands[i]));
        }
    }
}

} // namespace

namespace customize_panel_test {

TEST(ToolbarCustomizing, ThePanelPaintsTheCategorysButtonsAndTheZoomBoxesLabel)
{
    CToolMaster master;
    // Index 3 is the last of the four categories; the name is checked because the positions below
    // hold for this one alone.
    const viewer::Category* pages = master.category(3);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->name, "Pages");
    plat::gdi::Window surface(viewer::kCustomizePanelWidth, viewer::kCustomizePanelHeight,
                              plat::gdi::DeviceKind::trueColour);
    plat::gdi::Dc& dc = surface.dc();
    // Paints straight onto a surface, so no dialog or customize mode is needed.
    viewer::paintPanel(dc, *pages, master);
    const viewer::BarDrawData& c = viewer::barDrawData();
    // Six buttons and two separators of 6 before the zoom box at x 156.
    struct Pixel {
        int x, y;
        plat::gdi::COLORREF colour;
    };
    const Pixel pixels[] = {
        {1, 0, c.windowFrame},   {2, 2, c.buttonFace},  {0, 0, 0x00C0C0C0},   // a button's frame, face, corner
        {98, 10, 0x00C0C0C0},                                                   // the separator's gap
        {156, 5, 0x00808080},    {157, 5, 0x00000000},  {200, 20, 0x00FFFFFF},  // the label's sunken white box
        {300, 10, 0x00C0C0C0},   {5, 40, 0x00C0C0C0},                           // the panel's face
    };
    // Small buttons are 24 wide, so six of them and two separators of 6 end at 144 + 12 = 156. The
    // pixel at x 98 falls in the first separator, which follows four buttons and covers x 96 to
    // 101.
    for (const Pixel& p : pixels)
        EXPECT_EQ(dc.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    // The exact pixels of the text depend on the font, so one black pixel in the area is enough.
    // The search starts at x 163, clear of the black left edge of the box at x 157.
    bool labelDrawn = false;
    for (int x = 163; x < 190 && !labelDrawn; ++x)
        for (int y = 5; y < 20 && !labelDrawn; ++y)
            labelDrawn = dc.pixel(x, y) == 0;
    EXPECT_TRUE(labelDrawn);
}

} // namespace customize_panel_test
