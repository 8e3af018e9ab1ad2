// client/desktop/tests/screen/add_document_test.cpp — documents added as a
// person adds them on a virtual X display, against the library qanserver's
// first start made from the starter configuration: a folder of the library
// clicked in the tree, Documents → Add chosen with the mouse, the file's path
// typed into the file dialog, the class picked from the new-document form's
// popup (clicked, or reached with the arrow keys and taken with Return), the
// title typed and OK clicked. Each document is filed in the folder and shows
// in its list at once; the form survives its class list's own signal every
// time. One added with the library itself selected shows in the library's
// list. A double click on OK of a drop's first form adds that one document:
// the next form, filled in as for the one before, waits for the person.
// The form opens with the library's only class chosen. Add by class offers
// the administrator the library's class, chosen, in its first dialog, and
// the form comes with that class and its only state for new documents
// chosen; the document added is in that state.

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/screen/desktop_person.h"
#include "client/desktop/tests/screen/screen_session.h"
#include "client/commands/vyxclcmd.h"
#include "platform/module.h"
#include "server/repository/holdfast/holdfast.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace desktoptest;
using namespace desktopscreen;
using screentest::childNamed;
using screentest::waitUntil;
namespace fs = std::filesystem;

constexpr const char* kAddServerGroup = "Default";   // the group qanserver lists its library in
constexpr const char* kAddFolder = "Reports";        // one of the starter's folders
constexpr int kAdds = 20;
constexpr LONG kAddByClassCommand = 66;
constexpr int kAddClassChoice = 2603, kAddClassOk = 2601;   // the class selection's class and OK
constexpr const char* kStarterClass = "Document";
constexpr const char* kStarterFirstState = "Draft";   // the starter class's one state for new documents
constexpr int kNewDocState = 13692;   // the new-document form's lifecycle state

const bool kAddsStartAsMakeRun = screentest::startsAsMakeRun("AddDocumentOnScreen");

// The titles of the documents filed in the library's folder of that name,
// as the repository holds them (the name is one of the folder item's values,
// or within its stored record).
std::set<std::string> titlesInFolder(const std::string& folderName)
{
    hf::Connection repository;
    repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
    std::set<std::string> titles;
    for (const hf::ItemPtr& folder : repository.evaluate("/VYXFolder", hf::kQueryLanguage, {})) {
        folder->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks);
        bool named = false;
        for (std::int16_t id = 1; id <= folder->dataCount() && !named; ++id)
            named = folder->value(id).asText().find(folderName) != std::string::npos;
        if (!named)
            continue;
        for (const hf::ItemPtr& member : folder->folderMembers()) {
            member->retrieve(hf::kRetrieveAttributes);
            titles.insert(member->attribute("DcTitle").asText());
        }
    }
    return titles;
}

// The suite started as `make run` starts it, and the desktop's servers
// registered in this program.
void startTheSuite()
{
    ASSERT_EQ(screentest::session().failure(), "");
    ASSERT_TRUE(screentest::session().makeRun()) << "the suite as `make run` starts it";
    screentest::registerDesktopServers();
}

// The folder the documents go to, as the tree shows it now (it may have
// made its items anew).
QTreeWidgetItem* theFolder(QTreeWidget* tree)
{
    return childNamed(childNamed(tree->topLevelItem(0), screentest::kLibrary), kAddFolder);
}

// The desktop started on the library group the server lists its library
// in, its window shown and the library opened in its tree by the person
// (who answers the login), until its folders show and the desktop is
// ready for his clicks and drops.
void openTheLibrary(Desktop& desktop, DesktopView& view, Person& person)
{
    ASSERT_EQ(desktop.start(kAddServerGroup), S_OK);
    ASSERT_TRUE(desktop.ready());
    view = viewOf(desktop);
    ASSERT_NE(view.window, nullptr);
    ASSERT_NE(view.tree, nullptr);
    ASSERT_NE(view.list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view.window->isVisible() && view.tree->topLevelItemCount() == 1; }));
    ASSERT_TRUE(screentest::expandByHand(view.tree, childNamed(view.tree->topLevelItem(0), screentest::kLibrary)));
    ASSERT_TRUE(waitUntil([&] { return theFolder(view.tree) != nullptr; })) << dialogsShown(person, view.window);
    ASSERT_TRUE(waitTillReady(view.window)) << dialogsShown(person, view.window);
}

} // namespace

