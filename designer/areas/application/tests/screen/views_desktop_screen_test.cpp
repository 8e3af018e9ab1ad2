// designer/areas/application/tests/screen/views_desktop_screen_test.cpp —
// what a user sees of a library, made in the designer and then seen on the
// desktop, both on one virtual X display against the library "Default" that
// the program's qanserver serves, with the cache service beside it: a menu
// with an entry, a search form, a view with its columns and a colour rule,
// made in their editors and handed to the desktop through the client
// settings editor as an administrator would; once the cache service has
// rebuilt the library's cache, the desktop logs in and shows them. Each
// editor and each step of the desktop is photographed with its layout
// checked.

#include "designer/areas/application/tests/screen/desktop_session.h"

#include "client/desktop/tests/desktoptest.h"
#include "designer/areas/application/clientdlg.h"
#include "designer/areas/application/menudlg.h"
#include "designer/areas/application/searchdlg.h"
#include "designer/areas/application/viewdlg.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/colordialog.h"
#include "platform/registry.h"
#include "server/repository/holdfast/holdfast.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QBrush>
#include <QComboBox>
#include <QTreeView>
#include <QTreeWidget>

#include <csignal>

namespace {

using namespace designertest;

constexpr const char* kFolder = "Plans";
constexpr const char* kMarkedFile = "pump-layout.dwg";
const std::vector<std::string> kFiles{kMarkedFile, "valve-detail.dwg"};
constexpr const char* kMenu = "Desk Menu";
constexpr const char* kSubmenu = "Plans Menu";
constexpr const char* kSubmenuLabel = "Plans";
constexpr const char* kMenuEntry = "Find Plans";
constexpr const char* kSearch = "Find Drawings";
constexpr const char* kView = "Marked";
// The desktop's controls the person uses.
constexpr int kSearchForms = 13801;   // the search dialog's choice of search form

// The library's documents, in a folder below its root that everyone may
// read.
void fileDocuments()
{
    hf::Connection repository;
    repository.connect(kLibrary, screentest::kAdmin, screentest::kPassword);
    std::vector<std::string> ids;
    for (const std::string& name : kFiles) {
        auto document = repository.createItem("Document", hf::kSemanticDocument);
        document->setAttribute("FileName", hf::Value::text(name));
        document->setAttribute("DcTitle", hf::Value::text("Plan " + name));
        document->add();
        ids.push_back(document->pid().itemId);
    }
    screentest::AdminLogin admin(screentest::session().url());
    ASSERT_NE(admin.driver(), nullptr);
    const FolderId folder = screentest::makeFolder(admin.driver(), kFolder);
    ASSERT_NE(folder.achLocalId[0], '\0');
    for (const std::string& id : ids)
        screentest::fileItem(admin.driver(), folder, id);
}


// The desktop's client settings name the object in one of their slots.
std::function<bool(const DmObj&)> clientNames(const std::string& name)
{
    return [name](const DmObj& object) {
        const auto& c = reinterpret_cast<const ClientCfg&>(object);
        std::vector<std::string> named{cfgtw::fieldText(c.achText40, sizeof c.achText40)};
        for (const ClientTextEntry& e : c.texts81)
            named.push_back(cfgtw::fieldText(e.achText, sizeof e.achText));
        for (const ClientTextEntry& e : c.texts91)
            named.push_back(cfgtw::fieldText(e.achText, sizeof e.achText));
        return has(named, name);
    };
}

// The designer opened on the library, handed to the steps; closed after.
void inDesigner(const std::function<void(Administrator&, cnfg::DesignerDialog&)>& steps)
{
    DesignerSession session;
    EXPECT_TRUE(session.run(steps)) << "windows seen: " << ::testing::PrintToString(session.seen());
}

// The dialog of the template that opens from the open editor, answered on
// the screen as it shows; the answer runs outside the timer's call, so that
// the dialogs it brings up are answered too. Until the watcher goes.
class Nested {
public:
    Nested(UINT templateId, std::function<void(plat::Dialog&)> answer) : answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, templateId] {
            auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
            if (answered_ || !dialog || dialog->templateId() != templateId)
                return;
            answered_ = true;
            timer_.stop();
            QTimer::singleShot(0, [this, dialog] { answer_(*dialog); });
        });
        timer_.start(100);
    }
    bool answered() const { return answered_; }

private:
    std::function<void(plat::Dialog&)> answer_;
    QTimer timer_;
    bool answered_ = false;
};

// The client settings the desktop reads, changed in their editor.
void changeClientSettings(Administrator& admin, const std::function<void(plat::Dialog&, ByHand&)>& change)
{
    const auto folder = under(kArea, {"Client Settings"});
    const plat::TreeItem entry = admin.item(under(folder, {"Default Template"}));
    ASSERT_NE(entry, 0u) << ::testing::PrintToString(admin.children(admin.item(folder)));
    EXPECT_TRUE(admin.command(entry, "Modify", [&](plat::Dialog& editor) {
        EXPECT_EQ(editor.templateId(), cfgtw::kClientSettingsDialog);
        ByHand in(editor);
        change(editor, in);
        pressOk();
    }));
}

class ViewsOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        readyScreen({.desktop = true});
        if (IsSkipped() || HasFatalFailure())
            return;
        cacheService_ = startCacheService();
    }
    void TearDown() override
    {
        if (cacheService_) {
            EXPECT_EQ(cacheService_->end(SIGTERM), 0) << cacheService_->output();
        }
    }
    // Waits for the cache service to have rebuilt what the designer made.
    void expectCached(LONG kind, const char* name, const std::function<bool(const DmObj&)>& holds = {})
    {
        EXPECT_TRUE(waitUntil([&] { return cached(kind, name, holds); }, 120))
            << name << " not in the cache; the cache service:\n"
            << (cacheService_ ? cacheService_->output() : std::string());
    }

    std::unique_ptr<qantest::Child> cacheService_;
};

} // namespace

// A menu with one entry, the search command labelled anew, goes into a new
// main menu as its submenu, which the client settings make the desktop's;
// a new search form is added to the searches the desktop offers. After the
// cache's rebuild the desktop's menu bar has the submenu, its entry opens
// the search dialog, and the dialog offers the new form.
TEST_F(ViewsOnTheDesktop, AMenuEntryShowsInTheDesktopsMenuAndOpensTheSearchDialogWithTheNewForm)
{
    inDesigner([&](Administrator& admin, cnfg::DesignerDialog&) {
        EXPECT_TRUE(admin.command(admin.item(under(kArea, {"Searches"})), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kSearchDialog);
            typeInto(cfgtw::kSrName, kSearch);
            photograph(editor, "views-desktop-search-editor.png");
            pressOk();
        }));
        // The entry, in a document menu of its own.
        EXPECT_TRUE(admin.command(admin.item(under(kArea, {"Menus"})), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kMenuDialog);
            typeInto(cfgtw::kMnName, kSubmenu);
            ByHand in(editor);
            in.select(cfgtw::kMnTabs, 1);
            choose(editor, cfgtw::kMnChoice, "Search");
            typeInto(cfgtw::kMnLabel, kMenuEntry);
            in.click(cfgtw::kMnAdd);
            EXPECT_EQ(editor.control(cfgtw::kMnItems)->itemCount(), 1);
            photograph(editor, "views-desktop-menu-editor.png");
            pressOk();
        }));
        // The menu bar: that menu as its one submenu.
        EXPECT_TRUE(admin.command(admin.item(under(kArea, {"Menus"})), "New", [&](plat::Dialog& editor) {
            typeInto(cfgtw::kMnName, kMenu);
            ByHand in(editor);
            in.select(cfgtw::kMnTabs, 1);
            in.click(cfgtw::kMnIsSubmenu);
            choose(editor, cfgtw::kMnChoice, kSubmenu);
            typeInto(cfgtw::kMnLabel, kSubmenuLabel);
            in.click(cfgtw::kMnAdd);
            EXPECT_EQ(editor.control(cfgtw::kMnItems)->itemCount(), 1);
            photograph(editor, "views-desktop-menu-bar-editor.png");
            pressOk();
        }));
        changeClientSettings(admin, [&](plat::Dialog& editor, ByHand& in) {
            in.select(cfgtw::kCsTabs, 1);
            choose(editor, cfgtw::kMenuCombos[0], kMenu);
            photograph(editor, "views-desktop-client-menus.png");
            in.select(cfgtw::kCsTabs, 3);
            choose(editor, cfgtw::kCsAllSearches, kSearch);
            in.click(cfgtw::kCsSearchAdd);
            photograph(editor, "views-desktop-client-searches.png");
        });
    });
    for (const char* menu : {kMenu, kSubmenu})
        expectCached(vyxDmObjTypeMenuCfg, menu);
    expectCached(vyxDmObjTypeSearchCfg, kSearch);
    for (const char* named : {kMenu, kSearch})
        expectCached(vyxDmObjTypeClientCfg, "Default Template", clientNames(named));

    DesktopSession desk;
    ASSERT_NE(desk.window, nullptr);
    ASSERT_TRUE(desk.openFolder("Reports", 0)) << "the library's folders";
    desk.photograph(desk.window, "menu");

    std::vector<std::string> forms;
    bool asked = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* combo = modal ? modal->findChild<QComboBox*>(controlName(kSearchForms)) : nullptr;
        if (!combo || asked)
            return;
        asked = true;
        for (int i = 0; i < combo->count(); ++i)
            forms.push_back(combo->itemText(i).toStdString());
        // The person picks the new form, looks at it and closes the dialog.
        QTimer::singleShot(0, [&desk, modal, combo] {
            // Its list dropped by a click, the keys moved down to the form
            // and Return, through the X server.
            const int target = combo->findText(kSearch);
            if (target >= 0 && screentest::clickByX(combo)) {
                waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 10);
                for (int i = combo->currentIndex(); i < target; ++i)
                    screentest::keyByX("Down");
                screentest::keyByX("Return");
                waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }, 10);
            }
            EXPECT_EQ(combo->currentText().toStdString(), kSearch);
            desk.photograph(modal, "search-dialog");
            modal->close();
        });
    });
    look.start(100);
    ASSERT_EQ(screentest::chooseFromMenu(desk.window, kSubmenuLabel, kMenuEntry), "");
    EXPECT_TRUE(waitUntil([&] { return asked && QApplication::activeModalWidget() == nullptr; }, 60));
    EXPECT_TRUE(has(forms, kSearch)) << ::testing::PrintToString(forms);
    EXPECT_EQ(desk.logins(), 1);
}

