// server/soap/support/servicesessions.cpp — the logins the SOAP services of
// this process gave out, by token: who logged in, the session as the driver
// returned it at login, and the driver its calls run on between them.
//
// Where a keeper beyond the process holds logins too (the library service:
// those of Holdfast libraries, in their repository), this is the cache in
// front of it: every look-up asks the keeper whether the login still lives.
//
// A kept driver holds its repository connection open: logging on again
// (a driver made, a password hash checked) would cost every call far more
// than the call itself. It is taken out for one call and put back after;
// calls of one login that overlap each run on a driver of their own, so a
// login keeps as many as it has had calls at once (up to a bound).

#include "server/soap/vyxsoap.h"

#include "platform/bytearray.h"
#include "platform/heap.h"
#include "platform/variant.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t kMaxToken = 75;

using Clock = std::chrono::steady_clock;

struct IdleDriver {
    IUnknown* driver = nullptr;
    Clock::time_point lastUsed{};
};

struct KeptLogin {
    ServiceLogin who{};
    std::vector<BYTE> session;        // the session's byte-array form; empty when none was kept
    std::vector<IdleDriver> idle;     // drivers no call has now, the latest given back last
    std::vector<ULONGLONG> leases;    // the takes of the calls under way
};

// The most idle drivers one login keeps: as many as a load's workers.
constexpr std::size_t kMostIdlePerLogin = 16;

struct Logins {
    std::mutex lock;
    std::unordered_map<std::string, KeptLogin> byToken;
    ULONGLONG lastLease = 0;
    std::size_t maxDrivers = 256;
    Clock::duration idle = std::chrono::minutes(10);
};

Logins& logins()
{
    static Logins* all = new Logins;   // kept for the life of the process
    return *all;
}

std::atomic<ServiceLoginStillLive> keeper{nullptr};

bool validToken(const char* token) { return token && *token && std::strlen(token) <= kMaxToken; }

template <std::size_t N>
void copyText(char (&to)[N], const char* from)
{
    std::memset(to, 0, N);
    std::strncpy(to, from, N - 1);
}

// Drivers to release once the lock is left: releasing one logs its
// connection off, which no other login should wait for. What the drivers
// and their connections held (a connection's pages above all) then goes
// back to the system: freed, it would stay with the process, at the size of
// the busiest moment the logins ever had.
struct Releases {
    std::vector<IUnknown*> drivers;
    Releases() = default;
    Releases(const Releases&) = delete;
    Releases& operator=(const Releases&) = delete;
    ~Releases()
    {
        for (IUnknown* driver : drivers)
            driver->Release();
        if (!drivers.empty())
            plat::handBackFreedMemorySoon();
    }
    void add(IUnknown*& driver)
    {
        if (driver)
            drivers.push_back(driver);
        driver = nullptr;
    }
    void addAll(std::vector<IdleDriver>& idle)
    {
        for (IdleDriver& d : idle)
            add(d.driver);
        idle.clear();
    }
};

// Under the lock: the kept drivers unused for the idle time go.
void releaseIdleDrivers(Logins& all, Releases& releases)
{
    const Clock::time_point now = Clock::now();
    for (auto& [token, login] : all.byToken)
        std::erase_if(login.idle, [&](IdleDriver& d) {
            if (now - d.lastUsed < all.idle)
                return false;
            releases.add(d.driver);
            return true;
        });
}

