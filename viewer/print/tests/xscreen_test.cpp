// viewer/print/tests/xscreen_test.cpp — the print dialog, the print options
// and file selection dialogs and the preview of a print of two sheets as an
// X server draws them: the test runs itself again on a virtual display of
// its own, where each window is checked as people see it.

#include "viewer/print/previewview.h"
#include "viewer/print/printdlgs.h"
#include "viewer/print/tests/greypages.h"

#include "platform/gui/qtview.h"
#include "platform/printing.h"
#include "tests/support/screen_check.h"
#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

using namespace viewer;

namespace printx {

void checkEachWindow()
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start on the display";
    const plat::ModuleHandle resources = plat::loadModule("lumovire.dll");
    ASSERT_TRUE(resources);
    const QString folder = QStringLiteral(QAN_SCREENSHOT_DIR);
    plat::PrintTarget target;
    qantest::checkModalOnScreen(folder, "viewer-x-print-dialog.png", plat::kPrintDialogTemplate,
                                [&] { plat::choosePrintTarget({}, &target); });
    PrintOptions options{1, 1, 0, 1, 1, 2, 2};
    qantest::checkModalOnScreen(folder, "viewer-x-print-options.png", kPrintOptionsDialog,
                                [&] { runPrintOptions(options, {}, resources); });
    int chosen = 0;
    qantest::checkModalOnScreen(folder, "viewer-x-file-select.png", kFileSelectDialog, [&] {
        CFileSelectDialog dialog({{"first page scan.tif", false, &chosen}, {"second.tif", false, &chosen}}, resources);
        dialog.doModal();
    });
    // Four pages two to a sheet: two sheets.
    ViewPrintSettings settings;
    settings.options.onePagePerSheet = 0;
    settings.options.rows = 1;
    settings.options.columns = 2;
    ViewPrintJob job(std::make_shared<printtest::GreyPages>(4), settings);
    ASSERT_EQ(job.sheets(), 2u);
    qantest::checkModalOnScreen(folder, "viewer-x-print-preview.png", kPreviewDialog,
                                [&] { runPrintPreview(job, {}, nullptr, resources); });
    plat::setWindowView(nullptr);
}

} // namespace printx

TEST(PrintWindowsOnX, EachShowsEveryControlInsideWithoutOverlapsOrCutText)
{
    if (std::getenv("QAN_PRINT_X_CHILD")) {
        printx::checkEachWindow();
        return;
    }
    qantest::VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no virtual display here";
    const std::string suppressions =
        (std::filesystem::path(__FILE__).parent_path() / "../../app/tests/lsan.supp").lexically_normal().string();
    qantest::Child child({"/proc/self/exe", "--gtest_filter=PrintWindowsOnX.*"},
                         qantest::environmentWith({{"QAN_PRINT_X_CHILD", "1"},
                                                   {"DISPLAY", display.name()},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"LSAN_OPTIONS", "suppressions=" + suppressions}}));
    const int code = child.endWithin(180, SIGKILL);
    EXPECT_EQ(code, 0) << child.output();
    EXPECT_NE(child.output().find("[  PASSED  ] 1 test"), std::string::npos) << child.output();
}
