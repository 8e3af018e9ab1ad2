// designer/areas/application/tests/screen/designer_screen_test.cpp — the
// designer as an administrator uses it, on a virtual X display, against the
// library "Default" that the program's qanserver serves: the application
// area's nodes in the tree, two lifecycle states and a role made through
// their editors, the library's document class changed from its node, a new
// class made in the class folder of an item type of its own, a value list
// and a list link made in their folders, a menu, a view and a search made
// in theirs, an action beside the default actions and a numbering scheme,
// each editor photographed with its layout and its lists' headings checked;
// an item type's class folder holds its own classes; what was saved is read
// back from the library. Only the tree's items that have children show an
// expand arrow.

#include "designer/areas/application/tests/screen/administrator.h"

#include "designer/areas/application/actiondlg.h"
#include "designer/areas/application/classdlg.h"
#include "designer/areas/application/itemtypedlg.h"
#include "designer/areas/application/listlinkdlg.h"
#include "designer/areas/application/menudlg.h"
#include "designer/areas/application/numberdlg.h"
#include "designer/areas/application/searchdlg.h"
#include "designer/areas/application/viewdlg.h"
#include "designer/areas/application/roledlg.h"
#include "designer/areas/application/statedlg.h"
#include "designer/areas/application/valuelistdlg.h"
#include "designer/core/cnfgdialog.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace designertest;
using screentest::kLibrary;

class DesignerOnScreen : public ::testing::Test {
protected:
    void SetUp() override { designertest::readyScreen(); }
};

// An item shows an expand arrow only when opening it shows children: the
// library's empty folders (no administration areas on a new library, a
// role's groups) show none, and every folder of the application area that
// shows one opens on its objects. (A message box in the way, as opening a
// default action the library does not store showed, stops the walk.)
TEST_F(DesignerOnScreen, OnlyItemsWithChildrenShowAnExpandArrow)
{
    DesignerSession session;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog& designer) {
        plat::Control* tree = designer.treeControl();
        // The item of that text below the parent, not opened.
        const auto childNamed = [&](plat::TreeItem parent, const std::string& text) {
            for (plat::TreeItem child : tree->treeChildren(parent))
                if (tree->treeItemText(child) == text)
                    return child;
            return plat::TreeItem{0};
        };
        // An item without an arrow has nothing to show; one with an arrow
        // opens, by hand, on its children.
        const auto arrowTellsTheTruth = [&](std::vector<std::string> path, const std::string& text) {
            const plat::TreeItem item = childNamed(admin.item(path), text);
            ASSERT_NE(item, 0u) << text;
            if (!admin.showsArrow(item)) {
                const CfgNode* node = designer.nodeOf(item);
                ASSERT_NE(node, nullptr) << text;
                EXPECT_TRUE(node->hasChildren != 1 || node->expanded == 1) << text << " without an arrow was not read";
                EXPECT_EQ(node->childCount, 0u) << text << " has children but no arrow";
                return;
            }
            path.push_back(text);
            const plat::TreeItem opened = admin.item(path);
            EXPECT_FALSE(admin.children(opened).empty()) << text << " shows an arrow but opens on nothing";
        };
        const std::vector<std::string> library{"Orv Tq5 Corvane Designer", kLibrary};
        arrowTellsTheTruth(library, "Administration Areas");
        EXPECT_FALSE(admin.showsArrow(childNamed(admin.item(library), "Administration Areas")))
            << "a new library has no administration areas";
        const std::vector<std::string> application{library[0], library[1], "Library Area - [Administrator]",
                                                   "Application Area"};
        for (const std::string& folder : admin.children(admin.item(application)))
            arrowTellsTheTruth(application, folder);
        std::vector<std::string> role = application;
        role.insert(role.end(), {"Roles", "Approver"});
        arrowTellsTheTruth(role, "Groups");
        // A default action the library does not store opens on its list
        // links, with no error message in the way.
        std::vector<std::string> actions = application;
        actions.push_back("Actions");
        arrowTellsTheTruth(actions, "RZ - Checkin");
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
}

