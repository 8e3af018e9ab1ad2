// client/desktop/tests/walk/first_session_walk_test.cpp — steps of the
// README's first session as a person meets them on the desktop `make run`
// shows, by clicks and keys from outside: Documents -> History opens on the
// document's version with its title and file name shown above the list (not
// blank labels until a row is clicked), Documents -> Render renders with
// the first rendition offered as soon as the person presses Render, and the
// library's menu bar still offers Help -> About once logged in.

#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qantest::MakeRunWalk;
using namespace qantest::desktopwalk;

constexpr const char* kSessionAdmin = "admin";
constexpr const char* kSessionPassword = "first-session-secret";
constexpr const char* kHistoryWindow = "History";
constexpr const char* kRenderWindow = "Render";
// From the History window's corner: the values of its two fields (the
// starter's Title and File name), below their labels, and Close.
constexpr int kTitleValue[] = {8, 28, 150, 14}, kFileNameValue[] = {8, 70, 150, 14};
constexpr int kHistoryClose[] = {558, 284};
// From the Render window's corner: Render and Close.
constexpr int kRenderButton[] = {183, 555}, kRenderClose[] = {268, 555};
constexpr std::chrono::seconds kSessionShownWithin{90};
// The menu bar's Help, after the library's Documents, Folders and Library.
constexpr int kHelpMenu[] = {306, 11};
constexpr const char* kAboutWindow = "About";
constexpr unsigned long kKeyA = 0x61;   // About's mnemonic

bool somethingRenderedIn(const fs::path& folder)
{
    std::error_code ec;
    return fs::exists(folder, ec) && !fs::is_empty(folder, ec);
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
    ASSERT_TRUE(walk.clickIn(kDesktop, kFirstRow[0], kFirstRow[1]));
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
    ASSERT_TRUE(walk.clickIn(kHistoryWindow, kHistoryClose[0], kHistoryClose[1]));
    ASSERT_TRUE(walk.gone(kHistoryWindow));

    // Documents -> Render and at once Render: the starter's first rendition,
    // "PDF", makes its file in renditions/ of the data home.
    ASSERT_TRUE(walk.clickIn(kDesktop, kFirstRow[0], kFirstRow[1]));
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kRenderItemY));
    ASSERT_GT(walk.shown(kRenderWindow)[2], 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    walk.shoot("2-render");
    ASSERT_TRUE(walk.clickIn(kRenderWindow, kRenderButton[0], kRenderButton[1]));
    EXPECT_TRUE(qantest::waitUntil([&] { return somethingRenderedIn(walk.home / "renditions"); }, std::chrono::seconds(120)))
        << "Render pressed at once rendered nothing" << walk.said();
    walk.shoot("3-rendered");
    ASSERT_TRUE(walk.clickIn(kRenderWindow, kRenderClose[0], kRenderClose[1]));
    ASSERT_TRUE(walk.gone(kRenderWindow));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
