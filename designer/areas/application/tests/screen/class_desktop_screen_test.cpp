// designer/areas/application/tests/screen/class_desktop_screen_test.cpp — a
// document class made in the designer and used on the desktop, end to end on
// a virtual X display against the library "Default" that the program's
// qanserver serves, with the lifecycle service beside it. In the designer the
// administrator lets the item type "Document" hold classes of its own, makes
// the class "Agreement", two states and a role (with the rights to add and
// to move documents along) through their editors, drags the states below
// the class and the role below the first state in the tree, picks himself
// as a holder of the role, draws the route between the states on the
// class's lifecycle map with the mouse, and has the cache settings rebuild
// what changed, which the cache manager service then does. Then, on the
// desktop, the new-document form offers the class, the document added for
// it starts in the first state, the transition dialog offers the route to
// the second state and the transition carries the document there. Every
// editor and every step on the desktop is photographed with its layout
// checked.

#include "designer/areas/application/tests/screen/administrator.h"

#include "client/desktop/tests/screen/desktop_person.h"
#include "designer/areas/application/cachedlg.h"
#include "designer/areas/application/classdlg.h"
#include "designer/areas/application/itemtypedlg.h"
#include "designer/areas/application/roledlg.h"
#include "designer/areas/application/statedlg.h"
#include "designer/wfmap/wfmapdlg.h"
#include "library/cache/vyxcache.h"
#include "platform/registry.h"
#include "server/repository/holdfast/holdfast.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QTreeWidget>

#include <fstream>

namespace {

using namespace designertest;
using namespace desktopscreen;
using screentest::childNamed;
using screentest::kLibrary;

constexpr const char* kClass = "Agreement";
constexpr const char* kFirstState = "Drafted";
constexpr const char* kSecondState = "Signed";
constexpr const char* kRole = "Signer";
constexpr const char* kRoute = "Sign";
constexpr const char* kStarterFolder = "Reports";   // one of the starter's folders
constexpr const char* kTitle = "Supply agreement";

// The map viewer, its map picture, save and close buttons; the route dialog,
// its label, tabs, candidates, add button and OK.
constexpr UINT kMapViewer = 31500;
constexpr int kMapPicture = 31590;
constexpr int kMapSave = 31504;
constexpr int kMapClose = 31505;
constexpr UINT kRouteDialog = 31640;
constexpr int kRouteLabel = 31664;
constexpr int kRouteTabs = 31643;
constexpr int kRouteCandidates = 31732;
constexpr int kRouteAdd = 31734;
constexpr int kRouteOk = 31645;

// Selects the tab of that text, as the person clicks it.
void chooseTab(plat::Dialog& dialog, int tabs, const std::string& text)
{
    const plat::Control* c = dialog.control(tabs);
    for (int i = 0; c && i < c->itemCount(); ++i)
        if (c->itemText(i) == text) {
            EXPECT_TRUE(chooseTabAt(dialog, tabs, i)) << "the tab " << text << " cannot be clicked";
            return;
        }
    ADD_FAILURE() << "no tab " << text;
}

// Runs answer once, outside the current call, when the condition holds: for
// the menus and dialogs that a click opens and waits on.
class WhenShown {
public:
    WhenShown(std::function<bool()> condition, std::function<void()> answer)
        : condition_(std::move(condition)), answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (done_ || !condition_())
                return;
            done_ = true;
            timer_.stop();
            QTimer::singleShot(0, [this] { answer_(); });
        });
        timer_.start(50);
    }
    bool done() const { return done_; }

private:
    std::function<bool()> condition_;
    std::function<void()> answer_;
    QTimer timer_;
    bool done_ = false;
};

// The item of the open pop-up menu with that text, clicked; false when the
// menu has none.
bool pickFromPopup(const QString& text)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (QAction* a : menu->actions())
        if (a->text().remove('&') == text && a->isEnabled()) {
            return screentest::clickByX(menu, menu->actionGeometry(a).center());
        }
    menu->close();
    return false;
}

// The state boxes of the map as the person sees them in its picture: the
// runs of columns that hold something other than the background, left to
// right, each with the rows it spans; in the label's pixels.
std::vector<QRect> boxesInPicture(QLabel* picture)
{
    std::vector<QRect> boxes;
    const QImage image = picture->pixmap().toImage();
    if (image.isNull())
        return boxes;
    const QRgb background = image.pixel(1, 1);
    const QPoint offset((picture->width() - image.width()) / 2, (picture->height() - image.height()) / 2);
    int start = -1;
    for (int x = 0; x <= image.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; x < image.width() && y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top >= 0 && start < 0) {
            start = x;
            boxes.push_back(QRect(x, top, 1, bottom - top + 1));
        } else if (top >= 0) {
            QRect& box = boxes.back();
            box = box.united(QRect(x, top, 1, bottom - top + 1));
        } else {
            start = -1;
        }
    }
    for (QRect& box : boxes)
        box.translate(offset);
    return boxes;
}


