// client/desktop/tests/walk/empty_search_walk_test.cpp — Documents -> Search
// on the desktop make run shows, with nothing entered in the form: a click
// on Search tells the person that there is nothing to search for and how to
// say what he looks for, and the form stays open for it.

#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"
#include "tests/support/screen_words.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

namespace {

using qantest::MakeRunWalk;
using namespace qantest::desktopwalk;

constexpr const char* kAdmin = "admin";
constexpr const char* kWalkPassword = "empty-search-secret";
constexpr const char* kSearchForm = "Find documents";
constexpr const char* kTold = "Document Management";
constexpr int kSearchItemY = 407;
constexpr std::chrono::seconds kShownWithin{90};

// The words of a window in a picture of the walk's.
std::string wordsOf(const std::string& picture, const std::array<int, 4>& window)
{
    std::string read;
    for (const qantest::Word& w : qantest::wordsIn(QAN_SCREENSHOT_DIR "/empty-search-" + picture + ".png",
                                                   qantest::Box{window[0], window[1], window[2], window[3]}, 45))
        read += w.text + " ";
    return read;
}

TEST(EmptySearchWalk, SearchWithNothingEnteredSaysSoAndKeepsTheForm)
{
    MakeRunWalk walk{"empty-search", kAdmin, kWalkPassword};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(walk.hand(), kSearchItemY));
    const auto form = walk.shown(kSearchForm);
    ASSERT_GT(form[2], 0) << "Documents -> Search shows no form:\n" << walk.screen.windows() << walk.said();
    walk.shoot("1-form");

    walk.screen.press(MakeRunWalk::kReturn);   // Search, the form's default button
    const auto told = walk.shown(kTold);
    ASSERT_GT(told[2], 0) << "Search with nothing entered says nothing:\n" << walk.screen.windows() << walk.said();
    std::string read;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("2-told");
            read = wordsOf("2-told", told);
            return read.find("Nothing to search for") != std::string::npos;
        },
        kShownWithin))
        << "read: " << read;
    EXPECT_NE(read.find("Content"), std::string::npos) << "where to enter what is looked for; read: " << read;

    walk.screen.press(MakeRunWalk::kReturn);   // OK
    ASSERT_TRUE(walk.gone(kTold));
    EXPECT_GT(walk.shown(kSearchForm)[2], 0) << "the form stays open for the person to fill in" << walk.said();
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
