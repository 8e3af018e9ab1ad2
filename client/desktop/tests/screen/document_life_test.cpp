// client/desktop/tests/screen/document_life_test.cpp — a document's life on
// the desktop, end to end, as a person lives it on a virtual X display
// against the library that qanserver's first start made from the starter
// configuration, the suite started by scripts/run.sh as `make run` starts it: log in by typing the password, drop a file from the file
// manager on one of the library's folders and answer the new-document form
// (the class picked from its popup, the title typed), see it in the folder's list with the
// file still in the file manager, change its title in the properties form,
// check it out into a working folder typed in the folder browser (menus
// chosen with the mouse), change the file, check it in, see its second
// version in the folder's list and both versions in its history, submit it
// to its lifecycle's next state (carried out by the lifecycle service), find
// it by searching for its title, print it on the print system's default
// queue (a private scheduler), view it, render it as a PDF (printed into a
// file without a printer by the rendition service) and as a thumbnail,
// and delete it; then add a photograph and render its thumbnail, stored
// with it. Every step's window is saved as a PNG under the build folder's
// screenshots and its layout checked; the repository itself must hold
// exactly that document, in two versions, the second with the change, until
// it is deleted.

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/relay.h"
#include "client/desktop/tests/screen/desktop_person.h"
#include "client/desktop/tests/screen/screen_session.h"
#include "core/util/archive.h"
#include "core/util/fileini.h"
#include "core/util/msg/dmmsg.h"
#include "platform/namedlock.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/windowlist.h"
#include "core/objects/files/tracking.h"
#include "platform/folderbrowser.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/dibpicture.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace desktoptest;
using namespace desktopscreen;
using screentest::clickByX;
using screentest::clickItemByX;
using screentest::clickRowByX;
using screentest::keyByX;
using screentest::typeByX;
using screentest::waitUntil;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kServerGroup = "Default";   // the group qanserver lists its library in
constexpr const char* kFolder = "Reports";   // one of the starter's folders
constexpr const char* kFileName = "intake-report.txt";
constexpr const char* kFirstDraft = "Intake report, first draft.\n";
constexpr const char* kSecondDraft = "Intake report, second draft: the pumps were checked.\n";
using screentest::childNamed;
constexpr const char* kTitle = "Intake report";
constexpr const char* kBetterTitle = "Intake report of the pump station";
constexpr const char* kPhotoTitle = "Pump station photograph";
constexpr int kProfileTitle = 12000;       // the properties form's first field: the title
constexpr int kProfileOk = 13601;
constexpr int kSearchForms = 13801;        // the search dialog's choice of search form
constexpr int kSearchFirstField = 1000;    // the value of the form's first field
constexpr int kSearchButton = 13805;
constexpr int kSearchTitleField = 1010;    // the form's second field: the title
constexpr int kHistoryList = 13711;        // the history's list of versions
constexpr int kHistoryClose = 13712;
constexpr int kHistoryRefresh = 13717;      // the row below the list: Refresh and the number of versions
constexpr int kHistoryCount = 13719;
constexpr int kHistoryTitleField = 13000;      // the history form's fields: the starter's title
constexpr int kHistoryFileNameField = 13006;   // and file name
constexpr int kHistoryFields = 5;              // the title, file name, author, date and writer, six ids apart
constexpr int kHistoryDateField = 13018;
constexpr int kPrintConfigs = 4002;         // the print dialog's configurations, Print and results
constexpr int kPrintButton = 4001;
constexpr int kPrintResults = 4037;
constexpr int kPrintPaperSizeLabel = 4006;  // and the configuration's paper, with its label
constexpr int kPrintPaperSize = 4007;
constexpr int kRenderConfigs = 5102;        // the render dialog's configurations, Render and results
constexpr int kRenderButton = 5101;
constexpr int kRenderResults = 5113;
constexpr const char* kStarterPrinter = "Default printer";   // the first start's, for the default queue
constexpr const char* kStarterPdfRendition = "PDF";          // the first start's, printed by "PDF file"
constexpr const char* kStarterThumbnailRendition = "Thumbnail";   // and its picture stored with the document
constexpr const char* kFirstState = "Draft";       // the starter's lifecycle: Draft, Submit, In Review
constexpr const char* kSubmittedState = "In Review";
constexpr int kStarterViewWidestColumn = 200;   // the starter view's widest column, in pixels

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Saves what the person sees at a step as a PNG and checks its layout.
void shoot(QWidget* shown, const std::string& step, bool framedForm = false)
{
    shootScreen(shown, "document-life-" + step, framedForm);
}

// The local copy a check-out left, as the tracking records know it.
fs::path checkedOutFile(const DocId& id)
{
    char value[261] = {};
    DocId asked = id;
    if (vyxtracking_objectGetValueByDocId(value, sizeof value, "VYXFileSpec", &asked, 11) != S_OK)
        return {};
    std::string path = value;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}


void expectTheDocumentInTwoVersions();
std::string titleOfVersion(const std::string& version);
std::string storedThumbnail();

const bool kLifeStartsAsMakeRun = screentest::startsAsMakeRun("DocumentLifeOnScreen");

// Types the folder into the folder browser, over what it shows, and takes it.
void typeFolder(QWidget* browser, const fs::path& folder)
{
    auto* edit = browser->findChild<QLineEdit*>(controlName(plat::kFolderBrowserEdit));
    if (!clickByX(edit) || !keyByX("ctrl+a") || !typeByX(folder.string())) {
        ADD_FAILURE() << "the folder cannot be typed: " << describe(browser);
        browser->close();
        return;
    }
    pressWhenEnabled(browser, plat::IDOK);
}

// The print and the render dialogs: a configuration in a list, a button
// that sends the chosen documents under it, and a list of results.
struct SendDialog {
    int configs;
    int send;
    int results;
    const char* shot;   // of the dialog once it has sent
};

