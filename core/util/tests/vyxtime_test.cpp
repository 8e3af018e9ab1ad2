/*
 * Checks the conversions between the system time record, the product's time string, ISO 8601
 * texts, seconds since 1970, date variants and display texts. The small helpers turn a record into
 * one comparable line, so a table row can hold both sides as text. Outputs are filled with a
 * recognisable old value before many calls, which shows whether a failing call clears them or
 * leaves them alone. Tests that depend on local time set TZ before converting, because the
 * expected values hold only for that zone.
 */
#include "core/util/vyxtime.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using qantest::ScopedEnvironment;
using qantest::kNewYork;
using qantest::kKolkata;
using qantest::systemTime;

// The number after the slash is the day of the week, counted from 0 for Sunday, so a wrongly
// derived weekday fails the comparison too.
std::string show(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u/%u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

std::string vyxTime(const SYSTEMTIME& t)
{
    // The old text shows through if the call reports success without writing.
    char text[64] = "junk";
    EXPECT_EQ(vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, &t), S_OK);
    return text;
}

std::string readVyxTime(const char* text)
{
    // Starts from a valid but unrelated date, so fields the reader does not set would show up in
    // the result.
    SYSTEMTIME t = systemTime(1999, 9, 9);
    EXPECT_EQ(vyxutil_timeGetSystemTimeFromVyxTimeString(&t, text), S_OK) << text;
    return show(t);
}

// ---- Product time string ------------------------------------------------------

TEST(VyxTimeString, WritesAndReadsBack)
{
    // The record stops at milliseconds, so the six-digit fraction ends in three zeros: 123 becomes
    // 123000.
    EXPECT_EQ(vyxTime(systemTime(2024, 1, 31, 13, 45, 7, 123)), "2024-01-31-13.45.07.123000");
    EXPECT_EQ(readVyxTime("2024-01-31-13.45.07.123000"), "2024-01-31 13:45:07.123/3") << "Wednesday filled in";
    EXPECT_EQ(vyxTime(systemTime(1601, 1, 1)), "1601-01-01-00.00.00.000000");
    EXPECT_EQ(vyxTime(systemTime(9999, 12, 31, 23, 59, 59, 999)), "9999-12-31-23.59.59.999000");

    // Eleven bytes hold ten characters and the null. The result is still S_OK, so a caller cannot
    // tell from it that the text was cut.
    char small[11] = "junk";
    const SYSTEMTIME t = systemTime(2024, 1, 31, 13, 45, 7, 123);
    EXPECT_EQ(vyxutil_timeGetVyxTimeStringFromSystemTime(small, sizeof small, &t), S_OK) << "cut, still written";
    EXPECT_STREQ(small, "2024-01-31");

    char text[32] = "junk";
    // 30 February is no date: the call fails and leaves an empty text instead of the old one.
    const SYSTEMTIME bad = systemTime(2024, 2, 30);
    EXPECT_EQ(vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, &bad), E_FAIL);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, nullptr), E_FAIL);
    EXPECT_EQ(vyxutil_timeGetVyxTimeStringFromSystemTime(nullptr, 32, &t), E_FAIL);
}