// The administrator's part: the class, its states and role, the links and
// the map, all through the designer's tree and editors.
void makeTheClassInTheDesigner(Administrator& admin)
{
    const std::vector<std::string> library{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]"};
    auto at = [&](std::initializer_list<const char*> steps) {
        auto path = library;
        path.push_back("Application Area");
        path.insert(path.end(), steps.begin(), steps.end());
        return path;
    };
    ASSERT_NE(admin.item(at({})), 0u) << "the application area below the library area";

    // The item type "Document" holds classes of its own from now on.
    ASSERT_TRUE(admin.command(admin.item(at({"Item Types", "Document"})), "Modify", [&](plat::Dialog& editor) {
        EXPECT_EQ(editor.templateId(), cfgtw::kItemTypeDialog);
        chooseTab(editor, cfgtw::kItTabs, "Document Classes");
        EXPECT_TRUE(checkControl(editor, cfgtw::kItOwnClasses)) << "the box cannot be ticked by hand";
        photograph(editor, "class-desktop-itemtype.png");
        pressOk();
    }));
    const auto classes = at({"Item Types", "Document", "Document Classes"});
    ASSERT_NE(admin.item(classes), 0u) << ::testing::PrintToString(admin.children(admin.item(at({"Item Types", "Document"}))));
    ASSERT_TRUE(admin.command(admin.item(classes), "New", [&](plat::Dialog& editor) {
        EXPECT_EQ(editor.templateId(), cfgtw::kClassDialog);
        typeInto(cfgtw::kClName, kClass);
        typeInto(cfgtw::kClDescription, "Agreements with suppliers");
        photograph(editor, "class-desktop-class.png");
        pressOk();
    }));

    // Two states, documents starting in the first; a role.
    for (const char* state : {kFirstState, kSecondState})
        ASSERT_TRUE(admin.command(admin.item(at({"States"})), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kStateDialog);
            typeInto(cfgtw::kStName, state);
            if (state == kFirstState) {
                chooseTab(editor, cfgtw::kStTabs, "Security");
                EXPECT_TRUE(checkControl(editor, cfgtw::kStNewDocumentsStart));
            }
            photograph(editor, std::string("class-desktop-state-") + state + ".png");
            pressOk();
        })) << state;
    ASSERT_TRUE(admin.command(admin.item(at({"Roles"})), "New", [&](plat::Dialog& editor) {
        EXPECT_EQ(editor.templateId(), cfgtw::kRoleDialog);
        typeInto(cfgtw::kRlName, kRole);
        // Its rights: to add documents (the first) and to take them along
        // the lifecycle (the eighth).
        for (int right : {0, 7})
            EXPECT_TRUE(checkControl(editor, cfgtw::kRoleFlagBoxes[right])) << "right " << right;
        photograph(editor, "class-desktop-role.png");
        pressOk();
    }));

    // The links, dragged in the tree: the states below the class, the role
    // below the first state there, the administrator below the role.
    auto inClass = classes;
    inClass.push_back(kClass);
    auto below = [&](std::initializer_list<const char*> steps) {
        auto path = inClass;
        path.insert(path.end(), steps.begin(), steps.end());
        return path;
    };
    for (const char* state : {kFirstState, kSecondState})
        EXPECT_TRUE(admin.drag(admin.item(at({"States", state})), admin.item(below({"States"})))) << state;
    const auto linked = admin.children(admin.item(below({"States"})));
    ASSERT_TRUE(has(linked, kFirstState) && has(linked, kSecondState)) << ::testing::PrintToString(linked);
    EXPECT_TRUE(admin.drag(admin.item(at({"Roles", kRole})), admin.item(below({"States", kFirstState, "Roles"}))));
    // The administrator holds the role: picked from the library's users.
    const auto roleUsers = below({"States", kFirstState, "Roles", kRole, "Users"});
    EXPECT_TRUE(admin.command(admin.item(roleUsers), "New", [&](plat::Dialog& picker) {
        constexpr UINT kUserPicker = 30680;
        constexpr int kUserList = 30683;
        constexpr int kUserAdd = 30682;
        EXPECT_EQ(picker.templateId(), kUserPicker);
        const plat::Control* list = picker.control(kUserList);
        int row = -1;
        std::vector<std::string> offered;
        for (int i = 0; list && i < list->itemCount(); ++i) {
            offered.push_back(list->itemText(i));
            if (QString::fromStdString(list->itemText(i)).contains(screentest::kAdmin, Qt::CaseInsensitive))
                row = i;
        }
        if (row < 0) {
            ADD_FAILURE() << "the administrator is not offered: " << ::testing::PrintToString(offered);
            picker.endDialog(plat::IDCANCEL);
            return;
        }
        EXPECT_TRUE(selectRow(picker, kUserList, row));
        photograph(picker, "class-desktop-role-users.png");
        EXPECT_TRUE(clickControl(picker, kUserAdd));
        pressOk();
    }));
    const auto holders = admin.children(admin.item(roleUsers));
    EXPECT_TRUE(std::any_of(holders.begin(), holders.end(), [](const std::string& name) {
        return QString::fromStdString(name).contains(screentest::kAdmin, Qt::CaseInsensitive);
    })) << ::testing::PrintToString(holders);

    // The lifecycle map: the route drawn from the first state to the second
    // with the mouse, its label and role given in the route dialog; saved.
    ASSERT_TRUE(admin.command(admin.item(below({"Lifecycle Map"})), "Modify", [&](plat::Dialog& viewer) {
        ASSERT_EQ(viewer.templateId(), kMapViewer);
        auto* picture = qobject_cast<QLabel*>(plat::gui::widgetOfControl(viewer.handle(), kMapPicture));
        ASSERT_NE(picture, nullptr);
        std::vector<QRect> boxes;
        EXPECT_TRUE(screentest::waitUntil([&] {
            boxes = boxesInPicture(picture);
            return boxes.size() == 2;
        }, 10)) << boxes.size() << " boxes";
        photograph(viewer, "class-desktop-map.png");
        ASSERT_EQ(boxes.size(), 2u) << "the two states, side by side";
        // The states are placed in their order, the first on the left.
        auto& map = static_cast<wfmap::CVyxWFMapDlg&>(viewer);
        ASSERT_EQ(map.map.model.states.size(), 2u);
        EXPECT_STREQ(map.map.model.states[0]->entry.achName, kFirstState);
        const QPoint from = boxes[0].center();
        const QPoint to = boxes[1].center();

        WhenShown menu([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                       [] { EXPECT_TRUE(pickFromPopup("New route from here")); });
        EXPECT_TRUE(screentest::clickByX(picture, from, 3)) << "the map is not on the screen";
        screentest::waitUntil([&] { return menu.done() && !QApplication::activePopupWidget(); }, 10);

        WhenShown route(
            [] {
                auto* d = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
                return d && d->templateId() == kRouteDialog;
            },
            [] {
                auto& dialog = *dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
                typeInto(kRouteLabel, kRoute);
                EXPECT_TRUE(chooseTabAt(dialog, kRouteTabs, 2));
                const plat::Control* candidates = dialog.control(kRouteCandidates);
                std::vector<std::string> offered;
                for (int i = 0; candidates && i < candidates->itemCount(); ++i)
                    offered.push_back(candidates->itemText(i));
                EXPECT_EQ(offered, std::vector<std::string>{kRole}) << "the roles of the first state";
                EXPECT_TRUE(selectRow(dialog, kRouteCandidates, 0));
                EXPECT_TRUE(clickControl(dialog, kRouteAdd));
                photograph(dialog, "class-desktop-route.png");
                EXPECT_TRUE(clickControl(dialog, kRouteOk));
            });
        EXPECT_TRUE(screentest::clickByX(picture, to)) << "the map is not on the screen";
        EXPECT_TRUE(screentest::waitUntil([&] { return route.done(); }, 10)) << "the route dialog opens";
        screentest::waitUntil([&] {
            return dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow())) == &viewer;
        }, 10);
        EXPECT_EQ(map.map.model.legs.size(), 1u) << "the route drawn";
        photograph(viewer, "class-desktop-map-routed.png");
        EXPECT_TRUE(clickControl(viewer, kMapSave));
        EXPECT_EQ(map.savedResult, S_OK);
        EXPECT_TRUE(clickControl(viewer, kMapClose));
    }));

    // The desktops read the configuration from the library's cache: its
    // settings ask the cache manager to rebuild what was changed now.
    const auto caches = at({"Cache Settings"});
    const auto settings = admin.children(admin.item(caches));
    const bool made = !settings.empty();
    auto cache = caches;
    if (made)
        cache.push_back(settings[0]);
    ASSERT_TRUE(admin.command(admin.item(cache), made ? "Modify" : "New", [&](plat::Dialog& editor) {
        EXPECT_EQ(editor.templateId(), cfgtw::kCacheDialog);
        if (!made)
            typeInto(cfgtw::kCaName, "Cache");
        const plat::Control* list = editor.control(cfgtw::kCaRebuildList);
        std::vector<int> rows;
        for (int i = 0; i < list->itemCount(); ++i)
            for (const char* changed : {"Classes, maps and item types", "States", "Roles"})
                if (list->itemText(i) == changed)
                    rows.push_back(i);
        EXPECT_EQ(rows.size(), 3u);
        EXPECT_TRUE(selectRows(editor, cfgtw::kCaRebuildList, rows));
        EXPECT_TRUE(clickControl(editor, cfgtw::kCaRebuildNow));
        photograph(editor, "class-desktop-cache.png");
        pressOk();
    }));
}

