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
#include "tests/support/x_input.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using namespace viewer;

namespace printx {

// Where the widget of the dialog's control is, in the dialog.
QRect placeOf(QWidget* dialog, int id)
{
    const QWidget* w = dialog->findChild<QWidget*>(QStringLiteral("control-%1").arg(id));
    return w ? QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()) : QRect();
}

// An upright page, then one lying on its side, one to a sheet: Next Page
// clicked turns to the landscape sheet, and the window's label, picture and
// buttons stay where they were (the label once moved down the window and
// the sheet to its foot, into the room the lower sheet gave back).
void previewTurnsToALandscapeSheetInPlace(plat::ModuleHandle resources)
{
    ViewPrintJob job(std::make_shared<printtest::GreyPages>(2, true), ViewPrintSettings{});
    ASSERT_EQ(job.sheets(), 2u);
    ASSERT_TRUE(job.turned(2));
    CPreviewView preview(job, nullptr, resources);
    bool walked = false;
    QTimer::singleShot(0, [&] {
        QWidget* shown = plat::gui::widgetOfWindow(preview.handle());
        ASSERT_NE(shown, nullptr);
        const int ids[] = {kPreviewSheetNumber, kPreviewSheet, static_cast<int>(kCmdPreviewNext), plat::IDCANCEL};
        std::vector<QRect> before;
        for (const int id : ids)
            before.push_back(placeOf(shown, id));
        auto* next = shown->findChild<QAbstractButton*>(QStringLiteral("control-%1").arg(kCmdPreviewNext));
        ASSERT_NE(next, nullptr);
        ASSERT_TRUE(qantest::clickByX(next));
        EXPECT_EQ(preview.currentSheet(), 2u);
        QCoreApplication::processEvents();
        for (std::size_t i = 0; i < std::size(ids); ++i) {
            const QRect after = placeOf(shown, ids[i]);
            const auto text = [](const QRect& r) {
                return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x())
                       + ", " + std::to_string(r.y());
            };
            EXPECT_EQ(after, before[i]) << "control " << ids[i] << " was " << text(before[i]) << ", is " << text(after);
        }
        qantest::checkWindowOnScreen(preview, QString(qantest::screenshotFolder()), "viewer-x-print-preview-landscape.png");
        walked = true;
        preview.endDialog(plat::IDCANCEL);
    });
    preview.doModal();
    EXPECT_TRUE(walked);
}

void checkEachWindow()
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start on the display";
    const plat::ModuleHandle resources = plat::loadModule("lumovire.dll");
    ASSERT_TRUE(resources);
    const QString folder = QString(qantest::screenshotFolder());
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
    previewTurnsToALandscapeSheetInPlace(resources);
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