// The right button on an item opens its menu at the pointer, by the item,
// not at the middle of the designer's window, which can be far from it; the
// menu is the item's, and the item selected before stays selected, with its
// toolbar: a right click changes no selection.
TEST_F(DesignerOnScreen, AnItemsMenuOpensAtThePointerAndLeavesTheSelection)
{
    DesignerSession session;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog& designer) {
        auto* tree = qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(designer.handle(), cnfg::kTreeControl));
        ASSERT_NE(tree, nullptr);
        // A folder near the window's top, far from its middle.
        const std::vector<std::string> area{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]"};
        std::vector<std::string> folderPath = area;
        folderPath.push_back("Document Properties");
        const plat::TreeItem folder = admin.item(folderPath);
        ASSERT_NE(folder, 0u);
        const auto rowOf = [&](plat::TreeItem item) -> QTreeWidgetItem* {
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                if ((*it)->data(0, Qt::UserRole + 1).toUInt() == item)
                    return *it;
            return nullptr;
        };
        // The person selects the library area's row with a click first.
        const plat::TreeItem areaItem = admin.item(area);
        ASSERT_TRUE(screentest::clickItemByX(tree, rowOf(areaItem)));
        plat::Control* model = designer.treeControl();
        ASSERT_TRUE(screentest::waitUntil([&] { return model->treeSelection() == areaItem; }, 20))
            << "the click did not select the library area";
        screentest::pumpFor(std::chrono::milliseconds(300));   // its toolbar laid out
        const std::string toolbar = model->window().control(cnfg::kFirstToolbarButton)
                                        ? model->window().control(cnfg::kFirstToolbarButton)->text()
                                        : std::string();

        QTreeWidgetItem* shown = rowOf(folder);
        ASSERT_NE(shown, nullptr);
        const QPoint at = tree->visualItemRect(shown).center();
        const QPoint pointer = tree->viewport()->mapToGlobal(at);

        // The menu, once it shows, is looked at and closed again.
        QRect opened;
        QStringList entries;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup || !popup->isVisible() || !opened.isNull())
                return;
            opened = popup->geometry();
            for (const QAction* action : popup->actions())
                if (!action->isSeparator())
                    entries << action->text();
            QTimer::singleShot(0, popup, [popup] { popup->close(); });
        });
        look.start(50);
        EXPECT_TRUE(screentest::clickByX(tree->viewport(), at, 3));
        EXPECT_TRUE(screentest::waitUntil([&] { return !opened.isNull() && !QApplication::activePopupWidget(); }, 20));
        look.stop();
        ASSERT_FALSE(opened.isNull()) << "no menu opened";
        EXPECT_LE((opened.topLeft() - pointer).manhattanLength(), 4)
            << "the menu opened at " << opened.x() << "," << opened.y() << ", the pointer at " << pointer.x() << ","
            << pointer.y();
        EXPECT_TRUE(entries.contains("New")) << "the folder's menu: " << entries.join(", ").toStdString();

        screentest::pumpFor(std::chrono::milliseconds(300));
        EXPECT_EQ(model->treeSelection(), areaItem) << "the right click selected \""
                                                    << model->treeItemText(model->treeSelection()) << "\"";
        EXPECT_EQ(tree->currentItem(), rowOf(areaItem)) << "the view shows another row selected";
        const plat::Control* button = model->window().control(cnfg::kFirstToolbarButton);
        EXPECT_EQ(button ? button->text() : std::string(), toolbar) << "the toolbar was built for another item";
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
}

// An editor keeps its size and place while the person goes from tab to
// tab: pages that ask different sizes once made the window shrink and grow
// about its middle at each click, its tabs moving away from the pointer.
TEST_F(DesignerOnScreen, AnEditorKeepsItsSizeAndPlaceWhileItsTabsChange)
{
    DesignerSession session;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        const std::vector<std::string> area{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                            "Application Area"};
        struct Case {
            std::vector<std::string> node;
            const char* command;
            int tabs;
        } cases[] = {
            {{"Menus"}, "New", cfgtw::kMnTabs},
            {{"Views"}, "New", cfgtw::kVwTabs},
            {{"States"}, "New", cfgtw::kStTabs},
            {{"Item Types", "Document", "Document Class"}, "Modify", cfgtw::kClTabs},
        };
        for (const Case& c : cases) {
            auto path = area;
            path.insert(path.end(), c.node.begin(), c.node.end());
            const std::string what = c.node.back() + " " + c.command;
            EXPECT_TRUE(admin.command(admin.item(path), c.command, [&](plat::Dialog& editor) {
                QWidget* window = plat::gui::widgetOfWindow(editor.handle());
                ASSERT_NE(window, nullptr) << what;
                const QRect opened = settledFrame(window);
                const int pages = editor.control(c.tabs)->itemCount();
                EXPECT_GT(pages, 1) << what;
                qantest::ByHand in(editor);
                for (int i = 1; i <= pages; ++i) {
                    in.select(c.tabs, i % pages);
                    const QRect now = settledFrame(window);
                    EXPECT_EQ(now, opened) << what << ", page " << i % pages << ": at " << now.x() << "," << now.y()
                                           << " " << now.width() << "x" << now.height() << ", opened at "
                                           << opened.x() << "," << opened.y() << " " << opened.width() << "x"
                                           << opened.height();
                }
                photograph(editor, "designer-tabs-" + c.node.back() + ".png");
                EXPECT_TRUE(screentest::keyByX("Escape")) << what;
            })) << what;
        }
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
}

// Whether the picture that follows the mouse in a drag shows the refused
// mark (the struck-through red circle) beside the dragged item.
bool dragPictureRefuses()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() != "drag-image" || !top->isVisible())
            continue;
        const QImage picture = top->grab().toImage();
        int red = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                red += c.alpha() > 128 && c.red() > 150 && c.green() < 80 && c.blue() < 80;
            }
        return red > 10;
    }
    ADD_FAILURE() << "no drag picture shows";
    return false;
}

// A state held over its own folder, where the designer refuses a drop,
// shows the refused mark before the person lets go; over another folder it
// does not.
TEST_F(DesignerOnScreen, ADragHeldWhereTheDropIsRefusedShowsTheRefusedMark)
{
    DesignerSession session;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        const std::vector<std::string> area{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                            "Application Area"};
        auto states = area;
        states.push_back("States");
        auto roles = area;
        roles.push_back("Roles");
        const plat::TreeItem folder = admin.item(states);
        const auto listed = admin.children(folder);
        ASSERT_FALSE(listed.empty()) << "the starter's states";
        auto state = states;
        state.push_back(listed.front());
        const plat::TreeItem dragged = admin.item(state);
        const plat::TreeItem elsewhere = admin.item(roles);
        ASSERT_TRUE(dragged && elsewhere);
        bool refused = false;
        EXPECT_TRUE(admin.drag(dragged, folder, [&] { refused = dragPictureRefuses(); }, false));
        EXPECT_TRUE(refused) << listed.front() << " held over its own folder shows no refusal";
        bool refusedElsewhere = true;
        EXPECT_TRUE(admin.drag(dragged, elsewhere, [&] { refusedElsewhere = dragPictureRefuses(); }, false));
        EXPECT_FALSE(refusedElsewhere) << listed.front() << " held over Roles shows a refusal";
        EXPECT_EQ(admin.children(admin.item(states)), listed) << "a drag given up changes nothing";
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
}