// Picks the configuration of that name with the mouse, presses the button,
// takes the rows of the results and closes the dialog.
void sendWith(QWidget* dialog, const SendDialog& d, const char* configuration, std::vector<std::string>& results)
{
    auto* configs = dialog->findChild<QTreeWidget*>(controlName(d.configs));
    QTreeWidgetItem* offered = nullptr;
    for (int i = 0; configs && i < configs->topLevelItemCount() && !offered; ++i)
        if (configs->topLevelItem(i)->text(0) == configuration)
            offered = configs->topLevelItem(i);
    if (!offered) {
        ADD_FAILURE() << "no configuration " << configuration << ": " << describe(dialog);
        dialog->close();
        return;
    }
    if (!clickItemByX(configs, offered)) {
        ADD_FAILURE() << "the configuration " << configuration << " is not shown to click: " << describe(dialog);
        dialog->close();
        return;
    }
    pressWhenEnabled(dialog, d.send);
    auto* rows = dialog->findChild<QTreeWidget*>(controlName(d.results));
    waitUntil([&] { return rows && rows->topLevelItemCount() > 0; }, 30);
    for (int i = 0; rows && i < rows->topLevelItemCount(); ++i)
        results.push_back(rows->topLevelItem(i)->text(0).toStdString());
    shoot(dialog, d.shot, true);
    pressWhenEnabled(dialog, plat::IDCANCEL);
}


} // namespace

