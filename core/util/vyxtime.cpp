// core/util/vyxtime.cpp — time conversions and the product time string.

#include "core/util/vyxtime.h"

#include "core/util/safestring.h"
#include "platform/locale.h"
#include "platform/systemtime.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kVyxTimeShape = "0000-00-00-00.00.00.000000";
constexpr std::size_t kVyxTimeLength = 26;
constexpr const char* kVyxDatePicture = "yyyy'-'MM'-'dd'-'";
constexpr const char* kVyxTimePicture = "HH'.'mm'.'ss";
constexpr std::int64_t kTicksPerSecond = static_cast<std::int64_t>(plat::kFileTimeTicksPerSecond);

bool utcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local)
{
    FILETIME utcTicks{}, localTicks{};
    return plat::systemTimeToFileTime(utc, utcTicks) && plat::utcToLocalFileTime(utcTicks, localTicks) &&
           plat::fileTimeToSystemTime(localTicks, local);
}

bool localToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc)
{
    FILETIME localTicks{}, utcTicks{};
    return plat::systemTimeToFileTime(local, localTicks) && plat::localToUtcFileTime(localTicks, utcTicks) &&
           plat::fileTimeToSystemTime(utcTicks, utc);
}

// Whole seconds since 1970, rounded down, so that the second before 1970 is -1.
bool secondsSince1970(const SYSTEMTIME& utc, std::int64_t& seconds)
{
    FILETIME ticks{};
    if (!plat::systemTimeToFileTime(utc, ticks))
        return false;
    const auto since1970 = static_cast<std::int64_t>(plat::fileTimeTicks(ticks)) -
                           plat::kFileTimeSecondsTo1970 * kTicksPerSecond;
    seconds = since1970 / kTicksPerSecond - (since1970 % kTicksPerSecond < 0);
    return true;
}

// The date value of a VARIANT (local) to a UTC record.
bool utcOfDate(const VARIANT& date, SYSTEMTIME& utc)
{
    SYSTEMTIME local{};
    return plat::variantTimeToSystemTime(date.date, local) && localToUtc(local, utc);
}

} // namespace

// ---- Conversions -------------------------------------------------------------

HRESULT vyxutil_timeGetLocalSystemTimeFromSystemTime(SYSTEMTIME* local, const SYSTEMTIME* utc)
{
    if (!local || !utc)
        return E_FAIL;
    return utcToLocal(*utc, *local) ? S_OK : E_FAIL;
}

HRESULT vyxutil_timeGetSystemTimeFromLocalSystemTime(SYSTEMTIME* utc, const SYSTEMTIME* local)
{
    if (!utc || !local)
        return E_FAIL;
    return localToUtc(*local, *utc) ? S_OK : E_FAIL;
}

HRESULT vyxutil_timeGetSystemTimeFromTime(SYSTEMTIME* utc, LONG seconds)
{
    return vyxutil_timeGetSystemTimeFromTime64(utc, seconds);
}

HRESULT vyxutil_timeGetSystemTimeFromTime64(SYSTEMTIME* utc, LONGLONG seconds)
{
    if (!utc)
        return E_FAIL;
    *utc = SYSTEMTIME{};
    // File times hold the seconds from 1601 up to INT64_MAX ticks.
    constexpr LONGLONG kLargest = LLONG_MAX / kTicksPerSecond - plat::kFileTimeSecondsTo1970;
    if (seconds < -plat::kFileTimeSecondsTo1970 || seconds > kLargest)
        return E_FAIL;
    const auto ticks = static_cast<std::uint64_t>(seconds + plat::kFileTimeSecondsTo1970) * plat::kFileTimeTicksPerSecond;
    return plat::fileTimeToSystemTime(plat::fileTimeFromTicks(ticks), *utc) ? S_OK : E_FAIL;
}

HRESULT vyxutil_timeGetTimeFromSystemTime(LONG* seconds, const SYSTEMTIME* utc)
{
    if (!seconds)
        return E_FAIL;
    *seconds = 0;
    LONGLONG wide = 0;
    if (FAILED(vyxutil_timeGetTime64FromSystemTime(&wide, utc)))
        return E_FAIL;
    *seconds = static_cast<LONG>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
    return S_OK;
}

HRESULT vyxutil_timeGetTime64FromSystemTime(LONGLONG* seconds, const SYSTEMTIME* utc)
{
    if (!seconds)
        return E_FAIL;
    *seconds = 0;
    std::int64_t value = 0;
    if (!utc || !secondsSince1970(*utc, value))
        return E_FAIL;
    *seconds = value;
    return S_OK;
}

HRESULT vyxutil_oleGetDateVariantFromSystemTime(VARIANT* date, const SYSTEMTIME* utc)
{
    if (!date)
        return E_FAIL;
    plat::VariantInit(date);
    SYSTEMTIME local{};
    DATE value = 0;
    if (!utc || !utcToLocal(*utc, local) || !plat::systemTimeToVariantTime(local, value))
        return E_FAIL;
    date->vt = plat::VT_DATE;
    date->date = value;
    return S_OK;
}

HRESULT vyxutil_oleGetSystemTimeFromDateVariant(SYSTEMTIME* utc, const VARIANT* date)
{
    if (!utc || !date)
        return E_FAIL;
    return utcOfDate(*date, *utc) ? S_OK : E_FAIL;
}

