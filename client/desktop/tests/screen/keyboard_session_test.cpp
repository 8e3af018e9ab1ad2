// client/desktop/tests/screen/keyboard_session_test.cpp — the first session
// by the keyboard, on a virtual X display against the library `make run`
// sets up: the Documents menu opened by its access key (Alt+D) and its items
// chosen by theirs, the forms filled in by typing and Tab, Enter pressing
// what the form offers (Done once the transition has sent the document), a
// check-out into a folder nobody can write into told before anything is
// locked, and the search form's fields reached by Tab before its buttons.
// Every key goes through the X server.

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/screen/desktop_person.h"
#include "client/desktop/tests/screen/screen_session.h"
#include "core/objects/files/tracking.h"
#include "platform/folderbrowser.h"
#include "server/repository/holdfast/holdfast.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace keyboardsession {

using namespace desktoptest;
using namespace desktopscreen;
using screentest::childNamed;
using screentest::clickItemByX;
using screentest::clickRowByX;
using screentest::keyByX;
using screentest::typeByX;
using screentest::waitUntil;
namespace fs = std::filesystem;

constexpr const char* kServerGroup = "Default";
constexpr const char* kFolder = "Reports";
constexpr const char* kFileName = "pump-log.txt";
constexpr const char* kTitle = "Pump log";
constexpr const char* kBetterTitle = "Pump log of the intake station";
constexpr const char* kDescription = "Readings of the first week";
constexpr const char* kUnwritableFolder = "/proc";   // no file can be made there, not even by root
constexpr int kProfileTitle = 12000;
constexpr int kNewDocDescription = 12012;   // the new-document form's third field
constexpr int kTransitionStatus = 2215;   // the transition dialog's list of what was sent
constexpr int kSearchForms = 13801;       // the search dialog's choice of search form, its first control
constexpr int kSearchButton = 13805, kSearchCancel = 13806;
constexpr int kSearchFirstField = 1000;   // the starter's search form: the file name, then the title
constexpr int kSearchTitleField = 1010;

const bool kKeyboardStartsAsMakeRun = screentest::startsAsMakeRun("KeyboardSessionOnScreen");

hf::ItemPtr theDocument(hf::Connection& repository)
{
    repository.connect(screentest::kLibrary, screentest::kAdmin, screentest::kPassword);
    const auto found = repository.evaluate("/Document", hf::kQueryLanguage, {});
    if (found.size() != 1)
        return {};
    hf::ItemPtr latest = repository.itemFromPid(found[0]->pid().itemId);
    latest->retrieve(hf::kRetrieveAttributes);
    return latest;
}

std::string storedTitle()
{
    hf::Connection repository;
    hf::ItemPtr document = theDocument(repository);
    return document ? document->attribute("DcTitle").asText() : std::string();
}

bool checkedOutInLibrary()
{
    hf::Connection repository;
    hf::ItemPtr document = theDocument(repository);
    return document && document->isCheckedOut();
}

// A menu of the desktop opened by its access key (Alt and the key) and its
// item chosen by the item's key, both through the X server. The menu runs
// its own loop until it closes, so the item's key is sent from a timer once
// the menu shows. Empty when the item was chosen, else what went wrong (a
// menu the item's key left open is closed, so the test goes on).
std::string chooseByKeys(const char* menuKey, const char* itemKey)
{
    bool shown = false;
    bool leftOpen = false;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (shown || !menu || !menu->isVisible())
            return;
        shown = true;
        picker.stop();
        keyByX(itemKey);
        if (menu && menu->isVisible()) {
            leftOpen = true;
            menu->close();
        }
    });
    picker.start(50);
    if (!keyByX(std::string("alt+") + menuKey))
        return "the access key could not be sent";
    if (!waitUntil([&] { return shown; }, 30))
        return std::string("Alt+") + menuKey + " opened no menu";
    return leftOpen ? std::string("the key ") + itemKey + " chose no item and left the menu open" : std::string();
}

// Whether the dialog closed after the person's key; one that stays open is
// closed (as the person closes it), so the command ends and the test goes on.
// A dialog of the window model ends once the person's answer has returned
// to its loop: it counts as closed when it has ended.
bool closedAfterKey(QWidget* dialog)
{
    QPointer<QWidget> shown(dialog);
    const auto ended = [&] {
        if (!shown || !shown->isVisible())
            return true;
        const QString name = shown->objectName();
        if (!name.startsWith("window-"))
            return false;
        auto* model = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::WindowHandle{name.mid(7).toUInt()}));
        return !model || model->isEnded();
    };
    if (waitUntil(ended, 10))
        return true;
    shown->close();
    return false;
}