TEST(DocumentLifeOnScreen, AddedToAStarterFolderRetitledCheckedOutAndInSubmittedFoundByTitleAndDeleted)
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    ASSERT_EQ(screentest::session().failure(), "");
    ASSERT_TRUE(screentest::session().makeRun()) << "the suite as `make run` starts it";
    screentest::registerDesktopServers();
    // The person's file, in a folder of the file manager; it goes into one
    // of the folders the library started with.
    const fs::path own = qantest::freshFolder("file-manager");
    const fs::path file = own / kFileName;
    std::ofstream(file, std::ios::binary) << kFirstDraft;

    ASSERT_TRUE(plat::gui::useQtView());
    Person person;
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start(kServerGroup), S_OK);
        ASSERT_TRUE(desktop.ready());
        const DesktopView view = viewOf(desktop);
        QWidget* window = view.window;
        QTreeWidget* tree = view.tree;
        QTreeView* list = view.list;
        ASSERT_NE(window, nullptr);
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(list, nullptr);
        QAbstractItemModel* rows = list->model();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && tree->topLevelItemCount() == 1; }));
        const auto dialogs = [&] { return dialogsShown(person, window); };

        // 1. The library opened: the login asks for the password, the
        // folders show.
        QTreeWidgetItem* libraryItem = childNamed(tree->topLevelItem(0), screentest::kLibrary);
        ASSERT_NE(libraryItem, nullptr);
        ASSERT_TRUE(screentest::expandByHand(tree, libraryItem));
        QTreeWidgetItem* folderItem = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            libraryItem = childNamed(tree->topLevelItem(0), screentest::kLibrary);
            folderItem = childNamed(libraryItem, kFolder);
            return folderItem != nullptr;
        })) << "dialogs: " << dialogs() << "\nserver: " << screentest::session().serverSaid();
        EXPECT_EQ(person.logins(), 1);
        ASSERT_TRUE(waitTillReady(window)) << "dialogs: " << dialogs();
        folderItem = childNamed(childNamed(tree->topLevelItem(0), screentest::kLibrary), kFolder);
        ASSERT_TRUE(clickItemByX(tree, folderItem)) << "the folder is not shown";
        ASSERT_TRUE(waitUntil([&] { return tree->currentItem() && tree->currentItem()->text(0) == kFolder; }))
            << "selected: " << (tree->currentItem() ? tree->currentItem()->text(0).toStdString() : "none");
        // The tree may have made its items anew meanwhile: the folder's is
        // looked up where the person looks, at the time.
        const auto folderNow = [&] {
            return childNamed(childNamed(tree->topLevelItem(0), screentest::kLibrary), kFolder);
        };
        EXPECT_EQ(rows->rowCount(), 0) << "the folder starts empty";
        shoot(window, "1-logged-in");

        // 2. The file dropped on the folder: the new-document form asks for
        // the class, chosen with the arrow key, and OK adds the document.
        person.expect({"2-new-document", kNewDocClass, [](QWidget* form) {
                           if (fillNewDocumentForm(form, kTitle)) {
                               shoot(form, "2-new-document-typed", true);
                               pressWhenEnabled(form, kNewDocOk);
                           }
                       }, true});
        ASSERT_NE(folderNow(), nullptr);
        const QPoint onFolder = tree->viewport()->mapTo(window, tree->visualItemRect(folderNow()).center());
        EXPECT_TRUE(dropFiles(window, onFolder, {file}));
        // The document is added; the person's own file stays where it was
        // (the starter's add keeps it).
        const auto added = [] {
            hf::Connection repository;
            repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
            return repository.evaluate("/Document", hf::kQueryLanguage, {}).size();
        };
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && added() == 1; }))
            << "dialogs: " << dialogs() << "\nserver: " << screentest::session().server().output();
        EXPECT_EQ(stateInLibrary(), kFirstState) << "a new document starts in the lifecycle's first state";
        EXPECT_TRUE(fs::exists(file)) << "the original stays in the file manager's folder";
        EXPECT_EQ(readFile(file), kFirstDraft);
        // Listed in the folder at once, without a refresh.
        ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }, 10))
            << "rows: " << rows->rowCount() << "; dialogs: " << dialogs();
        std::vector<DocId> listed = listedDocuments(desktop);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_STREQ(listed[0].achFileName, kFileName);
        shoot(window, "3-added");

        // 2b. Its properties: the form shows the title, the person types a
        // better one and OK stores it; the list shows it.
        person.expect({"3-properties", kProfileTitle, [](QWidget* form) {
                           auto* title = form->findChild<QLineEdit*>(controlName(kProfileTitle));
                           if (!title || title->text() != kTitle) {
                               ADD_FAILURE() << "the title is not shown: " << describe(form);
                               form->close();
                               return;
                           }
                           EXPECT_TRUE(clickByX(title) && keyByX("ctrl+a") && typeByX(kBetterTitle))
                               << describe(form);
                           shoot(form, "3-properties-typed", true);
                           pressWhenEnabled(form, kProfileOk);
                       }, true});
        ASSERT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Properties"), "");
        const auto storedTitle = [] {
            hf::Connection repository;
            repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
            const auto found = repository.evaluate("/Document", hf::kQueryLanguage, {});
            if (found.size() != 1)
                return std::string();
            found[0]->retrieve(hf::kRetrieveAttributes);
            return found[0]->attribute("DcTitle").asText();
        };
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && storedTitle() == kBetterTitle; }))
            << "stored: '" << storedTitle() << "'; dialogs: " << dialogs()
            << "\nserver: " << screentest::session().server().output();
        // The row shows the new title when the command ends, without a
        // Refresh: the command re-reads the rows it changed.
        const int titleColumn = columnNamed(rows, "Title");
        ASSERT_GE(titleColumn, 0) << "the view shows the title";
        EXPECT_TRUE(waitUntil([&] { return cell(rows, 0, titleColumn) == kBetterTitle; }, 30))
            << "shown: " << cell(rows, 0, titleColumn);
        shoot(window, "3-properties-changed");
        // The column grows for the longer title, as far as the starter's
        // view lets a column grow, not kept at the width the first title
        // was given.
        plat::gui::refreshNow();
        EXPECT_GE(list->visualRect(rows->index(0, titleColumn)).width(),
                  std::min(list->fontMetrics().horizontalAdvance(kBetterTitle), kStarterViewWidestColumn))
            << "the Title column cuts the new title";

        // 3. The row chosen and checked out: the folder browser asks where
        // to, the person types the working folder and the file comes there.
        const fs::path working = qantest::freshFolder("working");
        person.expect({"4-working-folder", plat::kFolderBrowserEdit,
                       [working](QWidget* browser) { typeFolder(browser, working); }, true});
        ASSERT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Check out"), "");
        fs::path local;
        ASSERT_TRUE(waitUntil([&] {
            local = checkedOutFile(listed[0]);
            return !local.empty() && fs::exists(local);
        })) << "dialogs: " << dialogs() << "\nserver: " << screentest::session().serverSaid();
        EXPECT_TRUE(person.allAnswered()) << dialogs();
        EXPECT_EQ(local.parent_path(), working);
        EXPECT_EQ(readFile(local), kFirstDraft);
        shoot(window, "5-checked-out");

        // 4. The file changed, as the person's editor saves it.
        std::ofstream(local, std::ios::binary | std::ios::trunc) << kSecondDraft;

        // 5. Checked in.
        ASSERT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Check in"), "");
        ASSERT_TRUE(waitUntil([&] { return checkedOutFile(listed[0]).empty(); }))
            << "dialogs: " << dialogs() << "\nserver: " << screentest::session().server().output();

        // 6. The folder's list shows the document in its second version.
        const int version = columnNamed(rows, "Version ID");
        ASSERT_GE(version, 0);
        if (!waitUntil([&] { return rows->rowCount() == 1 && cell(rows, 0, version) == "2"; }, 5))
            refreshList(window);
        EXPECT_TRUE(waitUntil([&] { return rows->rowCount() == 1 && cell(rows, 0, version) == "2"; }))
            << "rows: " << rows->rowCount() << ", version " << cell(rows, 0, version);
        EXPECT_EQ(cell(rows, 0, columnNamed(rows, "File name")), kFileName);
        shoot(window, "6-checked-in");

        // 6b. Its history lists both its versions, each row with the title
        // and file name of its own version in the form's columns; a row
        // clicked shows them in the fields above the list.
        struct VersionShown {
            std::string version, title, fileName, titleField, fileNameField;
            bool titleWhole = false;   // its cell wide enough for it
        };
        std::vector<VersionShown> versionsShown;
        // The arrow key goes on from the version the form opened on, which
        // the list shows selected (it once went from the first row, framed
        // beside the selected one, and Up from there moved nothing).
        int openedRow = -1, afterArrow = -1;
        std::string titleAfterArrow;
        // Tab then goes along the row below the list as it reads, from left
        // to right: the number of versions before the Refresh that reads it
        // (Tab once went from Report to Refresh and back to the number).
        struct Stop {
            int control, left;
        };
        std::vector<Stop> tabbed;
        // At its first size the form shows the starter's five fields above
        // the list and the list's columns side by side (the date and the
        // writer were once hidden and the last column cut off).
        int fieldsShown = 0;
        bool columnsSideBySide = false;
        // The version's date only shows, as the other fields do: a click on
        // it gives it no keyboard (once it took the keyboard and a new date).
        bool dateTakesInput = true, dateClicked = false;
        person.expect({"6-history", kHistoryList, [&](QWidget* form) {
                           auto* versions = form->findChild<QAbstractItemView*>(controlName(kHistoryList));
                           waitUntil([&] { return versions && versions->model()->rowCount() >= 2; }, 10);
                           // The starter's fields show their values, as labels.
                           auto* titleField = form->findChild<QLabel*>(controlName(kHistoryTitleField));
                           auto* fileNameField = form->findChild<QLabel*>(controlName(kHistoryFileNameField));
                           QAbstractItemModel* shown = versions ? versions->model() : nullptr;
                           const auto selectedRow = [&] {
                               const QModelIndexList rows = versions->selectionModel()->selectedRows();
                               return rows.size() == 1 ? rows.front().row() : -1;
                           };
                           if (shown && titleField &&
                               waitUntil([&] { return form->isActiveWindow() && versions->hasFocus(); }, 10)) {
                               openedRow = selectedRow();
                               EXPECT_TRUE(keyByX(openedRow > 0 ? "Up" : "Down"));
                               plat::gui::refreshNow();
                               afterArrow = selectedRow();
                               titleAfterArrow = titleField->text().toStdString();
                               for (int i = 0; i < kHistoryFields; ++i) {
                                   const QWidget* field = form->findChild<QWidget*>(controlName(kHistoryTitleField + 6 * i));
                                   fieldsShown += field && field->isVisible() ? 1 : 0;
                               }
                               const QModelIndex last = shown->index(0, shown->columnCount() - 1);
                               columnsSideBySide = versions->visualRect(last).right() < versions->viewport()->width();
                               for (int step = 0; step < 12 && focusedControl(form) != kHistoryClose; ++step) {
                                   EXPECT_TRUE(keyByX("Tab"));
                                   const int at = focusedControl(form);
                                   const QWidget* w = form->findChild<QWidget*>(controlName(at));
                                   tabbed.push_back({at, w ? w->mapTo(form, QPoint(0, 0)).x() : -1});
                               }
                           } else {
                               ADD_FAILURE() << "the version list has no keyboard as the form opens: " << describe(form);
                           }
                           for (int r = 0; shown && titleField && fileNameField && r < shown->rowCount(); ++r) {
                               EXPECT_TRUE(clickRowByX(versions, shown->index(r, 0))) << "version row " << r;
                               plat::gui::refreshNow();
                               const int titleColumn = columnNamed(shown, "Title");
                               const std::string title = cell(shown, r, titleColumn);
                               const int needed = versions->fontMetrics().horizontalAdvance(QString::fromStdString(title));
                               versionsShown.push_back({cell(shown, r, 0), title,
                                                        cell(shown, r, columnNamed(shown, "File name")),
                                                        titleField->text().toStdString(),
                                                        fileNameField->text().toStdString(),
                                                        needed < versions->visualRect(shown->index(r, titleColumn)).width()});
                           }
                           if (!titleField || !fileNameField)
                               ADD_FAILURE() << "no Title and File name fields: " << describe(form);
                           if (auto* date = form->findChild<QWidget*>(controlName(kHistoryDateField))) {
                               dateClicked = clickByX(date);
                               plat::gui::refreshNow();
                               dateTakesInput = date->isEnabled() || focusedControl(form) == kHistoryDateField;
                           }
                           shoot(form, "6-history-listed", true);
                           pressWhenEnabled(form, kHistoryClose);
                       }, true});
        ASSERT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
        ASSERT_EQ(chooseFromMenu(window, "Documents", "History"), "");
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && QApplication::activeModalWidget() == nullptr; }))
            << dialogs();
        EXPECT_EQ(fieldsShown, kHistoryFields) << "the fields above the list";
        EXPECT_TRUE(dateClicked) << "the date field is not shown";
        EXPECT_FALSE(dateTakesInput) << "the version's date can be changed in the history";
        EXPECT_TRUE(columnsSideBySide) << "the list's last column lies beyond its right edge";
        std::string tabOrder;
        for (const Stop& stop : tabbed)
            tabOrder += " " + std::to_string(stop.control) + "@" + std::to_string(stop.left);
        const auto reached = [&](int control) {
            return std::find_if(tabbed.begin(), tabbed.end(), [&](const Stop& s) { return s.control == control; }) -
                   tabbed.begin();
        };
        EXPECT_LT(reached(kHistoryCount), reached(kHistoryRefresh)) << "Tab went:" << tabOrder;
        EXPECT_LT(reached(kHistoryRefresh), static_cast<std::ptrdiff_t>(tabbed.size())) << "Tab went:" << tabOrder;
        EXPECT_TRUE(std::is_sorted(tabbed.begin(), tabbed.end(),
                                   [](const Stop& a, const Stop& b) { return a.left < b.left; }))
            << "Tab went back along the row:" << tabOrder;
        std::vector<std::string> versionsListed;
        for (const VersionShown& v : versionsShown) {
            versionsListed.push_back(v.version);
            EXPECT_EQ(v.title, titleOfVersion(v.version)) << "version " << v.version;
            EXPECT_EQ(v.fileName, kFileName) << "version " << v.version;
            EXPECT_TRUE(v.titleWhole) << "the title is cut in its column, version " << v.version;
            EXPECT_EQ(v.titleField, v.title) << "the clicked row's title above the list, version " << v.version;
            EXPECT_EQ(v.fileNameField, kFileName) << "version " << v.version;
        }
        std::sort(versionsListed.begin(), versionsListed.end());
        EXPECT_EQ(versionsListed, (std::vector<std::string>{"1", "2"}));
        EXPECT_GE(openedRow, 0) << "the form opens on no selected version";
        EXPECT_EQ(afterArrow, openedRow > 0 ? openedRow - 1 : openedRow + 1)
            << "the arrow key did not go on from the version selected, row " << openedRow;
        if (afterArrow >= 0 && static_cast<std::size_t>(afterArrow) < versionsShown.size()) {
            EXPECT_EQ(titleAfterArrow, versionsShown[static_cast<std::size_t>(afterArrow)].title);
        }

        // 6c. Moved on in its lifecycle: the transition dialog offers the
        // person's role in the document's state and its route, Submit; the
        // lifecycle service moves the document to its next state, which the
        // list's state column shows.
        std::string offered;
        person.expect({"6-transition", kTransitionGo, takeTransition(offered, "document-life-6-transition-sent"), true});
        ASSERT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Transition"), "");
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && QApplication::activeModalWidget() == nullptr; }))
            << dialogs();
        EXPECT_EQ(offered, "Author / Submit");
        EXPECT_TRUE(waitUntil([&] { return stateInLibrary() == kSubmittedState; }))
            << "state: " << stateInLibrary() << "\nlifecycle service: " << screentest::session().lifecycleOutput();
        const int stateColumn = columnNamed(rows, "Lifecycle state");
        ASSERT_GE(stateColumn, 0) << "the view shows the state";
        // The lifecycle service moves the state after the command has
        // ended (and the list was read again): Refresh shows it.
        refreshList(window);
        EXPECT_TRUE(waitUntil([&] { return rows->rowCount() == 1 && cell(rows, 0, stateColumn) == kSubmittedState; }))
            << "shown: " << cell(rows, 0, stateColumn);
        shoot(window, "6-transitioned");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();

        // 7. Found by search: the search form asks for the title, typed into
        // its field, and Search lists the document, in its second version,
        // under the library.
        person.expect({"7-search", kSearchForms, [](QWidget* dialog) {
                           auto* title = dialog->findChild<QLineEdit*>(controlName(kSearchTitleField));
                           if (!title) {
                               ADD_FAILURE() << "no field for the title: " << describe(dialog);
                               dialog->close();
                               return;
                           }
                           EXPECT_TRUE(clickByX(title) && typeByX(kBetterTitle)) << describe(dialog);
                           shoot(dialog, "8-search-typed", true);
                           pressWhenEnabled(dialog, kSearchButton);
                       }, true});
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Search"), "");
        const auto underLibrary = [&] {
            return tree->currentItem() && tree->currentItem()->text(0) == screentest::kLibrary;
        };
        EXPECT_TRUE(waitUntil([&] {
            return person.allAnswered() && underLibrary() && rows->rowCount() == 1 &&
                   cell(rows, 0, columnNamed(rows, "Version ID")) == "2";
        })) << "rows: " << rows->rowCount() << ", under "
            << (tree->currentItem() ? tree->currentItem()->text(0).toStdString() : "none")
            << "; dialogs: " << dialogs() << "\nserver: " << screentest::session().server().output();
        EXPECT_EQ(cell(rows, 0, columnNamed(rows, "File name")), kFileName);
        EXPECT_GE(columnNamed(rows, "Title"), 0) << "the columns of the search's view";
        listed = listedDocuments(desktop);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_STREQ(listed[0].achFileName, kFileName);
        shoot(window, "9-found");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();
        expectTheDocumentInTwoVersions();

        // 7b. Printed: the print dialog offers the configuration of the
        // default printer the library started with; Print sends the document
        // to the library's queue, the print service takes it to the print
        // system's default queue, and its pages come out.
        // The configuration's paper shows beside a label that names it a
        // paper (once it stood beside "Printer:", as if it were a printer),
        // and its sides and colour each with a choice made (once none).
        std::vector<std::string> printResults;
        std::string paperShown, choicesShown;
        person.expect({"12-print", kPrintConfigs, [&printResults, &paperShown, &choicesShown](QWidget* dialog) {
                           const auto* label = dialog->findChild<QLabel*>(controlName(kPrintPaperSizeLabel));
                           const auto* paper = dialog->findChild<QComboBox*>(controlName(kPrintPaperSize));
                           if (label && paper)
                               paperShown = (label->text() + " " + paper->currentText()).toStdString();
                           // Each group of choices shown has one chosen.
                           for (const auto& [group, first, count] : {std::tuple{"Sides", 4025, 3},
                                                                     std::tuple{"Colour", 4029, 2}}) {
                               std::string chosen;
                               for (int id = first; id < first + count; ++id)
                                   if (const auto* radio = dialog->findChild<QAbstractButton*>(controlName(id));
                                       radio && radio->isVisible() && radio->isChecked())
                                       chosen = radio->text().toStdString();
                               choicesShown += std::string(choicesShown.empty() ? "" : ", ") + group + ": " + chosen;
                           }
                           sendWith(dialog, {kPrintConfigs, kPrintButton, kPrintResults, "12-print-sent"}, kStarterPrinter,
                                    printResults);
                       }, true});
        ASSERT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Print"), "");
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && QApplication::activeModalWidget() == nullptr; }))
            << dialogs();
        EXPECT_EQ(printResults, std::vector<std::string>{kFileName}) << "one row, the document";
        EXPECT_EQ(paperShown, "Paper size: iso_a4_210x297mm") << "the starter's paper, named a paper";
        EXPECT_EQ(choicesShown, "Sides: One side, Colour: Monochrome");
        ASSERT_NE(screentest::session().cups(), nullptr);
        const fs::path jobs = screentest::session().cups()->jobsFolder();
        fs::path job;
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& e : fs::directory_iterator(jobs))
                if (e.path().extension() == ".out" && readFile(e.path()).rfind("%PDF-", 0) == 0)
                    job = e.path();
            return !job.empty();
        })) << "no pages in " << jobs << "\nserver: " << screentest::session().server().output();
        shoot(window, "12-printed");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();

        // 7c. Viewed: Documents → View asks for a folder for the read-only
        // copy (the working folder holds the file of that name), and hands
        // the copy of the latest version to the program the machine opens
        // its type with (a viewer the test registers for ".txt", which keeps
        // what it was given).
        const fs::path viewedFolder = qantest::freshFolder("viewed");
        const fs::path copies = qantest::freshFolder("view-copies");
        person.expect({"13-view-folder", plat::kFolderBrowserEdit,
                       [copies](QWidget* browser) { typeFolder(browser, copies); }, true});
        const fs::path viewed = viewedFolder / "seen.txt";
        const fs::path viewer = viewedFolder / "viewer.sh";
        std::ofstream(viewer) << "#!/bin/sh\ncp \"$1\" '" << viewed.string() << ".part' && mv '" << viewed.string()
                              << ".part' '" << viewed.string() << "'\n";
        fs::permissions(viewer, fs::perms::owner_all);
        ASSERT_EQ(plat::regWriteText(plat::HKEY_CLASSES_ROOT, ".txt", "", "QanViewedText"), 0u);
        ASSERT_EQ(plat::regWriteText(plat::HKEY_CLASSES_ROOT, "QanViewedText\\shell\\open\\command", "",
                                     "\"" + viewer.string() + "\" \"%1\""),
                  0u);
        ASSERT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
        ASSERT_EQ(chooseFromMenu(window, "Documents", "View"), "");
        EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && fs::exists(viewed); })) << "dialogs: " << dialogs();
        EXPECT_EQ(readFile(viewed), kSecondDraft) << "the latest version, viewed";
        EXPECT_EQ(readFile(copies / kFileName), kSecondDraft) << "the copy in the folder chosen";
        shoot(window, "13-viewed");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();

        // 7d. Rendered: the render dialog offers the renditions the library
        // started with; "PDF" queues a rendition request, and the rendition
        // service prints the document into a PDF file through the print
        // configuration "PDF file" (no printer) and puts it into the
        // rendition folder of the data home.
        // The list's first row chosen, Documents → Render, the rendition
        // picked and Render pressed: the rows of the dialog's results.
        const auto renderFirstRow = [&](const char* step, const char* sent, const char* rendition) {
            std::vector<std::string> results;
            person.expect({step, kRenderConfigs, [&results, sent, rendition](QWidget* dialog) {
                               sendWith(dialog, {kRenderConfigs, kRenderButton, kRenderResults, sent}, rendition,
                                        results);
                           }, true});
            EXPECT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
            EXPECT_EQ(chooseFromMenu(window, "Documents", "Render"), "");
            EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && QApplication::activeModalWidget() == nullptr; }))
                << dialogs();
            return results;
        };
        EXPECT_EQ(renderFirstRow("14-render", "14-render-sent", kStarterPdfRendition), std::vector<std::string>{kFileName})
            << "one row, the document";
        const fs::path renditions = qantest::dataHome() / "renditions";
        fs::path rendered;
        EXPECT_TRUE(waitUntil([&] {
            std::error_code ec;
            // The service prints into a hidden working file first; only a
            // visible one is the finished rendition.
            for (const auto& e : fs::directory_iterator(renditions, ec))
                if (e.path().filename().string()[0] != '.' && readFile(e.path()).rfind("%PDF-", 0) == 0)
                    rendered = e.path();
            return !rendered.empty();
        }, 120)) << "no PDF in " << renditions << "\nserver: " << screentest::session().server().output();
        EXPECT_EQ(rendered.stem().string(), fs::path(kFileName).stem().string()) << "named after the document";
        shoot(window, "14-rendered");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();
        // "Thumbnail" of the text: its first page drawn at 128 x 128, 8
        // bits, and stored with it.
        const auto expectThumbnail = [&](const char* of) {
            std::string thumbnail;
            EXPECT_TRUE(waitUntil([&] { return !(thumbnail = storedThumbnail()).empty(); }, 120))
                << "no thumbnail stored of " << of << "\nserver: " << screentest::session().server().output();
            ASSERT_GT(thumbnail.size(), 54u);
            EXPECT_EQ(thumbnail.substr(0, 2), "BM");
            EXPECT_EQ(qantest::le32(thumbnail, 18), 128u) << "width";
            EXPECT_EQ(qantest::le32(thumbnail, 22), 128u) << "height";
            EXPECT_EQ(std::uint8_t(thumbnail[28]), 8) << "bits a pixel";
            EXPECT_GT(qantest::drawnShare(thumbnail), 0.0) << of << ": a blank thumbnail";
        };
        EXPECT_EQ(renderFirstRow("14-thumbnail", "14-thumbnail-sent", kStarterThumbnailRendition),
                  std::vector<std::string>{kFileName});
        expectThumbnail("the text");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();

        // 8. Deleted: the person confirms, and the list and the library are
        // empty.
        person.expect({"10-delete", plat::IDYES, [](QWidget* question) {
                           if (auto* yes = question->findChild<QPushButton*>(QStringLiteral("button-%1").arg(plat::IDYES)))
                               clickByX(yes);
                       }});
        ASSERT_TRUE(clickRowByX(list, rows->index(0, 0))) << "the first row is not shown";
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Delete"), "");
        EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && added() == 0; }))
            << "dialogs: " << dialogs() << "\nserver: " << screentest::session().server().output();
        if (!waitUntil([&] { return rows->rowCount() == 0; }, 5))
            refreshList(window);
        EXPECT_TRUE(waitUntil([&] { return rows->rowCount() == 0; })) << "rows: " << rows->rowCount();
        shoot(window, "11-deleted");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();

        // 9. A thumbnail of a picture: the person adds a photograph to the
        // folder; Render with "Thumbnail" queues a rendition
        // request, and the rendition service draws the picture at 128 x 128,
        // 8 bits, and stores it with the document.
        const fs::path photo = file.parent_path() / "pump-station.png";
        {
            QImage picture(640, 480, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            painter.fillRect(80, 60, 320, 200, Qt::darkBlue);
            painter.fillRect(300, 220, 260, 200, Qt::red);
            painter.end();
            ASSERT_TRUE(picture.save(QString::fromStdString(photo.string()), "PNG"));
        }
        // The folder chosen again (the list shows the search's results, and
        // the library may show its folders no more); Documents → Add, the
        // picture's name typed into the file dialog.
        const auto folderShown = [&] {
            QTreeWidgetItem* folder = folderNow();
            return folder && !tree->visualItemRect(folder).isEmpty();
        };
        if (!folderShown()) {
            EXPECT_TRUE(screentest::expandByHand(tree, childNamed(tree->topLevelItem(0), screentest::kLibrary)));
        }
        ASSERT_TRUE(waitUntil(folderShown)) << "the folder is not shown";
        ASSERT_TRUE(clickItemByX(tree, folderNow())) << "the folder is not shown";
        ASSERT_TRUE(waitUntil([&] {
            return tree->currentItem() && tree->currentItem()->text(0) == kFolder && rows->rowCount() == 0;
        })) << "rows: " << rows->rowCount();
        person.expect({"15-open-picture", plat::kFileDialogName, [photo](QWidget* dialog) { openFile(dialog, photo); }});
        person.expect({"15-new-picture", kNewDocClass, [](QWidget* form) {
                           if (fillNewDocumentForm(form, kPhotoTitle))
                               pressWhenEnabled(form, kNewDocOk);
                       }, true});
        ASSERT_EQ(chooseFromMenu(window, "Documents", "Add"), "");
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && added() == 1; }))
            << "dialogs: " << dialogs() << "\nserver: " << screentest::session().server().output();
        ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }, 10)) << "rows: " << rows->rowCount();
        EXPECT_EQ(renderFirstRow("15-thumbnail", "15-thumbnail-sent", kStarterThumbnailRendition),
                  std::vector<std::string>{photo.filename().string()})
            << "one row, the picture";
        expectThumbnail("the picture");
        shoot(window, "15-thumbnail");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();
    }
    plat::setWindowView(nullptr);
}