TEST(VyxTimeString, ReaderTakesTextsNumbersAndDamagedTexts)
{
    // A text with no '-' after its first character is read as seconds since 1970, so "86400" is
    // one day later. Other texts are read field by field. A date that cannot exist gives the start
    // of 1601 and still S_OK. The last field counts microseconds, so ".5" is 5 microseconds, which
    // is 0 ms.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"86400", "1970-01-02 00:00:00.000/5"},
        {"-5", "1969-12-31 23:59:55.000/3"},   // its only '-' is the first character
        {"  42xyz", "1970-01-01 00:00:42.000/4"},
        {"99999999999", "2038-01-19 03:14:07.000/2"},   // a 32-bit count, saturated
        {"0000-00-00-00.00.00.000000", "1601-01-01 00:00:00.000/1"},
        {"2024-02-30-00.00.00.000000", "1601-01-01 00:00:00.000/1"},
        {"2024-01-31-24.00.00.000000", "1601-01-01 00:00:00.000/1"},
        {"2024-01-31", "2024-01-31 00:00:00.000/3"},   // missing fields are 0
        {"2024-01-31-13.45.07.999999", "2024-01-31 13:45:07.999/3"},
        {"2024-01-31-13.45.07.5", "2024-01-31 13:45:07.000/3"},   // microseconds, not a fraction
        {"2024-01-31-13.45", "2024-01-31 13:45:00.000/3"},
        {"abc-def", "1601-01-01 00:00:00.000/1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readVyxTime(c.text), c.expected) << c.text;

    // An empty text is a failure, unlike a damaged one, which is read as 1601.
    SYSTEMTIME t = systemTime(1999, 9, 9);
    EXPECT_EQ(vyxutil_timeGetSystemTimeFromVyxTimeString(&t, ""), E_FAIL);
    EXPECT_EQ(vyxutil_timeGetSystemTimeFromVyxTimeString(&t, nullptr), E_FAIL);
    EXPECT_EQ(vyxutil_timeGetSystemTimeFromVyxTimeString(nullptr, "86400"), E_FAIL);
}

TEST(VyxTimeString, ShapeTestLooksAtTheFirst26Characters)
{
    struct Case {
        const char* text;
        BOOL expected;
    } cases[] = {
        {"2024-01-31-13.45.07.123000", 1},
        {"0000-00-00-00.00.00.000000", 1},
        {"2024-01-31-13.45.07.123000 and more", 1},
        {"9999-99-99-99.99.99.999999", 1},   // the shape, not the date
        {"2024-01-31-13.45.07.12300", 0},
        {"2024-01-31-13:45:07.123000", 0},
        {"2024-01-31T13.45.07.123000", 0},
        {"2024-01-31-13.45.07.12300x", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyxutil_timeStringIsVyxTimeString(c.text), c.expected) << (c.text ? c.text : "(null)");
}

// ---- ISO 8601 ----------------------------------------------------------------------

TEST(Iso8601, EveryShapeGivesItsProductTimeString)
{
    // The offset is taken off to reach UTC: 13:45:07 at -05:00 is 18:45:07, and at +05:30 it is
    // 08:15:07. A time moved by an offset keeps only milliseconds, so .123456 becomes 123000,
    // while a time with Z keeps six digits and drops the seventh.
    struct Case {
        const char* iso;
        const char* expected;
    } cases[] = {
        {"2024-01-31T13:45:07.5-05:00", "2024-01-31-18.45.07.500000"},   // 1
        {"2024-01-31T13:45:07.123456+05:30", "2024-01-31-08.15.07.123000"},   // 2
        {"2024-01-31T13:45:07-05:00", "2024-01-31-18.45.07.000000"},   // 3
        {"2024-01-31T13:45:07+05:30", "2024-01-31-08.15.07.000000"},   // 4
        {"2024-01-31T13:45:07.5Z", "2024-01-31-13.45.07.500000"},   // 5
        {"2024-01-31T13:45:07.1234567Z", "2024-01-31-13.45.07.123456"},   // 5, past six digits
        {"2024-01-31T23:45-00:30", "2024-02-01-00.15.00.000000"},   // 6, across midnight
        {"2024-01-01T01:45+02:00", "2023-12-31-23.45.00.000000"},   // 7, across the year
        {"2024-01-31T13:45:07Z", "2024-01-31-13.45.07.000000"},   // 8
        {"2024-01-31T13:45:07", "2024-01-31-13.45.07.000000"},   // 8 without its Z
        {"2024-01-31T13:45Z", "2024-01-31-13.45.00.000000"},   // 9
        {"2024-01-31", "2024-01-31-00.00.00.000000"},   // 10
        {"2024-01", "2024-01-01-00.00.00.000000"},   // 11
        {"2024", "2024-01-01-00.00.00.000000"},   // 12
        {"2024-02-29T12:00:00+00:00", "2024-02-29-12.00.00.000000"},
    };
    for (const Case& c : cases) {
        char text[64] = "untouched";
        vyxutil_timeGetVyxTimeStringFromISO8601TimeString(text, sizeof text, c.iso);
        EXPECT_STREQ(text, c.expected) << c.iso;
        // The shape test has to agree with the converter: whatever is converted here must also be
        // recognised.
        EXPECT_EQ(vyxutil_timeStringIsISO8601TimeString(c.iso), 1) << c.iso;
    }
}

TEST(Iso8601, TextsOfNoShapeWriteNothing)
{
    // A text needs at least a four-digit year at its start. The converter's result is not looked
    // at; an unchanged buffer is the sign that nothing was recognised.
    for (const char* iso : {"", "abc", "24", "12abc", "T13:45", "-2024", "1-01-2024"}) {
        char text[64] = "untouched";
        vyxutil_timeGetVyxTimeStringFromISO8601TimeString(text, sizeof text, iso);
        EXPECT_STREQ(text, "untouched") << iso;
        EXPECT_EQ(vyxutil_timeStringIsISO8601TimeString(iso), 0) << iso;
    }
    EXPECT_EQ(vyxutil_timeStringIsISO8601TimeString(nullptr), 0);

    // A time with an offset has to be a real time to be moved.
    char text[64] = "untouched";
    // Taking off the hour leads to 23:30 on the last day of 1600, before the first time a record
    // can be converted from, so nothing is written.
    vyxutil_timeGetVyxTimeStringFromISO8601TimeString(text, sizeof text, "1601-01-01T00:30+01:00");
    EXPECT_STREQ(text, "untouched");
}

TEST(Iso8601, FromTheProductTimeStringKeepsTenthsOfASecond)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2024-01-31-13.45.07.123000", "2024-01-31T13:45:07.1Z"},
        {"1601-01-01-00.00.00.000000", "1601-01-01T00:00:00.0Z"},
    };
    for (const Case& c : cases) {
        char iso[64] = "untouched";
        vyxutil_timeGetISO8601TimeStringFromVyxTimeString(iso, sizeof iso, c.text);
        EXPECT_STREQ(iso, c.expected) << c.text;
    }
    // This direction wants the full 26-character form. "2024-01-31" is refused here, although the
    // reader above accepts it and takes the missing fields as 0.
    for (const char* bad : {"", "2024-01-31", "2024-01-31-13.45.07", "junk"}) {
        char iso[64] = "untouched";
        vyxutil_timeGetISO8601TimeStringFromVyxTimeString(iso, sizeof iso, bad);
        EXPECT_STREQ(iso, "untouched") << bad;
    }
}

