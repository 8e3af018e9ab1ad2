// client/desktop/tests/walk/desktop_walk_test.cpp — the desktop as a person
// meets it on the library `make run` creates, on a virtual display, every
// step a click or a key of the person's: the first document added with
// Documents -> Add shows its title in the library's "<Default View>"; its
// links listed with Links -> List are an empty list, not a failure; after
// Log out neither the tree, the list nor the message pane shows anything of
// the library.
// Documents -> Security offers the library's access-control lists. A folder
// is renamed in its Properties and deleted with Delete folder, which asks
// first; one made with New folder is made once, its form closed by Apply. A file too large for the server is refused by an error centred
// over the desktop, which takes no click while it shows. The library's own
// node selected again after a folder lists the document added there. A
// document added onto the server's full disk is refused in the server's
// words, with the code as its number. File in folder tells a removal from a
// folder that does not hold the document as such.

#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"
#include "tests/support/screen_words.h"
#include "tests/support/smalldisk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qantest::MakeRunWalk;
using namespace qantest::desktopwalk;

constexpr const char* kAdmin = "admin";
constexpr const char* kWalkPassword = "desktop-walk-secret";
constexpr const char* kLinks = "Compound-document links";
constexpr const char* kSecurity = "Security";
// How long the desktop may take to show what a step changed: each look is a
// picture and a crop, slow on two loaded cores, where the tree showed the
// deleted folder gone only after 20 s.
constexpr std::chrono::seconds kShownWithin{90};

TEST(DesktopWalk, TheFirstDocumentsTitleLinksSecurityAndTheLogOut)
{
    MakeRunWalk walk{"desktop-walk", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path own = qantest::freshFolder("desktop-walk-files");
    const fs::path file = own / "plan.txt";
    std::ofstream(file) << "the pump plan\n";
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    const auto desktop = walk.shown(kDesktop);
    ASSERT_GT(desktop[2], 0);
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Pump plan"));

    // The library's "<Default View>", chosen from the view box: its Title
    // column, the first after the state, holds the title typed.
    ASSERT_TRUE(walk.clickIn(kDesktop, kViewBox[0], kViewBox[1]));
    ASSERT_EQ(qantest::waitUnlessLost([&] { return walk.screen.showsUntitledOf("qandesktop"); }, kShownWithin,
                                      [&] { return walk.lost(); }),
              "")
        << "the view box drops no list:\n" << walk.screen.windows() << walk.said();
    qantest::waitOutADroppedListsOpening();
    ASSERT_TRUE(walk.clickIn(kDesktop, kDefaultViewItem[0], kDefaultViewItem[1]));
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("1-default-view");
            return inkIn("desktop-walk-1-default-view", desktop, 440, 133, 42, 14) > 0.0;
        },
        kShownWithin))
        << "the default view shows no title" << walk.said();

    // Links -> List on the document: an empty list, and no error.
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kLinksItemY));
    ASSERT_TRUE(walk.clickIn(kLinks, 50, 331));   // List
    // An error would come from the server's answer; an empty list shows
    // nothing that tells the answer came, so the person waits a moment.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    walk.shoot("2-links");
    EXPECT_FALSE(walk.screen.shows("Error")) << "Links -> List answered with an error" << walk.said();
    if (walk.screen.shows("Error"))
        walk.screen.press(MakeRunWalk::kReturn);
    ASSERT_TRUE(walk.clickIn(kLinks, 481, 331));   // Close
    ASSERT_TRUE(walk.gone(kLinks));

    // Documents -> Security on it: the library's access-control lists are
    // offered by name, though its client configuration names no list of
    // them.
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kSecurityItemY));
    const auto security = walk.shown(kSecurity);
    ASSERT_GT(security[2], 0);
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("3-security");
            return inkIn("desktop-walk-3-security", security, 14, 32, 300, 11) > 0.0;
        },
        kShownWithin))
        << "Security offers no names" << walk.said();
    ASSERT_TRUE(walk.clickIn(kSecurity, security[2] - 52, security[3] - 23));   // Done
    ASSERT_TRUE(walk.gone(kSecurity));

    // Log out: the library's folders and its list go from sight, and the
    // message pane below the tree with them (it once stayed, the messages of
    // the person gone still listed there).
    walk.shoot("4-logged-in");
    EXPECT_GT(inkIn("desktop-walk-4-logged-in", desktop, 86, 100, 90, 16), 0.0) << "the first folder shows";
    // The lower half of the tree's column, above the status bar: the pane's
    // frame and heading, or the tree's empty rows.
    const auto paneShows = [&](const char* picture) {
        return inkIn(picture, desktop, 8, desktop[3] / 2, desktop[2] / 4, desktop[3] / 2 - 50) > 0.0;
    };
    EXPECT_TRUE(paneShows("desktop-walk-4-logged-in")) << "no message pane shows below the tree";
    ASSERT_TRUE(walk.clickIn(kDesktop, kLogOut[0], kLogOut[1]));
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("5-logged-out");
            return inkIn("desktop-walk-5-logged-out", desktop, 86, 100, 90, 16) == 0.0 &&
                   inkIn("desktop-walk-5-logged-out", desktop, 440, 133, 300, 14) == 0.0 &&
                   !paneShows("desktop-walk-5-logged-out");
        },
        kShownWithin))
        << "the library's folders, documents or message pane still show after Log out" << walk.said();
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace

namespace {

// Where the folder administration (Folders -> Folders) puts what the walk
// clicks: its toolbar's New folder for the library and its buttons for a
// folder, the starter's third folder in its tree, and OK; the properties
// form's name field, its confirming button and Close.
constexpr int kFoldersItem[] = {160, 33};
constexpr int kNewFolderButton[] = {44, 14}, kDeleteFolderButton[] = {222, 14}, kPropertiesButton[] = {466, 14};
constexpr int kLibraryRow[] = {93, 67}, kThirdFolder[] = {113, 122};
constexpr int kFoldersOk[] = {517, 433};
constexpr int kNameField[] = {237, 53}, kConfirm[] = {239, 403}, kCloseForm[] = {325, 403};
constexpr const char* kFolders = "Folders";

// Folders -> Folders on the desktop: the folder administration, with the
// starter's folders shown. The item is clicked once the menu shows (its
// place, without the menu, is the toolbar's Log out). The walk's pictures
// are named after it.
std::array<int, 4> openFolders(const MakeRunWalk& walk, const std::string& walkName = "desktop-folders")
{
    openTheMenu(walk.hand(), kFoldersMenu, "Folders");
    if (::testing::Test::HasFatalFailure())
        return {};
    EXPECT_TRUE(walk.clickIn(kDesktop, kFoldersItem[0], kFoldersItem[1]));
    const auto folders = walk.shown(kFolders);
    if (folders[2] == 0)
        return folders;
    // The starter's folders listed in its tree: the second one's row drawn
    // (the third is the one the walk deletes).
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("0-folders");
            return inkIn(walkName + "-0-folders", folders, 80, 97, 150, 14) > 0.0;
        },
        kShownWithin))
        << "the folder administration lists no folders" << walk.said();
    return folders;
}