namespace {

// The picture of the thumbnail set the repository keeps for the document
// (a resource whose key names it, holding a packed set); "" while there is none.
std::string storedThumbnail()
{
    hf::Connection repository;
    repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
    const std::vector<hf::ItemPtr> documents = repository.evaluate("/Document", hf::kQueryLanguage, {});
    if (documents.empty())
        return {};
    const std::string itemId = documents[0]->pid().itemId;
    for (const hf::ItemPtr& resource : repository.evaluate("/VYXResource", hf::kQueryLanguage, {})) {
        const hf::Value key = resource->attribute("VYXObjKey");
        if (key.isNull() || key.asText().find("DocThumbnail") == std::string::npos ||
            key.asText().find(itemId) == std::string::npos)
            continue;
        const fs::path folder = qantest::freshFolder("thumbnail");
        resource->retrieve(hf::kRetrieveAttributes | hf::kRetrieveContent);
        resource->writeContentToFile(folder / "set.Dix");
        if (vyxutil_zipExpand((folder / "set.Dix").c_str(), folder.c_str(), nullptr) != S_OK)
            return {};
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".Dib")
                return readFile(e.path());
    }
    return {};
}

// The title the repository holds for a version of the life's document.
std::string titleOfVersion(const std::string& version)
{
    hf::Connection repository;
    repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
    const std::vector<hf::ItemPtr> documents = repository.evaluate("/Document", hf::kQueryLanguage, {});
    if (documents.empty())
        return "(no document)";
    hf::ItemPtr item = repository.itemFromPid(documents[0]->pid().itemId, version);
    item->retrieve(hf::kRetrieveAttributes);
    return item->attribute("DcTitle").asText();
}

