// The print options and file selection dialogs, answered as a user answers
// them, and shown by the Qt view as people see them.

#include "viewer/print/printdlgs.h"

#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace {

// The static local loads the module on the first call and keeps the handle for the whole run, so
// the dialogs of these tests are opened with the same one.
plat::ModuleHandle resources()
{
    static const plat::ModuleHandle module = plat::loadModule("lumovire.dll");
    return module;
}

// The controls that are enabled only while several pages go on a sheet. The tests loop over them
// because they must be greyed and freed together.
const int kLayoutGroup[] = {kPrintOptionsRowsLabel, kPrintOptionsRows, kPrintOptionsColumnsLabel,
                            kPrintOptionsColumns, kPrintOptionsAcrossFirst, kPrintOptionsOrderPicture};

} // namespace

TEST(PrintOptionsDialog, OnePagePerSheetGreysTheLayoutAndKeepsRowsAndColumns)
{
    ASSERT_TRUE(resources());
    PrintOptions options{1, 0, 0, 1, 0, 3, 4};
    qantest::UiScript ui;
    ui.answer(kPrintOptionsDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Print Options");
        EXPECT_EQ(d.checked(kPrintOptionsSeveralPages), 1);
        EXPECT_EQ(d.text(kPrintOptionsRows), "3");
        EXPECT_EQ(d.text(kPrintOptionsColumns), "4");
        for (int id : kLayoutGroup)
            EXPECT_TRUE(d.enabled(id)) << id;
        // The picture follows the check box at once: image 0 while across first is ticked, image 1
        // as soon as it is cleared.
        EXPECT_EQ(d.control(kPrintOptionsOrderPicture)->image(), 0);   // across first
        d.press(kPrintOptionsAcrossFirst);
        EXPECT_EQ(d.control(kPrintOptionsOrderPicture)->image(), 1);
        d.press(kPrintOptionsOnePage);
        for (int id : kLayoutGroup)
            EXPECT_FALSE(d.enabled(id)) << id;
        // The frames box is no part of the layout group and still takes effect with one page per
        // sheet.
        d.press(kPrintOptionsFrames);
        d.press(plat::IDOK);
    });
    EXPECT_TRUE(runPrintOptions(options, {}, resources()));
    // From {1, 0, 0, 1, 0, 3, 4}, One Page sets the second value, Frames the third, and the
    // cleared across first zeroes the fourth. The greyed 3 rows and 4 columns come back unchanged.
    EXPECT_EQ(options, (PrintOptions{1, 1, 1, 0, 0, 3, 4}));

    // Cancel changes nothing, whatever was changed in the dialog.
    const PrintOptions before = options;
    ui.answer(kPrintOptionsDialog, [&](plat::DialogDriver& d) {
        // The dialog opens from the options just stored, so the group is already grey before
        // anything is pressed.
        for (int id : kLayoutGroup)
            EXPECT_FALSE(d.enabled(id)) << id;
        d.press(kPrintOptionsSeveralPages);
        EXPECT_TRUE(d.enabled(kPrintOptionsRows));
        d.type(kPrintOptionsRows, "9");
        d.press(plat::IDCANCEL);
    });
    EXPECT_FALSE(runPrintOptions(options, {}, resources()));
    EXPECT_EQ(options, before);
}

// Help is offered only with help to show; the viewer ships none.
TEST(PrintOptionsDialog, HelpIsGreyedWithoutHelpToShow)
{
    PrintOptions options;
    int shown = 0;
    qantest::UiScript ui;
    for (const bool withHelp : {false, true}) {
        // Each round queues one answer for one dialog. It captures withHelp by reference, which
        // holds because the dialog runs and ends within the same round.
        ui.answerOnce(kPrintOptionsDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.enabled(kDialogHelp), withHelp);
            if (withHelp)
                d.press(kDialogHelp);
            d.press(plat::IDCANCEL);
        });
        // An empty function is what greys Help. In the second round Help is pressed once and
        // leaves the dialog open, so Cancel still has to end it.
        runPrintOptions(options, {}, resources(), nullptr, withHelp ? std::function<void()>([&] { ++shown; }) : nullptr);
    }
    EXPECT_EQ(shown, 1);
}

