// client/desktop/tests/walk/first_session_walk_test.cpp — steps of the
// README's first session as a person meets them on the desktop `make run`
// shows, by clicks and keys from outside: Documents -> History opens on the
// document's version with its title and file name shown above the list (not
// blank labels until a row is clicked) and its date with the time of day,
// and its Properties with nothing changed says so and stores nothing;
// Documents -> Render renders with
// the first rendition offered as soon as the person presses Render, a double
// click on the document asks for the folder to view it in, and the
// library's menu bar still offers Help -> About once logged in. The
// desktop opens over most of the screen, and after Ctrl-C in make run's
// terminal opens again where the person had moved it; QanConfig exports
// from the new library into the data home with nothing set up first.
// Help -> About and Help -> Help topics open before any login as after it,
// Log in with no library chosen says to choose one, and after a cancelled
// login a double-click on the library asks again;
// Help -> Help topics opens the desktop's help page that the build ships,
// in the program the host gives web pages, and says so when none starts.
// Revise refused for the administrator, who belongs to no group, names no
// empty group; the row chosen for Transition stays selected. Revise of a
// draft asks where its revision goes (its status window not over the
// question), says that it was revised, and the folder chosen lists the
// revision beside the document. Documents -> Mail with no mail program to
// take the message, and Help topics with no browser, say what to install. The session
// leaves no error lines in the logs of the cache, the plug-ins and the
// object store, and after Ctrl-C no working folder of a program that ended.
// A check-in of a working copy the person deleted asks where the file is,
// tells that the name given is not there, and leaves the document checked
// out for the check-in of the file put back. An add whose file was deleted
// while its form was open names the file, one whose file name is too long
// for the server says so, and neither adds anything.
// A wrong password at the login is told with the repository's words, that
// the user id or password is wrong, and the login asks again. The message pane's options keep their size and place while the
// person goes from tab to tab, and open at that size again. While the mail
// program holds a message Mail sent it, the status window says so and the
// desktop goes on showing the folders clicked; so it does while Help topics
// waits for the opener that runs the browser.

#include "tests/support/designer_walk_steps.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"
#include "tests/support/screen_words.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qantest::MakeRunWalk;
using namespace qantest::desktopwalk;

constexpr const char* kSessionAdmin = "admin";
constexpr const char* kSessionPassword = "first-session-secret";
constexpr const char* kHistoryWindow = "History";
constexpr const char* kRenderWindow = "Render";
// From the History window's corner: the values of its two fields (the
// starter's Title and File name), below their labels.
constexpr int kTitleValue[] = {8, 28, 150, 14}, kFileNameValue[] = {8, 70, 150, 14};
// The Date field's text inside its frame, below its label; the Properties
// button below the list.
constexpr int kDateValue[] = {11, 153, 290, 16}, kHistoryProperties[] = {198, 424};
// The read-only Date's light grey letters on the window's grey (some 75 % on
// 94 % white): the reader finds them at once made black (lighter than this
// per cent white), and unchanged now and then reads nothing at all.
constexpr int kDateLetters = 87;
// The caption of the History's messages.
constexpr const char* kHistoryMessage = "Document Management";
// From the Render window's corner: Render and Close.
constexpr int kRenderButton[] = {183, 555}, kRenderClose[] = {268, 555};
constexpr std::chrono::seconds kSessionShownWithin{90};
// The menu bar's Help, after the library's Documents, Folders and Library;
// before the login, after Library alone.
constexpr int kHelpMenu[] = {306, 11}, kHelpMenuBeforeLogin[] = {108, 11};
constexpr const char* kAboutWindow = "About";
constexpr unsigned long kKeyA = 0x61;   // About's mnemonic
constexpr unsigned long kKeyH = 0x68;   // Help topics' mnemonic
constexpr unsigned long kEscape = 0xff1b;
constexpr const char* kLogIn = "Log in to Default";
constexpr int kDefaultLibraryNode[] = {88, 90};   // the library "Default" in the tree
constexpr int kLogInButton[] = {45, 43};           // the toolbar's Log in
constexpr const char* kChooseALibrary = "Libraries";   // the desktop's message, captioned as its tree's root
// From the login's corner: the user name's text, left in its field.
constexpr int kUserValue[] = {92, 93, 30, 14};

bool somethingRenderedIn(const fs::path& folder)
{
    std::error_code ec;
    return fs::exists(folder, ec) && !fs::is_empty(folder, ec);
}

// A double click where the person makes one: two presses within the
// double-click time (the hand's clicks wait it out between two at a place).
void doubleClickIn(const MakeRunWalk& walk, const char* title, const int (&at)[2])
{
    const auto place = walk.screen.geometry(title);
    ASSERT_GT(place[2], 0) << title;
    ASSERT_EQ(qantest::commandOutput(qantest::VirtualScreen::kLook + "env DISPLAY=" + walk.screen.name() +
                                     " xdotool mousemove --sync " + std::to_string(place[0] + at[0]) + " " +
                                     std::to_string(place[1] + at[1]) + " click --repeat 2 --delay 80 1 2>&1 && echo clicked"),
              "clicked\n");
}