TEST(AddDocumentOnScreen, AddedTwentyTimesWithTheClassPickedFromThePopupEachIsFiledInTheSelectedFolder)
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    ASSERT_NO_FATAL_FAILURE(startTheSuite());
    const fs::path own = qantest::freshFolder("file-manager");

    ASSERT_TRUE(plat::gui::useQtView());
    Person person("add-document-");
    {
        Desktop desktop;
        DesktopView view;
        ASSERT_NO_FATAL_FAILURE(openTheLibrary(desktop, view, person));
        QWidget* window = view.window;
        QTreeWidget* tree = view.tree;
        QAbstractItemModel* rows = view.list->model();
        const auto dialogs = [&] { return dialogsShown(person, window); };
        const auto folderNow = [&] { return theFolder(tree); };
        ASSERT_TRUE(screentest::clickItemByX(tree, folderNow())) << "the folder is not shown";
        ASSERT_TRUE(waitUntil([&] { return tree->currentItem() && tree->currentItem()->text(0) == kAddFolder; }));

        std::set<std::string> added;
        std::string classWhenShown;   // on the first form, before any click
        for (int n = 1; n <= kAdds; ++n) {
            const std::string title = "Field report " + std::to_string(n);
            const fs::path file = own / ("field-report-" + std::to_string(n) + ".txt");
            std::ofstream(file, std::ios::binary) << title << "\n";
            const PickBy how = n % 2 ? PickBy::kClick : PickBy::kKeys;
            const std::string step = std::to_string(n) + (how == PickBy::kClick ? "-clicked" : "-keys");
            person.expect({"file-" + step, plat::kFileDialogName, [file](QWidget* dialog) { openFile(dialog, file); }});
            person.expect({"form-" + step, kNewDocClass, [title, how, n, &classWhenShown](QWidget* form) {
                               if (n == 1)
                                   if (auto* classes = form->findChild<QComboBox*>(controlName(kNewDocClass)))
                                       classWhenShown = classes->currentText().toStdString();
                               if (fillNewDocumentForm(form, title.c_str(), {}, how))
                                   pressWhenEnabled(form, kNewDocOk);
                           }, true});
            ASSERT_EQ(chooseFromMenu(window, "Documents", "Add"), "") << step;
            added.insert(title);
            ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && documentsInLibrary() == added.size(); }))
                << step << "; dialogs: " << dialogs() << "\nserver: " << screentest::session().server().output();
            // Listed in the folder at once, without a refresh.
            EXPECT_TRUE(waitUntil([&] { return rows->rowCount() == n; }, 10))
                << step << ": rows " << rows->rowCount() << "; dialogs: " << dialogs();
        }
        EXPECT_EQ(classWhenShown, kStarterClass) << "the library's only class, chosen as the form shows";
        EXPECT_EQ(titlesInFolder(kAddFolder), added);
        EXPECT_EQ(desktop.window->itemText(kListLabel), "Documents: " + std::to_string(kAdds));
        shootScreen(window, "add-document-twenty-filed");

        // With the library itself selected, the document goes into its top
        // level and shows in the library's list, not in the folder's.
        const auto libraryNow = [&] { return childNamed(tree->topLevelItem(0), screentest::kLibrary); };
        ASSERT_TRUE(screentest::clickItemByX(tree, libraryNow())) << "the library is not shown";
        ASSERT_TRUE(waitUntil([&] { return tree->currentItem() && tree->currentItem()->text(0) == screentest::kLibrary; }));
        EXPECT_TRUE(waitUntil([&] { return rows->rowCount() == 0; }, 10)) << "rows: " << rows->rowCount();
        {
            const std::string title = "Library report";
            const fs::path file = own / "library-report.txt";
            std::ofstream(file, std::ios::binary) << title << "\n";
            person.expect({"file-library", plat::kFileDialogName, [file](QWidget* dialog) { openFile(dialog, file); }});
            person.expect({"form-library", kNewDocClass, [title](QWidget* form) {
                               if (fillNewDocumentForm(form, title.c_str()))
                                   pressWhenEnabled(form, kNewDocOk);
                           }, true});
            ASSERT_EQ(chooseFromMenu(window, "Documents", "Add"), "") << dialogs();
            ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && documentsInLibrary() == kAdds + 1u; }))
                << dialogs();
            EXPECT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }, 10)) << "rows: " << rows->rowCount();
            EXPECT_EQ(titlesInFolder(kFolderRootId), std::set<std::string>{title});
            EXPECT_EQ(titlesInFolder(kAddFolder).size(), static_cast<std::size_t>(kAdds));
        }
        shootScreen(window, "add-document-library");
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();
    }
    plat::setWindowView(nullptr);
}