TEST(PrintOptionsDialog, RowsAndColumnsOutsideTheRangeKeepItOpen)
{
    // The first three cases fail on a single field, an empty one counting as out of range. The
    // last two fail or pass on the product: 256 x 256 is 65536, one too many, while 255 x 257 is
    // exactly 65535.
    const struct {
        const char* rows;
        const char* columns;
        const char* box;   // the message shown, or none
    } cases[] = {
        {"0", "2", "Please enter an integer between 1 and 65535."},
        {"65536", "1", "Please enter an integer between 1 and 65535."},
        {"", "1", "Please enter an integer between 1 and 65535."},
        {"256", "256", "A sheet holds at most 65535 pages: use fewer rows or columns."},
        {"255", "257", nullptr},
    };
    for (const auto& c : cases) {
        PrintOptions options{1, 1, 0, 1, 1, 2, 2};
        qantest::UiScript ui;
        // Pressing OK may open a message box, which has to be answered before the script can go on
        // and look at the dialog.
        ui.answerMessageBoxes(plat::IDOK);
        bool stayed = false;
        ui.answer(kPrintOptionsDialog, [&](plat::DialogDriver& d) {
            d.type(kPrintOptionsRows, c.rows);
            d.type(kPrintOptionsColumns, c.columns);
            d.press(plat::IDOK);
            // A refused OK leaves the dialog running. The script must then cancel it, or the modal
            // call would not return.
            stayed = !static_cast<plat::Dialog&>(d.window()).isEnded();
            if (stayed)
                d.press(plat::IDCANCEL);
        });
        EXPECT_EQ(runPrintOptions(options, {}, resources()), c.box == nullptr) << c.rows;
        EXPECT_EQ(stayed, c.box != nullptr) << c.rows;
        if (c.box) {
            // One press of OK brings one complaint, and the caller's options keep their 2 rows.
            ASSERT_EQ(ui.messageBoxes().size(), 1u) << c.rows;
            EXPECT_EQ(ui.messageBoxes()[0].text, c.box) << c.rows;
            EXPECT_EQ(options.rows, 2) << c.rows;
        } else {
            EXPECT_EQ(options.rows, 255);
            EXPECT_EQ(options.columns, 257);
        }
    }
}

TEST(FileSelectDialog, OffersTheWritableFilesAllSelectedAndReturnsTheChosen)
{
    // The integers serve only as distinct addresses: each file carries a pointer that the dialog
    // hands back in chosen.
    int a = 0, b = 0, c = 0;
    const std::vector<FileChoice> files{{"a.tif", false, &a}, {"locked.tif", true, &b}, {"c.tif", false, &c}};
    qantest::UiScript ui;
    ui.answer(kFileSelectDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kFileSelectList), (std::vector<std::string>{"a.tif", "c.tif"}));
        EXPECT_EQ(d.control(kFileSelectList)->selectedItems(), (std::vector<int>{0, 1}));
        EXPECT_FALSE(d.enabled(kDialogHelp));
        d.press(plat::IDOK);
    });
    CFileSelectDialog all(files, resources());
    ASSERT_EQ(all.doModal(), plat::IDOK);
    EXPECT_EQ(all.chosen, (std::vector<void*>{&a, &c}));

    ui.answer(kFileSelectDialog, [&](plat::DialogDriver& d) {
        // Index 1 counts within the list, where locked.tif is left out, so it means c.tif, the
        // third file passed in. Used as an index into files it would give &b.
        d.selectItems(kFileSelectList, {1});
        d.press(plat::IDOK);
    });
    CFileSelectDialog one(files, resources());
    ASSERT_EQ(one.doModal(), plat::IDOK);
    EXPECT_EQ(one.chosen, (std::vector<void*>{&c}));

    // Nothing listable: OK cannot be pressed; cancel chooses nothing.
    bool okEnabled = true;
    ui.answer(kFileSelectDialog, [&](plat::DialogDriver& d) {
        okEnabled = d.enabled(plat::IDOK);
        d.press(plat::IDCANCEL);
    });
    CFileSelectDialog none({{"locked.tif", true, &b}}, resources());
    EXPECT_EQ(none.doModal(), plat::IDCANCEL);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(none.chosen.empty());
}

TEST(PrintDialogsOnScreen, ShowEveryControlInsideWithoutOverlapsOrCutText)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    PrintOptions options{1, 1, 0, 1, 1, 2, 3};
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-print-options.png", kPrintOptionsDialog,
                                [&] { runPrintOptions(options, {}, resources()); });
    int a = 0;
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-file-select.png", kFileSelectDialog, [&] {
        CFileSelectDialog dialog({{"first page scan.tif", false, &a}, {"second.tif", false, &a}}, resources());
        dialog.doModal();
    });
    // Takes the Qt view away again, so that it does not stay set for tests that run later in the
    // same process.
    plat::setWindowView(nullptr);
}