// The library holds exactly the document of the life, in two versions, the
// second with the change.
void expectTheDocumentInTwoVersions()
{
    hf::Connection repository;
    repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
    // The query answers each version; they must all be of one document.
    const std::vector<hf::ItemPtr> documents = repository.evaluate("/Document", hf::kQueryLanguage, {});
    ASSERT_FALSE(documents.empty());
    const std::string itemId = documents[0]->pid().itemId;
    for (const hf::ItemPtr& d : documents)
        EXPECT_EQ(d->pid().itemId, itemId) << "one document only";
    hf::ItemPtr latest = repository.itemFromPid(itemId);
    latest->retrieve(hf::kRetrieveAttributes);
    EXPECT_EQ(latest->pid().versionId, "2");
    EXPECT_EQ(latest->attribute("FileName").asText(), kFileName);
    EXPECT_EQ(latest->attribute("DcTitle").asText(), kBetterTitle);
    EXPECT_NO_THROW(repository.itemFromPid(itemId, "1")->retrieve());
    EXPECT_THROW(repository.itemFromPid(itemId, "3")->retrieve(), hf::Exception);
    for (const auto& [versionId, content] : {std::pair{"1", kFirstDraft}, std::pair{"2", kSecondDraft}}) {
        hf::ItemPtr version = repository.itemFromPid(itemId, versionId);
        version->retrieve(hf::kRetrieveAttributes | hf::kRetrieveParts);
        auto parts = version->value(version->dataId("ATTR", "YRParts")).asItems();
        ASSERT_TRUE(parts && parts->size() == 1u) << "version " << versionId;
        const fs::path out = qantest::freshFolder("stored") / kFileName;
        parts->at(0)->writeContentToFile(out);
        EXPECT_EQ(readFile(out), content) << "version " << versionId;
    }
}

} // namespace

