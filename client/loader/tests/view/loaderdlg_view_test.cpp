// client/loader/tests/view/loaderdlg_view_test.cpp — the loader's windows as
// people see them: each shown by the Qt view under the offscreen platform,
// saved as a picture, its controls inside the window, apart from each other
// and with their texts whole.

#include "client/loader/loaderdlg.h"

#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace loader;

namespace {

// Runs one modal window through open(); once it shows it is checked, saved
// as the file and ended.
void windowOnScreen(const char* file, UINT templateId, const std::function<void()>& open)
{
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QStringLiteral(QAN_SCREENSHOT_DIR), file), 1) << file;
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

} // namespace

TEST(LoaderOnScreen, TheMainWindowAndEveryOptionDialogLayOutTheirControls)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    {
        LoadDefinition d;
        CpDocSettings s;
        windowOnScreen("loader-main.png", kMainWindow, [] {
            LoaderWindow window;
            window.run();
        });
        windowOnScreen("loader-process.png", kProcessSettingsDialog, [&] { ProcessSettingsDialog(d).doModal(); });
        windowOnScreen("loader-cfgselect.png", kCfgSelectDialog,
                       [] { CfgSelectDialog({"Drawing", "Pump template"}, "").doModal(); });
        windowOnScreen("loader-numbering.png", kNumberingDialog,
                       [] { NumberingDialog({"Numbers"}, {"Title", "Number"}).doModal(); });
        windowOnScreen("loader-cpdoc.png", kCpDocDialog, [&] { CpDocSettingsDialog(s).doModal(); });
        windowOnScreen("loader-importmode.png", kImportModeDialog, [] { ImportModeDialog().doModal(); });
        windowOnScreen("loader-rowcount.png", kRowCountDialog, [] { RowCountDialog().doModal(); });
        windowOnScreen("loader-formats.png", kDateTimeDialog, [&] { DateTimeFormatDialog(d).doModal(); });
    }
    plat::setWindowView(nullptr);
}
