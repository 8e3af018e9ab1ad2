// designer/areas/process/tests/view/cfgpc_view_test.cpp — the process area's
// editors as people see them: each editor on each of its pages, and the
// pages of each external action type, shown by the Qt view under the
// offscreen platform over a Holdfast library, saved as a picture, its
// controls inside the dialog, apart and with their texts whole.

#include "designer/areas/process/actiondlg.h"
#include "designer/areas/process/alarmdlg.h"
#include "designer/areas/process/holddlg.h"
#include "designer/areas/process/jobdlg.h"
#include "designer/areas/process/ruledlg.h"
#include "designer/areas/process/setdlgs.h"
#include "designer/core/tests/holdfastlib.h"

#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace cfgpc;

// Shows the dialog open() runs; for each of its states (a tab, a type, a
// frequency chosen by setUp) photographs it, then closes it.
void dialogOnScreen(const std::string& file, UINT templateId, int tabs,
                    const std::vector<std::function<void(plat::Dialog&)>>& states, const std::function<void()>& open)
{
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        int shot = 0;
        auto photograph = [&] {
            const std::string name = file + "-" + std::to_string(++shot) + ".png";
            EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QStringLiteral(QAN_SCREENSHOT_DIR), name.c_str()), 1)
                << name;
        };
        plat::Control* tab = dialog->control(tabs);
        for (int page = 0; tab && page < tab->itemCount(); ++page) {
            plat::UserInput(*dialog).select(tabs, page);
            photograph();
        }
        for (const auto& state : states) {
            state(*dialog);
            photograph();
        }
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

std::function<void(plat::Dialog&)> choose(int combo, const char* text, int tabs = 0)
{
    return [=](plat::Dialog& d) {
        plat::UserInput input(d);
        if (tabs)
            input.select(tabs, 0);
        plat::Control* c = d.control(combo);
        input.select(combo, c->findItemText(text));
    };
}

TEST(ProcessAreaOnScreen, EveryEditorLaysOutItsPages)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgpc_view_repository");
    ClientLib* lib = libraries.at(0);

    dialogOnScreen("cfgpc-rule", kRuleDialog, kRlTabs,
                   {choose(kRlProperty, "Created"), choose(kRlOperator, "minus")},
                   [&] { runRuleEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-ruleset", kRuleSetDialog, kRsTabs, {},
                   [&] { runRuleSetEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-actionset", kActionSetDialog, kAsTabs, {},
                   [&] { runActionSetEditor(lib, "", "", kModeNew, {}); });
    std::vector<std::function<void(plat::Dialog&)>> types;
    for (const char* type : {"Document command", "Plug-in", "Security", "Lifecycle transition", "Folder action",
                             "Notification", "Records declaration", "XML import", "XML export"})
        types.push_back(choose(kXaType, type, kXaTabs));
    dialogOnScreen("cfgpc-action", kActionDialog, kXaTabs, types,
                   [&] { runActionEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-job", kJobDialog, kJbTabs, {},
                   [&] { runJobEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-alarm", kAlarmDialog, kAlTabs,
                   {choose(kAlType, "Recurring"), choose(kAlFrequency, "Weekly"), choose(kAlFrequency, "Monthly"),
                    choose(kAlFrequency, "Yearly"), choose(kAlRecurCondition, "Between"), choose(kAlType, "One time"),
                    choose(kAlOnceCondition, "Between"), choose(kAlType, "Interval")},
                   [&] { runAlarmEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-hold", kHoldDialog, kHdTabs, {}, [&] { runHoldEditor(lib, "", "", kModeNew, {}); });
    plat::setWindowView(nullptr);
}

} // namespace
