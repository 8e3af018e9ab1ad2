// viewer/print/tests/previewview_test.cpp — the print preview: the sheets of
// a five-page print two to a sheet shown one by one through the print's own
// drawing, next and previous stopping at the ends, zoom disabled, nothing
// redrawn while a page is being printed, Print ending the preview for the
// caller to print; and the window as people see it.

#include "viewer/print/previewview.h"
#include "viewer/print/tests/greypages.h"

#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace {

using printtest::GreyPages;   // five pages

ViewPrintSettings twoUp()
{
    ViewPrintSettings settings;
    settings.options.onePagePerSheet = 0;
    settings.options.rows = 1;
    settings.options.columns = 2;
    settings.options.sheetFrames = 0;
    settings.options.pageNumbers = 0;
    return settings;
}

// The colour of the picture's pixel in the middle of the cell (0 left, 1 right).
std::uint32_t cellColour(const plat::Image& picture, int cell)
{
    const int x = picture.width / 4 + cell * picture.width / 2;
    return picture.pixels[static_cast<std::size_t>(picture.height / 2) * picture.width + x] & 0xFFFFFFu;
}

} // namespace

TEST(PrintPreview, WalksTheSheetsWithoutZoomAndPrintsOnRequest)
{
    ViewPrintJob job(std::make_shared<GreyPages>(), twoUp());
    bool busy = false;
    qantest::UiScript ui;
    ui.answer(kPreviewDialog, [&](plat::DialogDriver& d) {
        auto* preview = d.as<CPreviewView>();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->sheetCount(), 3u);
        EXPECT_EQ(d.text(kPreviewSheetNumber), "Sheet 1 of 3");
        EXPECT_FALSE(d.enabled(static_cast<int>(kCmdPreviewPrevious)));
        EXPECT_FALSE(d.enabled(static_cast<int>(kCmdPreviewZoomIn)));
        EXPECT_FALSE(d.enabled(static_cast<int>(kCmdPreviewZoomOut)));
        EXPECT_EQ(cellColour(preview->picture(), 0), 0x000000u);   // page 1
        EXPECT_NE(cellColour(preview->picture(), 1), 0x000000u);   // page 2, grey
        d.press(static_cast<int>(kCmdPreviewNext));
        d.press(static_cast<int>(kCmdPreviewNext));
        EXPECT_EQ(preview->currentSheet(), 3u);
        EXPECT_FALSE(d.enabled(static_cast<int>(kCmdPreviewNext)));
        // Page 5 alone: the right cell stays white.
        EXPECT_EQ(cellColour(preview->picture(), 0), 0x000000u);
        EXPECT_EQ(cellColour(preview->picture(), 1), 0xFFFFFFu);
        // While a page is being printed a repaint draws nothing.
        busy = true;
        d.press(static_cast<int>(kCmdPreviewPrevious));
        EXPECT_EQ(cellColour(preview->picture(), 1), 0xFFFFFFu);
        busy = false;
        d.press(static_cast<int>(kCmdPreviewPrevious));
        EXPECT_EQ(d.text(kPreviewSheetNumber), "Sheet 1 of 3");
        d.press(static_cast<int>(kCmdPreviewPrint));
    });
    EXPECT_TRUE(runPrintPreview(job, {}, &busy));

    ui.answer(kPreviewDialog, [&](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_FALSE(runPrintPreview(job, {}, &busy));
}

TEST(PrintPreview, RangeThatCannotPrintShowsNoSheetAndCannotBePrinted)
{
    ViewPrintSettings settings = twoUp();
    settings.from = 4;
    settings.to = 9;
    ViewPrintJob job(std::make_shared<GreyPages>(), settings);
    qantest::UiScript ui;
    ui.answer(kPreviewDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kPreviewSheetNumber), "Sheet 0 of 0");
        EXPECT_FALSE(d.enabled(static_cast<int>(kCmdPreviewPrint)));
        EXPECT_FALSE(d.enabled(static_cast<int>(kCmdPreviewNext)));
        d.press(plat::IDCANCEL);
    });
    EXPECT_FALSE(runPrintPreview(job, {}));
    EXPECT_NE(job.error().code, 0);
}

TEST(PrintPreviewOnScreen, ShowsTheSheetAndEveryButtonInside)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    ViewPrintJob job(std::make_shared<GreyPages>(), twoUp());
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-print-preview.png", kPreviewDialog,
                                [&] { runPrintPreview(job, {}); });
    plat::setWindowView(nullptr);
}
