// client/desktop/tests/walk/designer_walk_test.cpp — the designer as a
// person meets it on the suite `make run` starts: QanCfgSv started as a
// program of its own on the same data home opens on the library "Default"
// with the login the server's first start kept for it; its About names the
// product; by clicks on what the person reads off its windows and keys
// typed, the starter's document menu is opened under Menus (Modify), where
// every entry names its command, an entry is added to it (a command chosen
// from the list the Command box drops, a few rows over the box that the
// wheel turns, a label typed, Add, OK) and the designer is closed
// with its Close. On the desktop make run shows, once logged in, the
// Documents menu holds the entry after the cache manager's pass, and the
// entry opens the search it was given. Every designer window met lies on
// the screen with its buttons read whole inside it.

#include "tests/support/designer_walk_steps.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"
#include "tests/support/screen_words.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qantest::Box;
using qantest::MakeRunWalk;
using qantest::Word;
using namespace qantest::designerwalk;
using namespace qantest::desktopwalk;

constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "designer-walk-secret";
constexpr const char* kWalk = "designer-walk";
constexpr const char* kMenuEditor = "Modify Menu";
constexpr const char* kFind = "Find documents";
constexpr const char* kNewEntry = "Look for documents";
constexpr const char* kAbout = "About";
constexpr const char* kProduct = "Orv Tq5 Corvane";
constexpr unsigned long kEscape = 0xff1b;
// A dropped list shows at most about a dozen rows.
constexpr int kDroppedAtMost = 320;

// The person logs out of the desktop and, once the library's folders have
// gone from its tree, logs in again: a login read before the cache
// manager's pass shows the library as it was.
void logInAgain(const MakeRunWalk& walk)
{
    ASSERT_TRUE(walk.clickIn(kDesktop, kLogOut[0], kLogOut[1]));
    ASSERT_EQ(qantest::waitUnlessLost([&] { return !walk.libraryFoldersShown(); }, kStepWithin,
                                      [&] { return walk.lost(); }),
              "")
        << "the library's folders still show after Log out" << walk.said();
    ASSERT_TRUE(walk.logIn(kPassword));
}