// A view with the file name and title columns and a colour rule on the file
// name, made the desktop's view: the folder's list shows the columns, and
// the document the rule names in its colour, the other in the list's own.
TEST_F(ViewsOnTheDesktop, ANewViewsColumnsAndColourRuleShowInTheDocumentList)
{
    fileDocuments();
    inDesigner([&](Administrator& admin, cnfg::DesignerDialog&) {
        EXPECT_TRUE(admin.command(admin.item(under(kArea, {"Views"})), "New", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kViewDialog);
            typeInto(cfgtw::kVwName, kView);
            ByHand in(editor);
            in.select(cfgtw::kVwTabs, 1);
            for (const char* property : {"File name", "Title"}) {
                choose(editor, cfgtw::kVwAvailable, property);
                in.click(cfgtw::kVwColumnAdd);
            }
            EXPECT_EQ(editor.control(cfgtw::kVwColumns)->itemCount(), 2);
            photograph(editor, "views-desktop-view-editor.png");
            // The rules dialog over the editor, and the colour picker over it.
            Nested rules(cfgtw::kDisplayRulesDialog, [&](plat::Dialog& dialog) {
                ByHand r(dialog);
                r.select(cfgtw::kDrTabs, 1);
                choose(dialog, cfgtw::kDrColumn, "File name");
                typeInto(cfgtw::kDrValue, "pump");
                Nested picker(plat::kColorDialogTemplate, [](plat::Dialog& colours) {
                    colours.control(plat::kColorRed)->setValue(200);
                    colours.control(plat::kColorGreen)->setValue(0);
                    colours.control(plat::kColorBlue)->setValue(0);
                    photograph(colours, "views-desktop-colour.png");
                    press(colours, plat::IDOK);
                });
                press(dialog, cfgtw::kDrColour);
                EXPECT_TRUE(picker.answered());
                press(dialog, cfgtw::kDrAdd);
                EXPECT_EQ(dialog.control(cfgtw::kDrRules)->itemCount(), 1);
                photograph(dialog, "views-desktop-colour-rules.png");
                press(dialog, plat::IDOK);
            });
            press(editor, cfgtw::kVwDisplayRules);
            EXPECT_TRUE(rules.answered());
            press(editor, plat::IDOK);
        }));
        changeClientSettings(admin, [&](plat::Dialog& editor, ByHand& in) {
            in.select(cfgtw::kCsTabs, 2);
            choose(editor, cfgtw::kCsAllViews, kView);
            in.click(cfgtw::kCsViewAdd);
            choose(editor, cfgtw::kCsDefaultView, kView);
            photograph(editor, "views-desktop-client-views.png");
        });
    });
    expectCached(vyxDmObjTypeViewCfg, kView);
    expectCached(vyxDmObjTypeClientCfg, "Default Template", clientNames(kView));

    DesktopSession desk;
    ASSERT_NE(desk.window, nullptr);
    ASSERT_TRUE(desk.openFolder(kFolder, static_cast<int>(kFiles.size())))
        << "rows: " << (desk.list ? desk.list->model()->rowCount() : -1);
    EXPECT_EQ(desk.desktop.window->itemText(desktoptest::kViewCombo), kView);
    const int file = desk.column("File name");
    const int title = desk.column("Title");
    EXPECT_GE(file, 0) << ::testing::PrintToString(desk.headers());
    EXPECT_GE(title, 0) << ::testing::PrintToString(desk.headers());
    for (int r = 0; file >= 0 && r < desk.list->model()->rowCount(); ++r) {
        const QModelIndex at = desk.list->model()->index(r, file);
        const QVariant colour = at.data(Qt::ForegroundRole);
        if (at.data().toString() == kMarkedFile) {
            EXPECT_EQ(colour.value<QBrush>().color(), QColor(200, 0, 0)) << "the rule's row";
        } else {
            EXPECT_FALSE(colour.isValid()) << at.data().toString().toStdString();
        }
    }
    desk.photograph(desk.window, "view");
    EXPECT_EQ(desk.logins(), 1);
}