// ---- Seconds, local time, automation dates --------------------------------------------

TEST(TimeConversion, SecondsRoundTripThroughTheRecord)
{
    // The rows cover both ends of the 32-bit range, values on either side of 1970 and one beyond
    // 2038. -11644473600 is the start of 1601, the earliest time allowed.
    struct Case {
        LONGLONG seconds;
        const char* utc;
    } cases[] = {
        {0, "1970-01-01 00:00:00.000/4"},
        {1706708707, "2024-01-31 13:45:07.000/3"},
        {INT_MAX, "2038-01-19 03:14:07.000/2"},
        {-1, "1969-12-31 23:59:59.000/3"},
        {INT_MIN, "1901-12-13 20:45:52.000/5"},
        {4102444800, "2100-01-01 00:00:00.000/5"},
        {-11644473600, "1601-01-01 00:00:00.000/1"},
    };
    for (const Case& c : cases) {
        SYSTEMTIME t{};
        ASSERT_EQ(vyxutil_timeGetSystemTimeFromTime64(&t, c.seconds), S_OK) << c.seconds;
        EXPECT_EQ(show(t), c.utc);
        // The 7 is replaced on success, so a call that returns S_OK without storing cannot pass.
        LONGLONG back = 7;
        ASSERT_EQ(vyxutil_timeGetTime64FromSystemTime(&back, &t), S_OK);
        EXPECT_EQ(back, c.seconds);
        LONG narrow = 7;
        ASSERT_EQ(vyxutil_timeGetTimeFromSystemTime(&narrow, &t), S_OK);
        // A count too large for 32 bits is neither refused nor held at the limit here. 4102444800
        // becomes -192522496, which is 4102444800 - 4294967296.
        EXPECT_EQ(narrow, static_cast<LONG>(static_cast<std::uint32_t>(c.seconds))) << "the low 32 bits";
        // The 32-bit reader is tried only with counts that survive the cast; the others would name
        // a different time.
        if (c.seconds >= INT_MIN && c.seconds <= INT_MAX) {
            SYSTEMTIME t32{};
            ASSERT_EQ(vyxutil_timeGetSystemTimeFromTime(&t32, static_cast<LONG>(c.seconds)), S_OK);
            EXPECT_EQ(show(t32), c.utc);
        }
    }
    // Milliseconds are dropped downwards, also before 1970.
    LONGLONG seconds = 0;
    // Half a second before 1970 is -0.5 s. Rounding down gives -1, where cutting towards zero
    // would give 0.
    const SYSTEMTIME justBefore = systemTime(1969, 12, 31, 23, 59, 59, 500);
    ASSERT_EQ(vyxutil_timeGetTime64FromSystemTime(&seconds, &justBefore), S_OK);
    EXPECT_EQ(seconds, -1);

    SYSTEMTIME t = systemTime(1999, 9, 9);
    // One second before the earliest time. The record is emptied even though the call fails, so a
    // caller finds no old date in it.
    EXPECT_EQ(vyxutil_timeGetSystemTimeFromTime64(&t, -11644473601), E_FAIL) << "before 1601";
    EXPECT_EQ(show(t), show(SYSTEMTIME{})) << "cleared first";
    const SYSTEMTIME bad = systemTime(2024, 13, 1);
    seconds = 7;
    EXPECT_EQ(vyxutil_timeGetTime64FromSystemTime(&seconds, &bad), E_FAIL);
    // The failed call has replaced the 7 by 0. A caller must look at the result code, because 0 is
    // also a valid time.
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(vyxutil_timeGetTime64FromSystemTime(&seconds, nullptr), E_FAIL);
    EXPECT_EQ(vyxutil_timeGetSystemTimeFromTime(nullptr, 0), E_FAIL);
}