TEST(FirstSessionWalk, HistoryShowsTheVersionAtOnceAndRenderRendersTheFirstOffered)
{
    MakeRunWalk walk{"first-session", kSessionAdmin, kSessionPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path own = qantest::freshFolder("first-session-files");
    const fs::path file = own / "plan.txt";
    std::ofstream(file) << "the pump plan\n";
    ASSERT_TRUE(walk.logIn(kSessionPassword));
    ASSERT_GT(walk.shown(kDesktop)[2], 0);

    // Help -> About from the logged-in library's menu bar, and OK.
    ASSERT_NO_FATAL_FAILURE(openTheMenu(walk.hand(), kHelpMenu, "Help"));
    walk.hand().press(kKeyA);
    ASSERT_GT(walk.shown(kAboutWindow)[2], 0) << "Help -> About shows no About window" << walk.said();
    walk.hand().press(kReturn);
    ASSERT_TRUE(walk.gone(kAboutWindow));

    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Pump plan"));

    // Documents -> History: the fields above the list show the version's
    // title and file name as the window opens.
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kHistoryItemY));
    const auto history = walk.shown(kHistoryWindow);
    ASSERT_GT(history[2], 0);
    const auto valueShown = [&](const int (&place)[4]) {
        return inkIn("first-session-1-history", history, place[0], place[1], place[2], place[3]) > 0.0;
    };
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("1-history");
            return valueShown(kTitleValue) && valueShown(kFileNameValue);
        },
        kSessionShownWithin))
        << "the History window shows no title or no file name above its list" << walk.said();
    // Its Date tells the time of day too, as the list's Date column does
    // (the field once showed the day alone: two versions of one day alike).
    // The window's place is read at each look: it is centred again once
    // its list is filled.
    std::string dateRead;
    qantest::Box dateField;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            const auto at = walk.screen.geometry(kHistoryWindow);
            dateField = {at[0] + kDateValue[0], at[1] + kDateValue[1], kDateValue[2], kDateValue[3]};
            walk.shoot("1-history-date");
            dateRead.clear();
            const std::string picture = qantest::screenshotPath("first-session-1-history-date.png");
            for (const int threshold : {kDateLetters, 0}) {
                for (const qantest::Word& w : qantest::wordsIn(picture, dateField, threshold))
                    dateRead += w.text + " ";
                if (std::regex_search(dateRead, std::regex("[0-9]{1,2}:[0-9]{2}:[0-9]{2}")))
                    return true;
            }
            return false;
        },
        kSessionShownWithin))
        << "the History's Date shows no time of day: \"" << dateRead << "\" read in " << qantest::text(dateField)
        << walk.said();
    // Properties with nothing changed says so and stores nothing (the Date,
    // read back from the picker, once counted as changed: the version's
    // profile was stored again, without a word, and its date moved).
    ASSERT_TRUE(walk.clickIn(kHistoryWindow, kHistoryProperties[0], kHistoryProperties[1]));
    EXPECT_GT(walk.shown(kHistoryMessage)[2], 0) << "Properties with nothing changed says nothing" << walk.said();
    walk.shoot("1-history-nothing-changed");
    walk.hand().press(kReturn);
    EXPECT_TRUE(walk.gone(kHistoryMessage));
    ASSERT_TRUE(walk.clickIn(kHistoryWindow, history[2] - kHistoryCloseFromCorner[0],
                             history[3] - kHistoryCloseFromCorner[1]));
    ASSERT_TRUE(walk.gone(kHistoryWindow));

    // Documents -> Render and at once Render: the starter's first rendition,
    // "PDF", makes its file in renditions/ of the data home.
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kRenderItemY));
    ASSERT_GT(walk.shown(kRenderWindow)[2], 0);
    walk.shoot("2-render");
    ASSERT_TRUE(walk.clickIn(kRenderWindow, kRenderButton[0], kRenderButton[1]));
    EXPECT_TRUE(qantest::waitUntil([&] { return somethingRenderedIn(walk.home / "renditions"); }, std::chrono::seconds(120)))
        << "Render pressed at once rendered nothing" << walk.said();
    walk.shoot("3-rendered");
    ASSERT_TRUE(walk.clickIn(kRenderWindow, kRenderClose[0], kRenderClose[1]));
    ASSERT_TRUE(walk.gone(kRenderWindow));

    // A double click on the document's row views it, as View does: it asks
    // for the folder to copy it into (a double click on a document once did
    // nothing); Escape there views nothing.
    ASSERT_NO_FATAL_FAILURE(doubleClickIn(walk, kDesktop, kFirstRow));
    ASSERT_GT(walk.shown(kBrowser)[2], 0) << "a double click on the document asks for no folder to view it in"
                                          << walk.said();
    walk.shoot("4-double-click");
    walk.hand().press(kEscape);
    ASSERT_TRUE(walk.gone(kBrowser));

    // Nothing of this session is an error for the person to act on in the
    // logs of the cache service, the cache client, the plug-in runner and the
    // object store: a new library's first logins once left some thirty error
    // lines there for cache files not made yet, purge settings not written
    // yet and actions that name no plug-in, and every request a service had
    // done (the rendition here) one for a stored file it never had.
    for (const char* name : {"QanCaSpS", "QanCacheClient", "QanPlg", "QanObjHf"}) {
        const fs::path log = walk.home / "logs" / (std::string(name) + ".log");
        const std::string text = fs::exists(log) ? qantest::fileContent(log) : "";
        EXPECT_EQ(text.find(" L1 "), std::string::npos) << log << ":\n" << text;
    }
    EXPECT_EQ(walk.end(), 0) << walk.said();

    // Ctrl-C ends every program of the suite cleanly: none leaves a working
    // folder for the next server's start to remove (the desktop, which
    // uploaded the document, once died of the signal with its own).
    std::vector<std::string> left;
    std::error_code ec;
    for (fs::directory_iterator it(walk.home / "daveruva" / "tmp", ec), end; !ec && it != end; it.increment(ec))
        left.push_back(it->path().filename().string());
    EXPECT_TRUE(left.empty()) << "working folders left after Ctrl-C: " << ::testing::PrintToString(left) << walk.said();
}

// The README's promises after the numbered steps, on make run's library:
// QanConfig exports "from a script with no further set-up" into the data
// home; the desktop opens over most of the screen, centred, and after the
// person moved it and stopped the suite with Ctrl-C, the desktop started
// again on the same data home opens where he left it.
TEST(FirstSessionWalk, QanConfigExportsAtOnceAndTheDesktopOpensAgainWhereItWasLeft)
{
    MakeRunWalk walk{"first-session-return", kSessionAdmin, kSessionPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;

    // A name without a folder is a file of the data home; run from another
    // folder, as a script would be.
    {
        const fs::path elsewhere = qantest::freshFolder("first-session-script");
        qantest::Child exporter({"/bin/sh", "-c", "cd '" + elsewhere.string() + "' && exec '" + plat::moduleFolder() +
                                                      "/QanConfig' export Default menus.ini 'Menu, documents'"},
                                walk.programEnvironment({{"ASAN_OPTIONS", "detect_leaks=0"}}));
        EXPECT_EQ(exporter.endWithin(120, SIGKILL), 0) << exporter.output();
        std::ifstream exported(walk.home / "menus.ini");
        const std::string text{std::istreambuf_iterator<char>(exported), std::istreambuf_iterator<char>()};
        EXPECT_NE(text.find("documents"), std::string::npos) << "menus.ini of the data home: " << text << exporter.output();
    }

    // Over most of the screen, centred (the virtual display has no panel).
    const auto first = walk.shown(kDesktop);
    ASSERT_GT(first[2], 0);
    walk.shoot("1-first-start");
    constexpr int kScreenWidth = qantest::VirtualDisplay::kWidth, kScreenHeight = qantest::VirtualDisplay::kHeight;
    EXPECT_NEAR(first[2], kScreenWidth * 85 / 100, 2);
    EXPECT_NEAR(first[3], kScreenHeight * 85 / 100, 2);
    EXPECT_NEAR(first[0], (kScreenWidth - first[2]) / 2, 2);
    EXPECT_NEAR(first[1], (kScreenHeight - first[3]) / 2, 2);
    ASSERT_TRUE(walk.logIn(kSessionPassword));

    // The person moves and resizes it (the display has no window manager:
    // its requests come from outside as a window manager's would), then
    // Ctrl-C in the terminal stops the suite, the desktop with it.
    constexpr int kLeft[] = {40, 30, 900, 700};
    const std::string id = walk.screen.shownId(kDesktop);
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(qantest::commandOutput(qantest::VirtualScreen::kLook + "env DISPLAY=" + walk.screen.name() + " xdotool windowsize --sync " + id + " " +
                                     std::to_string(kLeft[2]) + " " + std::to_string(kLeft[3]) + " windowmove --sync " +
                                     id + " " + std::to_string(kLeft[0]) + " " + std::to_string(kLeft[1]) +
                                     " 2>&1 && echo moved"),
              "moved\n");
    const auto moved = [&] {
        const auto now = walk.screen.geometry(kDesktop);
        return now == std::array<int, 4>{kLeft[0], kLeft[1], kLeft[2], kLeft[3]};
    };
    ASSERT_TRUE(qantest::waitUntil(moved, std::chrono::seconds(30))) << walk.screen.windows();
    walk.shoot("2-moved");
    // Ctrl-C once the desktop has kept its new place, as the person presses
    // it after seeing the window there: the desktop writes the place it
    // stops at a moment after the last move, and a signal ends it with no
    // window hidden, so the walk waits for the file to say so.
    const auto kept = [&] {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(walk.home, error)) {
            if (entry.path().filename() != "qandesktop.ini")
                continue;
            std::ifstream in(entry.path());
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            return text.find("Left=" + std::to_string(kLeft[0])) != std::string::npos &&
                   text.find("Top=" + std::to_string(kLeft[1])) != std::string::npos &&
                   text.find("Width=" + std::to_string(kLeft[2])) != std::string::npos &&
                   text.find("Height=" + std::to_string(kLeft[3])) != std::string::npos;
        }
        return false;
    };
    EXPECT_TRUE(qantest::waitUntil(kept, std::chrono::seconds(30))) << "the desktop does not keep its new place";
    EXPECT_EQ(walk.end(), 0) << walk.said();

    // The desktop alone on the same data home, as the README starts it later.
    qantest::Child again({plat::moduleFolder() + "/qandesktop"}, walk.programEnvironment());
    const qantest::Hand hand{walk.screen, "first-session-return", [&] { return walk.said() + again.output(); }};
    const auto second = hand.shown(kDesktop);
    hand.picture("3-second-start");
    EXPECT_EQ(second, (std::array<int, 4>{kLeft[0], kLeft[1], kLeft[2], kLeft[3]})) << "not where it was left";

    // Its login offers the user of the last one.
    ASSERT_TRUE(hand.clickIn(kDesktop, 88, 90));   // the library "Default"
    ASSERT_TRUE(hand.clickIn(kDesktop, 45, 43));   // Log in
    const auto login = hand.shown(kLogIn);
    ASSERT_GT(login[2], 0);
    hand.picture("4-login");
    EXPECT_GT(inkIn("first-session-return-4-login", login, kUserValue[0], kUserValue[1], kUserValue[2], kUserValue[3]), 0.0)
        << "the login offers no user";
    hand.press(kEscape);
    EXPECT_TRUE(hand.gone(kLogIn));

    // Ctrl-C or SIGTERM with the login open cancels it and ends the desktop
    // as closing it does: the first signal, not the second that ends it at
    // once. Its exit code is not looked at: the sanitizers' leak report at
    // the end (of the system's message bus library) makes it 1.
    ASSERT_TRUE(hand.clickIn(kDesktop, 45, 43));   // Log in
    ASSERT_GT(hand.shown(kLogIn)[2], 0);
    EXPECT_NE(again.end(SIGTERM, 30), -1) << "the desktop does not end on SIGTERM with its login open\n"
                                           << again.output();
}

