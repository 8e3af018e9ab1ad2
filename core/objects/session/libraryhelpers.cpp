// core/objects/session/libraryhelpers.cpp — the cache server of a library and
// the date-time texts of library records.

#include "core/objects/session/session.h"

#include "core/util/safestring.h"
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Finds the cache server of a library and turns date-time texts into LONG seconds. A server name
// the caller already holds wins; failing that, the cache manager's service key on this machine
// selects localhost, and only then is the caller's default used. The time conversion shares no
// state with the server lookup.
constexpr char kServiceKeyFormat[] = "SYSTEM\\CurrentControlSet\\Services\\%s";
constexpr char kCacheManagerService[] = "ORVDMCacheManager";
constexpr char kLocalServer[] = "localhost";
constexpr std::size_t kTimeTextMax = 63;

} // namespace

HRESULT vyxdmobj_LibraryGetLocalCacheServer(char* server, std::size_t size)
{
    if (!server || size == 0)
        return E_FAIL;
    char keyName[256];
    std::snprintf(keyName, sizeof keyName, kServiceKeyFormat, kCacheManagerService);
    plat::RegistryKey key;
    if (const DWORD error = plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, keyName, plat::KEY_READ, &key))
        return plat::hresultFromWin32(error);
    vyxutil_utlSafeStrcpy(server, size, kLocalServer);
    return plat::hresultFromWin32(plat::regCloseKey(key));
}

// The buffer is input as well as output: it must hold a terminated string on entry, empty when no
// server is known yet.
HRESULT vyxdmobj_LibraryGetCacheServer(char* server, std::size_t size, const char* defaultServer)
{
    if (!server || size == 0)
        return E_FAIL;
    if (*server)
        return S_OK;
    // The result is ignored because the buffer tells enough: without the service key it stays
    // empty and the default is tried.
    vyxdmobj_LibraryGetLocalCacheServer(server, size);
    if (!*server && defaultServer && *defaultServer)
        vyxutil_utlSafeStrcpy(server, size, defaultServer);
    return S_OK;
}

HRESULT vyxdmobj_TimeStringToLong(LONG* seconds, const char* text, LONG format)
{
    if (!seconds || !text)
        return E_FAIL;
    *seconds = 0;
    if (format == kTimeStringSeconds) {
        *seconds = static_cast<LONG>(std::strtol(text, nullptr, 10));
        return S_OK;
    }
    if (format != kTimeStringLocalDateTime || std::strlen(text) > kTimeTextMax)
        return E_FAIL;
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    char half[3] = {};
    // %n is not counted among the seven conversions; it gives the end of the part read, so that
    // trailing characters are refused.
    if (std::sscanf(text, "%d/%d/%d %d:%d:%d %2s%n", &month, &day, &year, &hour, &minute, &second, half, &used) != 7 ||
        text[used] != '\0')
        return E_FAIL;
    // 1:05:00 pm gives hour 13 and 12:05:00 am gives hour 0, while 12 pm stays 12.
    if (vyxutil_utlStricmp(half, "pm") == 0) {
        if (hour != 12)
            hour += 12;
    } else if (vyxutil_utlStricmp(half, "am") == 0) {
        if (hour == 12)
            hour = 0;
    } else {
        return E_FAIL;
    }
    std::tm parts{};
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_year = year - 1900;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative flag lets mktime work out daylight saving time for that local date.
    parts.tm_isdst = -1;
    const std::time_t time = std::mktime(&parts);
    if (time == static_cast<std::time_t>(-1) || time < INT32_MIN || time > INT32_MAX)
        return E_FAIL;
    *seconds = static_cast<LONG>(time);
    return S_OK;
}
