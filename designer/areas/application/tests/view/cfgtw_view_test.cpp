// designer/areas/application/tests/view/cfgtw_view_test.cpp — the
// application area's editors as people see them: the class, state, role,
// action, cache settings and numbering editors on each of their pages, the form field
// dialog for three field types, the value-list editor for four kinds, the
// list-link and item-type editors, the lifecycle request monitor, the configuration picker, the members
// display, the classification list and the lifecycle service's settings,
// each shown by the Qt view under the offscreen platform over a Holdfast
// library, saved as a picture, its controls inside the dialog, apart and
// with their texts whole.

#include "designer/areas/application/actiondlg.h"
#include "designer/areas/application/cachedlg.h"
#include "designer/areas/application/classdlg.h"
#include "designer/areas/application/clientdlg.h"
#include "designer/areas/application/menudlg.h"
#include "designer/areas/application/profiledlg.h"
#include "designer/areas/application/searchdlg.h"
#include "designer/areas/application/viewdlg.h"
#include "designer/areas/application/formfielddlg.h"
#include "designer/areas/application/itemtypedlg.h"
#include "designer/areas/application/listlinkdlg.h"
#include "designer/areas/application/requestmonitor.h"
#include "designer/areas/application/numberdlg.h"
#include "designer/areas/application/rmclassify.h"
#include "designer/areas/application/roledlg.h"
#include "designer/areas/application/statedlg.h"
#include "designer/areas/application/valuelistdlg.h"
#include "designer/core/tests/holdfastlib.h"

#include "interfaces/cfgtwexports.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"

#include <QApplication>
#include <QTimer>
#include <QScrollBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace cfgtw;

// The action editor opened on its document selection, turned on, by form
// or by saved search.
class SelectionShown : public ActionDialog {
public:
    SelectionShown(ClientLib* lib, ActionCfg* record, bool bySearch)
        : ActionDialog(lib, record, kModeNew, ""), bySearch_(bySearch) {}

protected:
    bool onInitDialog() override
    {
        ActionDialog::onInitDialog();
        setChecked(kAcSelectionOn, 1);
        setChecked(kAcByForm, bySearch_ ? 0 : 1);
        setChecked(kAcBySearch, bySearch_ ? 1 : 0);
        control(kAcTabs)->setSelection(1);
        showPage();
        return true;
    }

private:
    bool bySearch_;
};

// The display the editors show on, through which the person's clicks come.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

// Shows the dialog open() runs, has the person arrange it (a kind picked,
// a page chosen), photographs each of its tabs, clicked by the mouse through
// the X server, and closes it. The arrangement is made here, before the
// pictures, so each picture shows what its name says.
void dialogOnScreen(const std::string& file, UINT templateId, int tabs, const std::function<void()>& open,
                    const std::function<void(plat::Dialog&)>& arrange = {})
{
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        // Every editor, and the form field dialog, stands at the size of the
        // largest page it shows, the form field dialog at that of its type's
        // fields: laid out with every page's fields at once, they filled the
        // screen, mostly empty, their buttons in its far corner. An editor
        // keeps that size while its tabs change.
        const bool fits = dynamic_cast<EditorDialog*>(dialog) != nullptr || templateId == kFormFieldDialog;
        QSize largest;
        QSize opened;
        const auto measure = [&](const std::string& shownAs) {
            QCoreApplication::processEvents();
            plat::gui::refreshNow();
            const QWidget* shown = plat::gui::widgetOfWindow(dialog->handle());
            if (!shown) {
                ADD_FAILURE() << shownAs << " shows no window";
                return;
            }
            largest = largest.expandedTo(
                shown->sizeHint().expandedTo(shown->minimumSizeHint()).expandedTo(shown->minimumSize()));
            if (opened.isEmpty())
                opened = shown->size();
            EXPECT_EQ(shown->size(), opened) << shownAs << " stands " << shown->width() << "x" << shown->height()
                                             << ", opened at " << opened.width() << "x" << opened.height();
        };
        if (arrange)
            arrange(*dialog);
        plat::Control* tab = tabs ? dialog->control(tabs) : nullptr;
        const int pages = tab ? tab->itemCount() : 1;
        for (int page = 0; page < pages; ++page) {
            if (tab) {
                EXPECT_TRUE(qantest::chooseTabAt(*dialog, tabs, page)) << file << " tab " << page;
            }
            const std::string name = file + (tab ? "-" + std::to_string(page + 1) : std::string()) + ".png";
            if (fits)
                measure(name);
            EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), name.c_str()), 1)
                << name;
        }
        // Where the walk has shown every page the window has, it stands no
        // larger than the largest of them.
        int tabControls = 0;
        for (int i = 0; i < dialog->controlCount(); ++i)
            tabControls += dialog->controlAt(i).kind() == plat::ControlKind::kTab;
        if (fits && tabControls == (tab ? 1 : 0)) {
            EXPECT_LE(opened.width(), largest.width() + 8) << file << " stands " << opened.width() << " wide";
            EXPECT_LE(opened.height(), largest.height() + 8) << file << " stands " << opened.height() << " high";
        }
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

