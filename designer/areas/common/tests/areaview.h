// designer/areas/common/tests/areaview.h — a dialog of the print and
// rendition areas as people see it: shown by the Qt view, photographed on
// each tab (and each state a caller sets up), its controls inside the
// dialog, apart and with their texts whole.
#pragma once

#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace areaview {

// The display the dialogs show on, through which the person's clicks come.
inline const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

// A state of the dialog to photograph: what to set, and the picture's name.
struct Shot {
    std::string name;
    std::function<void(plat::Dialog&)> arrange;
};

// Shows the dialog open() runs, photographs each shot (or each tab of tabs,
// clicked by the mouse through the X server, when no shots are given) and
// closes it.
inline void dialogOnScreen(const std::string& file, UINT templateId, int tabs, const std::function<void()>& open,
                           std::vector<Shot> shots = {})
{
    bool checked = false;
    int waits = 0;
    std::function<void()> look;
    look = [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        // The dialog may come after other windows the entry point opens and closes.
        if ((!dialog || dialog->templateId() != templateId) && ++waits < 100) {
            QTimer::singleShot(10, look);
            return;
        }
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        if (shots.empty()) {
            plat::Control* tab = tabs ? dialog->control(tabs) : nullptr;
            const int pages = tab ? tab->itemCount() : 1;
            for (int page = 0; page < pages; ++page)
                shots.push_back({tab ? std::to_string(page + 1) : std::string(), [tabs, page, tab](plat::Dialog& d) {
                                     if (tab) {
                                         EXPECT_TRUE(qantest::chooseTabAt(d, tabs, page)) << "tab " << page;
                                     }
                                 }});
        }
        for (const Shot& shot : shots) {
            shot.arrange(*dialog);
            const std::string name = file + (shot.name.empty() ? "" : "-" + shot.name) + ".png";
            EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), name.c_str()), 1)
                << name;
        }
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    };
    QTimer::singleShot(0, look);
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

} // namespace areaview