// A new state, a closed row with children, dragged by the mouse from the
// library's States onto the class's States, is the class's: the press
// selected and opened it at once, the rows below it moved down under the
// pointer, and the drop went to another row without a word.
TEST_F(DesignerOnScreen, AClosedStateDraggedOntoTheClassesStatesIsTheClasses)
{
    DesignerSession session;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog& designer) {
        const std::vector<std::string> area{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                            "Application Area"};
        constexpr const char* kState = "Withdrawn";
        auto states = area;
        states.push_back("States");
        ASSERT_TRUE(admin.command(admin.item(states), "New", [&](plat::Dialog&) {
            typeInto(cfgtw::kStName, kState);
            pressOk();
        }));
        auto classStates = area;
        for (const char* step : {"Item Types", "Document", "Document Class", "States"})
            classStates.push_back(step);
        const plat::TreeItem target = admin.item(classStates);
        ASSERT_NE(target, 0u) << "the class's States";
        ASSERT_FALSE(has(admin.children(target), kState));
        plat::Control* tree = designer.treeControl();
        plat::TreeItem dragged = 0;
        for (plat::TreeItem child : tree->treeChildren(admin.item(states)))
            if (tree->treeItemText(child) == kState)
                dragged = child;
        ASSERT_NE(dragged, 0u) << ::testing::PrintToString(admin.children(admin.item(states)));
        ASSERT_FALSE(tree->treeItemExpanded(dragged)) << "the state is carried closed";
        ASSERT_TRUE(admin.drag(dragged, target));
        EXPECT_TRUE(has(admin.children(admin.item(classStates)), kState))
            << ::testing::PrintToString(admin.children(admin.item(classStates)));
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
}

