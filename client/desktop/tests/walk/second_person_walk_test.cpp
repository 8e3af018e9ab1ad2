// client/desktop/tests/walk/second_person_walk_test.cpp — the desktop `make
// run` shows when a second person works in the same library, walked by the
// first person's clicks and keys: a document the second person holds is
// refused for check-out with the holder named, and the person's own copy
// stays; a document the second person deleted, chosen from the list that
// still shows it, is refused in a sentence that says what to do; after
// either refusal the list shows the document as the library holds it; a
// menu clicked straight after the login opens at the first click. The
// second person's own first day, on a desktop of his own data home: a user
// added while the suite runs, with no role yet, is told at Documents -> Add,
// before any file is asked for, that no class takes an add from him, whom
// to ask and that the role counts from his next login; the administrator
// gives him the role in the designer, and from his next login he adds a
// document, checks it out and in, and sees the administrator's.

#include "tests/support/designer_walk_steps.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/library_documents.h"
#include "tests/support/make_run_walk.h"
#include "tests/support/screen_words.h"
#include "tests/support/testing.h"

#include "server/repository/holdfast/holdfast.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace secondperson {
namespace {

namespace fs = std::filesystem;
using qantest::Box;
using qantest::MakeRunWalk;
using namespace qantest::desktopwalk;

constexpr const char* kAdmin = "admin";
constexpr const char* kWalkPassword = "second-person-secret";
constexpr const char* kClerk = "clerk";
constexpr const char* kClerkPassword = "clerk-secret";
constexpr const char* kError = "Error";
constexpr const char* kQuestion = "Question";
constexpr const char* kCheckInCaption = "Check In";
constexpr const char* kLogIn = "Log in to Default";
constexpr unsigned long kEscape = 0xff1b;
constexpr unsigned long kTab = 0xff09;
constexpr unsigned long kSpace = 0x20;
// From the login's corner: the user name's text, right of where the caret
// of an empty field stands.
constexpr int kUserText[] = {96, 93, 30, 14};
constexpr std::chrono::seconds kShownWithin{90};

// The library of the walk's data home, reached directly as the second
// person's own program would reach it: as the clerk, a user the person
// adds first as the README has it typed, while the suite runs.
void addTheClerk(const MakeRunWalk& walk)
{
    EXPECT_EQ(qantest::commandOutput("printf '%s\\n' " + std::string(kClerkPassword) + " | QAN_HOME='" +
                                     walk.home.string() + "' '" + plat::moduleFolder() + "/qanserver' --add-user " +
                                     kClerk + " 2>&1"),
              "qanserver: user clerk added to the library \"Default\": it logs in at once\n");
}

struct SecondPerson {
    explicit SecondPerson(const MakeRunWalk& walk, bool add = true)
    {
        if (add)
            addTheClerk(walk);
        ::setenv("QAN_HOME", walk.home.c_str(), 1);
        connection.connect("Default", kClerk, kClerkPassword);
    }
    hf::ItemPtr latestOf(const std::string& file) { return qantest::latestDocumentNamed(connection, file); }
    hf::Connection connection;
};

// The words of the message of the title the desktop shows, read off a
// picture of it once they end with `last`, and the message closed with its
// OK (Return).
std::string toldIn(const qantest::Hand& hand, const std::string& title, const std::string& walkName,
                   const std::string& picture, const std::string& last)
{
    const auto box = hand.shown(title);
    if (box[2] == 0)
        return "(no \"" + title + "\" shown)";
    std::string read;
    qantest::waitUntil(
        [&] {
            hand.picture(picture);
            read = qantest::spoken(
                qantest::wordsSaying(qantest::screenshotPath(walkName + "-" + picture + ".png"),
                                     qantest::Box{box[0], box[1], box[2], box[3]}, {last}));
            return read.find(last) != std::string::npos;
        },
        std::chrono::seconds(30));
    hand.press(kReturn);
    EXPECT_TRUE(hand.gone(title));
    return read;
}

// The row of the desktop's list (0 the first, of the first two) whose title
// reads `title`; -1 when neither does.
int rowOf(const qantest::Hand& hand, const std::string& walkName, const std::string& title)
{
    const auto desktop = hand.shown(kDesktop);
    hand.picture("rows");
    const std::string picture = qantest::screenshotPath(walkName + "-rows.png");
    for (int row = 0; row < 2; ++row) {
        const int y = kFirstRow[1] - 7 + static_cast<int>(row * kRowHeight);
        for (const qantest::Word& w :
             qantest::wordsStartingEach(picture, Box{desktop[0] + 440, desktop[1] + y, 300, 14}, {title}))
            if (w.text == title)
                return row;
    }
    return -1;
}

// The person logs in and adds his notes from his own folder, which the
// list then shows.
void addTheNotes(const MakeRunWalk& walk, const fs::path& own)
{
    std::ofstream(own / "notes.txt") << "the notes\n";
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), own / "notes.txt", "Notes"));
    ASSERT_TRUE(listsRow(walk.hand(), 0)) << walk.said();
}