// Whether a desktop reads the class, its lifecycle map with its route, its
// states and the role the administrator holds from the cache.
bool classInCache()
{
    const std::string machine = plat::computerName();
    auto cls = std::make_unique<ClassCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cls.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
    const bool classRead = vyxcache_clientReadObject(reinterpret_cast<DmObj*>(cls.get()), kLibrary, machine.c_str(), "",
                                                     vyxDmObjTypeClassCfg, kClass) == S_OK;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cls.get()));
    auto map = std::make_unique<WFMapCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(map.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeWFMapCfg, nullptr);
    const bool mapRead = vyxcache_clientReadObject(reinterpret_cast<DmObj*>(map.get()), kLibrary, machine.c_str(), "",
                                                   vyxDmObjTypeWFMapCfg, kClass) == S_OK &&
                         map->routes.dwNumInList == 1;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(map.get()));
    auto state = std::make_unique<StateCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(state.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeStateCfg,
                              nullptr);
    const bool stateRead = vyxcache_clientReadObject(reinterpret_cast<DmObj*>(state.get()), kLibrary, machine.c_str(),
                                                     "", vyxDmObjTypeStateCfg, kSecondState) == S_OK;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(state.get()));
    utlVyxList roles{};
    vyxcache_clientReadClassUserGroupRoleList(&roles, kLibrary, machine.c_str(), "", kClass, kFirstState,
                                              screentest::kAdmin, "");
    const bool roleHeld = roles.dwNumInList == 1;
    vyxdmobj_PartialObjectListFree(&roles);
    DmObj* role = nullptr;
    vyxdmobj_ObjectAllocInitialize(&role, vyxLibTypeHoldfastMgr, vyxDmObjTypeRole, nullptr);
    const bool roleRead =
        vyxcache_clientReadObject(role, kLibrary, machine.c_str(), "", vyxDmObjTypeRole, kRole) == S_OK;
    vyxdmobj_ObjectAllocFree(&role);
    return classRead && mapRead && stateRead && roleHeld && roleRead;
}