TEST_F(DesignerOnScreen, StatesAndARoleAreMadeAndTheClassIsChangedFromTheTree)
{
    DesignerSession session;
    ClientLib* lib = session.lib();
    ASSERT_NE(lib, nullptr);
    // An item type that holds classes of its own.
    {
        auto type = std::make_unique<HFItemTypeCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(type.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeHFItemTypeCfg, nullptr);
        vyxutil_utlSafeStrcpy(type->hdr.achName, sizeof type->hdr.achName, "Contract");
        type->dwFlags = 2;     // documents
        type->dwFlags2 = 1;    // classes of its own
        type->lValue73 = 3;
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(type.get()), nullptr, 3, lib, {}), S_OK);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(type.get()));
    }

    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog& designer) {
        const std::vector<std::string> area{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                            "Application Area"};
        const plat::TreeItem root = admin.item(area);
        ASSERT_NE(root, 0u) << "the application area below the library area";
        const auto folders = admin.children(root);
        for (const char* folder : {"States", "Roles", "Item Types", "Menus", "Views", "Searches"})
            EXPECT_TRUE(has(folders, folder)) << folder << " in " << ::testing::PrintToString(folders);
        EXPECT_GT(qantest::checkWindowOnScreen(designer, QString(qantest::screenshotFolder()), "designer-application.png"),
                  1);

        auto under = [&](const char* folder) {
            auto path = area;
            path.push_back(folder);
            return admin.item(path);
        };
        for (const char* state : {"Proposed", "Archived"})
            EXPECT_TRUE(admin.command(under("States"), "New", [&](plat::Dialog& editor) {
                EXPECT_EQ(editor.templateId(), cfgtw::kStateDialog);
                typeInto(cfgtw::kStName, state);
                photograph(editor, std::string("designer-state-") + state + ".png");
                pressOk();
            })) << state;
        EXPECT_TRUE(admin.command(under("Roles"), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kRoleDialog);
            typeInto(cfgtw::kRlName, "Archivist");
            photograph(editor, "designer-role.png");
            pressOk();
        }));
        auto states = area;
        states.push_back("States");
        const auto listed = admin.children(admin.item(states));
        EXPECT_TRUE(has(listed, "Proposed") && has(listed, "Archived")) << ::testing::PrintToString(listed);

        // The library's class, opened from the node below its item type.
        const auto itemTypes = admin.children(under("Item Types"));
        ASSERT_TRUE(has(itemTypes, "Document")) << ::testing::PrintToString(itemTypes);
        auto cls = area;
        for (const char* step : {"Item Types", "Document", "Document Class"})
            cls.push_back(step);
        const plat::TreeItem node = admin.item(cls);
        ASSERT_NE(node, 0u) << "the class below its item type";
        EXPECT_TRUE(admin.command(node, "Modify", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kClassDialog);
            typeInto(cfgtw::kClDescription, "Documents of the library");
            photograph(editor, "designer-class.png");
            // The icon file's Browse... stands by its field, above the row
            // of buttons that end the editor.
            QWidget* browse = widgetOf(cfgtw::kClIconBrowse);
            QWidget* ok = widgetOf(plat::IDOK);
            ASSERT_TRUE(browse && ok && browse->isVisible());
            QWidget* field = widgetOf(cfgtw::kClIconFile);
            ASSERT_NE(field, nullptr);
            EXPECT_LE(browse->mapToGlobal(QPoint(0, browse->height())).y(), ok->mapToGlobal(QPoint(0, 0)).y())
                << "Browse... stands on the OK row";
            EXPECT_GE(browse->mapToGlobal(QPoint(0, 0)).y(), field->mapToGlobal(QPoint(0, 0)).y())
                << "Browse... stands above its field";
            pressOk();
        }));

        // A new class in the class folder of an item type of its own.
        auto contracts = area;
        for (const char* step : {"Item Types", "Contract", "Document Classes"})
            contracts.push_back(step);
        const plat::TreeItem folder = admin.item(contracts);
        ASSERT_NE(folder, 0u) << ::testing::PrintToString(admin.children(under("Item Types")));
        EXPECT_TRUE(admin.command(folder, "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kClassDialog);
            typeInto(cfgtw::kClName, "Agreement");
            typeInto(cfgtw::kClDescription, "Signed agreements");
            photograph(editor, "designer-class-new.png");
            pressOk();
        }));
        // The folder holds the type's own classes, not the library's class
        // of the item type Document.
        EXPECT_EQ(admin.children(admin.item(contracts)), std::vector<std::string>{"Agreement"});

        // A value list typed in, and a list link that hands it to a property.
        auto lists = area;
        lists.push_back("Value Lists");
        auto valueLists = lists;
        valueLists.push_back("Controlled Value Lists");
        EXPECT_TRUE(admin.command(admin.item(valueLists), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kValueListDialog);
            typeInto(cfgtw::kVlName, "Regions");
            for (const char* value : {"North", "South"}) {
                typeInto(cfgtw::kVlValue, value);
                if (auto* add = qobject_cast<QPushButton*>(widgetOf(cfgtw::kVlAdd))) {
                    EXPECT_TRUE(screentest::clickByX(add));
                }
            }
            photograph(editor, "designer-valuelist.png");
            pressOk();
        }));
        auto links = lists;
        links.push_back("List Links");
        EXPECT_TRUE(admin.command(admin.item(links), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kListLinkDialog);
            typeInto(cfgtw::kLlName, "Region Link");
            const plat::Control* defaults = editor.control(cfgtw::kLlDefault);
            std::vector<std::string> offered;
            for (int i = 0; i < defaults->itemCount(); ++i)
                offered.push_back(defaults->itemText(i));
            EXPECT_EQ(offered, (std::vector<std::string>{"North", "South"})) << "the values of the list chosen";
            photograph(editor, "designer-listlink.png");
            pressOk();
        }));
        EXPECT_TRUE(has(admin.children(admin.item(valueLists)), "Regions"));

        // What the desktop shows: a menu with an item, a view with a column,
        // a search form.
        EXPECT_TRUE(admin.command(under("Menus"), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kMenuDialog);
            typeInto(cfgtw::kMnName, "Desk Menu");
            ByHand in(editor);
            in.select(cfgtw::kMnTabs, 1);
            photograph(editor, "designer-menu-empty.png");   // its headings before there are rows
            in.click(cfgtw::kMnAdd);
            photograph(editor, "designer-menu.png");
            pressOk();
        }));
        EXPECT_TRUE(admin.command(under("Views"), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kViewDialog);
            typeInto(cfgtw::kVwName, "Marked");
            ByHand in(editor);
            in.select(cfgtw::kVwTabs, 1);
            in.select(cfgtw::kVwAvailable, 0);
            in.click(cfgtw::kVwColumnAdd);
            photograph(editor, "designer-view.png");
            pressOk();
        }));
        EXPECT_TRUE(admin.command(under("Searches"), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kSearchDialog);
            typeInto(cfgtw::kSrName, "Find Drawings");
            photograph(editor, "designer-search.png");
            pressOk();
        }));
        const std::pair<const char*, const char*> made[] = {
            {"Menus", "Desk Menu"}, {"Views", "Marked"}, {"Searches", "Find Drawings"}};
        for (const auto& [folder, name] : made)
            EXPECT_TRUE(has(admin.children(under(folder)), name)) << ::testing::PrintToString(admin.children(under(folder)));
        // An action beside the default ones, and a numbering scheme.
        const auto presets = admin.children(under("Actions"));
        EXPECT_TRUE(has(presets, "RZ - Add") && has(presets, "RZ - Version History"))
            << ::testing::PrintToString(presets);
        EXPECT_TRUE(admin.command(under("Actions"), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kActionDialog);
            typeInto(cfgtw::kAcName, "Careful Add");
            typeInto(cfgtw::kAcDescription, "Add, then open the folder");
            photograph(editor, "designer-action.png");
            pressOk();
        }));
        EXPECT_TRUE(has(admin.children(under("Actions")), "Careful Add"));
        EXPECT_TRUE(admin.command(under("Document Numbering"), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kNumberingDialog);
            typeInto(cfgtw::kNmName, "Invoices");
            photograph(editor, "designer-numbering.png");
            pressOk();
        }));
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());

    EXPECT_TRUE(has(names(lib, vyxDmObjTypeStateCfg), "Proposed"));
    EXPECT_TRUE(has(names(lib, vyxDmObjTypeStateCfg), "Archived"));
    EXPECT_TRUE(has(names(lib, vyxDmObjTypeRole), "Archivist"));
    auto cls = std::make_unique<ClassCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cls.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(cls->hdr.achName, sizeof cls->hdr.achName, "Document");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(cls.get()), lib, {}), S_OK);
    EXPECT_STREQ(cls->achDescription, "Documents of the library");
    auto made = std::make_unique<ClassCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(made.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(made->hdr.achName, sizeof made->hdr.achName, "Agreement");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(made.get()), lib, {}), S_OK);
    EXPECT_STREQ(made->achDescription, "Signed agreements");
    EXPECT_STREQ(made->lib.achHoldfast, "Contract") << "the item type above the folder";
    auto regions = std::make_unique<CvlListCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(regions.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCvlListCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(regions->hdr.achName, sizeof regions->hdr.achName, "Regions");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(regions.get()), lib, {}), S_OK);
    EXPECT_EQ(regions->values.dwNumInList, 2u);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(regions.get()));
    auto link = std::make_unique<CvlLinkCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCvlLinkCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(link->hdr.achName, sizeof link->hdr.achName, "Region Link");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(link.get()), lib, {}), S_OK);
    EXPECT_STRNE(link->achName, "") << "the first value list is chosen";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link.get()));
    EXPECT_TRUE(has(names(lib, vyxDmObjTypeMenuCfg), "Desk Menu"));
    EXPECT_TRUE(has(names(lib, vyxDmObjTypeSearchCfg), "Find Drawings"));
    auto view = std::make_unique<ViewCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(view.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg, nullptr);
    vyxutil_utlSafeStrcpy(view->hdr.achName, sizeof view->hdr.achName, "Marked");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(view.get()), lib, {}), S_OK);
    EXPECT_EQ(view->lTextCount, 1) << "the column added";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(view.get()));
    auto action = std::make_unique<ActionCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(action.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeActionCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(action->hdr.achName, sizeof action->hdr.achName, "Careful Add");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(action.get()), lib, {}), S_OK);
    EXPECT_EQ(action->dwAction & kActionTypeMask, 4u) << "the first command, add";
    EXPECT_STREQ(action->achDescription, "Add, then open the folder");
    EXPECT_EQ(action->form.lWidth, 700);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(action.get()));
    EXPECT_TRUE(has(names(lib, vyxDmObjTypeDocNumberCfg), "Invoices"));
}

} // namespace