// The list's first row clicked and checked out into the folder typed.
void checkOutTheFirstRowInto(const MakeRunWalk& walk, const fs::path& folder)
{
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kCheckOutItemY));
    ASSERT_NO_FATAL_FAILURE(chooseFolder(walk.hand(), folder));
}

// The person's check-out of a document the second person checked out since
// the list showed it: into the working folder that holds the person's own
// changed copy of the file, which he agrees to replace. The refusal names
// the holder and what to do, not a bare code; his copy stays as he left it,
// and the document stays the holder's.
TEST(SecondPersonWalk, ADocumentTheOtherHoldsIsRefusedWithTheHolderNamedAndTheOwnCopyKept)
{
    MakeRunWalk walk{"second-person", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path working = qantest::freshFolder("second-person-working");
    constexpr const char* kOwnChanges = "the notes, with the person's own changes\n";
    std::ofstream(working / "notes.txt") << kOwnChanges;
    ASSERT_NO_FATAL_FAILURE(addTheNotes(walk, qantest::freshFolder("second-person-files")));
    SecondPerson clerk(walk);
    const hf::ItemPtr held = clerk.latestOf("notes.txt");
    ASSERT_TRUE(held);
    held->checkOut();

    ASSERT_NO_FATAL_FAILURE(checkOutTheFirstRowInto(walk, working));
    // The file is there: the desktop asks before replacing it. Enter would
    // keep it (No is the default); Tab to Yes and press it.
    ASSERT_GT(walk.shown(kQuestion)[2], 0) << walk.said();
    walk.hand().press(kTab);
    walk.hand().press(kSpace);
    ASSERT_TRUE(walk.gone(kQuestion));
    const std::string told = toldIn(walk.hand(), kError, "second-person", "held-1-refused", "first.");
    EXPECT_NE(told.find(kClerk), std::string::npos) << "the holder named: " << told;
    EXPECT_NE(told.find("check it in"), std::string::npos) << "what to do: " << told;
    EXPECT_EQ(qantest::fileContent(working / "notes.txt"), kOwnChanges) << "the person's own copy";

    // Check in on it names the holder too, and asks for no file.
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kCheckOutItemY + 22));   // Check in
    const std::string checkIn = toldIn(walk.hand(), kCheckInCaption, "second-person", "held-2-check-in", kClerk);
    EXPECT_NE(checkIn.find(kClerk), std::string::npos) << "the holder named: " << checkIn;
    EXPECT_EQ(qantest::fileContent(working / "notes.txt"), kOwnChanges) << "the person's own copy";
    EXPECT_EQ(clerk.latestOf("notes.txt")->checkedOutBy().value_or(""), kClerk);
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// The person's check-out of a document the second person deleted since the
// list showed it: a sentence that says so and what to do, not a bare code,
// and no file made in the working folder.
TEST(SecondPersonWalk, ADocumentTheOtherDeletedIsRefusedInASentence)
{
    MakeRunWalk walk{"second-person-deleted", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path working = qantest::freshFolder("second-person-deleted-working");
    ASSERT_NO_FATAL_FAILURE(addTheNotes(walk, qantest::freshFolder("second-person-deleted-files")));
    SecondPerson clerk(walk);
    const hf::ItemPtr gone = clerk.latestOf("notes.txt");
    ASSERT_TRUE(gone);
    gone->del();

    ASSERT_NO_FATAL_FAILURE(checkOutTheFirstRowInto(walk, working));
    const std::string told = toldIn(walk.hand(), kError, "second-person-deleted", "1-refused", "list.");
    EXPECT_NE(told.find("no longer"), std::string::npos) << "what happened: " << told;
    EXPECT_NE(told.find("Refresh"), std::string::npos) << "what to do: " << told;
    EXPECT_TRUE(fs::is_empty(working));
    // The list, read again after the refusal, no longer shows it.
    const int firstRow[] = {440, kFirstRow[1] - 7, 300, 14};
    EXPECT_EQ(qantest::waitUnlessLost(
                  [&] { return walk.hand().inkIn(kDesktop, {firstRow[0], firstRow[1], firstRow[2], firstRow[3]}) == 0.0; },
                  kShownWithin, [&] { return walk.lost(); }),
              "")
        << "the list still shows the deleted document" << walk.said();
    walk.shoot("2-listed-again");
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Right after the login's password the person clicks the Documents menu
// once, while the desktop still reads the library: the menu opens at that
// one click (it once opened nothing until a second), and it is the
// library's Documents menu, whose Add asks for the files.
TEST(SecondPersonWalk, AMenuClickedStraightAfterTheLoginOpensAtTheFirstClick)
{
    MakeRunWalk walk{"second-person-menu", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_NO_FATAL_FAILURE(walk.hand().logInOnTheDesktop(kWalkPassword));
    ASSERT_TRUE(walk.clickIn(kDesktop, kDocumentsMenu[0], kDocumentsMenu[1]));
    // The login's status window ("Reading the folders from the library..."),
    // shown while a loaded machine reads, is an untitled window of the
    // desktop too: the menu is the one that shows once the folders do, and
    // its Add then shows that it is the library's Documents menu. The
    // status window was once taken for the menu, its folders not yet shown.
    const std::string opened = qantest::waitUnlessLost(
        [&] { return walk.screen.showsUntitledOf("qandesktop") && walk.libraryFoldersShown(); }, kShownWithin,
        [&] { return walk.lost(); });
    if (!opened.empty())
        walk.shoot("menu-0-none");
    ASSERT_EQ(opened, "") << "one click on Documents opened no menu:\n" << walk.screen.windows() << walk.said();
    walk.shoot("menu-1-open");
    ASSERT_TRUE(walk.clickIn(kDesktop, kMenuItemX, kAddItemY));
    EXPECT_GT(walk.shown(kAddFiles)[2], 0) << "the menu open was not the library's Documents" << walk.said();
    walk.hand().press(kEscape);
    EXPECT_TRUE(walk.gone(kAddFiles));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// The second person's own desktop: a data home of its own, on a display of
// its own, given the library server's address, from which it reads the
// libraries; what it wrote goes with a failing step's report.
struct OwnDesktop {
    explicit OwnDesktop(const MakeRunWalk& walk)
        : home(qantest::freshFolder("second-person-own-home")),
          desktop({plat::moduleFolder() + "/qandesktop", "--soap-server-url", walk.serverUrl},
                  qantest::environmentWith({{"QAN_HOME", home.string()},
                                            {"DISPLAY", screen.name()},
                                            {"WAYLAND_DISPLAY", ""},
                                            {"QT_QPA_PLATFORM", "xcb"},
                                            {"QAN_UI", ""},
                                            {"XDG_DATA_HOME", (home / "data").string()},
                                            {"XDG_CONFIG_HOME", (home / "config").string()},
                                            {"LSAN_OPTIONS", qantest::displayLeakOptions()}})),
          hand(screen, "second-person-own",
               [this, &walk] { return walk.said() + "\nhis desktop wrote:\n" + desktop.output(); })
    {
    }
    // He logs in to "Default" with his own name, and waits until its
    // folders show under it in the tree, as the person does.
    void logIn(const std::string& user, const std::string& password)
    {
        ASSERT_GT(hand.shown(kDesktop)[2], 0) << hand.screen().windows() << desktop.output();
        ASSERT_NO_FATAL_FAILURE(hand.logInOnTheDesktop(password, user));
        constexpr std::array<int, 4> kFirstFolder{86, 100, 90, 16};
        const std::string why = qantest::waitUnlessLost([&] { return hand.inkIn(kDesktop, kFirstFolder) > 0.0; },
                                                        kShownWithin, [&] { return hand.lost(); });
        if (!why.empty())
            hand.picture("login-failed");
        ASSERT_EQ(why, "") << "the library's folders do not show after his login:\n"
                           << hand.screen().windows() << desktop.output();
    }
    qantest::VirtualScreen screen{MakeRunWalk::kStartSeconds};
    fs::path home;
    qantest::Child desktop;
    qantest::Hand hand;
};

// The administrator, in the designer on the suite's display, gives the
// clerk the role Author of the class "Document" in its state Draft (Users,
// New, the clerk picked in "Select Users", Add, Close), sees him below
// Users, and closes the designer.
void giveTheClerkTheRole(MakeRunWalk& walk, std::unique_ptr<qantest::Child>& designer)
{
    using namespace qantest::designerwalk;
    constexpr const char* kPicker = "Select Users";
    ASSERT_NO_FATAL_FAILURE(startDesigner(walk, designer));
    const Box window = designerWindow(walk);
    ASSERT_GT(window.width, 0);
    const Box tree{window.x + 12, window.y + 30, window.width - 24, window.height - 90};
    const Box foot{window.x, window.bottom() - 44, window.width, 44};
    const std::pair<std::string, std::string> path[] = {{"Default", "Library Area"},
                                                        {"Library Area - [Administrator]", "Library Administrators"},
                                                        {"Application Area", "Item Types"},
                                                        {"Item Types", "Document"},
                                                        {"Document", "Document Class"},
                                                        {"Document Class", "States"},
                                                        {"States", "Draft"},
                                                        {"Draft", "Roles"},
                                                        {"Roles", "Author"},
                                                        {"Author", "Users"}};
    // Each row is read below the one opened before it: the library's own
    // States and Roles stand further down the tree, below Item Types.
    int step = 0;
    Box below = tree;
    std::string seen;
    for (const auto& [row, shows] : path) {
        const std::string picture = "r" + std::to_string(++step) + "-tree";
        // Read before the click selects it: light on its band, it reads no more.
        const Line at = readOff(walk, picture, below, row, true, kStepWithin, &seen);
        ASSERT_GT(at.box.width, 0) << "the tree shows no row \"" << row << "\"; read:" << seen;
        ASSERT_TRUE(openRow(walk, below, row, shows, picture));
        below = {tree.x, at.box.y, tree.width, tree.bottom() - at.box.y};
    }
    const Line users = readOff(walk, "r11-users", below, "Users", true, kStepWithin, &seen);
    ASSERT_GT(users.box.width, 0) << "no Users below Author; read:" << seen;
    clickOn(walk, users);
    const Line newUser = readOff(walk, "r11-users", foot, "New", false, kStepWithin, &seen);
    ASSERT_GT(newUser.box.width, 0) << "the toolbar offers no New for Users; read:" << seen << walk.said();
    clickOn(walk, newUser);
    const Box picker = boxOf(walk.shown(kPicker));
    ASSERT_GT(picker.width, 0) << walk.screen.windows() << walk.said();
    const Line clerk = readOff(walk, "r12-picker", picker, kClerk, false, kStepWithin, &seen);
    ASSERT_GT(clerk.box.width, 0) << "the clerk is not offered; read:" << seen;
    clickOn(walk, clerk);
    const Line add = readOff(walk, "r12-picker", picker, "Add", false, kStepWithin, &seen);
    ASSERT_GT(add.box.width, 0) << "the picker has no Add; read:" << seen;
    clickOn(walk, add);
    const Line close = readOff(walk, "r13-added", picker, "Close", false, kStepWithin, &seen);
    ASSERT_GT(close.box.width, 0) << "the picker has no Close; read:" << seen;
    // While the designer still sends the Add to the library, its busy
    // cursor holds the mouse for the picker: a Close clicked then reaches
    // no button (the picker stayed), and the person clicks it again.
    for (int click = 0; click < 3 && walk.screen.shows(kPicker); ++click) {
        clickOn(walk, close);
        qantest::waitUnlessLost([&] { return !walk.screen.shows(kPicker); }, std::chrono::seconds(20),
                                [&] { return walk.lost(); });
    }
    ASSERT_TRUE(walk.gone(kPicker));
    EXPECT_GT(readOff(walk, "r14-holder", tree, kClerk, false, kStepWithin, &seen).box.width, 0)
        << "the clerk does not show below Users; read:" << seen;

    const Line closeDesigner = readOff(walk, "r15-done", foot, "Close", false, kStepWithin, &seen);
    ASSERT_GT(closeDesigner.box.width, 0) << "the designer shows no Close; read:" << seen;
    clickOn(walk, closeDesigner);
    EXPECT_EQ(designer->endWithin(60, SIGKILL), 0) << walk.said();
}

// A user added while the suite runs logs in on his own desktop at once; with
// no role of a class yet, Documents -> Add tells him in a sentence, before
// the file dialog, that no class takes an add from him, whom to ask, and
// that the role counts once he logs in again: no empty form. The
// administrator then gives him the role in the designer, as docs/server.md
// has the steps; logged in again, he adds a document, sees it beside the
// administrator's, and checks it out and in.
TEST(SecondPersonWalk, ANewUserIsToldWhomToAskAndOnceGivenTheRoleAddsAndChecksOutAndIn)
{
    MakeRunWalk walk{"second-person-new-user", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_NO_FATAL_FAILURE(addTheClerk(walk));
    OwnDesktop own(walk);
    ASSERT_TRUE(own.screen.keyboard());
    // No one has logged in on his desktop: its login offers no one's name
    // (the administrator's, offered once, took his password as the
    // administrator's).
    ASSERT_GT(own.hand.shown(kDesktop)[2], 0) << own.desktop.output();
    ASSERT_TRUE(own.hand.clickIn(kDesktop, 88, 90));   // the library "Default"
    ASSERT_TRUE(own.hand.clickIn(kDesktop, 45, 43));   // Log in
    const auto login = own.hand.shown(kLogIn);
    ASSERT_GT(login[2], 0) << own.screen.windows();
    own.hand.picture("0-login");
    EXPECT_EQ(inkIn("second-person-own-0-login", login, kUserText[0], kUserText[1], kUserText[2], kUserText[3]), 0.0)
        << "his login offers a user's name";
    own.hand.press(kEscape);
    ASSERT_TRUE(own.hand.gone(kLogIn));
    ASSERT_NO_FATAL_FAILURE(own.logIn(kClerk, kClerkPassword));
    own.hand.picture("1-logged-in");

    ASSERT_NO_FATAL_FAILURE(openTheDocumentsMenu(own.hand));
    ASSERT_TRUE(own.hand.clickIn(kDesktop, kMenuItemX, kAddItemY));
    const std::string told = toldIn(own.hand, kError, "second-person-own", "2-add-refused", "again.");
    for (const char* says : {kClerk, "may add no document", "administrator", "designer", "log in again"})
        EXPECT_NE(told.find(says), std::string::npos) << says << ": " << told;
    EXPECT_TRUE(own.hand.gone(kAddFiles)) << "no file asked for";
    EXPECT_TRUE(own.hand.gone(kNewDocument)) << "no form";
    own.hand.picture("3-after");

    // The administrator adds his notes on his desktop, then gives the clerk
    // the role in the designer as docs/server.md has it.
    ASSERT_NO_FATAL_FAILURE(addTheNotes(walk, qantest::freshFolder("second-person-new-user-files")));
    std::unique_ptr<qantest::Child> designer;   // what it wrote goes with the walk's reports
    ASSERT_NO_FATAL_FAILURE(giveTheClerkTheRole(walk, designer));

    // The clerk logs out and in on his own desktop: Documents -> Add now
    // asks for his file, and the list shows his minutes beside the
    // administrator's notes; he checks his minutes out and in.
    const fs::path files = qantest::freshFolder("second-person-own-files");
    const fs::path working = qantest::freshFolder("second-person-own-working");
    std::ofstream(files / "minutes.txt") << "the clerk's minutes\n";
    ASSERT_TRUE(own.hand.clickIn(kDesktop, kLogOut[0], kLogOut[1]));
    ASSERT_NO_FATAL_FAILURE(own.logIn(kClerk, kClerkPassword));
    ASSERT_NO_FATAL_FAILURE(openTheDocumentsMenu(own.hand));
    ASSERT_TRUE(own.hand.clickIn(kDesktop, kMenuItemX, kAddItemY));
    ASSERT_TRUE(qantest::waitUnlessLost([&] { return own.screen.shows(kAddFiles) || own.screen.shows(kError); },
                                        kShownWithin, [&] { return own.hand.lost(); })
                    .empty())
        << own.screen.windows() << own.desktop.output();
    if (!own.screen.shows(kAddFiles)) {
        ADD_FAILURE() << "Documents -> Add still refused after the role was given and he logged in again: "
                      << toldIn(own.hand, kError, "second-person-own", "4-still-refused", "again.");
        own.desktop.end(SIGTERM);
        walk.end();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(answerTheAdd(own.hand, files / "minutes.txt", "Minutes"));
    ASSERT_TRUE(listsRow(own.hand, 1)) << "the list shows his minutes and the administrator's notes";
    own.hand.picture("4-added");
    SecondPerson reader(walk, false);
    const hf::ItemPtr minutes = reader.latestOf("minutes.txt");
    ASSERT_TRUE(minutes) << "his minutes are not in the library";
    EXPECT_TRUE(reader.latestOf("notes.txt"));
    // Which row holds his minutes: the list's order is the library's.
    const int row = rowOf(own.hand, "second-person-own", "Minutes");
    ASSERT_GE(row, 0) << "the list does not show his minutes by their title";
    EXPECT_EQ(rowOf(own.hand, "second-person-own", "Notes"), 1 - row) << "nor the administrator's notes";
    ASSERT_NO_FATAL_FAILURE(clickRow(own.hand, row));
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(own.hand, kCheckOutItemY));
    ASSERT_NO_FATAL_FAILURE(chooseFolder(own.hand, working));
    ASSERT_TRUE(qantest::waitUntil([&] { return fs::exists(working / "minutes.txt"); }, kShownWithin))
        << "his check-out made no file" << own.desktop.output();
    EXPECT_EQ(reader.latestOf("minutes.txt")->checkedOutBy().value_or(""), kClerk);
    std::ofstream(working / "minutes.txt") << "the clerk's minutes, changed\n";
    ASSERT_NO_FATAL_FAILURE(clickRow(own.hand, row));
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(own.hand, kCheckOutItemY + 22));   // Check in
    EXPECT_TRUE(qantest::waitUntil([&] { return !reader.latestOf("minutes.txt")->checkedOutBy(); }, kShownWithin))
        << "his check-in left the minutes checked out" << own.desktop.output();
    EXPECT_NE(reader.latestOf("minutes.txt")->pid().versionId, minutes->pid().versionId) << "no new version stored";
    own.hand.picture("5-checked-in");
    own.desktop.end(SIGTERM);
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
} // namespace secondperson