template <class Record> std::unique_ptr<Record> blank(LONG kind)
{
    auto record = std::make_unique<Record>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr, kind, nullptr);
    return record;
}

TEST(ApplicationAreaOnScreen, EveryEditorLaysOutItsPages)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgtw_view_repository");
    ClientLib* lib = libraries.at(0);

    dialogOnScreen("cfgtw-class", kClassDialog, kClTabs, [&] {
        auto record = blank<ClassCfg>(vyxDmObjTypeClassCfg);
        ClassDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-state", kStateDialog, kStTabs, [&] {
        auto record = blank<StateCfg>(vyxDmObjTypeStateCfg);
        StateDialog dialog(lib, record.get(), kModeNew, "", 0);
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-role", kRoleDialog, kRlTabs, [&] {
        auto record = blank<RoleCfg>(vyxDmObjTypeRole);
        RoleDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-cache", kCacheDialog, kCaTabs, [&] {
        auto record = blank<CacheCfg>(vyxDmObjTypeCacheCfg);
        CacheDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-action", kActionDialog, kAcTabs, [&] {
        auto record = blank<ActionCfg>(vyxDmObjTypeActionCfg);
        record->dwAction = 4 | kActionSelectionOn;
        ActionDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    // The document selection's form pages and its saved-search page.
    for (bool bySearch : {false, true}) {
        dialogOnScreen(bySearch ? "cfgtw-action-search" : "cfgtw-action-form", kActionDialog,
                       bySearch ? 0 : kAcSubTabs, [&] {
            auto record = blank<ActionCfg>(vyxDmObjTypeActionCfg);
            SelectionShown dialog(lib, record.get(), bySearch);
            dialog.doModal();
        });
    }
    dialogOnScreen("cfgtw-action-entries", kCommandEntryDialog, kCeTabs, [&] {
        ActionValueEntry entries[kActionValueCount]{};
        addCommandEntry(entries, 1, "Print");
        CommandEntryDialog dialog(entries, 4);
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-numbering", kNumberingDialog, kNmTabs, [&] {
        auto record = blank<DocNumberCfg>(vyxDmObjTypeDocNumberCfg);
        NumberingDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    for (LONG type : {2, 7, 10}) {
        dialogOnScreen("cfgtw-formfield-" + std::to_string(type), kFormFieldDialog, 0, [&] {
            PropertyEntry entry{};
            entry.lType = type;
            NameEntry title{};
            std::strcpy(title.achName, "TITLE");
            std::strcpy(title.achDisplayName, "Title");
            FormFieldDialog dialog(&entry, {title}, kFieldModeAction, vyxLibTypeHoldfastMgr, lib);
            dialog.doModal();
        });
    }
    for (const char* kind : {"Typed values", "Users", "Groups", "Property values of a saved search",
                             "Access control lists"}) {
        dialogOnScreen(
            std::string("cfgtw-valuelist-") + kind, kValueListDialog, 0,
            [&] {
                auto record = blank<CvlListCfg>(vyxDmObjTypeCvlListCfg);
                ValueListDialog dialog(lib, record.get(), kModeNew, "");
                dialog.doModal();
            },
            [&](plat::Dialog& d) {
                const int at = d.control(kVlKind)->findItemText(kind);
                ASSERT_GE(at, 0) << kind;
                qantest::ByHand(d).select(kVlKind, at);
            });
    }
    dialogOnScreen("cfgtw-listlink", kListLinkDialog, kLlTabs, [&] {
        auto record = blank<CvlLinkCfg>(vyxDmObjTypeCvlLinkCfg);
        ListLinkDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-itemtype", kItemTypeDialog, kItTabs, [&] {
        auto record = blank<HFItemTypeCfg>(vyxDmObjTypeHFItemTypeCfg);
        ItemTypeDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    {
        RequestMonitor monitor(lib);
        ASSERT_TRUE(monitor.createModeless());
        EXPECT_GT(qantest::checkWindowOnScreen(monitor, QString(qantest::screenshotFolder()), "cfgtw-monitor.png"), 1);
        monitor.destroy();
    }
    dialogOnScreen("cfgtw-picker", kConfigPickerDialog, 0, [&] {
        ConfigPickerDialog picker(lib, vyxDmObjTypeRenditionCfg, "", {});
        picker.doModal();
    });
    dialogOnScreen("cfgtw-members", kMembersDialog, 0, [&] {
        CfgLink path{};
        path.lNodeCount = 1;
        path.aNodes[0].objType = vyxDmObjTypeRole;
        vyxRoleMembersDisplay(reinterpret_cast<const DmObj*>(&path), lib, {});
    });
    dialogOnScreen("cfgtw-classifications", kClassifyListDialog, 0, [&] {
        ClassMapEntry entries[kClassMapCount] = {};
        runClassificationList({}, {}, lib, nullptr, entries);
    });
    plat::setWindowView(nullptr);
}

// An entry the person adds to a menu whose items fill more than the list
// shows lands below what it shows: the list is scrolled to it and it is
// selected. A row clicked then, low in the scrolled list, stays in sight.
TEST(ApplicationAreaOnScreen, AMenuEntryAddedBelowWhatTheListShowsIsScrolledToAndSelected)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgtw_view_menu_entries");
    ClientLib* lib = libraries.at(0);
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr);
        // Closed however the case ends, so that a failed step ends the test.
        const std::unique_ptr<plat::Dialog, void (*)(plat::Dialog*)> closing(
            dialog, [](plat::Dialog* d) { d->endDialog(plat::IDCANCEL); });
        qantest::ByHand hand(*dialog);
        hand.select(kMnTabs, 1);
        auto* list = qobject_cast<QTreeWidget*>(qantest::shownControl(*dialog, kMnItems));
        ASSERT_NE(list, nullptr);
        const auto settled = [] {
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::processEvents();
                plat::gui::refreshNow();
            }
        };
        const auto inSight = [&](int row) {
            QTreeWidgetItem* item = list->topLevelItem(row);
            const QRect at = item ? list->visualItemRect(item) : QRect();
            return item && at.top() >= 0 && at.bottom() < list->viewport()->height();
        };
        // As the person sees it once the window has laid itself out.
        const auto comesInSight = [&](int row) { return qantest::waitFor([&] { settled(); return inSight(row); }, 5); };
        // Separators, until the list holds more than it shows, in a window
        // the person has made lower: the editor opens at the size of its
        // largest page, where the list shows nearly every entry a menu holds.
        hand.click(kMnIsSeparator);
        QWidget* window = list->window();
        settled();
        const int lower = window->height() - list->viewport()->height() / 2;
        ASSERT_TRUE(qantest::xdotoolWhilePumping("windowsize --sync " + std::to_string(window->winId()) + " " +
                                                 std::to_string(window->width()) + " " + std::to_string(lower)));
        ASSERT_TRUE(qantest::waitFor([&] { settled(); return window->height() == lower; }, 10)) << window->height();
        int rows = 0;
        while (rows < kMenuItemMax - 1 && list->verticalScrollBar()->maximum() == 0) {
            hand.click(kMnAdd);
            ASSERT_TRUE(qantest::waitFor([&] { settled(); return list->topLevelItemCount() == rows + 1; }, 10));
            ++rows;
        }
        list->scrollToTop();
        settled();
        ASSERT_FALSE(inSight(rows - 1)) << "the list shows all its " << rows << " entries, "
                                        << list->viewport()->height() << " pixels high";
        hand.click(kMnIsCommand);
        ASSERT_TRUE(qantest::clickByX(qantest::shownControl(*dialog, kMnLabel)));
        ASSERT_TRUE(qantest::typeByX("Last of all"));
        hand.click(kMnAdd);
        ASSERT_TRUE(qantest::waitFor([&] { settled(); return list->topLevelItemCount() == rows + 1; }, 10));
        EXPECT_EQ(dialog->control(kMnItems)->selection(), rows) << "the new entry is selected";
        EXPECT_TRUE(list->topLevelItem(rows)->isSelected());
        EXPECT_TRUE(comesInSight(rows)) << "the new entry is scrolled into sight";
        const QRect above = list->visualItemRect(list->topLevelItem(rows - 1));
        ASSERT_TRUE(qantest::clickByX(list->viewport(), above.center()));
        ASSERT_TRUE(qantest::waitFor([&] { settled(); return dialog->control(kMnItems)->selection() == rows - 1; }, 10));
        settled();
        EXPECT_TRUE(comesInSight(rows - 1)) << "the row clicked stays where it was clicked";
        checked = true;
    });
    auto record = blank<MenuCfg>(vyxDmObjTypeMenuCfg);
    MenuDialog dialog(lib, record.get(), kModeNew, "");
    dialog.doModal();
    EXPECT_TRUE(checked) << "the menu editor never showed";
}

