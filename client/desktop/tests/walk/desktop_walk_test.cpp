// client/desktop/tests/walk/desktop_walk_test.cpp — the desktop as a person
// meets it on the library `make run` creates, on a virtual display, every
// step a click or a key of the person's: the first document added with
// Documents -> Add shows its title in the library's "<Default View>"; its
// links listed with Links -> List are an empty list, not a failure; after
// Log out neither the tree nor the list shows anything of the library.
// Documents -> Security offers the library's access-control lists.

#include "tests/support/make_run_walk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qantest::MakeRunWalk;

constexpr const char* kAdmin = "admin";
constexpr const char* kWalkPassword = "desktop-walk-secret";
constexpr const char* kDesktop = "Desktop";
constexpr const char* kNewDocument = "New Document";
constexpr const char* kLinks = "Compound-document links";
constexpr const char* kSecurity = "Security";
constexpr unsigned long kDown = 0xff54;

// Where the desktop that make run shows puts what the walk clicks, from its
// top left corner: its Documents menu and the menu's items, the view box and
// the list's first row.
constexpr int kDocumentsMenu[] = {40, 11};
constexpr int kMenuItemX = 40;
constexpr int kAddItemY = 33, kLinksItemY = 253, kSecurityItemY = 297;
constexpr int kLogOut[] = {139, 43};
constexpr int kViewBox[] = {463, 73};
constexpr int kDefaultViewItem[] = {450, 52};   // the first entry of the view box's list
constexpr int kFirstRow[] = {510, 140};

// The share of a part of the picture (from the desktop's corner) that is not
// the light background: a text drawn there raises it.
double inkIn(const std::string& picture, const std::array<int, 4>& desktop, int x, int y, int width, int height)
{
    const std::string out = qantest::commandOutput(
        qantest::VirtualScreen::kLook + "convert '" QAN_SCREENSHOT_DIR "/" + picture + ".png' -crop " +
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(desktop[0] + x) + "+" +
        std::to_string(desktop[1] + y) + " -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info: 2>&1");
    return out.empty() ? -1 : std::atof(out.c_str());
}

// Documents -> Add: the file's path typed into the file dialog, the first
// class picked from the form's popup, the title typed, OK.
void addDocument(const MakeRunWalk& walk, const fs::path& file, const std::string& title)
{
    ASSERT_TRUE(walk.clickIn(kDesktop, kDocumentsMenu[0], kDocumentsMenu[1]));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(walk.clickIn(kDesktop, kMenuItemX, kAddItemY));
    walk.shown("Add files");
    walk.type(file.string());
    walk.screen.press(MakeRunWalk::kReturn);
    ASSERT_TRUE(walk.clickIn(kNewDocument, 103, 64));   // the class box
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    walk.screen.press(kDown);
    walk.screen.press(MakeRunWalk::kReturn);
    std::this_thread::sleep_for(std::chrono::seconds(1));   // the class's fields come
    ASSERT_TRUE(walk.clickIn(kNewDocument, 200, 117));     // Title
    walk.type(title);
    ASSERT_TRUE(walk.clickIn(kNewDocument, 279, 284));     // OK
    ASSERT_TRUE(walk.gone(kNewDocument));
}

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
    ASSERT_NO_FATAL_FAILURE(addDocument(walk, file, "Pump plan"));

    // The library's "<Default View>", chosen from the view box: its Title
    // column, the first after the state, holds the title typed.
    ASSERT_TRUE(walk.clickIn(kDesktop, kViewBox[0], kViewBox[1]));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(walk.clickIn(kDesktop, kDefaultViewItem[0], kDefaultViewItem[1]));
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("1-default-view");
            return inkIn("desktop-walk-1-default-view", desktop, 440, 133, 42, 14) > 0.0;
        },
        std::chrono::seconds(30)))
        << "the default view shows no title" << walk.said();

    // Links -> List on the document: an empty list, and no error.
    ASSERT_TRUE(walk.clickIn(kDesktop, kFirstRow[0], kFirstRow[1]));
    ASSERT_TRUE(walk.clickIn(kDesktop, kDocumentsMenu[0], kDocumentsMenu[1]));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(walk.clickIn(kDesktop, kMenuItemX, kLinksItemY));
    ASSERT_TRUE(walk.clickIn(kLinks, 50, 331));   // List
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
    ASSERT_TRUE(walk.clickIn(kDesktop, kFirstRow[0], kFirstRow[1]));
    ASSERT_TRUE(walk.clickIn(kDesktop, kDocumentsMenu[0], kDocumentsMenu[1]));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(walk.clickIn(kDesktop, kMenuItemX, kSecurityItemY));
    const auto security = walk.shown(kSecurity);
    ASSERT_GT(security[2], 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    walk.shoot("3-security");
    EXPECT_GT(inkIn("desktop-walk-3-security", security, 14, 32, 300, 11), 0.0)
        << "Security offers no names" << walk.said();
    ASSERT_TRUE(walk.clickIn(kSecurity, security[2] - 52, security[3] - 23));   // Done
    ASSERT_TRUE(walk.gone(kSecurity));

    // Log out: the library's folders and its list go from sight.
    walk.shoot("4-logged-in");
    EXPECT_GT(inkIn("desktop-walk-4-logged-in", desktop, 86, 100, 90, 16), 0.0) << "the first folder shows";
    ASSERT_TRUE(walk.clickIn(kDesktop, kLogOut[0], kLogOut[1]));
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("5-logged-out");
            return inkIn("desktop-walk-5-logged-out", desktop, 86, 100, 90, 16) == 0.0 &&
                   inkIn("desktop-walk-5-logged-out", desktop, 440, 133, 300, 14) == 0.0;
        },
        std::chrono::seconds(30)))
        << "the library's folders or documents still show after Log out" << walk.said();
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