TEST(TimeConversion, LocalAndUtcFollowTheZone)
{
    ScopedEnvironment tz("TZ", kNewYork);
    // New York is five hours behind UTC in January and four in July. The July row also crosses
    // midnight: 03:00 becomes 23:00 of the day before.
    struct Case {
        SYSTEMTIME utc;
        const char* local;
    } cases[] = {
        {systemTime(2024, 1, 31, 13, 45, 7, 123), "2024-01-31 08:45:07.123/3"},
        {systemTime(2024, 7, 4, 3, 0), "2024-07-03 23:00:00.000/3"},
    };
    for (const Case& c : cases) {
        SYSTEMTIME local{}, utc{};
        ASSERT_EQ(vyxutil_timeGetLocalSystemTimeFromSystemTime(&local, &c.utc), S_OK);
        EXPECT_EQ(show(local), c.local);
        ASSERT_EQ(vyxutil_timeGetSystemTimeFromLocalSystemTime(&utc, &local), S_OK);
        utc.wDayOfWeek = 0;   // the cases leave it out
        EXPECT_EQ(show(utc), show(c.utc));
    }
    SYSTEMTIME out{};
    const SYSTEMTIME bad = systemTime(2024, 2, 30);
    EXPECT_EQ(vyxutil_timeGetLocalSystemTimeFromSystemTime(&out, &bad), E_FAIL);
    EXPECT_EQ(vyxutil_timeGetSystemTimeFromLocalSystemTime(&out, nullptr), E_FAIL);
}

