// server/soap/support/servicesessions.cpp — the logins the SOAP services of
// this process gave out, by token, with their administrator right.

#include "server/soap/vyxsoap.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

constexpr std::size_t kMaxToken = 75;

struct Logins {
    std::mutex lock;
    std::unordered_map<std::string, LONG> rights;
};

Logins& logins()
{
    static Logins* all = new Logins;   // kept for the life of the process
    return *all;
}

bool validToken(const char* token) { return token && *token && std::strlen(token) <= kMaxToken; }

}  // namespace

HRESULT vyxsoap_ServiceSessionAdd(const char* token, LONG fullAccess)
{
    try {
        if (!validToken(token))
            return E_INVALIDARG;
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        all.rights[token] = fullAccess == 1 ? 1 : 0;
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
        all.rights.erase(token);
    } catch (...) {
    }
}

HRESULT vyxsoap_ServiceSessionFind(const char* token, LONG* fullAccess)
{
    try {
        if (!fullAccess)
            return E_POINTER;
        *fullAccess = 0;
        if (!validToken(token))
            return E_ACCESSDENIED;
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        const auto found = all.rights.find(token);
        if (found == all.rights.end())
            return E_ACCESSDENIED;
        *fullAccess = found->second;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
