/*
 * Checks how the language code, the default date and time pictures and the two formatters follow
 * the environment and the picture given. The environment is changed through scoped helpers, and
 * the formatters are handed fixed records, so results do not depend on the day of the run. A
 * picture is read letter run by letter run, and each formatter treats the other's letters as plain
 * text. When a record is refused, the output string must stay as it was.
 */
#include "platform/locale.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using qantest::ScopedEnvironment;
using qantest::systemTime;

// Keeps a null apart from an empty string, so that a case can ask for a variable that is absent or
// for one that is present but empty.
std::optional<std::string> value(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// The two records complement each other: this one has a two-digit day and an hour past noon, the
// other single digits throughout, so that padding and the 12-hour clock both show.
const SYSTEMTIME kAfternoon = systemTime(2024, 1, 31, 13, 45, 7, 123);   // a Wednesday
const SYSTEMTIME kMorning = systemTime(2005, 3, 4, 9, 5, 3);             // a Friday

TEST(LocaleLanguage, ComesFromTheSettingElseFromTheLocaleOfTheEnvironment)
{
    struct Case {
        const char* setting;
        const char* lcAll;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"ENG", nullptr, "ja_JP.UTF-8", "ENG"},   // the setting wins
        {"esm", nullptr, nullptr, "ESM"},         // in upper case
        {"", nullptr, "en_GB.UTF-8", "ENG"},      // an empty setting counts as none
        {nullptr, nullptr, "en_US.UTF-8", "ENU"},
        {nullptr, nullptr, "es_MX", "ESM"},
        {nullptr, nullptr, "ja_JP.eucJP", "JPN"},
        {nullptr, nullptr, "he_IL.UTF-8", "HEB"},
        {nullptr, nullptr, "ar_EG.UTF-8", "ARE"},
        {nullptr, nullptr, "ar_SA.UTF-8", "ARA"},
        {nullptr, nullptr, "de_LU.UTF-8@euro", "DEU"},   // a territory not listed: the language's own
        {nullptr, nullptr, "xx_YY.UTF-8", "ENU"},        // a language not listed
        {nullptr, nullptr, "C", "ENU"},
        {nullptr, nullptr, nullptr, "ENU"},
        {nullptr, "fr_CA.UTF-8", "en_GB.UTF-8", "FRC"},   // LC_ALL before LANG
        {nullptr, "", "en_GB.UTF-8", "ENG"},
    };
    for (const Case& c : cases) {
        // All three variables are governed in every case, even those the case leaves null;
        // otherwise an LC_ALL from the shell that runs the test would win over the case's LANG.
        ScopedEnvironment setting("QAN_LANGUAGE", value(c.setting));
        ScopedEnvironment all("LC_ALL", value(c.lcAll));
        ScopedEnvironment lang("LANG", value(c.lang));
        EXPECT_EQ(plat::localeLanguageAbbreviation(), c.expected)
            << (c.setting ? c.setting : "-") << " " << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(LocalePictures, AreThoseOfEnglishUnitedStatesUnlessSet)
{
    {
        // Lives only for this block, so it is gone before the variables below are set.
        qantest::LocalePictures pictures;
        EXPECT_EQ(plat::localeShortDatePicture(), "M/d/yyyy");
        EXPECT_EQ(plat::localeLongDatePicture(), "dddd, MMMM d, yyyy");
        EXPECT_EQ(plat::localeTimePicture(), "h:mm:ss tt");
    }
    ScopedEnvironment shortDate("QAN_SHORT_DATE_FORMAT", "dd.MM.yyyy");
    ScopedEnvironment time("QAN_TIME_FORMAT", "HH:mm");
    EXPECT_EQ(plat::localeShortDatePicture(), "dd.MM.yyyy");
    std::string text;
    // Null and empty both select the default picture, and that default is the one just set in the
    // environment, not the English one checked above.
    ASSERT_TRUE(plat::formatDate(text, kAfternoon, nullptr));
    EXPECT_EQ(text, "31.01.2024") << "a null picture is the short date";
    ASSERT_TRUE(plat::formatTime(text, kAfternoon, ""));
    EXPECT_EQ(text, "13:45") << "an empty picture is the time picture";
}

TEST(DatePicture, FormatsAsTheWindowsDateFormatterDoes)
{
    // The length of a run picks the form: for 4 March 2005, y gives 5, yy gives 05, and yyyyy
    // still gives 2005. A run of d longer than four is the full day name. Two quotes in a row make
    // one quote, inside quoted text or outside it, and quoted text left open runs to the end of
    // the picture.
    struct Case {
        const char* picture;
        SYSTEMTIME date;
        const char* expected;
    } cases[] = {
        {"M/d/yyyy", kAfternoon, "1/31/2024"},
        {"dddd, MMMM d, yyyy", kAfternoon, "Wednesday, January 31, 2024"},
        {"ddd dd MMM yy", kMorning, "Fri 04 Mar 05"},
        {"d/M/y", kMorning, "4/3/5"},
        {"yyyyy", kMorning, "2005"},
        {"yyyy'-'MM'-'dd'-'", kAfternoon, "2024-01-31-"},
        {"gg yyyy", kAfternoon, "A.D. 2024"},
        {"'day' d 'o''clock'", kAfternoon, "day 31 o'clock"},
        {"''d''", kAfternoon, "'31'"},
        {"d 'open quote", kAfternoon, "31 open quote"},
        {"h:mm tt", kAfternoon, "h:mm tt"},   // time letters are text in a date picture
        {"dddddd", systemTime(2024, 2, 29), "Thursday"},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(plat::formatDate(text, c.date, c.picture)) << c.picture;
        EXPECT_EQ(text, c.expected) << c.picture;
    }
}

TEST(TimePicture, FormatsAsTheWindowsTimeFormatterDoes)
{
    // The two flags act separately. Without the marker, the blank beside it goes too, before or
    // after: "tt h:mm" gives "1:45". With the 24-hour flag alone, h counts to 23 but the marker
    // stays, hence "13:45 PM".
    constexpr unsigned k24NoMarker = plat::kTimeForce24HourFormat | plat::kTimeNoTimeMarker;
    struct Case {
        const char* picture;
        SYSTEMTIME time;
        unsigned flags;
        const char* expected;
    } cases[] = {
        {"h:mm:ss tt", kAfternoon, 0, "1:45:07 PM"},
        {"hh:mm:ss t", kMorning, 0, "09:05:03 A"},
        {"H:m:s", kMorning, 0, "9:5:3"},
        {"HH'.'mm'.'ss", kAfternoon, 0, "13.45.07"},
        {"h tt", systemTime(2024, 1, 1, 0), 0, "12 AM"},
        {"h:mm tt", systemTime(2024, 1, 1, 12), 0, "12:00 PM"},
        {"h:mm:ss tt", kAfternoon, k24NoMarker, "13:45:07"},
        {"tt h:mm", kAfternoon, plat::kTimeNoTimeMarker, "1:45"},
        {"h:mm tt", kAfternoon, plat::kTimeForce24HourFormat, "13:45 PM"},
        {"d/M h", kAfternoon, 0, "d/M 1"},   // date letters are text in a time picture
        {"'at' h 'o''clock'", kAfternoon, 0, "at 1 o'clock"},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(plat::formatTime(text, c.time, c.picture, c.flags)) << c.picture;
        EXPECT_EQ(text, c.expected) << c.picture << " flags " << c.flags;
    }
}

TEST(DateAndTimePictures, RefuseRecordsThatAreNoDateOrTime)
{
    // 2023 is no leap year and April has 30 days, so the day is checked against its month and
    // year. The last day of 1600 lies just before 1601, where Windows file times begin.
    for (const SYSTEMTIME& date : {systemTime(2023, 2, 29), systemTime(2024, 13, 1), systemTime(2024, 4, 31),
                                   systemTime(1600, 12, 31), systemTime(2024, 0, 1), systemTime(2024, 1, 0)}) {
        std::string text = "kept";
        EXPECT_FALSE(plat::formatDate(text, date, "d")) << date.wYear << "-" << date.wMonth << "-" << date.wDay;
        EXPECT_EQ(text, "kept");
    }
    // Each record has one field a single step past its greatest value: hour 24, minute 60, second
    // 60 and millisecond 1000. The picture shows only the hour, yet the other fields are checked
    // too.
    for (const SYSTEMTIME& time : {systemTime(2024, 1, 1, 24), systemTime(2024, 1, 1, 0, 60),
                                   systemTime(2024, 1, 1, 0, 0, 60), systemTime(2024, 1, 1, 0, 0, 0, 1000)}) {
        std::string text = "kept";
        EXPECT_FALSE(plat::formatTime(text, time, "h"));
        EXPECT_EQ(text, "kept");
    }
    // Only its own fields count: a date with a bad time, and a time on no date, are fine.
    std::string text;
    EXPECT_TRUE(plat::formatDate(text, systemTime(2024, 2, 29, 99), "d"));
    EXPECT_TRUE(plat::formatTime(text, systemTime(0, 0, 0, 23, 59, 59, 999), "H"));
}

} // namespace
