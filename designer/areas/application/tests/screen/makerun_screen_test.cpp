// designer/areas/application/tests/screen/makerun_screen_test.cpp — the
// designer and the desktop on the library that scripts/run.sh serves, the
// suite started as `make run` starts it on a new machine (the background
// services installed before the server's first start, which gives them the
// new library, and run beside it with no other settings): an entry added to
// the starter's document menu in the menu editor is in the desktop's
// Documents menu once the cache manager's pass has rebuilt the library's
// cache, and opens the search dialog; the desktop shows the library's own
// menus, not those of no library.

#include "designer/areas/application/tests/screen/desktop_session.h"

#include "designer/areas/application/actiondlg.h"
#include "designer/areas/application/formfielddlg.h"
#include "designer/areas/application/itemtypedlg.h"
#include "designer/areas/application/menudlg.h"
#include "designer/areas/library/propdefdlg.h"
#include "core/objects/records/repocfgrecords.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTreeWidgetItemIterator>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace designertest;

const bool kStartsAsMakeRun = screentest::startsAsMakeRun("MakeRun");

constexpr const char* kDocumentMenu = "documents";   // the starter's, under "Documents" on the desktop
constexpr const char* kNewEntry = "Look for documents";

// The texts of the window's buttons that show, without their accelerators.
std::vector<std::string> buttonTexts(QWidget* window)
{
    std::vector<std::string> texts;
    for (auto* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty())
            texts.push_back(screentest::plainText(button->text()).toStdString());
    return texts;
}

bool menuHolds(const DmObj& object, const char* label)
{
    const auto& menu = reinterpret_cast<const MenuCfg&>(object);
    for (LONG i = 0; i < menu.lEntryCount && i < static_cast<LONG>(kMenuEntryCount); ++i)
        if (cfgtw::fieldText(menu.entries[i].achText, sizeof menu.entries[i].achText) == label)
            return true;
    return false;
}

} // namespace

class MakeRun : public ::testing::Test {
protected:
    void SetUp() override { designertest::readyScreen({.desktop = true, .makeRun = true}); }
};

TEST_F(MakeRun, AMenuEntryAddedInTheDesignerShowsOnTheDesktopAfterTheCacheManagersPass)
{
    ASSERT_TRUE(kStartsAsMakeRun);

    DesignerSession designer;
    EXPECT_TRUE(designer.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        const plat::TreeItem menu = admin.item(under(kArea, {"Menus", kDocumentMenu}));
        ASSERT_NE(menu, 0u) << ::testing::PrintToString(admin.children(admin.item(under(kArea, {"Menus"}))));
        EXPECT_TRUE(admin.command(menu, "Modify", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kMenuDialog);
            ByHand in(editor);
            in.select(cfgtw::kMnTabs, 1);
            const int entries = editor.control(cfgtw::kMnItems)->itemCount();
            choose(editor, cfgtw::kMnChoice, "Search");
            typeInto(cfgtw::kMnLabel, kNewEntry);
            in.click(cfgtw::kMnAdd);
            EXPECT_EQ(editor.control(cfgtw::kMnItems)->itemCount(), entries + 1);
            photograph(editor, "make-run-menu-editor.png");
            pressOk();
        }));
    })) << "windows seen: " << ::testing::PrintToString(designer.seen());
    EXPECT_TRUE(waitUntil([] {
        return cached(vyxDmObjTypeMenuCfg, kDocumentMenu, [](const DmObj& m) { return menuHolds(m, kNewEntry); });
    }, 120)) << "the cache manager did not rebuild the menu:\n" << screentest::session().server().output();

    DesktopSession desk;
    desk.pictures = "make-run-desktop-";
    ASSERT_NE(desk.window, nullptr);
    ASSERT_TRUE(desk.openFolder("Reports", 0)) << "the library's folders";
    // The library's menus, which its client configuration names, in place
    // of the menus of no library that the cache manager keeps for a desktop
    // before its login; the library's bar keeps their Library and Help.
    const std::vector<std::string> buttons = buttonTexts(desk.window);
    EXPECT_TRUE(has(buttons, "Documents")) << ::testing::PrintToString(buttons);
    EXPECT_TRUE(has(buttons, "Folders")) << ::testing::PrintToString(buttons);
    EXPECT_TRUE(has(buttons, "Library")) << ::testing::PrintToString(buttons);
    EXPECT_TRUE(has(buttons, "Help")) << ::testing::PrintToString(buttons);
    desk.photograph(desk.window, "menus");

    // The new entry opens the search dialog, which the person closes.
    bool searched = false;
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || searched)
            return;
        searched = true;
        QTimer::singleShot(0, [&desk, modal] {
            desk.photograph(modal, "search-dialog");
            modal->close();
        });
    });
    close.start(100);
    EXPECT_EQ(screentest::chooseFromMenu(desk.window, "Documents", kNewEntry), "");
    EXPECT_TRUE(waitUntil([&] { return searched && QApplication::activeModalWidget() == nullptr; }, 60));
    EXPECT_EQ(desk.logins(), 1);
}