namespace {

// Counts the paint events a widget is given.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int painted = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted += event->type() == QEvent::Paint;
        return false;
    }
};

// A file of random bytes (no compression makes it smaller), quickly made.
void writeRandomFile(const fs::path& path, std::uint64_t size)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(1 << 15);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
        for (std::uint64_t& word : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            word = x;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, size - written)));
    }
}

// A library group of the test's own, listing the library at the address
// given, written into the server cache once the cache manager has processed
// its groups file: that processing removes the lists of the groups the file
// does not name, and the file holds one record per library name, so the
// library at another address cannot stand in it beside the served one. The
// cache manager processes the file under its lock and records the time in
// its section "Update"; it leaves the lists alone until the file changes,
// which nothing does here.
void writeGroupOnceTheCacheManagerListedItsOwn(const char* group, const std::string& url)
{
    constexpr const char* kGroupsFile = "QanCaSrv.ini";   // also the name of its lock
    char groupsFile[261] = {};
    ASSERT_EQ(vyxutil_fileGetIniFilePath(groupsFile, kGroupsFile, 1), S_OK) << "the first start writes it";
    HRESULT written = E_FAIL;
    const bool processed = waitUntil([&] {
        plat::NamedLockHold hold(kGroupsFile, 0);
        char recorded[16] = {};
        if (!hold.held() || plat::profileGetString("Update", "UpdateTimeHigh", "", recorded, sizeof recorded,
                                                   groupsFile) == 0)
            return false;
        utlVyxList list{};
        vyxdmobj_ClientLibListCreate(&list, 0);
        Record lib = screentest::libraryRecord(url, false);
        written = vyxdmobj_ClientLibListAddLib(&list, lib.get());
        if (SUCCEEDED(written))
            written = vyxcache_serverWriteLibList(group, &list, &kEveryRead, 0);
        vyxdmobj_ClientLibListFree(&list);
        return true;
    }, screentest::kStartSeconds);
    ASSERT_TRUE(processed) << "the cache manager did not process " << groupsFile;
    ASSERT_EQ(written, S_OK);
}

} // namespace