// The person answers a box or a form once it has the keyboard: a key
// pressed while it was still coming up went to the window below, and a form
// not yet active has no field with the focus. The toolkit counting it
// active is not enough: the server's focus can still be on the form under
// it, which the box blocks, and the key is lost (one run in fifty on a
// loaded machine).
bool waitForKeyboard(QWidget* window)
{
    QPointer<QWidget> shown(window);
    return waitUntil([&] { return shown && shown->isActiveWindow() && qantest::keyboardOnWindowByX(shown); }, 30);
}

// The texts a message box shows.
std::string boxText(QWidget* box)
{
    std::string text;
    for (const QLabel* label : box->findChildren<QLabel*>())
        text += label->text().toStdString() + "\n";
    return text;
}

TEST(KeyboardSessionOnScreen, AccessKeysTabAndEnterCarryTheFirstSessionAndAnUnwritableFolderIsTold)
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    ASSERT_EQ(screentest::session().failure(), "");
    ASSERT_TRUE(screentest::session().makeRun()) << "the suite as `make run` starts it";
    screentest::registerDesktopServers();
    const fs::path file = qantest::freshFolder("file-manager") / kFileName;
    std::ofstream(file, std::ios::binary) << "Monday: 4.2 bar\n";

    ASSERT_TRUE(plat::gui::useQtView());
    Person person("keyboard-");
    Desktop desktop;
    ASSERT_EQ(desktop.start(kServerGroup), S_OK);
    ASSERT_TRUE(desktop.ready());
    const DesktopView view = viewOf(desktop);
    QWidget* window = view.window;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(view.tree, nullptr);
    ASSERT_NE(view.list, nullptr);
    QAbstractItemModel* rows = view.list->model();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && view.tree->topLevelItemCount() == 1; }));
    const auto dialogs = [&] { return dialogsShown(person, window); };

    // Logged in (the person answers the login), the folder chosen.
    QTreeWidgetItem* libraryItem = childNamed(view.tree->topLevelItem(0), screentest::kLibrary);
    ASSERT_NE(libraryItem, nullptr);
    ASSERT_TRUE(screentest::expandByHand(view.tree, libraryItem));
    const auto folderNow = [&] {
        return childNamed(childNamed(view.tree->topLevelItem(0), screentest::kLibrary), kFolder);
    };
    ASSERT_TRUE(waitUntil([&] { return folderNow() != nullptr; }))
        << "dialogs: " << dialogs() << "\nserver: " << screentest::session().serverSaid();
    ASSERT_TRUE(waitTillReady(window)) << "dialogs: " << dialogs();
    ASSERT_TRUE(clickItemByX(view.tree, folderNow()));
    ASSERT_TRUE(waitUntil([&] { return view.tree->currentItem() && view.tree->currentItem()->text(0) == kFolder; }));
    ASSERT_TRUE(waitTillReady(window));

    // Alt+D, A: the file asked for, then the new-document form, its class
    // chosen by the arrow key. OK with the title empty first: the message names the field, the form
    // stays, and the keyboard is in that field once the message is gone.
    std::string required;
    std::string typedAfterRequired;
    std::string description;
    int afterDescription = 0;
    person.expect({"add-file", plat::kFileDialogName, [&](QWidget* dialog) { openFile(dialog, file); }});
    person.expect({"new-document", kNewDocClass, [&](QWidget* form) {
                       auto* classes = form->findChild<QComboBox*>(controlName(kNewDocClass));
                       std::string why;
                       if (!classes || !pickFromPopup(classes, {}, PickBy::kKeys, &why) || !waitUntil([&] {
                               auto* title = form->findChild<QLineEdit*>(controlName(kNewDocTitle));
                               return title && title->isVisible();
                           }, 10)) {
                           ADD_FAILURE() << "no class chosen (" << why << "): " << describe(form);
                           form->close();
                           return;
                       }
                       EXPECT_TRUE(keyByX("Return"));   // the title is empty
                   }, true});
    person.expect({"title-required", plat::IDOK, [&](QWidget* box) {
                       required = boxText(box);
                       EXPECT_TRUE(waitForKeyboard(box) && keyByX("Return"));
                       EXPECT_TRUE(closedAfterKey(box));
                   }});
    // The form again, as the message leaves it: the title typed, Tab on to
    // the description, its text typed, and Tab once more leaves it for OK,
    // which Enter presses.
    person.expect({"new-document-titled", kNewDocClass, [&](QWidget* form) {
                       EXPECT_TRUE(waitForKeyboard(form)) << "the form does not get the keyboard back";
                       EXPECT_TRUE(typeByX(kTitle));
                       if (auto* title = form->findChild<QLineEdit*>(controlName(kNewDocTitle)))
                           typedAfterRequired = title->text().toStdString();
                       EXPECT_TRUE(keyByX("Tab Tab") && typeByX(kDescription) && keyByX("Tab"));
                       if (auto* text = form->findChild<QPlainTextEdit*>(controlName(kNewDocDescription)))
                           description = text->toPlainText().toStdString();
                       afterDescription = focusedControl(form);
                       if (afterDescription != kNewDocOk) {
                           const QWidget* at = QApplication::focusWidget();
                           ADD_FAILURE() << "the keyboard is on " << (at ? at->metaObject()->className() : "nothing")
                                         << "; " << describe(form);
                       }
                       EXPECT_TRUE(keyByX("Return"));
                       EXPECT_TRUE(closedAfterKey(form)) << "Enter did not press OK: " << describe(form);
                   }, true});
    ASSERT_EQ(chooseByKeys("d", "a"), "");
    ASSERT_TRUE(waitUntil([&] { return person.allAnswered() && documentsInLibrary() == 1; }))
        << "dialogs: " << dialogs() << "\nserver: " << screentest::session().server().output();
    EXPECT_NE(required.find("\"Title\""), std::string::npos) << required;
    EXPECT_EQ(typedAfterRequired, kTitle) << "the keyboard is not in the field the message named";
    EXPECT_EQ(description, kDescription) << "Tab typed into the description";
    EXPECT_EQ(afterDescription, kNewDocOk) << "Tab from the description goes on to OK";
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }, 30)) << dialogs();

    // Alt+D, P: Properties at once (no other item of the menu takes P); the
    // title has the keyboard as the form opens, so what is typed replaces it,
    // and Enter stores it.
    int openedOn = 0;
    person.expect({"properties", kProfileTitle, [&](QWidget* form) {
                       // Where the keyboard is, once the form has it: a person
                       // types when the form has come up, not while it comes.
                       EXPECT_TRUE(waitForKeyboard(form)) << "the form does not get the keyboard";
                       openedOn = focusedControl(form);
                       EXPECT_TRUE(typeByX(kBetterTitle) && keyByX("Return"));
                       EXPECT_TRUE(closedAfterKey(form)) << "Enter did not press OK: " << describe(form);
                   }, true});
    ASSERT_TRUE(clickRowByX(view.list, rows->index(0, 0)));
    ASSERT_EQ(chooseByKeys("d", "p"), "");
    EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && storedTitle() == kBetterTitle; }))
        << "stored: '" << storedTitle() << "'; dialogs: " << dialogs();
    EXPECT_EQ(openedOn, kProfileTitle) << "the form opens with the keyboard on its first field";

    // Alt+D, O into a folder that takes no file: the person is told which
    // folder and what to do, and the document is not checked out to him.
    std::string refusal;
    person.expect({"unwritable-folder", plat::kFolderBrowserEdit, [](QWidget* browser) {
                       auto* edit = browser->findChild<QLineEdit*>(controlName(plat::kFolderBrowserEdit));
                       EXPECT_TRUE(clickByX(edit) && keyByX("ctrl+a") && typeByX(kUnwritableFolder) &&
                                   keyByX("Return"));
                       EXPECT_TRUE(closedAfterKey(browser)) << describe(browser);
                   }, true});
    person.expect({"unwritable-folder-told", plat::IDOK, [&](QWidget* box) {
                       refusal = boxText(box);
                       EXPECT_TRUE(waitForKeyboard(box) && keyByX("Return"));
                       EXPECT_TRUE(closedAfterKey(box));
                   }});
    ASSERT_TRUE(waitTillReady(window));
    ASSERT_TRUE(clickRowByX(view.list, rows->index(0, 0)));
    ASSERT_EQ(chooseByKeys("d", "o"), "");
    EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && QApplication::activeModalWidget() == nullptr; }))
        << "dialogs: " << dialogs();
    EXPECT_NE(refusal.find(kUnwritableFolder), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("nothing was checked out"), std::string::npos) << refusal;
    EXPECT_FALSE(checkedOutInLibrary()) << "the document is left checked out with no copy";

    // Alt+D, T: the one route offered, Enter sends it.
    int statusRows = -1;
    person.expect({"transition", kTransitionRoles, [&](QWidget* dialog) {
                       QPointer<QWidget> shown(dialog);
                       QPointer<QTreeView> status = dialog->findChild<QTreeView*>(controlName(kTransitionStatus));
                       EXPECT_TRUE(waitForKeyboard(dialog) && keyByX("Return"));
                       const auto open = [&] { return shown && shown->isVisible() && status; };
                       waitUntil([&] { return !open() || status->model()->rowCount() > 0; }, 30);
                       statusRows = open() ? status->model()->rowCount() : -1;
                       // With the document gone on its way, Enter presses
                       // Done; once it did nothing, the keyboard left on the
                       // button the send had disabled.
                       if (open()) {
                           EXPECT_TRUE(keyByX("Return"));
                           EXPECT_TRUE(closedAfterKey(shown)) << "Enter did not press Done";
                       }
                   }, true});
    ASSERT_TRUE(waitTillReady(window));
    ASSERT_TRUE(clickRowByX(view.list, rows->index(0, 0)));
    ASSERT_EQ(chooseByKeys("d", "t"), "");
    EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && QApplication::activeModalWidget() == nullptr; }))
        << "dialogs: " << dialogs();
    EXPECT_EQ(statusRows, 1) << "Enter sent the document on its route";
    EXPECT_TRUE(waitUntil([&] { return stateInLibrary() == "In Review"; }))
        << "state: " << stateInLibrary() << "; dialogs: " << dialogs();

    // Alt+D, S: Tab goes from the choices at the top through the form's
    // fields, as they stand, and on to Search below them (it once reached
    // Search and Cancel before the first field); the title typed where Tab
    // stops, Enter lists the document under the library.
    std::vector<int> tabbed;
    person.expect({"search", kSearchForms, [&](QWidget* dialog) {
                       EXPECT_TRUE(waitForKeyboard(dialog));
                       for (int step = 0; step < 12 && focusedControl(dialog) != kSearchButton; ++step) {
                           EXPECT_TRUE(keyByX("Tab"));
                           tabbed.push_back(focusedControl(dialog));
                           if (tabbed.back() == kSearchTitleField) {
                               EXPECT_TRUE(typeByX(kBetterTitle));
                           }
                       }
                       EXPECT_TRUE(keyByX("Return"));
                       EXPECT_TRUE(closedAfterKey(dialog)) << "Enter did not press Search: " << describe(dialog);
                   }, true});
    ASSERT_TRUE(waitTillReady(window));
    ASSERT_EQ(chooseByKeys("d", "s"), "");
    EXPECT_TRUE(waitUntil([&] { return person.allAnswered() && QApplication::activeModalWidget() == nullptr; }))
        << "dialogs: " << dialogs();
    const auto at = [&](int id) { return std::find(tabbed.begin(), tabbed.end(), id) - tabbed.begin(); };
    std::string order;
    for (int id : tabbed)
        order += " " + std::to_string(id);
    EXPECT_LT(at(kSearchFirstField), at(kSearchTitleField)) << "Tab went:" << order;
    EXPECT_LT(at(kSearchTitleField), at(kSearchButton)) << "Tab went:" << order;
    EXPECT_EQ(std::count(tabbed.begin(), tabbed.end(), kSearchCancel), 0) << "Tab went:" << order;
    EXPECT_TRUE(waitUntil([&] {
        return rows->rowCount() == 1 && view.tree->currentItem() &&
               view.tree->currentItem()->text(0) == screentest::kLibrary;
    })) << "rows: " << rows->rowCount() << "; dialogs: " << dialogs();
    EXPECT_TRUE(person.unexpected().empty()) << dialogs();
}

} // namespace keyboardsession