TEST(DateVariant, HoldsLocalTime)
{
    ScopedEnvironment tz("TZ", kKolkata);
    VARIANT v;
    const SYSTEMTIME utc = systemTime(2024, 1, 31, 6, 30, 0, 400);
    ASSERT_EQ(vyxutil_oleGetDateVariantFromSystemTime(&v, &utc), S_OK);
    EXPECT_EQ(v.vt, plat::VT_DATE);
    // The whole part counts days and the fraction is the time of day, so .5 is noon. 06:30 UTC
    // plus 5:30 is 12:00. The 400 ms are gone, and the way back yields .000.
    EXPECT_DOUBLE_EQ(v.date, 45322.5) << "12:00 in Kolkata, milliseconds dropped";
    SYSTEMTIME back{};
    ASSERT_EQ(vyxutil_oleGetSystemTimeFromDateVariant(&back, &v), S_OK);
    EXPECT_EQ(show(back), "2024-01-31 06:30:00.000/3");

    LONG seconds = 0;
    ASSERT_EQ(vyxutil_oleGetDateVariantFromTime(&v, 86400), S_OK);
    EXPECT_EQ(v.vt, plat::VT_DATE);
    // 86400 is midnight UTC on 2 January 1970, day 25570, which is 05:30 in Kolkata: 5.5 of 24
    // hours.
    EXPECT_DOUBLE_EQ(v.date, 25570.0 + 5.5 / 24);
    ASSERT_EQ(vyxutil_oleGetTimeFromDateVariant(&seconds, &v), S_OK);
    EXPECT_EQ(seconds, 86400);
    ASSERT_EQ(vyxutil_oleVbGetDateVariantFromTime(&v, 1706708707), S_OK);
    ASSERT_EQ(vyxutil_oleVbGetTimeFromDateVariant(&seconds, &v), S_OK);
    EXPECT_EQ(seconds, 1706708707);

    // The counts 0 and -1 mean that there is no time, and the result is a null variant with S_OK.
    // The type is set to something else before each call, so the null of the first round cannot
    // pass for that of the second.
    for (LONG none : {0, -1}) {
        v.vt = plat::VT_I4;
        ASSERT_EQ(vyxutil_oleGetDateVariantFromTime(&v, none), S_OK);
        EXPECT_EQ(v.vt, plat::VT_NULL) << none;
    }

    v.vt = plat::VT_DATE;
    v.date = 1e9;
    EXPECT_EQ(vyxutil_oleGetSystemTimeFromDateVariant(&back, &v), E_FAIL) << "beyond year 9999";
    EXPECT_EQ(vyxutil_oleGetTimeFromDateVariant(&seconds, &v), E_FAIL);
    EXPECT_EQ(vyxutil_oleGetDateVariantFromSystemTime(nullptr, &utc), E_FAIL);
}

TEST(DateVariant, FromAndToTheProductTimeString)
{
    ScopedEnvironment tz("TZ", kNewYork);
    VARIANT v;
    // The cast gives both list entries the type const char*; a bare nullptr would leave the list
    // without a common type. A missing text gives a null variant and is no failure.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        ASSERT_EQ(vyxutil_oleGetDateVariantFromVyxTimeString(&v, none), S_OK);
        EXPECT_EQ(v.vt, plat::VT_NULL);
    }
    ASSERT_EQ(vyxutil_oleGetDateVariantFromVyxTimeString(&v, "2024-01-31-17.00.00.000000"), S_OK);
    EXPECT_EQ(v.vt, plat::VT_DATE);
    // 17:00 UTC is noon in New York on this winter day, hence the .5.
    EXPECT_DOUBLE_EQ(v.date, 45322.5);
    char text[32] = "junk";
    ASSERT_EQ(vyxutil_oleGetVyxTimeStringFromDateVariant(text, sizeof text, &v), S_OK);
    EXPECT_STREQ(text, "2024-01-31-17.00.00.000000");

    // The unset time reads as 1601-01-01 UTC, which west of UTC is before the first local file time.
    EXPECT_EQ(vyxutil_oleGetDateVariantFromVyxTimeString(&v, "0000-00-00-00.00.00.000000"), E_FAIL);
    // After a failure the variant is empty, not null, so it can be told apart from a missing time.
    EXPECT_EQ(v.vt, plat::VT_EMPTY);
}

// ---- Display -----------------------------------------------------------------------

class TimeDisplay : public ::testing::Test {
protected:
    // A fresh fixture is built for each test, so zone and pictures are in place before its body
    // runs. The members are destroyed in reverse order, pictures_ before tz_.
    ScopedEnvironment tz_{"TZ", kNewYork};
    qantest::LocalePictures pictures_;
};