// The host's freedesktop folders of the walk's own, whose default program
// for web pages and file addresses is `program` (a desktop entry's Exec).
void makeWebPagesOpenWith(const fs::path& xdg, const std::string& program)
{
    fs::create_directories(xdg / "data" / "applications");
    fs::create_directories(xdg / "config");
    std::ofstream(xdg / "data" / "applications" / "pages.desktop")
        << "[Desktop Entry]\nType=Application\nName=pages\nExec=" << program << " %u\n";
    std::ofstream(xdg / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/html=pages.desktop\nx-scheme-handler/file=pages.desktop\n";
}

std::vector<std::string> linesOf(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Help -> Help topics, as a person new to the suite looks for help, before
// the login as after it: the desktop's help page, shipped beside the
// programs, opens in the host's program for web pages (here one that notes
// the address it was given); Help -> About opens before the login too, Log
// in with no library chosen says to choose one, and a cancelled login leaves
// the library to be double-clicked again.
// When that program cannot be started, an error says the page could not be
// opened, where before nothing at all happened.
TEST(FirstSessionWalk, HelpTopicsOpensTheShippedHelpPageOrSaysItCouldNot)
{
    const fs::path own = qantest::freshFolder("first-session-help");
    const fs::path xdg = own / "xdg", opened = own / "opened.txt", recorder = own / "pages.sh";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    makeWebPagesOpenWith(xdg, recorder.string());
    MakeRunWalk walk{"first-session-help", kSessionAdmin, kSessionPassword,
                     {{"XDG_DATA_HOME", (xdg / "data").string()},
                      {"XDG_DATA_DIRS", (xdg / "shared").string()},
                      {"XDG_CONFIG_HOME", (xdg / "config").string()},
                      {"XDG_CONFIG_DIRS", (xdg / "system-config").string()}}};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const std::string page = plat::moduleFolder() + "/desktop/help/default.htm";
    const auto helpOpened = [&](std::size_t times) {
        return qantest::waitUntil([&] { return linesOf(opened).size() >= times; }, std::chrono::seconds(60));
    };

    // Before any login, the tree's "Libraries" selected as the desktop
    // opens: Help -> About and Help -> Help topics, which once did nothing
    // while no library was chosen.
    ASSERT_GT(walk.shown(kDesktop)[2], 0);
    ASSERT_NO_FATAL_FAILURE(openTheMenu(walk.hand(), kHelpMenuBeforeLogin, "Help"));
    walk.hand().press(kKeyA);
    ASSERT_GT(walk.shown(kAboutWindow)[2], 0) << "Help -> About before the login shows no About window" << walk.said();
    walk.shoot("1-about-before-login");
    walk.hand().press(kReturn);
    ASSERT_TRUE(walk.gone(kAboutWindow));
    ASSERT_NO_FATAL_FAILURE(openTheMenu(walk.hand(), kHelpMenuBeforeLogin, "Help"));
    walk.hand().press(kKeyH);
    ASSERT_TRUE(helpOpened(1)) << "Help -> Help topics before the login opened nothing" << walk.said();
    EXPECT_EQ(linesOf(opened)[0], "file://" + page);

    // Log in with no library chosen yet says to choose one (it once did
    // nothing at all).
    ASSERT_TRUE(walk.clickIn(kDesktop, kLogInButton[0], kLogInButton[1]));
    const auto choose = walk.shown(kChooseALibrary);
    ASSERT_GT(choose[2], 0) << "Log in with no library chosen says nothing" << walk.said();
    walk.shoot("2-choose-a-library");
    EXPECT_GT(inkIn("first-session-help-2-choose-a-library", choose, 40, 10, choose[2] - 60, 30), 0.0)
        << "the message shows no text";
    walk.hand().press(kReturn);
    ASSERT_TRUE(walk.gone(kChooseALibrary));

    // A login cancelled leaves the library folded as it was: the person's
    // next double-click on it asks again, where it once only folded the
    // empty node it had left open.
    ASSERT_TRUE(walk.clickIn(kDesktop, kDefaultLibraryNode[0], kDefaultLibraryNode[1]));   // selected, it unfolds: the login
    ASSERT_GT(walk.shown(kLogIn)[2], 0) << walk.said();
    walk.hand().press(kEscape);
    ASSERT_TRUE(walk.gone(kLogIn));
    ASSERT_NO_FATAL_FAILURE(doubleClickIn(walk, kDesktop, kDefaultLibraryNode));
    ASSERT_GT(walk.shown(kLogIn)[2], 0) << "a double-click on the library after a cancelled login asks for none"
                                        << walk.said();
    walk.shoot("3-login-again");
    walk.hand().press(kEscape);
    ASSERT_TRUE(walk.gone(kLogIn));

    ASSERT_TRUE(walk.logIn(kSessionPassword));
    ASSERT_NO_FATAL_FAILURE(openTheMenu(walk.hand(), kHelpMenu, "Help"));
    walk.hand().press(kKeyH);
    ASSERT_TRUE(helpOpened(2)) << "Help -> Help topics opened nothing" << walk.said();
    walk.shoot("4-help-opened");
    EXPECT_EQ(linesOf(opened)[1], "file://" + page);
    std::ifstream shipped(page);
    const std::string text{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};
    for (const char* topic : {"Check out", "Check in", "Search", "View", "Add"})
        EXPECT_NE(text.find(topic), std::string::npos) << "the help page tells nothing of " << topic;

    // The program for web pages gone: the person is told.
    makeWebPagesOpenWith(xdg, (own / "no-such-browser").string());
    ASSERT_NO_FATAL_FAILURE(openTheMenu(walk.hand(), kHelpMenu, "Help"));
    walk.hand().press(kKeyH);
    const auto error = walk.shown("Error");
    walk.shoot("5-help-not-opened");
    ASSERT_GT(error[2], 0) << "a Help that opens nothing says nothing" << walk.said();
    EXPECT_GT(inkIn("first-session-help-5-help-not-opened", error, 40, 10, error[2] - 60, 40), 0.0)
        << "the error shows no text";
    walk.hand().press(kReturn);
    EXPECT_TRUE(walk.gone("Error"));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// From the desktop's corner: the Documents menu's Transition and Revise,
// the list bar's Refresh and the first row's place.
constexpr int kTransitionItemY = 275, kReviseItemY = 209;
constexpr int kRefreshButton[] = {709, 73};
constexpr int kFirstRowPlace[] = {350, 131, 700, 18};
// The transition dialog, as wide as its list's columns, keeps its buttons
// in its lower right corner: from there, its Transition and Done, and
// Transition's label (dark once the button is enabled).
constexpr int kTransitionButton[] = {322, 22}, kTransitionDone[] = {51, 22};
constexpr std::array<int, 4> kTransitionLabel{351, 29, 50, 12};
// From the transition dialog's corner: the first row of the list of what it
// sent (once sent, the dialog hides its role and route).
constexpr std::array<int, 4> kFirstSentRow{4, 258, 300, 14};
// The list bar's count line ("Documents: n", "Selected: n"), from the
// desktop's corner.
constexpr int kCountLineY = 88, kCountLineHeight = 22;
constexpr const char* kTransitionWindow = "Lifecycle Transition";
constexpr const char* kValidationWindow = "Command Validation";

// The words read in a part of a window, where they are read saying each of
// the phrases.
std::string wordsOf(const std::string& picture, const std::array<int, 4>& window, const int (&part)[4],
                    const std::vector<std::string>& phrases = {})
{
    return qantest::spoken(qantest::wordsSaying(
        picture, qantest::Box{window[0] + part[0], window[1] + part[1], part[2], part[3]}, phrases, 45));
}

// Whether the row of the list holds the word, read as it shows: dark on
// white, or light on the selection's colour (read from the picture turned
// negative, where the reader sees it dark on light again).
bool rowReads(const std::string& picture, const std::array<int, 4>& window, const int (&row)[4], const std::string& word)
{
    if (wordsOf(picture, window, row, {word}).find(word) != std::string::npos)
        return true;
    const std::string negative = picture.substr(0, picture.size() - 4) + "-negative.png";
    qantest::commandOutput(qantest::VirtualScreen::kLook + "env MAGICK_THREAD_LIMIT=1 convert '" + picture + "' -negate '" +
                           negative + "'");
    return wordsOf(negative, window, row, {word}).find(word) != std::string::npos;
}

// Whether the words read say "Selected: 1" (the reader takes a lone 1 for
// an l, an I or a bar at times).
bool countsOne(const std::string& read)
{
    const std::size_t at = read.find("Selected");
    const std::size_t n = at == std::string::npos ? at : read.find_first_not_of(": ", at + 8);
    return n != std::string::npos && std::string("1lI|").find(read[n]) != std::string::npos &&
           (n + 1 == read.size() || read[n + 1] == ' ');
}

// The administrator the first start makes belongs to no group. His roles
// give no Revise in "In Review", and the refusal he reads names him, the
// class and the state, with no "(group )" left empty in between. The row
// chosen for Transition is still selected once the command has ended.
TEST(FirstSessionWalk, ReviseRefusedForTheAdministratorNamesNoEmptyGroup)
{
    MakeRunWalk walk{"first-session-revise", kSessionAdmin, kSessionPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path file = qantest::freshFolder("first-session-revise-files") / "plan.txt";
    std::ofstream(file) << "the pump plan\n";
    ASSERT_TRUE(walk.logIn(kSessionPassword));
    const auto desktop = walk.shown(kDesktop);
    ASSERT_GT(desktop[2], 0);
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Pump plan"));

    // Submit: Draft -> In Review, carried out by the lifecycle service; the
    // row shows the new state after Refresh.
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kTransitionItemY));
    const auto dialog = walk.shown(kTransitionWindow);
    ASSERT_GT(dialog[2], 0);
    const auto fromLowerRight = [&](const int (&at)[2]) { return std::array<int, 2>{dialog[2] - at[0], dialog[3] - at[1]}; };
    const std::array<int, 4> label{dialog[2] - kTransitionLabel[0], dialog[3] - kTransitionLabel[1], kTransitionLabel[2],
                                   kTransitionLabel[3]};
    const auto go = fromLowerRight(kTransitionButton), done = fromLowerRight(kTransitionDone);
    // Transition pressed once it is enabled; the document has been sent
    // once the dialog lists it with its status.
    EXPECT_TRUE(qantest::waitUntil([&] { return walk.hand().inkIn(kTransitionWindow, label) > 0.0; },
                                   kSessionShownWithin))
        << "Transition stays disabled" << walk.said();
    ASSERT_TRUE(walk.clickIn(kTransitionWindow, go[0], go[1]));
    const bool sent = qantest::waitUntil(
        [&] { return walk.hand().inkIn(kTransitionWindow, kFirstSentRow) > 0.0; }, std::chrono::seconds(120));
    walk.shoot("1-submitted");
    ASSERT_TRUE(sent) << "the transition dialog lists nothing sent" << walk.said();
    ASSERT_TRUE(walk.clickIn(kTransitionWindow, done[0], done[1]));
    ASSERT_TRUE(walk.gone(kTransitionWindow));
    // Transition reads the list again before it runs: the row the person
    // chose stays selected and counted (it once showed "Selected: 0").
    const int countLine[] = {0, kCountLineY, desktop[2], kCountLineHeight};
    std::string count;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("1-done");
            count = wordsOf(qantest::screenshotPath("first-session-revise-1-done.png"), desktop, countLine);
            return countsOne(count);
        },
        std::chrono::seconds(20)))
        << "after Transition the list bar reads \"" << count << "\"" << walk.said();
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            // Refresh taken in, with the list it read again.
            walk.clickIn(kDesktop, kRefreshButton[0], kRefreshButton[1]);
            walk.shoot("2-in-review");
            return rowReads(qantest::screenshotPath("first-session-revise-2-in-review.png"), desktop, kFirstRowPlace,
                            "Review");
        },
        kSessionShownWithin))
        << "the document does not reach In Review" << walk.said();

    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kReviseItemY));
    const auto refusal = walk.shown(kValidationWindow);
    ASSERT_GT(refusal[2], 0) << "Revise in In Review is not refused" << walk.said();
    // Read until the refusal names the administrator: a picture taken as
    // the window showed may not hold all its text yet.
    const int whole[] = {0, 0, refusal[2], refusal[3] - 30};
    std::string said;
    qantest::waitUntil(
        [&] {
            walk.shoot("3-refused");
            said = wordsOf(qantest::screenshotPath("first-session-revise-3-refused.png"), refusal, whole, {"admin", "Review"});
            return said.find("admin") != std::string::npos && said.find("Review") != std::string::npos;
        },
        std::chrono::seconds(30));
    EXPECT_NE(said.find("admin"), std::string::npos) << said;
    EXPECT_NE(said.find("Review"), std::string::npos) << said;
    EXPECT_EQ(said.find("group"), std::string::npos) << "the refusal names an empty group: " << said;
    walk.hand().press(kReturn);
    EXPECT_TRUE(walk.gone(kValidationWindow));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Files of the library's content store (one for each version stored).
