// client/commands/tests/walk/checkout_walk_test.cpp — Documents -> Check out
// as a person meets it on the library `make run` creates, on a virtual
// display, every step a click or a key of the person's: the folder browser
// the check-out asks with starts at the person's home, so OK pressed at once
// puts the file there, never into the root folder; later it starts at the
// folder the person chose last.

#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qantest::MakeRunWalk;
using namespace qantest::desktopwalk;

constexpr const char* kAdmin = "admin";
constexpr const char* kWalkPassword = "checkout-walk-secret";

// A row of the list chosen (0 the first) and Documents -> Check out: the
// browser that asks where to.
void checkOutRow(const MakeRunWalk& walk, int row)
{
    ASSERT_NO_FATAL_FAILURE(clickRow(walk.hand(), row)) << walk.said();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kCheckOutItemY));
    walk.shown(kBrowser);
}

// The library has stored `count` files of content: each add is listed by
// the desktop once the server has acknowledged it, and a loaded machine may
// take longer than any fixed wait.
bool stored(const MakeRunWalk& walk, std::size_t count)
{
    const fs::path content = walk.home / "repositories" / "Default" / "content";
    return qantest::waitUntil(
        [&] {
            std::size_t files = 0;
            std::error_code ec;
            for (fs::recursive_directory_iterator it(content, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && it->path().extension() == ".lob")
                    ++files;
            return files >= count;
        },
        std::chrono::seconds(60));
}

bool comes(const fs::path& file)
{
    return qantest::waitUntil([&] { return fs::exists(file); }, std::chrono::seconds(60));
}

TEST(CheckOutWalk, TheFolderBrowserStartsAtTheHomeAndThenAtTheFolderChosenLast)
{
    const fs::path home = qantest::freshFolder("checkout-walk-home");
    MakeRunWalk walk{"checkout-walk", kAdmin, kWalkPassword, {{"HOME", home.string()}}};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const fs::path own = qantest::freshFolder("checkout-walk-files");
    // Names of their own, so that a file in the root folder is this walk's.
    const std::string tag = std::to_string(::getpid());
    const std::string first = "plan-" + tag + ".txt";
    std::ofstream(own / first) << "the first plan\n";
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    addDocument(walk.hand(), own / first, "first plan");
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << walk.said();
    ASSERT_TRUE(stored(walk, 1)) << walk.said();
    ASSERT_TRUE(listsRow(walk.hand(), 0)) << "the list shows no document" << walk.said();

    // OK at once: the file comes into the person's home.
    checkOutRow(walk, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    walk.shoot("1-browser");
    ASSERT_TRUE(walk.clickIn(kBrowser, kBrowserOk[0], kBrowserOk[1]));
    ASSERT_TRUE(walk.gone(kBrowser));
    const bool inHome = comes(home / first);
    walk.shoot("2-checked-out");
    EXPECT_TRUE(inHome) << "checked out into the home " << home;
    EXPECT_FALSE(fs::exists(fs::path("/") / first)) << "checked out into the root folder";
    fs::remove(fs::path("/") / first);

    // A folder the person types for the next check-out is where the one
    // after it starts: OK at once puts that file there.
    const fs::path working = qantest::freshFolder("checkout-walk-working");
    const std::string second = "report-" + tag + ".txt", third = "survey-" + tag + ".txt";
    std::ofstream(own / second) << "the report\n";
    std::ofstream(own / third) << "the survey\n";
    addDocument(walk.hand(), own / second, "report");
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << walk.said();
    addDocument(walk.hand(), own / third, "survey");
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << walk.said();
    ASSERT_TRUE(stored(walk, 3)) << walk.said();
    ASSERT_TRUE(listsRow(walk.hand(), 2)) << "the list shows no third document" << walk.said();   // in the order added
    checkOutRow(walk, 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(chooseFolder(walk.hand(), working));
    ASSERT_TRUE(comes(working / second)) << "checked out into the typed folder " << working << walk.said();
    checkOutRow(walk, 2);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    walk.shoot("3-browser-again");
    ASSERT_TRUE(walk.clickIn(kBrowser, kBrowserOk[0], kBrowserOk[1]));
    ASSERT_TRUE(walk.gone(kBrowser));
    const bool inWorking = comes(working / third);
    walk.shoot("4-checked-out-again");
    EXPECT_TRUE(inWorking) << "checked out into the folder used last " << working;
    EXPECT_FALSE(fs::exists(home / third)) << "checked out into the home, not the folder used last";
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