TEST_F(TimeDisplay, FormatStringsOfTheLocale)
{
    // shortDate matters only together with date, as the third row shows. Date and time parts are
    // joined by one blank, and asking for neither gives an empty text and still S_OK.
    struct Case {
        BOOL date, shortDate, time;
        const char* expected;
    } cases[] = {
        {1, 1, 0, "M/d/yyyy"},
        {1, 0, 0, "dddd, MMMM d, yyyy"},
        {0, 1, 1, "h:mm:ss tt"},
        {1, 1, 1, "M/d/yyyy h:mm:ss tt"},
        {0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        char text[64] = "junk";
        ASSERT_EQ(vyxutil_timeGetDateTimeFormatString(text, sizeof text, c.date, c.shortDate, c.time), S_OK);
        EXPECT_STREQ(text, c.expected);
    }
    char small[5];
    // "M/d/yyyy" needs 9 bytes. Five are too few, and here that is a failure, while the product
    // time string is cut and reports S_OK.
    EXPECT_EQ(vyxutil_timeGetDateTimeFormatString(small, sizeof small, 1, 1, 0), E_FAIL);
}

TEST_F(TimeDisplay, DateTimeStringUses24HoursAndADash)
{
    const SYSTEMTIME t = systemTime(2024, 1, 31, 13, 45, 7);
    // The dash belongs to the date: it is written after a date even when no time follows, and is
    // missing when only the time is asked for.
    struct Case {
        BOOL date, time;
        const char* expected;
    } cases[] = {
        {1, 1, "1/31/2024 - 13:45:07"},
        {1, 0, "1/31/2024 - "},
        {0, 1, "13:45:07"},
        {0, 0, ""},
    };
    for (const Case& c : cases) {
        char text[64] = "junk";
        ASSERT_EQ(vyxutil_timeGetDateTimeString(text, sizeof text, c.date, c.time, &t), S_OK);
        EXPECT_STREQ(text, c.expected);
    }
    char text[64] = "junk";
    ASSERT_EQ(vyxutil_timeGetCurrentDateTimeString(text, sizeof text, 1, 1), S_OK);
    // The current time cannot be known in advance, so only the separator between date and time is
    // checked.
    EXPECT_NE(std::strstr(text, " - "), nullptr) << text;
}

TEST_F(TimeDisplay, FormatsWithPicturesInLocalOrAsGiven)
{
    const SYSTEMTIME utc = systemTime(2024, 1, 31, 3, 5, 9);   // 22:05:09 the day before, in New York
    // A null or empty picture falls back to the locale's own. blank puts a space between the two
    // parts only when both are written. local moves the time to the zone first, which turns 03:05
    // on Wednesday into 22:05 on Tuesday. For date and time only exactly 1 counts, so 2 and -1
    // leave their part out.
    struct Case {
        const char* datePicture;
        const char* timePicture;
        BOOL date, time, blank, local;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, 1, 1, 1, 0, "1/31/2024 3:05:09 AM"},
        {"", "", 1, 1, 1, 1, "1/30/2024 10:05:09 PM"},
        {"yyyy-MM-dd", "HH:mm", 1, 1, 0, 0, "2024-01-3103:05"},
        {"ddd d MMM", "HH:mm", 1, 0, 1, 1, "Tue 30 Jan"},
        {"ddd d MMM", "HH:mm", 0, 1, 1, 1, "22:05"},   // no date before it: no blank
        {"ddd d MMM", "HH:mm", 2, 1, 1, 0, "03:05"},   // only exactly 1 asks
        {"ddd d MMM", "HH:mm", 1, -1, 1, 0, "Wed 31 Jan"},
    };
    for (const Case& c : cases) {
        char text[64] = "junk";
        ASSERT_EQ(vyxutil_timeFormatDateTimeStringFromSystemTime(text, sizeof text, c.datePicture, c.timePicture, c.date,
                                                                  c.time, c.blank, &utc, c.local),
                  S_OK);
        EXPECT_STREQ(text, c.expected);
    }
    char text[64] = "junk";
    // This call has no local argument and shows local time: 13:45:07 UTC appears as 08:45:07. The
    // null date picture and the given time picture are handled independently.
    ASSERT_EQ(vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, "HH:mm:ss", 1, 1, 1706708707), S_OK);
    EXPECT_STREQ(text, "1/31/2024 08:45:07");

    // Six bytes cannot hold the formatted date, and the call fails instead of cutting the text. A
    // date that does not exist and a null record fail as well.
    char small[6] = "junk";
    EXPECT_EQ(vyxutil_timeFormatDateTimeStringFromSystemTime(small, sizeof small, nullptr, nullptr, 1, 1, 1, &utc, 0),
              E_FAIL);
    const SYSTEMTIME bad = systemTime(2024, 2, 30);
    EXPECT_EQ(vyxutil_timeFormatDateTimeStringFromSystemTime(text, sizeof text, nullptr, nullptr, 1, 0, 1, &bad, 0),
              E_FAIL);
    EXPECT_EQ(vyxutil_timeFormatDateTimeStringFromSystemTime(text, sizeof text, nullptr, nullptr, 1, 0, 1, nullptr, 0),
              E_FAIL);
}

} // namespace
