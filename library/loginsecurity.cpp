// library/loginsecurity.cpp — failed logins counted per library and user,
// the lock-out that follows too many, and the inactivity settings a login
// puts into its session.
//
// The counts are kept in the machine part of the registry store, where a
// user cannot edit them, under the key "<library>" below
// "SOFTWARE\Qan\LibraryManager\LoginSecurity": one text value per user,
// named by the user name in lower case, holding "<attempts> <lock time>". The lock time is the wall-clock second
// (since 1970 UTC) at which the lock began, 0 when not locked, so a restart
// of the workstation neither ends nor extends a lock.

#include "library/libmg.h"

#include "core/objects/errors/dmerror.h"
#include "core/util/vyxutil.h"
#include "library/libmginternal.h"
#include "library/libmgtrace.h"
#include "platform/registry.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using libmg::TracedCall;
using libmg::guarded;

namespace {

constexpr const char* kLoginSecurityKey = "SOFTWARE\\Qan\\LibraryManager\\LoginSecurity";
constexpr std::int64_t kSecondsPerMinute = 60;

struct FailedLogins {
    LONG attempts = 0;
    std::int64_t lockTime = 0;
};

// A library's key below the login-security key; a backslash in the name
// would make it a path.
std::string libraryKeyPath(const char* library)
{
    std::string name = library ? library : "";
    for (char& c : name)
        if (c == '\\')
            c = '_';
    return std::string(kLoginSecurityKey) + "\\" + name;
}

std::string entryName(const std::string& user)
{
    std::string name = user;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The entry of a user; zero counts when there is none or it cannot be read.
FailedLogins readEntry(const char* library, const std::string& user)
{
    FailedLogins entry;
    HKEY key{};
    if (plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, libraryKeyPath(library).c_str(), plat::KEY_READ, &key) != 0)
        return entry;
    char text[64] = {};
    DWORD type = 0;
    DWORD size = sizeof text - 1;
    if (plat::regQueryValue(key, entryName(user).c_str(), &type, text, &size) == 0 && type == plat::REG_SZ) {
        long long attempts = 0;
        long long lockTime = 0;
        // Values that are not numbers read as 0.
        if (std::sscanf(text, "%lld %lld", &attempts, &lockTime) >= 1) {
            entry.attempts = attempts > 0 && attempts < 0x7FFFFFFF ? static_cast<LONG>(attempts) : 0;
            entry.lockTime = lockTime > 0 ? lockTime : 0;
        }
    }
    plat::regCloseKey(key);
    return entry;
}

void writeEntry(const char* library, const std::string& user, const FailedLogins& entry)
{
    HKEY key{};
    if (plat::regCreateKey(plat::HKEY_LOCAL_MACHINE, libraryKeyPath(library).c_str(), plat::KEY_SET_VALUE, &key,
                           nullptr) != 0) {
        LIBMG_ERROR("The failed logins cannot be stored");
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%ld %" PRId64, static_cast<long>(entry.attempts), entry.lockTime);
    plat::regSetValue(key, entryName(user).c_str(), plat::REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
    plat::regCloseKey(key);
}

// Seconds since the lock began. A lock time ahead of the clock (the clock was
// set back) counts as beginning now, so that it cannot last longer than its
// minutes.
std::int64_t secondsLocked(const char* library, const std::string& user, FailedLogins& entry, std::int64_t now)
{
    if (entry.lockTime > now) {
        entry.lockTime = now;
        writeEntry(library, user, entry);
    }
    return now - entry.lockTime;
}

} // namespace

namespace libmg {

void clearFailedLogins(const char* library, const std::string& user)
{
    HKEY key{};
    if (plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, libraryKeyPath(library).c_str(), plat::KEY_SET_VALUE, &key) != 0)
        return;
    plat::regDeleteValue(key, entryName(user).c_str());
    plat::regCloseKey(key);
}

} // namespace libmg

HRESULT vyxlibmg_loginsecurityGetLoginStatus(LibSession* session, BOOL show)
{
    TracedCall call("vyxlibmg_loginsecurityGetLoginStatus");
    (void)show;
    return call.result(guarded([&]() -> HRESULT {
        if (!session)
            return E_POINTER;
        auto config = std::make_unique<LibCfg>();
        if (!libmg::readLibraryConfiguration(*config, *session)) {
            LIBMG_ERROR("An error occured reading the object");
            return S_OK;
        }
        auto& services = libmg::services();
        session->lInactivityMonitor = (config->dwLoginFlags & kLibCfgInactivityRelogin) ? 1 : 0;
        if (session->lInactivityMonitor) {
            session->lInactivityTimeoutMinutes = config->lInactivityMinutes;
            session->dwLastActivityTick = services.tickCount();
        }
        if (!(config->dwLoginFlags & kLibCfgLoginSecurity))
            return S_OK;

        const std::string user = libmg::sessionUser(*session);
        if (user.empty())
            return S_OK;
        FailedLogins entry = readEntry(session->hdr.achName, user);
        if (entry.attempts < config->lFailedLoginLimit || entry.lockTime == 0)
            return S_OK;
        const std::int64_t lockSeconds = std::int64_t{config->lLockMinutes} * kSecondsPerMinute;
        const std::int64_t elapsed = secondsLocked(session->hdr.achName, user, entry, services.secondsNow());
        if (elapsed >= lockSeconds)
            return S_OK;

        const LONG limit = config->lFailedLoginLimit;
        const LONG minutesLeft = static_cast<LONG>(config->lLockMinutes - elapsed / kSecondsPerMinute);
        VyxErrorBlock block{};
        vyxdmerror_formatArgs(&block, libmg::kLockedOut, &limit, user.c_str(), &minutesLeft);
        vyxlibmg_DisplayError(&block, nullptr, {});
        return libmg::kLockedOut;
    }));
}

HRESULT vyxlibmg_loginsecurityIncrementFailedLoginStatus(LibSession* session)
{
    TracedCall call("vyxlibmg_loginsecurityIncrementFailedLoginStatus");
    guarded([&]() -> HRESULT {
        if (!session)
            return S_OK;
        auto config = std::make_unique<LibCfg>();
        if (!libmg::readLibraryConfiguration(*config, *session)) {
            LIBMG_ERROR("Error occured while reading object");
            return S_OK;
        }
        if (!(config->dwLoginFlags & kLibCfgLoginSecurity)) {
            vyxlibmg_loginsecurityClearAllFailedLoginAttempts(session->hdr.achName);
            return S_OK;
        }
        const std::string user = libmg::sessionUser(*session);
        if (user.empty())
            return S_OK;   // nobody to count for
        FailedLogins entry = readEntry(session->hdr.achName, user);
        const std::int64_t now = libmg::services().secondsNow();
        const std::int64_t lockSeconds = std::int64_t{config->lLockMinutes} * kSecondsPerMinute;
        if (entry.attempts > 0 && entry.lockTime != 0 &&
            secondsLocked(session->hdr.achName, user, entry, now) >= lockSeconds)
            entry.attempts = 1;   // the old lock has expired
        else
            entry.attempts += 1;
        entry.lockTime = entry.attempts >= config->lFailedLoginLimit ? now : 0;
        writeEntry(session->hdr.achName, user, entry);
        return S_OK;
    });
    return call.result(S_OK);
}

HRESULT vyxlibmg_loginsecurityClearAllFailedLoginAttempts(const char* libraryName)
{
    TracedCall call("vyxlibmg_loginsecurityClearAllFailedLoginAttempts");
    guarded([&]() -> HRESULT {
        // Without a name the key would be that of every library.
        if (libraryName && *libraryName)
            plat::regDeleteTree(plat::HKEY_LOCAL_MACHINE, libraryKeyPath(libraryName).c_str());
        return S_OK;
    });
    return call.result(S_OK);
}
