// core/util/timedisplay.cpp — dates and times for display.

#include "core/util/vyxtime.h"

#include "core/util/safestring.h"
#include "platform/locale.h"
#include "platform/systemtime.h"

#include <algorithm>
#include <string>

namespace {

// Each part of vyxutil_timeGetDateTimeString is at most this long.
constexpr std::size_t kMaxPart = 256;

// Appends to what text already holds, so callers must have terminated it first. Any result but
// S_OK is reported as E_FAIL.
HRESULT appendText(char* text, std::size_t size, const std::string& part)
{
    return vyxutil_utlSafeStrcat(text, size, part.c_str()) == S_OK ? S_OK : E_FAIL;
}

} // namespace

HRESULT vyxutil_timeGetDateTimeFormatString(char* text, std::size_t size, BOOL date, BOOL shortDate, BOOL time)
{
    if (!text || size == 0)
        return E_FAIL;
    // Emptied first because the part is appended, and so that an exception while the picture is
    // built leaves an empty text rather than the old one.
    text[0] = '\0';
    try {
        std::string picture;
        if (date)
            picture = shortDate ? plat::localeShortDatePicture() : plat::localeLongDatePicture();
        if (time) {
            // The blank only separates two pictures; a time picture on its own starts without one.
            if (date)
                picture += ' ';
            picture += plat::localeTimePicture();
        }
        return appendText(text, size, picture);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxutil_timeGetDateTimeString(char* text, std::size_t size, BOOL date, BOOL time, const SYSTEMTIME* when)
{
    if (!text || size == 0)
        return E_FAIL;
    text[0] = '\0';
    try {
        // A given time is formatted as it stands, with no zone conversion; only the null case
        // reads the clock.
        const SYSTEMTIME moment = when ? *when : plat::currentLocalTime();
        std::string datePart, timePart;
        if (date && !plat::formatDate(datePart, moment, nullptr))
            return E_FAIL;
        if (time && !plat::formatTime(timePart, moment, nullptr,
                                      plat::kTimeForce24HourFormat | plat::kTimeNoTimeMarker))
            return E_FAIL;
        // The min matters in both directions: without it resize would pad a shorter part with NUL
        // characters up to 256.
        datePart.resize(std::min(datePart.size(), kMaxPart));
        timePart.resize(std::min(timePart.size(), kMaxPart));
        // The separator depends on date alone: a date without a time still ends in " - ", and a
        // time without a date has none in front.
        const HRESULT hr = vyxutil_utlSafeSNPrintf(text, size, "%s%s%s", datePart.c_str(), date ? " - " : "",
                                                   timePart.c_str());
        return hr == S_OK ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxutil_timeGetCurrentDateTimeString(char* text, std::size_t size, BOOL date, BOOL time)
{
    // The null time makes the called function take the current local time.
    return vyxutil_timeGetDateTimeString(text, size, date, time, nullptr);
}

HRESULT vyxutil_timeFormatDateTimeStringFromSystemTime(char* text, std::size_t size, const char* datePicture,
                                                       const char* timePicture, BOOL date, BOOL time, BOOL blank,
                                                       const SYSTEMTIME* when, BOOL local)
{
    if (!text || size == 0 || !when)
        return E_FAIL;
    text[0] = '\0';
    try {
        // Works on a copy: the caller's time stays unchanged, and with local 0 the copy is
        // formatted directly.
        SYSTEMTIME moment = *when;
        if (local && FAILED(vyxutil_timeGetLocalSystemTimeFromSystemTime(&moment, when)))
            return E_FAIL;
        // The pictures alone decide the layout (null or empty: the locale's).
        if (date == 1) {
            std::string part;
            if (!plat::formatDate(part, moment, datePicture) || FAILED(appendText(text, size, part)))
                return E_FAIL;
        }
        // Here a part is produced for the flag value 1 only; in vyxutil_timeGetDateTimeString any
        // non-zero value will do.
        if (time == 1) {
            std::string part;
            if (!plat::formatTime(part, moment, timePicture))
                return E_FAIL;
            // Tests the text written so far, not the date flag, so a date picture that produced
            // nothing leaves no leading blank.
            if (blank && text[0] != '\0')
                part.insert(part.begin(), ' ');
            if (FAILED(appendText(text, size, part)))
                return E_FAIL;
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxutil_timeFormatDateTimeStringFromTime(char* text, std::size_t size, const char* datePicture,
                                                 const char* timePicture, BOOL date, BOOL time, LONG seconds)
{
    SYSTEMTIME utc{};
    if (FAILED(vyxutil_timeGetSystemTimeFromTime(&utc, seconds))) {
        // The formatting function, which would empty the text, is not reached on this path, so it
        // is done here, after checking that there is a buffer to write to.
        if (text && size)
            text[0] = '\0';
        return E_FAIL;
    }
    // The converted time is passed as UTC with local set to 1, so it is shown in local time; the 1
    // before it asks for a blank between date and time.
    return vyxutil_timeFormatDateTimeStringFromSystemTime(text, size, datePicture, timePicture, date, time, 1, &utc, 1);
}