// The designer's Library Administrators on the new library list its first
// user, who set it up, among the users.
TEST_F(MakeRun, TheLibraryAdministratorsListTheFirstUser)
{
    DesignerSession designer;
    EXPECT_TRUE(designer.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        const std::vector<std::string> administrators{kArea[0], kArea[1], kArea[2], "Library Administrators"};
        const plat::TreeItem users = admin.item(under(administrators, {"Users"}));
        ASSERT_NE(users, 0u) << ::testing::PrintToString(admin.children(admin.item(administrators)));
        EXPECT_TRUE(has(admin.children(users), screentest::kAdmin)) << ::testing::PrintToString(admin.children(users));
    })) << "windows seen: " << ::testing::PrintToString(designer.seen());
}

namespace {

constexpr const char* kPropertyId = "ProjectCode";
constexpr const char* kPropertyShown = "Project code";

// The item below the top items by the texts of the path; null when one of
// them is not shown.
QTreeWidgetItem* shownItem(QTreeWidget* tree, const std::vector<std::string>& path)
{
    QTreeWidgetItem* at = nullptr;
    for (const std::string& text : path) {
        QTreeWidgetItem* found = nullptr;
        const int count = at ? at->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* item = at ? at->child(i) : tree->topLevelItem(i);
            if (item->text(0).toStdString() == text)
                found = item;
        }
        if (!found)
            return nullptr;
        at = found;
    }
    return at;
}

// Opens the items of the path with the mouse, one click each, as the person
// does: a click selects the item and the designer opens it.
bool openWithTheMouse(QTreeWidget* tree, const std::vector<std::string>& path)
{
    for (std::size_t depth = 1; depth <= path.size(); ++depth) {
        const std::vector<std::string> to(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
        // The rows are laid out once the events of their rebuilding have run.
        QTreeWidgetItem* item = nullptr;
        if (!waitUntil([&] {
                item = shownItem(tree, to);
                if (item)
                    tree->scrollToItem(item);
                return item && !tree->visualItemRect(item).isEmpty();
            }, 30))
            return false;
        if (!screentest::clickByX(tree->viewport(), tree->visualItemRect(item).center()))
            return false;
        if (!waitUntil([&] {
                QTreeWidgetItem* shown = shownItem(tree, to);
                return shown && tree->currentItem() == shown && (shown->childCount() > 0 || depth == path.size());
            }, 30))
            return false;
    }
    return true;
}

QPushButton* buttonNamed(QWidget* window, const QString& text)
{
    for (auto* button : window->findChildren<QPushButton*>())
        if (button->isVisible() && screentest::plainText(button->text()) == text)
            return button;
    return nullptr;
}

// A click into the field, then the text typed where the keyboard is: the
// click has given the field the focus.
void clickAndType(QWidget* dialog, int id, const char* text)
{
    auto* field = dialog->findChild<QLineEdit*>(controlName(id));
    ASSERT_NE(field, nullptr) << id;
    EXPECT_TRUE(screentest::clickByX(field)) << "field " << id << " is not shown";
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }, 5)) << "the click gave field " << id << " the focus";
    EXPECT_TRUE(screentest::typeByX(text)) << id;
    EXPECT_EQ(field->text().toStdString(), text) << "typed into field " << id;
}