namespace {

// The entries the menu that open pops up offers enabled, as the menu reads
// them; the menu is photographed into the file and closed by Escape.
std::vector<std::string> offeredByMenu(plat::Dialog& window, const std::string& photo,
                                       const std::function<void()>& open)
{
    std::vector<std::string> offered;
    bool seen = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || seen)
            return;
        look.stop();
        seen = true;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled())
                offered.push_back(screentest::plainText(a->text()).toStdString());
        photograph(window, photo);
        screentest::keyByX("Escape");
    });
    look.start(100);
    open();
    EXPECT_TRUE(screentest::waitUntil([&] { return seen && !QApplication::activePopupWidget(); }, 10))
        << photo << ": the menu did not open and close";
    look.stop();
    return offered;
}

// The message box in front, when one is: its text, and its OK clicked by
// the person.
struct MessageSeen {
    std::string text;
    int count = 0;
};
void answerMessageBoxes(QTimer& look, MessageSeen& seen)
{
    QObject::connect(&look, &QTimer::timeout, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QStringLiteral("message-box") || !modal->isVisible())
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        seen.text = box ? box->text().toStdString() : std::string();
        ++seen.count;
        auto* ok = modal->findChild<QPushButton*>(QStringLiteral("button-%1").arg(plat::IDOK));
        if (!ok || !screentest::clickByX(ok))
            modal->close();
    });
    look.start(100);
}

// Types the text into the field the person clicked, a character at a time,
// each read back off the field before the next: a letter the keyboard has no
// key for is typed by a key the X server is told to give it for the moment,
// and a program that reads the key after the server has been told again
// reads another letter or none (under load "Ωμέγα" came as "Ωέα"): such a
// letter is typed alone, its key kept a while. A wrong letter is taken back
// and typed again, as the person who sees it does.
void typeReadingBack(int id, const std::string& text)
{
    auto* edit = qobject_cast<QLineEdit*>(widgetOf(id));
    ASSERT_NE(edit, nullptr) << "no edit " << id;
    plat::gui::refreshNow();
    screentest::waitUntil([&] { return edit->isVisible(); }, 10);
    ASSERT_TRUE(screentest::clickByX(edit)) << "edit " << id << " is not shown";
    screentest::keyByX("ctrl+a");
    screentest::keyByX("BackSpace");
    const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::string typed;
    for (std::size_t at = 0; at < text.size();) {
        // A run of keys the keyboard has, or one letter it has none for.
        std::size_t next = at + 1;
        if (isAscii(text[at]))
            while (next < text.size() && isAscii(text[next]))
                ++next;
        else
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
        const std::string part = text.substr(at, next - at);
        const auto shows = [&](const std::string& what) { return edit->text() == QString::fromStdString(what); };
        bool seen = false;
        for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
            // The letter's key is given it for the typing's delay: the
            // program has that long to read the key as the letter.
            if (isAscii(part[0]))
                screentest::typeByX(part);
            else
                qantest::xdotoolWhilePumping("type --delay " + std::to_string(250 * (attempt + 1)) + " -- '" + part + "'", 0, 1);
            seen = screentest::waitUntil([&] { return shows(typed + part); }, 2);
            for (qsizetype extra = edit->text().size() - QString::fromStdString(typed).size(); !seen && extra > 0; --extra)
                screentest::keyByX("BackSpace");
            if (!seen)
                screentest::waitUntil([&] { return shows(typed); }, 2);
        }
        ASSERT_TRUE(seen) << "'" << part << "' of " << text << " is not taken: " << edit->text().toStdString();
        typed += part;
        at = next;
    }
}

} // namespace

