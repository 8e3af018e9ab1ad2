// client/loader/tests/view/loaderdlg_view_test.cpp — the loader's windows as
// people see them: each shown by the Qt view under the offscreen platform,
// saved as a picture, its controls inside the window, apart from each other
// and with their texts whole.

#include "client/loader/loaderdlg.h"

#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <gtest/gtest.h>

#include <functional>

using namespace loader;

namespace {

void windowOnScreen(const char* file, UINT templateId, const std::function<void()>& open)
{
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), file, templateId, open);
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
        // With an item list of many rows in the list's own model, failed and
        // finished rows among them.
        windowOnScreen("loader-main-rows.png", kMainWindow, [] {
            LoaderWindow window;
            Loader& l = window.loader();
            std::vector<Column> columns;
            for (const UINT id : {14810u, 14811u, 14812u})
                columns.push_back({languageText(id), id, {}});
            columns.push_back({"Title", 0, "DcTitle"});
            l.table.setColumns(columns);
            for (int i = 0; i < 500; ++i) {
                auto item = std::make_unique<LoaderItem>();
                item->failed = i % 7 == 3;
                item->succeeded = i % 5 == 0;
                const int r = l.table.appendRow(std::move(item));
                l.table.setCell(r, 0, "/data/drawings/item-" + std::to_string(i) + ".dgn");
                l.table.setCell(r, 3, "Item " + std::to_string(i));
            }
            window.run();
        });
        windowOnScreen("loader-process.png", kProcessSettingsDialog, [&] { ProcessSettingsDialog(d).doModal(); });
        windowOnScreen("loader-cfgselect.png", kCfgSelectDialog,
                       [] { CfgSelectDialog({"Drawing", "Pump template"}, "").doModal(); });
        windowOnScreen("loader-numbering.png", kNumberingDialog,
                       [] { NumberingDialog({"Numbers"}, {"Title", "Number"}).doModal(); });
        UniquenessChecks u;
        const std::vector<PropertyInfo> properties{{"DcTitle", "Title"}, {"Number", "Number"}};
        windowOnScreen("loader-uniqueness.png", kUniquenessDialog, [&] { UniquenessDialog(u, properties).doModal(); });
        windowOnScreen("loader-attrvalue.png", kAttrValueDialog,
                       [&] { AttrValueDialog(properties, vyxLibTypeHoldfastMgr, d, nullptr).doModal(); });
        windowOnScreen("loader-profile.png", kProfileDefaultsDialog,
                       [&] { ProfileDefaultsDialog(d, properties, vyxLibTypeHoldfastMgr).doModal(); });
        windowOnScreen("loader-valuelist.png", kValueListDialog,
                       [] { ValueListDialog({"Red", "Blue", "Green"}, "Blue").doModal(); });
        windowOnScreen("loader-cpdoc.png", kCpDocDialog, [&] { CpDocSettingsDialog(s).doModal(); });
        windowOnScreen("loader-importmode.png", kImportModeDialog, [] { ImportModeDialog().doModal(); });
        windowOnScreen("loader-rowcount.png", kRowCountDialog, [] { RowCountDialog().doModal(); });
        windowOnScreen("loader-formats.png", kDateTimeDialog, [&] { DateTimeFormatDialog(d).doModal(); });
    }
    plat::setWindowView(nullptr);
}