// Under the lock: room for one more kept driver, the least lately used
// going first.
void makeRoomForDriver(Logins& all, Releases& releases)
{
    for (;;) {
        std::size_t kept = 0;
        std::vector<IdleDriver>* oldestOf = nullptr;
        std::size_t oldest = 0;
        for (auto& [token, login] : all.byToken) {
            kept += login.idle.size();
            for (std::size_t i = 0; i < login.idle.size(); ++i)
                if (!oldestOf || login.idle[i].lastUsed < (*oldestOf)[oldest].lastUsed) {
                    oldestOf = &login.idle;
                    oldest = i;
                }
        }
        if (kept < all.maxDrivers || !oldestOf)
            return;
        releases.add((*oldestOf)[oldest].driver);
        oldestOf->erase(oldestOf->begin() + static_cast<std::ptrdiff_t>(oldest));
    }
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
        Releases releases;
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        KeptLogin& entry = all.byToken[token];
        releases.addAll(entry.idle);   // a token given again starts without the earlier login's drivers
        entry = std::move(kept);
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
        Releases releases;
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        const auto at = all.byToken.find(token);
        if (at == all.byToken.end())
            return;
        releases.addAll(at->second.idle);
        all.byToken.erase(at);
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
            found.who = at->second.who;
            found.session = at->second.session;
        }
        if (const ServiceLoginStillLive stillLive = keeper.load()) {
            plat::Variant kept;
            if (!found.session.empty())
                if (const HRESULT hr = plat::replaceWithByteArray(&kept, found.session.data(), found.session.size());
                    FAILED(hr))
                    return hr;
            const HRESULT live = stillLive(token, &kept);
            if (live == E_ACCESSDENIED)
                vyxsoap_ServiceSessionEnd(token);
            if (FAILED(live))
                return live;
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

void vyxsoap_ServiceSessionKeeper(ServiceLoginStillLive stillLive) { keeper = stillLive; }

HRESULT vyxsoap_ServiceSessionFind(const char* token, LONG* fullAccess)
{
    if (!fullAccess)
        return E_POINTER;
    ServiceLogin who{};
    const HRESULT hr = vyxsoap_ServiceSessionGet(token, &who, nullptr);
    *fullAccess = SUCCEEDED(hr) ? who.lFullAccess : 0;
    return hr;
}

HRESULT vyxsoap_ServiceDriverTake(const char* token, IUnknown** driver, ULONGLONG* lease)
{
    if (!driver || !lease)
        return E_POINTER;
    *driver = nullptr;
    *lease = 0;
    if (!validToken(token))
        return E_ACCESSDENIED;
    try {
        Releases releases;
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        releaseIdleDrivers(all, releases);
        const auto at = all.byToken.find(token);
        if (at == all.byToken.end())
            return E_ACCESSDENIED;
        KeptLogin& login = at->second;
        login.leases.push_back(++all.lastLease);
        *lease = all.lastLease;
        if (login.idle.empty())
            return S_FALSE;
        *driver = login.idle.back().driver;
        login.idle.pop_back();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

void vyxsoap_ServiceDriverKeep(const char* token, ULONGLONG lease, IUnknown* driver)
{
    Releases releases;
    releases.add(driver);   // unless kept below
    if (!validToken(token) || lease == 0)
        return;
    try {
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        const auto at = all.byToken.find(token);
        if (at == all.byToken.end())
            return;   // the login ended
        KeptLogin& login = at->second;
        const auto taken = std::find(login.leases.begin(), login.leases.end(), lease);
        if (taken == login.leases.end())
            return;   // the token was given again meanwhile
        login.leases.erase(taken);
        if (releases.drivers.empty())
            return;
        releaseIdleDrivers(all, releases);
        if (login.idle.size() >= kMostIdlePerLogin)
            return;
        makeRoomForDriver(all, releases);
        login.idle.push_back({releases.drivers.front(), Clock::now()});
        releases.drivers.erase(releases.drivers.begin());
    } catch (...) {
    }
}

int vyxsoap_ServiceDriverKept(const char* token)
{
    if (!validToken(token))
        return 0;
    try {
        Releases releases;
        Logins& all = logins();
        const std::lock_guard<std::mutex> held(all.lock);
        releaseIdleDrivers(all, releases);
        const auto at = all.byToken.find(token);
        return at != all.byToken.end() && (!at->second.idle.empty() || !at->second.leases.empty()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void vyxsoap_ServiceDriverLimits(LONG maxDrivers, LONG idleMs)
{
    Releases releases;
    Logins& all = logins();
    const std::lock_guard<std::mutex> held(all.lock);
    if (maxDrivers > 0)
        all.maxDrivers = static_cast<std::size_t>(maxDrivers);
    if (idleMs > 0)
        all.idle = std::chrono::milliseconds(idleMs);
    releaseIdleDrivers(all, releases);
}