// The starter's folder "Reports" renamed in its Properties and then deleted
// with Delete folder, which shows it read-only and asks first: the tree of
// the administration and the desktop's show each step.
TEST(DesktopWalk, AFolderRenamedInItsPropertiesAndDeleted)
{
    MakeRunWalk walk{"desktop-folders", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    const auto desktop = walk.shown(kDesktop);
    ASSERT_GT(desktop[2], 0);
    auto folders = openFolders(walk);
    ASSERT_GT(folders[2], 0);
    // Right of the shorter name, on the third folder's row, with the
    // library's row selected (a selected row would be ink all along).
    const auto tail = [&](const char* picture) {
        walk.clickIn(kFolders, kLibraryRow[0], kLibraryRow[1]);
        walk.shoot(picture);
        return inkIn(std::string("desktop-folders-") + picture, folders, 150, 115, 80, 14);
    };
    ASSERT_EQ(tail("1-folders"), 0.0) << "the third folder is not \"Reports\"";

    // Properties: the name typed over, Apply, Close.
    ASSERT_TRUE(walk.clickIn(kFolders, kThirdFolder[0], kThirdFolder[1]));
    ASSERT_TRUE(walk.clickIn(kFolders, kPropertiesButton[0], kPropertiesButton[1]));
    ASSERT_GT(walk.shown("Folder properties")[2], 0);
    ASSERT_TRUE(walk.clickIn("Folder properties", kNameField[0], kNameField[1]));
    walk.retype("Reports of the month");
    ASSERT_TRUE(walk.clickIn("Folder properties", kConfirm[0], kConfirm[1]));
    ASSERT_TRUE(walk.closeBy("Folder properties", kCloseForm[0], kCloseForm[1]));
    EXPECT_TRUE(qantest::waitUntil([&] { return tail("2-renamed") > 0.0; }, kShownWithin))
        << "the tree does not show the new, longer name" << walk.said();

    // Delete folder: its confirming button asks first; a No and the form
    // closed keep the folder, a Yes deletes it and closes the form.
    // The question is a box of the form's title, over it.
    std::string form;
    const auto questionShows = [&] {
        const std::string top = walk.screen.shownId("Delete folder");
        return !top.empty() && top != form;
    };
    const auto deleteFolder = [&](unsigned long answer, const char* picture) {
        ASSERT_TRUE(walk.clickIn(kFolders, kThirdFolder[0], kThirdFolder[1]));
        ASSERT_TRUE(walk.clickIn(kFolders, kDeleteFolderButton[0], kDeleteFolderButton[1]));
        ASSERT_GT(walk.shown("Delete folder")[2], 0);
        form = walk.screen.shownId("Delete folder");
        ASSERT_TRUE(walk.clickIn("Delete folder", kConfirm[0], kConfirm[1]));
        ASSERT_EQ(qantest::waitUnlessLost(questionShows, kShownWithin, [&] { return walk.lost(); }), "")
            << "Delete folder asks nothing:\n" << walk.screen.windows() << walk.said();
        ASSERT_TRUE(walk.screen.caughtUp(walk.screen.shownId("Delete folder"), std::chrono::seconds(10)));
        walk.shoot(picture);
        walk.screen.press(answer);
    };
    constexpr unsigned long kEscape = 0xff1b;   // No
    ASSERT_NO_FATAL_FAILURE(deleteFolder(kEscape, "3-question"));
    ASSERT_EQ(qantest::waitUnlessLost([&] { return !questionShows(); }, kShownWithin, [&] { return walk.lost(); }), "")
        << "the question stays after a No:\n" << walk.screen.windows() << walk.said();
    ASSERT_TRUE(walk.clickIn("Delete folder", kCloseForm[0], kCloseForm[1])) << "the form stays after a No";
    ASSERT_TRUE(walk.gone("Delete folder"));
    tail("4-kept");
    EXPECT_GT(inkIn("desktop-folders-4-kept", folders, 80, 115, 150, 14), 0.0)
        << "a No to the question deleted the folder" << walk.said();
    ASSERT_NO_FATAL_FAILURE(deleteFolder(MakeRunWalk::kReturn, "5-question"));   // Yes
    EXPECT_TRUE(walk.gone("Delete folder")) << "the form stays after the delete" << walk.said();
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("6-deleted");
            return inkIn("desktop-folders-6-deleted", folders, 80, 115, 150, 14) == 0.0;
        },
        kShownWithin))
        << "the deleted folder still shows" << walk.said();
    ASSERT_TRUE(walk.clickIn(kFolders, kFoldersOk[0], kFoldersOk[1]));
    ASSERT_TRUE(walk.gone(kFolders));

    // The desktop's tree, and the library read anew by a second opening.
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("7-desktop");
            return inkIn("desktop-folders-7-desktop", desktop, 86, 137, 150, 14) == 0.0;
        },
        kShownWithin))
        << "the desktop's tree still shows the deleted folder" << walk.said();
    folders = openFolders(walk);
    ASSERT_GT(folders[2], 0);
    walk.shoot("8-again");
    EXPECT_EQ(inkIn("desktop-folders-8-again", folders, 80, 115, 150, 14), 0.0) << "the library keeps the folder";
    ASSERT_TRUE(walk.clickIn(kFolders, kFoldersOk[0], kFoldersOk[1]));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// A folder made with New folder (the library's row selected): its Apply