// A new object's editor opens with the keyboard on its name: what the person
// types at once, through the X server, is the name. Each of these editors
// opens on a tab strip, which took the keys, and the name typed was nowhere.
// Escape then closes the editor unsaved. The item type's name takes what the
// repository's names may hold, letters, digits, '_' and '.': a blank, a
// hyphen or a slash typed there is left out as it is typed (each of them was
// taken when typed on the screen, which the editor's filter took for the
// program's own text).
TEST_F(DesignerOnScreen, ANameTypedAsANewEditorOpensIsItsName)
{
    DesignerSession session;
    ASSERT_NE(session.lib(), nullptr);
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        const std::vector<std::string> area{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                            "Application Area"};
        const struct Case {
            std::vector<std::string> folder;   // below the area
            UINT editor;
            int name;
            const char* keys = "Typed";   // what the person types
        } cases[] = {
            {{"States"}, cfgtw::kStateDialog, cfgtw::kStName},
            {{"Roles"}, cfgtw::kRoleDialog, cfgtw::kRlName},
            {{"Item Types"}, cfgtw::kItemTypeDialog, cfgtw::kItName, "Ty p-e/d"},
            {{"Menus"}, cfgtw::kMenuDialog, cfgtw::kMnName},
            {{"Views"}, cfgtw::kViewDialog, cfgtw::kVwName},
            {{"Searches"}, cfgtw::kSearchDialog, cfgtw::kSrName},
            {{"Value Lists", "Controlled Value Lists"}, cfgtw::kValueListDialog, cfgtw::kVlName},
        };
        for (const Case& c : cases) {
            auto path = area;
            path.insert(path.end(), c.folder.begin(), c.folder.end());
            const std::string& folder = c.folder.back();
            std::string typed = "(not opened)";
            EXPECT_TRUE(admin.command(admin.item(path), "New", [&](plat::Dialog& editor) {
                EXPECT_EQ(editor.templateId(), c.editor) << folder;
                auto* name = qobject_cast<QLineEdit*>(widgetOf(c.name));
                ASSERT_NE(name, nullptr) << folder;
                EXPECT_TRUE(screentest::waitUntil([&] { return qantest::keyboardOnWindowByX(name); }, 10))
                    << folder << ": the editor has not the keyboard";
                EXPECT_TRUE(screentest::typeByX(c.keys)) << folder;
                typed = name->text().toStdString();
                photograph(editor, "designer-typed-" + folder + ".png");
                EXPECT_TRUE(screentest::keyByX("Escape")) << folder;
            })) << folder;
            EXPECT_EQ(typed, "Typed") << folder;
            EXPECT_FALSE(has(admin.children(admin.item(path)), "Typed")) << folder << ": Escape saved it";
        }
    });
    EXPECT_TRUE(drove);
}

// The Object menu offers the selected item's own commands, as its toolbar
// does: on a folder New and Delete, not Copy, View or Edit, which did
// nothing there; on an object all five. The menu is opened by a click on the
// menu bar and closed with Escape.
TEST_F(DesignerOnScreen, TheObjectMenuOffersTheCommandsOfTheSelectedItem)
{
    DesignerSession session;
    ASSERT_NE(session.lib(), nullptr);
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog& designer) {
        std::vector<std::string> states{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                        "Application Area", "States"};
        auto draft = states;
        draft.push_back("Draft");
        const struct Case {
            const std::vector<std::string>* item;
            std::vector<std::string> offered;   // the items enabled, as the menu reads them
        } cases[] = {
            {&states, {"New...", "Delete", "Referenced by...", "Remove replicate mark", "Reload"}},
            {&draft,
             {"New...", "Copy to new...", "View...", "Edit...", "Delete", "Referenced by...", "Remove replicate mark",
              "Reload"}},
        };
        for (const Case& c : cases) {
            const std::string& name = c.item->back();
            ASSERT_TRUE(admin.select(admin.item(*c.item))) << name;
            QWidget* window = plat::gui::widgetOfControl(designer.handle(), cnfg::kTreeControl)->window();
            auto* bar = window->findChild<QMenuBar*>();
            ASSERT_NE(bar, nullptr);
            const auto openObjectMenu = [&] {
                for (QAction* a : bar->actions())
                    if (screentest::plainText(a->text()) == "Object") {
                        EXPECT_TRUE(screentest::clickByX(bar, bar->actionGeometry(a).center())) << name;
                    }
            };
            EXPECT_EQ(offeredByMenu(designer, "designer-object-menu-" + name + ".png", openObjectMenu), c.offered)
                << name;
        }
    });
    EXPECT_TRUE(drove);
}

// The right button's menu is the menu of the item under the pointer, which
// it does not select: its commands are offered as that item's own, as when
// the item is selected. The menu once took the selected item's toolbar for
// them, and a right click on a state while its folder was selected offered
// no Copy, Modify or View, on the folder while a state was selected no New.
TEST_F(DesignerOnScreen, TheRightButtonsMenuOffersTheCommandsOfTheItemUnderThePointer)
{
    DesignerSession session;
    ASSERT_NE(session.lib(), nullptr);
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog& designer) {
        const std::vector<std::string> statesPath{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                                  "Application Area", "States"};
        auto draftPath = statesPath;
        draftPath.push_back("Draft");
        const plat::TreeItem states = admin.item(statesPath);
        const plat::TreeItem draft = admin.item(draftPath);
        ASSERT_NE(states, 0u);
        ASSERT_NE(draft, 0u);
        // The entries the right button's menu on the item offers, and the
        // item selected meanwhile.
        const auto offeredOn = [&](plat::TreeItem item, const std::string& photo) {
            return offeredByMenu(designer, photo, [&] { EXPECT_TRUE(admin.rightClickRow(item)); });
        };
        const struct Case {
            const char* name;
            plat::TreeItem clicked, selected;
            const char* command;   // one the item has and the other does not
        } cases[] = {
            {"a state while its folder is selected", draft, states, "Modify"},
            {"the folder while a state is selected", states, draft, "New"},
        };
        for (const Case& c : cases) {
            ASSERT_TRUE(admin.select(c.clicked)) << c.name;
            const std::string photo = std::string("designer-right-menu-") + c.command;
            const std::vector<std::string> own = offeredOn(c.clicked, photo + "-selected.png");
            ASSERT_TRUE(admin.select(c.selected)) << c.name;
            const std::vector<std::string> offered = offeredOn(c.clicked, photo + "-unselected.png");
            EXPECT_EQ(offered, own) << c.name;
            EXPECT_TRUE(has(offered, c.command)) << c.name << ": " << ::testing::PrintToString(offered);
            EXPECT_EQ(designer.treeControl()->treeSelection(), c.selected) << c.name << ": the right click selected";
        }
    });
    EXPECT_TRUE(drove);
}