TEST(ApplicationAreaOnScreen, TheDesktopEditorsLayOutTheirPages)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgtw_view_desktop");
    ClientLib* lib = libraries.at(0);

    dialogOnScreen("cfgtw-menu", kMenuDialog, kMnTabs, [&] {
        auto record = blank<MenuCfg>(vyxDmObjTypeMenuCfg);
        MenuDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    // The items page with command 59, which takes a template and a document.
    dialogOnScreen(
        "cfgtw-menu-template", kMenuDialog, 0,
        [&] {
            auto record = blank<MenuCfg>(vyxDmObjTypeMenuCfg);
            MenuDialog dialog(lib, record.get(), kModeNew, "");
            dialog.doModal();
        },
        [](plat::Dialog& d) {
            qantest::ByHand input(d);
            input.select(kMnTabs, 1);
            input.select(kMnChoice, d.control(kMnChoice)->findItemData(kCommandWithTemplate));
        });
    dialogOnScreen("cfgtw-view", kViewDialog, kVwTabs, [&] {
        auto record = blank<ViewCfg>(vyxDmObjTypeViewCfg);
        ViewDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(record.get()));
    });
    dialogOnScreen("cfgtw-display-rules", kDisplayRulesDialog, kDrTabs, [&] {
        auto record = blank<ViewCfg>(vyxDmObjTypeViewCfg);
        vyxutil_utlSafeStrcpy(record->achTexts[0], 65, "Title");
        DisplayRulesDialog dialog(record.get(), kModeNew, {"Title"});
        dialog.doModal();
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(record.get()));
    });
    dialogOnScreen("cfgtw-profile-update", kProfileUpdateDialog, kPuTabs, [&] {
        auto record = blank<ProfUpdateCfg>(vyxDmObjTypeProfUpdateCfg);
        ProfileUpdateDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-search", kSearchDialog, kSrTabs, [&] {
        auto record = blank<SearchCfg>(vyxDmObjTypeSearchCfg);
        SearchDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-client-settings", kClientSettingsDialog, kCsTabs, [&] {
        auto record = blank<ClientCfg>(vyxDmObjTypeClientCfg);
        ClientSettingsDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-cad-programs", kCadProgramsDialog, 0, [&] {
        ClientToolEntry entries[kClientExtraToolCount] = {};
        CadProgramsDialog dialog(entries, kModeNew);
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-substring", kSubstringDialog, 0, [&] {
        SubstringDialog dialog(3);
        dialog.doModal();
    });
    plat::setWindowView(nullptr);
}

} // namespace