// A 200 MiB file added through the desktop over a network that takes it in
// some ten seconds: soon after the new-document form's OK, with most of the
// file still to go, the status window shows how far the upload has come,
// with its Cancel button, the desktop painting meanwhile; Cancel ends the
// add with nothing stored and the file where it was.
TEST(DocumentLifeOnScreen, ALargeFileAddedShowsTheStatusWindowWithCancelSoonAndCancelStoresNothing)
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    ASSERT_EQ(screentest::session().failure(), "");
    const std::string url = screentest::session().url();
    screentest::registerDesktopServers();
    constexpr const char* kSurvey = "Survey";
    {
        screentest::AdminLogin keeper(url);
        ASSERT_NE(keeper.driver(), nullptr);
        ASSERT_NE(screentest::makeFolder(keeper.driver(), kSurvey).achLocalId[0], '\0');
    }
    // The library as the desktop reaches it over a slow network: a group of
    // the test's own lists it at the relay's address.
    const std::size_t port = std::stoul(url.substr(url.rfind(':') + 1));
    Relay relay(static_cast<int>(port));
    relay.limitUpload(20u << 20);
    ASSERT_NO_FATAL_FAILURE(writeGroupOnceTheCacheManagerListedItsOwn("Slow", relay.url()));
    const fs::path own = qantest::freshFolder("large-file-manager");
    const fs::path file = own / "terrain-survey.dwg";
    constexpr std::uint64_t kSize = 200ull << 20;
    writeRandomFile(file, kSize);
    const std::size_t before = documentsInLibrary();

    ASSERT_TRUE(plat::gui::useQtView());
    Person person;
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start("Slow"), S_OK);
        ASSERT_TRUE(desktop.ready());
        plat::gui::refreshNow();
        QWidget* window = plat::gui::widgetOfWindow(desktop.window->handle());
        ASSERT_NE(window, nullptr);
        window->resize(1100, 800);
        auto* tree = qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(desktop.window->handle(), kTree));
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && tree->topLevelItemCount() == 1; }))
            << "shown: " << window->isVisible() << ", groups: " << tree->topLevelItemCount()
            << ", dialogs: " << ::testing::PrintToString(person.unexpected());
        QTreeWidgetItem* libraryItem = childNamed(tree->topLevelItem(0), screentest::kLibrary);
        ASSERT_NE(libraryItem, nullptr);
        ASSERT_TRUE(screentest::expandByHand(tree, libraryItem));
        const auto folderNow = [&] { return childNamed(childNamed(tree->topLevelItem(0), screentest::kLibrary), kSurvey); };
        ASSERT_TRUE(waitUntil([&] { return folderNow() != nullptr; }))
            << "dialogs: " << ::testing::PrintToString(person.unexpected());

        // The file dropped on the folder; the form's OK starts the add.
        std::optional<Clock::time_point> confirmed;
        person.expect({"large-new-document", kNewDocClass, [&confirmed](QWidget* form) {
                           if (!fillNewDocumentForm(form, "Terrain survey"))
                               return;
                           confirmed = Clock::now();
                           pressWhenEnabled(form, kNewDocOk);
                       }, true});
        // While the add runs: the desktop asked to paint and counted from
        // the form's OK on; the status window's progress and Cancel looked
        // for; Cancel pressed once it has shown the bytes sent move on.
        PaintCounter paints(window);
        std::vector<std::string> progress;
        std::optional<Clock::duration> cancelShownAfter;
        bool pressed = false;
        int paintsWhileAdding = -1;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            window->update();
            if (confirmed && paintsWhileAdding < 0)
                paintsWhileAdding = paints.painted;
            plat::Window* status = statusWindow();
            if (!confirmed || !status || pressed)
                return;
            const std::string line = status->itemText(VYXDMMSG_IDC_STATUS_PROGRESS);
            if (!line.empty() && (progress.empty() || progress.back() != line))
                progress.push_back(line);
            auto* cancel = qobject_cast<QPushButton*>(plat::gui::widgetOfControl(status->handle(), plat::IDCANCEL));
            if (!cancel || !cancel->isVisible())
                return;
            if (!cancelShownAfter) {
                cancelShownAfter = Clock::now() - *confirmed;
                shoot(plat::gui::widgetOfWindow(status->handle()), "large-add-status");
            }
            if (progress.size() < 3 || progress.back().find("KB sent") == std::string::npos)
                return;
            pressed = true;
            paintsWhileAdding = paints.painted - paintsWhileAdding;
            clickByX(cancel);
        });
        watch.start(50);
        const QPoint onFolder = tree->viewport()->mapTo(window, tree->visualItemRect(folderNow()).center());
        const auto dropped = Clock::now();
        EXPECT_TRUE(dropFiles(window, onFolder, {file}));
        // The add ends once Cancel is pressed; the person closes what it says.
        ASSERT_TRUE(waitUntil([&] { return pressed && person.allAnswered() && statusWindow() == nullptr; }, 60))
            << "pressed " << pressed << "; progress: " << ::testing::PrintToString(progress)
            << "; dialogs: " << ::testing::PrintToString(person.unexpected());
        watch.stop();
        EXPECT_LT(Clock::now() - dropped, std::chrono::seconds(30)) << "long before the upload would end";
        ASSERT_TRUE(cancelShownAfter.has_value());
        // Soon: the window's first count of the bytes sent (a second into
        // the call) finds most of the file still to go, however busy the
        // machine, as the network lets it go no faster.
        ASSERT_GE(progress.size(), 3u) << ::testing::PrintToString(progress);
        const auto firstCount = std::find_if(progress.begin(), progress.end(), [](const std::string& line) {
            return line.find("KB sent") != std::string::npos;
        });
        ASSERT_NE(firstCount, progress.end()) << ::testing::PrintToString(progress);
        unsigned long long sentKb = 0, totalKb = 0;
        ASSERT_EQ(std::sscanf(firstCount->c_str() + firstCount->find_first_of("0123456789"), "%llu of %llu", &sentKb,
                              &totalKb),
                  2)
            << *firstCount;
        EXPECT_LT(sentKb, totalKb / 2) << *firstCount << ", Cancel shown "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(*cancelShownAfter).count()
                                       << " ms after the OK";
        EXPECT_GT(paintsWhileAdding, 5) << "the desktop painted while the file went up";
        // The one message: the add was cancelled.
        ASSERT_EQ(person.unexpected().size(), 1u) << ::testing::PrintToString(person.unexpected());
        EXPECT_NE(person.unexpected()[0].find("was cancelled"), std::string::npos) << person.unexpected()[0];
    }
    plat::setWindowView(nullptr);
    EXPECT_EQ(documentsInLibrary(), before) << "nothing stored";
    ASSERT_TRUE(fs::exists(file)) << "the file stays where it was";
    EXPECT_EQ(fs::file_size(file), kSize);
}