std::size_t versionsStored(const MakeRunWalk& walk)
{
    std::size_t files = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(walk.home / "repositories" / "Default" / "content", ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".lob")
            ++files;
    return files;
}

// The desktop's records of the local copies it checked out.
std::size_t trackingRecords(const MakeRunWalk& walk)
{
    std::size_t records = 0;
    std::error_code ec;
    for (fs::directory_iterator it(walk.home / "zevozizi" / "doctrack", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().filename().string().rfind(".writing.", 0) != 0)
            ++records;
    return records;
}

TEST(FirstSessionWalk, ACheckInOfADeletedCopyTellsThatTheFileNamedIsNotThere)
{
    constexpr int kCheckInItemY = kCheckOutItemY + 22;
    constexpr const char* kLocate = "Where is the local copy of the document?";
    constexpr const char* kErrorBox = "Error";
    MakeRunWalk walk{"checkin-gone", kSessionAdmin, kSessionPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path own = qantest::freshFolder("checkin-gone-files");
    const fs::path working = qantest::freshFolder("checkin-gone-working");
    std::ofstream(own / "notes.txt") << "the notes\n";
    ASSERT_TRUE(walk.logIn(kSessionPassword));
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), own / "notes.txt", "Notes"));
    ASSERT_TRUE(qantest::waitUntil([&] { return versionsStored(walk) == 1; }, std::chrono::seconds(60))) << walk.said();
    ASSERT_TRUE(walk.clickIn(kDesktop, kFirstRow[0], kFirstRow[1]));
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kCheckOutItemY));
    ASSERT_NO_FATAL_FAILURE(chooseFolder(walk.hand(), working));
    ASSERT_TRUE(qantest::waitUntil([&] { return fs::exists(working / "notes.txt"); }, std::chrono::seconds(60)))
        << walk.said();
    // The copy is deleted once the check-out has ended: it keeps the copy's
    // tracking record (in the data home the desktop shares) only for a file
    // that is there, after the download. Deleted as soon as the file came,
    // the record was never kept, and the check-in after the file was put
    // back asked again where the copy was.
    ASSERT_TRUE(qantest::waitUntil([&] { return trackingRecords(walk) == 1; }, std::chrono::seconds(60)))
        << "the check-out kept no record of its copy" << walk.said();
    fs::remove(working / "notes.txt");

    // Check in: the dialog asks where the file is and proposes its name in
    // the working folder; Enter takes that name, which is not there.
    ASSERT_TRUE(walk.clickIn(kDesktop, kFirstRow[0], kFirstRow[1]));
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kCheckInItemY));
    ASSERT_GT(walk.shown(kLocate)[2], 0) << walk.said();
    walk.shoot("1-locate");
    walk.hand().press(kReturn);
    ASSERT_TRUE(walk.gone(kLocate));
    const auto box = walk.shown(kErrorBox);
    ASSERT_GT(box[2], 0) << "nothing tells that the file is not there" << walk.said();
    walk.shoot("2-told");
    const std::string read = qantest::spoken(qantest::wordsSaying(
        qantest::screenshotPath("checkin-gone-2-told.png"), qantest::Box{box[0], box[1], box[2], box[3]},
        {"not there", "checked out"}));
    EXPECT_NE(read.find("not there"), std::string::npos) << read;
    EXPECT_NE(read.find("checked out"), std::string::npos) << read;
    walk.hand().press(kReturn);
    ASSERT_TRUE(walk.gone(kErrorBox));

    // Still checked out: the file put back is checked in from where it was.
    std::ofstream(working / "notes.txt") << "the notes, changed\n";
    ASSERT_TRUE(walk.clickIn(kDesktop, kFirstRow[0], kFirstRow[1]));
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kCheckInItemY));
    EXPECT_TRUE(qantest::waitUntil([&] { return versionsStored(walk) == 2; }, std::chrono::seconds(60)))
        << "the check-in after the message stored no second version" << walk.said();
    walk.shoot("3-checked-in");
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Logged in, with a memo (a file made in own) added to Reports.
void aMemoInReports(MakeRunWalk& walk, const fs::path& own)
{
    const fs::path file = own / "memo.txt";
    std::ofstream(file) << "the pump memo\n";
    ASSERT_TRUE(walk.logIn(kSessionPassword));
    ASSERT_TRUE(walk.clickIn(kDesktop, kReportsFolder[0], kReportsFolder[1]));
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Pump memo"));
}

} // namespace

