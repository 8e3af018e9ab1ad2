// core/util/callersession.cpp — the calling thread's session (token and
// administrator right), kept per thread, and the process's logins to SOAP
// services, kept for the process.

#include "core/util/callersession.h"

#include "platform/asciitext.h"
#include "platform/types.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Holds two kinds of state: one session per thread, which needs no lock, and one list of service
// logins for the process, guarded by a mutex. Setting a session touches only the calling thread,
// while adding or ending a login changes the list that other threads search. A token lookup for a
// service tries the thread's session first and then the list, newest login first. Tokens leave
// through copyToken, which checks the buffer and reports an empty token as S_FALSE.
struct CallerSession {
    char token[kCallerTokenSize] = {};
    LONG fullAccess = 0;
    char library[kCallerNameSize] = {};
    char user[kCallerNameSize] = {};
};

thread_local CallerSession caller;

// The logins of this process, the latest last.
struct ServiceLogin {
    std::string url;
    std::string token;
    std::string library;
};
struct ServiceLogins {
    std::mutex lock;
    std::vector<ServiceLogin> entries;
};

ServiceLogins& serviceLogins()
{
    static ServiceLogins* logins = new ServiceLogins;   // kept for the life of the process
    return *logins;
}

// The result is a view into url and is valid only as long as that text. "host/soap//" gives
// "host/soap", and "///" gives the empty key.
std::string_view serviceKey(const char* url)
{
    std::string_view key = url ? url : "";
    while (!key.empty() && key.back() == '/')
        key.remove_suffix(1);
    return key;
}

// The token into the caller's buffer, as vyxutil_callerServiceToken does.
HRESULT copyToken(std::string_view from, char* token, DWORD size)
{
    // The size must exceed the length to leave room for the zero: a 75-character token needs 76
    // bytes.
    if (!token || size <= from.size())
        return E_INVALIDARG;
    if (!from.empty())
        std::memcpy(token, from.data(), from.size());
    token[from.size()] = '\0';
    return from.empty() ? S_FALSE : S_OK;
}

}  // namespace

void vyxutil_callerSetSession(const char* serviceToken, LONG fullAccess, const char* library, const char* user)
{
    // Generic so that sizeof sees each array's own size. Clearing first supplies the terminator
    // and wipes the rest of a longer old text, so text must not point into the field itself.
    const auto set = [](auto& field, const char* text) {
        std::memset(field, 0, sizeof field);
        if (text)
            std::strncpy(field, text, sizeof field - 1);
    };
    set(caller.token, serviceToken);
    set(caller.library, library);
    set(caller.user, user);
    // Only exactly 1 grants the right; 2 or -1 is stored as 0.
    caller.fullAccess = fullAccess == 1 ? 1 : 0;
}

LONG vyxutil_callerFullAccess() { return caller.fullAccess; }

HRESULT vyxutil_callerLibraryAndUser(char* library, DWORD librarySize, char* user, DWORD userSize)
{
    if (!library || !user || librarySize < kCallerNameSize || userSize < kCallerNameSize)
        return E_INVALIDARG;
    std::memcpy(library, caller.library, kCallerNameSize);
    std::memcpy(user, caller.user, kCallerNameSize);
    return S_OK;
}

HRESULT vyxutil_callerServiceToken(char* token, DWORD size) { return copyToken(caller.token, token, size); }

void vyxutil_callerAddServiceLogin(const char* serviceUrl, const char* serviceToken, const char* library)
{
    const std::string_view key = serviceKey(serviceUrl);
    if (key.empty() || !serviceToken || !*serviceToken)
        return;
    const std::string_view token(serviceToken, strnlen(serviceToken, kCallerTokenSize - 1));
    ServiceLogins& logins = serviceLogins();
    const std::lock_guard<std::mutex> held(logins.lock);
    // Removing the old entry first keeps one entry per token and lets the push below make it the
    // latest.
    std::erase_if(logins.entries, [&](const auto& entry) { return entry.token == token; });
    logins.entries.push_back({std::string(key), std::string(token),
                              library ? std::string(library, strnlen(library, kCallerNameSize - 1)) : std::string()});
}

void vyxutil_callerEndServiceLogin(const char* serviceToken)
{
    if (!serviceToken || !*serviceToken)
        return;
    // Cut to the same 75 characters as when recorded, or a longer token would never match its
    // entry.
    const std::string_view token(serviceToken, strnlen(serviceToken, kCallerTokenSize - 1));
    ServiceLogins& logins = serviceLogins();
    const std::lock_guard<std::mutex> held(logins.lock);
    std::erase_if(logins.entries, [&](const auto& entry) { return entry.token == token; });
}

HRESULT vyxutil_callerTokenForService(const char* serviceUrl, const char* library, char* token, DWORD size)
{
    if (caller.token[0])
        return copyToken(caller.token, token, size);
    const std::string_view key = serviceKey(serviceUrl);
    const std::string_view wanted = library ? library : "";
    ServiceLogins& logins = serviceLogins();
    // Held through the copy, because the token view points into an entry another thread could
    // erase.
    const std::lock_guard<std::mutex> held(logins.lock);
    for (auto entry = logins.entries.rbegin(); entry != logins.entries.rend(); ++entry)
        if (!key.empty() && entry->url == key && (wanted.empty() || plat::equalsIgnoringCase(entry->library, wanted)))
            return copyToken(entry->token, token, size);
    return copyToken({}, token, size);
}