// The widget as the screen shows it.
QImage onScreen(QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
}

// The dark pixels of a picture outside a part of it.
int inkOutside(const QImage& shot, const QRect& part)
{
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!part.contains(x, y) && qGray(shot.pixel(x, y)) < 96)
                ++dark;
    return dark;
}

constexpr const char* kAddAction = "RZ - Add";   // the action of Documents -> Add for the class "Document"

// Whether the action's form carries a body field of the property.
bool formHoldsProperty(const DmObj& object, const char* property)
{
    const auto& action = reinterpret_cast<const ActionCfg&>(object);
    for (const PropertyEntry& field : action.form.aBodyFields)
        if (cfgtw::fieldText(field.achName, sizeof field.achName) == property)
            return true;
    return false;
}

// Whether the item type carries the property.
bool typeHoldsProperty(const DmObj& object, const char* property)
{
    const auto& properties = reinterpret_cast<const HFItemTypeCfg&>(object).properties;
    const DWORD n = vyxutil_utlVyxListHeldCount(&properties, sizeof(DocPropDef));
    for (DWORD i = 0; i < n; ++i)
        if (const auto* d = static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&properties, i, sizeof(DocPropDef))))
            if (std::string(d->hdr.achName) == property)
                return true;
    return false;
}

// The label of the form's field of that text, when it shows.
QLabel* shownLabel(QWidget* form, const QString& text)
{
    for (auto* l : form->findChildren<QLabel*>())
        if (l->isVisible() && screentest::plainText(l->text()).remove(':').trimmed() == text)
            return l;
    return nullptr;
}

// The edit beside a label of the form: the nearest one on the label's line,
// to its right, or the nearest one below it.
QLineEdit* editOfLabel(QWidget* form, QLabel* label)
{
    const QRect at(label->mapTo(form, QPoint(0, 0)), label->size());
    QLineEdit* best = nullptr;
    int bestDistance = 0;
    for (auto* edit : form->findChildren<QLineEdit*>()) {
        const QRect e(edit->mapTo(form, QPoint(0, 0)), edit->size());
        if (!edit->isVisible() || e.top() < at.top() || e.left() > at.right())
            continue;
        const int distance = (e.top() - at.top()) + std::abs(e.left() - at.left());
        if (!best || distance < bestDistance) {
            best = edit;
            bestDistance = distance;
        }
    }
    return best;
}

// The value of an attribute of the library's document of that title.
std::string attributeOfDocument(const std::string& title, const char* attribute)
{
    hf::Connection repository;
    repository.connect(kLibrary, screentest::kAdmin, screentest::kPassword);
    for (const hf::ItemPtr& found : repository.evaluate("/Document", hf::kQueryLanguage, {})) {
        hf::ItemPtr latest = repository.itemFromPid(found->pid().itemId);
        latest->retrieve(hf::kRetrieveAttributes);
        if (latest->attribute("DcTitle").asText() == title)
            return latest->attribute(attribute).asText();
    }
    return "(no document \"" + title + "\")";
}

bool definedInCache(const char* name)
{
    utlVyxList found{};
    bool defined = false;
    if (vyxcache_clientReadDocPropDefList(&found, kLibrary, plat::computerName().c_str(),
                                          screentest::session().url().c_str(), vyxLibTypeHoldfastMgr, 0) == S_OK)
        for (DWORD i = 0; i < found.dwNumInList && !defined; ++i)
            if (const auto* p = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&found, i, kDmObjLargestSize)))
                defined = std::string(p->hdr.achName) == name;
    vyxdmobj_ObjectListFree(&found);
    return defined;
}

} // namespace

