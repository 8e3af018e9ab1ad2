// platform/systemtime.h — calendar records, file times, automation dates and
// the local time zone.
//
// A SYSTEMTIME is a calendar record; a FILETIME counts 100-ns ticks since
// 1601-01-01 00:00:00; an automation date (DATE, VT_DATE) counts days since
// 1899-12-30 00:00:00, with the time of day as the fraction. Before that day
// the value is negative but its fraction still runs forward from midnight:
// -1.25 is 1899-12-29 06:00. None of them says whether it holds UTC or local
// time; callers know.
//
// Local time is the C library's: the TZ variable, else the system's zone.
// Each conversion uses the offset in force at the moment converted (summer
// time where it applies then), not today's. A local time that falls in the
// hour skipped when clocks go forward converts as if the clocks had not yet
// moved; one that occurs twice converts to one of its two moments.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>

namespace plat {

inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000;
// Seconds between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t kFileTimeSecondsTo1970 = 11644473600;

constexpr std::uint64_t fileTimeTicks(const FILETIME& t)
{
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
constexpr FILETIME fileTimeFromTicks(std::uint64_t ticks)
{
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Whether the record names a real moment a file time can hold: year 1601 to
// 30827, month 1 to 12, a day the month has, hour below 24, minute and second
// below 60, milliseconds below 1000. The day of the week is not looked at.
QAN_EXPORT bool isValidSystemTime(const SYSTEMTIME& time) noexcept;

// False, and out untouched, for a record that is not valid (above).
QAN_EXPORT bool systemTimeToFileTime(const SYSTEMTIME& time, FILETIME& out) noexcept;
// Fills every field, the day of the week too (0 Sunday … 6 Saturday). False,
// and out untouched, when the top bit of the file time is set.
QAN_EXPORT bool fileTimeToSystemTime(const FILETIME& time, SYSTEMTIME& out) noexcept;

// UTC to local time and back. False when the result would leave the range of
// file times or the C library cannot convert the moment.
QAN_EXPORT bool utcToLocalFileTime(const FILETIME& utc, FILETIME& local) noexcept;
QAN_EXPORT bool localToUtcFileTime(const FILETIME& local, FILETIME& utc) noexcept;

// The calendar record to an automation date. The milliseconds are not kept,
// as automation dates here count whole seconds. False for a record with a
// field out of range or a year outside 100 to 9999.
QAN_EXPORT bool systemTimeToVariantTime(const SYSTEMTIME& time, DATE& out) noexcept;
// An automation date to the calendar record, rounded to the nearest second
// (milliseconds 0). False for a value outside 100-01-01 to 9999-12-31
// 23:59:59, or not a number.
QAN_EXPORT bool variantTimeToSystemTime(DATE date, SYSTEMTIME& out) noexcept;

// Now, in UTC and in local time.
QAN_EXPORT SYSTEMTIME currentSystemTime() noexcept;
QAN_EXPORT SYSTEMTIME currentLocalTime() noexcept;

} // namespace plat
