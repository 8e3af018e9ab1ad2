// platform/systemtime.cpp — calendar records, file times, automation dates and
// the local time zone.

#include "platform/systemtime.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace plat {
namespace {

// Converts between calendar records, 100-ns file times and automation dates, and shifts file times
// between UTC and local time. Calendar work passes through a signed count of days since
// 1970-01-01: one pair of functions maps dates to that count and back, and each format adds its
// own epoch's distance. Local conversions ask the C library for the offset at a moment and add or
// subtract it as ticks. The only state shared between calls is the C library's time zone setting,
// which is refreshed at each offset lookup. Functions that can fail write their result only on
// success.
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kTicksPerDay = kSecondsPerDay * static_cast<std::int64_t>(kFileTimeTicksPerSecond);
constexpr std::int64_t kTicksPerMillisecond = 10000;
// File times are handled as signed 64-bit values, so ticks above this are refused before any cast.
constexpr std::uint64_t kLargestFileTime = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day comes last in its year.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are moved down first: -1 gives (-1 - 399)
    // / 400 = -1, which keeps the year within the era between 0 and 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Traced for 1970-01-01: the year becomes 1969, era 4, year of era 369, day of year 306 and
    // day of era 135080; 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days so that 365 divides evenly into years. On the last day of an era,
    // 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a
    // year too many.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 were counted with the March-based year before, so the calendar year is one
    // higher for them.
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

constexpr std::int64_t kDays1601 = daysFromCivil(1601, 1, 1);
constexpr std::int64_t kDays1899 = daysFromCivil(1899, 12, 30);
// Ties the day arithmetic to the public constant: 134774 days * 86400 = 11644473600 seconds.
static_assert(-kDays1601 * kSecondsPerDay == kFileTimeSecondsTo1970);

bool isLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(unsigned year, unsigned month)
{
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1 to 12, as it indexes the table.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool hasValidFields(const SYSTEMTIME& t)
{
    // The month is tested before the day, because the day's limit is looked up by month.
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= daysInMonth(t.wYear, t.wMonth) &&
           t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// 0 Sunday … 6 Saturday; 1970-01-01 was a Thursday.
WORD dayOfWeek(std::int64_t daysSince1970)
{
    // The remainder is negative for days before 1970, hence the added 7: day -1 gives (-1 + 7 + 4)
    // % 7 = 3, a Wednesday.
    return static_cast<WORD>(((daysSince1970 % 7) + 7 + 4) % 7);
}

// Expects the second of the day within 0 to 86399, and a year that fits a WORD; neither is checked
// here.
SYSTEMTIME recordFrom(std::int64_t daysSince1970, std::int64_t secondOfDay, std::int64_t millisecond)
{
    const CivilDate date = civilFromDays(daysSince1970);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(date.year);
    t.wMonth = static_cast<WORD>(date.month);
    t.wDayOfWeek = dayOfWeek(daysSince1970);
    t.wDay = static_cast<WORD>(date.day);
    t.wHour = static_cast<WORD>(secondOfDay / 3600);
    t.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    t.wSecond = static_cast<WORD>(secondOfDay % 60);
    t.wMilliseconds = static_cast<WORD>(millisecond);
    return t;
}

// The offset from UTC, in seconds, in force at a moment given in seconds
// since 1970 UTC.
bool utcOffsetAt(std::int64_t unixSeconds, std::int64_t& offset)
{
    // localtime_r does not promise to look at TZ again; tests change it.
    tzset();
    const std::time_t moment = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if (!localtime_r(&moment, &parts))
        return false;
    // Positive east of UTC, so local time is UTC plus this value.
    offset = parts.tm_gmtoff;
    return true;
}

// Rounds down where plain division rounds toward zero: -1 by 86400 gives -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool shiftFileTime(const FILETIME& in, std::int64_t seconds, FILETIME& out)
{
    const std::uint64_t ticks = fileTimeTicks(in);
    if (ticks > kLargestFileTime)
        return false;
    const std::int64_t delta = seconds * static_cast<std::int64_t>(kFileTimeTicksPerSecond);   // hours at most
    // Tested before adding, as signed overflow is undefined. A negative delta cannot overflow,
    // since the ticks are not negative; it can only fall below zero, which is caught after the
    // sum.
    if (delta > 0 && static_cast<std::int64_t>(ticks) > std::numeric_limits<std::int64_t>::max() - delta)
        return false;
    const std::int64_t shifted = static_cast<std::int64_t>(ticks) + delta;
    if (shifted < 0)
        return false;
    out = fileTimeFromTicks(static_cast<std::uint64_t>(shifted));
    return true;
}

// Drops the part below a second, which matters only for finding the offset; the shift itself works
// on the full ticks.
std::int64_t unixSecondsOf(const FILETIME& t)
{
    return static_cast<std::int64_t>(fileTimeTicks(t) / kFileTimeTicksPerSecond) - kFileTimeSecondsTo1970;
}

} // namespace

bool isValidSystemTime(const SYSTEMTIME& time) noexcept
{
    // The last year allowed is the last that fits whole into signed 64-bit ticks, which run out
    // during 30828.
    return time.wYear >= 1601 && time.wYear <= 30827 && hasValidFields(time);
}

bool systemTimeToFileTime(const SYSTEMTIME& time, FILETIME& out) noexcept
{
    if (!isValidSystemTime(time))
        return false;
    const std::int64_t days = daysFromCivil(time.wYear, time.wMonth, time.wDay) - kDays1601;
    const std::int64_t seconds = days * kSecondsPerDay + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
    out = fileTimeFromTicks(static_cast<std::uint64_t>(seconds) * kFileTimeTicksPerSecond +
                            static_cast<std::uint64_t>(time.wMilliseconds) * kTicksPerMillisecond);
    return true;
}

bool fileTimeToSystemTime(const FILETIME& time, SYSTEMTIME& out) noexcept
{
    const std::uint64_t ticks = fileTimeTicks(time);
    if (ticks > kLargestFileTime)
        return false;
    const auto signedTicks = static_cast<std::int64_t>(ticks);
    const std::int64_t days = signedTicks / kTicksPerDay;
    const std::int64_t tickOfDay = signedTicks % kTicksPerDay;
    out = recordFrom(days + kDays1601, tickOfDay / static_cast<std::int64_t>(kFileTimeTicksPerSecond),
                     tickOfDay % static_cast<std::int64_t>(kFileTimeTicksPerSecond) / kTicksPerMillisecond);
    return true;
}

bool utcToLocalFileTime(const FILETIME& utc, FILETIME& local) noexcept
{
    if (fileTimeTicks(utc) > kLargestFileTime)
        return false;
    std::int64_t offset = 0;
    return utcOffsetAt(unixSecondsOf(utc), offset) && shiftFileTime(utc, offset, local);
}

bool localToUtcFileTime(const FILETIME& local, FILETIME& utc) noexcept
{
    if (fileTimeTicks(local) > kLargestFileTime)
        return false;
    // The offset depends on the UTC moment we are looking for: guess with the
    // offset at the local reading taken as UTC, then correct. When the
    // correction does not settle, the reading lies in the hour skipped when
    // the clocks went forward, and the smaller offset is the one before.
    const std::int64_t localSeconds = unixSecondsOf(local);
    // Example: the offset goes from 3600 to 7200 at 01:00 UTC, and the local reading is the
    // skipped 02:30. The lookups give 7200, then 3600 (at 00:30 UTC), then 7200 (at 01:30 UTC).
    // The last two differ, so 3600 is used and the result is 01:30 UTC.
    std::int64_t first = 0, second = 0, third = 0;
    if (!utcOffsetAt(localSeconds, first) || !utcOffsetAt(localSeconds - first, second) ||
        !utcOffsetAt(localSeconds - second, third))
        return false;
    return shiftFileTime(local, -(second == third ? second : std::min(second, third)), utc);
}

bool systemTimeToVariantTime(const SYSTEMTIME& time, DATE& out) noexcept
{
    SYSTEMTIME fields = time;
    // Cleared in a copy, so that milliseconds out of range do not cause a refusal.
    fields.wMilliseconds = 0;
    if (time.wYear < 100 || time.wYear > 9999 || !hasValidFields(fields))
        return false;
    const std::int64_t days = daysFromCivil(time.wYear, time.wMonth, time.wDay) - kDays1899;
    // For 1899-12-28 18:00 the day is -2 and the fraction 0.75, stored as -2.75.
    const double fraction = (time.wHour * 3600 + time.wMinute * 60 + time.wSecond) / double(kSecondsPerDay);
    // Before the epoch the fraction still counts forward from midnight.
    out = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return true;
}

bool variantTimeToSystemTime(DATE date, SYSTEMTIME& out) noexcept
{
    // Both ends exclusive: the day before 0100-01-01 and 10000-01-01.
    constexpr double kBelowLowest = -657435.0;
    constexpr double kAboveHighest = 2958466.0;
    // NaN would pass both comparisons, so finiteness is tested too, before the cast to an integer.
    if (!std::isfinite(date) || date <= kBelowLowest || date >= kAboveHighest)
        return false;
    // Cutting toward zero undoes the negative form: -2.75 gives day -2 and 0.75 of a day. Values
    // between -1 and 0 fall on day 0, so -0.25 reads the same as 0.25.
    std::int64_t days = static_cast<std::int64_t>(std::trunc(date));
    std::int64_t seconds = std::llround(std::fabs(date - double(days)) * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {   // rounded up to the next midnight
        seconds -= kSecondsPerDay;
        ++days;
    }
    // Rounding can carry a value just below the upper limit into the year 10000, so the range is
    // tested again.
    if (days + kDays1899 >= daysFromCivil(10000, 1, 1))
        return false;
    out = recordFrom(days + kDays1899, seconds, 0);
    return true;
}

SYSTEMTIME currentSystemTime() noexcept
{
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t seconds = now.tv_sec;
    // Rounding down keeps the second of the day from going negative on a clock set before 1970: -1
    // is day -1, second 86399.
    return recordFrom(floorDiv(seconds, kSecondsPerDay), seconds - floorDiv(seconds, kSecondsPerDay) * kSecondsPerDay,
                      now.tv_nsec / 1000000);
}

SYSTEMTIME currentLocalTime() noexcept
{
    SYSTEMTIME utc = currentSystemTime();
    FILETIME utcTicks{}, localTicks{};
    // Starts as UTC, which is what the caller gets if a conversion fails.
    SYSTEMTIME local = utc;
    if (systemTimeToFileTime(utc, utcTicks) && utcToLocalFileTime(utcTicks, localTicks))
        fileTimeToSystemTime(localTicks, local);
    return local;
}

} // namespace plat