// The cache manager service, set up beside the server, runs until the cache
// holds the class.
void rebuildTheCache()
{
    const auto service = startCacheService();
    EXPECT_TRUE(waitUntil([] { return classInCache(); }, 120)) << service->output();
    EXPECT_EQ(service->end(SIGTERM), 0) << service->output();
}

void shoot(QWidget* shown, const std::string& step, bool framedForm = false)
{
    shootScreen(shown, "class-desktop-" + step, framedForm);
}

} // namespace

class ClassOnDesktop : public ::testing::Test {
protected:
    void SetUp() override { designertest::readyScreen({.desktop = true}); }
};

TEST_F(ClassOnDesktop, AClassMadeInTheDesignerIsOfferedOnTheDesktopAndItsDocumentsFollowItsMap)
{
    // The designer, logged in to the library.
    {
        DesignerSession session;
        ASSERT_NE(session.lib(), nullptr);
        EXPECT_TRUE(session.run([](Administrator& admin, cnfg::DesignerDialog&) { makeTheClassInTheDesigner(admin); }))
            << "windows seen: " << ::testing::PrintToString(session.seen());
    }
    if (HasFatalFailure())
        return;
    rebuildTheCache();
    if (HasFatalFailure())
        return;

    // The desktop, on the same library.
    const fs::path own = qantest::freshFolder("file-manager");
    const fs::path file = own / "supply-agreement.txt";
    std::ofstream(file, std::ios::binary) << "The supplier delivers every Monday.\n";
    Person person("class-desktop-");
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start(kLibrary), S_OK);   // the group qanserver lists its library in
        ASSERT_TRUE(desktop.ready());
        const DesktopView view = viewOf(desktop);
        QWidget* window = view.window;
        QTreeWidget* tree = view.tree;
        QTreeView* list = view.list;
        ASSERT_NE(window, nullptr);
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(list, nullptr);
        QAbstractItemModel* rows = list->model();
        const auto dialogs = [&] { return dialogsShown(person, window); };
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && tree->topLevelItemCount() == 1; }))
            << tree->topLevelItemCount() << " groups; dialogs: " << dialogs();
        QTreeWidgetItem* libraryItem = childNamed(tree->topLevelItem(0), kLibrary);
        ASSERT_NE(libraryItem, nullptr);
        tree->expandItem(libraryItem);
        const auto folderNow = [&] { return childNamed(childNamed(tree->topLevelItem(0), kLibrary), kStarterFolder); };
        ASSERT_TRUE(waitUntil([&] { return folderNow() != nullptr; })) << "dialogs: " << dialogs();
        ASSERT_TRUE(waitTillReady(window)) << "dialogs: " << dialogs();
        // The folder clicked, as the person does, until the tree shows it
        // selected: a click that met the tree while it still laid out the
        // library's new folders selected another node, whose list never
        // shows the folder's documents, Refresh or not.
        const auto folderSelected = [&] {
            const QTreeWidgetItem* current = tree->currentItem();
            return current != nullptr && current == folderNow();
        };
        ASSERT_TRUE(waitUntil([&] {
            if (!folderSelected())
                screentest::clickByX(tree->viewport(), tree->visualItemRect(folderNow()).center());
            return folderSelected();
        })) << "selected: " << (tree->currentItem() ? tree->currentItem()->text(0).toStdString() : "none");
        shoot(window, "1-logged-in");

        // The file dropped on the folder: the form offers the class, and
        // the document starts in the class's first state.
        std::string stateShown;
        person.expect({"2-new-document", kNewDocClass, [&stateShown](QWidget* form) {
                           if (!fillNewDocumentForm(form, kTitle, kClass))
                               return;
                           constexpr int kNewDocState = 13692;   // its initial state
                           if (auto* state = form->findChild<QComboBox*>(controlName(kNewDocState)))
                               stateShown = state->currentText().toStdString();
                           shoot(form, "2-new-document-typed", true);
                           pressWhenEnabled(form, kNewDocOk);
                       }, true});
        const QPoint onFolder = tree->viewport()->mapTo(window, tree->visualItemRect(folderNow()).center());
        EXPECT_TRUE(dropFiles(window, onFolder, {file}));
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && documentsInLibrary() == 1; }))
            << "dialogs: " << dialogs() << "\nserver: " << screentest::session().server().output();
        EXPECT_EQ(stateShown, kFirstState) << "the form's initial state";
        EXPECT_EQ(stateInLibrary(), kFirstState);
        ASSERT_TRUE(refreshUntil(window, [&] { return rows->rowCount() == 1; }))
            << "dialogs: " << dialogs()
            << "; selected: " << (tree->currentItem() ? tree->currentItem()->text(0).toStdString() : "none");
        shoot(window, "3-added");

        // The transition dialog offers the role and the route drawn on the
        // map; the transition carries the document to the second state.
        std::string offered;
        person.expect({"4-transition", kTransitionGo, takeTransition(offered, "class-desktop-4-transition-sent"), true});
        EXPECT_TRUE(screentest::clickByX(list->viewport(), list->visualRect(rows->index(0, 0)).center()));
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Transition"), "");
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && QApplication::activeModalWidget() == nullptr; }))
            << dialogs();
        EXPECT_EQ(offered, std::string(kRole) + " / " + kRoute);
        EXPECT_TRUE(waitUntil([&] { return stateInLibrary() == kSecondState; }))
            << "state: " << stateInLibrary() << "\nlifecycle service: " << screentest::session().lifecycleOutput();
        const int stateColumn = columnNamed(rows, "Lifecycle state");
        ASSERT_GE(stateColumn, 0) << "the view shows the state";
        EXPECT_TRUE(refreshUntil(window, [&] { return rows->rowCount() == 1 && cell(rows, 0, stateColumn) == kSecondState; }))
            << "shown: " << cell(rows, 0, stateColumn);
        shoot(window, "5-transitioned");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();
    }
    plat::setWindowView(nullptr);
}
