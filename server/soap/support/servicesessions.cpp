// server/soap/support/servicesessions.cpp — the logins the SOAP services of
// this process gave out, by token: who logged in, and the session as the
// driver returned it at login.

#include "server/soap/vyxsoap.h"

#include "platform/bytearray.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t kMaxToken = 75;

struct KeptLogin {
    ServiceLogin who{};
    std::vector<BYTE> session;   // the session's byte-array form; empty when none was kept
};

struct Logins {
    std::mutex lock;
    std::unordered_map<std::string, KeptLogin> byToken;
};

Logins& logins()
{
    static Logins* all = new Logins;   // kept for the life of the process
    return *all;
}

bool validToken(const char* token) { return token && *token && std::strlen(token) <= kMaxToken; }

template <std::size_t N>
void copyText(char (&to)[N], const char* from)
{
    std::memset(to, 0, N);
    std::strncpy(to, from, N - 1);
}

}  // namespace

HRESULT vyxsoap_ServiceSessionAdd(const char* token, const ServiceLogin* login, const VARIANT* session)
{
    try {
        if (!validToken(token) || !login)
            return E_INVALIDARG;
        if (session && !plat::isByteArray(session))
            return E_INVALIDARG;
        KeptLogin kept;
        kept.who.lFullAccess = login->lFullAccess == 1 ? 1 : 0;
        // The texts are bounded here whatever the caller's record held.
        copyText(kept.who.achLibrary, std::string(login->achLibrary, strnlen(login->achLibrary, 64)).c_str());
        copyText(kept.who.achUser, std::string(login->achUser, strnlen(login->achUser, 64)).c_str());
        if (session) {
            const auto bytes = plat::bytesOf(session);
            kept.session.assign(bytes.begin(), bytes.end());
        }
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        all.byToken[token] = std::move(kept);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

void vyxsoap_ServiceSessionEnd(const char* token)
{
    try {
        if (!validToken(token))
            return;
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        all.byToken.erase(token);
    } catch (...) {
    }
}

HRESULT vyxsoap_ServiceSessionGet(const char* token, ServiceLogin* login, VARIANT* session)
{
    try {
        if (login)
            *login = ServiceLogin{};
        if (session)
            plat::VariantClear(session);
        if (!validToken(token))
            return E_ACCESSDENIED;
        KeptLogin found;
        {
            Logins& all = logins();
            const std::lock_guard<std::mutex> held(all.lock);
            const auto at = all.byToken.find(token);
            if (at == all.byToken.end())
                return E_ACCESSDENIED;
            found = at->second;
        }
        if (session && !found.session.empty())
            if (const HRESULT hr = plat::replaceWithByteArray(session, found.session.data(), found.session.size());
                FAILED(hr))
                return hr;
        if (login)
            *login = found.who;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxsoap_ServiceSessionFind(const char* token, LONG* fullAccess)
{
    if (!fullAccess)
        return E_POINTER;
    ServiceLogin who{};
    const HRESULT hr = vyxsoap_ServiceSessionGet(token, &who, nullptr);
    *fullAccess = SUCCEEDED(hr) ? who.lFullAccess : 0;
    return hr;
}
