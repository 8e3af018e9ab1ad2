/*
 * Checks the conversions between calendar records (SYSTEMTIME), counts of 100-nanosecond ticks
 * since the start of 1601 (FILETIME) and automation dates (DATE), and the shift between UTC and
 * local time. The tests walk tables of cases, and several convert the result back to show that
 * nothing was lost. The local-time tests set TZ before they convert, because the zone in force
 * decides the answer. Several refusals are tried on outputs filled beforehand, which must come
 * back unchanged.
 */
#include "platform/systemtime.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qantest::ScopedEnvironment;
using qantest::kNewYork;
using qantest::kBerlin;
using qantest::kKolkata;
using qantest::systemTime;

// Leaves out wDayOfWeek, because the expected records are built without a weekday while the
// conversions fill one in. The round-trip test compares the weekday separately.
bool sameMoment(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

std::string show(const SYSTEMTIME& t)
{
    // Invalid records are printed too, so the fields may have any WORD value. Even with all eight
    // at 65535 the text is 57 characters and fits.
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u (weekday %u)", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

TEST(FileTime, RoundTripsRecordsAndFillsTheWeekday)
{
    struct Case {
        SYSTEMTIME time;
        // One second is 10,000,000 ticks: the 134774 days from 1601 to 1970 are 11644473600
        // seconds, hence 116444736000000000.
        std::uint64_t ticks;
        WORD weekday;
    } cases[] = {
        {systemTime(1601, 1, 1), 0, 1},
        {systemTime(1970, 1, 1), 116444736000000000, 4},
        {systemTime(2024, 1, 31, 13, 45, 7, 123), 133511823071230000, 3},
        {systemTime(2000, 2, 29, 23, 59, 59, 999), 125963423999990000, 2},
    };
    for (const Case& c : cases) {
        FILETIME ticks{};
        ASSERT_TRUE(plat::systemTimeToFileTime(c.time, ticks)) << show(c.time);
        EXPECT_EQ(plat::fileTimeTicks(ticks), c.ticks) << show(c.time);
        SYSTEMTIME back{};
        ASSERT_TRUE(plat::fileTimeToSystemTime(ticks, back));
        EXPECT_TRUE(sameMoment(back, c.time)) << show(back);
        EXPECT_EQ(back.wDayOfWeek, c.weekday) << show(back);
    }
    // The largest signed 64-bit count is the last one accepted and falls in the year 30828. One
    // tick more, 1 << 63, is refused and must leave the output record alone.
    SYSTEMTIME last{};
    ASSERT_TRUE(plat::fileTimeToSystemTime(plat::fileTimeFromTicks(std::numeric_limits<std::int64_t>::max()), last));
    EXPECT_EQ(last.wYear, 30828);
    SYSTEMTIME untouched = systemTime(1999, 1, 1);
    EXPECT_FALSE(plat::fileTimeToSystemTime(plat::fileTimeFromTicks(1ull << 63), untouched));
    EXPECT_EQ(untouched.wYear, 1999);
}

TEST(FileTime, RefusesRecordsThatAreNoMoment)
{
    // Each record breaks one limit or more: before 1601, the year 30828, a day its month lacks,
    // month 13, hour 24, 1000 milliseconds, all zero. The year 30828 is refused here although the
    // opposite conversion can produce it, so the two directions do not accept the same range.
    for (const SYSTEMTIME& t : {systemTime(1600, 12, 31, 23, 59, 59), systemTime(30828, 1, 1), systemTime(2023, 2, 29),
                                systemTime(2024, 6, 31), systemTime(2024, 13, 1), systemTime(2024, 1, 1, 24),
                                systemTime(2024, 1, 1, 0, 0, 0, 1000), systemTime(0, 0, 0)}) {
        // The 7 is a marker: finding it again shows that a refused conversion wrote nothing there.
        FILETIME ticks{7, 7};
        EXPECT_FALSE(plat::systemTimeToFileTime(t, ticks)) << show(t);
        EXPECT_EQ(ticks.dwLowDateTime, 7u);
    }
}

TEST(LocalTime, UsesTheOffsetInForceAtTheMoment)
{
    struct Case {
        const char* zone;
        SYSTEMTIME utc;
        // New York is five hours behind UTC in January and four in July, so 12:00 UTC gives 07:00
        // and 08:00. The third New York case crosses into the previous year, and the Kolkata one
        // has a half-hour offset: 08:15:07 becomes 13:45:07.
        SYSTEMTIME local;
    } cases[] = {
        {"UTC0", systemTime(2024, 1, 15, 12), systemTime(2024, 1, 15, 12)},
        {kNewYork, systemTime(2024, 1, 15, 12, 0, 0, 250), systemTime(2024, 1, 15, 7, 0, 0, 250)},
        {kNewYork, systemTime(2024, 7, 15, 12), systemTime(2024, 7, 15, 8)},
        {kNewYork, systemTime(2024, 1, 1, 3), systemTime(2023, 12, 31, 22)},
        {kBerlin, systemTime(2024, 7, 15, 12), systemTime(2024, 7, 15, 14)},
        {kKolkata, systemTime(2024, 1, 31, 8, 15, 7), systemTime(2024, 1, 31, 13, 45, 7)},
    };
    for (const Case& c : cases) {
        ScopedEnvironment tz("TZ", c.zone);
        FILETIME utc{}, local{}, back{};
        ASSERT_TRUE(plat::systemTimeToFileTime(c.utc, utc));
        ASSERT_TRUE(plat::utcToLocalFileTime(utc, local)) << c.zone;
        SYSTEMTIME shown{};
        ASSERT_TRUE(plat::fileTimeToSystemTime(local, shown));
        EXPECT_TRUE(sameMoment(shown, c.local)) << c.zone << ": " << show(shown);
        // The way back must find the same offset from local time alone. No case lies in the hour
        // that repeats in autumn, so each local time has one answer.
        ASSERT_TRUE(plat::localToUtcFileTime(local, back));
        EXPECT_EQ(plat::fileTimeTicks(back), plat::fileTimeTicks(utc)) << c.zone << ": " << show(c.utc);
    }
}

TEST(LocalTime, ReadsTheSkippedHourAsIfTheClocksHadNotMoved)
{
    struct Case {
        const char* zone;
        SYSTEMTIME local;
        // The offset from before the change applies. In New York 02:30 plus five hours is 07:30
        // UTC, which clocks there show as 03:30; in Berlin 02:30 minus one hour is 01:30 UTC.
        SYSTEMTIME utc;
    } cases[] = {
        {kNewYork, systemTime(2024, 3, 10, 2, 30), systemTime(2024, 3, 10, 7, 30)},   // 02:30 EST
        {kBerlin, systemTime(2024, 3, 31, 2, 30), systemTime(2024, 3, 31, 1, 30)},    // 02:30 CET
    };
    for (const Case& c : cases) {
        ScopedEnvironment tz("TZ", c.zone);
        FILETIME local{}, utc{};
        ASSERT_TRUE(plat::systemTimeToFileTime(c.local, local));
        ASSERT_TRUE(plat::localToUtcFileTime(local, utc));
        SYSTEMTIME shown{};
        ASSERT_TRUE(plat::fileTimeToSystemTime(utc, shown));
        EXPECT_TRUE(sameMoment(shown, c.utc)) << c.zone << ": " << show(shown);
    }
    // Moving the first moments of 1601 west of UTC would leave the file-time range.
    ScopedEnvironment tz("TZ", kNewYork);
    FILETIME local{};
    EXPECT_FALSE(plat::utcToLocalFileTime(plat::fileTimeFromTicks(0), local));
}

TEST(AutomationDate, CountsDaysFromTheEndOf1899WithTheTimeRunningForward)
{
    struct Case {
        SYSTEMTIME time;
        // The whole part counts days from 30 December 1899 and the fraction is the time of day,
        // even for negative dates. So -1.25 is one day back at 06:00 and -1.75 the same day at
        // 18:00, not an earlier moment.
        double date;
    } cases[] = {
        {systemTime(1899, 12, 30), 0.0},
        {systemTime(1900, 1, 1), 2.0},
        {systemTime(2024, 1, 31, 12), 45322.5},
        {systemTime(1899, 12, 29, 6), -1.25},
        {systemTime(1899, 12, 29, 18), -1.75},
        {systemTime(100, 1, 1), -657434.0},
        {systemTime(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0},
    };
    for (const Case& c : cases) {
        DATE date = 0;
        ASSERT_TRUE(plat::systemTimeToVariantTime(c.time, date)) << show(c.time);
        EXPECT_DOUBLE_EQ(date, c.date) << show(c.time);
        SYSTEMTIME back{};
        ASSERT_TRUE(plat::variantTimeToSystemTime(c.date, back)) << c.date;
        EXPECT_TRUE(sameMoment(back, c.time)) << show(back);
    }
    DATE date = 0;
    // The 999 milliseconds are dropped, not rounded: rounding would give 12:00:01, about 0.0000116
    // of a day more.
    ASSERT_TRUE(plat::systemTimeToVariantTime(systemTime(2024, 1, 31, 12, 0, 0, 999), date));
    EXPECT_DOUBLE_EQ(date, 45322.5) << "milliseconds are not kept";
}

TEST(AutomationDate, RoundsToTheSecondAndRefusesWhatIsOutOfRange)
{
    struct Case {
        // One second is 1/86400 of a day. 45322.9999999 is under a hundredth of a second short of
        // midnight, so rounding must carry into the next day and here the next month. -1.9999999
        // is the end of 29 December and carries forward to the 30th.
        double date;
        SYSTEMTIME expected;
    } cases[] = {
        {45322.5 + 0.4 / 86400, systemTime(2024, 1, 31, 12)},
        {45322.5 + 0.6 / 86400, systemTime(2024, 1, 31, 12, 0, 1)},
        {45322.9999999, systemTime(2024, 2, 1)},
        {-1.9999999, systemTime(1899, 12, 30)},
        {-0.25, systemTime(1899, 12, 30, 6)},   // before the epoch the fraction still runs forward
    };
    for (const Case& c : cases) {
        SYSTEMTIME t{};
        ASSERT_TRUE(plat::variantTimeToSystemTime(c.date, t)) << c.date;
        EXPECT_TRUE(sameMoment(t, c.expected)) << c.date << ": " << show(t);
    }
    // 2958465.99999999 still lies within the last day of 9999, but rounding to the second would
    // carry it into the year 10000, so the range has to hold after rounding as well.
    for (double bad : {-657435.0, 2958466.0, 2958465.99999999, std::nan(""), HUGE_VAL}) {
        SYSTEMTIME t = systemTime(1999, 1, 1);
        EXPECT_FALSE(plat::variantTimeToSystemTime(bad, t)) << bad;
        EXPECT_EQ(t.wYear, 1999);
    }
    for (const SYSTEMTIME& t :
         {systemTime(99, 12, 31), systemTime(10000, 1, 1), systemTime(2024, 2, 30), systemTime(2024, 1, 1, 24)}) {
        DATE date = 7;
        EXPECT_FALSE(plat::systemTimeToVariantTime(t, date)) << show(t);
        EXPECT_EQ(date, 7);
    }
}

TEST(CurrentTime, LocalIsUtcMovedByTheZone)
{
    ScopedEnvironment tz("TZ", kKolkata);
    // The two clock readings are separate calls, so the difference is not exactly the offset. The
    // tolerance of 0.01 hour allows 36 seconds between them.
    const SYSTEMTIME utc = plat::currentSystemTime();
    const SYSTEMTIME local = plat::currentLocalTime();
    FILETIME a{}, b{};
    ASSERT_TRUE(plat::systemTimeToFileTime(utc, a));
    ASSERT_TRUE(plat::systemTimeToFileTime(local, b));
    // An hour is 36e9 ticks. Both counts become doubles before the subtraction, so the difference
    // keeps its sign. The rounding this brings is a few ticks, far below the tolerance.
    const double hours = (double(plat::fileTimeTicks(b)) - double(plat::fileTimeTicks(a))) / 36e9;
    EXPECT_NEAR(hours, 5.5, 0.01);
}

} // namespace