// Names typed by a person into the role editor. One the library would keep
// otherwise than typed (it writes each of \ / : * ? " < > | as '_', so
// "Arch/ivist" was stored as "Arch_ivist", and its question named a role
// "Arch:ivist" that did not exist) is refused saying why, and the editor
// stays open with what was typed; quotes, '%', ';', letters of other
// scripts and a long name are stored and listed as typed, the spaces around
// them left off. A name typed longer than a name may be is taken as far as
// the library keeps it (a 65th character showed and was not stored).
TEST_F(DesignerOnScreen, ANameTheLibraryWouldChangeIsRefusedSayingWhyAndOthersAreKeptAsTyped)
{
    DesignerSession session;
    ClientLib* lib = session.lib();
    ASSERT_NE(lib, nullptr);
    const std::string longName(64, 'r');
    struct Typed {
        const char* typed;
        std::string kept;   // empty: refused
    } cases[] = {
        {"Arch/ivist", ""},
        {"Arch\\ivist", ""},
        {"Say \"when\"", ""},
        {"Ask?", ""},
        {" O'Brien; 100% ", "O'Brien; 100%"},
        {"Rolle Ωμέγα", "Rolle Ωμέγα"},
        {longName.c_str(), longName},
    };
    std::string shownLongName;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        const std::vector<std::string> roles{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                             "Application Area", "Roles"};
        for (const Typed& c : cases) {
            MessageSeen seen;
            QTimer look;
            EXPECT_TRUE(admin.command(admin.item(roles), "New", [&](plat::Dialog& editor) {
                EXPECT_EQ(editor.templateId(), cfgtw::kRoleDialog);
                typeReadingBack(cfgtw::kRlName, c.typed);
                answerMessageBoxes(look, seen);
                pressOk();
                if (!c.kept.empty())
                    return;
                // Refused: the box said why, and the editor is still there
                // with the name as typed.
                EXPECT_TRUE(screentest::waitUntil([&] { return seen.count > 0; }, 30)) << c.typed << ": no message";
                EXPECT_TRUE(screentest::waitUntil([&] { return QApplication::activeModalWidget() &&
                                                               widgetOf(cfgtw::kRlName); }, 30));
                EXPECT_NE(seen.text.find(c.typed), std::string::npos) << seen.text;
                EXPECT_NE(seen.text.find("cannot hold"), std::string::npos) << seen.text;
                auto* name = qobject_cast<QLineEdit*>(widgetOf(cfgtw::kRlName));
                EXPECT_TRUE(name && name->text().toStdString() == c.typed) << "what was typed stays";
                press(editor, cfgtw::kRlCancel);
            })) << c.typed;
            look.stop();
            if (!c.kept.empty()) {
                EXPECT_EQ(seen.count, 0) << c.typed << ": " << seen.text;
            }
        }
        // A name longer than a name may be: the field takes what the
        // library keeps, and that is what is stored.
        EXPECT_TRUE(admin.command(admin.item(roles), "New", [&](plat::Dialog&) {
            auto* name = qobject_cast<QLineEdit*>(widgetOf(cfgtw::kRlName));
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(screentest::clickByX(name));
            screentest::typeByX(std::string(70, 'L'));
            screentest::waitUntil([&] { return name->text().size() >= 60; }, 10);
            shownLongName = name->text().toStdString();
            pressOk();
        }));
        const auto listed = admin.children(admin.item(roles));
        for (const Typed& c : cases) {
            if (!c.kept.empty()) {
                EXPECT_TRUE(has(listed, c.kept)) << c.kept << " in " << ::testing::PrintToString(listed);
            }
        }
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
    const auto stored = names(lib, vyxDmObjTypeRole);
    EXPECT_TRUE(has(stored, shownLongName)) << "the long name as the field showed it, " << shownLongName.size()
                                             << " characters: " << ::testing::PrintToString(stored);
    for (const char* changed : {"Arch_ivist", "Say _when_", "Ask_"})
        EXPECT_FALSE(has(stored, changed)) << changed << " stored in " << ::testing::PrintToString(stored);
    for (const Typed& c : cases) {
        if (!c.kept.empty()) {
            EXPECT_TRUE(has(stored, c.kept)) << c.kept << " in " << ::testing::PrintToString(stored);
        }
    }
}

