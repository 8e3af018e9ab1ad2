// client/messages/tests/walk_test.cpp — the message pane on the suite as
// `make run` starts it, on a virtual display: the person logs in on the
// desktop, gives the pane its login in the options dialog opened from the
// pane's menu and starts the session by clicks and keys; a message that a
// second session sends through the community server then shows as a row;
// a new message written in the message window reaches another session;
// a document added on the desktop and sent as a message's reference reaches
// a second person's desktop, started on an empty data home and a display of
// its own with the server's address: his message window lists it under its
// title and its document menu views it; his answer takes it back, and the
// first person views it from there.

#include "client/messages/tests/community.h"
#include "messaging/toolkit/tests/proxyprogram.h"
#include "platform/module.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using qantest::MakeRunWalk;

constexpr const char* kAdmin = "admin";
constexpr const char* kWalkPassword = "message-walk-secret";
constexpr const char* kDesktop = "Desktop";
constexpr const char* kOptions = "Message options";
constexpr const char* kNewMessage = "New message";
constexpr const char* kSendReport = "Send report";
// The options' Login and Server pages: their first field below the tabs,
// the second a row lower. The window stands at the size of its largest page,
// and a smaller page's fields lie together at its top.
constexpr int kOptionsFirstField = 52;

// An account of the community server added on the data home, as the
// README has the person add one: the password on the standard input.
void addAccount(const fs::path& home, const char* user)
{
    qantest::commandOutput("printf '%s\\n' '" + std::string(msgtest::kPassword) + "' | QAN_HOME='" + home.string() +
                           "' QAN_PASSWORD_HASH_COST=minimal '" + plat::moduleFolder() + "/qancommunity' --add-user " +
                           user);
}

// The accounts made before the script starts the server on the data home;
// bob's is added while it serves.
void addAccounts(const fs::path& home)
{
    for (const char* user : {"alice", "notices"})
        addAccount(home, user);
}

// The share of a part of a picture of the screen that is not the light
// background: it rises as rows are drawn there.
double inkIn(const std::string& picture, int x, int y, int width, int height)
{
    const std::string out = qantest::commandOutput(
        qantest::VirtualScreen::kLook + "convert '" + qantest::screenshotPath(picture + ".png") + "' -crop " +
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
        " -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info: 2>&1");
    return out.empty() ? -1 : std::atof(out.c_str());
}

// Whether a row shows, within 30 seconds, at the top of the pane of the
// desktop that lies at `desktop` (left, top, width, height); the walk's
// pictures are named "<walk>-<step>.png".
bool rowInPane(const qantest::Hand& hand, const std::string& walk, const std::string& step,
               const std::array<int, 4>& desktop)
{
    return qantest::waitUntil(
        [&] {
            hand.picture(step);
            return inkIn(walk + "-" + step, desktop[0] + 10, desktop[1] + desktop[3] - 265, 300, 40) > 0.0;
        },
        std::chrono::seconds(30));
}

// The field under the point emptied and the text typed into it.
void typeInto(const MakeRunWalk& walk, const std::string& title, int x, int y, const std::string& text)
{
    ASSERT_TRUE(walk.clickIn(title, x, y));
    walk.screen.press(MakeRunWalk::kEnd);
    for (int i = 0; i < 32; ++i)
        walk.screen.press(MakeRunWalk::kBackSpace);
    walk.type(text);
}

// Whether a menu of the desktop's program shows: a window of it without a
// title, taller than a tooltip.
bool menuShown(const qantest::VirtualScreen& screen)
{
    std::istringstream lines(screen.windows());
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("\"qandesktop\": (\"qandesktop\" \"qandesktop\")");
        const std::size_t times = line.find('x', at == std::string::npos ? line.size() : at + 40);
        if (at == std::string::npos || times == std::string::npos || std::atoi(line.c_str() + times + 1) < 60)
            continue;
        const std::size_t start = line.find("0x");
        if (start != std::string::npos && screen.viewable(line.substr(start, line.find(' ', start) - start)))
            return true;
    }
    return false;
}