// An add that cannot be done says what stood in the way, and nothing is
// added: the file chosen was deleted while the new-document form was open
// (the form once closed without a word, the upload of the file gone having
// failed before the library was asked), or its name is too long for a path
// in the server's working folder (once "failed with error 0x8007000d").
TEST(FirstSessionWalk, AnAddThatCannotBeDoneSaysWhatStoodInTheWayAndAddsNothing)
{
    constexpr const char* kErrorBox = "Error";
    constexpr std::size_t kLongestPathTyped = 259;
    MakeRunWalk walk{"add-refused", kSessionAdmin, kSessionPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path own = qantest::freshFolder("ar");
    // As long as the file dialog takes it, longer than a path below the
    // server's data home takes.
    const std::string longName =
        std::string(std::min<std::size_t>(250, kLongestPathTyped - own.string().size() - 1 - 4), 'n') + ".txt";
    ASSERT_GT(walk.home.string().size() + 1 + longName.size(), 260u) << "the data home's path is too short here";
    struct Case {
        const char* what;
        std::string name;
        bool goneBeforeOk;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"deleted while its form was open", "bracket.txt", true, {"could not be found", "bracket.txt"}},
        {"a name too long for the server", longName, false, {"too long"}},
    };
    ASSERT_TRUE(walk.logIn(kSessionPassword));
    int picture = 0;
    for (const Case& c : cases) {
        std::ofstream(own / c.name) << "the bracket\n";
        ASSERT_NO_FATAL_FAILURE(openTheDocumentsMenu(walk.hand())) << c.what;
        ASSERT_TRUE(walk.clickIn(kDesktop, kMenuItemX, kAddItemY)) << c.what;
        ASSERT_TRUE(walk.clickIn(kAddFiles, kFileName[0], kFileName[1])) << c.what;
        walk.hand().type((own / c.name).string());
        walk.hand().press(kReturn);
        ASSERT_TRUE(walk.gone(kAddFiles)) << c.what;
        ASSERT_NO_FATAL_FAILURE(chooseTheOneClass(walk.hand(), "qandesktop")) << c.what;
        ASSERT_TRUE(walk.clickIn(kNewDocument, kTitle[0], kTitle[1])) << c.what;
        walk.hand().type("Bracket");
        if (c.goneBeforeOk)
            fs::remove(own / c.name);
        ASSERT_TRUE(walk.clickIn(kNewDocument, kFormOkX, formOkY(walk.hand()))) << c.what;

        const auto box = walk.shown(kErrorBox);
        ASSERT_GT(box[2], 0) << c.what << ": nothing tells why:\n" << walk.screen.windows() << walk.said();
        const std::string shot = std::to_string(++picture) + "-told";
        walk.shoot(shot);
        const std::string read = qantest::spoken(qantest::wordsSaying(
            qantest::screenshotPath("add-refused-" + shot + ".png"), qantest::Box{box[0], box[1], box[2], box[3]}, c.said));
        for (const std::string& words : c.said)
            EXPECT_NE(read.find(words), std::string::npos) << c.what << ": \"" << words << "\" not told; read: " << read;
        walk.hand().press(kReturn);
        ASSERT_TRUE(walk.gone(kErrorBox)) << c.what;
        EXPECT_TRUE(walk.gone(kNewDocument)) << c.what << walk.screen.windows();
    }
    EXPECT_EQ(versionsStored(walk), 0u) << "a document was added";
    EXPECT_TRUE(fs::exists(own / longName)) << "the person's own file is gone";
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

TEST(FirstSessionWalk, AWrongPasswordIsToldAndTheLoginAsksAgain)
{
    constexpr const char* kErrorWindow = "Error";
    MakeRunWalk walk{"first-session-wrong-password", kSessionAdmin, kSessionPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_GT(walk.shown(kDesktop)[2], 0);
    ASSERT_NO_FATAL_FAILURE(walk.hand().logInOnTheDesktop("not-the-password"));
    const auto error = walk.shown(kErrorWindow);
    ASSERT_GT(error[2], 0) << "a wrong password shows no error" << walk.said();
    std::string seen;
    const qantest::designerwalk::Line told = qantest::designerwalk::readOff(
        walk, "1-wrong-password", qantest::designerwalk::boxOf(error), "or password", false,
        qantest::designerwalk::kStepWithin, &seen);
    EXPECT_GT(told.box.width, 0) << "the error does not say that the user id or password is wrong; read:" << seen;
    walk.hand().press(kReturn);
    ASSERT_TRUE(walk.gone(kErrorWindow));
    EXPECT_GT(walk.shown(kLogIn)[2], 0) << "the login does not ask again" << walk.said();
    walk.hand().press(kEscape);
    EXPECT_TRUE(walk.gone(kLogIn));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

TEST(FirstSessionWalk, TheMessageOptionsKeepTheirSizeAndPlaceWhileTheirTabsChange)
{
    constexpr const char* kOptions = "Message options";
    constexpr unsigned long kUp = 0xff52;
    // The options' tabs along their top, from List to Server.
    constexpr int kTabsY = 22;
    constexpr int kTabX[] = {30, 95, 170, 265, 365, 435, 495};
    MakeRunWalk walk{"first-session-message-options", kSessionAdmin, kSessionPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_TRUE(walk.logIn(kSessionPassword));
    const auto desktop = walk.shown(kDesktop);
    ASSERT_GT(desktop[2], 0);
    // Options..., the last entry of the pane's menu, which opens at the
    // pointer in the pane below the tree.
    const auto openTheOptions = [&] {
        const int inThePane[2] = {120, desktop[3] - 230};
        ASSERT_NO_FATAL_FAILURE(qantest::desktopwalk::openTheMenu(walk.hand(), inThePane, "pane's", 3));
        walk.hand().press(kUp);
        walk.hand().press(kReturn);
        ASSERT_GT(walk.shown(kOptions)[2], 0) << "the pane's menu opens no options" << walk.said();
    };
    ASSERT_NO_FATAL_FAILURE(openTheOptions());
    const auto opened = walk.shown(kOptions);
    for (int round = 0; round < 2; ++round) {
        for (int tab : kTabX) {
            // Its place read once it is the same on two looks after the
            // options have taken the click in.
            ASSERT_TRUE(walk.clickIn(kOptions, tab, kTabsY));
            EXPECT_EQ(walk.shown(kOptions), opened) << "the options grew or moved on the tab at " << tab;
        }
        walk.shoot("1-options-" + std::to_string(round));
        walk.hand().press(kEscape);
        ASSERT_TRUE(walk.gone(kOptions));
        if (round == 0) {
            ASSERT_NO_FATAL_FAILURE(openTheOptions());
            EXPECT_EQ(walk.shown(kOptions), opened) << "the options open at another size or place";
        }
    }
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Documents -> Mail on a computer with no mail program to take the message
// (here none the desktop's mail tool can find: no handler of mail
// addresses, no browser) tells the person what to install, where the first
// mail of a new machine once ended with nothing shown at all; so does Help
// -> Help topics, handed to the desktop's opener that finds no browser
// either (it once ended as quietly).
TEST(FirstSessionWalk, MailAndHelpWithoutTheirProgramsSayWhatToInstall)
{
    constexpr const char* kMailWindow = "Send by mail";
    constexpr int kMailItemY = 363;
    const fs::path own = qantest::freshFolder("first-session-mail");
    const fs::path xdg = own / "xdg";
    MakeRunWalk walk{"first-session-mail", kSessionAdmin, kSessionPassword,
                     {{"XDG_DATA_HOME", (xdg / "data").string()},
                      {"XDG_DATA_DIRS", (xdg / "shared").string()},
                      {"XDG_CONFIG_HOME", (xdg / "config").string()},
                      {"XDG_CONFIG_DIRS", (xdg / "system-config").string()},
                      {"BROWSER", (own / "no-such-browser").string()}}};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_GT(walk.shown(kDesktop)[2], 0);
    ASSERT_NO_FATAL_FAILURE(openTheMenu(walk.hand(), kHelpMenuBeforeLogin, "Help"));
    walk.hand().press(kKeyH);
    const auto error = walk.shown("Error");
    walk.shoot("0-no-browser");
    ASSERT_GT(error[2], 0) << "Help topics with no browser says nothing:\n" << walk.screen.shownWindows() << walk.said();
    const int errorText[] = {0, 0, error[2], error[3] - 30};
    const std::string help =
        wordsOf(qantest::screenshotPath("first-session-mail-0-no-browser.png"), error, errorText, {"package", "BROWSER"});
    EXPECT_NE(help.find("package"), std::string::npos) << help;
    EXPECT_NE(help.find("BROWSER"), std::string::npos) << help;
    walk.hand().press(kReturn);
    ASSERT_TRUE(walk.gone("Error"));

    ASSERT_NO_FATAL_FAILURE(aMemoInReports(walk, own));
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kMailItemY));
    const auto told = walk.shown(kMailWindow);
    walk.shoot("1-told");
    ASSERT_GT(told[2], 0) << "a mail with no mail program says nothing:\n" << walk.screen.shownWindows() << walk.said();
    // Either the mail tool (xdg-utils) or a mail program behind it, each
    // named with its package.
    const int whole[] = {0, 0, told[2], told[3] - 30};
    const std::string said = wordsOf(qantest::screenshotPath("first-session-mail-1-told.png"), told, whole, {"package"});
    EXPECT_NE(said.find("package"), std::string::npos) << said;
    walk.hand().press(kReturn);
    EXPECT_TRUE(walk.gone(kMailWindow));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Revise of a draft makes a new document, the next revision, which no folder
// holds until the person files it: the folders are offered for it as the
// revise ends, and the person is told that it was revised. The folder he
// files it in lists it beside the document revised (once, it was filed
// nowhere, nothing was said, and the list showed no change).
TEST(FirstSessionWalk, ARevisionIsFiledInTheFolderChosenForItAndTold)
{
    constexpr const char* kAssignWindow = "Assign to folders";
    constexpr const char* kConfirmationWindow = "Command Completed";
    // From the folder assignment's corner: the starter's Reports in its
    // tree, and Assign; OK from its lower right corner.
    constexpr int kAssignReports[] = {113, 122}, kAssignButton[] = {32, 14}, kAssignOkFromCorner[] = {44, 46};
    MakeRunWalk walk{"first-session-revision", kSessionAdmin, kSessionPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path file = qantest::freshFolder("first-session-revision-files") / "plan.txt";
    std::ofstream(file) << "the pump plan\n";
    ASSERT_TRUE(walk.logIn(kSessionPassword));
    const auto desktop = walk.shown(kDesktop);
    ASSERT_GT(desktop[2], 0);
    ASSERT_TRUE(walk.clickIn(kDesktop, kReportsFolder[0], kReportsFolder[1]));
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Pump plan"));
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kReviseItemY));

    const auto assign = walk.shown(kAssignWindow);
    walk.shoot("1-folders-offered");
    ASSERT_GT(assign[2], 0) << "Revise offers no folder for the revision:\n" << walk.screen.windows() << walk.said();
    // Nothing of the revise lies over the folders offered (its status
    // window, left open, came over them).
    const std::string status = walk.screen.shownId("Status");
    EXPECT_TRUE(status.empty() || walk.screen.above("\"" + std::string(kAssignWindow) + "\"", status))
        << "the revise's status window lies over the folders offered:\n" << walk.screen.shownWindows();
    ASSERT_TRUE(walk.clickIn(kAssignWindow, kAssignReports[0], kAssignReports[1]));
    ASSERT_TRUE(walk.clickIn(kAssignWindow, kAssignButton[0], kAssignButton[1]));
    walk.shoot("2-assigned");
    ASSERT_TRUE(walk.clickIn(kAssignWindow, assign[2] - kAssignOkFromCorner[0], assign[3] - kAssignOkFromCorner[1]));
    ASSERT_TRUE(walk.gone(kAssignWindow));
    const auto told = walk.shown(kConfirmationWindow);
    walk.shoot("3-told");
    ASSERT_GT(told[2], 0) << "the revise is not told:\n" << walk.screen.windows() << walk.said();
    const int whole[] = {0, 0, told[2], told[3] - 30};
    const std::string said =
        wordsOf(qantest::screenshotPath("first-session-revision-3-told.png"), told, whole, {"revised"});
    EXPECT_NE(said.find("revised"), std::string::npos) << said;
    walk.hand().press(kReturn);
    EXPECT_TRUE(walk.gone(kConfirmationWindow));

    // Reports lists the document and its revision. The revise goes on after
    // its confirmation (its status window closed, the rows it changed read
    // again); the assignment was stored before the confirmation showed, even
    // when OK was clicked while it ran. A Refresh clicked straight after the
    // confirmation, while the command still ran on a loaded machine, once
    // read nothing again and the list kept its one row: Refresh is clicked
    // once the command is over, when the desktop answers the person again.
    ASSERT_NO_FATAL_FAILURE(waitForTheCommandToEnd(walk.hand())) << walk.said();
    ASSERT_TRUE(walk.clickIn(kDesktop, kRefreshButton[0], kRefreshButton[1]));
    const bool listed = listsRow(walk.hand(), 1);
    walk.shoot("4-listed");
    EXPECT_TRUE(listed) << "Reports does not list the revision" << walk.said();
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Documents -> Mail hands the message to the person's mail program, which
// holds it until he has sent or closed it (here a program that MAILER names
// to the desktop's mail tool, held until the walk lets it go). Meanwhile
// the status window says where the message is and the desktop goes on
// painting: a folder clicked shows its list, and the status window stays.
// The desktop once stood still, unpainted and with nothing said, for as
// long as the message was written. Once the program is done the status
// window goes, and the attachment's temporary folder with it.
// Drawings, clicked while a program the desktop started still runs, is
// selected and shows its empty list where Reports listed a document: the
// desktop goes on painting and answering. Pictures named after the walk and
// shot.
namespace {

bool showsDrawingsClicked(MakeRunWalk& walk, const std::string& walkName, const std::string& shot)
{
    constexpr int kDrawingsFolder[] = {108, 128};
    // From the desktop's corner: the list's first row, and the tree's row of
    // Drawings right of its name (the selection's colour once selected).
    constexpr int kFirstRowLine[] = {440, kFirstRow[1] - 7, 300, 14};
    constexpr int kDrawingsRowEnd[] = {200, kDrawingsFolder[1] - 6, 130, 12};
    const auto desktop = walk.shown(kDesktop);
    if (!walk.clickIn(kDesktop, kDrawingsFolder[0], kDrawingsFolder[1]))
        return false;
    const auto inkOf = [&](const int (&part)[4]) {
        return inkIn(walkName + "-" + shot, desktop, part[0], part[1], part[2], part[3]);
    };
    return qantest::waitUntil(
        [&] {
            walk.shoot(shot);
            return inkOf(kDrawingsRowEnd) > 0.5 && inkOf(kFirstRowLine) == 0.0;
        },
        kSessionShownWithin);
}

} // namespace

TEST(FirstSessionWalk, MailSaysWhereTheMessageIsWhileTheMailProgramHoldsIt)
{
    constexpr const char* kStatusWindow = "Status";
    constexpr int kMailItemY = 363;
    const fs::path own = qantest::freshFolder("first-session-held-mail");
    const fs::path mailer = own / "mailer.sh", address = own / "address", released = own / "sent";
    std::ofstream(mailer) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << address.string() << "'\nwhile [ ! -e '"
                          << released.string() << "' ]; do sleep 0.2; done\n";
    fs::permissions(mailer, fs::perms::owner_all);
    MakeRunWalk walk{"first-session-held-mail", kSessionAdmin, kSessionPassword, {{"MAILER", mailer.string()}}};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_NO_FATAL_FAILURE(aMemoInReports(walk, own));
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kMailItemY));
    ASSERT_TRUE(qantest::waitUntil([&] { return fs::exists(address); }, kSessionShownWithin))
        << "Mail started no mail program" << walk.said();

    const auto status = walk.shown(kStatusWindow);
    walk.shoot("0-held");
    ASSERT_GT(status[2], 0) << "nothing says where the message is:\n" << walk.screen.shownWindows() << walk.said();
    const int whole[] = {0, 0, status[2], status[3]};
    const std::string said =
        wordsOf(qantest::screenshotPath("first-session-held-mail-0-held.png"), status, whole, {"mail program"});
    EXPECT_NE(said.find("mail program"), std::string::npos) << said;

    // Drawings, clicked, is selected and shows its empty list where Reports
    // listed the memo; the status window shows still.
    EXPECT_TRUE(showsDrawingsClicked(walk, "first-session-held-mail", "1-other-folder"))
        << "the desktop did not show the folder clicked while the mail program held the message" << walk.said();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_GT(walk.shown(kStatusWindow)[2], 0) << "the status window went while the message was held:\n"
                                               << walk.screen.shownWindows();

    // The message sent: the status window goes, and the attachment's folder.
    std::ofstream(released) << "sent\n";
    EXPECT_TRUE(walk.gone(kStatusWindow)) << walk.screen.shownWindows();
    const std::string mailto = qantest::fileContent(address);
    const std::size_t attach = mailto.find("attach=");
    ASSERT_NE(attach, std::string::npos) << mailto;
    const fs::path folder = fs::path(mailto.substr(attach + 7)).parent_path();
    EXPECT_TRUE(qantest::waitUntil([&] { return !fs::exists(folder); }, std::chrono::seconds(30)))
        << folder << " stays after the mail program ended";
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Help -> Help topics on a desktop whose pages are opened by the desktop's
// opener, which starts the browser itself and waits on it (here a browser
// that notes the address and keeps it until the walk lets it go, then fails).
// While the opener looks, the desktop goes on painting and answering: a
// folder clicked shows its list. The desktop once stood still, unpainted,
// for the whole of the opener's wait. The browser failing while the opener
// is still waited for is told: the page could not be opened.
TEST(FirstSessionWalk, TheDesktopGoesOnWhileHelpTopicsWaitsForItsOpener)
{
    const fs::path own = qantest::freshFolder("first-session-help-opener");
    const fs::path xdg = own / "xdg", browser = own / "browser.sh", address = own / "address", released = own / "done";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << address.string()
                           << "'\nn=0\nwhile [ ! -e '" << released.string()
                           << "' ]; do n=$((n + 1)); [ $n -gt 600 ] && exit 9; sleep 0.2; done\nexit 1\n";
    fs::permissions(browser, fs::perms::owner_all);
    MakeRunWalk walk{"first-session-help-opener", kSessionAdmin, kSessionPassword,
                     {{"XDG_DATA_HOME", (xdg / "data").string()},
                      {"XDG_DATA_DIRS", (xdg / "shared").string()},
                      {"XDG_CONFIG_HOME", (xdg / "config").string()},
                      {"XDG_CONFIG_DIRS", (xdg / "system-config").string()},
                      {"BROWSER", browser.string()}}};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_NO_FATAL_FAILURE(aMemoInReports(walk, own));
    ASSERT_TRUE(listsRow(walk.hand(), 0)) << walk.said();

    ASSERT_NO_FATAL_FAILURE(openTheMenu(walk.hand(), kHelpMenu, "Help"));
    walk.hand().press(kKeyH);
    ASSERT_TRUE(qantest::waitUntil([&] { return fs::exists(address); }, kSessionShownWithin))
        << "Help topics started no browser" << walk.said();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(showsDrawingsClicked(walk, "first-session-help-opener", "1-other-folder"))
        << "the desktop did not show the folder clicked while the opener ran" << walk.said();
    const auto answered = std::chrono::steady_clock::now() - started;
    EXPECT_NE(qantest::fileContent(address).find("/desktop/help/default.htm"), std::string::npos)
        << qantest::fileContent(address);

    // The browser fails while the opener is still waited for (its wait is
    // three seconds at the least, longer on a busy machine): the person is told.
    std::ofstream(released) << "done\n";
    const auto error = walk.shown("Error");
    walk.shoot("2-not-opened");
    EXPECT_GT(error[2], 0) << "the browser's failure, "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(answered).count()
                           << " ms after it started, is not told:\n"
                           << walk.screen.shownWindows() << walk.said();
    walk.hand().press(kReturn);
    EXPECT_TRUE(walk.gone("Error"));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

// Documents -> Print into the starter's "PDF file" twice: each print keeps
// its PDF in prints/ of the data home, the second under the next number (the
// second once replaced the first without a word). The print system names no
// default printer here, so "PDF file" is the configuration offered first.
TEST(FirstSessionWalk, TwoPrintsIntoPdfFilesOfOneDocumentKeepBoth)
{
    constexpr int kPrintItemY = 319;
    constexpr const char* kPrintWindow = "Print";
    const fs::path own = qantest::freshFolder("first-session-pdf-prints");
    MakeRunWalk walk{"first-session-pdf-prints", kSessionAdmin, kSessionPassword,
                     {{"CUPS_SERVER", (own / "no-print-system.sock").string()}}};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path file = own / "pump plan.txt";
    std::ofstream(file) << "the pump plan\n";
    ASSERT_TRUE(walk.logIn(kSessionPassword));
    ASSERT_NO_FATAL_FAILURE(addDocument(walk.hand(), file, "Pump plan"));

    const fs::path prints = walk.home / "prints";
    const auto pdfs = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(prints, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".pdf")
                names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (std::size_t print = 1; print <= 2; ++print) {
        ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), 0)) << walk.said();
        ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kPrintItemY));
        ASSERT_GT(walk.shown(kPrintWindow)[2], 0) << walk.said();
        walk.shoot("pdf-print-" + std::to_string(print));
        walk.hand().press(kReturn);   // Print, the dialog's default button
        EXPECT_TRUE(qantest::waitUntil([&] { return pdfs().size() == print; }, std::chrono::seconds(120)))
            << "print " << print << " made " << ::testing::PrintToString(pdfs()) << walk.said();
        walk.shoot("pdf-printed-" + std::to_string(print));
        walk.hand().press(kEscape);
        ASSERT_TRUE(walk.gone(kPrintWindow)) << walk.said();
    }
    EXPECT_EQ(pdfs(), (std::vector<std::string>{"pump plan (2).pdf", "pump plan.pdf"}));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}
