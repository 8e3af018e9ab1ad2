/*
 * Runs plat::formatMessage over tables of format strings and compares the whole result text. The
 * tests cover numbered inserts with optional printf-style conversions between exclamation marks,
 * the percent escapes, and the refusals. On success the output is replaced, on refusal it keeps
 * its old text. An insert number beyond the list is no error and stays in the text as written.
 */
#include "platform/msgformat.h"

#include "platform/winerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::MessageInsert;

TEST(MessageFormat, FillsInsertsAndEscapes)
{
    const std::string owned = "owned";
    // Fourteen inserts, so %15 is the first number beyond the list. At most two digits are read:
    // %123 is insert 12 followed by a 3.
    const std::vector<MessageInsert> inserts = {"doc.txt", 42, -7, 3u, 2.5, owned, std::string_view("view"),
                                                8, 9, 10, 11, 12, 0xFFFFFFFFu, -1LL};
    // Integers are converted at their own width: -7 under u gives 4294967289 (2^32 - 7), and the
    // 64-bit -1 under x gives sixteen f digits.
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"no inserts", "no inserts"},
        {"%1 has %2 pages", "doc.txt has 42 pages"},
        {"%2 then %1, %1 again", "42 then doc.txt, doc.txt again"},
        {"%3 %4 %5 %6 %7", "-7 3 2.5 owned view"},
        {"%12 and %1x and %123", "12 and doc.txtx and 123"},
        {"%2!d! [%2!5d!] [%2!-5d!] [%2!05d!] %2!x! %2!X! %2!#o!", "42 [   42] [42   ] [00042] 2a 2A 052"},
        {"%3!u! %3!x! %4!d! %2!ld! %2!I64d! %2!lu!", "4294967289 fffffff9 3 42 42 42"},
        {"[%1!10s!] [%1!-10s!] [%1!.3s!]", "[   doc.txt] [doc.txt   ] [doc]"},
        {"%5!.2f! %5!e! %5!g!", "2.50 2.500000e+00 2.5"},
        {"%2!c!%2!c!", "**"},
        {"100%% sure%. %! done", "100% sure. ! done"},
        {"a%nb%tc%bd%re", "a\r\nb\tc d\re"},
        {"stop here%0 not this", "stop here"},
        {"%13!d! %13 %14!x! %14", "-1 4294967295 ffffffffffffffff -1"},
        {"%15 and %99 stay; %15!d! too", "%15 and %99 stay; %15!d! too"},
        {"odd %z and %-", "odd %z and %-"},
        {"trailing %", "trailing %"},
        {"line\r\nbreaks kept", "line\r\nbreaks kept"},
    };
    for (const auto& c : cases) {
        // The junk must be gone afterwards, also for the empty format.
        std::string out = "junk";
        ASSERT_EQ(plat::formatMessage(out, c.format, inserts), plat::ERROR_SUCCESS) << c.format;
        EXPECT_EQ(out, c.expected) << c.format;
    }
}

TEST(MessageFormat, NeverReadsPastTheInsertsGiven)
{
    std::string out;
    ASSERT_EQ(plat::formatMessage(out, "%1 %2 %3", {"only"}), plat::ERROR_SUCCESS);
    EXPECT_EQ(out, "only %2 %3");
    ASSERT_EQ(plat::formatMessage(out, "%1!d!", {}), plat::ERROR_SUCCESS);
    EXPECT_EQ(out, "%1!d!");
    // A null text pointer is printed as (null), not refused.
    const char* nothing = nullptr;
    ASSERT_EQ(plat::formatMessage(out, "[%1]", {nothing}), plat::ERROR_SUCCESS);
    EXPECT_EQ(out, "[(null)]");
}

TEST(MessageFormat, RefusesBadConversionsAndLeavesTheOutputAlone)
{
    // With these inserts 1 is a text, 2 an integer and 3 a real, so the last four formats fail on
    // the insert's type alone.
    for (const char* format : {
             "%1!d",           // unclosed
             "%1!!",           // empty
             "%1!q!",          // unknown letter
             "%1!dd!",         // two letters
             "%1!*d!",         // width from the arguments
             "%1!99999d!",     // absurd width
             "%1!.99999d!",    // absurd precision
             "%1!n!",          // writes through a pointer
             "%2!s!",          // text conversion for a number
             "%1!d!",          // number conversion for a text
             "%3!d!",          // number conversion for a real
             "%2!f!",          // real conversion for a number
         }) {
        std::string out = "untouched";
        EXPECT_EQ(plat::formatMessage(out, format, {"text", 42, 1.5}), plat::ERROR_INVALID_PARAMETER) << format;
        EXPECT_EQ(out, "untouched") << format;
    }
    std::string out = "untouched";
    EXPECT_EQ(plat::formatMessage(out, nullptr, {}), plat::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(out, "untouched");
}

TEST(MessageFormat, LongInsertsAreWhole)
{
    const std::string big(5000, 'x');
    std::string out;
    ASSERT_EQ(plat::formatMessage(out, "<%1!s!><%2!4000d!>", {big, 1}), plat::ERROR_SUCCESS);
    // 5000 x's, a number padded to 4000 and four angle brackets make 9004 characters.
    EXPECT_EQ(out.size(), 5000u + 4000u + 4u);
    EXPECT_EQ(out.substr(0, 3), "<xx");
    EXPECT_EQ(out.substr(out.size() - 3), " 1>");
}

} // namespace
