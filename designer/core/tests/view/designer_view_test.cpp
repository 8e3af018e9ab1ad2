// designer/core/tests/view/designer_view_test.cpp — the designer as people see
// it: its Qt view under the offscreen platform with the test area libraries,
// the tree opened two levels deep and the toolbar of the selected node shown,
// saved as a picture; every control lies inside the window, none overlaps
// another and no text is wider than its control.

#include "designer/core/cnfgdialog.h"

#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>


namespace {

QWidget* controlWidget(plat::WindowHandle window, int id) { return plat::gui::widgetOfControl(window, id); }

TEST(DesignerView, TheTreeOpenedTwoLevelsAndItsToolbarFitTheWindow)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    cnfg::setAreaLibraryNames({"QanCfgTestAreaA", "QanCfgTestAreaB", "", "", ""});
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const plat::WindowHandle h = plat::activeWindow();
        auto* dialog = dynamic_cast<cnfg::DesignerDialog*>(plat::windowFromHandle(h));
        ASSERT_NE(dialog, nullptr);
        plat::Control* tree = dialog->treeControl();
        const plat::TreeItem top = tree->treeRoot();
        const plat::TreeItem shared = tree->treeChild(top);
        plat::UserInput input(*dialog);
        ASSERT_TRUE(input.expandTreeItem(cnfg::kTreeControl, shared));
        ASSERT_TRUE(input.selectTreeItem(cnfg::kTreeControl, shared));
        dialog->rebuildToolbars(shared);
        dialog->move({100, 100, 480, 420});
        plat::gui::refreshNow();
        QCoreApplication::processEvents();

        auto* view = qobject_cast<QTreeWidget*>(controlWidget(h, cnfg::kTreeControl));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->topLevelItemCount(), 1);
        QTreeWidgetItem* topItem = view->topLevelItem(0);
        EXPECT_TRUE(topItem->isExpanded());
        ASSERT_EQ(topItem->childCount(), 1);
        EXPECT_TRUE(topItem->child(0)->isExpanded());
        EXPECT_EQ(topItem->child(0)->childCount(), 3) << "A1, A2 and B1 one level further down";

        qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), "designer.png");
        EXPECT_TRUE(controlWidget(h, cnfg::kFirstToolbarButton)->isVisible()) << "the node's button is shown";
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxConfigure(nullptr, {}, 1), 1);
    EXPECT_TRUE(checked);
    cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames());
    plat::setWindowView(nullptr);
}

}  // namespace