// The designer as its program opens right after `make run`: on the library
// list the server's first start wrote, logged in with the login it keeps.
// The person opens the library's property definitions with the mouse,
// presses the toolbar's New, fills in the editor by clicks and keys and
// presses OK: the definition is in the library, listed by its name, and in
// the server cache after the cache manager's pass. Then the person gives it
// to the item type "Document" (its Attributes page) and puts it on the form
// of Documents -> Add (the action's document selection, a body field whose
// property is picked from the field editor's popup): after the next pass the
// desktop's new-document form offers it, and a value typed there is the
// added document's.
TEST_F(MakeRun, ADocumentPropertyMadeWithTheToolbarsNewIsOfferedByTheNewDocumentForm)
{

    utlVyxList libraries{};
    ASSERT_EQ(vyxlibmg_libraryListReadFromIni(&libraries, "QanCfgSv.ini", nullptr), S_OK);
    ASSERT_EQ(libraries.dwNumInList, 1u) << "the designer's list names the new library";
    ClientLib* lib = vyxutil_utlVyxListItems<ClientLib>(libraries);
    EXPECT_STREQ(lib->login.hdr.achName, kLibrary);
    ASSERT_EQ(vyxlibmg_libraryListAutoLoginLibraries(&libraries, 1, {}), S_OK) << "logged in without a question";
    cnfg::setAreaLibraryNames({"QanCfgLb", "QanCfgTw", "", "", ""});

    bool drove = false;
    QTimer wait;
    QObject::connect(&wait, &QTimer::timeout, [&] {
        auto* designer = dynamic_cast<cnfg::DesignerDialog*>(plat::windowFromHandle(plat::activeWindow()));
        if (!designer || drove)
            return;
        wait.stop();
        drove = true;
        struct Close {
            cnfg::DesignerDialog* d;
            ~Close()
            {
                if (d->exists() && !d->isEnded())
                    d->endDialog(plat::IDCANCEL);
            }
        } close{designer};
        plat::gui::refreshNow();
        QWidget* window = plat::gui::widgetOfWindow(designer->handle());
        auto* tree = qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(designer->handle(), cnfg::kTreeControl));
        ASSERT_TRUE(window && tree);
        // It opens with room for its tree.
        const int line = tree->fontMetrics().height() + 4;
        EXPECT_GE(tree->viewport()->height() / line, 25) << window->width() << "x" << window->height();
        EXPECT_GE(window->width(), 640);

        const std::vector<std::string> folder{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                              "Document Properties"};
        if (!openWithTheMouse(tree, folder)) {
            window->grab().save(QString(qantest::screenshotFolder()) + "/make-run-designer-tree.png");
            std::string items;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                items += " '" + (*it)->text(0).toStdString() + ((*it)->isSelected() ? "' (selected)" : "'");
            plat::Control* model = designer->treeControl();
            FAIL() << "the library's property definitions are not opened:" << items << "; the model selects '"
                   << (model->treeSelection() ? model->treeItemText(model->treeSelection()) : std::string()) << "' and lists "
                   << ::testing::PrintToString(Administrator(*designer).children(model->treeChildren(0).front()));
        }
        QTreeWidgetItem* listed = shownItem(tree, folder);
        std::vector<std::string> shown;
        for (int i = 0; listed && i < listed->childCount(); ++i)
            shown.push_back(listed->child(i)->text(0).toStdString());
        for (const char* id : {"ITEMID", "DcTitle"})
            EXPECT_FALSE(has(shown, id)) << id << " shown by its id: " << ::testing::PrintToString(shown);
        // The library's own document properties, not the attributes the
        // suite keeps its configuration objects in.
        for (const std::string& name : shown)
            EXPECT_NE(name.rfind("VYX", 0), 0u) << name << " is not a document property";
        EXPECT_GT(qantest::checkWindowOnScreen(*designer, QString(qantest::screenshotFolder()), "make-run-designer.png"), 1);
        // What the window shows stays drawn while a menu is open over it.
        const QImage before = onScreen(tree);
        int inkBefore = 0, inkDuring = 0;
        bool menuSeen = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || menuSeen)
                return;
            look.stop();
            QCoreApplication::processEvents();
            const QRect covered(menu->mapToGlobal(QPoint(0, 0)) - tree->mapToGlobal(QPoint(0, 0)), menu->size());
            inkBefore = inkOutside(before, covered);
            inkDuring = inkOutside(onScreen(tree), covered);
            window->screen()->grabWindow(0).save(QString(qantest::screenshotFolder()) + "/make-run-designer-menu.png");
            menuSeen = true;
            // The menu's New, clicked.
            QAction* item = nullptr;
            for (QAction* a : menu->actions())
                if (screentest::plainText(a->text()).startsWith("New"))
                    item = a;
            if (!item || !screentest::clickByX(menu, menu->actionGeometry(item).center()))
                menu->close();
        });
        look.start(100);
        // The editor the menu's New opens, seen and cancelled with a click.
        bool menuEditor = false;
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (menuEditor || !modal || modal == window || !modal->findChild<QLineEdit*>(controlName(cfglb::kPdName)))
                return;
            cancel.stop();
            menuEditor = true;
            if (!screentest::clickByX(modal->findChild<QPushButton*>(controlName(plat::IDCANCEL))))
                modal->close();
        });
        cancel.start(100);
        auto* bar = window->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions())
            if (screentest::plainText(a->text()) == "Object") {
                EXPECT_TRUE(screentest::clickByX(bar, bar->actionGeometry(a).center()));
            }
        EXPECT_TRUE(waitUntil([&] { return menuSeen; }, 10)) << "the Object menu opened by a click of the mouse";
        EXPECT_TRUE(waitUntil([&] { return menuEditor && QApplication::activeModalWidget() == window; }, 30))
            << "the Object menu's New opened the editor";
        cancel.stop();
        EXPECT_GE(inkDuring * 10, inkBefore * 9)
            << "the tree's texts beside the open menu: " << inkDuring << " dark pixels, " << inkBefore << " before";

        // The toolbar's New opens the editor, filled in and stored with OK.
        bool filled = false;
        QTimer editor;
        QObject::connect(&editor, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (filled || !modal || modal == window || !modal->findChild<QLineEdit*>(controlName(cfglb::kPdName)))
                return;
            editor.stop();
            filled = true;
            clickAndType(modal, cfglb::kPdName, kPropertyId);
            clickAndType(modal, cfglb::kPdDisplayName, kPropertyShown);
            auto* editorWindow = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
            if (editorWindow)
                photograph(*editorWindow, "make-run-property.png");
            screentest::clickByX(modal->findChild<QPushButton*>(controlName(plat::IDOK)));
        });
        editor.start(100);
        QPushButton* newButton = buttonNamed(window, "New");
        ASSERT_NE(newButton, nullptr) << "the toolbar offers New";
        EXPECT_TRUE(screentest::clickByX(newButton));
        EXPECT_TRUE(waitUntil([&] { return filled && QApplication::activeModalWidget() == window; }, 60))
            << "the toolbar's New opened the editor";
        EXPECT_TRUE(has(names(lib, vyxDmObjTypeDocPropDef), kPropertyId)) << "stored in the library";
        EXPECT_TRUE(waitUntil([&] {
            QTreeWidgetItem* now = shownItem(tree, folder);
            for (int i = 0; now && i < now->childCount(); ++i)
                if (now->child(i)->text(0) == kPropertyShown || now->child(i)->text(0) == kPropertyId)
                    return true;
            return false;
        }, 30)) << "listed in its folder";
        EXPECT_GT(qantest::checkWindowOnScreen(*designer, QString(qantest::screenshotFolder()), "make-run-designer-new.png"), 1);
        EXPECT_TRUE(screentest::clickByX(buttonNamed(window, "Close")));
    });
    wait.start(200);
    vyxConfigure(&libraries, {}, 1);
    EXPECT_TRUE(drove) << "the designer showed";
    vyxlibmg_libraryListLogoutLibraries(&libraries);
    vyxdmobj_ClientLibListFree(&libraries);
    cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames());

    ASSERT_TRUE(waitUntil([] { return definedInCache(kPropertyId); }, 120))
        << "the cache manager's pass put the definition in the server cache";

    DesignerSession forms;
    EXPECT_TRUE(forms.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        // The item type "Document" carries the property: its Attributes
        // page, the property clicked in the available list, Add, OK.
        const plat::TreeItem itemType = admin.item(under(kArea, {"Item Types", "Document"}));
        ASSERT_NE(itemType, 0u) << ::testing::PrintToString(admin.children(admin.item(under(kArea, {"Item Types"}))));
        EXPECT_TRUE(admin.command(itemType, "Modify", [&](plat::Dialog& editor) {
            ASSERT_EQ(editor.templateId(), cfgtw::kItemTypeDialog);
            const int tab = editor.control(cfgtw::kItTabs)->findItemText("Attributes");
            ASSERT_GE(tab, 0);
            ByHand(editor).select(cfgtw::kItTabs, tab);
            plat::gui::refreshNow();
            auto* available = qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(editor.handle(), cfgtw::kItAvailable));
            ASSERT_NE(available, nullptr);
            QTreeWidgetItem* row = nullptr;
            for (int i = 0; i < available->topLevelItemCount() && !row; ++i)
                if (available->topLevelItem(i)->text(0) == kPropertyShown)
                    row = available->topLevelItem(i);
            ASSERT_NE(row, nullptr) << "the item type's editor offers the new property";
            available->scrollToItem(row);
            EXPECT_TRUE(screentest::clickByX(available->viewport(), available->visualItemRect(row).center()));
            press(editor, cfgtw::kItAddAttribute);
            photograph(editor, "make-run-item-type.png");
            press(editor, plat::IDOK);
        }));
        const plat::TreeItem action = admin.item(under(kArea, {"Actions", kAddAction}));
        ASSERT_NE(action, 0u) << ::testing::PrintToString(admin.children(admin.item(under(kArea, {"Actions"}))));
        EXPECT_TRUE(admin.command(action, "Modify", [&](plat::Dialog& editor) {
            ASSERT_EQ(editor.templateId(), cfgtw::kActionDialog);
            ByHand in(editor);
            const int tab = editor.control(cfgtw::kAcTabs)->findItemText("Document Selection");
            ASSERT_GE(tab, 0);
            in.select(cfgtw::kAcTabs, tab);
            in.select(cfgtw::kAcSubTabs, 2);   // the form's body
            const int fields = editor.control(cfgtw::kAcBodyFields)->itemCount();
            // The field editor opens over the action's; the property is
            // picked from its popup with the mouse.
            bool picked = false;
            QTimer field;
            QObject::connect(&field, &QTimer::timeout, [&] {
                auto* d = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
                if (picked || !d || d->templateId() != cfgtw::kFormFieldDialog)
                    return;
                field.stop();
                picked = true;
                QWidget* shown = plat::gui::widgetOfWindow(d->handle());
                auto* property = shown ? shown->findChild<QComboBox*>(controlName(cfgtw::kFfProperty)) : nullptr;
                std::string why;
                EXPECT_TRUE(property && desktopscreen::pickFromPopup(property, kPropertyShown,
                                                                     desktopscreen::PickBy::kClick, &why))
                    << "the new property offered by the field editor: " << why;
                photograph(*d, "make-run-form-field.png");
                press(*d, plat::IDOK);
            });
            field.start(100);
            press(editor, cfgtw::kAcBodyAdd);
            EXPECT_TRUE(waitUntil([&] { return picked && plat::windowFromHandle(plat::activeWindow()) == &editor; }, 30))
                << "the field editor came and went";
            EXPECT_EQ(editor.control(cfgtw::kAcBodyFields)->itemCount(), fields + 1);
            photograph(editor, "make-run-add-form.png");
            // The form gets the room for its new row: its height, typed on
            // the Form page.
            in.select(cfgtw::kAcSubTabs, 0);
            plat::gui::refreshNow();
            QWidget* height = widgetOf(cfgtw::kAcHeight);
            if (!height)
                height = widgetOf(cfgtw::kAcHeightSpin);
            ASSERT_NE(height, nullptr) << "the form's height";
            ASSERT_TRUE(waitUntil([&] { return height->isVisible(); }, 10)) << "the Form page shows the height";
            EXPECT_TRUE(screentest::clickByX(height));
            screentest::keyByX("ctrl+a");
            screentest::typeByX("420");
            screentest::keyByX("Tab");
            press(editor, plat::IDOK);
        }));
    })) << "windows seen: " << ::testing::PrintToString(forms.seen());
    ASSERT_TRUE(waitUntil([] {
        return cached(vyxDmObjTypeHFItemTypeCfg, "Document", [](const DmObj& t) { return typeHoldsProperty(t, kPropertyId); });
    }, 120)) << "the cache manager's pass put the item type in the server cache:\n" << screentest::session().server().output();
    ASSERT_TRUE(waitUntil([] {
        return cached(vyxDmObjTypeActionCfg, kAddAction, [](const DmObj& a) { return formHoldsProperty(a, kPropertyId); });
    }, 120)) << "the cache manager's pass put the form in the server cache:\n" << screentest::session().server().output();

    // Documents -> Add on the desktop: the form offers the property below
    // its header, reached with the body's scroll bar, and the value typed
    // into it is the added document's.
    const std::filesystem::path own = qantest::freshFolder("make-run-files");
    const std::filesystem::path file = own / "project-plan.txt";
    std::ofstream(file, std::ios::binary) << "plan\n";
    DesktopSession desk;
    desk.pictures = "make-run-new-property-";
    ASSERT_NE(desk.window, nullptr);
    ASSERT_TRUE(desk.openFolder("Reports", 0));
    desktopscreen::Person person("make-run-new-property-");
    person.expect({"file", plat::kFileDialogName, [file](QWidget* dialog) { desktopscreen::openFile(dialog, file); }});
    bool offered = false;
    person.expect({"form", desktopscreen::kNewDocClass, [&](QWidget* form) {
                       if (!desktopscreen::fillNewDocumentForm(form, "Project plan"))
                           return;
                       QLabel* label = nullptr;
                       auto* bar = form->findChild<QScrollBar*>(controlName(13661));   // the body's scroll bar
                       for (int clicks = 0; clicks < 20 && !(label = shownLabel(form, kPropertyShown)); ++clicks) {
                           if (!bar || !bar->isVisible())
                               break;
                           // The arrow at the bar's lower end, clicked.
                           screentest::clickByX(bar, QPoint(bar->width() / 2, bar->height() - 4));
                           waitUntil([&] { return shownLabel(form, kPropertyShown) != nullptr; }, 1);
                       }
                       QLineEdit* value = label ? editOfLabel(form, label) : nullptr;
                       offered = value != nullptr;
                       if (!offered) {
                           desk.photograph(form, "form-without-the-property");
                           ADD_FAILURE() << "the form does not offer " << kPropertyShown << ": "
                                         << desktopscreen::describe(form);
                           form->close();
                           return;
                       }
                       screentest::clickByX(value);
                       screentest::typeByX("P-17");
                       desk.photograph(form, "form");
                       desktopscreen::pressWhenEnabled(form, desktopscreen::kNewDocOk);
                   }, true});
    ASSERT_EQ(screentest::chooseFromMenu(desk.window, "Documents", "Add"), "");
    EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && desktopscreen::documentsInLibrary() == 1; }, 60))
        << "server: " << screentest::session().server().output();
    EXPECT_TRUE(offered);
    EXPECT_EQ(attributeOfDocument("Project plan", kPropertyId), "P-17");
}