TEST(AddDocumentOnScreen, ADoubleClickOnTheFirstFormsOkOfADropLeavesTheNextFormWaiting)
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    ASSERT_NO_FATAL_FAILURE(startTheSuite());
    const fs::path own = qantest::freshFolder("file-manager-double-click");
    std::vector<fs::path> files;
    for (const char* name : {"pump-a.txt", "pump-b.txt", "pump-c.txt"}) {
        files.push_back(own / name);
        std::ofstream(files.back(), std::ios::binary) << name << "\n";
    }
    constexpr int kWideDoubleClickMs = 120000;

    ASSERT_TRUE(plat::gui::useQtView());
    Person person("add-document-double-click-");
    {
        Desktop desktop;
        DesktopView view;
        ASSERT_NO_FATAL_FAILURE(openTheLibrary(desktop, view, person));
        QWidget* window = view.window;
        QTreeWidget* tree = view.tree;
        const auto dialogs = [&] { return dialogsShown(person, window); };
        const auto folderNow = [&] { return theFolder(tree); };
        const std::size_t before = documentsInLibrary();

        // The first form filled in and its OK double-clicked, as a person
        // used to double-clicking files does. The second form shows where
        // the first was, and the double click's second press comes as it
        // shows: the person's double-click time is widened so that it is
        // one on this build, whose add takes longer than a quick machine's
        // (seconds on loaded cores).
        const int doubleClickTime = QApplication::doubleClickInterval();
        QPoint okAt;
        person.expect({"first", kNewDocClass, [&](QWidget* form) {
                           if (!fillNewDocumentForm(form, "Pump A"))
                               return;
                           auto* ok = form->findChild<QPushButton*>(controlName(kNewDocOk));
                           if (!ok || !waitUntil([&] { return ok->isEnabled(); }, 30)) {
                               ADD_FAILURE() << "OK is not there to press: " << describe(form);
                               return;
                           }
                           okAt = ok->mapToGlobal(ok->rect().center());
                           QApplication::setDoubleClickInterval(kWideDoubleClickMs);
                           if (!clickByX(ok))
                               ADD_FAILURE() << "OK cannot be clicked: " << describe(form);
                       }, true});
        // The second form comes filled in as the first was left; it is still
        // there a moment after the double click, with one document added,
        // until the person's own click on its OK. The press is sent and the
        // form left to its own loop, where a press it took would end it.
        std::size_t whenSecondShown = 0;
        bool secondStayed = false;
        bool secondLookedAt = false;
        person.expect({"second", kNewDocClass, [&](QWidget* form) {
                           const QPointer<QWidget> shown(form);
                           auto* ok = form->findChild<QPushButton*>(controlName(kNewDocOk));
                           EXPECT_TRUE(ok && waitUntil([&] { return ok->isEnabled(); }, 30) && qantest::shownOnScreen(ok));
                           screentest::pumpFor(std::chrono::milliseconds(300));
                           auto* press = new QProcess(qApp);
                           QObject::connect(press, &QProcess::finished, [&, shown] {
                               // The form had a second to take the press.
                               QTimer::singleShot(1000, [&, shown] {
                                   QApplication::setDoubleClickInterval(doubleClickTime);
                                   whenSecondShown = documentsInLibrary();
                                   secondStayed = shown && shown->isVisible();
                                   secondLookedAt = true;
                                   if (secondStayed)
                                       pressWhenEnabled(shown, kNewDocOk);
                               });
                           });
                           press->start("xdotool", {"mousemove", "--sync", QString::number(okAt.x()),
                                                    QString::number(okAt.y()), "click", "1"});
                       }, true});
        // The third comes where the second was, soon after the person's
        // click on that one's OK: he reads it before his next click there.
        person.expect({"third", kNewDocClass, [](QWidget* form) {
                           screentest::pumpFor(std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
                           pressWhenEnabled(form, kNewDocOk);
                       }, true});
        const QPoint onFolder = tree->viewport()->mapTo(window, tree->visualItemRect(folderNow()).center());
        ASSERT_TRUE(dropFiles(window, onFolder, files));
        ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && documentsInLibrary() == before + 3; }))
            << "documents added: " << documentsInLibrary() - before << "; dialogs: " << dialogs()
            << "\nserver: " << screentest::session().server().output();
        ASSERT_TRUE(waitUntil([&] { return secondLookedAt; }, 30));
        EXPECT_TRUE(secondStayed) << "the second form went without the person's click";
        EXPECT_EQ(whenSecondShown, before + 1) << "documents in the library while the second form waited";
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();
    }
    plat::setWindowView(nullptr);
}