HRESULT vyxutil_oleGetDateVariantFromTime(VARIANT* date, LONG seconds)
{
    if (!date)
        return E_FAIL;
    plat::VariantInit(date);
    if (seconds == 0 || seconds == -1) {
        date->vt = plat::VT_NULL;
        return S_OK;
    }
    SYSTEMTIME utc{};
    if (FAILED(vyxutil_timeGetSystemTimeFromTime(&utc, seconds)))
        return E_FAIL;
    return vyxutil_oleGetDateVariantFromSystemTime(date, &utc);
}

HRESULT vyxutil_oleGetTimeFromDateVariant(LONG* seconds, const VARIANT* date)
{
    if (!seconds || !date)
        return E_FAIL;
    SYSTEMTIME utc{};
    if (!utcOfDate(*date, utc))
        return E_FAIL;
    return vyxutil_timeGetTimeFromSystemTime(seconds, &utc);
}

HRESULT vyxutil_oleVbGetDateVariantFromTime(VARIANT* date, LONG seconds)
{
    return vyxutil_oleGetDateVariantFromTime(date, seconds);
}

HRESULT vyxutil_oleVbGetTimeFromDateVariant(LONG* seconds, const VARIANT* date)
{
    return vyxutil_oleGetTimeFromDateVariant(seconds, date);
}

HRESULT vyxutil_oleGetDateVariantFromVyxTimeString(VARIANT* date, const char* text)
{
    if (!date)
        return E_FAIL;
    plat::VariantInit(date);
    if (!text || !*text) {
        date->vt = plat::VT_NULL;
        return S_OK;
    }
    SYSTEMTIME utc{};
    const HRESULT hr = vyxutil_timeGetSystemTimeFromVyxTimeString(&utc, text);
    if (FAILED(hr))
        return hr;
    return vyxutil_oleGetDateVariantFromSystemTime(date, &utc);
}

HRESULT vyxutil_oleGetVyxTimeStringFromDateVariant(char* text, std::size_t size, const VARIANT* date)
{
    if (!text || size == 0 || !date)
        return E_FAIL;
    SYSTEMTIME utc{};
    if (!utcOfDate(*date, utc))
        return E_FAIL;
    return vyxutil_timeGetVyxTimeStringFromSystemTime(text, size, &utc);
}

// ---- Product time string ---------------------------------------------------------

HRESULT vyxutil_timeGetVyxTimeStringFromSystemTime(char* text, std::size_t size, const SYSTEMTIME* utc)
{
    if (!text || size == 0 || !utc)
        return E_FAIL;
    text[0] = '\0';
    try {
        std::string date, time;
        if (!plat::formatDate(date, *utc, kVyxDatePicture) || !plat::formatTime(time, *utc, kVyxTimePicture))
            return E_FAIL;
        const long microseconds = utc->wMilliseconds * 1000L;
        vyxutil_utlSafeSNPrintf(text, size, "%s%s.%.6ld", date.c_str(), time.c_str(), microseconds);
        return S_OK;   // a cut text is still written
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxutil_timeGetSystemTimeFromVyxTimeString(SYSTEMTIME* utc, const char* text)
{
    if (!utc || !text || !*text)
        return E_FAIL;
    *utc = SYSTEMTIME{};

    if (!std::strpbrk(text + 1, ".-")) {
        // A count of seconds, read as a 32-bit long is: saturated at its ends.
        long long seconds = std::strtoll(text, nullptr, 10);
        seconds = seconds < INT_MIN ? INT_MIN : seconds > INT_MAX ? INT_MAX : seconds;
        return vyxutil_timeGetSystemTimeFromTime(utc, static_cast<LONG>(seconds));
    }

    short year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long microseconds = 0;
    std::sscanf(text, "%hd-%hd-%hd-%hd.%hd.%hd.%ld", &year, &month, &day, &hour, &minute, &second, &microseconds);
    SYSTEMTIME scanned{};
    scanned.wYear = static_cast<WORD>(year);
    scanned.wMonth = static_cast<WORD>(month);
    scanned.wDay = static_cast<WORD>(day);
    scanned.wHour = static_cast<WORD>(hour);
    scanned.wMinute = static_cast<WORD>(minute);
    scanned.wSecond = static_cast<WORD>(second);
    scanned.wMilliseconds = static_cast<WORD>(microseconds / 1000);

    // Through a file time, which fills the day of the week; a text that is not
    // a valid time (the all-zero unset time among them) gives file time 0.
    FILETIME ticks{};
    if (!plat::systemTimeToFileTime(scanned, ticks))
        ticks = FILETIME{};
    plat::fileTimeToSystemTime(ticks, *utc);
    return S_OK;
}

BOOL vyxutil_timeStringIsVyxTimeString(const char* text)
{
    if (!text)
        return 0;
    for (std::size_t i = 0; i < kVyxTimeLength; ++i) {
        const char expected = kVyxTimeShape[i];
        const char c = text[i];   // a shorter text stops at its terminator, which matches nothing
        if (expected == '0' ? !(c >= '0' && c <= '9') : c != expected)
            return 0;
    }
    return 1;
}