// makes it and closes the form, and the tree lists it once, first of the
// four. The form stayed, still showing "(new)", and the Apply a person
// clicked again to be sure made a second folder of the name.
TEST(DesktopWalk, ANewFolderIsMadeOnceByItsApply)
{
    MakeRunWalk walk{"desktop-new-folder", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    const auto folders = openFolders(walk, "desktop-new-folder");
    ASSERT_GT(folders[2], 0);
    ASSERT_TRUE(walk.clickIn(kFolders, kLibraryRow[0], kLibraryRow[1]));
    ASSERT_TRUE(walk.clickIn(kFolders, kNewFolderButton[0], kNewFolderButton[1]));
    ASSERT_GT(walk.shown("New folder")[2], 0) << walk.said();
    ASSERT_TRUE(walk.clickIn("New folder", kNameField[0], kNameField[1]));
    walk.retype("Archive");
    ASSERT_TRUE(walk.clickIn("New folder", kConfirm[0], kConfirm[1]));
    EXPECT_TRUE(walk.gone("New folder")) << "the form stays after its Apply made the folder" << walk.said();
    // Four rows of folders, and none below them (the library's row
    // selected, so that no row is ink all along).
    const auto rowInk = [&](int row, const char* picture) {
        walk.shoot(picture);
        return inkIn(std::string("desktop-new-folder-") + picture, folders, 80, 79 + 18 * row, 150, 14);
    };
    walk.clickIn(kFolders, kLibraryRow[0], kLibraryRow[1]);
    EXPECT_TRUE(qantest::waitUntil([&] { return rowInk(3, "1-made") > 0.0; }, kShownWithin))
        << "the tree does not list the new folder" << walk.said();
    EXPECT_EQ(rowInk(4, "2-once"), 0.0) << "the tree lists a fifth folder" << walk.said();
    ASSERT_TRUE(walk.clickIn(kFolders, kFoldersOk[0], kFoldersOk[1]));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace

namespace {

constexpr const char* kError = "Error";
// The desktop's Rows box (from its top left corner): its up arrow, and the
// part of its field that shows the number.
constexpr int kRowsUp[] = {649, 68};
constexpr int kRowsNumber[] = {575, 66, 55, 14};

// A file larger than the library server takes in one request, added: the
// error that says so opens over the desktop, wholly on the screen (it was
// centred on the message pane's own pixels, at the screen's corner), and
// while it shows the desktop behind it takes no click (the Rows box's up
// arrow, away from either place of the error, is clicked and the number
// stays); its OK closes it and the folder lists nothing.
TEST(DesktopWalk, AFileTooLargeForTheServerIsRefusedOverTheDesktopThatWaitsForIt)
{
    MakeRunWalk walk{"desktop-large", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path file = qantest::freshFolder("desktop-large-files") / "survey.dwg";
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, std::uintmax_t{300} << 20);   // sparse: no disk taken
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    const auto desktop = walk.shown(kDesktop);
    const auto [left, top, width, height] = desktop;
    ASSERT_GT(width, 0);
    // The Rows box's number as the step's picture shows it once the box
    // takes input: the desktop enables the box when it has taken in the
    // folder clicked, and draws the desktop enabled again once the error has
    // gone. A single picture taken at once found the number greyed on loaded
    // cores, too pale to count as ink.
    const auto shownRows = [&](const std::string& step) {
        double ink = 0.0;
        qantest::waitUntil(
            [&] {
                walk.shoot(step);
                ink = inkIn("desktop-large-" + step, desktop, kRowsNumber[0], kRowsNumber[1], kRowsNumber[2],
                            kRowsNumber[3]);
                return ink > 0.0;
            },
            kShownWithin);
        return ink;
    };
    ASSERT_TRUE(walk.clickIn(kDesktop, kReportsFolder[0], kReportsFolder[1]));
    const double rows = shownRows("0-before");
    ASSERT_GT(rows, 0.0) << "the Rows box shows no number";
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Survey"));

    const auto [x, y, w, h] = walk.shown(kError);
    ASSERT_GT(w, 0) << walk.said();
    walk.shoot("1-error");
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, qantest::VirtualDisplay::kWidth);
    EXPECT_LE(y + h, qantest::VirtualDisplay::kHeight);
    EXPECT_NEAR(x + w / 2, left + width / 2, 2) << "centred over the desktop, not at " << x << "," << y;
    EXPECT_NEAR(y + h / 2, top + height / 2, 2) << "centred over the desktop, not at " << x << "," << y;

    // The person clicks the Rows box's up arrow while the error shows.
    ASSERT_TRUE(walk.clickIn(kDesktop, kRowsUp[0], kRowsUp[1]));
    ASSERT_GT(walk.shown(kError)[2], 0) << "the error went with a click on the desktop" << walk.said();
    walk.hand().press(kReturn);   // OK
    ASSERT_TRUE(walk.gone(kError));
    // The X server has taken the error's window away; the desktop under it,
    // enabled again, is drawn a moment later.
    const double rowsAfter = shownRows("2-nothing-added");
    EXPECT_EQ(inkIn("desktop-large-2-nothing-added", desktop, 440, 133, 300, 14), 0.0)
        << "the folder lists a document" << walk.said();
    EXPECT_EQ(rowsAfter, rows)
        << "the desktop took the click on the Rows box behind the error";
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// A document added while the server's disk is full (its data home on a
// small disk of its own, filled after the login): the error says so in the
// server's words with the code as its number, not this computer's text for
// the code, which reads as the person's own disk; nothing is added, and the
// file to add stays as it was.
TEST(DesktopWalk, ADocumentAddedOntoTheServersFullDiskIsRefusedInTheServersWords)
{
    const fs::path file = qantest::freshFolder("desktop-full-files") / "survey.dwg";
    std::ofstream(file, std::ios::binary) << std::string(4u << 20, 's');
    const qantest::SmallDiskRun run = qantest::SmallDiskRun::of(
        std::uintmax_t{160} << 20,
        [&](qantest::SmallDisk& disk) {
            const auto onTheDisk = [&](const fs::path& home) {
                fs::remove_all(home);
                fs::create_directories(disk.folder() / "home");
                fs::create_directory_symlink(disk.folder() / "home", home);
            };
            MakeRunWalk walk{"desktop-full", kAdmin, kWalkPassword, {}, onTheDisk};
            if (!walk.skip.empty())
                return;
            ASSERT_TRUE(walk.logIn(kWalkPassword));
            ASSERT_GT(walk.shown(kDesktop)[2], 0);
            ASSERT_TRUE(walk.clickIn(kDesktop, kReportsFolder[0], kReportsFolder[1]));
            std::this_thread::sleep_for(std::chrono::seconds(2));
            disk.fill(256 << 10);
            ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Survey"));
            const auto error = walk.shown(kError);
            ASSERT_GT(error[2], 0) << walk.said();
            // The message read once its picture holds the words looked for
            // (a picture taken as the box showed may not hold its text yet).
            // The number shows selected, light on the selection's colour: its
            // box, right of its label, is read as one line turned negative.
            const std::string picture = qantest::screenshotPath("desktop-full-1-error.png");
            const std::vector<std::string> told{"number", "server", "stored.", "room."};
            std::string number, said;
            const qantest::Box dialog{error[0], error[1], error[2], error[3]};
            std::vector<qantest::Word> words;
            qantest::waitUntil(
                [&] {
                    walk.shoot("1-error");
                    words = qantest::wordsSaying(picture, dialog, told, 45);
                    said = qantest::spoken(words);
                    return std::all_of(told.begin(), told.end(),
                                       [&](const std::string& w) { return said.find(w) != std::string::npos; });
                },
                std::chrono::seconds(30));
            if (const qantest::Word* label = qantest::wordStarting(words, "number")) {
                // The reader takes the box's left edge for a stroke at some
                // places: read from a few, each what a person would see.
                for (const int gap : {4, 8, 12}) {
                    const qantest::Box box{label->box.right() + gap, label->box.y - 6, 240, label->box.height + 12};
                    number += qantest::commandOutput(
                        qantest::VirtualScreen::kLook + "env MAGICK_THREAD_LIMIT=1 convert '" + picture + "' -crop " +
                        qantest::text(box) +
                        " +repage -resize 300% -colorspace Gray -negate -threshold 35% -bordercolor white -border 30 "
                        "png:- | OMP_THREAD_LIMIT=1 timeout 60 tesseract - - --psm 7 2>/dev/null");
                    if (number.find("80070070") != std::string::npos)
                        break;
                }
            }
            EXPECT_NE(number.find("80070070"), std::string::npos) << said << "/ " << number;
            for (const char* word : {"server", "stored.", "room."})
                EXPECT_NE(said.find(word), std::string::npos) << word << " in: " << said;
            EXPECT_EQ(said.find("enough"), std::string::npos) << "this computer's text for the code: " << said;
            walk.hand().press(kReturn);   // OK
            ASSERT_TRUE(walk.gone(kError));
            disk.makeRoom();
            EXPECT_EQ(fs::file_size(file), std::uintmax_t{4} << 20);
            EXPECT_EQ(walk.end(), 0) << walk.said();
        },
        std::chrono::seconds(900));
    if (run.mountRefused)
        GTEST_SKIP() << run.whyNot;
    EXPECT_TRUE(run.ran) << run.whyNot;
}

} // namespace

namespace {

// The library's own node in the tree, from the desktop's corner.
constexpr int kLibraryNode[] = {88, 90};
// The list's first row, where a document's texts show.
constexpr int kFirstRowText[] = {440, 133, 300, 14};

// A document added with the library's node selected shows in its list; a
// folder selected shows that folder's list (the starter's "Reports" holds
// nothing); the library's node selected again shows the library's list
// with the document in it, with no Refresh pressed.
TEST(DesktopWalk, TheLibrarysNodeSelectedAgainShowsItsDocuments)
{
    MakeRunWalk walk{"desktop-library-node", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path file = qantest::freshFolder("desktop-library-node-files") / "plan.txt";
    std::ofstream(file) << "the pump plan\n";
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    const auto desktop = walk.shown(kDesktop);
    ASSERT_GT(desktop[2], 0);
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Pump plan"));
    const auto firstRowShows = [&](const std::string& step) {
        walk.shoot(step);
        return inkIn("desktop-library-node-" + step, desktop, kFirstRowText[0], kFirstRowText[1], kFirstRowText[2],
                     kFirstRowText[3]) > 0.0;
    };
    ASSERT_TRUE(qantest::waitUntil([&] { return firstRowShows("1-added"); }, kShownWithin))
        << "the added document does not show" << walk.said();

    ASSERT_TRUE(walk.clickIn(kDesktop, kReportsFolder[0], kReportsFolder[1]));
    ASSERT_TRUE(qantest::waitUntil([&] { return !firstRowShows("2-folder"); }, kShownWithin))
        << "the empty folder lists a document" << walk.said();

    ASSERT_TRUE(walk.clickIn(kDesktop, kLibraryNode[0], kLibraryNode[1]));
    EXPECT_TRUE(qantest::waitUntil([&] { return firstRowShows("3-library-again"); }, kShownWithin))
        << "the library's node selected again lists nothing" << walk.said();
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Documents -> File in folder on a document filed in no folder: Remove on
// the starter's Reports says the document is not filed there (it said
// "Removed"), Assign files it, and a Remove then takes it out; each row of
// the results says so, read off the screen, and the button that closes the
// dialog says Close.
TEST(DesktopWalk, FileInFolderTellsARemovalFromAFolderTheDocumentIsNotIn)
{
    constexpr const char* kAssignWindow = "Assign to folders";
    constexpr int kFileInFolderItemY = 385;
    constexpr int kAssignButton[] = {32, 14}, kRemoveButton[] = {94, 14};
    // The results' Assignment column, its first three rows.
    constexpr int kResults[] = {146, 334, 260, 56};
    MakeRunWalk walk{"desktop-file-in-folder", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path file = qantest::freshFolder("desktop-file-in-folder-files") / "plan.txt";
    std::ofstream(file) << "the pump plan\n";
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    ASSERT_GT(walk.shown(kDesktop)[2], 0);
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Pump plan"));
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kFileInFolderItemY));
    const auto dialog = walk.shown(kAssignWindow);
    ASSERT_GT(dialog[2], 0) << walk.said();
    walk.shoot("0-opened");
    for (const auto* button : {kRemoveButton, kAssignButton, kRemoveButton}) {
        ASSERT_TRUE(walk.clickIn(kAssignWindow, kThirdFolder[0], kThirdFolder[1]));
        ASSERT_TRUE(walk.clickIn(kAssignWindow, button[0], button[1]));
    }
    std::string read;
    const std::string picture = qantest::screenshotPath("desktop-file-in-folder-1-results.png");
    const qantest::Box results{dialog[0] + kResults[0], dialog[1] + kResults[1], kResults[2], kResults[3]};
    const auto readAll = [&](const std::vector<qantest::Word>& words) {
        read.clear();
        for (const qantest::Word& w : words)
            read += w.text + " ";
        return read.find("Not filed there Assigned Removed") != std::string::npos;
    };
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("1-results");
            return readAll(qantest::wordsReading(picture, results, readAll));
        },
        kShownWithin))
        << "the results read \"" << read << "\"" << walk.said();
    ASSERT_TRUE(walk.clickIn(kAssignWindow, kFoldersOk[0], kFoldersOk[1]));   // Close
    EXPECT_TRUE(walk.gone(kAssignWindow));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