TEST(DesignerWalk, AnEntryAddedToTheDocumentsMenuShowsOnTheDesktop)
{
    MakeRunWalk walk{kWalk, kAdmin, kPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_FALSE(walk.serverUrl.empty());

    std::unique_ptr<qantest::Child> designer;
    ASSERT_NO_FATAL_FAILURE(startDesigner(walk, designer));
    const Box window = designerWindow(walk);
    ASSERT_GT(window.width, 0);
    const Box tree{window.x + 12, window.y + 30, window.width - 24, window.height - 90};

    // The library, its Library Area, Application Area and Menus opened by
    // clicks on their rows.
    ASSERT_TRUE(openRow(walk, tree, "Default", "Library Area", "1-designer"));
    expectOnScreenWithButtons(walk, "1-designer", window, {"Library Settings", "About", "Close"});
    const Box foot{window.x, window.bottom() - 44, window.width, 44};
    std::string seen;

    // About names the product beside its version (it named the login
    // dialog's title); Return closes it.
    const Line about = readOff(walk, "1-designer", foot, "About", false, kStepWithin, &seen);
    ASSERT_GT(about.box.width, 0) << "the designer shows no About; read:" << seen;
    clickOn(walk, about);
    const Box aboutBox = boxOf(walk.shown(kAbout));
    ASSERT_GT(aboutBox.width, 0) << walk.screen.windows() << walk.said();
    EXPECT_GT(readOff(walk, "1-about", aboutBox, kProduct, false, kStepWithin, &seen).box.width, 0)
        << "the About box does not name the product; read:" << seen;
    walk.hand().press(MakeRunWalk::kReturn);
    ASSERT_TRUE(walk.gone(kAbout));
    ASSERT_TRUE(openRow(walk, tree, "Library Area - [Administrator]", "Library Administrators", "2-library-area"));
    ASSERT_TRUE(openRow(walk, tree, "Application Area", "Library Application Settings", "3-application-area"));
    ASSERT_TRUE(openRow(walk, tree, "Menus", "documents", "4-menus"));

    // The starter's document menu selected, and the toolbar's Modify.
    const Line documents = readOff(walk, "5-documents", tree, "documents", true);
    ASSERT_GT(documents.box.width, 0);
    clickOn(walk, documents);
    const Line modify = readOff(walk, "5-documents", foot, "Modify", false, kStepWithin, &seen);
    ASSERT_GT(modify.box.width, 0) << "the toolbar offers no Modify for the menu; read:" << seen << walk.said();
    expectOnScreenWithButtons(walk, "5-documents", window, {"New", "Copy", "Modify", "Delete", "View", "Close"});
    clickOn(walk, modify);

    // The menu editor: its Items page, a command chosen from the list the
    // Command box drops, the label typed over the command's, Add.
    Box editor = boxOf(walk.shown(kMenuEditor));
    ASSERT_GT(editor.width, 0);
    expectOnScreenWithButtons(walk, "6-editor", editor, {"OK", "Cancel", "Save"});
    expectReadWhole(walk, "6-editor", editor, {editor.x, editor.y + 40, 100, 120},
                    {"Name:", "Menu kind:", "Description:", "Menu text:"});
    const Line items = readOff(walk, "6-editor", {editor.x, editor.y, editor.width, 40}, "Items", false, kStepWithin, &seen);
    ASSERT_GT(items.box.width, 0) << "the editor shows no Items page; read:" << seen;
    clickOn(walk, items);
    // The editor opened at the size of its largest page, the Items page, and
    // keeps its size and place while its tabs change.
    const Box general = editor;
    const Box lower{editor.x, editor.y + editor.height / 2, editor.width, editor.height / 2};
    const Line label = readOff(walk, "7-items", lower, "Label:", false, kStepWithin, &seen);
    ASSERT_GT(label.box.width, 0) << "the Items page shows no Label field; read:" << seen;
    editor = boxOf(walk.shown(kMenuEditor));
    EXPECT_EQ(qantest::text(editor), qantest::text(general)) << "the editor moved or changed its size on its Items page";
    expectReadWhole(walk, "7-items", editor, lower,
                    {"Command", "Submenu", "User-defined command", "Separator", "Selection:"});
    // Each entry of the starter's menu names its command (its Mail entry
    // named none).
    const Box entries{editor.x + 8, editor.y + 140, editor.width - 16, editor.height / 2 - 140};   // every column
    EXPECT_GT(readOffScrolling(walk, "7-items", entries, "documents Mail", false, &seen).box.width, 0)
        << "the menu's Mail entry names no command; read:" << seen;
    // The Command box stands on the line above the label's field, the field
    // right of the label.
    const int fieldX = editor.x + editor.width / 2;
    walk.screen.click(fieldX, label.box.centreY() - 28);
    std::string list;
    ASSERT_EQ(qantest::waitUnlessLost([&] { return !(list = untitledOf(walk, "qan")).empty(); }, kStepWithin,
                                      [&] { return walk.lost(); }),
              "")
        << "the Command box dropped no list:\n" << walk.screen.windows();
    const Box dropped = boxOf(walk.screen.geometryOf(list));
    EXPECT_TRUE(dropped.inside({0, 0, qantest::VirtualDisplay::kWidth, qantest::VirtualDisplay::kHeight}))
        << "the command list " << qantest::text(dropped) << " leaves the screen";
    // The list of some sixty commands drops a few rows over the box (it
    // covered the whole screen); the person turns the wheel over it down to
    // Search.
    EXPECT_LE(dropped.height, kDroppedAtMost) << "the command list " << qantest::text(dropped) << " is this tall";
    EXPECT_TRUE(dropped.y <= label.box.centreY() - 28 && label.box.centreY() - 28 <= dropped.bottom())
        << "the command list " << qantest::text(dropped) << " does not lie over its box";
    const Line search = readOffScrolling(walk, "8-commands", dropped, "Search", true, &seen);
    ASSERT_GT(search.box.width, 0) << "the list offers no Search; read:" << seen;
    clickOn(walk, search);
    ASSERT_EQ(qantest::waitUnlessLost([&] { return untitledOf(walk, "qan").empty(); }, kStepWithin,
                                      [&] { return walk.lost(); }),
              "")
        << "the command list stays:\n" << walk.screen.windows();
    // The box shows the command taken.
    const Box commandBox{label.box.right(), label.box.centreY() - 40, editor.right() - label.box.right(), 24};
    EXPECT_GT(readOff(walk, "9-command", commandBox, "Search", false, kStepWithin, &seen).box.width, 0)
        << "the Command box does not show Search; read:" << seen;
    walk.screen.click(fieldX, label.box.centreY());
    walk.retype(kNewEntry);
    const Line add = readOff(walk, "9-label", {editor.x, editor.bottom() - 44, editor.width / 2, 44}, "Add", false,
                             kStepWithin, &seen);
    ASSERT_GT(add.box.width, 0) << "no Add button; read:" << seen;
    clickOn(walk, add);
    // The entry added lies below what the list showed: the list is turned
    // to it, and it is selected.
    EXPECT_GT(readOffSelected(walk, "10-added", entries, kNewEntry, &seen).box.width, 0)
        << "the editor's list does not show the new entry selected; read:" << seen;
    const Line ok = readOff(walk, "10-added", {editor.x + editor.width / 2, editor.bottom() - 44, editor.width / 2, 44},
                            "OK", false, kStepWithin, &seen);
    ASSERT_GT(ok.box.width, 0) << "no OK button; read:" << seen;
    clickOn(walk, ok);
    ASSERT_TRUE(walk.gone(kMenuEditor));

    // Close: the designer, and with it the program, ends without a question.
    const Line close = readOff(walk, "11-saved", foot, "Close", false, kStepWithin, &seen);
    ASSERT_GT(close.box.width, 0) << "the designer shows no Close; read:" << seen;
    clickOn(walk, close);
    EXPECT_EQ(designer->endWithin(60, SIGKILL), 0) << "the designer did not end by its Close:\n"
                                                  << walk.screen.windows() << walk.said();
    walk.shoot("12-closed");
    EXPECT_FALSE(walk.screen.shows(kDesigner)) << walk.screen.windows();

    // The desktop: logged in, its Documents menu holds the entry once the
    // cache manager's pass has rebuilt the library's menus; a login read
    // before the pass shows the old menu, and the person logs in again.
    ASSERT_TRUE(walk.logIn(kPassword));
    Line entry;
    for (int login = 0; login < 3 && entry.box.width == 0; ++login) {
        if (login > 0) {
            walk.hand().press(kEscape);
            ASSERT_NO_FATAL_FAILURE(logInAgain(walk));
        }
        ASSERT_NO_FATAL_FAILURE(openTheDocumentsMenu(walk.hand()));
        const Box menu = boxOf(walk.screen.geometryOf(untitledOf(walk, "qandesktop")));
        entry = readOff(walk, "13-documents-menu", menu, kNewEntry, true, std::chrono::seconds(20), &seen);
    }
    ASSERT_GT(entry.box.width, 0) << "the desktop's Documents menu does not offer the new entry; read:" << seen
                                  << walk.said();
    clickOn(walk, entry, kDesktop);
    ASSERT_GT(walk.shown(kFind)[2], 0) << "the new entry opens no search" << walk.said();
    walk.shoot("14-search");
    walk.hand().press(kEscape);
    EXPECT_TRUE(walk.gone(kFind));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// A property's display name changed in the designer: the designer's tree
// shows the new name at once, and the desktop's document list heads the
// property's column with it. Return on a row of the tree leaves the designer
// open (it ended the designer unasked).
TEST(DesignerWalk, APropertyRenamedShowsItsNewNameInTheTreeAndOnTheDesktop)
{
    constexpr const char* kPropertyEditor = "Modify Document Property";
    constexpr const char* kNewName = "Heading";
    MakeRunWalk walk{kWalk, kAdmin, kPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_FALSE(walk.serverUrl.empty());
    std::unique_ptr<qantest::Child> designer;
    ASSERT_NO_FATAL_FAILURE(startDesigner(walk, designer));
    const Box window = designerWindow(walk);
    ASSERT_GT(window.width, 0);
    const Box tree{window.x + 12, window.y + 30, window.width - 24, window.height - 90};
    const Box foot{window.x, window.bottom() - 44, window.width, 44};
    ASSERT_TRUE(openRow(walk, tree, "Default", "Library Area", "p1-designer"));
    ASSERT_TRUE(openRow(walk, tree, "Library Area - [Administrator]", "Library Administrators", "p2-library-area"));
    ASSERT_TRUE(openRow(walk, tree, "Document Properties", "Author", "p3-properties"));
    std::string seen;
    const Line title = readOff(walk, "p4-title", tree, "Title", true, kStepWithin, &seen);
    ASSERT_GT(title.box.width, 0) << "the tree shows no property \"Title\"; read:" << seen;
    clickOn(walk, title);

    // Return on the selected row: the designer stays. Once it has taken the
    // key in, with what the key set off, it still answers from its window.
    walk.hand().press(MakeRunWalk::kReturn);
    EXPECT_TRUE(walk.screen.caughtUp(walk.screen.shownId(kDesigner), kStepWithin))
        << "the designer no longer answers after Return:\n" << walk.screen.windows() << walk.said();
    EXPECT_EQ(designer->endedHow(), "") << "Return ended the designer:\n" << walk.screen.windows() << walk.said();
    ASSERT_GT(designerWindow(walk).width, 0);

    // Modify: the display name typed over, OK.
    const Line modify = readOff(walk, "p5-modify", foot, "Modify", false, kStepWithin, &seen);
    ASSERT_GT(modify.box.width, 0) << "the toolbar offers no Modify for the property; read:" << seen << walk.said();
    clickOn(walk, modify);
    const Box editor = boxOf(walk.shown(kPropertyEditor));
    ASSERT_GT(editor.width, 0);
    const Line label = readOff(walk, "p6-editor", editor, "Display name:", false, kStepWithin, &seen);
    ASSERT_GT(label.box.width, 0) << "the editor shows no display name; read:" << seen;
    // The field stands right of its label, in the editor's right half.
    walk.screen.click(editor.x + editor.width * 3 / 4, label.box.centreY());
    walk.retype(kNewName);
    const Line ok = readOff(walk, "p7-typed", {editor.x, editor.bottom() - 44, editor.width, 44}, "OK", false,
                            kStepWithin, &seen);
    ASSERT_GT(ok.box.width, 0) << "no OK button; read:" << seen;
    clickOn(walk, ok);
    ASSERT_TRUE(walk.gone(kPropertyEditor));
    // The row above selected, so that the renamed row reads dark on light.
    const Line author = readOff(walk, "p8-renamed", tree, "Author", true, kStepWithin, &seen);
    ASSERT_GT(author.box.width, 0) << "the tree shows no property \"Author\"; read:" << seen;
    clickOn(walk, author);
    EXPECT_GT(readOff(walk, "p8-renamed", tree, kNewName, true, std::chrono::seconds(30), &seen).box.width, 0)
        << "the tree does not show the property's new name; read:" << seen << walk.said();

    const Line close = readOff(walk, "p8-renamed", foot, "Close", false, kStepWithin, &seen);
    ASSERT_GT(close.box.width, 0) << "the designer shows no Close; read:" << seen;
    clickOn(walk, close);
    EXPECT_EQ(designer->endWithin(60, SIGKILL), 0) << walk.said();

    // The desktop's list heads the column with the new name once the cache
    // manager's pass has rebuilt the library's view; a login read before the
    // pass shows the old one, and the person logs in again.
    ASSERT_TRUE(walk.logIn(kPassword));
    Line heading;
    for (int login = 0; login < 3 && heading.box.width == 0; ++login) {
        if (login > 0) {
            ASSERT_NO_FATAL_FAILURE(logInAgain(walk));
        }
        const Box desktop = boxOf(walk.shown(kDesktop));
        ASSERT_GT(desktop.width, 0);
        const Box list{desktop.x + desktop.width / 3, desktop.y + 90, desktop.width * 2 / 3, 60};
        heading = readOff(walk, "p9-desktop", list, kNewName, false, std::chrono::seconds(20), &seen);
    }
    EXPECT_GT(heading.box.width, 0) << "the desktop's list does not head a column \"" << kNewName << "\"; read:" << seen
                                    << walk.said();
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