TEST(AddDocumentOnScreen, AddByClassOffersTheAdministratorTheLibrarysClassAndAddsTheDocumentOfTheOneChosen)
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    ASSERT_NO_FATAL_FAILURE(startTheSuite());
    const fs::path own = qantest::freshFolder("file-manager-by-class");
    const fs::path file = own / "pump-curve.txt";
    std::ofstream(file, std::ios::binary) << "the pump's curve\n";

    ASSERT_TRUE(plat::gui::useQtView());
    Person person("add-by-class-");
    {
        Desktop desktop;
        DesktopView view;
        ASSERT_NO_FATAL_FAILURE(openTheLibrary(desktop, view, person));
        const auto dialogs = [&] { return dialogsShown(person, view.window); };
        const std::size_t before = documentsInLibrary();

        // The class chosen from the class selection's popup by a click, OK;
        // then the file, and the form of that class.
        std::string offered, chosenAtOpen;
        bool okAtOpen = false;
        person.expect({"1-class", kAddClassChoice, [&](QWidget* dialog) {
                           auto* classes = dialog->findChild<QComboBox*>(controlName(kAddClassChoice));
                           for (int i = 0; classes && i < classes->count(); ++i)
                               offered += (offered.empty() ? "" : ", ") + classes->itemText(i).toStdString();
                           chosenAtOpen = classes ? classes->currentText().toStdString() : "";
                           auto* ok = dialog->findChild<QPushButton*>(controlName(kAddClassOk));
                           okAtOpen = ok && ok->isEnabled();
                           std::string why;
                           if (!classes || !pickFromPopup(classes, kStarterClass, PickBy::kClick, &why)) {
                               ADD_FAILURE() << "the class cannot be picked (" << why << "): " << describe(dialog);
                               pressWhenEnabled(dialog, plat::IDCANCEL);
                               return;
                           }
                           pressWhenEnabled(dialog, kAddClassOk);
                           // OK takes the class, and the dialog goes: it once
                           // stayed, as the starter's class names no item type.
                           QTimer::singleShot(20000, dialog, [shown = QPointer<QWidget>(dialog)] {
                               if (!shown || !shown->isVisible())
                                   return;
                               ADD_FAILURE() << "OK left the class selection open: " << describe(shown);
                               pressWhenEnabled(shown, plat::IDCANCEL);
                           });
                       }});
        person.expect({"2-file", plat::kFileDialogName, [&](QWidget* dialog) { openFile(dialog, file); }});
        // The form comes with the class chosen and the class's only state
        // for new documents with it, and the title is typed.
        std::string classOfForm, stateOfForm;
        person.expect({"3-form", kNewDocClass, [&](QWidget* form) {
                           auto* classes = form->findChild<QComboBox*>(controlName(kNewDocClass));
                           classOfForm = classes ? classes->currentText().toStdString() : "";
                           auto* states = form->findChild<QComboBox*>(controlName(kNewDocState));
                           stateOfForm = states && states->isVisible() ? states->currentText().toStdString() : "";
                           auto* title = form->findChild<QLineEdit*>(controlName(kNewDocTitle));
                           if (!title || !clickByX(title) || !typeByX("Pump curve")) {
                               ADD_FAILURE() << "the title cannot be typed: " << describe(form);
                               form->close();
                               return;
                           }
                           pressWhenEnabled(form, kNewDocOk);
                       }, true});
        // The command as the desktop runs an entry of its menus.
        const plat::ModuleHandle commands = plat::loadModule("QanClCmd");
        const auto run = QAN_MODULE_FUNCTION(commands, vyxDmCmdCommand);
        ASSERT_NE(run, nullptr);
        Record lib = desktop.record(screentest::kLibrary);
        run(kAddByClassCommand, plat::HWND{}, nullptr, lib.get(), desktop.desktop);
        plat::unloadModule(commands);
        EXPECT_EQ(offered, kStarterClass) << "the classes the class selection offers the administrator";
        EXPECT_EQ(chosenAtOpen, kStarterClass) << "the one class offered, chosen as the dialog shows";
        EXPECT_TRUE(okAtOpen) << "OK, with the one class chosen";
        // The library holds one more document, added for the class chosen.
        EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && documentsInLibrary() == before + 1; }))
            << "documents added: " << documentsInLibrary() - before << "; dialogs: " << dialogs();
        EXPECT_EQ(classOfForm, kStarterClass);
        EXPECT_EQ(stateOfForm, kStarterFirstState) << "the state the form showed chosen";
        EXPECT_EQ(before, 0u);
        EXPECT_EQ(stateInLibrary(), kStarterFirstState) << "the document's state in the library";
        EXPECT_TRUE(person.unexpected().empty()) << dialogs();
    }
    plat::setWindowView(nullptr);
}