// A menu opened by a right click at the point of the window: true once it
// shows (its items are clicked only then). A desktop busy with a wait shows
// its status window for a moment, and a click while that is up does not
// reach the window: the person clicks again. A menu that opened and went
// again at once is no menu (a click taken late opened it, and the click
// after it closed it): it must still show once the window's program has
// taken in everything sent to it, or the item's click meets the pane and the
// window it opens never comes.
bool openMenu(const qantest::Hand& hand, const qantest::VirtualScreen& screen, const std::string& title, int x, int y)
{
    const auto menuStays = [&] {
        if (!menuShown(screen))
            return false;
        if (!screen.caughtUp(screen.shownId(title), std::chrono::seconds(10)))
            std::this_thread::sleep_for(std::chrono::milliseconds(500));   // a program that answers no ping
        return menuShown(screen);
    };
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!hand.clickIn(title, x, y, 3))
            return false;
        if (qantest::waitUntil(menuStays, std::chrono::seconds(10)))
            return true;
    }
    hand.picture("no-menu");
    ADD_FAILURE() << "no menu at " << x << "," << y << " of \"" << title << "\":\n" << screen.windows();
    return false;
}

// The pane's login given in its options dialog, opened from its menu at
// (120, paneY) of the desktop, and its session started from the same menu.
void paneLogIn(const qantest::Hand& hand, const qantest::VirtualScreen& screen, const std::string& user,
               std::uint16_t port, int paneY)
{
    const auto retypeAt = [&](int x, int y, const std::string& text) {
        ASSERT_TRUE(hand.clickIn(kOptions, x, y));
        hand.retype(text);
    };
    ASSERT_TRUE(openMenu(hand, screen, kDesktop, 120, paneY));
    ASSERT_TRUE(hand.clickIn(kDesktop, 165, paneY + 168));   // Options...
    const int fields = kOptionsFirstField;
    ASSERT_TRUE(hand.clickIn(kOptions, 436, 24));   // Login
    ASSERT_NO_FATAL_FAILURE(retypeAt(300, fields, user));
    ASSERT_NO_FATAL_FAILURE(retypeAt(300, fields + 28, msgtest::kPassword));
    ASSERT_TRUE(hand.clickIn(kOptions, 496, 24));   // Server
    ASSERT_NO_FATAL_FAILURE(retypeAt(300, fields, "127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(retypeAt(300, fields + 28, std::to_string(port)));
    const auto options = hand.shown(kOptions);
    ASSERT_TRUE(hand.clickIn(kOptions, options[2] - 137, options[3] - 23));   // OK
    ASSERT_TRUE(hand.gone(kOptions));
    ASSERT_TRUE(openMenu(hand, screen, kDesktop, 120, paneY));
    ASSERT_TRUE(hand.clickIn(kDesktop, 160, paneY + 146));   // Log in
}

// A host desktop's folders under `root` whose default program for text
// files copies the file it is handed to `keep`; `root` is returned.
fs::path viewerForText(const fs::path& root, const fs::path& keep)
{
    fs::create_directories(root / "data" / "applications");
    fs::create_directories(root / "config");
    const fs::path viewer = root / "viewer.sh";
    std::ofstream(viewer) << "#!/bin/sh\ncp \"$1\" '" << keep.string() << ".part' && mv '" << keep.string() << ".part' '"
                          << keep.string() << "'\n";
    fs::permissions(viewer, fs::perms::owner_all);
    std::ofstream(root / "data" / "applications" / "walk-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Walk viewer\nExec=" << viewer.string() << " %f\n";
    std::ofstream(root / "config" / "mimeapps.list") << "[Default Applications]\ntext/plain=walk-viewer.desktop\n";
    return root;
}

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The window of the title lies on the screen whole.
void onTheScreen(const MakeRunWalk& walk, const std::string& title)
{
    const auto [left, top, width, height] = walk.shown(title);
    EXPECT_GT(width, 0) << title;
    EXPECT_GE(left, 0) << title;
    EXPECT_GE(top, 0) << title;
    EXPECT_LE(left + width, qantest::VirtualDisplay::kWidth) << title;
    EXPECT_LE(top + height, qantest::VirtualDisplay::kHeight) << title;
}

TEST(MessageWalk, ThePaneLogsInFromItsOptionsAndShowsAMessageOfAnotherSession)
{
    const std::uint16_t port = prly::test::freePort();
    // The program alice's machine opens text files with.
    const fs::path aliceHost = qantest::freshFolder("alice-host");
    const fs::path aliceViewed = aliceHost / "viewed.txt";
    viewerForText(aliceHost, aliceViewed);
    MakeRunWalk walk{"message-walk",
                     kAdmin,
                     kWalkPassword,
                     {{"QAN_COMMUNITY_PORT", std::to_string(port)},
                      {"XDG_DATA_HOME", (aliceHost / "data").string()},
                      {"XDG_CONFIG_HOME", (aliceHost / "config").string()}},
                     addAccounts};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    // The messaging server's lines reach the suite's output while it runs,
    // though that output is a pipe here, as it is under `make run | tee`.
    EXPECT_NE(walk.said().find("qancommunity: listening on 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << walk.said();
    const std::array<int, 4> desktopPlace = walk.shown(kDesktop);
    const int left = desktopPlace[0], top = desktopPlace[1], width = desktopPlace[2], height = desktopPlace[3];
    ASSERT_GT(width, 0);
    walk.shoot("1-desktop");
    // The pane lies below the tree, in the lower third of the window's left side.
    const int paneX = 120, paneY = height - 230;

    EXPECT_EQ(inkIn("message-walk-1-desktop", left + 10, top + height - 265, 300, 40), 0.0) << "an empty list";

    // Its menu at the pointer; Options... opens the options dialog over the
    // desktop, on the screen whole, its tabs along its top.
    ASSERT_TRUE(openMenu(walk.hand(), walk.screen, kDesktop, paneX, paneY));
    walk.shoot("2-menu");
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX + 45, paneY + 168));   // Options...
    onTheScreen(walk, kOptions);
    const auto [x, y, w, h] = walk.shown(kOptions);
    EXPECT_TRUE(x + w / 2 > left && x + w / 2 < left + width && y + h / 2 > top && y + h / 2 < top + height)
        << "over the desktop, not at the screen's corner: " << x << "," << y;
    walk.shoot("3-options");
    // The Login and Server tabs: their two fields each at the page's top.
    const auto fieldsFrom = [] { return kOptionsFirstField; };
    ASSERT_TRUE(walk.clickIn(kOptions, 436, 24));   // Login
    onTheScreen(walk, kOptions);
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kOptions, 300, fieldsFrom(), "alice"));
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kOptions, 300, fieldsFrom() + 28, msgtest::kPassword));
    walk.shoot("4-login-tab");
    ASSERT_TRUE(walk.clickIn(kOptions, 496, 24));   // Server
    onTheScreen(walk, kOptions);
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kOptions, 300, fieldsFrom(), "127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kOptions, 300, fieldsFrom() + 28, std::to_string(port)));
    walk.shoot("5-server-tab");
    const auto options = walk.shown(kOptions);
    ASSERT_TRUE(walk.clickIn(kOptions, options[2] - 137, options[3] - 23));   // OK
    ASSERT_TRUE(walk.gone(kOptions));

    // Log in from the same menu.
    ASSERT_TRUE(openMenu(walk.hand(), walk.screen, kDesktop, paneX, paneY));
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX + 40, paneY + 146));   // Log in
    walk.shoot("6-logged-in");

    // A second session, the message sender logged in as "notices", sends
    // alice a message: it ends with 0 once her pane has confirmed it.
    const fs::path folder = qantest::freshFolder("walk-sender");
    msgtest::writeSenderSettings(walk.home, port);
    int code = 1;
    for (int attempt = 0; attempt < 30 && code != 0; ++attempt) {
        const fs::path control = folder / ("request" + std::to_string(attempt) + ".Ini");
        std::ofstream(control, std::ios::binary)
            << "[Message]\r\nMessage=Plan released\r\nCompId=1\r\nCode=7\r\n[Recipients]\r\n"
               "Recipient_1=alice;Recipient_Specified;Address_None\r\n";
        qantest::Child sender({plat::moduleFolder() + "/QanMsgTo", control.string()},
                              walk.programEnvironment());
        code = sender.endWithin(90, SIGKILL);
        if (code != 0)   // her session is not active yet: the next try a second later
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(code, 0) << walk.said();

    // The row shows in the pane.
    EXPECT_TRUE(rowInPane(walk.hand(), "message-walk", "7-message", {left, top, width, height})) << walk.said();

    // A new message from the pane's menu, to "notices", now logged in with a
    // messenger of this program: the recipient typed and added, the text
    // typed, Send; the send report tells the outcome, and notices has it.
    msgtest::Listener notices("notices", port);
    ASSERT_TRUE(notices.receiver && notices.receiver->active);
    ASSERT_TRUE(openMenu(walk.hand(), walk.screen, kDesktop, paneX, paneY));
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX + 45, paneY + 12));   // New message...
    onTheScreen(walk, kNewMessage);
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kNewMessage, 374, 48, "notices"));
    ASSERT_TRUE(walk.clickIn(kNewMessage, 510, 48));   // Add
    ASSERT_TRUE(walk.clickIn(kNewMessage, 280, 290));   // the text
    walk.type("Pump house drawings");
    walk.shoot("8-new-message");
    ASSERT_TRUE(walk.clickIn(kNewMessage, 426, 386));   // Send
    EXPECT_TRUE(notices.pumpUntil(
        [&] {
            std::lock_guard<std::mutex> hold(notices.receiver->lock);
            return !notices.receiver->heard.empty();
        },
        30000))
        << walk.said();
    const std::vector<msgtest::Heard> heard = notices.take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].text.find("Pump house drawings"), std::string::npos) << heard[0].text;
    onTheScreen(walk, kSendReport);
    walk.shoot("9-send-report");
    ASSERT_TRUE(walk.clickIn(kSendReport, 274, 196));   // OK
    EXPECT_TRUE(walk.gone(kSendReport));
    EXPECT_TRUE(walk.gone(kNewMessage));

    // Alice adds a file to the folder Reports: Documents → Add, its name
    // typed into the file dialog, the class and title in the new-document form.
    const fs::path file = qantest::freshFolder("walk-file") / "pump-house.txt";
    std::ofstream(file, std::ios::binary) << "Pump house, first issue\n";
    ASSERT_TRUE(walk.clickIn(kDesktop, qantest::desktopwalk::kReportsFolder[0], qantest::desktopwalk::kReportsFolder[1]));
    ASSERT_NO_FATAL_FAILURE(qantest::desktopwalk::addDocument(walk.hand(), file, "pump house",
                                                              {"10-documents-menu", "11-add", "12-new-document"}));
    walk.shoot("13-added");

    // A second person on this machine, bob: his account added while the
    // server serves, and a desktop on an empty data home of its own (on a
    // display of its own), given the library server's address, from which
    // it reads the libraries.
    addAccount(walk.home, "bob");
    const fs::path bobHome = qantest::freshFolder("second-home");
    // The program his machine opens text files with: it keeps what it is given.
    const fs::path viewed = bobHome / "viewed.txt";
    const fs::path bobDesktopFolders = viewerForText(bobHome / "host", viewed);
    qantest::VirtualScreen second{MakeRunWalk::kStartSeconds};
    ASSERT_TRUE(second.keyboard());
    qantest::Child bobDesktop({plat::moduleFolder() + "/qandesktop", "--soap-server-url", walk.serverUrl},
                              qantest::environmentWith({{"QAN_HOME", bobHome.string()},
                                                        {"DISPLAY", second.name()},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"QT_QPA_PLATFORM", "xcb"},
                                                        {"QAN_UI", ""},
                                                        {"XDG_DATA_HOME", (bobDesktopFolders / "data").string()},
                                                        {"XDG_CONFIG_HOME", (bobDesktopFolders / "config").string()},
                                                        {"LSAN_OPTIONS", qantest::displayLeakOptions()}}));
    const qantest::Hand bob{second, "message-walk-second",
                            [&] { return walk.said() + "\nthe second desktop wrote:\n" + bobDesktop.output(); }};
    const auto [bobLeft, bobTop, bobWidth, bobHeight] = bob.shown(kDesktop);
    ASSERT_GT(bobWidth, 0);
    bob.picture("1-desktop");
    ASSERT_NO_FATAL_FAILURE(bob.logInOnTheDesktop(kWalkPassword, kAdmin));
    ASSERT_NO_FATAL_FAILURE(paneLogIn(bob, second, "bob", port, bobHeight - 230)) << bobDesktop.output();
    bob.picture("2-logged-in");

    // Alice writes him a message from her pane with the document as its
    // reference, taken by Add selected from the library's search.
    ASSERT_TRUE(openMenu(walk.hand(), walk.screen, kDesktop, paneX, paneY));
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX + 45, paneY + 12));   // New message...
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kNewMessage, 374, 48, "bob"));
    ASSERT_TRUE(walk.clickIn(kNewMessage, 510, 48));   // Add
    ASSERT_TRUE(walk.clickIn(kNewMessage, 280, 290));   // the text
    walk.type("Pump house for review");
    // The box below the text chosen "with documents", by its list: the
    // window grows by the documents part.
    const int shorter = walk.shown(kNewMessage)[3];
    ASSERT_TRUE(walk.clickIn(kNewMessage, 130, 386));   // without or with documents
    ASSERT_TRUE(qantest::waitUntil([&] { return walk.screen.showsUntitledOf("qandesktop"); }, std::chrono::seconds(60)));
    walk.screen.press(0xff54);   // Down
    walk.screen.press(MakeRunWalk::kReturn);
    ASSERT_TRUE(qantest::waitUntil([&] { return walk.screen.geometry(kNewMessage)[3] > shorter; }, std::chrono::seconds(30)));
    ASSERT_TRUE(walk.clickIn(kNewMessage, 316, 386));   // Add selected
    ASSERT_NO_FATAL_FAILURE(walk.hand().chooseInLibrary("Select Documents", "pump", "14-choice"));
    // The title read for the reference's row leaves no status window over
    // the message's text.
    EXPECT_TRUE(walk.gone("Status"));
    walk.shoot("15-with-reference");
    ASSERT_TRUE(walk.clickIn(kNewMessage, 426, 386));   // Send
    ASSERT_TRUE(walk.clickIn(kSendReport, 274, 196));   // OK
    EXPECT_TRUE(walk.gone(kNewMessage));

    // Bob's pane shows the message; a double click opens it in the message
    // window, its reference listed.
    const int bobPaneY = bobHeight - 230;
    EXPECT_TRUE(rowInPane(bob, "message-walk-second", "3-message", {bobLeft, bobTop, bobWidth, bobHeight}))
        << walk.said();
    second.doubleClick(bobLeft + 100, bobTop + bobPaneY - 25);
    const auto [viewLeft, viewTop, viewWidth, viewHeight] = bob.shown("Message");
    EXPECT_GT(viewHeight, shorter) << "the documents part shown";
    bob.picture("4-message-window");
    EXPECT_GT(inkIn("message-walk-second-4-message-window", viewLeft + 20, viewTop + 429, 500, 16), 0.0)
        << "the reference listed";

    // The reference chosen and right-clicked: the desktop's document menu
    // for it drops at the pointer; its View hands bob's copy of the
    // document to the program his machine opens text with.
    ASSERT_TRUE(bob.clickIn("Message", 100, 437));
    ASSERT_TRUE(openMenu(bob, second, "Message", 100, 437)) << bobDesktop.output();
    bob.picture("5-document-menu");
    ASSERT_TRUE(bob.clickIn("qandesktop", 40, 120));   // View
    // Where his read-only copy goes: a folder typed over the one offered.
    const fs::path copies = bobHome / "copies";
    fs::create_directories(copies);
    ASSERT_TRUE(bob.clickIn("Browse for Folder", 183, 239));   // Folder
    bob.retype(copies.string());
    ASSERT_TRUE(bob.clickIn("Browse for Folder", 183, 267));   // OK
    ASSERT_TRUE(bob.gone("Browse for Folder"));
    EXPECT_TRUE(qantest::waitUntil([&] { return fs::exists(viewed); }, std::chrono::seconds(60)))
        << second.windows() << bobDesktop.output();
    bob.picture("6-viewed");
    EXPECT_EQ(fileText(viewed), "Pump house, first issue\n") << "the document's content";
    EXPECT_EQ(fileText(copies / "pump-house.txt"), "Pump house, first issue\n") << "the copy in the folder chosen";

    // Bob answers with the document: Reply in his pane's menu opens a window
    // with alice already its recipient and the reference listed; Send.
    ASSERT_TRUE(bob.clickIn("Message", 510, 386));   // Cancel
    ASSERT_TRUE(bob.gone("Message"));
    ASSERT_TRUE(openMenu(bob, second, kDesktop, 120, bobPaneY));
    ASSERT_TRUE(bob.clickIn(kDesktop, 165, bobPaneY + 56));   // Reply...
    ASSERT_TRUE(bob.clickIn("Reply", 280, 290));   // the text
    bob.type("Reviewed");
    bob.picture("7-reply");
    ASSERT_TRUE(bob.clickIn("Reply", 426, 386));   // Send
    ASSERT_TRUE(bob.clickIn(kSendReport, 274, 196));   // OK
    EXPECT_TRUE(bob.gone("Reply"));

    // Alice's pane shows his answer below the first message; she opens it
    // and views the document from its reference as bob did.
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("16-answer");
            return inkIn("message-walk-16-answer", left + 10, top + height - 249, 300, 14) > 0.0;
        },
        std::chrono::seconds(30)))
        << walk.said();
    for (int i = 0; i < 2; ++i)
        walk.screen.click(left + 100, top + height - 241);
    ASSERT_TRUE(walk.clickIn("Message", 100, 437));
    ASSERT_TRUE(openMenu(walk.hand(), walk.screen, "Message", 100, 437)) << walk.said();
    walk.shoot("17-document-menu");
    ASSERT_TRUE(walk.clickIn("qandesktop", 40, 120));   // View
    const fs::path aliceCopies = qantest::freshFolder("alice-copies");
    ASSERT_TRUE(walk.clickIn("Browse for Folder", 183, 239));   // Folder
    walk.retype(aliceCopies.string());
    ASSERT_TRUE(walk.clickIn("Browse for Folder", 183, 267));   // OK
    ASSERT_TRUE(walk.gone("Browse for Folder"));
    EXPECT_TRUE(qantest::waitUntil([&] { return fs::exists(aliceViewed); }, std::chrono::seconds(60)))
        << walk.screen.windows() << walk.said();
    walk.shoot("18-viewed");
    EXPECT_EQ(fileText(aliceViewed), "Pump house, first issue\n") << "the document's content";
    ASSERT_TRUE(walk.clickIn("Message", 510, 386));   // Cancel
    EXPECT_TRUE(walk.gone("Message"));
    bobDesktop.end(SIGTERM);
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
