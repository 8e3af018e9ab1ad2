// library/cache/cachesession.cpp — cache session ids of the user's libraries
// and the decision when a local copy must be checked with the cache server.

#include "library/cache/cacheinternal.h"

#include "platform/registry.h"
#include "platform/winerror.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

using namespace vyxcache;

namespace {

// Keeps one session id per library in the current user's registry and decides from a copy's check
// record whether the copy must be compared with the server. The setter writes only to the
// registry. The getter answers from the map under keptSessionsGuard while the store's version is
// unchanged, and otherwise reads the registry again. The update check calls the getter for mode 2
// and the calendar helpers for mode 4; modes 1 and 3 need neither.
constexpr const char* kSessionsKey = "Software\\ORV\\Tq5 Corvane\\%s";
constexpr const char* kLibrarySessionKey = "Software\\ORV\\Tq5 Corvane\\%s\\%s";
constexpr const char* kSessionsName = "Cache Sessions";
constexpr const char* kSessionIdValue = "SessionId";
constexpr std::size_t kMaxKeyLength = 255;

// The key of the library's session id; false when it would be too long.
bool sessionKey(char (&key)[kMaxKeyLength + 1], const char* library)
{
    // A null or empty library name selects the parent key itself, so an id without a library lies
    // directly under "Cache Sessions" and each library has a subkey below it.
    const int n = library && *library ? std::snprintf(key, sizeof key, kLibrarySessionKey, kSessionsName, library)
                                      : std::snprintf(key, sizeof key, kSessionsKey, kSessionsName);
    // snprintf returns the length the whole key needs, so 256 or more means the key was cut. A
    // length of 255 still fits, with its terminator, in the 256 bytes.
    return n > 0 && static_cast<std::size_t>(n) <= kMaxKeyLength;
}

// Session ids as last read, by key, each with the registry's mark taken
// before it was read: a read, asked for at every cache read of a copy, goes to
// the store again only when the store changed since (a new session set by
// this process or any other, or the store opened again).
struct KeptSession {
    plat::RegistryVersion version;
    DWORD id = 0;
};
// Held only around the map accesses, not during the registry read, so two threads that miss
// together both read the store and the later one overwrites the entry.
std::mutex keptSessionsGuard;
// The transparent std::less<> lets find take a string_view of the key buffer without building a
// std::string for each lookup.
std::map<std::string, KeptSession, std::less<>> keptSessions;

DWORD tickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days and can come out as
    // 0. Ids are compared only for equality, so their order does not matter.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Local midnight d days before now.
std::time_t midnightDaysAgo(std::time_t at, const std::tm& local, int days)
{
    // Takes off the whole days and the part of the local day already gone. At 10:20:30 with 5 days
    // this is ((120 + 10) * 60 + 20) * 60 + 30 = 469230 seconds.
    return at - ((static_cast<std::time_t>(24) * days + local.tm_hour) * 60 + local.tm_min) * 60 - local.tm_sec;
}

int daysInMonth(int year, int month)   // month 0 to 11
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : kDays[month];
}

// The most recent scheduled moment of a mode-4 record; a weekly day above
// Saturday is set to Saturday in the record.
std::time_t lastScheduledMoment(ClientCheck* check, std::time_t at)
{
    std::tm local{};
    localtime_r(&at, &local);
    const DWORD period = check->dwParameter & kScheduleFieldPeriod;
    // The day sits above the two period bits: a parameter of 37 is period 1 with day 9.
    DWORD day = (check->dwParameter & kScheduleFieldDay) >> 2;
    switch (period) {
    case 0:
        return midnightDaysAgo(at, local, 0);
    case 1: {
        if (day > 6) {
            day = 6;
            // Only the day bits change: 37 becomes 25, which is period 1 with day 6. The caller
            // sees the change, because the record is its own.
            check->dwParameter = (check->dwParameter & ~kScheduleFieldDay) | (day << 2);
        }
        // Adding 7 keeps the difference from going negative. On a Thursday (4) with Saturday (6)
        // it gives 5 days back; on the scheduled weekday itself it gives 0, so last midnight
        // counts.
        return midnightDaysAgo(at, local, static_cast<int>((local.tm_wday - static_cast<int>(day) + 7) % 7));
    }
    case 2: {
        const int today = local.tm_mday;
        if (today >= static_cast<int>(day))
            return midnightDaysAgo(at, local, today - static_cast<int>(day));
        const int previousMonth = local.tm_mon == 0 ? 11 : local.tm_mon - 1;
        // tm_year counts from 1900, so in January the previous month belongs to year tm_year +
        // 1899.
        const int previousYear = local.tm_mon == 0 ? local.tm_year + 1899 : local.tm_year + 1900;
        const int previousLength = daysInMonth(previousYear, previousMonth);
        // On 5 March 2026, day 20 gives 5 + (28 - 20) = 13 days back, to 20 February. Day 31 does
        // not exist in February, so going back 5 days lands on its last day, the 28th.
        const int back = previousLength >= static_cast<int>(day) ? today + (previousLength - static_cast<int>(day))
                                                                   : today;
        return midnightDaysAgo(at, local, back);
    }
    default:
        // Period 3 makes the present second the scheduled moment, so a check made in any earlier
        // second is already too old.
        return at;
    }
}

} // namespace

