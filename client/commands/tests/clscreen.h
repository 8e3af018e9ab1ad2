// client/commands/tests/clscreen.h — a dialog of the client commands as
// people see it: rendered by the Qt view, saved as a PNG file under the build
// folder and checked by the shared screen check.
#pragma once

#include "platform/viewservices.h"
#include "tests/support/screen_check.h"

#include <QTimer>
#include <QWidget>

#include <functional>

namespace clcmdtest {

// Renders the dialog through the Qt view, saves the picture and checks its
// controls, then what the test asks of the shown window (also); the dialog
// is ended afterwards.
inline void renderAndCheck(plat::Dialog& dialog, const char* file,
                           const std::function<void(QWidget* shown)>& also = {})
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    bool checked = false;
    // A dialog that reads from the library while it opens pumps the event
    // loop before it is shown: the check waits until it is on the screen.
    int waits = 0;
    std::function<void()> check = [&] {
        QWidget* shown = plat::gui::widgetOfWindow(dialog.handle());
        if ((!shown || !shown->isVisible()) && ++waits < 500) {
            QTimer::singleShot(10, check);
            return;
        }
        EXPECT_GT(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), file), 1) << file;
        if (also && shown)
            also(shown);
        checked = true;
        dialog.endDialog(plat::IDCANCEL);
    };
    QTimer::singleShot(0, check);
    dialog.doModal();
    plat::setWindowView(nullptr);
    EXPECT_TRUE(checked) << file;
}

} // namespace clcmdtest