// A folder closed by a click on its arrow while an item inside it is
// selected takes the selection, and the toolbar then offers the folder's
// commands: the hidden item's stayed offered, and New made a state while
// no state showed anywhere.
TEST_F(DesignerOnScreen, ClosingTheFolderOfTheSelectedItemSelectsTheFolder)
{
    DesignerSession session;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog& designer) {
        const std::vector<std::string> area{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                            "Application Area"};
        const plat::TreeItem folder = admin.item(area);
        ASSERT_NE(folder, 0u);
        plat::Control* tree = designer.treeControl();
        plat::TreeItem selected = 0;
        for (plat::TreeItem child : tree->treeChildren(folder))
            if (tree->treeItemText(child) == "States")
                selected = child;
        ASSERT_NE(selected, 0u);
        auto* view = qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(designer.handle(), cnfg::kTreeControl));
        ASSERT_NE(view, nullptr);
        const auto rowOf = [&](plat::TreeItem item) -> QTreeWidgetItem* {
            plat::gui::refreshNow();
            for (QTreeWidgetItemIterator it(view); *it; ++it)
                if ((*it)->data(0, Qt::UserRole + 1).toUInt() == item)
                    return *it;
            return nullptr;
        };
        ASSERT_TRUE(screentest::clickItemByX(view, rowOf(selected)));
        ASSERT_TRUE(screentest::waitUntil([&] {
            return tree->treeSelection() == selected && designer.toolbarItem() == selected;
        }, 10)) << "States selected by its click";
        QTreeWidgetItem* row = rowOf(folder);
        ASSERT_NE(row, nullptr);
        const QRect place = view->visualItemRect(row);
        // The arrow stands in the indentation left of the row's text.
        EXPECT_TRUE(screentest::clickByX(view->viewport(), QPoint(place.left() - view->indentation() / 2,
                                                                  place.center().y())));
        EXPECT_TRUE(screentest::waitUntil([&] { return !tree->treeItemExpanded(folder); }, 10)) << "closed by its arrow";
        EXPECT_TRUE(screentest::waitUntil([&] {
            return tree->treeSelection() == folder && designer.toolbarItem() == folder;
        }, 10)) << "selected: " << tree->treeItemText(tree->treeSelection()) << ", the toolbar's: "
                << tree->treeItemText(designer.toolbarItem());
        EXPECT_TRUE(screentest::waitUntil([&] {
            QTreeWidgetItem* shown = rowOf(folder);
            return shown && view->currentItem() == shown && shown->isSelected();
        }, 10)) << "the view shows the folder selected, not "
                << (view->currentItem() ? view->currentItem()->text(0).toStdString() : std::string("none"))
                << (view->currentItem() && view->currentItem()->isSelected() ? " (selected)" : "");
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
}

// An object deleted from its folder by the toolbar's Delete, and Yes to the
// question, leaves the tree at once: a deleted state stayed listed until the
// person chose Refresh, and could still be opened and dragged.
TEST_F(DesignerOnScreen, AnObjectDeletedLeavesItsFolderAtOnce)
{
    constexpr int kConfirmYes = 30672;
    DesignerSession session;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog& designer) {
        const std::vector<std::string> area{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                            "Application Area"};
        struct Case {
            const char* folder;
            int nameField;
            const char* name;
            bool classFolder;   // linked to the class's States before the delete
        } cases[] = {{"States", cfgtw::kStName, "Obsolete", true}, {"Roles", cfgtw::kRlName, "Stand-in", false}};
        auto classStates = area;
        for (const char* step : {"Item Types", "Document", "Document Class", "States"})
            classStates.push_back(step);
        for (const Case& c : cases) {
            std::vector<std::string> folder = area;
            folder.push_back(c.folder);
            EXPECT_TRUE(admin.command(admin.item(folder), "New", [&](plat::Dialog&) {
                typeInto(c.nameField, c.name);
                pressOk();
            })) << c.name;
            const auto listed = [&] {
                const auto names = admin.children(admin.item(folder));
                return std::find(names.begin(), names.end(), c.name) != names.end();
            };
            ASSERT_TRUE(listed()) << c.name << " is not listed once made";
            // The state is the class's too, listed under the class's States.
            const plat::TreeItem inClass = c.classFolder ? admin.item(classStates) : 0;
            if (c.classFolder) {
                plat::Control* tree = designer.treeControl();
                plat::TreeItem dragged = 0;
                for (plat::TreeItem child : tree->treeChildren(admin.item(folder)))
                    if (tree->treeItemText(child) == c.name)
                        dragged = child;
                ASSERT_TRUE(dragged && inClass && admin.drag(dragged, inClass));
                ASSERT_TRUE(has(admin.children(admin.item(classStates)), c.name));
            }
            std::vector<std::string> object = folder;
            object.push_back(c.name);
            // The warning that the class links to the state is answered
            // with its default, Yes, once it is in front.
            bool warned = false;
            QTimer warning;
            QObject::connect(&warning, &QTimer::timeout, [&] {
                if (!warned && qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    warned = screentest::keyByX("Return");
            });
            warning.start(200);
            EXPECT_TRUE(admin.command(admin.item(object), "Delete", [&](plat::Dialog& question) {
                EXPECT_EQ(question.templateId(), 30670u) << "Delete asks no question";
                press(question, kConfirmYes);
            })) << c.name;
            warning.stop();
            EXPECT_EQ(warned, c.classFolder) << c.name << ": the warning that another object links to it";
            EXPECT_TRUE(screentest::waitUntil([&] { return !listed(); }, 10))
                << c.name << " is still listed after its delete: "
                << ::testing::PrintToString(admin.children(admin.item(folder)));
            if (c.classFolder) {
                EXPECT_TRUE(screentest::waitUntil([&] { return !has(admin.children(admin.item(classStates)), c.name); }, 10))
                    << c.name << " is still listed under the class's States after its delete: "
                    << ::testing::PrintToString(admin.children(admin.item(classStates)));
            }
        }
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
}

// The view the desktop shows a new library's documents in is listed in the
// Views folder, where the administrator changes it: the starter kept it in
// an administration area "Documents" that no library has, and the folder
// showed nothing.
TEST_F(DesignerOnScreen, TheStartersViewIsListedInTheViewsFolder)
{
    DesignerSession session;
    const bool drove = session.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        const std::vector<std::string> views{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                             "Application Area", "Views"};
        const plat::TreeItem folder = admin.item(views);
        ASSERT_NE(folder, 0u);
        EXPECT_TRUE(admin.showsArrow(folder)) << "the folder shows that it holds a view";
        EXPECT_EQ(admin.children(folder), std::vector<std::string>{"Documents"});
    });
    EXPECT_TRUE(drove) << "windows seen: " << ::testing::PrintToString(session.seen());
}