LONG vyxcache_clientSetLibrarySessionId(const char* library, int newSession)
{
    return guarded<LONG>(static_cast<LONG>(plat::ERROR_NOT_ENOUGH_MEMORY), [&]() -> LONG {
        char key[kMaxKeyLength + 1];
        if (!sessionKey(key, library))
            return static_cast<LONG>(plat::ERROR_INVALID_PARAMETER);
        plat::RegistryKey handle;
        // Creates the key when it is missing, so the first session of a library needs no
        // preparation.
        DWORD error = plat::regCreateKey(plat::HKEY_CURRENT_USER, key, plat::KEY_ALL_ACCESS, &handle, nullptr);
        if (error != 0) {
            VYXCACHE_CLIENT_ERROR("RegCreateKeyEx call failed");
            return static_cast<LONG>(error);
        }
        DWORD id = newSession ? tickCount() : 0;
        if (newSession && id == 0)
            id = 1;   // 0 stands for "no session" and would make every mode-2 copy check
        error = plat::regSetValue(handle, kSessionIdValue, plat::REG_DWORD, &id, sizeof id);
        plat::regCloseKey(handle);
        return static_cast<LONG>(error);
    });
}

LONG vyxcache_clientGetLibrarySessionId(DWORD* sessionId, const char* library)
{
    return guarded<LONG>(static_cast<LONG>(plat::ERROR_NOT_ENOUGH_MEMORY), [&]() -> LONG {
        if (!sessionId)
            return static_cast<LONG>(plat::ERROR_INVALID_PARAMETER);
        char key[kMaxKeyLength + 1];
        if (!sessionKey(key, library))
            return static_cast<LONG>(plat::ERROR_INVALID_PARAMETER);
        // Taken before the key is opened: a write that comes in between leaves the entry with an
        // older mark, and the next call reads again. Taken afterwards, it could pair an old id
        // with the new mark.
        const std::optional<plat::RegistryVersion> version = plat::regStoreVersion();
        if (version) {
            const std::lock_guard<std::mutex> held(keptSessionsGuard);
            if (const auto kept = keptSessions.find(std::string_view(key));
                kept != keptSessions.end() && kept->second.version == *version) {
                *sessionId = kept->second.id;
                return 0;
            }
        }
        plat::RegistryKey handle;
        DWORD error = plat::regOpenKey(plat::HKEY_CURRENT_USER, key, plat::KEY_READ, &handle);
        if (error != 0) {
            VYXCACHE_CLIENT_ERROR("RegOpenKeyEx call failed");
            return static_cast<LONG>(error);
        }
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        error = plat::regQueryValue(handle, kSessionIdValue, &type, &value, &size);
        plat::regCloseKey(handle);
        if (error != 0) {
            VYXCACHE_CLIENT_ERROR("RegQueryValueEx call failed");
            return static_cast<LONG>(error);
        }
        *sessionId = value;
        // Only a complete REG_DWORD read under a known version is kept; anything else is still
        // returned but read again next time.
        if (version && type == plat::REG_DWORD && size == sizeof value) {
            const std::lock_guard<std::mutex> held(keptSessionsGuard);
            keptSessions[key] = {*version, value};
        }
        return 0;
    });
}

int vyxcache_clientCheckForUpdate(ClientCheck* check, DWORD lastCheckTime, DWORD storedSessionId,
                                  const char* library)
{
    return guarded(1, [&] {
        if (!check)
            return 1;
        int checkNow = 0;
        const std::time_t at = now();
        switch (check->mode) {
        case 1:
            checkNow = 1;
            break;
        case 2: {
            DWORD current = 0;
            // A library without a key or value, and one whose session was ended with id 0, both
            // lead to a check, whatever id the copy carries.
            if (vyxcache_clientGetLibrarySessionId(&current, library) != 0 || current == 0)
                checkNow = 1;
            else
                checkNow = current != storedSessionId ? 1 : 0;
            break;
        }
        case 3:
            // The comparison is strict: with a parameter of 3600, a copy checked 3600 seconds ago
            // is left alone and one checked 3601 seconds ago is checked.
            checkNow = lastCheckTime + check->dwParameter < static_cast<DWORD>(at) ? 1 : 0;
            break;
        case 4:
            // A check made exactly at the scheduled moment counts as done. The call may also
            // rewrite the weekly day in the caller's record.
            checkNow = static_cast<LONG>(lastCheckTime) < static_cast<LONG>(lastScheduledMoment(check, at)) ? 1 : 0;
            break;
        default:
            checkNow = 0;
            break;
        }
        plat::tracef(clientTrace(), plat::kTraceDetail, "bCheck:%d", checkNow);
        return checkNow;
    });
}
